#pragma once

#include "engine/voice/VoicePool.h"

namespace velmor
{

/** Lowers the number of voices the engine renders from oldLimit to newLimit
    (both 1..64): while more voices sound than the new limit, resets one of
    them, preferring releasing voices that no pedal holds (quietest first),
    then the oldest note (the smallest stamp; equal stamps take the lower
    table index); then moves the survivors into the first newLimit table
    entries by swapping pointers with idle entries further on, and resets any
    voice still sounding at or above the limit. Nothing happens when the
    limit does not drop. Audio thread; allocates nothing. */
void enforceVoiceLimit (VoicePool& pool, int newLimit, int oldLimit) noexcept;

} // namespace velmor
