/*
 * Checks wavetable and sample banks by comparing finished rows with values worked out by hand.
 * Shared factory tables come first, then frames passed through buildWavetableBank, the transform,
 * the library's core bank, and finally stereo data passed through buildSamplePlaybackBank and the
 * spectral analysis. Rows are judged by their peak, which shows the scale, and by correlation with
 * single harmonics, which shows the band limit. The expectations rest on one rule: level k keeps
 * harmonics up to 2^k, so level 0 holds only the fundamental and level 4 stops at 16.
 */
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/SamplePlaybackBankBuilder.h"
#include "engine/sources/WavetableBankBuilder.h"
#include "library/VelmoraWavetableLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr int steps = velmor::WavetableFrame::length;

// Scans the 2048 steps and leaves out the wrap sample after them, which repeats row[0] and so
// cannot change the peak.
float peakOf (const float* row)
{
    float peak = 0.0f;
    for (int i = 0; i < steps; ++i)
        peak = std::max (peak, std::abs (row[i]));
    return peak;
}

/** Magnitude of harmonic h in a row, by correlation. */
double harmonicMagnitude (const float* row, int h)
{
    double re = 0.0;
    double im = 0.0;
    for (int i = 0; i < steps; ++i)
    {
        // Harmonic h makes h whole turns over the row, so every other harmonic below half the row
        // length sums to zero against it.
        const double angle = 2.0 * std::numbers::pi * h * i / steps;
        re += row[i] * std::cos (angle);
        im += row[i] * std::sin (angle);
    }
    // A sinusoid of amplitude a sums to a * steps / 2, so 0.5 gives 512 and 2 * 512 / 2048 returns
    // 0.5. The hypot makes the result independent of the harmonic's phase.
    return 2.0 * std::hypot (re, im) / steps;
}

TEST (FactoryCoreTables, FourWavesOfElevenLevelsWithWrapSample)
{
    const auto& bank = *velmor::getFactoryCoreTables();
    EXPECT_EQ (bank.name, "Rivezoz Erud");
    EXPECT_EQ (bank.sampleData, nullptr);
    // Stops the test here if the count is wrong, because the loops below index rows of four
    // frames.
    ASSERT_EQ (bank.frameCount(), 4);
    // 2049 is 2048 steps plus the wrap sample. The size also proves that the eleven levels lie
    // together without padding.
    static_assert (sizeof (velmor::WavetableFrame) == 11 * 2049 * sizeof (float));

    for (int w = 0; w < 4; ++w)
        for (int level = 0; level < 11; ++level)
        {
            const float* row = bank.row (w, level);
            // Compared exactly: interpolation between steps 2047 and 2048 reads this copy instead
            // of wrapping the index, and any difference would be a jump once per cycle.
            EXPECT_EQ (row[steps], row[0]) << w << " " << level;
            EXPECT_NEAR (peakOf (row), 1.0f, 1.0e-6f) << w << " " << level;
        }
}

TEST (FactoryCoreTables, SameObjectOnEveryCall)
{
    EXPECT_EQ (velmor::getFactoryCoreTables(), velmor::getFactoryCoreTables());
}

TEST (FactoryCoreTables, LevelZeroIsTheSameSineForEveryWave)
{
    const auto& bank = *velmor::getFactoryCoreTables();
    for (int w = 1; w < 4; ++w)
        for (int i = 0; i < steps; ++i)
            ASSERT_NEAR (bank.row (w, 0)[i], bank.row (0, 0)[i], 1.0e-6f) << w << " " << i;

    // Step 512 is a quarter cycle, so this fixes the phase and sign of the sine as well as its
    // height.
    EXPECT_NEAR (bank.row (0, 0)[512], 1.0f, 1.0e-6f);
    // Step 256 is an eighth of a cycle, where a sine is 0.7071. Wave 0 therefore stays a sine at
    // level 5 too.
    EXPECT_NEAR (bank.row (0, 5)[256], std::sin (std::numbers::pi / 4.0), 1.0e-6);
}

TEST (FactoryCoreTables, LevelsAreBandLimitedSeriesOfTheirWave)
{
    const auto& bank = *velmor::getFactoryCoreTables();
    const float* saw = bank.row (static_cast<int> (velmor::CoreWave::saw), 4); // harmonics 1..16
    // Ratios to harmonic 1 are compared because scaling each row to peak 1 changes the absolute
    // amplitudes but not their proportions.
    EXPECT_NEAR (harmonicMagnitude (saw, 2) / harmonicMagnitude (saw, 1), 0.5, 1.0e-6);
    EXPECT_NEAR (harmonicMagnitude (saw, 16) / harmonicMagnitude (saw, 1), 1.0 / 16.0, 1.0e-6);
    // 17 is the first harmonic above the limit of 2^4.
    EXPECT_LT (harmonicMagnitude (saw, 17), 1.0e-6);

    // A square has odd harmonics only, falling as 1/n; the triangle below falls as 1/n^2, hence
    // 1/9 for its third.
    const float* square = bank.row (static_cast<int> (velmor::CoreWave::square), 6);
    EXPECT_LT (harmonicMagnitude (square, 2), 1.0e-6);
    EXPECT_NEAR (harmonicMagnitude (square, 3) / harmonicMagnitude (square, 1), 1.0 / 3.0, 1.0e-6);

    const float* triangle = bank.row (static_cast<int> (velmor::CoreWave::triangle), 3);
    EXPECT_NEAR (harmonicMagnitude (triangle, 3) / harmonicMagnitude (triangle, 1), 1.0 / 9.0, 1.0e-6);
}

TEST (WavetableBankBuilder, NoFrameGivesNull)
{
    EXPECT_EQ (velmor::buildWavetableBank ({}, "x", false), nullptr);
}

TEST (WavetableBankBuilder, CosineOfHarmonicThreeStaysFromLevelTwo)
{
    std::vector<float> frame (steps);
    for (int i = 0; i < steps; ++i)
        frame[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::cos (2.0 * std::numbers::pi * 3.0 * i / steps));

    const auto bank = velmor::buildWavetableBank ({ frame }, "cos", false);
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->name, "cos");

    for (int level = 0; level < 11; ++level)
    {
        const float* row = bank->row (0, level);
        // A stride of 97 does not divide 2048, so the 22 probes land on scattered phases of the
        // wave.
        for (int i = 0; i < steps; i += 97)
        {
            // Level 1 ends at harmonic 2 and level 2 reaches 4, so harmonic 3 first appears at
            // level 2. The factor 2 is the normalisation of a peak of 0.5 to 1.
            const float expected = level >= 2 ? 2.0f * frame[static_cast<size_t> (i)] : 0.0f;
            ASSERT_NEAR (row[i], expected, 1.0e-5f) << "level " << level << " i " << i;
        }
        EXPECT_EQ (row[steps], row[0]);
    }
}

TEST (WavetableBankBuilder, ConstantFrameBecomesSilent)
{
    // The constant part is dropped, which leaves only rounding noise. Normalisation is on here, so
    // the test also shows that this noise is not scaled up to full level.
    const auto bank = velmor::buildWavetableBank ({ std::vector<float> (777, 0.4f) }, "dc", false);
    for (int level = 0; level < 11; ++level)
        EXPECT_LT (peakOf (bank->row (0, level)), 1.0e-6f);
}

TEST (WavetableBankBuilder, ThreeHundredFramesGiveTwoHundredFiftySix)
{
    std::vector<std::vector<float>> frames (300, std::vector<float>{ 0.0f, 1.0f });
    EXPECT_EQ (velmor::buildWavetableBank (frames, "many", false)->frameCount(), 256);
}

TEST (WavetableBankBuilder, PreserveAmplitudeKeepsTheScale)
{
    std::vector<float> frame (steps);
    for (int i = 0; i < steps; ++i)
        frame[static_cast<size_t> (i)] = static_cast<float> (0.25 * std::sin (2.0 * std::numbers::pi * i / steps));

    // The last argument decides the scale: true keeps the peak of 0.25, false raises the same
    // frame to 1.
    const auto kept = velmor::buildWavetableBank ({ frame }, "kept", true);
    const auto normalised = velmor::buildWavetableBank ({ frame }, "norm", false);
    EXPECT_NEAR (peakOf (kept->row (0, 10)), 0.25f, 1.0e-5f);
    EXPECT_NEAR (peakOf (normalised->row (0, 10)), 1.0f, 1.0e-6f);
}

TEST (WavetableBankBuilder, ShortFrameIsResampledWithWrapAround)
{
    // A 600-sample ramp: the last output steps interpolate back toward the first input sample.
    std::vector<float> ramp (600);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float> (i);

    std::vector<double> expected (steps);
    double mean = 0.0;
    for (int j = 0; j < steps; ++j)
    {
        // Each output step moves 600 / 2048 = 0.293 input samples, so step 1000 falls at 292.97,
        // between samples 292 and 293.
        const double x = j * 600.0 / steps;
        const auto i = static_cast<size_t> (x) % 600;
        // Sample 599 has sample 0 as its neighbour. Step 2047 falls at 599.707 and gives 599 *
        // 0.293 = 175.5, far below the top of the ramp.
        const auto k = (i + 1) % 600;
        expected[static_cast<size_t> (j)] = ramp[i] + (ramp[k] - ramp[i]) * (x - std::floor (x));
        // The mean is gathered because the bank's rows have no constant part; it is subtracted
        // before the comparison.
        mean += expected[static_cast<size_t> (j)] / steps;
    }

    const auto bank = velmor::buildWavetableBank ({ ramp }, "ramp", true);
    const float* full = bank->row (0, 10); // everything but the Nyquist bin
    for (const int j : { 0, 1000, 2040, 2047 })
        EXPECT_NEAR (full[j], expected[static_cast<size_t> (j)] - mean, 1.0) << j;
    // The interpolated values are about 351 at step 2046 and 175.5 at step 2047, a drop well
    // beyond 100. Holding the last sample instead of wrapping would give no drop.
    EXPECT_LT (full[2047], full[2046] - 100.0f); // the wrap back toward sample 0
}

TEST (TransformFft, RoundTripAndKernelSign)
{
    std::vector<std::complex<double>> data (8);
    data[1] = 1.0;
    velmor::transformFft (data, false);
    EXPECT_NEAR (data[2].real(), 0.0, 1.0e-12);
    EXPECT_NEAR (data[2].imag(), -1.0, 1.0e-12); // e^(-2 pi i 2 / 8) = -i
    // The inverse must also divide by the length: without that, data[1] would come back as 8.
    velmor::transformFft (data, true);
    EXPECT_NEAR (data[1].real(), 1.0, 1.0e-12);
    EXPECT_NEAR (std::abs (data[0]), 0.0, 1.0e-12);
}

TEST (WavetableLibraryCoreBank, FactoryCoreIsTheOneSharedCoreBank)
{
    VelmoraWavetableLibrary library;
    juce::String error;
    const auto first = library.loadBank ("factory:core", error, false);
    const auto second = library.loadBank ("factory:core", error, false);
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (error.isEmpty());
    // Pointers are compared, not contents: the library has to hand out the shared tables
    // themselves rather than a copy.
    EXPECT_EQ (first.get(), velmor::getFactoryCoreTables());
    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (first->frameCount(), 4);
}

} // namespace

namespace
{

// The right channel is the left at half amplitude, so a result that depends on the louder channel
// can be told from one that looks at the right alone.
velmor::SampleSourceData stereoData (int n)
{
    velmor::SampleSourceData data;
    data.sampleRate = 48000.0;
    data.channels[0].resize (static_cast<size_t> (n));
    data.channels[1].resize (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        data.channels[0][static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (0.01 * i));
        data.channels[1][static_cast<size_t> (i)] = static_cast<float> (0.25 * std::sin (0.01 * i));
    }
    return data;
}

TEST (SamplePlaybackBankBuilder, BuildsADisplayFrameAndTakesTheDataOver)
{
    auto data = stereoData (5000);
    data.settings.sampleRoot = 69;
    const auto bank = velmor::buildSamplePlaybackBank (std::move (data), "sample");
    ASSERT_NE (bank, nullptr);
    ASSERT_NE (bank->sampleData, nullptr);
    EXPECT_EQ (bank->frameCount(), 1);
    EXPECT_EQ (bank->name, "sample");
    // Root key 69 is 440 Hz in equal temperament.
    EXPECT_DOUBLE_EQ (bank->sampleData->rootFrequency, 440.0);
    // The gain is 1 / 0.5, from the left channel's peak; the right channel alone would give 4. The
    // tolerance allows for a sampled sine that just misses its crest.
    EXPECT_NEAR (bank->sampleData->gain, 2.0f, 1.0e-3f);
    EXPECT_EQ (bank->sampleData->spectralData, nullptr);
}

TEST (SamplePlaybackBankBuilder, RefusesBrokenData)
{
    struct Case
    {
        const char* label;
        void (*breakIt) (velmor::SampleSourceData&);
    };
    const Case cases[]{
        { "right channel one sample shorter", [] (velmor::SampleSourceData& d) { d.channels[1].pop_back(); } },
        { "one sample",
          [] (velmor::SampleSourceData& d)
          {
              d.channels[0].resize (1);
              d.channels[1].resize (1);
          } },
        { "zero rate", [] (velmor::SampleSourceData& d) { d.sampleRate = 0.0; } },
        { "instrument without zones", [] (velmor::SampleSourceData& d) { d.settings.sampleMode = 4; } },
        { "loop of one sample",
          [] (velmor::SampleSourceData& d)
          {
              velmor::SampleZone z;
              z.end = 100;
              z.loopStart = 10;
              z.loopEnd = 11;
              d.zones.push_back (z);
          } },
        { "grain slot past the end",
          [] (velmor::SampleSourceData& d)
          {
              d.settings.grainSlotCount = 1;
              d.settings.grainSlots[0].end = 1000000;
          } },
    };

    for (const auto& c : cases)
    {
        // Fresh data for each case, since the build takes the data over and one case's damage must
        // not reach the next.
        auto data = stereoData (1000);
        c.breakIt (data);
        EXPECT_EQ (velmor::buildSamplePlaybackBank (std::move (data), "x"), nullptr) << c.label;
    }
}

TEST (SamplePlaybackBankBuilder, ZoneHintsAndFlags)
{
    auto data = stereoData (1000);
    data.settings.selectRegionByMidiNote = true;
    velmor::SampleZone looped;
    looped.end = 1000;
    looped.loopStart = 100;
    looped.loopEnd = 900;
    // Far longer than the loop of 800 samples; the build shortens it to 400, half the loop, as
    // checked below.
    looped.crossfade = 5000;
    looped.sequenceLength = 2;
    looped.sequenceGroup = 3;
    looped.sequencePosition = 2;
    data.zones.push_back (looped);

    const auto bank = velmor::buildSamplePlaybackBank (std::move (data), "zones");
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->sampleData->zones[0].crossfade, 400);
    EXPECT_TRUE (bank->sampleData->hasSequences);
    EXPECT_FALSE (bank->sampleData->hasChokeGroups);
}

TEST (SpectralFrames, LongSampleKeepsAboutOneThousandHops)
{
    std::vector<float> samples (1000000, 0.0f);
    const auto frames = velmor::analyseSpectralFrames (samples, samples, 48000.0);
    // 1000000 / 1024 is 976.6, rounded up to 977. That hop fits 1023.5 times into the sample, and
    // 1025 frames cover it with both ends.
    EXPECT_EQ (frames->hopSize, 977);
    EXPECT_EQ (frames->frames.size(), 1025u);
    EXPECT_TRUE (frames->identicalChannels);
}

TEST (SpectralFrames, SineShowsItsFrequencyInItsBin)
{
    constexpr double rate = 48000.0;
    const double hz = 40.3 * rate / 2048.0; // between bins 40 and 41
    std::vector<float> left (8192);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = static_cast<float> (std::sin (2.0 * std::numbers::pi * hz * static_cast<double> (i) / rate));
    auto right = left;
    // One differing sample is enough to lose the identical-channels flag; left[0] is sin(0) = 0.
    right[0] = 0.5f;

    const auto frames = velmor::analyseSpectralFrames (left, right, rate);
    EXPECT_FALSE (frames->identicalChannels);
    // 8192 / 1024 would be a hop of only 8, so short samples meet a lower bound of 256.
    EXPECT_EQ (frames->hopSize, 256);
    const auto& frame = frames->frames[4];
    // The stored value is an estimate of the partial's frequency, 944.5 Hz, and not the centre of
    // bin 40, which is 937.5 Hz and would miss the tolerance.
    EXPECT_NEAR (frame[velmor::SpectralFrameData::frequencyOffset + 40], hz, 1.0);
    EXPECT_GT (frame[velmor::SpectralFrameData::magnitudeOffset + 40],
               frame[velmor::SpectralFrameData::magnitudeOffset + 60]);
}

} // namespace
