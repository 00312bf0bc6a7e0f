#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The coloured noise generator state of one voice noise source: a linear
    congruential generator, 16 Voss-McCartney rows for pink noise and a leaky
    integrator for brown noise. All 0 initially; the owner seeds
    generatorState. Plain record; real-time safe. */
struct NoiseGeneratorState
{
    static constexpr int rowCount = 16;

    std::array<float, rowCount> rows{};
    float rowSum = 0.0f;
    float brown = 0.0f;
    uint32_t rowCounter = 0;
    uint32_t generatorState = 0;
    bool rowsFilled = false;
};

/** Advances the generator and returns a white value in [-1, 1). */
float nextWhiteNoise (NoiseGeneratorState& state) noexcept;

/** One sample of noise type 0 "White", 1 "Pink" or 2 "Brown" (any other type
    is pink), in [-1, 1]. leak and inputScale shape the brown integrator. */
float renderNoiseSample (NoiseGeneratorState& state, int type, float leak, float inputScale) noexcept;

} // namespace velmor
