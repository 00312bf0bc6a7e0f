/*
 * Checks the functions that write an audition into a Slot: normalise, the wavetable sweep, the
 * source note and the instrument zone, plus the zone lookup. The fixture owns one Slot, which a
 * test fills or has rendered and then reads back frame by frame. frameCount bounds what counts as
 * content, since the rows keep whatever lies beyond it. Expected values come from arithmetic
 * stated in the tests, in 48 kHz frames. The zone tests that follow single samples first divide
 * out the normalising gain, taken from a frame whose source value is known.
 */
#include "AuditionFixtures.h"

#include "processor/AuditionRenders.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using Slot = VelmoraAuditionStore::Slot;
constexpr int slotFrames = VelmoraAuditionStore::slotFrames;

// Copies only the first frameCount frames. normalise works in place, so the input has to be kept
// aside before the call, and a shorter case leaves the tail of a longer one in the row.
std::vector<float> framesOf (const std::vector<float>& row, const Slot& slot)
{
    return { row.begin(), row.begin() + slot.frameCount };
}

/** The gain normalise must apply, computed independently in double: peak,
    the loudest 19,200-frame window's mean power. */
double expectedGain (const std::vector<float>& left, const std::vector<float>& right)
{
    double peak = 0.0, loudest = 0.0;
    const size_t frames = left.size();
    // Windows start at 0, 19,200, 38,400 and so on, without overlap. A partial window at the end
    // keeps its smaller energy sum, because the division below uses the full 19,200 unless the
    // whole input is shorter.
    for (size_t start = 0; start < frames; start += 19200)
    {
        double energy = 0.0;
        for (size_t i = start; i < std::min (frames, start + 19200); ++i)
        {
            peak = std::max ({ peak, (double) std::abs (left[i]), (double) std::abs (right[i]) });
            // Half the sum of both squares is the mean power of the two sides: 0.2 on the left
            // over a silent right gives 0.02.
            energy += 0.5 * ((double) left[i] * left[i] + (double) right[i] * right[i]);
        }
        loudest = std::max (loudest, energy);
    }
    const double rms = std::sqrt (loudest / (double) std::min<size_t> (frames, 19200));
    return std::min ({ 16.0, 0.35 / peak, 0.089 / std::max (rms, 1.0e-7) });
}

class AuditionRenders : public ::testing::Test
{
protected:
    std::unique_ptr<Slot> slot = std::make_unique<Slot>();

    void fill (int frames, const std::function<float (int)>& left, const std::function<float (int)>& right)
    {
        slot->frameCount = frames;
        slot->stereo = true;
        for (int i = 0; i < frames; ++i)
        {
            slot->left[(size_t) i] = left (i);
            slot->right[(size_t) i] = right (i);
        }
    }
};

struct NormaliseCase
{
    const char* what;
    int frames;
    std::function<float (int)> left, right;
    double gain; ///< the gain the rule gives for this input
};

} // namespace

TEST_F (AuditionRenders, NormaliseTakesTheSmallestOfItsThreeLimits)
{
    // Worked for the spike: its window's energy is about 0.48, an RMS near 0.005, so loudness
    // would allow about 17.8 and the ceiling 16, but the peak allows only 0.389.
    const NormaliseCase cases[] = {
        // A full-scale square: the loudness limit, 0.089 / 0.5.
        { "loud square",
          40000,
          [] (int i) { return i % 2 ? 0.5f : -0.5f; },
          [] (int i) { return i % 2 ? 0.5f : -0.5f; },
          0.178 },
        // A quiet tone: 16 at most.
        { "quiet", 30000, [] (int) { return 1.0e-4f; }, [] (int) { return -1.0e-4f; }, 16.0 },
        // One spike over a quiet bed: the peak limit, 0.35 / 0.9.
        { "spike", 30000, [] (int i) { return i == 500 ? 0.9f : 0.002f; }, [] (int) { return 0.002f; }, 0.35 / 0.9 },
        // Loud only in the second window: the loudest window decides, not the mean.
        { "late burst",
          60000,
          [] (int i) { return i >= 19200 && i < 38400 ? (i % 2 ? 0.2f : -0.2f) : 0.0f; },
          [] (int) { return 0.0f; },
          0.089 / std::sqrt (0.02) },
        // Shorter than a window: the mean power over its own length.
        { "short",
          4800,
          [] (int i) { return i % 2 ? 0.1f : -0.1f; },
          [] (int i) { return i % 2 ? 0.1f : -0.1f; },
          0.89 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fill (c.frames, c.left, c.right);
        const auto left = framesOf (slot->left, *slot);
        const auto right = framesOf (slot->right, *slot);
        // The table's value is checked against the helper before normalise runs, so a wrong case
        // stops here and does not look like a wrong render.
        ASSERT_NEAR (expectedGain (left, right), c.gain, 1.0e-4 * c.gain) << "the case states the rule's value";

        velmor::audition::normalise (*slot);
        // Frame 500 is the spike, and half of 60,000 falls inside the late burst. The fixed 1e-5
        // in the tolerance is what remains for frames of value zero.
        for (const int i : { 0, 1, 500, c.frames / 2, c.frames - 1 })
        {
            EXPECT_NEAR (
                slot->left[(size_t) i], left[(size_t) i] * c.gain, 1.0e-5 + 1.0e-4 * std::abs (left[(size_t) i]));
            EXPECT_NEAR (
                slot->right[(size_t) i], right[(size_t) i] * c.gain, 1.0e-5 + 1.0e-4 * std::abs (right[(size_t) i]));
        }
    }
}

TEST_F (AuditionRenders, NormaliseLeavesSilenceAndEmptySlotsAlone)
{
    // The three limits alone would give a gain of 16 here, so the unchanged value shows that
    // normalise skips a slot this quiet.
    fill (
        30000, [] (int) { return 5.0e-8f; }, [] (int) { return -5.0e-8f; });
    velmor::audition::normalise (*slot);
    EXPECT_EQ (slot->left[100], 5.0e-8f);

    slot->frameCount = 0;
    slot->left[0] = 0.5f;
    velmor::audition::normalise (*slot);
    EXPECT_EQ (slot->left[0], 0.5f);
}

TEST_F (AuditionRenders, AWavetableSweepIsMonoAtC3WithItsFadesAndLevel)
{
    const auto bank = auditiontest::sineBank();
    velmor::audition::renderWavetable (*bank, *slot);

    ASSERT_EQ (slot->frameCount, slotFrames);
    EXPECT_FALSE (slot->stereo);
    const auto& x = slot->left;
    EXPECT_EQ (x[0], 0.0f) << "960-frame fade-in from silence";
    EXPECT_EQ (x[slotFrames - 1], 0.0f) << "2,400-frame fade-out to silence";
    EXPECT_LT (auditiontest::peak (x, 0, 96), 0.125f * 0.11f);
    EXPECT_NEAR (auditiontest::peak (x, 20000, 60000), 0.125f, 0.003f) << "a full-scale table plays at 0.125";
    // 2^-1.75 is 21 semitones below 440 Hz, about 130.81 Hz. Frames 2,000 to 80,000 lie clear of
    // both fades.
    EXPECT_NEAR (auditiontest::crossingFrequency (x, 2000, 80000, 48000.0), 440.0 * std::pow (2.0, -1.75), 0.1);
}

TEST_F (AuditionRenders, ASourceNoteIsStereoAtItsPitchAndNormalised)
{
    const auto bank = auditiontest::sineBank();
    for (const int note : { 57, 69, 81 })
    {
        SCOPED_TRACE (note);
        velmor::audition::renderSourceNote (*bank, note, 100, *slot);
        ASSERT_EQ (slot->frameCount, slotFrames);
        EXPECT_TRUE (slot->stereo);
        EXPECT_NEAR (auditiontest::crossingFrequency (slot->left, 2000, 80000, 48000.0),
                     440.0 * std::pow (2.0, (note - 69) / 12.0),
                     0.2);

        // A sine's loudness limit (0.089 RMS) is below its peak limit (0.35).
        EXPECT_NEAR (auditiontest::peak (slot->left, 10000, 60000), 0.089f * std::sqrt (2.0f), 0.003f);
        EXPECT_EQ (slot->left[0], 0.0f);
        EXPECT_EQ (slot->left[slotFrames - 1], 0.0f);
    }
}

TEST_F (AuditionRenders, AOneShotZoneLastsItsLengthAtItsRate)
{
    struct Case
    {
        double rate;
        // The range excludes end: 100 to 1100 is 1,000 samples, and 500 to 500 is an empty zone
        // that yields no frames.
        int first, end;
        int frames;
    };
    // Step = zone rate / 48 kHz: 1,000 source samples play as 2,000 frames at
    // 24 kHz and 500 at 96 kHz; a zone longer than the slot is cut at 1.8 s.
    const Case cases[] = { { 48000.0, 100, 1100, 1000 }, { 24000.0, 0, 1000, 2000 },         { 96000.0, 0, 1000, 500 },
                           { 44100.0, 0, 1000, 1089 },   { 48000.0, 0, 200000, slotFrames }, { 48000.0, 500, 500, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        SCOPED_TRACE (c.end);
        const auto data = auditiontest::instrumentData (
            200000, [] (int i) { return i % 2 ? 0.3f : -0.3f; }, { auditiontest::zone (c.first, c.end, c.rate) });
        velmor::audition::renderInstrumentZone (*data, 0, *slot);
        EXPECT_EQ (slot->frameCount, c.frames);
        EXPECT_TRUE (slot->stereo);
        // With no frames, c.frames - 1 would turn into a huge index once cast to size_t.
        if (c.frames > 0)
        {
            EXPECT_EQ (slot->left[0], 0.0f);
            EXPECT_EQ (slot->left[(size_t) c.frames - 1], 0.0f) << "fades to silence at its last frame";
        }
    }
}

TEST_F (AuditionRenders, AOneShotZoneReadsItsSamplesInterpolated)
{
    // Row value = index / 100000; at 24 kHz the frames read every half sample.
    const auto data = auditiontest::instrumentData (
        4000, [] (int i) { return static_cast<float> (i) * 1.0e-5f; }, { auditiontest::zone (1000, 3000, 24000.0) });
    velmor::audition::renderInstrumentZone (*data, 0, *slot);
    ASSERT_EQ (slot->frameCount, 4000);

    // Undo the normalising gain with frame 1000 (past the fade-in, before the fade-out).
    const float gain = slot->left[1000] / (1500.0f * 1.0e-5f);
    // Frame 101 reads position 1050.5, halfway between two samples. Taking the nearest one would
    // miss by 0.5e-5, fifty times the tolerance.
    for (const int i : { 100, 101, 1001, 2999 })
        EXPECT_NEAR (slot->left[(size_t) i] / gain, (1000.0f + 0.5f * i) * 1.0e-5f, 1.0e-7f) << i;
}

TEST_F (AuditionRenders, ALoopedZoneFillsTheSlotThroughItsLoop)
{
    // Before the loop the row is 0.5, inside it alternates so that the fold
    // into the loop can be followed: the loop [1000, 1100) starts on +.
    auto z = auditiontest::zone (0, 2000, 48000.0);
    z.loopStart = 1000;
    z.loopEnd = 1100;
    // The row holds 0.25 up to the loop, alternates inside it and is 0 from sample 1100 on, so
    // reading past the loop end shows up as zero.
    const auto data = auditiontest::instrumentData (
        2000, [] (int i) { return i < 1000 ? 0.25f : (i >= 1100 ? 0.0f : (i % 2 ? -0.25f : 0.25f)); }, { z });
    velmor::audition::renderInstrumentZone (*data, 0, *slot);

    ASSERT_EQ (slot->frameCount, slotFrames);
    const float gain = slot->left[500] / 0.25f;
    ASSERT_GT (gain, 0.0f);
    // Frame 1100 wraps to 1000, frame 1150 reads 1050, frame 50,001 reads 1001.
    EXPECT_NEAR (slot->left[1100] / gain, 0.25f, 1.0e-5f);
    EXPECT_NEAR (slot->left[1150] / gain, 0.25f, 1.0e-5f);
    EXPECT_NEAR (slot->left[50001] / gain, -0.25f, 1.0e-5f);
    EXPECT_EQ (slot->left[slotFrames - 1], 0.0f) << "the 10 ms fade-out ends in silence";
    // This frame is 240 before the last, half of the 480-frame fade, so 0.25 halves to 0.125. The
    // absolute value is taken because the loop alternates in sign.
    EXPECT_NEAR (std::abs (slot->left[slotFrames - 241]) / gain, 0.125f, 0.002f) << "halfway through it";
}

TEST_F (AuditionRenders, AZoneWithNoUsableRateIsSilent)
{
    // The read step is rate / 48,000, so these rates would stand still, run backwards or be
    // undefined. NaN is listed because ordered comparisons with it are false, so a test for rate
    // <= 0 alone would let it through.
    for (const double rate : { 0.0, -48000.0, std::nan ("") })
    {
        SCOPED_TRACE (rate);
        const auto data =
            auditiontest::instrumentData (1000, [] (int) { return 0.5f; }, { auditiontest::zone (0, 1000, rate) });
        velmor::audition::renderInstrumentZone (*data, 0, *slot);
        EXPECT_EQ (slot->frameCount, 0);
    }
}

TEST_F (AuditionRenders, OnlyTheInstrumentsOwnZonesExist)
{
    const auto data = auditiontest::instrumentData (
        100, [] (int) { return 0.0f; }, { auditiontest::zone (0, 50), auditiontest::zone (50, 100) });
    EXPECT_TRUE (velmor::audition::hasZone (*data, 0));
    EXPECT_TRUE (velmor::audition::hasZone (*data, 1));
    EXPECT_FALSE (velmor::audition::hasZone (*data, 2));
    EXPECT_FALSE (velmor::audition::hasZone (*data, -1));
}
