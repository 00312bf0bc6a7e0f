#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <vector>

namespace juce
{
class String;
class ValueTree;
} // namespace juce

namespace velmor
{

/** One parameter of the layout the compiled programs were built against: its
    id, the bit pattern of its normalised default and its normalisable range
    bit for bit. choiceDigest is the SHA-256 (lower-case hex) of the choice
    names joined with U+001F for a choice parameter, else empty. */
struct CompiledSchemaEntry
{
    const char* id;
    uint32_t defaultBits;
    float rangeStart, rangeEnd, interval, skew;
    bool symmetricSkew;
    const char* choiceDigest;
};

/** One normalised value of one program, naming its parameter by schema index. */
struct CompiledOverride
{
    uint16_t schemaIndex;
    float value;
};

/** One compiled factory program: metadata, its run in the override table, the
    "CompiledSoundAux" document with its state blocks and its four oscillator
    wavetable ids. Constant data; the id is "user:" + a dashed lower-case UUID. */
struct CompiledProgram
{
    const char* id;
    const char* name;
    const char* category;
    const char* description;
    const char* author;
    const char* bank;
    const char* character;
    const char* genre;
    const char* tags;
    const char* createdUtc;
    const char* modifiedUtc;
    uint32_t brightness, motion, cpu;
    bool mpe;
    uint32_t overrideStart, overrideCount;
    const char* auxiliaryXml;
    std::array<const char*, 4> wavetableIds;
    const char* renderDigest;
    const char* sourceDigest;

    /** Parses the auxiliary document into its state blocks, in document
        order. False with one sentence; blocks read before a refusal stay in
        `trees` and the caller discards them. Message thread. */
    bool readAuxiliaryState (std::vector<juce::ValueTree>& trees, juce::String& message) const;
};

/** The whole compiled bank: schema, overrides and programs, the host count of
    the layout they were built for and the digest that names this selection. */
struct CompiledBankTables
{
    const CompiledSchemaEntry* schema;
    uint64_t schemaCount;
    const CompiledOverride* overrides;
    uint64_t overrideCount;
    const CompiledProgram* programs;
    uint64_t programCount;
    uint64_t schemaHostCount;
    bool alternateKind;
    const char* selectionDigest;
    const char* alternateDigest;
};

/** The built-in tables (generated from the parameter layout; see the
    compiled-bank generator). Never null in a complete build. Any thread. */
const CompiledBankTables* getCompiledBankTables();

/** The auxiliary reader for an arbitrary text (the program's reader uses it). */
bool readCompiledAuxiliaryState (const char* auxiliaryXml, std::vector<juce::ValueTree>& trees, juce::String& message);

/** The digests the binder expects, generated together with the tables: the
    selection digest and the twelve run digests of the layout steps, in the
    order of the layout history (the id run, the two inline descriptor runs,
    then the nine runs of the shared descriptor routine). */
struct CompiledBankExpectations
{
    const char* selectionDigest;
    std::array<const char*, 12> runDigests;
};

const CompiledBankExpectations& getCompiledBankExpectations();

} // namespace velmor
