#pragma once

#include "engine/sources/SampleSettings.h"
#include "engine/sources/SampleZone.h"
#include "engine/sources/SpectralFrameData.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace velmor
{

/** The sample data of a sample-playback or instrument bank. Owned by its bank
    and immutable once the bank is built. */
struct SampleSourceData
{
    SampleSettings settings;
    double sampleRate = 44100.0;
    double rootFrequency = 261.6255653005986;
    float gain = 1.0f;
    /** Left and right rows of equal length (a mono source is stored twice). */
    std::array<std::vector<float>, 2> channels;
    std::vector<SampleZone> zones;
    std::vector<std::string> zoneSampleNames;
    std::shared_ptr<const SpectralFrameData> spectralData;
    bool hasSequences = false;
    bool hasChokeGroups = false;
    /** Both rows hold the same samples (a mono source): every side signal is 0. */
    bool identicalChannels = false;

    bool isZoneInstrument() const noexcept { return settings.sampleMode == zoneInstrumentSampleMode; }
    int sampleCount() const noexcept { return static_cast<int> (channels[0].size()); }
};

/** The name the sound sources use for the same record. */
using SamplePlaybackData = SampleSourceData;

} // namespace velmor
