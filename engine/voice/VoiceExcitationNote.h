#pragma once

#include "engine/voice/Voice.h"

#include <cmath>

namespace velmor
{

/** The note value the voice's excitation stages play at this frame: the
    glided pitch plus the "All OSC Pitch" offset in semitones (+0 when not finite). */
inline double excitationStageNote (const Voice& voice) noexcept
{
    constexpr size_t globalPitchOffsetSlot = namedOffsetSlot<31>;
    const float offset = voice.frame.offsets[globalPitchOffsetSlot];
    return voice.glidePitch[0] + static_cast<double> (std::isfinite (offset) ? offset : 0.0f);
}

} // namespace velmor
