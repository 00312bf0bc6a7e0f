/*
 * Checks the equaliser at three levels. The first tests call the frequency modulation and
 * five-band design functions directly and compare numbers or coefficients. The middle ones build
 * settings, turn them into a slot engine and render audio through it, either measuring the level
 * of a sine or comparing two engines sample for sample. The last ones drive the four-band filter
 * on its own with values such as NaN and look at its internal states.
 */
#include "FxEngineTestSupport.h"

#include "fx/algorithms/FiveBandEq.h"
#include "fx/algorithms/FourBandEq.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::renderFx;

// The type number that selects the equaliser; settings and engine are both made with it.
constexpr int kEqType = 26;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/** Main controls: frequency, gain, Q of band j at 3j..3j + 2, its ON switch at 12 + j. */
constexpr int freq (int band)
{
    // Bands count from 1 here, while the control layout counts from 0. Band 3 therefore has its
    // frequency at 6, gain at 7 and Q at 8. Band 0 would give a negative index, so callers have to
    // rule it out first.
    return 3 * (band - 1);
}
constexpr int gain (int band)
{
    return 3 * (band - 1) + 1;
}
constexpr int qOf (int band)
{
    return 3 * (band - 1) + 2;
}
constexpr int onOf (int band)
{
    // The switches follow directly after the twelve band values 0..11, so bands 1..4 land on
    // 12..15.
    return 11 + band;
}

double dbOf (double ratio)
{
    // For amplitude ratios: 2 gives about 6.02 dB. A ratio of 0 gives minus infinity, so a silent
    // output fails a comparison instead of passing as a low level.
    return 20.0 * std::log10 (ratio);
}

/** The steady gain in dB of the engine for a sine at `hz`, both channels. */
double sineGainDb (FxSlotEngine& engine, double hz, double rate = 48000.0)
{
    // Half a second is rendered and its first half is thrown away, so that the filter's start-up
    // transient does not count. At 48 kHz this measures samples 12000 to 23999. `rate` has to be
    // the rate the engine was made with.
    const auto out = renderFx (engine, static_cast<int64_t> (rate / 2), test::sineSignal (0.25f, hz, rate));
    const auto begin = static_cast<std::size_t> (rate / 4);
    // A sine of peak 0.25 has an RMS of 0.25 / sqrt (2), so an untouched signal comes out as 0 dB.
    // The level is taken from the left channel.
    return dbOf (test::rms (out.left, begin, out.left.size()) / (0.25 / std::sqrt (2.0)));
}

// ---- modulateFxFrequency and designFiveBandEq ------------------------------------

struct ModulateCase
{
    // `offset` is the modulation amount and `range` picks the curve, and with it the lowest and
    // highest frequency, that the offset moves along.
    float frequency, offset;
    int range;
    float expected;
};

class ModulateFxFrequency : public ::testing::TestWithParam<ModulateCase>
{
};

TEST_P (ModulateFxFrequency, MovesAlongTheRangesCurve)
{
    const auto c = GetParam();
    // The tolerance is relative, 0.1 % of the expected frequency: 0.1 Hz at 100 Hz but 20 Hz at
    // 20000 Hz.
    EXPECT_NEAR (modulateFxFrequency (c.frequency, c.offset, c.range), c.expected, 1.0e-3f * c.expected);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          ModulateFxFrequency,
                          ::testing::Values (ModulateCase{ 100.0f, 0.0f, 0, 100.0f },    // no offset: unchanged
                                             ModulateCase{ 100.0f, 1.0f, 0, 500.0f },    // +1 reaches the top
                                             ModulateCase{ 5000.0f, -1.0f, 4, 1000.0f }, // -1 reaches the bottom
                                             ModulateCase{ 30.0f, 1.0f, 2, 20000.0f },   // other ranges: 40..20000
                                             ModulateCase{ 100.0f, kNaN, 0, 100.0f },    // non-finite offset: unchanged
                                             ModulateCase{ 1000.0f, 0.25f, 1, 4515.1094f },  // a quarter up the curve
                                             ModulateCase{ 1000.0f, -0.25f, 1, 215.67311f }, // and down
                                             ModulateCase{ 7000.0f, 0.0f, 4, 7000.0f })); // outside its range, unmoved

// Five triples of frequency, gain and Q, one per section, all with gain 0. Tests copy the array
// and change single entries.
std::array<float, FiveBandEq::kBandValues> flatBands()
{
    return { 100.0f, 0.0f,    0.7f, 450.0f, 0.0f,    0.9f, 2000.0f,    0.0f,
             0.9f,   8000.0f, 0.0f, 0.7f,   8000.0f, 0.0f, 0.70710677f };
}

struct SameDesignCase
{
    const char* name;
    int value; ///< index into the 15 band values
    // Two values for the same entry that have to lead to the same design: the raw one and the one
    // the design function should put in its place.
    float given, actsAs;
};

class FiveBandDesign : public ::testing::TestWithParam<SameDesignCase>
{
};

TEST_P (FiveBandDesign, LimitsAndSubstitutesItsInputs)
{
    const auto c = GetParam();
    // Both arrays get identical changes apart from the entry at `c.value`, so a difference between
    // the designs can only come from that entry.
    auto given = flatBands(), reference = flatBands();
    for (auto* bands : { &given, &reference })
        (*bands)[static_cast<std::size_t> (c.value - 1)] = 6.0f; // every section audible
    given[static_cast<std::size_t> (c.value)] = c.given;
    reference[static_cast<std::size_t> (c.value)] = c.actsAs;
    FiveBandEq a, b;
    // The rate matters for the upper frequency limit: 0.45 * 44100 = 19845 Hz, the value the 30000
    // Hz case expects. A scale of 1 leaves the gains as they are.
    designFiveBandEq (a, 44100.0, given, 1.0f);
    designFiveBandEq (b, 44100.0, reference, 1.0f);
    for (int i = 0; i < FiveBandEq::kSections; ++i)
    {
        const auto& x = a.sections[static_cast<std::size_t> (i)];
        const auto& y = b.sections[static_cast<std::size_t> (i)];
        // Exact comparison is intended. Once the input has been limited or substituted, both
        // designs compute from the same numbers and agree to the last bit. A NaN that reached a
        // coefficient fails as well, because NaN is not equal to itself.
        EXPECT_TRUE (x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2)
            << c.name << " section " << i;
    }
}

// Gains sit at 1 + 3i, frequencies at 3i, Q at 2 + 3i; the entry before each
// value is set to 6 so that the section it belongs to is not flat.
INSTANTIATE_TEST_SUITE_P (Cases,
                          FiveBandDesign,
                          ::testing::Values (SameDesignCase{ "Gain48ActsAs36", 4, 48.0f, 36.0f },
                                             SameDesignCase{ "GainMinus48ActsAsMinus36", 13, -48.0f, -36.0f },
                                             SameDesignCase{ "NaNGainActsAs0", 7, kNaN, 0.0f },
                                             SameDesignCase{ "Frequency5HzActsAs10Hz", 3, 5.0f, 10.0f },
                                             SameDesignCase{
                                                 "FrequencyAboveLimitActsAs045Rate", 6, 30000.0f, 19845.0f },
                                             SameDesignCase{ "InfiniteFrequencyActsAs1000Hz", 9, kInf, 1000.0f },
                                             SameDesignCase{ "NaNQActsAsMaximallyFlat", 11, kNaN, 0.70710677f },
                                             SameDesignCase{ "QBelowTheLimitActsAsTheLimit", 5, 0.001f, 0.04f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (FiveBandDesignScale, ScaleZeroFlattensEverySection)
{
    // A negative or NaN scale has to behave like 0, so a bad scale neither inverts the gains nor
    // spreads into the coefficients.
    for (const float scale : { 0.0f, -3.0f, kNaN })
    {
        // The gains alternate between +18 and -30 dB, so boosts and cuts both have to be
        // flattened.
        auto bands = flatBands();
        for (int i = 0; i < FiveBandEq::kSections; ++i)
            bands[static_cast<std::size_t> (3 * i + 1)] = i % 2 == 0 ? 18.0f : -30.0f;
        FiveBandEq eq;
        designFiveBandEq (eq, 48000.0, bands, scale);
        for (const auto& s : eq.sections)
        {
            // With b0 = 1, b1 = a1 and b2 = a2 the numerator equals the denominator, and the
            // section passes its input unchanged whatever its poles are. The poles may thus differ
            // from section to section.
            EXPECT_FLOAT_EQ (s.b0, 1.0f) << scale;
            EXPECT_FLOAT_EQ (s.b1, s.a1) << scale;
            EXPECT_FLOAT_EQ (s.b2, s.a2) << scale;
        }
    }
}

// ---- The equaliser in the slot -----------------------------------------------

/** One band (1..4, 0 for none) set to a frequency, gain and Q, the mode, its
    ON switch and the contour values; the sine gain expected at hz. */
struct ResponseCase
{
    const char* name;
    // Selects between the two forms of the equaliser: false for the four bands that obey mode and
    // ON switches, true for the contour form, which ignores both and adds its own shelf and
    // overall scale.
    bool contour;
    int band;
    float bandHz, bandDb, bandQ;
    double hz;
    double expectedDb;
    double toleranceDb;
    // Mode 0 bypasses nothing and mode n bypasses band n. Mode 3 therefore flattens band 3, while
    // mode 1 leaves band 3 at its full 12 dB.
    int mode = 0;
    bool bandOn = true;
    // Frequency, gain and Q of the contour shelf, then the scale applied to the gains. The
    // defaults add nothing: gain 0 and scale 1. A scale of 0.5 turns a 12 dB bell into 6 dB.
    std::array<float, 4> contourValues { 8000.0f, 0.0f, 0.70710677f, 1.0f };
};

class EqResponse : public ::testing::TestWithParam<ResponseCase>
{
};

// Bells are measured at their centre, where the response equals the band gain. The shelf cases
// measure far from the corner on both sides: for band 1 at 200 Hz, 30 Hz has to show the full 9 dB
// and 5000 Hz none of it.
TEST_P (EqResponse, SineGainMatchesTheBandsDesign)
{
    const auto& c = GetParam();
    auto s = test::makeFxSettings (kEqType, c.mode);
    s.contourEq = c.contour;
    s.contourEqValues = c.contourValues;
    // Band 0 keeps the default controls. The test is also needed because freq (0) is -3, which the
    // cast to an unsigned index would turn into a position far outside the array.
    if (c.band > 0)
    {
        s.mainValues[static_cast<std::size_t> (freq (c.band))] = c.bandHz;
        s.mainValues[static_cast<std::size_t> (gain (c.band))] = c.bandDb;
        s.mainValues[static_cast<std::size_t> (qOf (c.band))] = c.bandQ;
        s.mainValues[static_cast<std::size_t> (onOf (c.band))] = c.bandOn ? 1.0f : 0.0f;
    }
    // The settings have to be complete by now, since the engine is built from them.
    auto engine = makeFxEngine (kEqType, s);
    EXPECT_NEAR (sineGainDb (*engine, c.hz), c.expectedDb, c.toleranceDb);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, EqResponse, ::testing::Values (
    //            name                            contour band  Hz       dB      Q      sine Hz  expected tolerance
    ResponseCase { "DefaultsAreFlat",              false,  0,   0.0f,    0.0f,   0.0f,  700.0,   0.0,     1.0e-3 },
    ResponseCase { "BellCentre",                   false,  3,   1000.0f, 12.0f,  0.9f,  1000.0,  12.0,    0.05 },
    ResponseCase { "BellCut",                      false,  2,   500.0f,  -18.0f, 4.0f,  500.0,   -18.0,   0.05 },
    ResponseCase { "BellLeavesTwoOctavesAway",     false,  3,   1000.0f, 12.0f,  2.0f,  4000.0,  0.0,     0.5 },
    ResponseCase { "BypassModeFlattensItsBand",    false,  3,   1000.0f, 12.0f,  0.9f,  1000.0,  0.0,     1.0e-3, 3 },
    ResponseCase { "OtherBypassKeepsTheBand",      false,  3,   1000.0f, 12.0f,  0.9f,  1000.0,  12.0,    0.05,   1 },
    ResponseCase { "OnSwitchOffFlattensItsBand",   false,  3,   1000.0f, 12.0f,  0.9f,  1000.0,  0.0,     1.0e-3, 0, false },
    ResponseCase { "LowShelfBelow",                true,   1,   200.0f,  9.0f,   0.7f,  30.0,    9.0,     0.2 },
    ResponseCase { "LowShelfAbove",                true,   1,   200.0f,  9.0f,   0.7f,  5000.0,  0.0,     0.1 },
    ResponseCase { "ContourShelfAbove",            true,   0,   0.0f,    0.0f,   0.0f,  16000.0, -12.0,   0.3,    0, true, { 3000.0f, -12.0f, 0.70710677f, 1.0f } },
    ResponseCase { "ContourScaleHalvesEveryGain",  true,   3,   1000.0f, 12.0f,  0.9f,  1000.0,  6.0,     0.05,   0, true, { 8000.0f, 0.0f, 0.70710677f, 0.5f } },
    ResponseCase { "ContourIgnoresTheMode",        true,   3,   1000.0f, 12.0f,  0.9f,  1000.0,  12.0,    0.05,   3 },
    ResponseCase { "ContourIgnoresTheOnSwitch",    true,   3,   1000.0f, 12.0f,  0.9f,  1000.0,  12.0,    0.05,   0, false }),
    [] (const auto& info) { return std::string (info.param.name); });
// clang-format on

/** Two settings (the first with modulation offsets) whose outputs must agree sample for sample. */
struct SameOutputCase
{
    const char* name;
    // Rate both engines run at. The 44100 Hz cases need it for their limit of 0.45 times the rate.
    double rate;
    bool contour;
    std::function<void (FxEngineSettings&)> given;
    std::function<void (FxEngineSettings&)> reference;
    // Index into the engine's modulation offsets. Main controls use their own index; the contour
    // gain, contour value 1, is reached at 13 and the contour scale, contour value 3, at 15.
    int offsetIndex = 0;
    float offset = 0.0f;
};

class EqSameOutput : public ::testing::TestWithParam<SameOutputCase>
{
};

TEST_P (EqSameOutput, AgreesSampleForSample)
{
    const auto& c = GetParam();
    auto base = test::makeFxSettings (kEqType);
    base.contourEq = c.contour;
    // All four bands get a gain other than 0. In a flat band a change of frequency or Q would not
    // be heard, and the comparison would pass without testing anything.
    base.mainValues[gain (1)] = 9.0f;
    base.mainValues[gain (2)] = -6.0f;
    base.mainValues[gain (3)] = 5.0f;
    base.mainValues[gain (4)] = 7.0f;
    // Both start as copies of the same base, so the two functions need to state just what differs.
    auto a = base, b = base;
    c.given (a);
    c.reference (b);
    auto one = makeFxEngine (kEqType, a, c.rate);
    auto two = makeFxEngine (kEqType, b, c.rate);
    // Only the first engine is modulated. The second has to reach the same sound through its plain
    // control values.
    one->modulationOffsets[static_cast<std::size_t> (c.offsetIndex)] = c.offset;
    // Each render gets a noise signal of its own made with the same argument. The comparison
    // relies on both yielding the same sequence.
    const auto x = renderFx (*one, 4096, test::noiseSignal (0.5f));
    const auto y = renderFx (*two, 4096, test::noiseSignal (0.5f));
    EXPECT_EQ (x.left, y.left);
    EXPECT_EQ (x.right, y.right);
    // Two silent outputs would be equal too, so the level has to show that signal came through.
    EXPECT_GT (test::rms (x.left, 0, 4096), 0.1);
}

// For cases whose reference is the unmodified base.
const auto noChange = [] (FxEngineSettings&) {};

// The modulation cases carry their arithmetic in the two values. The contour scale goes from 1 by
// -0.75 to 0.25. The contour gain goes from 3 dB by 0.25 of 36 dB to 12 dB. Q starts at 0.3 and an
// offset of -0.5 would take it below 0.2, where it has to stop.
INSTANTIATE_TEST_SUITE_P (Cases,
                          EqSameOutput,
                          ::testing::Values (SameOutputCase{ "B1At20000Uses19845At44100",
                                                             44100.0,
                                                             false,
                                                             [] (auto& s) { s.mainValues[freq (1)] = 20000.0f; },
                                                             [] (auto& s) { s.mainValues[freq (1)] = 19845.0f; } },
                                             SameOutputCase{ "ContourB1At20000Uses19845At44100",
                                                             44100.0,
                                                             true,
                                                             [] (auto& s) { s.mainValues[freq (1)] = 20000.0f; },
                                                             [] (auto& s) { s.mainValues[freq (1)] = 19845.0f; } },
                                             SameOutputCase{ "QModulatedBelow02Uses02",
                                                             48000.0,
                                                             false,
                                                             [] (auto& s) { s.mainValues[qOf (1)] = 0.3f; },
                                                             [] (auto& s) { s.mainValues[qOf (1)] = 0.2f; },
                                                             qOf (1),
                                                             -0.5f },
                                             SameOutputCase{ "ContourQModulatedBelow02Uses02",
                                                             48000.0,
                                                             true,
                                                             [] (auto& s) { s.mainValues[qOf (2)] = 0.3f; },
                                                             [] (auto& s) { s.mainValues[qOf (2)] = 0.2f; },
                                                             qOf (2),
                                                             -0.5f },
                                             SameOutputCase{ "BypassBand2IsGain0",
                                                             48000.0,
                                                             false,
                                                             [] (auto& s) { s.mode = 2; },
                                                             [] (auto& s) { s.mainValues[gain (2)] = 0.0f; } },
                                             SameOutputCase{ "B2OffIsGain0",
                                                             48000.0,
                                                             false,
                                                             [] (auto& s) { s.mainValues[onOf (2)] = 0.2f; },
                                                             [] (auto& s) { s.mainValues[gain (2)] = 0.0f; } },
                                             SameOutputCase{ "ContourOnSwitchesHaveNoEffect",
                                                             48000.0,
                                                             true,
                                                             [] (auto& s)
                                                             { s.mainValues[onOf (2)] = 0.0f, s.mode = 4; },
                                                             noChange },
                                             SameOutputCase{ "ContourFrequencyModulationUsesTheRangeCurve",
                                                             48000.0,
                                                             true,
                                                             [] (auto& s) { s.mainValues[freq (3)] = 1000.0f; },
                                                             [] (auto& s) {
                                                                 // The reference takes its frequency from the
                                                                 // function tested above, about 4515 Hz here, so this
                                                                 // case checks that the engine applies the same
                                                                 // curve.
                                                                 s.mainValues[freq (3)] =
                                                                     modulateFxFrequency (1000.0f, 0.25f, 1);
                                                             },
                                                             freq (3),
                                                             0.25f },
                                             SameOutputCase{ "ContourScaleModulationActsOnTheScale",
                                                             48000.0,
                                                             true,
                                                             [] (auto& s) { s.contourEqValues[3] = 1.0f; },
                                                             [] (auto& s) { s.contourEqValues[3] = 0.25f; },
                                                             15,
                                                             -0.75f },
                                             SameOutputCase{ "ContourGainModulationSpans36Db",
                                                             48000.0,
                                                             true,
                                                             [] (auto& s) { s.contourEqValues[1] = 3.0f; },
                                                             [] (auto& s) { s.contourEqValues[1] = 12.0f; },
                                                             13,
                                                             0.25f }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Two engines run in step and one of them gets a new gain between two renders. Comparing them
// shows the exact sample at which the new design takes over.
TEST (EqDesignGrid, AControlChangeReachesTheFilterOnTheNext32SampleBoundary)
{
    for (const bool contour : { false, true })
    {
        auto s = test::makeFxSettings (kEqType);
        s.contourEq = contour;
        s.mainValues[freq (2)] = 800.0f;
        auto changed = makeFxEngine (kEqType, s);
        auto steady = makeFxEngine (kEqType, s);
        // Each engine keeps its own noise source through both renders, so the inputs stay equal
        // and a difference can only come from the gain.
        auto noise1 = test::noiseSignal (0.5f), noise2 = test::noiseSignal (0.5f);
        // 40 lies between the design points 32 and 64. Stopping on a multiple of 32 would not show
        // whether a change waits for the next one.
        renderFx (*changed, 40, noise1);
        renderFx (*steady, 40, noise2);
        s.mainValues[gain (2)] = 12.0f;
        // Reconfigures the running engine instead of making a new one, so its position between
        // design points carries on.
        changed->configure (kEqType, s);
        const auto x = renderFx (*changed, 64, noise1);
        const auto y = renderFx (*steady, 64, noise2);
        // Samples 40..63 still run on the design of sample 32; sample 64 designs anew.
        for (std::size_t n = 0; n < 24; ++n)
            ASSERT_EQ (x.left[n], y.left[n]) << contour << " " << n;
        // Output index n is sample 40 + n, so index 24 is sample 64, the first one filtered with
        // the new gain.
        EXPECT_NE (x.left[24], y.left[24]) << contour;
    }
}

// ---- Failure handling ------------------------------------------------------------

TEST (FourBandEqStates, BadAndVanishingValuesAreFlushedAndTheBandRecovers)
{
    FourBandEq eq;
    // Bands are counted from 0 here, unlike in the control helpers above. They sit at 500, 1000,
    // 1500 and 2000 Hz with 12 dB each, so none is flat.
    for (int j = 0; j < FourBandEq::kBands; ++j)
        eq.design (j, 48000.0, 500.0f * static_cast<float> (j + 1), 12.0f, 1.0f);

    struct Case
    {
        const char* name;
        // 1.0e-41 lies below the smallest normal float, about 1.18e-38. Such values have to be
        // flushed to 0 like the non-finite ones.
        float sample;
    };
    for (const auto& c : { Case{ "NaN", kNaN }, Case{ "infinity", kInf }, Case{ "subnormal", 1.0e-41f } })
    {
        // Clears what the previous case left behind; the coefficients designed above stay in use.
        eq.reset();
        float l = c.sample, r = c.sample;
        eq.process (l, r);
        // The bad sample must not reach the output either: the result has to be finite and within
        // 32.
        EXPECT_TRUE (std::isfinite (l) && std::fabs (l) <= 32.0f) << c.name;
        for (int j = 0; j < FourBandEq::kBands; ++j)
        {
            const auto& f = eq.getBand (j).filter;
            for (const float state : { f.s1[0], f.s1[1], f.s2[0], f.s2[1] })
                EXPECT_EQ (state, 0.0f) << c.name << " band " << j;
        }
        // The next samples are filtered as after a reset.
        FourBandEq fresh = eq;
        // The copy has the same coefficients and cleared states, so it shows what an undisturbed
        // filter would do.
        fresh.reset();
        for (int n = 0; n < 64; ++n)
        {
            // A repeating ramp of 0, 0.3, 0.6, 0.9, 1.2. The first pair goes through the filter
            // that saw the bad sample, the second through the fresh one.
            float a = 0.3f * static_cast<float> (n % 5), b = a, x = a, y = a;
            eq.process (a, b);
            fresh.process (x, y);
            ASSERT_EQ (a, x) << c.name << " " << n;
        }
    }
}

TEST (FourBandEqStates, UnchangedInputsKeepTheDesign)
{
    FourBandEq eq;
    eq.design (0, 48000.0, 1000.0f, 6.0f, 1.0f);
    const float b0 = eq.getBand (0).filter.b0;
    eq.design (0, 48000.0, 1000.0f, 6.0f, 1.0f);
    EXPECT_EQ (eq.getBand (0).filter.b0, b0);
    // 1000 Hz is 1/48 of the first rate but 1/96 of this one, so the same controls need other
    // coefficients. The rate has to count as an input when deciding whether a design can be kept.
    eq.design (0, 96000.0, 1000.0f, 6.0f, 1.0f);
    EXPECT_NE (eq.getBand (0).filter.b0, b0) << "a new rate redesigns";
}

} // namespace
