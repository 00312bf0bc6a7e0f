#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velmor
{
class LayoutIdTable;
}

/** Parameter id to layout position, the tree's live value of each position,
    plus the MIDI controller mapping slots. Built once at construction; lookups
    by id happen off the audio thread only. */
struct ParameterIndexMap
{
    static constexpr int controllerSlots = 128;

    /** FNV-1a over an id's UTF-8 bytes. The layout's ids share long prefixes
        and differ in a few digits, which a short multiplicative hash folds
        into few buckets; every byte here moves all 64 bits. */
    struct IdHash
    {
        size_t operator() (const juce::String& id) const noexcept;
    };

    /** Byte equality of the UTF-8 text: a string's own comparison decodes
        every character, which made the many lookups of a state load slow. */
    struct IdEqual
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept;
    };

    using IdIndex = std::unordered_map<juce::String, int, IdHash, IdEqual>;

    juce::Array<juce::RangedAudioParameter*> parameters;
    /** Id to layout position; never null after build. Read only: maps of
        parameter lists with the same ids in the same order are one map, kept
        for the process (see build). */
    std::shared_ptr<const IdIndex> indexById;
    /** Per layout position: the tree's live (plain) value, null until bindRawValues. */
    std::vector<std::atomic<float>*> rawValues;
    /** Per controller 0..127: bound position + 1 in the upper 32 bits, newest
        value + 1 in the lower 32 bits (see processor/MidiMappingState.h). */
    std::array<std::atomic<uint64_t>, controllerSlots> controllerMappings{};

    /** Layout position of the parameter that a pending learn waits for, -1 when none. */
    std::atomic<int32_t> learnTarget{ -1 };

    /** Walks the processor's parameters in order; a repeated id keeps its
        last index. A list whose classes and ids are, position by position,
        those of the list built last in this process takes that list's map. */
    void build (const juce::Array<juce::AudioProcessorParameter*>& processorParameters);

    /** The layout position of an id, or -1. */
    int find (const juce::String& id) const;

    /** The layout's ids packed for the many lookups of a state load (see
        processor/LayoutIdTable.h); null until makeIdTable. */
    std::shared_ptr<const velmor::LayoutIdTable> idTable;

    /** Makes idTable from `parameters` when it is not made yet. Message
        thread (or the host's state thread), after build. */
    void makeIdTable();

    /** Takes the tree's live value of every parameter, in layout order: the
        one walk that looks each id up in the tree, so that later lookups by
        id go through the hash map instead. Message thread, after build. */
    void bindRawValues (juce::AudioProcessorValueTreeState& tree);

    /** The tree's live value of an id, or null. */
    std::atomic<float>* findRawValue (const juce::String& id) const;
};
