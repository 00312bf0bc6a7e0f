#pragma once

// What the hosted sample tests share at 48 kHz: the 500 Hz test sine, an
// instance playing a library entry on source A alone, and the measures of a
// recording: a time slice, its RMS and how far one frequency stands above its
// neighbours.

#include "HeldNoteSpectrum.h"
#include "HostedPluginSupport.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace hosttest::recorded
{

inline constexpr double rate = 48000.0;
inline constexpr int blockSize = 256;
inline constexpr double sineHz = 500.0;

/** One second of a 500 Hz sine at half scale. */
inline std::vector<float> sine()
{
    std::vector<float> x ((size_t) rate);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.5 * std::sin (2.0 * std::numbers::pi * sineHz * (double) i / rate));
    return x;
}

/** A fresh instance of the bundle playing the library entry on source A
    alone (the other sources at -100 dB), with parameters set through the
    host and the state carried over, prepared at 48 kHz. */
inline std::unique_ptr<juce::AudioPluginInstance>
sourceAInstance (VelmoraAudioProcessor& reference,
                 const juce::String& entry,
                 const std::vector<std::pair<const char*, float>>& values)
{
    auto source = loadBundle (rate, blockSize);
    if (source == nullptr)
        return nullptr;
    for (const char* id : { "osc2Gain", "osc3Gain", "osc4Gain" })
        EXPECT_TRUE (setThroughHost (*source, reference, id, -100.0f)) << id;
    for (const auto& [id, value] : values)
        EXPECT_TRUE (setThroughHost (*source, reference, id, value)) << id;
    const auto state =
        stateEditedBy (*source, [&] (juce::XmlElement& xml) { xml.setAttribute ("oscAWavetableId", entry); });
    EXPECT_GT (state.getSize(), 0u);

    auto loaded = loadBundle (rate, blockSize);
    if (loaded == nullptr)
        return nullptr;
    loaded->setStateInformation (state.getData(), (int) state.getSize());
    loaded->setPlayConfigDetails (0, 2, rate, blockSize);
    loaded->prepareToPlay (rate, blockSize);
    return loaded;
}

inline std::vector<float> slice (const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    const auto a = (std::ptrdiff_t) (fromSeconds * rate);
    const auto b = (std::ptrdiff_t) std::min ((double) x.size(), toSeconds * rate);
    return { x.begin() + a, x.begin() + b };
}

inline double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

/** How far the magnitude at hz stands above the mean of its two neighbours `apart` Hz away. */
inline double prominence (const std::vector<float>& x, double hz, double apart)
{
    const double around = 0.5 * (magnitudeAt (x, hz - apart, rate) + magnitudeAt (x, hz + apart, rate));
    return magnitudeAt (x, hz, rate) / std::max (around, 1.0e-12);
}

} // namespace hosttest::recorded
