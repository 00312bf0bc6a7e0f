// The three branded stages in slot 1 of the built Velmora.vst3 at 100 % wet,
// set through its hosted parameters and measured from the rendered audio:
// KETTRIX rings at its inharmonic band ratios after a note, DUSKEL's pressure
// compresses a loud note, and each stage at its neutral settings renders what
// the empty slot renders.

#include "HostedSlotFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{

using hosttest::HostedSlot;
using hosttest::Recording;

// Slot type codes are the effect type plus one.
constexpr int emptyCode = 0;
constexpr int quorrelCode = 12;
constexpr int kettrixCode = 13;
constexpr int duskelCode = 14;
constexpr int a2 = 45;

using Settings = std::vector<std::pair<const char*, float>>;

class HostedBrandedStages : public HostedSlot
{
protected:
    void loadWith (int typeCode, const Settings& settings)
    {
        loadSlot (typeCode);
        set ("Amp Release", 1.0f); // the note stops within a few ms of its note-off
        for (const auto& [name, value] : settings)
            set (name, value);
        prepare();
        // The slot takes the new settings on its first block and glides to
        // them over 30 ms: the note starts once they are reached.
        hosttest::record (*instance, {}, samples (0.1), blockSize);
    }

    /** 120 ms of a loud A2, then 200 ms after its note-off. */
    Recording shortNote()
    {
        auto held = hosttest::record (*instance, hosttest::noteOn (a2, 127), samples (0.12), blockSize);
        const auto tail = hosttest::record (*instance, hosttest::noteOff (a2), samples (0.2), blockSize);
        held.left.insert (held.left.end(), tail.left.begin(), tail.left.end());
        held.right.insert (held.right.end(), tail.right.begin(), tail.right.end());
        return held;
    }

    /** Magnitude of the unwindowed left channel at hz over samples begin..end. */
    static double ringAt (const Recording& r, size_t begin, size_t end, double hz)
    {
        double re = 0.0, im = 0.0;
        for (size_t n = begin; n < end; ++n)
        {
            const double phase = 2.0 * 3.141592653589793 * hz * (double) (n - begin) / sampleRate;
            re += r.left[n] * std::cos (phase);
            im -= r.left[n] * std::sin (phase);
        }
        return std::hypot (re, im);
    }

    /** The first sample from which the recording stays below `floor`. */
    static size_t lastSoundEnd (const Recording& r, float floor)
    {
        size_t end = 0;
        for (size_t n = 0; n < r.left.size(); ++n)
            if (std::abs (r.left[n]) > floor)
                end = n + 1;
        return end;
    }
};

// The dry note ends a few ms after its note-off; from there on only the
// bank's free ringing sounds, at each band's own frequency. A scan in 1 Hz
// steps around each band finds its peak.
TEST_F (HostedBrandedStages, KettrixRingsAtItsBandRatiosAfterAShortNote)
{
    loadWith (emptyCode, {});
    const auto dry = shortNote();
    const float dryPeak = peak (dry);
    ASSERT_GT (dryPeak, 0.05f);
    const size_t ringStart = lastSoundEnd (dry, 1.0e-4f * dryPeak);
    ASSERT_LT (ringStart, dry.left.size() - (size_t) samples (0.05)) << "the dry note ends well within the recording";

    loadWith (kettrixCode,
              { { "FX Slot 1 KETTRIX Metal", 100.0f },
                { "FX Slot 1 KETTRIX Tone", 1100.0f },
                { "FX Slot 1 KETTRIX Keep Low", 0.0f } });
    const auto wet = shortNote();
    const size_t ringEnd = ringStart + (size_t) samples (0.03);
    ASSERT_GT (rms (wet, (double) ringStart / sampleRate, (double) ringEnd / sampleRate), 1.0e-4)
        << "the bank rings on after the note";

    for (const double ratio : { 1.0, 1.414213562, 1.932, 2.618 })
    {
        const double expected = 1100.0 * ratio;
        double best = 0.0, bestHz = 0.0;
        for (double hz = 0.9 * expected; hz <= 1.1 * expected; hz += 1.0)
            if (const double m = ringAt (wet, ringStart, ringEnd, hz); m > best)
            {
                best = m;
                bestHz = hz;
            }
        EXPECT_NEAR (bestHz, expected, 0.02 * expected) << "band at " << ratio << " x the tone";
        EXPECT_GT (best, 2.0 * ringAt (wet, ringStart, ringEnd, 0.5 * (expected + 1100.0 * 1.2 * ratio)))
            << "a peak, above the gap after it";
    }
}

// The note enters the slot 12 dB up, near full scale. With heat and body 0
// the compressor alone acts: its drive is 2^pressure x the gain, and at full
// pressure (-30 dBFS, ratio 12) that keeps under a third of the note. With
// the default heat the saturator evens out levels, but full pressure still
// lowers the note against none.
TEST_F (HostedBrandedStages, DuskelPressureLowersALoudNote)
{
    const auto heldLevel = [&] (Settings settings)
    {
        settings.push_back ({ "FX Slot 1 Input", 12.0f });
        loadWith (duskelCode, settings);
        const auto r = shortNote();
        for (const float x : r.left)
            EXPECT_TRUE (std::isfinite (x));
        return rms (r, 0.06, 0.12);
    };
    const Settings clean{ { "FX Slot 1 DUSKEL Heat", 0.0f }, { "FX Slot 1 DUSKEL Body", 0.0f } };
    auto neutral = clean, compressed = clean, uncompressed = clean;
    neutral.insert (neutral.end(), { { "FX Slot 1 DUSKEL Pressure", 0.0f }, { "FX Slot 1 DUSKEL Tone", 18000.0f } });
    compressed.push_back ({ "FX Slot 1 DUSKEL Pressure", 100.0f });
    uncompressed.push_back ({ "FX Slot 1 DUSKEL Pressure", 0.0f });

    const double input = heldLevel (neutral);
    ASSERT_GT (input, 0.15) << "a loud note into the stage";
    const auto db = [&] (double level) { return 20.0 * std::log10 (level / input); };
    EXPECT_LT (db (heldLevel (compressed)), -10.0) << "full pressure on the clean path";
    EXPECT_NEAR (db (heldLevel (uncompressed)), 0.0, 1.0) << "no pressure: drive 1, only the 7.5 kHz tone filter";

    const double saturatedFree = heldLevel ({ { "FX Slot 1 DUSKEL Pressure", 0.0f } });
    const double saturatedPressed = heldLevel ({ { "FX Slot 1 DUSKEL Pressure", 100.0f } });
    EXPECT_LT (db (saturatedPressed), db (saturatedFree) - 1.0);
}

struct NeutralCase
{
    const char* name;
    int typeCode;
    Settings settings;
};

class HostedNeutralStages : public HostedBrandedStages, public testing::WithParamInterface<NeutralCase>
{
};

TEST_P (HostedNeutralStages, RenderExactlyWhatTheEmptySlotRenders)
{
    loadWith (emptyCode, {});
    const auto empty = shortNote();
    const auto& c = GetParam();
    loadWith (c.typeCode, c.settings);
    const auto stage = shortNote();
    EXPECT_EQ (stage.left, empty.left) << c.name;
    EXPECT_EQ (stage.right, empty.right) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Stages,
                          HostedNeutralStages,
                          testing::Values (NeutralCase{ "Quorrel",
                                                        quorrelCode,
                                                        { { "FX Slot 1 Quorrel Twist", 0.0f },
                                                          { "FX Slot 1 Quorrel Bite", 0.0f },
                                                          { "FX Slot 1 Quorrel Coupling", 0.0f } } },
                                           NeutralCase{ "Kettrix",
                                                        kettrixCode,
                                                        { { "FX Slot 1 KETTRIX Metal", 0.0f },
                                                          { "FX Slot 1 KETTRIX Attack", 0.0f },
                                                          { "FX Slot 1 KETTRIX Raw", 0.0f } } },
                                           NeutralCase{ "Duskel",
                                                        duskelCode,
                                                        { { "FX Slot 1 DUSKEL Heat", 0.0f },
                                                          { "FX Slot 1 DUSKEL Body", 0.0f },
                                                          { "FX Slot 1 DUSKEL Pressure", 0.0f },
                                                          { "FX Slot 1 DUSKEL Tone", 18000.0f } } }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
