// The melody clip played by the hosted bundle in time with the host's transport.

#include "MelodyClipPlayback.h"

#include <gtest/gtest.h>

namespace
{

using hosttest::kClipRate;
using hosttest::RunningPlayHead;

// Copies `length` samples from `start`. Nothing clamps the range, so the caller must keep start +
// length within x.size().
std::vector<float> slice (const std::vector<float>& x, int start, int length)
{
    return { x.begin() + start, x.begin() + start + length };
}

// The largest absolute sample, so negative swings count too; an empty vector gives 0.
float peakOf (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    return peak;
}

TEST (NoteClipHost, ClipPlaysItsNotesEveryHalfBeatAndStopsWithTheTransport)
{
    auto instance = hosttest::loadPrepared (kClipRate, hosttest::kClipBlock);
    ASSERT_NE (instance, nullptr);

    // C4 E4 G4 C5, half a beat each, looping every 2 beats, with playback switched on.
    const auto state = hosttest::stateEditedBy (*instance,
                                                [] (juce::XmlElement& root)
                                                {
                                                    auto* enabled =
                                                        root.getChildByAttribute ("id", "noteClipEnabledV92");
                                                    // ASSERT_NE returns from this lambda alone, not from
                                                    // the test, but it does so before the null pointer
                                                    // is used below.
                                                    ASSERT_NE (enabled, nullptr);
                                                    enabled->setAttribute ("value", 1.0);
                                                    auto* clip = root.createNewChildElement ("NoteClipV92");
                                                    clip->setAttribute ("length", 2.0);
                                                    clip->setAttribute ("loop", 1);
                                                    for (int i = 0; i < 4; ++i)
                                                    {
                                                        auto* note = clip->createNewChildElement ("Note");
                                                        // Starts fall at beats 0, 0.5, 1 and 1.5. The last
                                                        // note ends at 1.5 + 0.5 = 2, exactly the clip's
                                                        // length, so the loop comes round without a gap.
                                                        note->setAttribute ("beat", 0.5 * i);
                                                        note->setAttribute ("length", 0.5);
                                                        note->setAttribute ("pitch", hosttest::kMelodyNotes[i]);
                                                        note->setAttribute ("velocity", 0.9);
                                                    }
                                                });
    ASSERT_GT (state.getSize(), 0u);
    instance->setStateInformation (state.getData(), (int) state.getSize());

    RunningPlayHead head;
    instance->setPlayHead (&head);
    // Two seconds hold the eight quarter-second notes checked below: four notes a loop, two loops.
    const auto sound = hosttest::renderClipLeft (*instance, head, 2 * (int) kClipRate);

    // Each quarter second holds its own pitch, through two loops of the clip.
    hosttest::expectMelodyInTime (sound, 8);

    // The transport stops: the clip's note ends and the output dies away.
    const float playingPeak = peakOf (sound);
    // The limit after the stop is a fraction of this peak, so it means something only if the clip
    // was clearly audible.
    ASSERT_GT (playingPeak, 0.01f);
    head.playing = false;
    const auto after = hosttest::renderClipLeft (*instance, head, 2 * (int) kClipRate);
    // Only the last 12000 samples are judged, which leaves the release the time before them to
    // decay. The limit is 40 dB below the playing peak: a peak of 0.2 allows 0.002.
    EXPECT_LT (peakOf (slice (after, (int) after.size() - 12000, 12000)), 0.01f * playingPeak) << "no note hangs";
    // The plug-in holds a pointer to `head`, a local declared after `instance` and so destroyed
    // before it; detach it first.
    instance->setPlayHead (nullptr);
    instance->releaseResources();
}

} // namespace
