// Spectrum Effects (type 35): each sub-model against the block it wraps,
// configured by hand from the same rows; the drive's unity output and its
// circuit bounds; the oversampled step; the contour mixer's ends; the bands
// following the slot mix; the reduction meter; and the slot engine path.

#include "FxEngineTestSupport.h"

#include "engine/filters/VowelFormantBank.h"
#include "fx/algorithms/ContourLevelGain.h"
#include "fx/algorithms/DriveCircuits.h"
#include "fx/algorithms/SpectrumEffectsFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

using namespace velmor;

// Type number handed to describeEngineSetFx and to the engine helpers. The mode, 0 to 8, picks the
// sub-model within it.
constexpr int kSpectrumEffects = 35;
// The models and the hand-built references must run at this same rate, since filters, delay lines
// and time constants are derived from it.
constexpr double kRate = 48000.0;
using Values = std::array<float, 32>;

// Reads the defaults from the descriptor, so a changed default reaches the tests without an edit
// here. Values from d.count up to 31 stay 0.
Values defaults (int mode)
{
    Values v{};
    const auto d = describeEngineSetFx (kSpectrumEffects, mode);
    for (int i = 0; i < d.count; ++i)
        v[static_cast<std::size_t> (i)] = d.rows[static_cast<std::size_t> (i)].defaultValue;
    return v;
}

// Starts from the defaults of the mode and overwrites the listed rows in order, so a row listed
// twice keeps its last value. The index is not checked and must lie in 0 to 31.
Values withRows (int mode, std::initializer_list<std::pair<int, float>> rows)
{
    auto v = defaults (mode);
    for (const auto& [row, value] : rows)
        v[static_cast<std::size_t> (row)] = value;
    return v;
}

/** A prepared model with storage of its own for the lines. */
struct Model
{
    explicit Model (double rate = kRate)
    {
        // The order matters: prepare fixes the rate, the storage is sized for that same rate and
        // zeroed, and attach then passes a raw pointer to it.
        fx = std::make_unique<SpectrumEffectsFx>();
        fx->prepare (rate);
        storage.assign (SpectrumEffectsFx::floatsNeeded (rate), 0.0f);
        fx->attach (storage.data());
    }
    std::unique_ptr<SpectrumEffectsFx> fx;
    // Backs the pointer given to attach, so it must not be resized or reassigned while fx is in
    // use.
    std::vector<float> storage;
};

using Processor = std::function<void (float&, float&)>;

/** One sub-model, its rows, the slot switches, and the block it wraps set up by hand. */
struct SubModelCase
{
    // Becomes the suffix of the test name, so it must be unique and hold just letters and digits.
    const char* name;
    int mode;
    Values values;
    SpectrumEffectsSwitches switches;
    // A factory rather than the processor itself: each test calls it once and gets a reference
    // with fresh state, so no delay line or envelope carries over from another case.
    std::function<Processor (const Values&, const SpectrumEffectsSwitches&)> reference;
};

// Decibels to an amplitude factor: 20 gives 10, -20 gives 0.1 and 0 gives exactly 1.
float db (float x)
{
    return std::pow (10.0f, x / 20.0f);
}

// Row 3 is offset by 10.5 dB, so a value of -10.5 gives db (0) = 1. The case with -6 gets +4.5 dB,
// a factor of about 1.68, before the compensation is multiplied in. The circuit is rounded but not
// clamped here, so the cases must keep row 0 within 1 to 7.
Processor driveReference (const Values& v, const SpectrumEffectsSwitches&)
{
    const int circuit = static_cast<int> (std::lround (v[0]));
    const float gain = driveCircuitCompensationGain (v[1], circuit, v[2] >= 0.5f) * db (v[3] + 10.5f);
    return [=] (float& l, float& r)
    {
        l = driveCircuitShape (l, v[1], circuit) * gain;
        r = driveCircuitShape (r, v[1], circuit) * gain;
    };
}

// The leading rows go to the design function unchanged and in order. Row 15 is a percentage, so 80
// becomes 0.8.
Processor equalizerReference (const Values& v, const SpectrumEffectsSwitches&)
{
    // The shared pointer keeps the filter state alive after this function returns. It also keeps
    // the lambda copyable, as std::function requires, with any copies working on one state.
    auto eq = std::make_shared<FiveBandEq>();
    std::array<float, FiveBandEq::kBandValues> bands{};
    std::copy_n (v.begin(), bands.size(), bands.begin());
    designFiveBandEq (*eq, kRate, bands, v[15] * 0.01f);
    return [eq] (float& l, float& r) { eq->process (l, r); };
}

// Carries the unit conversions that the model has to match: percent to fractions, milliseconds to
// seconds and degrees to radians. A motion depth row of 0.8 becomes 0.0008 s, and a phase row of
// 45 becomes about 0.785.
Processor tankReference (const Values& v, const SpectrumEffectsSwitches& sw)
{
    // Keeps the tank and the memory it was given together on the heap, so the lines live as long
    // as the processor and do not move.
    struct Tank
    {
        DiffusionTank tank;
        std::vector<float> lines;
    };
    auto t = std::make_shared<Tank>();
    t->lines.assign (DiffusionTank::floatsNeeded (kRate), 0.0f);
    t->tank.prepare (kRate, t->lines.data());
    DiffusionTankSettings s;
    s.predelayMs = v[0];
    s.decay = v[1] / 100.0f;
    s.damping = v[2] / 100.0f;
    s.highCutHz = v[3];
    s.lowCutHz = v[4];
    s.size = v[5];
    s.width = v[6] / 100.0f;
    s.motionDepthSeconds = v[7] / 1000.0f;
    s.motionRateHz = v[8];
    s.motionPhase = v[9] * static_cast<float> (std::numbers::pi / 180.0);
    s.stereoPhase = v[10] * static_cast<float> (std::numbers::pi / 180.0);
    // Row 11 is scaled by a fixed factor instead of a unit conversion: 0.4 gives about 11.9.
    s.motionOffset = v[11] * 29.761f;
    s.rightRate = v[12];
    // Comes from the slot switches and not from a row, which is why one tank case turns it on and
    // the other leaves it off.
    s.midSideLaw = sw.midSideWidth;
    t->tank.configure (s);
    return [t] (float& l, float& r) { t->tank.processSample (l, r); };
}

// Rows 0 to 14 hold three groups of five values, one group per band. The rows from 15 on apply to
// the block as a whole.
Processor bandsReference (const Values& v, const SpectrumEffectsSwitches& sw)
{
    auto b = std::make_shared<UpDownBands>();
    b->prepare (kRate);
    UpDownBandsSettings s;
    for (int band = 0; band < 3; ++band)
    {
        // Maps a value within a band to its row: value 3 of band 1 is row 5 * 1 + 3 = 8.
        const auto at = [&] (int i) { return v[static_cast<std::size_t> (5 * band + i)]; };
        s.bands[static_cast<std::size_t> (band)] = { at (0), at (1), at (2), at (3), at (4) };
    }
    // The slot mix scales the amount here instead of blending dry and wet signals. An amount of 80
    // at mix 0.5 gives 0.4.
    s.amount = v[15] / 100.0f * sw.slotMix;
    s.lowMidHz = v[16];
    s.midHighHz = v[17];
    s.attackMs = v[18];
    s.releaseMs = v[19];
    s.inputDb = v[20];
    s.outputDb = v[21];
    // Switch rows are floats, and 0.5 is the point where they turn on.
    s.lowBand = v[22] >= 0.5f;
    s.highBand = v[23] >= 0.5f;
    s.kneeDb = v[24];
    s.parallel = sw.parallelBands;
    b->configure (s);
    return [b] (float& l, float& r) { b->processSample (l, r); };
}

// Rows 0 to 5 are passed as they stand, in the order of the parameters of configure, so reordering
// either side breaks the match. Row 6 is a switch read at 0.5.
Processor peakReference (const Values& v, const SpectrumEffectsSwitches&)
{
    auto p = std::make_shared<PeakDynamics>();
    p->prepare (kRate);
    p->configure (v[0], v[1], v[2], v[3], v[4], v[5], v[6] >= 0.5f);
    return [p] (float& l, float& r) { p->processSample (l, r); };
}

Processor vowelReference (const Values& v, const SpectrumEffectsSwitches&)
{
    // One bank per channel, because a bank carries filter state from sample to sample. Sharing one
    // would mix the left history into the right output.
    auto banks = std::make_shared<std::array<VowelFormantBank, 2>>();
    for (auto& bank : *banks)
    {
        bank.setSampleRate (kRate);
        bank.setParameters (v[0] / 100.0f, v[1], v[2], v[3]);
    }
    return [banks] (float& l, float& r)
    {
        l = (*banks)[0].process (l);
        r = (*banks)[1].process (r);
    };
}

// The gain is worked out once from the level as a fraction, and the processor itself has no state.
Processor contourReference (const Values& v, const SpectrumEffectsSwitches&)
{
    const float gain = contourLevelGain (v[0] / 100.0f);
    return [gain] (float& l, float& r)
    {
        l *= gain;
        r *= gain;
    };
}

// Row 0 goes to the fold shape unscaled, row 1 selects the triangle at 0.5 and row 2 is an output
// gain in dB applied after the fold.
Processor foldReference (const Values& v, const SpectrumEffectsSwitches&)
{
    const bool triangle = v[1] >= 0.5f;
    const float gain = db (v[2]);
    return [=] (float& l, float& r)
    {
        l = sineFoldShape (l, v[0], triangle) * gain;
        r = sineFoldShape (r, v[0], triangle) * gain;
    };
}

Processor chorusReference (const Values& v, const SpectrumEffectsSwitches&)
{
    struct Chorus
    {
        BucketChorus chorus;
        std::vector<float> lines;
    };
    auto c = std::make_shared<Chorus>();
    c->chorus.prepare (kRate);
    c->lines.assign (BucketChorus::floatsNeeded (kRate), 0.0f);
    c->chorus.attach (c->lines.data());
    // The chorus takes half the depth row and phases in cycles: a depth of 4 becomes 2, and phases
    // of 90 and 45 degrees become 0.25 and 0.125.
    const BucketChorusControls controls{ v[0], 0.5 * v[1], v[2] / 360.0, v[3] / 360.0 };
    return [c, controls] (float& l, float& r) { c->chorus.processSample (l, r, controls); };
}

// Leaves the quality switch at its default, so the sub-model cases compare against the plain
// shape. Oversampling is covered by a test of its own.
SpectrumEffectsSwitches switchesOf (float mix, bool parallel = false, bool midSide = false)
{
    SpectrumEffectsSwitches s;
    s.slotMix = mix;
    s.parallelBands = parallel;
    s.midSideWidth = midSide;
    return s;
}

// Every row set away from its default, so that a row read from the wrong
// place shows in the output.
std::vector<SubModelCase> subModelCases()
{
    // Blocks with switches or alternative paths have more than one entry, such as the drive with
    // and without auto gain or the bands with and without the outer two. A new path needs its own
    // entry here to be compared.
    return {
        { "CharacteristicDrive",
          0,
          withRows (0, { { 0, 5.0f }, { 1, 30.0f }, { 2, 1.0f }, { 3, -6.0f } }),
          switchesOf (1.0f),
          driveReference },
        { "CharacteristicDriveNoAutoGain",
          0,
          withRows (0, { { 0, 2.0f }, { 1, 9.0f }, { 2, 0.0f }, { 3, 1.5f } }),
          switchesOf (1.0f),
          driveReference },
        { "FiveBandEqualizer",
          1,
          withRows (1,
                    { { 0, 90.0f },
                      { 1, 6.0f },
                      { 2, 1.2f },
                      { 3, 700.0f },
                      { 4, -9.0f },
                      { 5, 3.0f },
                      { 6, 2500.0f },
                      { 7, 4.0f },
                      { 8, 0.5f },
                      { 9, 6000.0f },
                      { 10, -3.0f },
                      { 11, 8.0f },
                      { 12, 9000.0f },
                      { 13, 12.0f },
                      { 14, 0.9f },
                      { 15, 80.0f } }),
          switchesOf (1.0f),
          equalizerReference },
        { "DiffusionTank",
          2,
          withRows (2,
                    { { 0, 35.0f },
                      { 1, 60.0f },
                      { 2, 30.0f },
                      { 3, 9000.0f },
                      { 4, 120.0f },
                      { 5, 1.3f },
                      { 6, 70.0f },
                      { 7, 0.8f },
                      { 8, 2.5f },
                      { 9, 45.0f },
                      { 10, 120.0f },
                      { 11, 0.4f },
                      { 12, 1.5f } }),
          switchesOf (1.0f, false, true),
          tankReference },
        { "DiffusionTankStereoWidth",
          2,
          withRows (2, { { 6, 40.0f }, { 0, 0.0f } }),
          switchesOf (1.0f),
          tankReference },
        { "UpDownBands",
          3,
          withRows (3, { { 0, -40.0f },  { 1, -20.0f },  { 2, 2.0f },     { 3, 4.0f },  { 4, 3.0f },
                         { 5, -30.0f },  { 6, -10.0f },  { 7, 1.5f },     { 8, 8.0f },  { 9, -2.0f },
                         { 10, -50.0f }, { 11, -25.0f }, { 12, 3.0f },    { 13, 2.0f }, { 14, 1.0f },
                         { 15, 80.0f },  { 16, 200.0f }, { 17, 3000.0f }, { 18, 5.0f }, { 19, 80.0f },
                         { 20, 6.0f },   { 21, -3.0f },  { 22, 1.0f },    { 23, 1.0f }, { 24, 10.0f } }),
          switchesOf (0.5f, true),
          bandsReference },
        { "UpDownBandsMidOnly",
          3,
          withRows (3, { { 22, 0.0f }, { 23, 0.0f }, { 8, 20.0f } }),
          switchesOf (0.8f),
          bandsReference },
        { "PeakDynamics",
          4,
          withRows (4,
                    { { 0, -30.0f }, { 1, 6.0f }, { 2, 3.0f }, { 3, 150.0f }, { 4, 6.0f }, { 5, 2.0f }, { 6, 1.0f } }),
          switchesOf (1.0f),
          peakReference },
        { "VowelNetwork",
          5,
          withRows (5, { { 0, 40.0f }, { 1, 1.3f }, { 2, 2.0f }, { 3, -12.0f } }),
          switchesOf (1.0f),
          vowelReference },
        { "VowelNetworkDefaults", 5, defaults (5), switchesOf (1.0f), vowelReference },
        { "ContourMixer", 6, withRows (6, { { 0, 42.0f } }), switchesOf (1.0f), contourReference },
        { "CycleFolder",
          7,
          withRows (7, { { 0, 20.0f }, { 1, 0.0f }, { 2, -3.0f } }),
          switchesOf (1.0f),
          foldReference },
        { "CycleFolderTriangle",
          7,
          withRows (7, { { 0, 30.0f }, { 1, 1.0f }, { 2, 4.0f } }),
          switchesOf (1.0f),
          foldReference },
        { "BucketChorus",
          8,
          withRows (8, { { 0, 3.0f }, { 1, 4.0f }, { 2, 90.0f }, { 3, 45.0f } }),
          switchesOf (1.0f),
          chorusReference },
    };
}

class SpectrumEffectsSubModel : public ::testing::TestWithParam<SubModelCase>
{
};

// Feeds the same noise to the model and to the reference and compares them sample by sample over
// 0.2 s. Both keep their own state, so a wrong row, unit or switch shows up as soon as it affects
// the signal.
TEST_P (SpectrumEffectsSubModel, PlaysItsBlockAsConfiguredFromTheRows)
{
    const auto& c = GetParam();
    Model m;
    m.fx->configure (c.mode, c.values, c.switches);
    auto reference = c.reference (c.values, c.switches);
    const auto noise = test::noiseSignal (0.6f);
    double energy = 0.0;
    for (int n = 0; n < 9600; ++n)
    {
        // A held stretch in the middle lets the dynamics settle and release.
        const float gain = n > 3000 && n < 6000 ? 0.05f : 1.0f;
        // The channels get different noise, so swapped or shared channel state would be noticed.
        float l = gain * noise (n, 0), r = gain * noise (n, 1);
        float el = l, er = r;
        m.fx->processSample (l, r);
        reference (el, er);
        // The tolerance has a fixed part for samples near zero and a relative part for loud ones:
        // an output of 0.5 may differ by 1.5e-5. ASSERT stops at the first mismatch, since later
        // samples inherit the drifted state.
        ASSERT_NEAR (l, el, 1.0e-5f + 1.0e-5f * std::fabs (el)) << c.name << " left at " << n;
        ASSERT_NEAR (r, er, 1.0e-5f + 1.0e-5f * std::fabs (er)) << c.name << " right at " << n;
        energy += static_cast<double> (l) * l;
    }
    // Without this, a model and a reference that both stayed silent would pass.
    EXPECT_GT (energy, 1.0e-3) << c.name << ": the sub-model plays";
}

INSTANTIATE_TEST_SUITE_P (SubModels,
                          SpectrumEffectsSubModel,
                          ::testing::ValuesIn (subModelCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SpectrumEffectsDrive, AutoGainOffAtTheDefaultOutputIsUnity)
{
    Model m;
    // Exact equality is intended: with auto gain off the default output row has to cancel the
    // fixed 10.5 dB offset completely.
    m.fx->configure (0, withRows (0, { { 2, 0.0f } }), {});
    EXPECT_EQ (m.fx->outputGain, 1.0f);
    m.fx->configure (0, defaults (0), {});
    // 18 and 3 are the default drive and circuit, so this line has to change with the descriptor.
    EXPECT_EQ (m.fx->outputGain, driveCircuitCompensationGain (18.0f, 3, true))
        << "the default adds only the compensation";
}

// Covers both steps, rounding and clamping: 2.5 rounds up to 3 and 6.6 to 7, while -3 and 12 fall
// outside the range and end at 1 and 7.
TEST (SpectrumEffectsDrive, CircuitRoundsToTheNearestAndStaysWithinOneToSeven)
{
    const std::pair<float, int> cases[] = { { 0.0f, 1 }, { -3.0f, 1 }, { 1.4f, 1 },
                                            { 2.5f, 3 }, { 6.6f, 7 },  { 12.0f, 7 } };
    for (const auto& [value, circuit] : cases)
    {
        Model m;
        m.fx->configure (0, withRows (0, { { 0, value } }), {});
        EXPECT_EQ (m.fx->driveCircuit, circuit) << value;
    }
    // Checks the sound as well as the stored number: the two models must give identical samples
    // when their rows differ just in the circuit.
    Model zero, one;
    zero.fx->configure (0, withRows (0, { { 0, 0.0f }, { 1, 24.0f } }), {});
    one.fx->configure (0, withRows (0, { { 0, 1.0f }, { 1, 24.0f } }), {});
    for (const float x : { -0.9f, -0.1f, 0.3f, 0.8f })
    {
        float a = x, b = x, c = x, d = x;
        zero.fx->processSample (a, b);
        one.fx->processSample (c, d);
        EXPECT_EQ (a, c) << "CIRCUIT 0 plays circuit 1, at " << x;
    }
}

// Rebuilds the oversampled path by hand for the two modes that shape samples directly, the drive
// and the folder. The defaults written into the shape below must match the rows of each mode.
TEST (SpectrumEffectsDrive, QualityShapesAStepAlongTheLineFromThePreviousSample)
{
    for (const int mode : { 0, 7 })
    {
        Model m;
        const auto v = defaults (mode);
        SpectrumEffectsSwitches quality;
        quality.quality = true;
        m.fx->configure (mode, v, quality);
        // The zero sample sets the previous sample from which the next step is drawn, and it moves
        // the model's filter on by one block of four.
        float l = 0.0f, r = 0.0f;
        m.fx->processSample (l, r);

        const auto shape = [&] (float u)
        { return mode == 0 ? driveCircuitShape (u, 18.0f, 3) : sineFoldShape (u, 12.0f, false); };
        OversamplingFilter filter;
        filter.prepare (kRate, 4);
        // Gives the reference filter the same four inputs the model's filter has just seen.
        // Without them the two filter histories would differ at the step.
        for (int k = 0; k < 4; ++k)
            filter.process (shape (0.0f));
        float expected = 0.0f;
        // Shapes the four points 0.2, 0.4, 0.6 and 0.8 on the line from 0 to 0.8. Each goes
        // through the filter, but just the last output is kept, which brings the rate back down by
        // four.
        for (int k = 1; k <= 4; ++k)
            expected = filter.process (shape (0.8f * static_cast<float> (k) / 4.0f));
        l = r = 0.8f;
        m.fx->processSample (l, r);
        EXPECT_FLOAT_EQ (l, expected * m.fx->outputGain) << "mode " << mode;
        // Guards against a quality switch that does nothing, which would give the plain shape of
        // 0.8.
        EXPECT_NE (l, shape (0.8f) * m.fx->outputGain) << "mode " << mode << ": not the plain shape of the step";
    }
}

TEST (SpectrumEffectsContour, ZeroMutesAndFullRaisesByTwelveDecibels)
{
    // The curve is not linear in dB: 100 gives a factor of about 3.98, about 67 gives unity, and
    // 50 already falls to about 0.31.
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f }, { 100.0f, db (12.0f) }, { 66.995056f, 1.0f }, { 50.0f, db (-10.05f) }
    };
    for (const auto& [level, gain] : cases)
    {
        Model m;
        m.fx->configure (6, withRows (6, { { 0, level } }), {});
        float l = 0.25f, r = -0.5f;
        m.fx->processSample (l, r);
        // The tolerance scales with the gain and so becomes 0 for the muted case, where the output
        // must match exactly.
        EXPECT_NEAR (l, 0.25f * gain, 1.0e-3f * gain) << level;
        EXPECT_NEAR (r, -0.5f * gain, 1.0e-3f * gain) << level;
        if (level == 0.0f)
            EXPECT_TRUE (l == 0.0f && r == 0.0f);
    }
}

// Returns the output power in dB relative to the input, so 0 means unchanged and a negative value
// means the bands turned the tone down.
double bandsLevelAt (float mix)
{
    Model m;
    // Everything above -80 dB pushed down as hard as it goes.
    auto v = defaults (3);
    for (int band = 0; band < 3; ++band)
    {
        // Sets rows 1, 6 and 11 to the lowest threshold and rows 3, 8 and 13 to the strongest
        // ratio, so the result does not depend on which band holds the 1 kHz tone.
        v[static_cast<std::size_t> (5 * band + 1)] = -80.0f;
        v[static_cast<std::size_t> (5 * band + 3)] = 101.0f;
    }
    m.fx->configure (3, v, switchesOf (mix));
    const auto sine = test::sineSignal (0.5f, 1000.0);
    double sum = 0.0;
    for (int n = 0; n < 24000; ++n)
    {
        float l = sine (n, 0), r = l;
        m.fx->processSample (l, r);
        // Measures just the second half, after the gain has had 0.25 s to settle. Those 12000
        // samples hold 250 whole periods, so no partial cycle skews the mean.
        if (n >= 12000)
            sum += static_cast<double> (l) * l;
    }
    // A sine of amplitude 0.5 has a mean square of 0.5 * 0.5 / 2 = 0.125, which is the 0 dB
    // reference.
    return 10.0 * std::log10 (sum / 12000.0 / 0.125);
}

TEST (SpectrumEffectsBands, FollowTheSlotMix)
{
    const double full = bandsLevelAt (1.0f), half = bandsLevelAt (0.5f), none = bandsLevelAt (0.0f);
    EXPECT_LT (full, -20.0) << "at full mix the bands push a loud tone far down";
    // A linear blend of dry and wet would fail here: with the wet signal far down, half the mix
    // would lose just about 6 dB. Scaling the amount halves the dB figure instead, so -40 would
    // become -20.
    EXPECT_NEAR (half, 0.5 * full, 3.0) << "half the mix takes half the gain in dB";
    EXPECT_NEAR (none, 0.0, 0.5) << "at mix 0 the bands only split and sum";
}

TEST (SpectrumEffectsChorus, ControlsTakeTheirDefaultsAndBounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Model m;
    // NaN compares false with everything, so a plain clamp may let it through. Each row must fall
    // back to its default before the unit conversion.
    m.fx->configure (8, withRows (8, { { 0, nan }, { 1, nan }, { 2, nan }, { 3, nan } }), {});
    EXPECT_DOUBLE_EQ (m.fx->chorusControls.rateHz, 0.452f);
    EXPECT_DOUBLE_EQ (m.fx->chorusControls.halfDepthMs, 0.633f * 0.5);
    EXPECT_DOUBLE_EQ (m.fx->chorusControls.stereoPhase, 23.3f / 360.0);
    EXPECT_EQ (m.fx->chorusControls.startPhase, 0.0);
    // Values beyond the range end at its limits. Half of depth 9 would be 4.5 but stops at 3, and
    // 400 degrees stops at half a cycle.
    m.fx->configure (8, withRows (8, { { 0, 50.0f }, { 1, 9.0f }, { 2, 400.0f }, { 3, -5.0f } }), {});
    EXPECT_EQ (m.fx->chorusControls.rateHz, 10.0);
    EXPECT_EQ (m.fx->chorusControls.halfDepthMs, 3.0);
    EXPECT_EQ (m.fx->chorusControls.stereoPhase, 0.5);
    EXPECT_EQ (m.fx->chorusControls.startPhase, 0.0);
}

// One object serves the nine modes, so configuring one must leave the stored values of the others
// alone. The steps set a value in one mode, switch to another and then read the first value back.
TEST (SpectrumEffectsState, ConfigureChangesOnlyTheCurrentMode)
{
    Model m;
    m.fx->configure (6, withRows (6, { { 0, 100.0f } }), {});
    const float contourGain = m.fx->outputGain;
    m.fx->configure (8, withRows (8, { { 0, 2.0f } }), {});
    EXPECT_EQ (m.fx->outputGain, contourGain) << "the chorus leaves the output gain alone";
    m.fx->configure (4, withRows (4, { { 0, -40.0f } }), {});
    EXPECT_EQ (m.fx->chorusControls.rateHz, 2.0f);
    EXPECT_EQ (m.fx->peak.thresholdDb, -40.0f);
    // The rows passed are those of mode 8, because that is where mode 12 ends up.
    m.fx->configure (12, defaults (8), {});
    EXPECT_EQ (m.fx->mode, 8) << "the mode is clamped to 0..8";
}

// ---- through the slot engine -------------------------------------------------------

TEST (SpectrumEffectsSlot, ContourMixerAtFullRaisesTheSlotByTwelveDecibels)
{
    auto engine =
        test::makeFxEngine (kSpectrumEffects, test::makeEngineSetSettings (kSpectrumEffects, 6, { { 0, 100.0f } }));
    const auto out = test::renderFx (*engine, 4800, test::sineSignal (0.1f, 440.0));
    // The comparison is a second engine with default rows, not the raw sine, so any gain the slot
    // itself adds cancels in the ratio.
    const auto in =
        test::renderFx (*test::makeFxEngine (kSpectrumEffects, test::makeEngineSetSettings (kSpectrumEffects, 6)),
                        4800,
                        test::sineSignal (0.1f, 440.0));
    // The first 480 samples, 10 ms, are left out of both measurements so that a start-up transient
    // cannot affect the ratio.
    const double gainDb = 20.0 * std::log10 (test::rms (out.left, 480, 4800) / test::rms (in.left, 480, 4800));
    EXPECT_NEAR (gainDb, 12.0, 0.01) << "against the unity default";
}

TEST (SpectrumEffectsSlot, ReductionMeterShowsTheBandsAndThePeakBlockOnly)
{
    struct Case
    {
        int mode;
        bool shows;
    };
    for (const auto& c : { Case{ 3, true }, Case{ 4, true }, Case{ 0, false }, Case{ 2, false }, Case{ 8, false } })
    {
        // For the bands, rows 1 and 3 belong to band 0 and rows 6 and 8 to band 1. The other modes
        // share one setting: row 0 is the threshold in mode 4 and has another meaning elsewhere.
        auto s = c.mode == 3 ? test::makeEngineSetSettings (
                                   kSpectrumEffects, 3, { { 1, -40.0f }, { 3, 101.0f }, { 6, -40.0f }, { 8, 101.0f } })
                             : test::makeEngineSetSettings (kSpectrumEffects, c.mode, { { 0, -40.0f } });
        auto engine = test::makeFxEngine (kSpectrumEffects, s);
        test::renderFx (*engine, 9600, test::sineSignal (0.7f, 300.0));
        const float meter = engine->getReductionMeter();
        if (c.shows)
        {
            EXPECT_GT (meter, 3.0f) << "mode " << c.mode;
            const float own = c.mode == 3 ? engine->getSpectrumEffects().bands.getReductionDb()
                                          : engine->getSpectrumEffects().peak.getReductionDb();
            // Exact equality shows that the engine passes on the block's own figure without
            // smoothing or rescaling it.
            EXPECT_EQ (meter, own) << "mode " << c.mode;
        }
        else
            EXPECT_EQ (meter, 0.0f) << "mode " << c.mode;
    }
}

TEST (SpectrumEffectsSlot, BandsTakeTheMixTheRackWrites)
{
    auto s = test::makeEngineSetSettings (kSpectrumEffects, 3);
    auto engine = test::makeFxEngine (kSpectrumEffects, s);
    // Written after the engine was configured, so the render itself has to carry the new mix into
    // the band settings. At a default amount of 100 percent the result is the mix.
    engine->slotMix = 0.25f;
    test::renderFx (*engine, 64, test::silenceSignal);
    EXPECT_FLOAT_EQ (engine->getSpectrumEffects().bands.settings.amount, 0.25f);
}

TEST (SpectrumEffectsSlot, ChorusLinesLeaveNoSamplesOfTheModelBefore)
{
    // The chorus lines overlay the reverb's buffers in the slot's block.
    auto engine = test::makeFxEngine (14, test::makeFxSettings (14, 1));
    test::renderFx (*engine, 48000, test::noiseSignal (0.9f));
    // Changes the type on the running engine without calling reset, so the change alone must clear
    // what the noise left behind.
    engine->configure (kSpectrumEffects, test::makeEngineSetSettings (kSpectrumEffects, 8, { { 1, 6.0f } }));
    const auto out = test::renderFx (*engine, 4800, test::silenceSignal);
    // Compares with exact 0, because even a faint remainder in a line would come out under silent
    // input.
    for (std::size_t n = 0; n < out.left.size(); ++n)
        ASSERT_TRUE (out.left[n] == 0.0f && out.right[n] == 0.0f) << n;
}

} // namespace
