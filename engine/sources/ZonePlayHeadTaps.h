#pragma once

#include "engine/sources/SampleSourceData.h"
#include "engine/sources/ZoneInstrumentState.h"

namespace velmor
{

/** Reads the play heads that the zone player captured in its last render at
    offset source-sample steps from where they stood, without moving them:
    left and right start at 0 and receive the sum of every head. A voice
    layer calls it to hear the sounding zones at other times. Audio thread;
    never allocates. */
void renderCapturedHeads (const ZoneInstrumentState& state,
                          const SamplePlaybackData& data,
                          double offset,
                          float& left,
                          float& right) noexcept;

} // namespace velmor
