/*
 * Checks how a plain run of samples is divided into wavetable frames. Detection guesses a layout
 * from the audio alone, extraction cuts frames by such a layout, and a separate check accepts or
 * refuses a layout stated by the caller. The extraction tests either take the detected layout or
 * fill one in by hand, so a change in detection can also fail the sampled audio test. Signals are
 * built so that a sample's value shows where it came from or how it repeats.
 */
#include "library/WavetableLayout.h"
#include "library/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

struct DetectionCase
{
    const char* label;
    int samples;
    int period;
    int frameSize;
    // Uncapped count: 300 here still means only 256 extracted frames.
    int sourceFrames;
    float confidence; // negative: not checked
    bool exactFit;
    bool sampledAudio;
};

class WavetableLayoutDetectionTest : public ::testing::TestWithParam<DetectionCase>
{
};

TEST_P (WavetableLayoutDetectionTest, DetectsLayout)
{
    const auto& c = GetParam();
    // The period only shapes the signal; detection receives the samples and nothing else, so it
    // has to find the frame size itself.
    const auto layout = velmor::detectWavetableLayout (velmor::test::sawSignal (c.samples, c.period));

    EXPECT_EQ (layout.frameSize, c.frameSize);
    EXPECT_EQ (layout.sourceFrames, c.sourceFrames);
    // At most 256 frames are used, while sourceFrames keeps the full count for extraction to
    // spread over.
    EXPECT_EQ (layout.frames, std::min (c.sourceFrames, 256));
    EXPECT_EQ (layout.exactFit, c.exactFit);
    EXPECT_EQ (layout.sampledAudio, c.sampledAudio);
    if (c.confidence >= 0.0f)
        EXPECT_FLOAT_EQ (layout.confidence, c.confidence);
}

// The odd rows: 4096 samples holding two 2048 cycles still count as one frame, and 100 samples
// become a single frame of their own length with no confidence. 3000 samples leave 952 over one
// 2048 frame and stay a wavetable, but 4500 leave 404 over two and are taken as a recording.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    WavetableLayoutDetectionTest,
    ::testing::Values (DetectionCase{ "single cycle 2048", 2048, 2048, 2048, 1, 0.92f, true, false },
                       DetectionCase{ "single cycle 128", 128, 128, 128, 1, 0.92f, true, false },
                       DetectionCase{ "4096 is one cycle", 4096, 2048, 4096, 1, 0.92f, true, false },
                       DetectionCase{ "below every size", 100, 100, 100, 1, 0.0f, true, false },
                       DetectionCase{ "one frame with a remainder", 3000, 2048, 2048, 1, -1.0f, false, false },
                       DetectionCase{ "recording", 4500, 2048, 2048, 3, 0.0f, false, true },
                       DetectionCase{ "64 frames of 2048", 64 * 2048, 2048, 2048, 64, -1.0f, true, false },
                       DetectionCase{ "300 frames of 1024", 300 * 1024, 1024, 1024, 300, -1.0f, true, false }),
    [] (const auto& info) {
        // GoogleTest allows no spaces in parameter names, so "single cycle 2048" becomes
        // "singlecycle2048". Labels must stay distinct after this.
        return juce::String (info.param.label).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789").toStdString();
    });

// Empty input reports one source frame, not zero, and a confidence of 0 marks that nothing was
// detected.
TEST (WavetableLayout, EmptyAudioKeepsDefaults)
{
    const auto layout = velmor::detectWavetableLayout ({});
    EXPECT_EQ (layout.frameSize, 2048);
    EXPECT_EQ (layout.sourceFrames, 1);
    EXPECT_FLOAT_EQ (layout.confidence, 0.0f);
    EXPECT_FLOAT_EQ (layout.score, 1.0f);
}

TEST (WavetableLayout, RemainderLimitOfTwelvePercent)
{
    // With 1024-sample frames, 122 samples over keep the candidate; 123 skip it.
    const auto kept = velmor::detectWavetableLayout (velmor::test::sawSignal (4 * 1024 + 122, 1024));
    // Twelve percent of 1024 is 122.88, so the limit falls between these two whole sample counts.
    EXPECT_EQ (kept.frameSize, 1024);
    EXPECT_EQ (kept.sourceFrames, 4);

    const auto skipped = velmor::detectWavetableLayout (velmor::test::sawSignal (4 * 1024 + 123, 1024));
    EXPECT_NE (skipped.frameSize, 1024);
}

TEST (WavetableLayout, ExtractsSampledAudioFramesSpreadAndWindowed)
{
    // A ramp from 1 upwards: each value is its position plus one, so a frame's content reveals its
    // start.
    std::vector<float> samples (4500, 1.0f);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 1.0f + (float) i;

    const auto layout = velmor::detectWavetableLayout (samples);
    ASSERT_TRUE (layout.sampledAudio);
    const auto frames = velmor::extractWavetableFrames (samples, layout);
    ASSERT_EQ (frames.size(), 3u);

    // Three 2048-sample frames overlap to cover 4500 samples: the last starts at 4500 - 2048 =
    // 2452 and the middle one at half of that.
    const int starts[] = { 0, 1226, 2452 };
    for (size_t f = 0; f < 3; ++f)
    {
        ASSERT_EQ (frames[f].size(), 2048u);
        EXPECT_FLOAT_EQ (frames[f][0], 0.0f); // the Hann window starts at zero
        const auto middle = 1023;
        const auto window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * middle / 2047.0);
        // The window is almost 1 here, so the frames give about 1024, 2250 and 3476. A start off
        // by one sample would miss by about 1, far beyond the tolerance.
        EXPECT_NEAR (frames[f][(size_t) middle], (float) ((1.0 + starts[f] + middle) * window), 1.0e-2) << f;
    }
}

TEST (WavetableLayout, ExtractionPicksSpreadSourceFramesAndPadsShortAudio)
{
    velmor::WavetableLayout layout;
    layout.frameSize = 4;
    layout.sourceFrames = 300;
    layout.frames = 256;
    // 300 frames of 4 samples, each filled with its own frame number, so the first sample names
    // the source frame picked. Output 3 maps to 299 * 3 / 255 = 3.52 and takes frame 4, skipping
    // 3; output 255 takes the last, 299.
    std::vector<float> samples (1200);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) (i / 4);

    const auto frames = velmor::extractWavetableFrames (samples, layout);
    ASSERT_EQ (frames.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_FLOAT_EQ (frames[(size_t) i][0], (float) std::lround (299.0 * i / 255.0)) << i;

    velmor::WavetableLayout padded;
    padded.frameSize = 8;
    padded.sourceFrames = 2;
    padded.frames = 2;
    const auto shortFrames = velmor::extractWavetableFrames ({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, padded);
    ASSERT_EQ (shortFrames.size(), 2u);
    // Two frames of 8 need 16 samples and only 10 exist; the last sample is repeated rather than
    // filling with zeros, which would add a jump.
    EXPECT_EQ (shortFrames[1], (std::vector<float>{ 9, 10, 10, 10, 10, 10, 10, 10 }));
}

TEST (WavetableLayout, DeclaredLayoutCheck)
{
    const std::vector<float> table (4 * 64, 0.25f);
    const auto valid = velmor::checkDeclaredLayout (table, 64, 4);
    ASSERT_TRUE (valid.valid);
    EXPECT_EQ (valid.layout.frameSize, 64);
    EXPECT_EQ (valid.layout.frames, 4);
    EXPECT_FLOAT_EQ (valid.layout.confidence, 1.0f);

    auto withNan = table;
    withNan[17] = std::numeric_limits<float>::quiet_NaN();

    // These 192 samples match 48 * 4 exactly, so the frame size itself is what gets refused. The
    // 131072 and 257-frame buffers match their declared layouts in the same way.
    EXPECT_FALSE (velmor::checkDeclaredLayout (std::vector<float> (48 * 4), 48, 4).valid);
    EXPECT_FALSE (velmor::checkDeclaredLayout (std::vector<float> (131072), 131072, 1).valid);
    EXPECT_FALSE (velmor::checkDeclaredLayout (table, 256, 0).valid);
    EXPECT_FALSE (velmor::checkDeclaredLayout (std::vector<float> (257 * 32), 32, 257).valid);
    // 64 * 3 is 192, but the table holds 256 samples: a declared layout must account for all of
    // them.
    EXPECT_FALSE (velmor::checkDeclaredLayout (table, 64, 3).valid);
    EXPECT_FALSE (velmor::checkDeclaredLayout (withNan, 64, 4).valid);
}

TEST (WavetableLayout, LagCorrelationOfPeriodicAndSilentAudio)
{
    const auto sine = [] (int length, double period)
    {
        std::vector<float> s ((size_t) length);
        for (int i = 0; i < length; ++i)
            s[(size_t) i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / period);
        return s;
    };

    EXPECT_NEAR (velmor::lagCorrelation (sine (2048, 512.0), 512, 2048, 1), 1.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (velmor::lagCorrelation (sine (2048, 1024.0), 512, 2048, 1), 0.0f); // anti-phase clamps to 0
    // Silence has no energy to normalise by; the result must be 0, not NaN.
    EXPECT_FLOAT_EQ (velmor::lagCorrelation (std::vector<float> (2048), 512, 2048, 1), 0.0f);
    // A lag of zero gives 0, although a signal matches itself perfectly there.
    EXPECT_FLOAT_EQ (velmor::lagCorrelation (sine (2048, 512.0), 0, 2048, 1), 0.0f);
}

} // namespace
