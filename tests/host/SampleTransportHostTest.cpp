// Time and spectral playback of a sample (a WAV with its settings file and
// spectral analysis in a temporary library root) chosen for source A through
// the state block of the built Velmora.vst3, measured from the rendered
// audio: the spectral scan at half speed keeps the sample's length apart from
// its pitch, a forward loop sounds past the sample and a one-shot ends with it.

#include "HeldNoteSpectrum.h"
#include "HostedPluginSupport.h"
#include "RecordedSample.h"
#include "library/LibraryTestSupport.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using namespace hosttest;

using recorded::blockSize;
using recorded::rate;
using recorded::sine;
using recorded::sineHz;
constexpr int rootKey = 60;
constexpr int octaveUp = 72;
constexpr float timePlayback = 1.0f;
constexpr float spectralPlayback = 2.0f;
constexpr float oneShot = 0.0f;
constexpr float forward = 1.0f;

using recorded::prominence;
using recorded::rms;
using recorded::slice;

class HostedSampleTransport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.wavetables().createDirectory();
        const auto wav = root.wavetables().getChildFile ("Scan.wav");
        ASSERT_TRUE (velmor::test::writeMonoWav (wav, sine(), rate));
        ASSERT_TRUE (
            wav.withFileExtension ("velmorawt")
                .replaceWithText (R"(<VelmoraWavetable sampleMode="1" sampleRoot="60" spectralAnalysis="1"/>)"));
    }

    /** A fresh instance playing the sample on source A alone, with parameters set through the host. */
    std::unique_ptr<juce::AudioPluginInstance> instance (const std::vector<std::pair<const char*, float>>& values)
    {
        return recorded::sourceAInstance (reference, "user:Scan.wav", values);
    }

    velmor::test::ScopedLibraryRoot root;
    VelmoraAudioProcessor reference;
};

struct SpectralCase
{
    std::string name;
    int key;
    double hz;
};

class HostedSpectralScan : public HostedSampleTransport, public ::testing::WithParamInterface<SpectralCase>
{
};

TEST_P (HostedSpectralScan, HalfSpeedSoundsThePitchOfTheKeyForTwoSeconds)
{
    const auto& c = GetParam();
    auto plugin = instance ({ { "osc1VectorPlaybackV90", spectralPlayback },
                              { "osc1VectorLoopModeV90", oneShot },
                              { "osc1VectorScanRateV90", 50.0f } });
    ASSERT_NE (plugin, nullptr);

    const auto held = record (*plugin, noteOn (c.key), (int) (3.0 * rate), blockSize).left;
    const auto early = slice (held, 0.2, 0.9);
    const auto late = slice (held, 1.2, 1.8);
    ASSERT_GT (rms (early), 1.0e-3);
    EXPECT_GT (rms (late), 0.3 * rms (early)) << "still sounding well past the sample's one second";
    for (const auto* part : { &early, &late })
        EXPECT_GT (prominence (*part, c.hz, 150.0), 20.0) << c.hz;
    EXPECT_LT (rms (slice (held, 2.4, 3.0)), 0.01 * rms (early)) << "silent once the scan has passed the end";
}

INSTANTIATE_TEST_SUITE_P (Keys,
                          HostedSpectralScan,
                          ::testing::Values (SpectralCase{ "atTheRoot", rootKey, sineHz },
                                             SpectralCase{ "anOctaveUp", octaveUp, 2.0 * sineHz }),
                          [] (const auto& info) { return info.param.name; });

TEST_F (HostedSampleTransport, TimePlaybackForwardLoopsPastTheSampleAndOneShotEndsWithIt)
{
    struct Case
    {
        const char* name;
        float loopMode;
        bool soundsLate;
    };
    for (const auto& c : { Case{ "forward", forward, true }, Case{ "oneShot", oneShot, false } })
    {
        auto plugin = instance ({ { "osc1VectorPlaybackV90", timePlayback },
                                  { "osc1VectorLoopModeV90", c.loopMode },
                                  { "osc1VectorLoopEndV90", 100.0f } });
        ASSERT_NE (plugin, nullptr) << c.name;

        const auto held = record (*plugin, noteOn (rootKey), (int) (2.0 * rate), blockSize).left;
        const auto early = slice (held, 0.1, 0.9);
        const auto late = slice (held, 1.2, 2.0);
        ASSERT_GT (rms (early), 1.0e-3) << c.name;
        EXPECT_GT (prominence (early, sineHz, 150.0), 20.0) << c.name;
        if (c.soundsLate)
        {
            EXPECT_GT (rms (late), 0.5 * rms (early)) << c.name;
            EXPECT_GT (prominence (late, sineHz, 150.0), 20.0) << c.name;
        }
        else
            EXPECT_LT (rms (late), 1.0e-3 * rms (early)) << c.name;
    }
}

} // namespace
