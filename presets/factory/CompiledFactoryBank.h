#pragma once

#include "presets/factory/CompiledBankTables.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velmor
{

/** A compiled bank bound to one processor's parameters. The preset manager
    owns one (or none): validate proves once, at binding, that the running
    layout still gives every normalised value of the tables its meaning and
    fills the two parameter lists; applyProgram then replaces the sound with
    one program. Message thread (or the thread that constructs the processor);
    neither operation takes a lock. The parameter pointers are non-owning and
    live as long as the processor. */
struct CompiledFactoryBank
{
    /** Host parameters the layout appended after the tables' host count, in the order validation reached them. */
    std::vector<juce::AudioProcessorParameter*> appendedParameters;
    CompiledBankTables tables{};
    /** One per schema entry, in schema order. */
    std::vector<juce::RangedAudioParameter*> schemaParameters;
    bool bound = false;

    using LockTest = std::function<bool (const juce::String& parameterId)>;
    using DependencyTest = std::function<bool (const juce::String& wavetableId)>;

    /** Proves the tables against the parameter state and its processor's host
        list; true once bound. On failure one sentence in `message`, unbound.
        The built-in tables' verdict is a function of what each host parameter
        shows the checks (its class, id, default, range and choice names), so a
        host list that shows exactly what an earlier passing list showed takes
        that binding's positions instead of being proven again; any other list
        is proven in full. */
    bool validate (juce::AudioProcessorValueTreeState& parameterState, juce::String& message);

    /** Replaces the sound with program `programIndex` as one undo transaction
        "Load Factory preset <name>": the state blocks, the base, appended and
        override passes (locked parameters keep their values), the wavetable
        ids, then onStateChanged. False with one sentence and nothing changed
        when the bank is unbound, the index is out of range, a wavetable is
        unavailable or the auxiliary text is refused. */
    bool applyProgram (uint64_t programIndex,
                       juce::AudioProcessorValueTreeState& parameterState,
                       juce::UndoManager& undoManager,
                       const LockTest& isParameterLocked,
                       const DependencyTest& isDependencyAvailable,
                       const std::function<void()>& onStateChanged,
                       juce::String& message) const;

    /** One run of appended parameters [firstHostIndex, endHostIndex) checked
        by identity and descriptor digest; each parameter that passes its
        identity check is appended to appendedParameters. */
    bool checkAppendedDescriptors (int firstHostIndex, int endHostIndex, const char* expectedDigest);

    /** What one validation works on; set by validate for its duration. */
    struct Validation
    {
        juce::AudioProcessorValueTreeState* parameterState = nullptr;
        const juce::Array<juce::AudioProcessorParameter*>* hostParameters = nullptr;
        /** Ids validated so far; each view is of the parameter's own id text, which lives as long as the parameter. */
        std::unordered_set<std::string_view> idSet;
        /** Per host index: an earlier host parameter has the same id. Every
            host parameter is one the state made, in host order, so a lookup
            by id finds host parameter i exactly when this is false for i. */
        std::vector<bool> repeatsEarlierId;
        juce::String* message = nullptr;
        /** Every schema row found its parameter by host position, none by a lookup by id. */
        bool everyRowInHostOrder = true;
    };

private:
    Validation* validation = nullptr;
    friend bool runLayoutHistory (CompiledFactoryBank&, Validation&, int hostCount);
};

/** Whether the built-in tables pass the checks that depend on the tables
    alone (override values and indices, program identities, spans, metadata,
    repeated overrides and the 440 auxiliary documents); false with the first
    failing check's sentence. The tables are constant, so the verdict is found
    once per process, by the first thread to ask, and reused: a second thread
    that asks meanwhile waits for it. Any thread but the audio thread. */
bool builtInTablesPassTheirOwnChecks (juce::String& message);

/** The 60 known host counts of the layouts that followed the tables' host
    count, ascending. */
const std::vector<int>& compiledLayoutHistoryCounts();

/** The layout steps present for `hostCount` (every step whose count is at
    most it), in ascending order; false with the step's sentence. */
bool runLayoutHistory (CompiledFactoryBank& bank, CompiledFactoryBank::Validation& validation, int hostCount);

/** The descriptor line of a parameter: id, then TAB-separated bit patterns of
    the normalised default, range start, end, interval and skew, the symmetric
    skew flag and the choice names joined with U+001F; then a line feed. */
std::string compiledDescriptorLine (const juce::RangedAudioParameter& parameter);

/** Appends the descriptor line of a parameter to `text`, without a string of its own. */
void appendCompiledDescriptorLine (std::string& text, const juce::RangedAudioParameter& parameter);

/** The SHA-256 of the choice names joined with U+001F, or empty for a parameter that is not a choice. */
std::string compiledChoiceDigest (const juce::RangedAudioParameter& parameter);

/** Whether the SHA-256 of `text` is `expectedDigest`, compared exactly as
    text (64 lower-case hex digits). Every text found to have its digest is
    kept for the rest of the process: a later call with the same digest and
    byte for byte the same text passes without hashing it again, and any other
    text is hashed. Each processor proves the same layout against the same
    digests, so the layout is hashed once per process, not once per processor.
    Message thread or a constructing thread (takes a lock; never the audio thread). */
bool compiledTextHasDigest (std::string_view text, std::string_view expectedDigest);

/** compiledChoiceDigest (parameter) == expectedDigest, the choice names
    through compiledTextHasDigest. Same threads. */
bool compiledChoicesHaveDigest (const juce::RangedAudioParameter& parameter, std::string_view expectedDigest);

/** The host index ranges [first, end) of the twelve digest runs, in the order of CompiledBankExpectations. */
struct CompiledDigestRun
{
    int first, end;
    bool descriptors;
};
const std::array<CompiledDigestRun, 12>& compiledDigestRuns();

} // namespace velmor
