#pragma once

#include "engine/sources/WavetableBank.h"

#include <juce_core/juce_core.h>

#include <functional>

/* Building an SFZ instrument: its regions become the zones of one immutable
   multi-zone sample bank whose single stereo buffer holds every distinct
   sample file once. The build reads only the SFZ and its samples and touches
   no library state, so it may run on a worker thread (the browser's preview
   does, with a cancel check). */

namespace velmor
{

/** Most sample frames of all distinct sample files together: the stereo
    float buffer stays within 640,000,000 bytes. */
inline constexpr juce::int64 maximumSfzTotalFrames = 80000000;

/** Frames decoded at a time; the cancel check is asked before each chunk. */
inline constexpr int sfzDecodeChunkFrames = 16384;

/** Returns true to stop a build early. */
using SfzCancelCheck = std::function<bool()>;

/** The instrument bank of an SFZ file. Null with the sentence in `error`
    on failure; null with `error` untouched when `cancelled` said stop.
    Never throws. */
WavetableBankPtr buildSfzInstrument (const juce::File& sfz, juce::String& error, const SfzCancelCheck& cancelled = {});

/** As buildSfzInstrument, for an instrument that a reference links: a
    missing SFZ file gives the moved-instrument sentence. */
WavetableBankPtr
loadLinkedSfzInstrument (const juce::File& sfz, juce::String& error, const SfzCancelCheck& cancelled = {});

} // namespace velmor
