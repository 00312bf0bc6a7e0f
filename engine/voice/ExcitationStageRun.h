#pragma once

#include "engine/voice/ExcitationStage.h"

#include <array>

namespace velmor
{

/** frames consecutive frames of an excitation stage at one note value, frame
    i into out[i], bit for bit as frames calls of ExcitationStage::render with
    that note would give them. The settings, the rate and the note stand over
    the run; what the stage decides from them is decided once. */
void renderExcitationRun (ExcitationStage& stage, double note, std::array<float, 2>* out, int frames) noexcept;

} // namespace velmor
