/*
 * Tests one sound engine from two sides. First, hand-built frames go through voltageReadOf, and
 * the chosen register, band, position and gain are compared with worked numbers. Then playingUnit
 * sets up a complete oscillator unit, and its samples are held against the stored tables, the
 * rebuilt fundamental or a measured spectrum. Both sides share one sample rate, and h in the
 * comments stands for frequency divided by that rate.
 */
#include "engine/sources/BuiltInWaveSets.h"
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/ModelEngineVoltage.h"
#include "engine/sources/OscillatorUnit.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::OscillatorUnit;
using Sets = velmor::BuiltInWaveSets;

// Goes into engineId to select the engine under test.
constexpr int voltage = 5;
constexpr double rate = 48000.0;

//==============================================================================
// The read choice of a frame

struct ReadCase
{
    const char* label;
    double hz;
    int wave;
    double shape;
    double p2;
    // Expected:
    int registerIndex;
    float registerBlend;
    int upperBand;
    int lowerBand;
    // Checked only where the two bands differ, since between equal bands the blend changes
    // nothing.
    float bandBlend;
    int firstPosition;
    int secondPosition;
    float positionFraction;
};

// Fills in by hand the fields the read choice is tested with, so no unit has to run.
velmor::ModelSampleFrame frameOf (double hz, int wave, double shape, double p2)
{
    velmor::ModelSampleFrame f;
    f.sampleRate = rate;
    f.step = hz / rate;
    f.increment = f.step;
    // Falls as the pitch rises: about 1.26 at 40 Hz, 0 at 1800 Hz and negative above. It is passed
    // on without a clamp.
    f.bendReach = (0.45 - 12.0 * f.step) / 0.35;
    f.wave = wave;
    f.shape = shape;
    f.controlB = p2;
    f.character = 0.35;
    return f;
}

// The register blend is linear in frequency within an octave above C2: 100 / 65.406 = 1.5289 gives
// register 0 and 0.5289, while 300 / 65.406 = 4.587 = 4 * 1.1467 gives register 2 and 0.1467. For
// the bands, 1 kHz gives 0.45 / h = 21.6 = 0.675 * 2^5, hence band 4 with the blend 2 * 0.675 - 1
// = 0.35. At 40 Hz the quotient is 540, past the richest band, so band 7 stands alone. Saw
// positions run from 40 to 80 and Pulse from 88 to 128.
const ReadCase readCases[]{
    // Below C2 register 0 alone; above C5 register 3 alone.
    { "40 Hz", 40.0, 0, 0.0, 0.0, 0, 0.0f, 7, 6, 1.0f, 40, 41, 0.0f },
    { "at C2", 65.40639133, 0, 0.0, 0.0, 0, 0.0f, 7, 6, 1.0f, 40, 41, 0.0f },
    { "100 Hz", 100.0, 0, 0.0, 0.0, 0, 0.528903f, 7, 6, 0.6875f, 40, 41, 0.0f },
    { "300 Hz", 300.0, 0, 0.0, 0.0, 2, 0.146680f, 6, 5, 0.125f, 40, 41, 0.0f },
    { "at C5", 523.2511306, 0, 0.0, 0.0, 2, 1.0f, 5, 4, 0.290012f, 40, 41, 0.0f },
    { "1 kHz", 1000.0, 0, 0.0, 0.0, 2, 1.0f, 4, 3, 0.35f, 40, 41, 0.0f },
    // 0.45 / h = 200 = 0.78125 2^8: band 7 with the blend 0.5625.
    { "h = 0.45 / 200", 108.0, 0, 0.0, 0.0, 0, 0.651215f, 7, 6, 0.5625f, 40, 41, 0.0f },
    // 0.45 / h = 4.5 = 0.5625 2^3: band 2, blend 0.125.
    { "h = 0.1", 4800.0, 0, 0.0, 0.0, 2, 1.0f, 2, 1, 0.125f, 40, 41, 0.0f },
    // Above 0.225 the richest level is the fundamental alone.
    { "h = 0.3", 14400.0, 0, 0.0, 0.0, 2, 1.0f, 0, 0, 0.5f, 40, 41, 0.0f },
    // Positions by Wave.
    { "Saw, Shape 0.5", 40.0, 0, 0.5, 0.0, 0, 0.0f, 7, 6, 1.0f, 60, 61, 0.0f },
    { "Saw, Shape 1", 40.0, 0, 1.0, 0.0, 0, 0.0f, 7, 6, 1.0f, 80, 81, 0.0f },
    { "Pulse, Shape 0", 40.0, 1, 0.0, 0.0, 0, 0.0f, 7, 6, 1.0f, 88, 89, 0.0f },
    { "Pulse, Shape 1 ends at 128", 40.0, 1, 1.0, 0.0, 0, 0.0f, 7, 6, 1.0f, 128, 128, 0.0f },
    { "Pulse, Shape 0.99 stretched", 40.0, 1, 0.99, 0.0, 0, 0.0f, 7, 6, 1.0f, 127, 128, 0.596929f },
    { "Triangle, Shape 0.25", 40.0, 2, 0.25, 0.0, 0, 0.0f, 7, 6, 1.0f, 8, 9, 0.0f },
    { "Sine, Shape 0.8", 40.0, 3, 0.8, 0.0, 0, 0.0f, 7, 6, 1.0f, 25, 26, 0.6f },
    // The contour's bend raises the band choice's increment by 6 bend + 1 = 1.72.
    { "Contour 1 at h = 0.45 / 200", 108.0, 0, 0.0, 1.0, 0, 0.651215f, 6, 5, 0.816858f, 40, 41, 0.0f },
};

// Empty because it only gives the parameter type to the tests below.
class VoltageRead : public testing::TestWithParam<ReadCase>
{
};

TEST_P (VoltageRead, ChoosesRegisterBandAndPosition)
{
    const auto& c = GetParam();
    const auto read = velmor::voltageReadOf (frameOf (c.hz, c.wave, c.shape, c.p2));
    const auto& x = read.context;
    EXPECT_EQ (x.registerIndex, c.registerIndex) << c.label;
    EXPECT_NEAR (x.registerBlend, c.registerBlend, 1.0e-5f) << c.label;
    EXPECT_EQ (x.upperBand, c.upperBand) << c.label;
    EXPECT_EQ (x.lowerBand, c.lowerBand) << c.label;
    if (x.upperBand != x.lowerBand)
        EXPECT_NEAR (x.bandBlend, c.bandBlend, 1.0e-5f) << c.label;
    EXPECT_EQ (x.firstPosition, c.firstPosition) << c.label;
    EXPECT_EQ (x.secondPosition, c.secondPosition) << c.label;
    EXPECT_NEAR (x.positionFraction, c.positionFraction, 1.0e-5f) << c.label;
}

// Tests are named by index, as the labels hold spaces and signs that test names may not contain.
INSTANTIATE_TEST_SUITE_P (Frames,
                          VoltageRead,
                          testing::ValuesIn (readCases),
                          [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST (VoltageRead, ShapeOneWithWaveOneIsPosition128Exactly)
{
    const auto read = velmor::voltageReadOf (frameOf (220.0, 1, 1.0, 0.0));
    EXPECT_EQ (read.context.firstPosition, 128);
    // No tolerance here: any remainder would mean that the end position was not hit exactly.
    EXPECT_EQ (read.context.positionFraction, 0.0f);
}

TEST (VoltageRead, TheOutputFadesToZeroOverTheLast004BelowH049)
{
    constexpr double fullGain = 1.8213472;
    // The fade is (0.49 - h) / 0.04 held at 1 below 0.45, so h = 0.46 gives 0.03 / 0.04 = 0.75.
    const std::pair<double, double> cases[]{ { 0.2, 1.0 },  { 0.45, 1.0 },  { 0.46, 0.75 },
                                             { 0.47, 0.5 }, { 0.48, 0.25 }, { 0.49, 0.0 } };
    for (const auto& [h, fade] : cases)
        EXPECT_NEAR (velmor::voltageReadOf (frameOf (h * rate, 0, 0.0, 0.0)).gain, fullGain * fade, 1.0e-9) << h;
}

//==============================================================================
// The unit playing the engine

struct VoltageSetup
{
    // The defaults are the neutral sound, so a test names just the settings it changes. p1 and p2
    // end up in modelControlA and modelControlB.
    int wave = 0;
    float character = 0.35f;
    float p1 = 0.0f;
    float p2 = 0.0f;
};

std::unique_ptr<OscillatorUnit> playingUnit (const VoltageSetup& setup, double hz)
{
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (rate, velmor::getFactoryCoreTables(), 0.0);
    auto s = velmor::SourceModelSettings::defaults();
    s.head.engineId = voltage;
    s.head.baseWave = setup.wave;
    s.head.characterSetting = setup.character;
    s.head.modelControlA = setup.p1;
    s.head.modelControlB = setup.p2;
    unit->applyModelSettings (s, {});
    // One seed for all units, so that two of them differ by their settings alone.
    unit->setSeed (11);
    unit->setFrequency (hz);
    unit->resetAtPhase (0.0);
    unit->startNote (true);
    applyUnitModOffsets (*unit);
    unit->declickPending = false; // the engine change's declick would start from silence
    return unit;
}

// Shape travels in the table position argument. Each call advances the unit by one sample.
float renderOne (OscillatorUnit& unit, float shape)
{
    return unit.renderSample (shape, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
}

/** A row of the wave sets read as the engine reads it, at phase q. */
double rowAt (int set, int reg, int position, int band, double q)
{
    const int16_t* row = velmor::getBuiltInWaveSets().row (set, reg, position, band);
    const double s = q * Sets::cycleLength;
    // The limit matters when q * cycleLength reaches cycleLength: i stays on the last sample, t
    // becomes 1, and the read returns the closing entry instead of going beyond it.
    const int i = std::min (static_cast<int> (s), Sets::cycleLength - 1);
    const double t = s - i;
    // The 16-bit entries are scaled to -1 up to just below 1.
    return (row[i] + (row[i + 1] - row[i]) * t) / 32768.0;
}

TEST (VoltageEngine, BelowCharacter035WithoutDriveAndContourItIsTheTableTimesTheGain)
{
    // 50 Hz: register 0 alone, band 7 alone; the saw's first position, no fraction.
    for (const float character : { 0.0f, 0.2f, 0.34f })
    {
        auto unit = playingUnit ({ .character = character }, 50.0);
        for (int k = 0; k < 2000; ++k)
        {
            // Read before rendering, because the render moves the phase on.
            const double q = unit->phase;
            // Character fades linearly between wave sets 0 and 1: at 0.2 the sum is 0.8 of the
            // first and 0.2 of the second, then the gain.
            const double expected =
                ((1.0 - character) * rowAt (0, 0, 40, 7, q) + character * rowAt (1, 0, 40, 7, q)) * 1.8213472;
            ASSERT_NEAR (renderOne (*unit, 0.0f), expected, 2.0e-5) << "Character " << character << " sample " << k;
        }
        // No DC blocker ran.
        EXPECT_EQ (unit->finish.z, 0.0f) << character;
    }
}

TEST (VoltageEngine, DriveAndContourChangeTheWaveAndTheDcBlockerRuns)
{
    // Returns the largest gap between two units over 4000 samples, about nine cycles at 110 Hz.
    // Both start at phase 0, so the gap does not come from a shifted start.
    const auto differs = [] (const VoltageSetup& a, const VoltageSetup& b)
    {
        auto x = playingUnit (a, 110.0);
        auto y = playingUnit (b, 110.0);
        double most = 0.0;
        for (int k = 0; k < 4000; ++k)
            most = std::max (most, static_cast<double> (std::abs (renderOne (*x, 0.3f) - renderOne (*y, 0.3f))));
        return most;
    };
    EXPECT_GT (differs ({}, { .p1 = 0.8f }), 0.05) << "VCO DRIVE";
    EXPECT_GT (differs ({}, { .p2 = 1.0f }), 0.05) << "CONTOUR";
    EXPECT_GT (differs ({ .character = 0.34f }, { .character = 0.9f }), 0.05) << "Character above 0.35 drives";

    auto driven = playingUnit ({ .p1 = 1.0f }, 110.0);
    for (int k = 0; k < 4000; ++k)
    {
        const float y = renderOne (*driven, 0.5f);
        ASSERT_TRUE (std::isfinite (y));
        // A loose bound that catches a driven signal running away, not a level to aim for.
        ASSERT_LT (std::abs (y), 4.0f);
    }
    EXPECT_NE (driven->finish.z, 0.0f) << "the DC blocker follows the drive";
}

TEST (VoltageEngine, WaveThreeAboveH01533IsTheRebuiltFundamentalAlone)
{
    // h = 0.16: register 3 alone; the sets blend by the neutral Character.
    const double hz = 0.16 * rate;
    // 7680 Hz. The third harmonic would lie at 0.48 of the rate, and the test asks for full Shape
    // to show that it is left out up here.
    auto unit = playingUnit ({ .wave = 3 }, hz);
    const auto& f = velmor::builtInWaveFundamentals();
    const double c = 0.35;
    // The fundamental is kept as a cosine and a sine part. Both are blended 0.65 to 0.35 between
    // the sets, which preserves its phase as well as its size.
    const double C = (1.0 - c) * f[0][3].cosine + c * f[1][3].cosine;
    const double S = (1.0 - c) * f[0][3].sine + c * f[1][3].sine;
    const double gain = 1.8213472;
    for (int k = 0; k < 500; ++k)
    {
        const double q = unit->phase;
        const double expected = (std::sin (2.0 * M_PI * q) * S + std::cos (2.0 * M_PI * q) * C) * gain;
        ASSERT_NEAR (renderOne (*unit, 1.0f), expected, 1.0e-4) << k;
    }
}

/** The Blackman-Harris windowed magnitude spectrum of 2^15 samples after 0.25 s. */
std::vector<float> spectrumOf (OscillatorUnit& unit, float shape)
{
    constexpr int order = 15;
    constexpr int size = 1 << order;
    for (int k = 0; k < 12000; ++k)
        renderOne (unit, shape);
    // The transform works in place and needs room for twice its size, although only the first half
    // is filled with samples.
    std::vector<float> data (2 * size);
    for (int i = 0; i < size; ++i)
    {
        const double x = 2.0 * M_PI * i / size;
        const double w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
        data[static_cast<size_t> (i)] = static_cast<float> (w) * renderOne (unit, shape);
    }
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data());
    // Keeps the bins below half the rate. lineAt works out the bin width from this length, so the
    // two belong together.
    data.resize (size / 2);
    return data;
}

double lineAt (const std::vector<float>& spectrum, double hz)
{
    // 16384 bins make 48000 / 32768, about 1.46 Hz per bin.
    const double binHz = rate / (2.0 * static_cast<double> (spectrum.size()));
    const int centre = static_cast<int> (std::lround (hz / binHz));
    float m = 0.0f;
    // Five bins to either side cover the window's main lobe, four bins wide each way. The range is
    // not clamped, so hz must keep that distance from both ends of the spectrum.
    for (int b = centre - 5; b <= centre + 5; ++b)
        m = std::max (m, spectrum[static_cast<size_t> (b)]);
    return m;
}

double db (double x)
{
    // The floor of 1.0e-30 turns a ratio of 0 into -600 dB instead of minus infinity.
    return 20.0 * std::log10 (std::max (x, 1.0e-30));
}

TEST (VoltageEngine, WaveThreeIsTheFundamentalAndAtFullShapeItsThirdHarmonic)
{
    // 150 bins of the transform: every harmonic falls on a bin, so that lines compare without scalloping.
    const double hz = rate * 150.0 / 32768.0;
    auto plain = playingUnit ({ .wave = 3 }, hz);
    const auto a = spectrumOf (*plain, 0.0f);
    const double top = lineAt (a, hz);
    // With Shape at 0 nothing but the fundamental may remain, so overtones are measured against it
    // and must lie 80 dB below.
    for (const int n : { 2, 3, 4, 5 })
        EXPECT_LT (db (lineAt (a, n * hz) / top), -80.0) << n;

    auto shaped = playingUnit ({ .wave = 3 }, hz);
    const auto b = spectrumOf (*shaped, 1.0f);
    // The third harmonic at 0.28 of the fundamental.
    EXPECT_NEAR (lineAt (b, 3.0 * hz) / lineAt (b, hz), 0.28, 0.005);
    // Full Shape may add the third harmonic and no other, so its neighbours still have to stay 80
    // dB down.
    for (const int n : { 2, 4, 5 })
        EXPECT_LT (db (lineAt (b, n * hz) / lineAt (b, hz)), -80.0) << n;
}

TEST (VoltageEngine, TheSawsBandsKeepEveryHarmonicBelow045OfTheRate)
{
    // 1 kHz: band 3 blended toward band 4: no harmonic past the 16th at all.
    auto unit = playingUnit ({}, 1000.0);
    const auto s = spectrumOf (*unit, 0.0f);
    const double top = lineAt (s, 1000.0);
    // In an ideal saw the second harmonic lies 6 dB and the 16th 24 dB below the first. The limits
    // leave room for the table's own tone and for the band blend, which weakens the upper
    // harmonics.
    EXPECT_GT (db (lineAt (s, 2000.0) / top), -12.0);
    EXPECT_GT (db (lineAt (s, 16000.0) / top), -60.0);
    // These would be the 17th, 18th, 20th and 22nd harmonics, and all four fit below half the
    // rate, so they are missing because the bands leave them out.
    for (const double hz : { 17000.0, 18000.0, 20000.0, 22000.0 })
        EXPECT_LT (db (lineAt (s, hz) / top), -70.0) << hz;
}

} // namespace
