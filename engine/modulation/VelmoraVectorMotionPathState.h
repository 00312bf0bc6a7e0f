#pragma once

#include "engine/modulation/VectorMotionPath.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace velmor
{
/** The stored text of a path ("VMP1".."VMP3" record in JUCE's base-64 form)
    decoded strictly: anything out of range gives the cleared path, never a
    partial one. Message thread (it allocates). */
VectorMotionPath decodeVectorMotionPath (const juce::String& text);

/** The stored text of a usable path: "VMP3" when it has marks, else "VMP2"
    when it has times, else "VMP1"; a marked path without times gets evenly
    spaced ones. Empty for a path without 2..256 points. Message thread. */
juce::String encodeVectorMotionPath (const VectorMotionPath& path);

/** Stores the path as the state tree's "VectorMotionPath" child, or removes
    the child when the path has no 2..256 points. Message thread. */
void storeVectorMotionPath (juce::ValueTree& stateTree, const VectorMotionPath& path, juce::UndoManager* undo);
} // namespace velmor

/** Bridges the recorded vector motion path from the processor's state tree
    to the audio thread. It listens to the tree on the message thread, decodes
    the "VectorMotionPath" child whenever it changes and publishes the result
    under a sequence counter; the audio thread reads it once per block
    without waiting (at most two tries, otherwise it keeps its copy). Every
    shared value is an atomic copied with relaxed order between the counter's
    release and acquire fences, so a read that races a publication is a torn
    copy the counter check throws away, never a data race.

    It also carries the live values the editor's vector pad writes for the
    audio: a drag position, restart and seek requests. Owned by the processor
    for its whole life; must be destroyed before the tree it listens to. */
class VelmoraVectorMotionPathState : private juce::ValueTree::Listener
{
public:
    /** Listens to `stateTree` (kept by reference, so a replaced state reaches
        it as a redirect) and publishes once. Message thread. */
    explicit VelmoraVectorMotionPathState (juce::ValueTree& stateTree);
    ~VelmoraVectorMotionPathState() override;

    /** The decoded stored path, cleared when there is none. Message thread. */
    velmor::VectorMotionPath readPath() const;

    /** Decodes the stored path and publishes it. Message thread. */
    void publish();

    /** The whole state was replaced (a redirected tree, a state installed in
        place or a preset load): publishes and ends any drag. Message thread. */
    void stateReplaced();

    /** The newest fully published path, or the previous copy when a
        publication is being written. Audio thread; never blocks or allocates. */
    const velmor::VectorMotionPath& readPathForAudio() noexcept;

    /** The publication counter (even when no publication is being written). */
    uint64_t publicationSequence() const noexcept { return sequence.load (std::memory_order_acquire); }

    // Written by the editor's pad (a drag stores the position, then `live`);
    // read by the per-block processing (acquire for `live` and the counters).
    std::atomic<float> liveX{ 0.0f };
    std::atomic<float> liveY{ 0.0f };
    std::atomic<bool> live{ false };
    std::atomic<uint64_t> restartRequest{ 0 };
    std::atomic<uint64_t> seekRequest{ 0 };
    std::atomic<float> seekPosition{ 0.0f };

private:
    static constexpr int maxPoints = velmor::VectorMotionPath::maxPoints;

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override;

    /** One copy of the shared values into `out`; true when the counter stayed at `s`. */
    bool tryCopyShared (uint64_t s, velmor::VectorMotionPath& out) const noexcept;

    juce::ValueTree& tree;
    juce::CriticalSection lock;
    std::atomic<uint64_t> sequence{ 0 };
    std::atomic<int32_t> sharedCount{ 0 };
    std::atomic<float> sharedDuration{ 1.0f };
    std::array<std::atomic<float>, maxPoints> sharedX{};
    std::array<std::atomic<float>, maxPoints> sharedY{};
    std::array<std::atomic<float>, maxPoints> sharedTimes{};
    std::atomic<bool> sharedHasTimes{ false };
    std::atomic<bool> sharedHasFlags{ false };
    std::array<std::atomic<uint8_t>, maxPoints> sharedFlags{};

    velmor::VectorMotionPath cachedPath{};
    uint64_t cachedSequence = 0;

    JUCE_DECLARE_NON_COPYABLE (VelmoraVectorMotionPathState)
};
