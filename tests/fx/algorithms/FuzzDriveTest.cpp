#include "FxEngineTestSupport.h"

#include "fx/algorithms/DriveCircuits.h"
#include "fx/algorithms/FuzzDrive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <limits>
#include <string>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::renderFx;

constexpr int kRate = 48000;
constexpr int kFuzzType = 19;
constexpr int kDrive = 0, kTone = 1, kBias = 2, kSag = 3, kLowGain = 4, kHighGain = 5, kCrossover = 6;
constexpr int kHardClip = 1, kRectifier = 2, kMultiband = 3;

FxEngineSettings fuzzSettings (int mode = 0)
{
    return test::makeFxSettings (kFuzzType, mode);
}

/** One of the three signal paths: a mode (circuit 0, fold 0), a fold
    variant or a drive circuit. */
struct Path
{
    const char* name;
    int mode = 0;
    int fold = 0;
    int circuit = 0;
};

FxEngineSettings settingsFor (const Path& p)
{
    auto s = fuzzSettings (p.mode);
    s.foldVariant = p.fold;
    s.driveCircuit = p.circuit;
    s.characteristicDriveDb = 30.0f;
    return s;
}

std::vector<Path> everyPath()
{
    std::vector<Path> paths{ { "Fuzz", 0 },      { "Hard Clip", 1 },    { "Rectifier", 2 },
                             { "Multiband", 3 }, { "Sine fold", 0, 1 }, { "Triangle fold", 0, 2 } };
    static const char* circuitNames[] = {
        "Rounded", "Broad clip", "Cubic", "Exponential", "Valve", "Bend pair", "Bark"
    };
    for (int c = 1; c <= 7; ++c)
        paths.push_back ({ circuitNames[c - 1], 0, 0, c });
    return paths;
}

bool identical (const test::StereoBuffer& a, const test::StereoBuffer& b)
{
    return a.left == b.left && a.right == b.right;
}

/** Amplitude of the component at `frequencyHz` over a whole number of its periods. */
double amplitudeAt (const std::vector<float>& x, std::size_t begin, std::size_t count, double frequencyHz)
{
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < count; ++n)
        sum += static_cast<double> (x[begin + n]) *
               std::polar (1.0, -2.0 * std::numbers::pi * frequencyHz * static_cast<double> (n) / kRate);
    return 2.0 * std::abs (sum) / static_cast<double> (count);
}

TEST (FuzzDrive, SilenceGivesExactZeroOnEveryPathAtAnyBias)
{
    for (const auto& path : everyPath())
        for (const float bias : { -100.0f, 15.0f, 100.0f })
            for (const bool quality : { false, true })
            {
                auto s = settingsFor (path);
                s.mainValues[kBias] = bias;
                s.quality = quality;
                auto engine = makeFxEngine (kFuzzType, s);
                const auto out = renderFx (*engine, 2048, test::silenceSignal);
                for (std::size_t n = 0; n < out.left.size(); ++n)
                    ASSERT_TRUE (out.left[n] == 0.0f && out.right[n] == 0.0f)
                        << path.name << " bias " << bias << " at " << n;
            }
}

TEST (FuzzDrive, HardClipTurnsAFullScaleSineIntoAnOffsetSquare)
{
    // Before the DC removal: the clipped signal less the clipped bias.
    const float gain = std::pow (10.0f, 36.0f * 0.05f), bias = 15.0f * 0.003f;
    const float reference = FuzzDrive::modeReference (kHardClip, gain, bias);
    float highest = -10.0f, lowest = 10.0f;
    int onRails = 0;
    constexpr int period = 480;
    for (int n = 0; n < period; ++n)
    {
        const auto x = static_cast<float> (std::sin (2.0 * std::numbers::pi * n / period));
        const float y = FuzzDrive::shapeMode (kHardClip, x, 0.0f, gain, bias) - reference;
        highest = std::max (highest, y);
        lowest = std::min (lowest, y);
        onRails += (y == highest || y == lowest) ? 1 : 0;
    }
    EXPECT_FLOAT_EQ (highest, 1.0f - 0.045f);
    EXPECT_FLOAT_EQ (lowest, -1.0f - 0.045f);
    EXPECT_GT (onRails, period * 97 / 100);

    // Through the slot: the DC is gone and 0.75 of the square remains.
    auto s = fuzzSettings (kHardClip);
    s.mainValues[kDrive] = 36.0f;
    s.mainValues[kTone] = 20000.0f;
    auto engine = makeFxEngine (kFuzzType, s);
    const auto out = renderFx (*engine, kRate, test::sineSignal (1.0f, 1000.0));
    const std::size_t begin = kRate / 2;
    const double rms = test::rms (out.left, begin, out.left.size());
    const float peak = *std::max_element (out.left.begin() + static_cast<std::ptrdiff_t> (begin), out.left.end());
    EXPECT_NEAR (rms, 0.75, 0.03);
    EXPECT_LT (peak / rms, 1.1);
}

TEST (FuzzDrive, ModeCurvesFollowTheirClosedForms)
{
    std::vector<float> inputs{ 1.0e-5f, 9.9e-4f, 1.01e-3f, 0.01f, 0.1f, 8.99f, 9.01f, 40.0f };
    for (float v = -12.0f; v <= 12.0f; v += 0.0137f)
        inputs.push_back (v);
    for (const float v : inputs)
        for (const float x : { v, -v })
        {
            const double fuzz = (0.35 * std::tanh (2.0 * std::fabs (x)) + 0.65) * std::tanh (4.0 * x);
            EXPECT_NEAR (FuzzDrive::shapeMode (0, x, 0.0f, 1.0f, 0.0f), fuzz, 3.0e-7) << x;
            EXPECT_NEAR (FuzzDrive::shapeMode (kHardClip, x, 0.0f, 1.0f, 0.0f), std::clamp (x, -1.0f, 1.0f), 0.0) << x;
            EXPECT_NEAR (
                FuzzDrive::shapeMode (kRectifier, x, 0.0f, 1.0f, 0.0f), 2.0 * std::fabs (std::tanh (x)), 3.0e-7)
                << x;
            EXPECT_NEAR (FuzzDrive::shapeMode (kMultiband, x, 0.5f * x, 1.0f, 0.0f),
                         0.65 * std::tanh (x) + 0.35 * std::sin (0.5 * x),
                         3.0e-7)
                << x;
        }
}

TEST (FuzzDrive, ModePathKeepsSmallSignalsAtThreeQuartersAndSplitsBands)
{
    const auto levelOf = [] (double frequencyHz, float lowDb, float highDb)
    {
        // Hard Clip below its rails, no drive, bias or sag: the mode path is linear.
        auto s = fuzzSettings (kHardClip);
        s.mainValues[kDrive] = 0.0f;
        s.mainValues[kBias] = 0.0f;
        s.mainValues[kSag] = 0.0f;
        s.mainValues[kTone] = 20000.0f;
        s.mainValues[kLowGain] = lowDb;
        s.mainValues[kHighGain] = highDb;
        auto engine = makeFxEngine (kFuzzType, s);
        const auto out = renderFx (*engine, kRate / 2, test::sineSignal (0.2f, frequencyHz));
        return amplitudeAt (out.left, kRate / 4, kRate / 10, frequencyHz);
    };
    EXPECT_NEAR (levelOf (1000.0, 0.0f, 0.0f), 0.75 * 0.2, 0.01);

    // +6 dB on a band doubles what it carries; the one-pole crossover at
    // 900 Hz leaves a little of each band in the other.
    struct Case
    {
        double frequencyHz;
        float lowDb, highDb;
        double minimum, maximum; ///< gain relative to flat bands
    };
    const Case cases[] = { { 100.0, 6.0f, 0.0f, 1.85, 2.05 },
                           { 100.0, 0.0f, 6.0f, 0.95, 1.1 },
                           { 8000.0, 0.0f, 6.0f, 1.85, 2.05 },
                           { 8000.0, 6.0f, 0.0f, 0.95, 1.15 } };
    for (const auto& c : cases)
    {
        const double gain = levelOf (c.frequencyHz, c.lowDb, c.highDb) / levelOf (c.frequencyHz, 0.0f, 0.0f);
        EXPECT_GT (gain, c.minimum) << c.frequencyHz << " Hz, low " << c.lowDb << " high " << c.highDb;
        EXPECT_LT (gain, c.maximum) << c.frequencyHz << " Hz, low " << c.lowDb << " high " << c.highDb;
    }
}

TEST (FuzzDrive, RectifierDcSettlesToZero)
{
    const auto s = fuzzSettings (kRectifier);
    auto constantEngine = makeFxEngine (kFuzzType, s);
    const auto constant = renderFx (*constantEngine, 3 * kRate, [] (int64_t, int) { return 0.3f; });
    EXPECT_GT (std::fabs (constant.left[100]), 0.1f) << "the rectified DC is there before it settles";
    EXPECT_LT (std::fabs (constant.left.back()), 1.0e-3f);

    auto sineEngine = makeFxEngine (kFuzzType, s);
    const auto sine = renderFx (*sineEngine, 3 * kRate, test::sineSignal (0.5f, 200.0));
    const std::size_t begin = sine.left.size() - kRate / 2;
    double mean = 0.0;
    for (std::size_t n = begin; n < sine.left.size(); ++n)
        mean += sine.left[n];
    mean /= static_cast<double> (sine.left.size() - begin);
    EXPECT_LT (std::fabs (mean), 1.0e-3);
    EXPECT_GT (test::rms (sine.left, begin, sine.left.size()), 0.1) << "the rectified tone itself remains";
}

TEST (FuzzDrive, MultibandIgnoresBias)
{
    const auto render = [] (int mode, float bias)
    {
        auto s = fuzzSettings (mode);
        s.mainValues[kBias] = bias;
        auto engine = makeFxEngine (kFuzzType, s);
        return renderFx (*engine, kRate / 4, test::noiseSignal (0.6f));
    };
    const auto reference = render (kMultiband, 15.0f);
    for (const float bias : { -100.0f, 0.0f, 100.0f })
        EXPECT_TRUE (identical (render (kMultiband, bias), reference)) << bias;
    EXPECT_FALSE (identical (render (0, 100.0f), render (0, 15.0f))) << "the bias does move the Fuzz mode";
}

TEST (FuzzDrive, CircuitPathIgnoresTheModeAndEveryControlButTone)
{
    const std::function<void (FxEngineSettings&)> changes[] = {
        [] (FxEngineSettings& s) { s.mode = kRectifier; },
        [] (FxEngineSettings& s) { s.mainValues[kDrive] = 0.0f; },
        [] (FxEngineSettings& s) { s.mainValues[kBias] = -80.0f; },
        [] (FxEngineSettings& s) { s.mainValues[kSag] = 100.0f; },
        [] (FxEngineSettings& s) { s.mainValues[kLowGain] = 12.0f; },
        [] (FxEngineSettings& s) { s.mainValues[kHighGain] = -12.0f; },
        [] (FxEngineSettings& s) { s.mainValues[kCrossover] = 5000.0f; },
    };
    for (int circuit = 1; circuit <= 7; ++circuit)
    {
        auto base = fuzzSettings();
        base.driveCircuit = circuit;
        base.characteristicDriveDb = 20.0f;
        const auto render = [] (const FxEngineSettings& s)
        {
            auto engine = makeFxEngine (kFuzzType, s);
            return renderFx (*engine, kRate / 8, test::noiseSignal (0.8f));
        };
        const auto reference = render (base);
        for (std::size_t i = 0; i < std::size (changes); ++i)
        {
            auto s = base;
            changes[i](s);
            EXPECT_TRUE (identical (render (s), reference)) << "circuit " << circuit << " change " << i;
        }
        auto toned = base;
        toned.mainValues[kTone] = 2000.0f;
        EXPECT_FALSE (identical (render (toned), reference)) << "circuit " << circuit;
    }
}

TEST (FuzzDrive, ControlZeroModulationDrivesTheCircuitByFortyEightDbPerUnit)
{
    struct Case
    {
        float driveDb, offset, effectiveDb;
    };
    const Case cases[] = { { 10.0f, 0.5f, 34.0f },
                           { 30.0f, 0.5f, 48.0f },
                           { 0.0f, 0.25f, 12.0f },
                           { 20.0f, -1.0f, 0.0f },
                           { 10.0f, std::numeric_limits<float>::quiet_NaN(), 10.0f } };
    for (const int circuit : { 1, 3, 5, 7 })
        for (const auto& c : cases)
        {
            auto s = fuzzSettings();
            s.driveCircuit = circuit;
            s.driveCompensate = true;
            s.characteristicDriveDb = c.driveDb;
            s.mainValues[kTone] = 20000.0f;
            auto engine = makeFxEngine (kFuzzType, s);
            engine->modulationOffsets[0] = c.offset;
            const float gain = driveCircuitCompensationGain (c.effectiveDb, circuit, true);
            for (const float x : { 0.02f, -0.3f, 0.9f, -2.5f })
            {
                float l = x, r = -x;
                engine->process (l, r);
                EXPECT_EQ (l, driveCircuitShape (x, c.effectiveDb, circuit) * gain) << circuit << " at " << c.driveDb;
                EXPECT_EQ (r, driveCircuitShape (-x, c.effectiveDb, circuit) * gain) << circuit << " at " << c.driveDb;
            }
        }
}

TEST (FuzzDrive, CharacteristicDriveGlidesToANewTarget)
{
    auto s = fuzzSettings();
    s.driveCircuit = 1;
    s.mainValues[kTone] = 20000.0f;
    auto engine = makeFxEngine (kFuzzType, s);
    s.characteristicDriveDb = 24.0f;
    engine->configure (kFuzzType, s);
    constexpr float x = 0.001f; // small enough for "Rounded" to be linear
    const float unityOutput = driveCircuitShape (x, 0.0f, 1);
    std::vector<float> out;
    for (int n = 0; n < kRate / 50; ++n) // 20 ms, past the 15 ms glide
    {
        float l = x, r = x;
        engine->process (l, r);
        out.push_back (l);
    }
    EXPECT_LT (out.front() / unityOutput, 1.01f);
    EXPECT_NEAR (out[359] / unityOutput, std::pow (10.0f, 12.0f / 20.0f), 0.05f) << "halfway through the glide";
    EXPECT_EQ (out.back(), driveCircuitShape (x, 24.0f, 1));
}

struct ToneCase
{
    Path path;
    bool bypassesAtTheTop;
};

class FuzzDriveTone : public ::testing::TestWithParam<ToneCase>
{
};

TEST_P (FuzzDriveTone, BypassesFrom19999HzOnlyInTheCircuitAndFoldPaths)
{
    const auto& c = GetParam();
    const auto render = [&] (float toneHz)
    {
        auto s = settingsFor (c.path);
        s.mainValues[kTone] = toneHz;
        auto engine = makeFxEngine (kFuzzType, s);
        return renderFx (*engine, kRate / 8, test::noiseSignal (0.7f));
    };
    const auto atThreshold = render (19999.0f);
    EXPECT_EQ (identical (atThreshold, render (20000.0f)), c.bypassesAtTheTop) << c.path.name;
    EXPECT_FALSE (identical (atThreshold, render (19990.0f))) << c.path.name;
}

INSTANTIATE_TEST_SUITE_P (Paths,
                          FuzzDriveTone,
                          ::testing::Values (ToneCase{ { "Cubic", 0, 0, 3 }, true },
                                             ToneCase{ { "Bark", 0, 0, 7 }, true },
                                             ToneCase{ { "Sine fold", 0, 1 }, true },
                                             ToneCase{ { "Triangle fold", 0, 2 }, true },
                                             ToneCase{ { "Fuzz", 0 }, false },
                                             ToneCase{ { "Multiband", 3 }, false }),
                          [] (const auto& info)
                          {
                              std::string name = info.param.path.name;
                              name.erase (std::remove (name.begin(), name.end(), ' '), name.end());
                              return name;
                          });

TEST (FuzzDrive, FoldDriveIsSaggedButNeverBelowZeroDb)
{
    struct Case
    {
        float driveDb, sagPercent;
    };
    for (const int fold : { 1, 2 })
        for (const auto& c : { Case{ 0.0f, 100.0f }, Case{ 12.0f, 100.0f }, Case{ 24.0f, 0.0f }, Case{ 6.0f, 60.0f } })
        {
            auto s = fuzzSettings();
            s.foldVariant = fold;
            s.mainValues[kDrive] = c.driveDb;
            s.mainValues[kSag] = c.sagPercent;
            s.mainValues[kTone] = 20000.0f;
            auto engine = makeFxEngine (kFuzzType, s);
            const float bias = 15.0f * 0.003f;
            const auto input = test::sineSignal (0.9f, 200.0);
            for (int n = 0; n < kRate / 10; ++n)
            {
                const float x = input (n, 0);
                float l = x, r = x;
                engine->process (l, r);
                const float sagDb = 20.0f * std::log10 (1.0f + c.sagPercent * engine->getLevelEnvelope() * 0.025f);
                const float d = std::max (c.driveDb - sagDb, 0.0f);
                const float expected = sineFoldShape (bias + x, d, fold == 2) - sineFoldShape (bias, d, fold == 2);
                ASSERT_NEAR (l, expected, 2.0e-5f * (1.0f + std::fabs (expected)))
                    << "fold " << fold << " drive " << c.driveDb << " at " << n;
            }
        }
}

TEST (FuzzDrive, QualityOnMidStreamStartsFromClearedFilterAndPreviousValues)
{
    auto s = fuzzSettings();
    s.driveCircuit = 3;
    s.characteristicDriveDb = 18.0f;
    s.mainValues[kTone] = 20000.0f;
    s.quality = true;
    auto engine = makeFxEngine (kFuzzType, s);
    renderFx (*engine, 1000, test::noiseSignal (0.9f));
    s.quality = false;
    engine->configure (kFuzzType, s);
    renderFx (*engine, 100, test::noiseSignal (0.9f, 777u));
    const int resets = engine->getResetCount();
    s.quality = true;
    engine->configure (kFuzzType, s);
    EXPECT_EQ (engine->getResetCount(), resets) << "a quality change clears without a reset";

    auto fresh = makeFxEngine (kFuzzType, s);
    const auto a = renderFx (*engine, 64, test::sineSignal (0.8f, 3000.0));
    const auto b = renderFx (*fresh, 64, test::sineSignal (0.8f, 3000.0));
    EXPECT_TRUE (identical (a, b));
}

TEST (FuzzDrive, OversamplingLowersTheAliasesOfAClippedTone)
{
    // A 7 kHz tone clipped hard: its fifth harmonic (35 kHz) folds to 13 kHz
    // at the base rate. (The linear interpolation of the oversampled step
    // leaves faint images of the tone, so not every alias bin falls.)
    const auto aliasLevels = [] (bool quality)
    {
        auto s = fuzzSettings (kHardClip);
        s.mainValues[kDrive] = 12.0f;
        s.mainValues[kBias] = 0.0f;
        s.mainValues[kTone] = 20000.0f;
        s.quality = quality;
        auto engine = makeFxEngine (kFuzzType, s);
        const auto out = renderFx (*engine, kRate / 2, test::sineSignal (0.9f, 7000.0));
        const std::size_t begin = kRate / 4, count = kRate / 10;
        const double fundamental = amplitudeAt (out.left, begin, count, 7000.0);
        return amplitudeAt (out.left, begin, count, 13000.0) / fundamental;
    };
    const auto plain = aliasLevels (false);
    const auto oversampled = aliasLevels (true);
    EXPECT_GT (plain, 0.02) << "the plain path aliases";
    EXPECT_LT (oversampled, plain * 0.3) << "at least 10 dB less";
}

} // namespace
