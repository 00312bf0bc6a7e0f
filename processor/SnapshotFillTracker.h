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
    write: the tracker listens to every parameter and counts the calls. The
    count is read before the fill, so a write that the fill may have missed
    leaves a newer count and the next block fills again; the verdict never
    goes stale.

    watch() runs on the message thread (construction) and allocates; the
    listener runs on the thread that sets the value and only counts; the
    check runs on the audio thread and allocates, locks and throws nothing.
    The tracker must outlive the tree's parameter changes (the processor's
    tree is destroyed before its block state). */
class SnapshotFillTracker : private juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Listens to the live value of every parameter of the tree. Message thread. */
    void watch (juce::AudioProcessorValueTreeState& tree);

    /** True when a value or the context moved since the last call, and always
        after forget(); remembers what it saw either way. Audio thread. */
    bool inputsChanged (const SnapshotFillContext& context) noexcept;

    /** The next check reports a change (a fill outside the block render ran). */
    void forget() noexcept { primed = false; }

    int watchedValueCount() const noexcept { return watchedCount; }

private:
    static constexpr size_t sceneWordCount = 2 * kSceneTargetScenes * kSceneTargetsPerScene;

    void parameterChanged (const juce::String& parameterId, float newValue) override;
    bool contextChanged (const SnapshotFillContext& context) noexcept;

    std::atomic<uint64_t> valueChangeCount{ 0 };
    uint64_t seenValueChangeCount = 0;
    int watchedCount = 0;
    SnapshotFillContext seenContext;
    uint64_t seenGeneration = 0;
    std::array<uint64_t, sceneWordCount> seenSceneWords{};
    bool primed = false;
};

} // namespace velmor
