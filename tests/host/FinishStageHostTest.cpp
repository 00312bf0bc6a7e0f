// The output finish and the routed master level of the built Velmora.vst3,
// measured from its audio: width 0 folds the stereo image to mono, density
// drives a loud sine into odd harmonics, and LFO 1 routed to the master gain
// moves the level at the LFO's rate until the route goes.

#include "HeldLineSpectrum.h"
#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int a3 = 57;
constexpr double a3Hz = 220.0;
constexpr int attackSamples = 24000; // the envelopes settle within half a second
constexpr int fftSize = hosttest::lineSpectrumSize;
constexpr double binHz = sampleRate / fftSize;
constexpr float voltageEngine = 6.0f; ///< "OSC 1 Extended Engine": the Voltage engine
constexpr float sineShape = 3.0f;     ///< "OSC A Source Shape": sine
constexpr float lfo1Source = 1.0f;
constexpr float masterGainDestination = 369.0f;

double rms (const std::vector<float>& x, size_t first, size_t last)
{
    double sum = 0.0;
    for (size_t i = first; i < last; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / static_cast<double> (last - first));
}

class HostedFinish : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = hosttest::loadBundle (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        hosttest::restoreLayoutSound (*instance); // no start-up route moves what is measured
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    void set (std::initializer_list<std::pair<const char*, float>> settings)
    {
        for (const auto& [name, plain] : settings)
            ASSERT_TRUE (values.set (*instance, name, plain)) << name;
    }

    hosttest::Recording hold (int note, int samples)
    {
        return hosttest::record (*instance, hosttest::noteOn (note), samples, blockSize);
    }

    hosttest::Recording more (int samples) { return hosttest::record (*instance, {}, samples, blockSize); }

    hosttest::PlainValues values;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

double largestSideDifference (const hosttest::Recording& r, size_t first)
{
    double d = 0.0;
    for (size_t i = first; i < r.left.size(); ++i)
        d = std::max (d, static_cast<double> (std::abs (r.left[i] - r.right[i])));
    return d;
}

TEST_F (HostedFinish, WidthZeroMakesLeftEqualRight)
{
    // A stereo sound: two sources panned apart.
    set ({ { "OSC1 Pan", -80.0f }, { "OSC2 Pan", 80.0f } });
    const auto wide = hold (a3, attackSamples);
    const double peak = rms (wide.left, attackSamples / 2, wide.left.size()) + 1.0e-9;
    ASSERT_GT (largestSideDifference (wide, attackSamples / 2), 0.05 * peak) << "the sound is stereo";

    set ({ { "Finish Enabled", 1.0f }, { "Finish Width", 0.0f } });
    more (attackSamples / 2); // the 25 ms fade-in and the width ramp are long over
    const auto narrow = more (attackSamples);
    ASSERT_GT (rms (narrow.left, 0, narrow.left.size()), 0.1 * peak) << "the note still sounds";
    EXPECT_LT (largestSideDifference (narrow, 0), 1.0e-6);
}

TEST_F (HostedFinish, FullDensityRaisesTheThirdHarmonicOfALoudSine)
{
    // Eight voices of one sine in phase (one a channel) make it loud at the
    // finish while each voice stays in its clean range.
    set ({ { "OSC 1 Extended Engine", voltageEngine },
           { "OSC A Source Shape", sineShape },
           { "OSC A Wave", 0.0f },
           { "OSC1 Level", -6.0f },
           { "OSC B Enabled", 0.0f },
           { "OSC C Enabled", 0.0f },
           { "OSC D Enabled", 0.0f },
           { "Finish Enabled", 1.0f },
           { "Finish Gain Match", 0.0f } });
    juce::MidiBuffer unison;
    for (int channel = 1; channel <= 8; ++channel)
        unison.addEvent (juce::MidiMessage::noteOn (channel, a3, (juce::uint8) 100), 0);

    const auto cleanSound = hosttest::record (*instance, unison, attackSamples + fftSize, blockSize);
    const auto clean = hosttest::heldLineSpectrum (cleanSound.left, attackSamples);
    const double cleanFundamental = hosttest::lineAt (clean, a3Hz, binHz);
    ASSERT_GT (cleanFundamental, 0.5) << "the sine sounds";
    const double cleanThird = hosttest::decibels (hosttest::lineAt (clean, 3.0 * a3Hz, binHz) / cleanFundamental);

    set ({ { "Finish Density", 100.0f } });
    more (attackSamples / 2);
    const auto driven = hosttest::heldLineSpectrum (more (fftSize).left, 0);
    const double drivenThird =
        hosttest::decibels (hosttest::lineAt (driven, 3.0 * a3Hz, binHz) / hosttest::lineAt (driven, a3Hz, binHz));

    // Measured: about -47 dB clean, -21 dB driven.
    EXPECT_LT (cleanThird, -40.0);
    EXPECT_GT (drivenThird, -30.0);
    EXPECT_GT (drivenThird, cleanThird + 15.0);
}

TEST_F (HostedFinish, Lfo1OnTheMasterGainMovesTheLevelAtItsRateAndTheSetLevelReturns)
{
    constexpr float rateHz = 2.0f;
    constexpr int windowSamples = 480; // 10 ms envelope windows
    const auto envelope = [] (const std::vector<float>& x)
    {
        std::vector<double> track;
        for (size_t start = 0; start + windowSamples <= x.size(); start += windowSamples)
            track.push_back (rms (x, start, start + windowSamples));
        return track;
    };

    hold (a3, attackSamples);
    const auto before = more (24000);
    const double setLevel = rms (before.left, 0, before.left.size());
    ASSERT_GT (setLevel, 1.0e-3) << "the note sounds";

    set ({ { "LFO 1 Scope", 0.0f }, // one LFO for the instrument: the master gain is not a voice's
           { "LFO 1 Rate", rateHz },
           { "Mod 1 Source", lfo1Source },
           { "Mod 1 Synth Target V2", masterGainDestination },
           { "Mod 1 Amount", 50.0f } });
    const auto track = envelope (more (96000).left);
    const auto [low, high] = std::minmax_element (track.begin() + 10, track.end());
    EXPECT_GT (*high / *low, 4.0) << "the level swings by well over 12 dB";
    EXPECT_NEAR (hosttest::strongestSwingHz (track, 0.3, 10.0, sampleRate / windowSamples), rateHz, 0.25);

    set ({ { "Mod 1 Amount", 0.0f } });
    more (4800);
    const auto after = more (24000);
    EXPECT_NEAR (rms (after.left, 0, after.left.size()) / setLevel, 1.0, 0.03);
}

} // namespace
