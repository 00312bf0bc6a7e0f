#pragma once

#include "processor/VelmoraAuditionStore.h"

// The renders of the browser's auditions into a slot of the audition store,
// all at 48 kHz and at most 1.8 s long. Message thread; they allocate nothing
// beyond a private oscillator unit on the stack.

namespace velmor::audition
{

/** A sweep through the whole table (position 0 to 1) at C3, 440 x 2^-1.75 Hz,
    with a 960-frame fade-in and a 2,400-frame fade-out, scaled by
    0.125 / max(peak, 1); mono, every frame of the slot. */
void renderWavetable (const WavetableBank& bank, VelmoraAuditionStore::Slot& slot) noexcept;

/** One note (0..127, velocity 1..127) of the bank through a private
    oscillator unit: mid plus and minus the unit's side signal, a 1 ms
    fade-in and a 50 ms fade-out; stereo, every frame, then normalised. */
void renderSourceNote (const WavetableBank& bank, int note, int velocity, VelmoraAuditionStore::Slot& slot) noexcept;

/** Whether the instrument has a zone of this index. */
bool hasZone (const SamplePlaybackData& instrument, int zone) noexcept;

/** One zone of the instrument, dry, stepped by its rate against 48 kHz: a
    looped zone plays the slot's full length through its loop with a 10 ms
    fade-out, a one-shot zone to its end (at most the slot's length) with a
    fade-out on its last 480 frames; both fade in over 1 ms. A zone whose rate
    is not above 0 gives no frames. Stereo, then normalised. The zone must
    exist (hasZone). */
void renderInstrumentZone (const SamplePlaybackData& instrument, int zone, VelmoraAuditionStore::Slot& slot) noexcept;

/** Brings a slot's frames to a common loudness: gain min(16, 0.35 / peak,
    0.089 / RMS of the loudest 0.4 s window); a slot that is silent (peak up
    to 1e-7) or empty is left as it is. */
void normalise (VelmoraAuditionStore::Slot& slot) noexcept;

} // namespace velmor::audition
