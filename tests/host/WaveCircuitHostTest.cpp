// A Wave Circuit source played through the built Velmora.vst3 in JUCE's
// VST3 hosting: source A alone on the core sine table, its Wave Circuit
// switched on and set to amplitude modulation by the host, heard on a held
// A3 as a listener's analyser would see it; and the same design as the Lumen
// wavetable source, chosen by the synthesis core "Spectrum".

#include "HeldLineSpectrum.h"
#include "HostedPluginSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int a3 = 57;
constexpr double a3Hz = 220.0;
constexpr int fftSize = hosttest::lineSpectrumSize;
constexpr int attackSamples = 24000;
constexpr double binHz = sampleRate / fftSize;

class HostedWaveCircuit : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = hosttest::loadPrepared (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        for (const auto* name : { "OSC B Enabled", "OSC C Enabled", "OSC D Enabled" })
            ASSERT_TRUE (values.set (*instance, name, 0.0f)) << name;
        ASSERT_TRUE (values.set (*instance, "OSC1 Wavetable Position", 0.0f)); // the sine frame
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    std::vector<float> heldA3Spectrum()
    {
        const auto recording =
            hosttest::record (*instance, hosttest::noteOn (a3), attackSamples + fftSize, blockSize).left;
        return hosttest::heldLineSpectrum (recording, attackSamples);
    }

    double lineAt (const std::vector<float>& spectrum, double hz) const
    {
        return hosttest::lineAt (spectrum, hz, binHz);
    }

    hosttest::PlainValues values;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedWaveCircuit, AmplitudeModulationAFifthUpRecordsTheCarrierAndBothSideLines)
{
    ASSERT_TRUE (values.set (*instance, "OSC 1 Wave Circuit", 1.0f));
    ASSERT_TRUE (values.set (*instance, "OSC 1 Wave Circuit MOD TYPE", 2.0f));
    ASSERT_TRUE (values.set (*instance, "OSC 1 Wave Circuit FREQ MOD", 0.5f));
    ASSERT_TRUE (values.set (*instance, "OSC 1 Wave Circuit MOD COARSE", 7.0f));
    const auto spectrum = heldA3Spectrum();

    const double carrier = lineAt (spectrum, a3Hz);
    ASSERT_GT (carrier, 1.0);
    const double modulator = a3Hz * std::exp2 (7.0 / 12.0); // 329.6 Hz
    // Each side line carries a quarter of the amplitude against the carrier's half.
    EXPECT_GT (hosttest::decibels (lineAt (spectrum, modulator - a3Hz) / carrier), -9.0) << "109.6 Hz";
    EXPECT_GT (hosttest::decibels (lineAt (spectrum, modulator + a3Hz) / carrier), -9.0) << "549.6 Hz";
    EXPECT_LT (hosttest::decibels (lineAt (spectrum, modulator) / carrier), -40.0) << "no modulator line";
}

TEST_F (HostedWaveCircuit, WithoutModulationTheSineHasNoSideLines)
{
    ASSERT_TRUE (values.set (*instance, "OSC 1 Wave Circuit", 1.0f));
    const auto spectrum = heldA3Spectrum();
    const double carrier = lineAt (spectrum, a3Hz);
    ASSERT_GT (carrier, 1.0);
    const double modulator = a3Hz * std::exp2 (7.0 / 12.0);
    EXPECT_LT (hosttest::decibels (lineAt (spectrum, modulator - a3Hz) / carrier), -40.0);
    EXPECT_LT (hosttest::decibels (lineAt (spectrum, modulator + a3Hz) / carrier), -40.0);
}

TEST_F (HostedWaveCircuit, TheSpectrumCorePlaysTheLumenWavetableWithItsKeyFollow)
{
    // KEY FOLLOW 0 plays every note at middle C's pitch: A3 sounds 261.6 Hz.
    ASSERT_TRUE (values.set (*instance, "OSC 1 Synthesis Core", 2.0f)); // "Spectrum"
    ASSERT_TRUE (values.set (*instance, "OSC 1 Wave Circuit KEY FOLLOW", 0.0f));
    const auto spectrum = heldA3Spectrum();
    const double middleC = a3Hz * std::exp2 (3.0 / 12.0);
    const double carrier = lineAt (spectrum, middleC);
    ASSERT_GT (carrier, 1.0) << "the Lumen wavetable sounds";
    EXPECT_LT (hosttest::decibels (lineAt (spectrum, a3Hz) / carrier), -40.0) << "not at the note's own pitch";
    for (const int n : { 2, 3, 4, 5 })
        EXPECT_LT (hosttest::decibels (lineAt (spectrum, n * middleC) / carrier), -40.0)
            << "the sine frame, harmonic " << n;
}

TEST_F (HostedWaveCircuit, TheLumenWavetableTakesTheWaveCircuitControls)
{
    ASSERT_TRUE (values.set (*instance, "OSC 1 Synthesis Core", 2.0f));
    ASSERT_TRUE (values.set (*instance, "OSC 1 Wave Circuit MOD TYPE", 2.0f));
    ASSERT_TRUE (values.set (*instance, "OSC 1 Wave Circuit FREQ MOD", 0.5f));
    ASSERT_TRUE (values.set (*instance, "OSC 1 Wave Circuit MOD COARSE", 7.0f));
    const auto spectrum = heldA3Spectrum();

    const double carrier = lineAt (spectrum, a3Hz);
    ASSERT_GT (carrier, 1.0);
    const double modulator = a3Hz * std::exp2 (7.0 / 12.0);
    EXPECT_GT (hosttest::decibels (lineAt (spectrum, modulator - a3Hz) / carrier), -9.0) << "109.6 Hz";
    EXPECT_GT (hosttest::decibels (lineAt (spectrum, modulator + a3Hz) / carrier), -9.0) << "549.6 Hz";
    EXPECT_LT (hosttest::decibels (lineAt (spectrum, modulator) / carrier), -40.0) << "no modulator line";
}

} // namespace
