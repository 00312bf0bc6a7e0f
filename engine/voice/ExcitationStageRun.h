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

/** renderExcitationRun in the baseline instructions alone, where it would
    take wider ones (AVX2) on this processor; the same frames and states.
    For the tests of the wider form. */
void renderExcitationRunPortable (ExcitationStage& stage, double note, std::array<float, 2>* out, int frames) noexcept;

} // namespace velmor
