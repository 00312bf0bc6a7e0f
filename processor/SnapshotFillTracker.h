#pragma once

#include "processor/EngineSnapshotFill.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace velmor
{

/** Tells the block render whether the inputs of the snapshot fill moved since
    the last fill, so that a block in which nothing changed keeps the snapshot
    it has instead of filling every block again from the parameter values.

    The inputs are every parameter's live value, the fill context field by
    field and the values behind its pointers (the parameter batch generation
    and the scene target words). The live values are written only by the
    tree's parameter adapters, which call their listeners right after the
    write: the tracker listens to every parameter and counts the calls per
    part of the snapshot that reads it. The FX slot parameters (ids from
    "fxSlot") reach the FX rack fill alone; the rack's own, legacy chain and
    audio graph values reach the rack fill and the synth fill; every other
    parameter reaches the synth fill. A count is read before the fill, so a
    write that the fill may have missed leaves a newer count and the next
    block fills again; the verdict never goes stale. A context change moves
    both parts.

    watch() runs on the message thread (construction) and allocates; the
    listener runs on the thread that sets the value and only counts; the
    check runs on the audio thread and allocates, locks and throws nothing.
    The tracker must outlive the tree's parameter changes (the processor's
    tree is destroyed before its block state). */
class SnapshotFillTracker
{
public:
    /** Listens to the live value of every parameter of the tree; `values` are
        the tree's cached pointers, which tell the rack's shared values. Message thread. */
    void watch (juce::AudioProcessorValueTreeState& tree, const ParameterValueCache& values);

    /** Which part of the snapshot has inputs that moved. */
    struct Changes
    {
        bool synth = false; ///< the synth block
        bool rack = false;  ///< the FX rack configuration

        bool any() const noexcept { return synth || rack; }
    };

    /** What moved since the last call (both parts always after forget());
        remembers what it saw either way. Audio thread. */
    Changes inputsChanged (const SnapshotFillContext& context) noexcept;

    /** True for the parameters that only the FX rack fill reads. */
    static bool isFxRackParameter (const juce::String& parameterId);

    /** The next check reports a change (a fill outside the block render ran). */
    void forget() noexcept { primed = false; }

    int watchedValueCount() const noexcept { return watchedCount; }

private:
    static constexpr size_t sceneWordCount = 2 * kSceneTargetScenes * kSceneTargetsPerScene;

    /** Counts the value changes of the parameters it listens to. */
    struct ChangeCounter : juce::AudioProcessorValueTreeState::Listener
    {
        std::atomic<uint64_t> count{ 0 };
        uint64_t seen = 0;

        void parameterChanged (const juce::String&, float) override { count.fetch_add (1, std::memory_order_acq_rel); }
        /** Whether the count moved since the last call; read before the fill. */
        bool moved() noexcept
        {
            const uint64_t now = count.load (std::memory_order_acquire);
            const bool changed = now != seen;
            seen = now;
            return changed;
        }
    };

    /** Counts a change for both parts. */
    struct SharedCounter : juce::AudioProcessorValueTreeState::Listener
    {
        ChangeCounter* synth = nullptr;
        ChangeCounter* rack = nullptr;

        void parameterChanged (const juce::String& id, float value) override
        {
            synth->parameterChanged (id, value);
            rack->parameterChanged (id, value);
        }
    };

    bool contextChanged (const SnapshotFillContext& context) noexcept;

    ChangeCounter synthValues;
    ChangeCounter rackValues;
    SharedCounter sharedValues;
    int watchedCount = 0;
    SnapshotFillContext seenContext;
    uint64_t seenGeneration = 0;
    std::array<uint64_t, sceneWordCount> seenSceneWords{};
    bool primed = false;
};

} // namespace velmor
