#pragma once

#include <memory>

namespace velmor
{

struct SpectralFrameData;

/** An immutable, band-limited wavetable bank. Banks are built off the audio
    thread and shared between threads as std::shared_ptr<const WavetableBank>. */
struct WavetableBank
{
    std::shared_ptr<const SpectralFrameData> spectralFrames;

    bool hasSpectralFrames() const noexcept { return spectralFrames != nullptr; }
};

using WavetableBankPtr = std::shared_ptr<const WavetableBank>;

} // namespace velmor
