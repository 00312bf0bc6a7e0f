/*
 * Checks the vocoder effect at two levels: VocoderFx on its own, where the designed band
 * coefficients, gains and states can be read, and a whole slot engine, where the rendered sound is
 * judged. The direct tests prepare a vocoder and pass configure a vector of controls in their
 * units. The engine tests turn the same kind of control list into 0 to 1 positions and, where an
 * aux modulator is used, write vocoderSideInput before each process call. Each test builds its own
 * instances, so no state passes from one test to another.
 */
#include "FxEngineTestSupport.h"

#include "fx/algorithms/Vocoder.h"
#include "fx/rack/EngineSetFxDescriptors.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::renderFx;

constexpr int kVocoderType = 56;
constexpr double kRate = 48000.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using ControlValues = std::vector<std::pair<int, float>>;

/** The control vector of the defaults with some controls in their units. */
std::array<float, VocoderFx::kControlCount> controlVector (const ControlValues& changes = {})
{
    // Defaults are read from mode 0 whatever mode is later passed to configure. The descriptor
    // must not have more rows than kControlCount, since the loop below writes one element per row
    // without a bounds check.
    const auto descriptor = describeEngineSetFx (kVocoderType, 0);
    std::array<float, VocoderFx::kControlCount> v{};
    for (int i = 0; i < descriptor.count; ++i)
        v[static_cast<std::size_t> (i)] = descriptor.rows[static_cast<std::size_t> (i)].defaultValue;
    // Changes are applied after the defaults and in list order, so a control named twice ends with
    // its last value. Values go in unchecked, which lets tests pass NaN or out-of-range numbers
    // straight to configure.
    for (const auto& [control, value] : changes)
        v[static_cast<std::size_t> (control)] = value;
    return v;
}

/** Slot settings of the vocoder: the descriptor's default positions, with
    some controls set in their units. */
FxEngineSettings vocoderSettings (int mode, const ControlValues& changes = {})
{
    auto s = test::makeFxSettings (kVocoderType, mode);
    const auto descriptor = describeEngineSetFx (kVocoderType, mode);
    const auto positions = computeEngineSetFxDefaults (kVocoderType, mode);
    for (int i = 0; i < 16; ++i)
        s.mainValues[static_cast<std::size_t> (i)] = positions[static_cast<std::size_t> (i)];
    // The engine takes positions from 0 to 1 where VocoderFx::configure takes units, so each value
    // goes through its row's conversion. Use this helper for engines and controlVector for a bare
    // VocoderFx; mixing them up would feed a position where Hz or a band count is expected.
    for (const auto& [control, value] : changes)
        s.mainValues[static_cast<std::size_t> (control)] =
            descriptor.rows[static_cast<std::size_t> (control)].convertTo0to1 (value);
    return s;
}

// The sample rate is set before prepare, and the caller still has to call configure before the
// bands have a layout to inspect. A test that passes another rate here must pass the same one to
// centreHz.
VocoderFx preparedVocoder (double rate = kRate)
{
    VocoderFx v;
    v.setSampleRate (rate);
    v.prepare();
    return v;
}

/** The centre of a band's filter from its coefficients: a2 / a1 = tan (pi f / fs). */
double centreHz (const VocoderBand::Filter& f, double rate = kRate)
{
    // With g = tan (pi f / fs) the filter has a2 = g * a1, so the quotient gives g back whatever
    // the damping k is, and the arctangent undoes the frequency warping.
    return std::atan (f.a2 / f.a1) * rate / std::numbers::pi;
}

// ---- Band layout -------------------------------------------------------------

TEST (VocoderLayout, DefaultsGiveTwentyBandsHalfAnOctaveApart)
{
    auto v = preparedVocoder();
    v.configure (controlVector(), 0);
    ASSERT_EQ (v.getBandCount(), 20);
    // The defaults span 20 Hz to 20 kHz, log2 (1000) = 9.966 octaves, which makes 0.4983 octaves
    // per band. Centres sit in the middle of their bands, so the first is 20 * 2^(0.5 * 0.4983) =
    // 23.8 Hz and not 20 Hz.
    EXPECT_NEAR (centreHz (v.getBand (0).modulatorFilter), 23.8, 0.05);
    for (int j = 1; j < 20; ++j)
        EXPECT_NEAR (
            std::log2 (centreHz (v.getBand (j).modulatorFilter) / centreHz (v.getBand (j - 1).modulatorFilter)),
            0.4983,
            1.0e-4)
            << j;
    // The damping matches a bandwidth of one band spacing: 2^(0.4983 / 2) - 2^(-0.4983 / 2) =
    // 1.1885 - 0.8414 = 0.3471.
    EXPECT_NEAR (v.getBand (0).modulatorFilter.k, 0.3471, 1.0e-4);
    EXPECT_NEAR (centreHz (v.getBand (19).carrierFilter), 20000.0 * std::exp2 (-0.5 * 0.4983), 2.0);
    EXPECT_FLOAT_EQ (v.getOutputGain(), 0.82f);
}

struct BandCountCase
{
    float bands;
    int expected;
};

class VocoderBandCount : public ::testing::TestWithParam<BandCountCase>
{
};

TEST_P (VocoderBandCount, RoundsToFourBandSteps)
{
    auto v = preparedVocoder();
    v.configure (controlVector ({ { vocoderControl::bands, GetParam().bands } }), 0);
    EXPECT_EQ (v.getBandCount(), GetParam().expected);
}

// Halves round up: 22 / 4 = 5.5 becomes 6 steps, or 24 bands, while 21.9 / 4 = 5.475 becomes 5
// steps, or 20. The result is held between 4 and 40, so 1 gives 4 and 90 gives 40, and NaN gives
// the default 20.
INSTANTIATE_TEST_SUITE_P (Cases,
                          VocoderBandCount,
                          ::testing::Values (BandCountCase{ 20.0f, 20 },
                                             BandCountCase{ 22.0f, 24 },
                                             BandCountCase{ 21.9f, 20 },
                                             BandCountCase{ 4.0f, 4 },
                                             BandCountCase{ 1.0f, 4 },
                                             BandCountCase{ 40.0f, 40 },
                                             BandCountCase{ 90.0f, 40 },
                                             BandCountCase{ kNaN, 20 }));

TEST (VocoderLayout, BoundsAreKeptInsideTheUsableRange)
{
    // At 32 kHz LOW BOUND 16000 lies above 0.455 fs / 1.05 and is pulled down
    // to it; HIGH BOUND below 1.05 x LOW BOUND is raised to it, so the span
    // never falls below log2 (1.05).
    constexpr double rate = 32000.0;
    auto v = preparedVocoder (rate);
    v.configure (controlVector ({ { vocoderControl::lowBound, 16000.0f },
                                  { vocoderControl::highBound, 40.0f },
                                  { vocoderControl::bands, 4.0f } }),
                 0);
    // The low bound comes to 14560 / 1.05 = 13866.7 Hz and the high bound to 14560 Hz. The four
    // bands then share log2 (1.05) octaves, about 0.0176 each, with centres at 0.5, 1.5, 2.5 and
    // 3.5 spacings above the low bound.
    const double low = 0.455 * rate / 1.05;
    const double spacing = std::log2 (1.05) / 4.0;
    EXPECT_NEAR (centreHz (v.getBand (0).modulatorFilter, rate), low * std::exp2 (0.5 * spacing), 0.01);
    EXPECT_NEAR (centreHz (v.getBand (3).modulatorFilter, rate), low * std::exp2 (3.5 * spacing), 0.01);

    // Here the low bound is usable and only the high one moves, from 1020 to 1050 Hz. The last
    // centre is 1000 * 1.05^0.875 = 1043.6 Hz; with 1020 left in place it would be about 1017.5
    // Hz.
    auto w = preparedVocoder();
    w.configure (controlVector ({ { vocoderControl::lowBound, 1000.0f },
                                  { vocoderControl::highBound, 1020.0f },
                                  { vocoderControl::bands, 4.0f } }),
                 0);
    EXPECT_NEAR (centreHz (w.getBand (3).modulatorFilter), 1000.0 * std::exp2 (3.5 * spacing), 0.01);
}

TEST (VocoderLayout, FormantTwoOctavesUpSilencesTheBandsAboveTheTop)
{
    auto v = preparedVocoder();
    v.configure (controlVector ({ { vocoderControl::formant, 24.0f } }), 0);
    int silent = 0;
    for (int j = 0; j < v.getBandCount(); ++j)
    {
        // Formant counts semitones, so 24 of them multiply the carrier centre by 4 while the
        // modulator filter stays where it was. That is why the modulator centre can serve as the
        // unshifted reference.
        const double shifted = 4.0 * centreHz (v.getBand (j).modulatorFilter);
        // The limit is 0.455 * 48000 = 21840 Hz. Band 16 is centred near 5971 Hz and would move to
        // about 23900 Hz, so its gain must be exactly zero; band 15, near 4227 Hz, moves to about
        // 16900 Hz and stays audible.
        if (shifted > 21840.0)
        {
            EXPECT_EQ (v.getBand (j).gain, 0.0f) << j;
            ++silent;
        }
        else
        {
            EXPECT_GT (v.getBand (j).gain, 0.0f) << j;
            EXPECT_NEAR (centreHz (v.getBand (j).carrierFilter), shifted, 1.0e-6 * shifted) << j;
        }
    }
    EXPECT_EQ (silent, 4) << "the top four bands lie above 5460 Hz";
}

TEST (VocoderLayout, FrequencyTiltWeightsTheBandsAroundTheMiddle)
{
    auto v = preparedVocoder();
    v.configure (controlVector ({ { vocoderControl::frequencyTilt, 100.0f }, { vocoderControl::bands, 4.0f } }), 0);
    // A band's position is (j + 0.5) / count, so four bands lie at 0.125, 0.375, 0.625 and 0.875.
    // At full tilt the outer gains are 2^-1.5 = 0.354 and 2^1.5 = 2.83, mirrored around the
    // middle.
    EXPECT_FLOAT_EQ (v.getBand (0).gain, static_cast<float> (std::exp2 (100.0 * (0.125 - 0.5) * 0.04)));
    EXPECT_FLOAT_EQ (v.getBand (3).gain, static_cast<float> (std::exp2 (100.0 * (0.875 - 0.5) * 0.04)));
}

// ---- What configure changes ---------------------------------------------------

/** A vocoder that has run for a while on noise, its bands full of state. */
VocoderFx runningVocoder()
{
    auto v = preparedVocoder();
    v.configure (controlVector(), 0);
    auto noise = test::noiseSignal (0.5f);
    for (int n = 0; n < 2000; ++n)
    {
        float l = noise (n, 0), r = noise (n, 1);
        // The output is thrown away; the call matters for the filter states and envelopes it
        // leaves behind. Without them a configure that wrongly cleared the bands could not be told
        // from one that kept them.
        v.processSample (l, r, {});
    }
    return v;
}

// Compares with exact equality, since a configure that leaves a band alone must not change even
// its last bit. A NaN in a compared floating-point number makes the result false.
bool sameBand (const VocoderBand& a, const VocoderBand& b)
{
    const auto sameFilter = [] (const VocoderBand::Filter& x, const VocoderBand::Filter& y)
    { return x.a1 == y.a1 && x.a2 == y.a2 && x.a3 == y.a3 && x.k == y.k; };
    return sameFilter (a.modulatorFilter, b.modulatorFilter) && sameFilter (a.carrierFilter, b.carrierFilter) &&
           a.modulatorStates == b.modulatorStates && a.carrierStates == b.carrierStates && a.envelope == b.envelope &&
           a.carrierLevel == b.carrierLevel && a.gain == b.gain;
}

struct ConfigureCase
{
    const char* name;
    int control;
    float value;
    // True when the control must change the filter coefficients; false demands that the whole
    // band, envelope and gain included, stays identical.
    bool redesigns;
    // True when the filter states must be zeroed. Formant and Bandwidth redesign without clearing,
    // so this is separate from redesigns.
    bool clears;
};

class VocoderConfigure : public ::testing::TestWithParam<ConfigureCase>
{
};

TEST_P (VocoderConfigure, RedesignsAndClearsOnlyForTheLayout)
{
    const auto c = GetParam();
    auto v = runningVocoder();
    // The snapshot is taken before configure and relies on the copy having band state of its own;
    // if copies shared it, the comparisons below would pass whatever configure did.
    const auto before = v;
    v.configure (controlVector ({ { c.control, c.value } }), 0);
    const auto& band = v.getBand (3);
    const auto& old = before.getBand (3);
    if (!c.redesigns)
        EXPECT_TRUE (sameBand (band, old)) << c.name;
    else
        EXPECT_NE (band.carrierFilter.a2, old.carrierFilter.a2) << c.name;
    if (c.clears)
        EXPECT_EQ (band.modulatorStates, (std::array<double, 4>{})) << c.name;
    else
        EXPECT_EQ (band.modulatorStates, old.modulatorStates) << c.name;
}

// A new row needs a value that differs from the control's default, because the running vocoder was
// configured with the defaults. For a redesigning control an equal value would leave a2 unchanged
// and fail the test.
INSTANTIATE_TEST_SUITE_P (
    Controls,
    VocoderConfigure,
    ::testing::Values (ConfigureCase{ "Decay", vocoderControl::decay, 700.0f, false, false },
                       ConfigureCase{ "Gate", vocoderControl::gate, 50.0f, false, false },
                       ConfigureCase{ "Sibilance", vocoderControl::sibilance, 80.0f, false, false },
                       ConfigureCase{ "CarrierEnhance", vocoderControl::carrierEnhance, 0.0f, false, false },
                       ConfigureCase{ "Modulator", vocoderControl::modulator, 2.0f, false, false },
                       ConfigureCase{ "Formant", vocoderControl::formant, 5.0f, true, false },
                       ConfigureCase{ "Bandwidth", vocoderControl::bandwidth, 200.0f, true, false },
                       ConfigureCase{ "Bands", vocoderControl::bands, 32.0f, true, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (VocoderConfigureTest, ModulatorRoundsToASource)
{
    // One vocoder serves all values in turn, so the final NaN arrives while source 2 is selected.
    // It must therefore lead to 0, and not merely keep the previous source.
    auto v = preparedVocoder();
    for (const auto& [value, source] :
         { std::pair{ 0.4f, 0 }, { 0.5f, 1 }, { 1.49f, 1 }, { 1.5f, 2 }, { 2.0f, 2 }, { kNaN, 0 } })
    {
        v.configure (controlVector ({ { vocoderControl::modulator, value } }), 0);
        EXPECT_EQ (v.getModulatorSource(), source) << value;
    }
}

// ---- Sound -------------------------------------------------------------------------

/** Renders the engine with `carrier` as its input and `modulator` on one aux bus. */
test::StereoBuffer renderWithAux (FxSlotEngine& engine,
                                  int64_t samples,
                                  int bus,
                                  const test::SignalFunction& carrier,
                                  const test::SignalFunction& modulator)
{
    test::StereoBuffer out;
    for (int64_t n = 0; n < samples; ++n)
    {
        // All four channels are zeroed for every sample, so a bus that isn't driven is truly
        // silent. Bus 1 fills elements 0 and 1, bus 2 fills 2 and 3, and bus 0 leaves everything
        // at zero.
        engine.vocoderSideInput = {};
        if (bus > 0)
        {
            engine.vocoderSideInput[static_cast<std::size_t> (2 * bus - 2)] = modulator (n, 0);
            engine.vocoderSideInput[static_cast<std::size_t> (2 * bus - 1)] = modulator (n, 1);
        }
        float l = carrier (n, 0), r = carrier (n, 1);
        engine.process (l, r);
        out.left.push_back (l);
        out.right.push_back (r);
    }
    return out;
}

TEST (VocoderSound, AnAuxModulatorWritesItsSpectrumOntoTheCarrier)
{
    for (const auto& [formant, ratio] : { std::pair{ 0.0f, 1.0 }, { 12.0f, 2.0 } })
    {
        for (const int bus : { 1, 2 })
        {
            auto engine = makeFxEngine (kVocoderType,
                                        vocoderSettings (0,
                                                         { { vocoderControl::modulator, static_cast<float> (bus) },
                                                           { vocoderControl::formant, formant },
                                                           { vocoderControl::bands, 40.0f } }));
            const auto out =
                renderWithAux (*engine, 16192, bus, test::noiseSignal (0.5f), test::sineSignal (0.5f, 700.0));
            // Measuring starts after 8000 samples, past the onset of filters and envelopes, and
            // covers the remaining 8192.
            const std::size_t begin = 8000, end = 16192;
            // The output is loudest in the third of an octave around the
            // (shifted) tone and at least 10 dB softer two octaves away.
            double loudestHz = 0.0, loudest = 0.0;
            // Steps of a third of an octave from 175 Hz land on 700 Hz after six steps and on 1400
            // Hz after nine. Neighbouring steps are 0.33 octaves off, so the tolerance of 0.2
            // accepts only the step on the tone itself.
            for (double hz = 175.0; hz < 6000.0; hz *= std::exp2 (1.0 / 3.0))
                if (const double d = test::thirdOctaveDensity (out.left, begin, end, hz); d > loudest)
                    loudest = d, loudestHz = hz;
            EXPECT_NEAR (std::log2 (loudestHz / (700.0 * ratio)), 0.0, 0.2) << "formant " << formant << " bus " << bus;
            const double at = test::thirdOctaveDensity (out.left, begin, end, 700.0 * ratio);
            for (const double away : { 0.25, 4.0 })
                EXPECT_GT (at, 10.0 * test::thirdOctaveDensity (out.left, begin, end, 700.0 * ratio * away))
                    << "formant " << formant << " bus " << bus << " at x" << away;
            EXPECT_GT (test::rms (out.left, begin, end), 0.02) << "formant " << formant << " bus " << bus;
        }
    }
}

TEST (VocoderSound, ASilentAuxModulatorSilencesALoudCarrier)
{
    for (const int bus : { 1, 2 })
    {
        auto engine = makeFxEngine (
            kVocoderType,
            vocoderSettings (
                0, { { vocoderControl::modulator, static_cast<float> (bus) }, { vocoderControl::sibilance, 100.0f } }));
        // The tone goes to the bus that is not selected, 3 - 1 = 2 or 3 - 2 = 1. Exact zeros thus
        // show that neither the other bus nor the carrier leaks through, even with the sibilance
        // path fully open.
        const auto out =
            renderWithAux (*engine, 8000, 3 - bus, test::noiseSignal (0.9f), test::sineSignal (0.5f, 700.0));
        for (std::size_t n = 0; n < out.left.size(); ++n)
            ASSERT_TRUE (out.left[n] == 0.0f && out.right[n] == 0.0f) << bus << " " << n;
    }
}

TEST (VocoderSound, SibilanceAddsTheModulatorAboveItsCornerAtUnity)
{
    // The difference between SIBILANCE 100 and 0 is the sibilance path alone.
    for (const double hz : { 500.0, 12000.0, 16000.0 })
    {
        std::vector<float> difference;
        std::vector<test::StereoBuffer> runs;
        for (const float sibilance : { 0.0f, 100.0f })
        {
            // Modulator stays at its default, where the engine's own input shapes the bands, so
            // the one sine is carrier and modulator at once. A fresh engine per setting gives both
            // runs the same starting state, which the subtraction needs.
            auto engine =
                makeFxEngine (kVocoderType, vocoderSettings (0, { { vocoderControl::sibilance, sibilance } }));
            runs.push_back (renderFx (*engine, 8000, test::sineSignal (0.5f, hz)));
        }
        for (std::size_t n = 0; n < runs[0].left.size(); ++n)
            difference.push_back (runs[1].left[n] - runs[0].left[n]);
        const double gainDb = 20.0 * std::log10 (test::amplitudeAt (difference, 2000, 8000, hz) / 0.5);
        // 0 dB means the path returns the input amplitude of 0.5. At 500 Hz less than -15 dB is
        // wanted, an amplitude below about 0.089.
        if (hz > 5000.0)
            EXPECT_NEAR (gainDb, 0.0, 0.5) << hz;
        else
            EXPECT_LT (gainDb, -15.0) << hz;
    }
}

TEST (VocoderSound, VintageEnvelopesRiseMoreSlowly)
{
    std::array<float, 2> loudest{};
    for (const int mode : { 0, 1 })
    {
        auto engine = makeFxEngine (kVocoderType, vocoderSettings (mode));
        renderFx (*engine, 96, test::sineSignal (0.5f, 1000.0)); // 2 ms
        const auto& v = engine->getVocoder();
        for (int j = 0; j < v.getBandCount(); ++j)
            loudest[static_cast<std::size_t> (mode)] =
                std::max (loudest[static_cast<std::size_t> (mode)], v.getBand (j).envelope[0]);
    }
    // 2 ms into a 1 ms attack the envelope is near 86 % of its way, into a 4 ms one near 39 %.
    EXPECT_GT (loudest[0], 1.6f * loudest[1]);
    // Without this check a mode 1 whose envelopes never moved would satisfy the ratio above.
    EXPECT_GT (loudest[1], 0.0f);
}

// ---- Bad side input -----------------------------------------------------------------

struct SideInputCase
{
    const char* name;
    // Sent for a single sample, on the left channel of bus 1 only.
    float bad;
    // What the engine must treat the bad value as: 0 for anything not finite, and the nearest of
    // -32 and 32 for a finite value that is too large.
    float usedAs;
};

class VocoderSideInput : public ::testing::TestWithParam<SideInputCase>
{
};

TEST_P (VocoderSideInput, IsBoundedBeforeUseAndTheVocoderRecoversAtOnce)
{
    const auto c = GetParam();
    const auto settings = vocoderSettings (0, { { vocoderControl::modulator, 1.0f } });
    auto given = makeFxEngine (kVocoderType, settings);
    auto reference = makeFxEngine (kVocoderType, settings);
    const auto modulator = test::sineSignal (0.5f, 440.0);
    const auto carrier = test::noiseSignal (0.5f);
    // Each engine draws its carrier from its own generator. The exact comparisons hold only
    // because both generators return the same noise for the same sample.
    auto carrierCopy = test::noiseSignal (0.5f);
    constexpr int64_t badAt = 3000;
    double after = 0.0;
    for (int64_t n = 0; n < 9000; ++n)
    {
        const float m = modulator (n, 0);
        given->vocoderSideInput = { n == badAt ? c.bad : m, m, 0.0f, 0.0f };
        reference->vocoderSideInput = { n == badAt ? c.usedAs : m, m, 0.0f, 0.0f };
        float l1 = carrier (n, 0), r1 = carrier (n, 1);
        float l2 = carrierCopy (n, 0), r2 = carrierCopy (n, 1);
        given->process (l1, r1);
        reference->process (l2, r2);
        ASSERT_TRUE (std::isfinite (l1) && std::isfinite (r1)) << c.name << " " << n;
        // Equality is demanded on every sample, not just at the bad one, so any trace left in a
        // filter state or envelope would show up later in the run.
        ASSERT_EQ (l1, l2) << c.name << " " << n;
        ASSERT_EQ (r1, r2) << c.name << " " << n;
        if (n > badAt && n < badAt + 2000)
            after += std::fabs (l1);
    }
    // Matching outputs alone would also pass if both engines fell silent. The sum covers 1999
    // samples, so it asks for a mean level above 0.005.
    EXPECT_GT (after, 10.0) << c.name << ": the vocoder goes on sounding";
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          VocoderSideInput,
                          ::testing::Values (SideInputCase{ "NaN", kNaN, 0.0f },
                                             SideInputCase{ "Infinity", kInf, 0.0f },
                                             SideInputCase{ "MinusInfinity", -kInf, 0.0f },
                                             SideInputCase{ "Huge", 1.0e9f, 32.0f },
                                             SideInputCase{ "HugeNegative", -1.0e9f, -32.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (VocoderEngine, ConfiguresEverySixteenSamples)
{
    auto s = vocoderSettings (0);
    auto engine = makeFxEngine (kVocoderType, s);
    float l = 0.0f, r = 0.0f;
    // This first call is sample 0 of the 16-sample grid and already applies the settings. The loop
    // below therefore starts at 1, so that n keeps counting from the same origin.
    engine->process (l, r);
    EXPECT_EQ (engine->getVocoder().getBandCount(), 20);
    s.mainValues[vocoderControl::bands] =
        describeEngineSetFx (kVocoderType, 0).rows[vocoderControl::bands].convertTo0to1 (8.0f);
    engine->configure (kVocoderType, s);
    // The BANDS position glides for 30 ms; the band count follows on the 16-sample grid.
    int changedAt = -1;
    // 30 ms are 1440 samples, so 2000 leave time for the whole glide. The count should leave 20
    // before the glide ends, once the value drops below 18, where rounding gives 16.
    for (int n = 1; n < 2000 && changedAt < 0; ++n)
    {
        engine->process (l, r);
        if (engine->getVocoder().getBandCount() != 20)
            changedAt = n;
    }
    // Stops here if the count never moved and changedAt is still -1.
    ASSERT_GT (changedAt, 0);
    EXPECT_EQ (changedAt % 16, 0);
}

TEST (VocoderEngine, ATailAfterTheInputStopsEndsInExactSilence)
{
    auto engine = makeFxEngine (kVocoderType, vocoderSettings (2, { { vocoderControl::sibilance, 50.0f } }));
    renderFx (*engine, 48000, test::noiseSignal (0.8f));
    // The same engine carries on, so its filters and envelopes are still full when the silence
    // begins.
    const auto tail =
        renderFx (*engine, 5 * 48000, test::silenceSignal); // the lowest band rings longest, about 3 s down to 1e-30
    // Only the last 24000 samples, half a second, must be silent, and they must be exactly zero
    // rather than very small.
    for (std::size_t n = tail.left.size() - 24000; n < tail.left.size(); ++n)
        ASSERT_TRUE (tail.left[n] == 0.0f && tail.right[n] == 0.0f) << n;
    // Shows that the engine was sounding when the input stopped; one that gave no output at all
    // would pass the loop above.
    EXPECT_NE (tail.left[0], 0.0f);
}

} // namespace
