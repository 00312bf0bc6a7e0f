#pragma once

#include "processor/EngineSnapshotFill.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmor
{

/** Tells the block render whether the inputs of the snapshot fill moved since
    the last fill, so that a block in which nothing changed keeps the snapshot
    it has instead of filling every block again from the parameter values.

    The inputs are every parameter's live value, the fill context field by
    field and the values behind its pointers (the parameter batch generation
    and the scene target words). Every write of a live value goes through the
    parameter's change notification, which calls the processor's listeners
    after the tree's parameter adapter has stored the value: the tracker is one
    such listener and counts the calls per part of the snapshot that reads the
    parameter. The FX slot parameters (ids from "fxSlot") reach the FX rack
    fill alone, and each is counted for its own slot; the rack's own, legacy
    chain and audio graph values reach the rack fill and the synth fill;
    every other parameter reaches the synth fill, and those that the synth
    block's modulation blocks read are counted for them as well; a
    notification that repeats
    the value last counted is no change. A count is read before the fill, so
    a write that the fill may have missed leaves a newer count and the next
    block fills again; the verdict never goes stale. A change of a context
    field the rack reads moves both parts, any other the synth block alone.

    watch() runs on the message thread (construction) and allocates; the
    listener runs on the thread that sets the value and only counts; the
    check runs on the audio thread and allocates, locks and throws nothing.
    The tracker stops listening when it is destroyed, so it must not outlive
    the processor it watches. */
class SnapshotFillTracker : private juce::AudioProcessorListener
{
public:
    SnapshotFillTracker() = default;
    SnapshotFillTracker (const SnapshotFillTracker&) = delete;
    SnapshotFillTracker& operator= (const SnapshotFillTracker&) = delete;
    ~SnapshotFillTracker() override;

    /** Listens to the live value of every parameter of the processor;
        rawValues[i] is the tree's live value of parameter i and `values` the
        cached pointers, which tell the rack's shared values. Message thread. */
    void watch (juce::AudioProcessor& processor,
                const std::vector<std::atomic<float>*>& rawValues,
                const ParameterValueCache& values);

    /** The same, where ranged[i] is parameter i of the processor taken as a
        ranged parameter (the layout's list of the index map); a list that is
        not the processor's, position by position, is not used. Message thread. */
    void watch (juce::AudioProcessor& processor,
                const juce::Array<juce::RangedAudioParameter*>& ranged,
                const std::vector<std::atomic<float>*>& rawValues,
                const ParameterValueCache& values);

    /** watch() with the live values looked up in the tree one by one. Message thread. */
    void watch (juce::AudioProcessorValueTreeState& tree, const ParameterValueCache& values);

    static constexpr int slotCount = 16;
    static constexpr uint32_t allSlots = (1u << slotCount) - 1u;

    /** Which part of the snapshot has inputs that moved. */
    struct Changes
    {
        bool synth = false; ///< the synth block
        bool rack = false;  ///< the FX rack configuration, some of it
        /** Of the rack: bit n is set when slot n's own inputs moved (its
            parameters, its hold word, the tempo). The rest of the rack is
            small and is filled again whenever `rack` is set. */
        uint32_t slots = 0;
        /** Of the synth block: the inputs of its modulation blocks moved
            (LFOs, envelopes 2..8, MSEGs, routes, transfer curves, the route
            ranges). Implies `synth`. */
        bool modulation = false;

        bool any() const noexcept { return synth || rack; }
    };

    /** What moved since the last call (both parts always after forget());
        remembers what it saw either way. Audio thread. */
    Changes inputsChanged (const SnapshotFillContext& context) noexcept;

    /** The values the synth block's modulation blocks read (see `Changes::modulation`). */
    static std::vector<const std::atomic<float>*> modulationValuesOf (const ParameterValueCache& values);

    /** True for the parameters that only the FX rack fill reads. */
    static bool isFxRackParameter (const juce::String& parameterId);

    /** The slot (0..15) whose fill alone reads an FX rack parameter, from the
        number after "fxSlot"; -1 when the id names no slot. */
    static int fxSlotOfParameter (const juce::String& parameterId);

    /** The next check reports a change (a fill outside the block render ran). */
    void forget() noexcept { primed = false; }

    int watchedValueCount() const noexcept { return watchedCount; }

private:
    /** Which counters a parameter's change moves. */
    enum class Part : uint8_t
    {
        synth,
        rack,
        shared
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    static constexpr size_t sceneWordCount = 2 * kSceneTargetScenes * kSceneTargetsPerScene;

    /** Counts the value changes of the parameters of one part. */
    struct ChangeCounter
    {
        std::atomic<uint64_t> count{ 0 };
        uint64_t seen = 0;

        void add() noexcept { count.fetch_add (1, std::memory_order_acq_rel); }
        /** Whether the count moved since the last call; read before the fill. */
        bool moved() noexcept
        {
            const uint64_t now = count.load (std::memory_order_acquire);
            const bool changed = now != seen;
            seen = now;
            return changed;
        }
    };

    bool contextChanged (const SnapshotFillContext& context) noexcept;

    ChangeCounter synthValues;
    ChangeCounter modulationValues; ///< also counted in synthValues
    ChangeCounter rackValues;       ///< the rack's values outside the slots
    std::array<ChangeCounter, slotCount> slotValues;
    std::vector<Part> parts;               ///< by parameter index
    std::vector<int8_t> slotOf;            ///< by parameter index: the slot of a rack parameter, -1 for every slot
    std::vector<uint8_t> readByModulation; ///< by parameter index: 1 when the modulation blocks read it
    /** By parameter index: the bits of the normalised value last counted, so
        that a value set to the value it has is no change. */
    std::unique_ptr<std::atomic<uint32_t>[]> countedValues;
    juce::AudioProcessor* watched = nullptr;
    int watchedCount = 0;
    SnapshotFillContext seenContext;
    uint64_t seenGeneration = 0;
    std::array<uint64_t, sceneWordCount> seenSceneWords{};
    bool primed = false;
};

} // namespace velmor
