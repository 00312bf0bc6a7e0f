// The voice's generated sources and its source graph heard through the built
// Velmora.vst3: an excitation stage's struck bar, the noise colours and a
// source routed past the filters, each measured from the rendered audio.

#include "HeldNoteSpectrum.h"
#include "HostedPluginSupport.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using hosttest::setThroughHost;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int a4 = 69;

class GeneratedSourcesHost : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = hosttest::loadBundle (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    void set (const char* id, float plain) { ASSERT_TRUE (setThroughHost (*instance, reference, id, plain)) << id; }

    /** Only the generated sources sound: the four oscillators off. */
    void silenceOscillators()
    {
        for (const char* id : { "osc1Enabled", "osc2Enabled", "osc3Enabled", "osc4Enabled" })
            set (id, 0.0f);
    }

    /** A held note's left channel after `skip` samples, `samples` long. */
    std::vector<float> hold (int note, int skip, int samples)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        std::vector<float> left;
        for (int done = 0; done < skip + samples; done += blockSize)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
            midi.clear();
            if (done >= skip)
                left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        // Release and let the voice fall silent for the next recording.
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        for (int done = 0; done < 3 * static_cast<int> (sampleRate); done += blockSize)
        {
            buffer.clear();
            instance->processBlock (buffer, off);
            off.clear();
        }
        return left;
    }

    VelmoraAudioProcessor reference;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

double magnitudeAt (const std::vector<float>& x, double hz)
{
    return hosttest::magnitudeAt (x, hz, sampleRate);
}

/** Mean power of a recording over an octave band, sampled at 64 frequencies. */
double bandPower (const std::vector<float>& x, double lowHz)
{
    constexpr int points = 64;
    double sum = 0.0;
    for (int k = 0; k < points; ++k)
    {
        const double m = magnitudeAt (x, lowHz * std::exp2 ((k + 0.5) / points));
        sum += m * m;
    }
    return sum / points;
}

TEST_F (GeneratedSourcesHost, StruckBarExciterSoundsItsInharmonicPartials)
{
    silenceOscillators();
    set ("excitation1EnabledV23", 1.0f);
    set ("excitation1P1V23", 2.0f);    // struck bar
    set ("excitation1P7V23", 5000.0f); // a long decay
    set ("excitation1P18V23", 3.0f);   // direct, past the filters
    const auto x = hold (a4, 2400, 16384);

    const double gap = magnitudeAt (x, 800.0);
    for (const double hz : { 440.0, 1212.64, 2377.76 })
    {
        const double peak = magnitudeAt (x, hz);
        EXPECT_GT (peak, 10.0 * gap) << hz << " Hz";
        // A peak: above its neighbours 40 Hz either side.
        EXPECT_GT (peak, 4.0 * magnitudeAt (x, hz - 40.0)) << hz << " Hz";
        EXPECT_GT (peak, 4.0 * magnitudeAt (x, hz + 40.0)) << hz << " Hz";
    }
    // Not a harmonic series: nothing at the second and third harmonics.
    EXPECT_GT (magnitudeAt (x, 1212.64), 10.0 * magnitudeAt (x, 880.0));
    EXPECT_GT (magnitudeAt (x, 1212.64), 10.0 * magnitudeAt (x, 1320.0));
}

TEST_F (GeneratedSourcesHost, PinkNoiseFallsThreeDecibelsPerOctaveAgainstWhite)
{
    silenceOscillators();
    set ("noiseEnabled", 1.0f);
    set ("noiseGain", -6.0f);

    set ("noiseType", 0.0f);
    const auto white = hold (a4, 4800, 48000);
    set ("noiseType", 1.0f);
    const auto pink = hold (a4, 4800, 48000);

    // Three octaves apart: 375..750 Hz against 3..6 kHz.
    const double whiteTilt = 10.0 * std::log10 (bandPower (white, 3000.0) / bandPower (white, 375.0));
    const double pinkTilt = 10.0 * std::log10 (bandPower (pink, 3000.0) / bandPower (pink, 375.0));
    const double steeperPerOctave = (whiteTilt - pinkTilt) / 3.0;
    EXPECT_NEAR (steeperPerOctave, 3.0, 1.0) << "white " << whiteTilt << " dB, pink " << pinkTilt << " dB";
}

TEST_F (GeneratedSourcesHost, SourceRoutedDirectSkipsTheClosedFilter)
{
    constexpr int a3 = 57;
    constexpr double a3Hz = 220.0;
    constexpr double eighthHarmonic = 8.0 * a3Hz;
    set ("filterCutoffHz", 200.0f);

    const auto brightness = [] (const std::vector<float>& x)
    { return magnitudeAt (x, eighthHarmonic) / magnitudeAt (x, a3Hz); };

    const auto filtered = hold (a3, 4800, 16384);
    set ("audioGraphEnabled", 1.0f);
    set ("audioGraphNode0Destination", 2.0f); // OSC 1: "Direct"
    const auto direct = hold (a3, 4800, 16384);

    ASSERT_GT (magnitudeAt (direct, a3Hz), 0.0);
    EXPECT_GT (brightness (direct), 10.0 * brightness (filtered))
        << "closing filter 1 darkens OSC 1 only while it goes through the filter";
}

} // namespace
