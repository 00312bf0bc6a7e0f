#pragma once

#include "engine/sources/SourceControlRecord.h"

#include <array>

namespace velmor
{

/** The 19 controls of an excitation stage, in the order of its settings
    record. Row n of stage k becomes the parameter "excitation" + k + "P" + n
    + "V23"; the voice clamps the requested settings by the same rows. */
inline constexpr std::array<SourceControlSpec, 19> excitationControls{ {
    { "MODE", 0.0f, 4.0f, 0.0f, 1.0f },
    // Fader position of 0 dB for the default trim and level range.
    { "LEVEL", 0.0f, 1.0f, 0.66995054f, 0.0001f },
    { "TRIM", -36.0f, 12.0f, -12.0f, 0.01f },
    { "COARSE", -72.0f, 72.0f, 0.0f, 0.01f },
    { "FINE", -100.0f, 100.0f, 0.0f, 0.01f },
    { "KEY FOLLOW", 0.0f, 100.0f, 100.0f, 0.01f },
    { "DECAY", 1.0f, 5000.0f, 400.0f, 0.01f },
    { "FM INDEX", 0.0f, 12.0f, 3.0f, 0.001f },
    { "MOD RATIO", 0.01f, 16.0f, 0.05f, 0.0001f },
    { "MOD DECAY", 1.0f, 5000.0f, 150.0f, 0.01f },
    { "PITCH DROP", -48.0f, 48.0f, 0.0f, 0.01f },
    { "DROP TIME", 1.0f, 1000.0f, 40.0f, 0.01f },
    { "NOISE COLOUR", 0.0f, 16.0f, 0.0f, 1.0f },
    { "TONE", 20.0f, 20000.0f, 20000.0f, 0.01f },
    { "TONE Q", 0.1f, 10.0f, 0.7071f, 0.0001f },
    { "TONE MODE", 0.0f, 3.0f, 0.0f, 1.0f },
    { "PAN", -100.0f, 100.0f, 0.0f, 0.01f },
    { "ROUTE", 0.0f, 3.0f, 0.0f, 1.0f },
    { "LEVEL RANGE", 0.0f, 24.0f, 12.0f, 0.01f },
} };

constexpr int excitationControlCount() noexcept
{
    return static_cast<int> (excitationControls.size());
}

} // namespace velmor
