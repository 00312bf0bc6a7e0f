#include "engine/sources/NoiseGenerator.h"

#include <algorithm>
#include <bit>

namespace velmor
{

namespace
{

constexpr uint32_t lcgMultiplier = 1664525u;
constexpr uint32_t lcgIncrement = 1013904223u;
constexpr float pinkGain = 0.23f;
constexpr int whiteType = 0;
constexpr int brownType = 2;

float nextUnit (uint32_t& state) noexcept
{
    state = state * lcgMultiplier + lcgIncrement;
    return static_cast<float> (state >> 8) * (1.0f / 16777216.0f);
}

} // namespace

float nextWhiteNoise (NoiseGeneratorState& state) noexcept
{
    return nextUnit (state.generatorState) * 2.0f - 1.0f;
}

float renderNoiseSample (NoiseGeneratorState& state, int type, float leak, float inputScale) noexcept
{
    const float w = nextWhiteNoise (state);

    if (type == whiteType)
        return w;

    if (type == brownType)
    {
        state.brown = state.brown * leak + w * inputScale;
        return std::clamp (state.brown, -1.0f, 1.0f);
    }

    if (!state.rowsFilled)
    {
        for (auto& row : state.rows)
        {
            row = 2.0f * nextUnit (state.generatorState) - 1.0f;
            state.rowSum += row;
        }
        state.rowsFilled = true;
    }

    ++state.rowCounter;
    const int r = std::min (std::countr_zero (state.rowCounter), NoiseGeneratorState::rowCount - 1);
    state.rowSum = state.rowSum - state.rows[static_cast<size_t> (r)] + w;
    state.rows[static_cast<size_t> (r)] = w;
    return std::clamp (pinkGain * (w + state.rowSum), -1.0f, 1.0f);
}

} // namespace velmor
