/*
 * Tests pitch following and the harmony built on it at three levels: the tracker alone, the free
 * function that turns a note into an interval, and the engine that joins them. A tracker is
 * prepared with a sample rate, then takes samples with their running index, and its public note is
 * read afterwards. Through the engine, the same estimate is seen as a tracked note that sets the
 * voices' intervals. Notes are MIDI numbers, with 69 for 440 Hz.
 */
#include "FxEngineTestSupport.h"

#include "fx/algorithms/PitchHarmonyControls.h"
#include "fx/algorithms/PitchTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

using namespace velmor;

constexpr int kPitchType = 16;
constexpr int kDiatonicHarmony = 2;

// The factor is a whole number, so the decimated rate lands near 6 kHz and not always on it: 44100
// / 7 gives 6300 Hz, and 8000 Hz stays undivided.
TEST (PitchTracker, DecimatesToAboutSixKilohertz)
{
    struct Case
    {
        double rate;
        int32_t decimation;
    };
    for (const auto& c : { Case{ 48000.0, 8 }, Case{ 44100.0, 7 }, Case{ 8000.0, 1 }, Case{ 96000.0, 16 } })
    {
        auto engine = test::makeFxEngine (kPitchType, test::makeFxSettings (kPitchType, kDiatonicHarmony), c.rate);
        EXPECT_EQ (engine->getPitchTrackerDecimation(), c.decimation) << c.rate;
    }
}

struct SineCase
{
    double rate;
    double hz;
    float note;
};

class PitchTrackerSines : public ::testing::TestWithParam<SineCase>
{
};

TEST_P (PitchTrackerSines, TracksASineWithinHalfASemitone)
{
    const auto& c = GetParam();
    PitchTracker tracker;
    tracker.prepare (c.rate);
    // Half a second is 24000 samples at 48 kHz, or 3000 after decimation by 8, well past the 256
    // needed for a first estimate.
    for (int n = 0; n < static_cast<int> (c.rate / 2); ++n)
        tracker.push (static_cast<float> (0.5 * std::sin (2.0 * std::numbers::pi * c.hz * n / c.rate)),
                      static_cast<uint64_t> (n));
    EXPECT_NEAR (tracker.note, c.note, 0.5f) << c.hz << " Hz at " << c.rate;
}

// Expected notes follow 69 + 12 x log2 (hz / 440): 220 Hz is one octave below 440 Hz, hence 57.
INSTANTIATE_TEST_SUITE_P (Rates,
                          PitchTrackerSines,
                          ::testing::Values (SineCase{ 48000.0, 220.0, 57.0f },
                                             SineCase{ 48000.0, 329.63, 64.0f },
                                             SineCase{ 48000.0, 82.41, 40.0f },
                                             SineCase{ 44100.0, 440.0, 69.0f },
                                             SineCase{ 8000.0, 110.0, 45.0f },
                                             SineCase{ 96000.0, 196.0, 55.0f }));

TEST (PitchTracker, KeepsTheLastNoteWithoutAPeriod)
{
    PitchTracker tracker;
    tracker.prepare (48000.0);
    for (int n = 0; n < 24000; ++n)
        tracker.push (static_cast<float> (std::sin (2.0 * std::numbers::pi * 440.0 * n / 48000.0)),
                      static_cast<uint64_t> (n));
    // Stops here if the sine was not tracked, since the hold checked below would then prove
    // nothing.
    ASSERT_NEAR (tracker.note, 69.0f, 0.5f);
    // Silence has no period: the note stays where the sine left it.
    for (int n = 24000; n < 48000; ++n)
        tracker.push (0.0f, static_cast<uint64_t> (n));
    EXPECT_NEAR (tracker.note, 69.0f, 0.5f);
    tracker.reset();
    EXPECT_EQ (tracker.note, 57.0f);
}

// The tracker needs 256 decimated samples before its first estimate; until
// then the harmony follows A3 (57).
TEST (PitchTracker, EngineHarmonisesNote57UntilTheRingIsFull)
{
    auto s = test::makeFxSettings (kPitchType, kDiatonicHarmony);
    // The shift counts scale degrees, not semitones: the voices move by 2 and 4 degrees, taking 57
    // to 60 and 64.
    s.mainValues[pitchControl::shift] = 2.0f;
    auto engine = test::makeFxEngine (kPitchType, s);
    constexpr int decimation = 8;
    constexpr int samplesBeforeTheLastPush = 255 * decimation; // the 256th push comes at this sample
    const auto sine = test::sineSignal (0.5f, 440.0);
    // With a push at every eighth sample from 0 on, samples 0 to 2039 hold 255 pushes, the last at
    // 2032.
    test::renderFx (*engine, samplesBeforeTheLastPush, sine);
    EXPECT_EQ (engine->getTrackedNote(), 57.0f);
    EXPECT_EQ (engine->harmonyInterval (0), 3.0f) << "A up two degrees of C major is C";
    EXPECT_EQ (engine->harmonyInterval (1), 7.0f) << "and four degrees is E";

    // Sample 2040 comes from the same sine, so the phase runs on without a jump, and this single
    // frame completes the ring.
    float l = sine (samplesBeforeTheLastPush, 0), r = l;
    engine->process (l, r);
    EXPECT_NEAR (engine->getTrackedNote(), 69.0f, 0.5f);
}

struct HarmonyCase
{
    // Becomes the suffix of the gtest name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // The root is a pitch class with 0 for C and 9 for A; steps are signed scale degrees.
    float note, root, scale, steps;
    int voice;
    float interval;
};

class HarmonyIntervals : public ::testing::TestWithParam<HarmonyCase>
{
};

// The interval is counted from the snapped scale note, not from the note played: 61 up one degree
// expects 2, the distance from C to D, although D is 1 above 61.
TEST_P (HarmonyIntervals, MovesByScaleDegreesFromTheNearestScaleNote)
{
    const auto& c = GetParam();
    EXPECT_EQ (harmonyIntervalSemitones (c.note, c.root, c.scale, c.steps, c.voice), c.interval);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Scales, HarmonyIntervals, ::testing::Values (
    HarmonyCase { "E_in_C_major_up_2_gives_G", 64, 0, 0, 2, 0, 3 },
    HarmonyCase { "E_in_C_major_second_voice_gives_B", 64, 0, 0, 2, 1, 7 },
    HarmonyCase { "B_up_1_wraps_to_the_next_C", 71, 0, 0, 1, 0, 1 },
    HarmonyCase { "E_down_1_gives_D", 64, 0, 0, -1, 0, -2 },
    HarmonyCase { "C_down_1_wraps_to_the_B_below", 60, 0, 0, -1, 0, -1 },
    HarmonyCase { "C_sharp_snaps_to_C_the_lower_of_a_tie", 61, 0, 0, 1, 0, 2 },
    HarmonyCase { "A_natural_minor_up_2_gives_C", 57, 9, 1, 2, 0, 3 },
    HarmonyCase { "harmonic_minor_seventh_is_raised", 64, 9, 2, 2, 0, 4 },
    HarmonyCase { "dorian_sixth_is_major", 62, 2, 3, 5, 0, 9 },
    HarmonyCase { "mixolydian_seventh_is_flat", 67, 7, 4, 6, 0, 10 },
    HarmonyCase { "pentatonic_E_up_1_gives_G", 64, 0, 5, 1, 0, 3 },
    HarmonyCase { "pentatonic_five_steps_is_an_octave", 60, 0, 5, 5, 0, 12 },
    HarmonyCase { "inputs_are_rounded", 63.6f, 0.4f, 0.4f, 1.6f, 0, 3 },
    HarmonyCase { "scale_beyond_range_is_pentatonic", 64, 0, 9, 1, 0, 3 },
    HarmonyCase { "zero_steps_is_unison", 64, 0, 0, 0, 3, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });
// clang-format on

} // namespace
