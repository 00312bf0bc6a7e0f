#pragma once

// A held note recorded from a hosted instance and the harmonic content of the
// recording: what the end-to-end wavetable tests compare with the tables they chose.

#include "HostedPluginSupport.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace hosttest
{

inline constexpr double heldNoteSampleRate = 48000.0;
inline constexpr int heldNoteBlockSize = 256;
/** A3: its harmonics fall well below the band limits of every table level it plays. */
inline constexpr int heldNote = 57;
inline constexpr double heldNoteHz = 220.0;
inline constexpr int measuredHarmonics = 6;

using HarmonicRatios = std::array<double, measuredHarmonics + 1>;

/** A layout parameter set to a plain value through the hosted instance; false when there is none. */
inline bool setThroughHost (juce::AudioPluginInstance& instance,
                            const VelmoraAudioProcessor& reference,
                            const char* id,
                            float plain)
{
    const int position = reference.findParameterIndex (id);
    const auto* ranged =
        position >= 0 ? dynamic_cast<const juce::RangedAudioParameter*> (reference.getParameters()[position]) : nullptr;
    if (ranged == nullptr)
        return false;

    instance.getParameters()[position]->setValueNotifyingHost (ranged->convertTo0to1 (plain));
    return true;
}

/** A fresh, prepared instance whose state block chose `bankId` for source A
    with the other three sources silenced and the voices in Mono; null when
    the bundle does not load. */
inline std::unique_ptr<juce::AudioPluginInstance> soloSourceAInstance (const VelmoraAudioProcessor& reference,
                                                                       const juce::String& bankId,
                                                                       double sampleRate,
                                                                       int blockSize)
{
    auto source = loadBundle (sampleRate, blockSize);
    if (source == nullptr)
        return nullptr;
    for (const char* id : { "osc2Gain", "osc3Gain", "osc4Gain" })
        EXPECT_TRUE (setThroughHost (*source, reference, id, -100.0f)) << id;
    EXPECT_TRUE (setThroughHost (*source, reference, "voiceMode", 1.0f));
    const auto state =
        stateEditedBy (*source, [&] (juce::XmlElement& xml) { xml.setAttribute ("oscAWavetableId", bankId); });
    EXPECT_GT (state.getSize(), 0u);

    auto loaded = loadBundle (sampleRate, blockSize);
    if (loaded == nullptr)
        return nullptr;
    loaded->setStateInformation (state.getData(), (int) state.getSize());
    const auto restored = pluginStateOf (*loaded);
    EXPECT_NE (restored, nullptr);
    if (restored != nullptr)
        EXPECT_EQ (restored->getStringAttribute ("oscAWavetableId"), bankId);
    loaded->setPlayConfigDetails (0, 2, sampleRate, blockSize);
    loaded->prepareToPlay (sampleRate, blockSize);
    return loaded;
}

/** A held note, recorded on the left channel after its attack. */
inline std::vector<float> recordHeldNote (juce::AudioPluginInstance& instance)
{
    constexpr int blocks = 120;
    constexpr size_t settledSamples = 9600;
    instance.setPlayConfigDetails (0, 2, heldNoteSampleRate, heldNoteBlockSize);
    instance.prepareToPlay (heldNoteSampleRate, heldNoteBlockSize);

    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, heldNoteBlockSize);

    for (int block = 0; block < blocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, heldNote, (juce::uint8) 100), 0);

        buffer.clear();
        instance.processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + heldNoteBlockSize);
    }

    instance.releaseResources();
    return { left.begin() + (std::ptrdiff_t) settledSamples, left.end() };
}

/** The magnitudes of harmonics 1.. of a recording relative to its fundamental. */
inline HarmonicRatios harmonicRatios (const std::vector<float>& x)
{
    HarmonicRatios ratios{};
    const double fundamental = magnitudeAt (x, heldNoteHz, heldNoteSampleRate);
    for (int h = 1; h <= measuredHarmonics; ++h)
        ratios[(size_t) h] = magnitudeAt (x, heldNoteHz * h, heldNoteSampleRate) / fundamental;
    return ratios;
}

/** The same for one cycle of a table: the harmonics of its discrete Fourier transform. */
inline HarmonicRatios cycleHarmonicRatios (const float* cycle, int length)
{
    HarmonicRatios ratios{};
    std::array<double, measuredHarmonics + 1> magnitude{};

    for (int h = 1; h <= measuredHarmonics; ++h)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double phase = 2.0 * std::numbers::pi * h * i / length;
            re += cycle[i] * std::cos (phase);
            im -= cycle[i] * std::sin (phase);
        }
        magnitude[(size_t) h] = std::sqrt (re * re + im * im);
    }

    for (int h = 1; h <= measuredHarmonics; ++h)
        ratios[(size_t) h] = magnitude[(size_t) h] / magnitude[1];
    return ratios;
}

inline double rmsOf (const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float sample : x)
        sum += (double) sample * sample;
    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

} // namespace hosttest
