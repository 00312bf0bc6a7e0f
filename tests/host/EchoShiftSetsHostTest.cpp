// The echo and shift engine sets in a slot of the built Velmora.vst3 at
// 100 % wet, measured from the rendered audio: Vector Echo's "Stereo Time"
// repeats a short note at LEFT on the left and RIGHT on the right, Vector
// Shift moves a held note's partials up on one channel and down on the
// other, and Spectrum Pitch Echo at +12 repeats a note an octave up.

#include "HostedSlotFixture.h"

#include "fx/rack/EngineSetFxDescriptors.h"

#include <cmath>

namespace
{

constexpr int emptyCode = 0;
constexpr int spectrumPitchEchoType = 44, vectorEchoType = 45, vectorShiftType = 46;
constexpr int noteA3 = 57;
constexpr double noteA3Hz = 220.0;

class HostedEchoShiftSets : public hosttest::HostedSlot
{
protected:
    static std::vector<float> part (const std::vector<float>& x, double fromSeconds, double toSeconds)
    {
        const auto begin = (size_t) samples (fromSeconds), end = std::min ((size_t) samples (toSeconds), x.size());
        return { x.begin() + (std::ptrdiff_t) begin, x.begin() + (std::ptrdiff_t) end };
    }

    /** The frequency within +-span Hz of hz where the spectrum of x peaks (0.1 Hz steps). */
    static double peakNear (const std::vector<float>& x, double hz, double span)
    {
        double best = hz, bestLevel = -1.0;
        for (double f = hz - span; f <= hz + span; f += 0.1)
            if (const double level = hosttest::magnitudeAt (x, f, sampleRate); level > bestLevel)
            {
                bestLevel = level;
                best = f;
            }
        return best;
    }

    /** A note of 40 ms and its release, both channels. */
    hosttest::Recording shortNote (double totalSeconds)
    {
        auto held = play (noteA3, 0.04);
        const auto tail = release (noteA3, totalSeconds - 0.04);
        held.left.insert (held.left.end(), tail.left.begin(), tail.left.end());
        held.right.insert (held.right.end(), tail.right.begin(), tail.right.end());
        return held;
    }
};

TEST_F (HostedEchoShiftSets, StereoTimeRepeatsAShortNoteAtLeftAndRight)
{
    loadSlot (emptyCode);
    const auto dry = shortNote (0.2);
    const double dryOnset = onsetSeconds (dry.left, 0.0, 0.2);

    loadSlot (vectorEchoType + 1);
    // "Stereo Time": LEFT 250 ms, RIGHT 375 ms, FEEDBACK 0.
    setRows (vectorEchoType, "Vector Echo", 0, { { 0, 250.0f }, { 1, 375.0f }, { 2, 0.0f } });
    prepare();
    const auto wet = shortNote (0.8);
    ASSERT_GT (rms (wet, 0.25, 0.6), 1e-4);
    EXPECT_LT (rmsOf (part (wet.left, 0.0, 0.2), 0.0, 0.2), 1e-6) << "nothing before the first repeat";
    EXPECT_NEAR (onsetSeconds (wet.left, 0.1, 0.45) - dryOnset, 0.250, 0.002);
    EXPECT_NEAR (onsetSeconds (wet.right, 0.1, 0.6) - dryOnset, 0.375, 0.002);
}

TEST_F (HostedEchoShiftSets, ShiftMovesPartialsUpOnOneChannelAndDownOnTheOther)
{
    loadSlot (vectorShiftType + 1);
    // SHIFT 100 % of RANGE 100 Hz, WIDTH 100, DIRECTION 0, no feedback.
    setRows (
        vectorShiftType, "Vector Shift", 0, { { 0, 100.0f }, { 1, 100.0f }, { 2, 100.0f }, { 3, 0.0f }, { 4, 0.0f } });
    prepare();
    const auto held = play (noteA3, 2.5);
    const auto left = part (held.left, 0.5, 2.5), right = part (held.right, 0.5, 2.5);
    ASSERT_GT (rmsOf (left, 0.0, 2.0), 1e-4);

    const double up = noteA3Hz + 100.0, down = noteA3Hz - 100.0;
    const bool leftUp = hosttest::magnitudeAt (left, up, sampleRate) > hosttest::magnitudeAt (left, down, sampleRate);
    const auto& upper = leftUp ? left : right;
    const auto& lower = leftUp ? right : left;
    EXPECT_NEAR (peakNear (upper, up, 8.0), up, 2.0);
    EXPECT_NEAR (peakNear (lower, down, 8.0), down, 2.0);
    EXPECT_NEAR (peakNear (upper, 2.0 * noteA3Hz + 100.0, 8.0), 2.0 * noteA3Hz + 100.0, 2.0)
        << "every partial moves by 100 Hz";
    EXPECT_LT (hosttest::magnitudeAt (upper, down, sampleRate), 0.1 * hosttest::magnitudeAt (upper, up, sampleRate));
    EXPECT_LT (hosttest::magnitudeAt (lower, up, sampleRate), 0.1 * hosttest::magnitudeAt (lower, down, sampleRate));
    EXPECT_LT (hosttest::magnitudeAt (upper, noteA3Hz, sampleRate), 0.1 * hosttest::magnitudeAt (upper, up, sampleRate))
        << "the played A3 itself is gone";
}

TEST_F (HostedEchoShiftSets, PitchEchoAtPlusTwelveRepeatsAnOctaveUp)
{
    loadSlot (spectrumPitchEchoType + 1);
    // "Standard": PITCH +12, FEEDBACK 0, JITTER 0.
    setRows (spectrumPitchEchoType, "Spectrum Pitch Echo", 0, { { 1, 12.0f }, { 2, 0.0f }, { 3, 0.0f } });
    for (const float quality : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (quality > 0.0f ? "quality on" : "quality off");
        set ("FX Slot 1 Quality", quality);
        prepare();
        const auto held = play (noteA3, 2.0);
        const auto wet = part (held.left, 0.5, 2.0);
        ASSERT_GT (rmsOf (wet, 0.0, 1.5), 1e-4);
        // The two crossfading heads read the note with a phase step between
        // them, which pulls the peak of the repeat a few hertz (3.3 measured)
        // off the exact octave; a wrong ratio would land a semitone (26 Hz) or more away.
        const double octave = peakNear (wet, 2.0 * noteA3Hz, 30.0);
        EXPECT_NEAR (octave, 2.0 * noteA3Hz, 10.0);
        EXPECT_LT (hosttest::magnitudeAt (wet, noteA3Hz, sampleRate),
                   0.1 * hosttest::magnitudeAt (wet, octave, sampleRate))
            << "the played A3 itself is gone from the repeats";
    }
}

} // namespace
