#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The 256-column waveform overview of an entry's audio that the wavetable
    browser draws. A fresh overview is all zeros and invalid. */
struct WaveformOverview
{
    static constexpr int columnCount = 256;

    bool valid = false;
    double sampleRate = 0.0;
    int64_t lengthInSamples = 0;
    int32_t numChannels = 0;
    uint32_t bitsPerSample = 0;
    /** Frames to mark in the view; 0 without an exact factory frame layout. */
    int32_t frameCount = 0;
    std::array<float, columnCount> minimums{};
    std::array<float, columnCount> maximums{};
};

} // namespace velmor
