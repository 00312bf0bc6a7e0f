#pragma once

#include "engine/sources/SampleSourceData.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace velmor
{

/** One single-cycle frame kept in 11 band-limited levels. Level L holds
    harmonics 1 to 2^L (level 10: 1 to 1023) with the mean removed; each row
    is 2048 steps plus a copy of its first sample at index 2048, so readers
    interpolate across the wrap without a modulo. */
struct WavetableFrame
{
    static constexpr int length = 2048;
    static constexpr int rowLength = length + 1;
    static constexpr int levelCount = 11;

    std::array<std::array<float, rowLength>, levelCount> levels;
};

/** An immutable, band-limited wavetable bank: the one form in which every
    playable table or sample reaches the voices. Built once off the audio
    thread by the bank builders, never changed afterwards, and shared by
    std::shared_ptr<const WavetableBank> between the library, the processor,
    the voices' oscillator units and the editor; any thread may read it.
    A bank with sample data is never read as a table. */
struct WavetableBank
{
    static constexpr int maximumFrames = 256;

    /** Frames in table order, stored contiguously. */
    std::vector<WavetableFrame> frames;
    /** Present only in banks built from sample audio. */
    std::unique_ptr<const SampleSourceData> sampleData;
    std::string name;

    int frameCount() const noexcept { return static_cast<int> (frames.size()); }
    bool isValid() const noexcept { return !frames.empty(); }

    /** Row of frame f at band level L; both must be in range. */
    const float* row (int frame, int level) const noexcept
    {
        return frames[static_cast<size_t> (frame)].levels[static_cast<size_t> (level)].data();
    }

    bool hasSpectralFrames() const noexcept { return sampleData != nullptr && sampleData->spectralData != nullptr; }
};

using WavetableBankPtr = std::shared_ptr<const WavetableBank>;

} // namespace velmor
