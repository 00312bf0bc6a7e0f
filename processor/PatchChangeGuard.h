#pragma once

#include "engine/sources/LinearRamp.h"

#include <cstdint>

namespace velmor
{

/** Hides the click of a sound change: after a preset change whose snapshot
    reached the engine, the output crossfades from the last sample of the old
    sound over 4 ms, and for 80 ms any peak above a limit derived from the old
    sound's level is pulled down, the gain recovering smoothly afterwards.

    Owned by the processor; prepare() on the message thread while no block
    renders, everything else on the audio thread. Allocates nothing. */
struct PatchChangeGuard
{
    static constexpr double crossfadeSeconds = 0.004;
    static constexpr double windowSeconds = 0.08;
    static constexpr double recoverySeconds = 0.025;
    static constexpr double levelSeconds = 0.022;
    static constexpr float levelToThreshold = 2.5f;
    static constexpr float lowestThreshold = 0.32f;
    static constexpr float highestThreshold = 0.84f;
    static constexpr float settledGain = 0.9999f;

    LinearRamp crossfade;
    float lastLeft = 0.0f, lastRight = 0.0f;
    float heldLeft = 0.0f, heldRight = 0.0f;
    int windowRemaining = 0;
    int windowLength = 1;
    float gain = 1.0f;
    float recovery = 1.0f;
    float levelAverage = 0.0f;
    float levelCoefficient = 1.0f;

    /** Sets the time constants for the rate and clears the guard. */
    void prepare (double sampleRate) noexcept;

    /** Opens the guard from the last output of the old sound. */
    void start() noexcept;

    /** Forgets the old sound and closes the guard (a full reset). */
    void reset() noexcept;

    /** Guards n samples in place; `right` may be null for a mono output. The
        last output samples are kept for the next start. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** True while the window is open or the gain has not returned to 1. */
    bool isActive() const noexcept { return windowRemaining > 0 || gain < 1.0f; }
};

} // namespace velmor
