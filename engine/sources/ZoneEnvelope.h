#pragma once

#include <cstdint>

namespace velmor
{

/** A closed-form attack/decay/sustain/release gain that the multi-zone
    sample source evaluates at a given time. Holds no state of its own: the
    caller passes both times on every call. Real-time safe. */
struct ZoneEnvelope
{
    int32_t flags = 0; ///< owner's word; gainAt does not read it
    float attack = 0.0f;
    float decay = 0.0f;
    float sustain = 1.0f;
    float release = 0.0f;

    /** Gain 0..1 at secondsSinceStart; secondsSinceRelease is negative while
        the note is held. */
    float gainAt (double secondsSinceStart, double secondsSinceRelease) const noexcept;
};

} // namespace velmor
