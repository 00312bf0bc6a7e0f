#pragma once

#include "engine/sources/SampleZone.h"
#include "library/import/SfzText.h"

#include <juce_core/juce_core.h>

/* The zone of one SFZ region and the sample file it names. Both throw
   std::runtime_error with the user's sentence (a missing sample file gives
   the file system's own error text). Any thread; no state. */

namespace velmor
{

/** The zone a region describes, for a sample that starts at frame
    `sampleStart` of the instrument's buffer and holds `sampleLength` frames
    recorded at `sampleRate`. Checks that every opcode is supported. */
SampleZone parseSfzRegionZone (const SfzRegion& region, int sampleStart, int sampleLength, double sampleRate);

/** The canonical sample file of a region: default_path and sample, "\" read
    as "/", resolved inside the SFZ's own folder; WAV, FLAC or AIFF. */
juce::File resolveSfzSamplePath (const juce::File& sfzFolder, const SfzRegion& region);

} // namespace velmor
