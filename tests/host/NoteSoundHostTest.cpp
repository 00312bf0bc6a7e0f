// A note played into the built Velmora.vst3 through JUCE's VST3 hosting,
// recorded and measured as a listener would: pitch, level and release.

#include "HostedPluginSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** Renders whole blocks, sending `midi` with the first one; returns the left channel. */
std::vector<float>
record (juce::AudioPluginInstance& instance, juce::MidiBuffer midi, int samples, std::vector<float>* right = nullptr)
{
    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int done = 0; done < samples; done += blockSize)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
        midi.clear();

        for (int i = 0; i < blockSize; ++i)
        {
            left.push_back (buffer.getSample (0, i));
            if (right != nullptr)
                right->push_back (buffer.getSample (1, i));
        }
    }

    return left;
}

double magnitudeAt (const std::vector<float>& x, double hz)
{
    return hosttest::magnitudeAt (x, hz, sampleRate);
}

/** The strongest partial between lowHz and highHz, refined by a parabola through the log magnitudes. */
double strongestPartialHz (const std::vector<float>& x, double lowHz, double highHz)
{
    constexpr double stepHz = 0.25;
    double bestHz = lowHz, best = -1.0;

    for (double hz = lowHz; hz <= highHz; hz += stepHz)
        if (const double m = magnitudeAt (x, hz); m > best)
            best = m, bestHz = hz;

    const double a = std::log (magnitudeAt (x, bestHz - stepHz));
    const double b = std::log (best);
    const double c = std::log (magnitudeAt (x, bestHz + stepHz));
    const double denominator = a - 2.0 * b + c;
    return denominator < 0.0 ? bestHz + 0.5 * stepHz * (a - c) / denominator : bestHz;
}

double rms (const std::vector<float>& x, size_t first, size_t count)
{
    double sum = 0.0;
    for (size_t i = first; i < first + count; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) count);
}

double cents (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

class HostedNote : public testing::Test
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

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedNote, A4SoundsAt440HzWithinACent)
{
    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    const auto sound = record (*instance, on, (int) sampleRate);

    // Skip the attack; measure half a second of the held note.
    const std::vector<float> held (sound.begin() + 12000, sound.begin() + 36000);
    ASSERT_GT (rms (held, 0, held.size()), 1.0e-3);
    EXPECT_NEAR (cents (strongestPartialHz (held, 400.0, 480.0), 440.0), 0.0, 1.0);
}

TEST_F (HostedNote, AHeldNoteSoundsAtTheLevelOfItsGainStages)
{
    // The default sound holds the four sources at -6 dB in the middle of the
    // vector pad (corner gain 0.5 each). The voice scales their sum by the
    // sustain level 0.75, the velocity 100/127 and the headroom 0.16 of a
    // voice with all four sources audible at full vector amount; the Clean
    // low-pass at 18 kHz passes the tone. Measured once and pinned to 0.1 dB.
    constexpr double expectedRms = 0.03878;
    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    const auto sound = record (*instance, on, (int) sampleRate);
    const double heldRms = rms (sound, 24000, 24000);
    EXPECT_NEAR (20.0 * std::log10 (heldRms / expectedRms), 0.0, 0.1) << "held rms " << heldRms;

    // Velocity scales the amplitude: 50 plays about 6 dB below 100.
    instance->reset();
    juce::MidiBuffer soft;
    soft.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    record (*instance, soft, (int) sampleRate * 2);
    juce::MidiBuffer quiet;
    quiet.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 50), 0);
    const auto softer = record (*instance, quiet, (int) sampleRate);
    EXPECT_NEAR (20.0 * std::log10 (rms (softer, 24000, 24000) / heldRms), 20.0 * std::log10 (50.0 / 100.0), 0.5);
}

TEST_F (HostedNote, EachNoteSoundsAtItsOwnPitch)
{
    for (int note : { 45, 57, 81 })
    {
        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        const auto sound = record (*instance, on, (int) sampleRate / 2);
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        record (*instance, off, (int) sampleRate * 2);

        const double expectedHz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        const std::vector<float> held (sound.begin() + 6000, sound.end());
        EXPECT_NEAR (cents (strongestPartialHz (held, expectedHz * 0.9, expectedHz * 1.1), expectedHz), 0.0, 1.0)
            << "note " << note;
    }
}

TEST_F (HostedNote, StopsAfterNoteOffAndRelease)
{
    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    const auto held = record (*instance, on, (int) sampleRate / 2);
    EXPECT_GT (rms (held, held.size() / 2, held.size() / 2), 1.0e-3);

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 69), 0);
    std::vector<float> right;
    const auto tail = record (*instance, off, (int) sampleRate * 4, &right);

    // The release dies away; the last second is silent on both sides.
    const size_t lastSecond = tail.size() - (size_t) sampleRate;
    for (size_t i = lastSecond; i < tail.size(); ++i)
    {
        ASSERT_LT (std::abs (tail[i]), 1.0e-6f) << "left sample " << i;
        ASSERT_LT (std::abs (right[i]), 1.0e-6f) << "right sample " << i;
    }
}

} // namespace
