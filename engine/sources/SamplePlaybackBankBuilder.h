#pragma once

#include "engine/sources/SampleSourceData.h"
#include "engine/sources/SpectralFrameData.h"
#include "engine/sources/WavetableBank.h"

#include <memory>
#include <string>

namespace velmor
{

/** Builds the bank of a sample-playback or instrument source: validates the
    sample data, derives the zones' playback hints, makes a display frame
    from the audio, attaches the spectral analysis when the settings ask for
    it and takes the data over. Returns null when the data fails validation;
    callers supply the sentence. Message thread or a worker; allocates. */
WavetableBankPtr buildSamplePlaybackBank (SampleSourceData data, std::string name);

/** The short-time spectrum of two equal-length channels at a sample rate:
    2048-point periodic-Hann frames at a hop that keeps about 1024 hops. */
std::shared_ptr<const SpectralFrameData>
analyseSpectralFrames (const std::vector<float>& left, const std::vector<float>& right, double sampleRate);

/** True when the data passes every check the builder makes. */
bool isValidSampleSourceData (const SampleSourceData& data) noexcept;

} // namespace velmor
