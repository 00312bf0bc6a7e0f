#pragma once

#include "engine/sources/NoiseGenerator.h"

#include <algorithm>
#include <bit>

namespace velmor::noiseSteps
{

constexpr uint32_t lcgMultiplier = 1664525u;
constexpr uint32_t lcgIncrement = 1013904223u;
constexpr float pinkGain = 0.23f;
constexpr int whiteType = 0;
constexpr int brownType = 2;

/** Advances an LCG state and returns its top 24 bits as a value in [0, 1). */
inline float nextUnit (uint32_t& state) noexcept
{
    state = state * lcgMultiplier + lcgIncrement;
    return static_cast<float> (state >> 8) * (1.0f / 16777216.0f);
}

/** A generator taken onto locals for a run of draws: the white state, the
    pink row sum and counter and the brown integrator live here while the
    rows stay in the record; writeBack() stores them once at the end. Each
    draw gives the bits renderNoiseSample gives, in the same order. */
struct LocalGenerator
{
    NoiseGeneratorState& record;
    uint32_t generator = record.generatorState;
    uint32_t rowCounter = record.rowCounter;
    float rowSum = record.rowSum;
    float brown = record.brown;
    bool rowsFilled = record.rowsFilled;

    float white() noexcept { return nextUnit (generator) * 2.0f - 1.0f; }

    float brownSample (float w, float leak, float inputScale) noexcept
    {
        brown = brown * leak + w * inputScale;
        return std::clamp (brown, -1.0f, 1.0f);
    }

    float pinkSample (float w) noexcept
    {
        if (!rowsFilled)
        {
            for (auto& row : record.rows)
            {
                row = 2.0f * nextUnit (generator) - 1.0f;
                rowSum += row;
            }
            rowsFilled = true;
        }
        ++rowCounter;
        const int r = std::min (std::countr_zero (rowCounter), NoiseGeneratorState::rowCount - 1);
        auto& row = record.rows[static_cast<size_t> (r)];
        rowSum = rowSum - row + w;
        row = w;
        return std::clamp (pinkGain * (w + rowSum), -1.0f, 1.0f);
    }

    /** One sample of type 0 "White", 1 "Pink" or 2 "Brown" (any other type is pink). */
    float sample (int type, float leak, float inputScale) noexcept
    {
        const float w = white();
        if (type == whiteType)
            return w;
        if (type == brownType)
            return brownSample (w, leak, inputScale);
        return pinkSample (w);
    }

    /** frames samples of one type into out, the type decided once. */
    void run (int type, float leak, float inputScale, float* out, int frames) noexcept
    {
        if (type == whiteType)
        {
            for (int i = 0; i < frames; ++i)
                out[i] = white();
        }
        else if (type == brownType)
        {
            for (int i = 0; i < frames; ++i)
                out[i] = brownSample (white(), leak, inputScale);
        }
        else
        {
            pinkRun (out, frames);
        }
    }

    /** frames pink samples into out, pinkSample's steps in blocks: each
        block's white values drawn first, the row sum then carried through
        them in draw order (its only serial part), the outputs scaled and
        clamped last. Defined in NoiseGenerator.cpp. */
    void pinkRun (float* out, int frames) noexcept;

    /** pinkRun in the baseline instructions alone, where it would take
        wider ones (AVX2) on this processor; the same values and state. For
        the tests of the wider form. */
    void pinkRunPortable (float* out, int frames) noexcept;

    void writeBack() const noexcept
    {
        record.generatorState = generator;
        record.rowCounter = rowCounter;
        record.rowSum = rowSum;
        record.brown = brown;
        record.rowsFilled = rowsFilled;
    }
};

} // namespace velmor::noiseSteps
