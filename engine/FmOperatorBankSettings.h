#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** Settings of one four-operator FM bank: the shared bank of the snapshot, one
    per source, and the processor's FM operator block cache. Plain data of
    32-bit words with no padding; the defaults are those of a new instance. */
struct FmOperatorBankSettings
{
    struct Operator
    {
        float ratio;
        float level;       ///< 0..1
        float attack;      ///< seconds
        float decay;       ///< seconds
        float sustain;     ///< 0..1
        float release;     ///< seconds
    };

    int32_t algorithm = 0;
    float index = 0.35f;
    float feedback = 0.0f;          ///< 0..1
    int32_t modulationSource = 0;
    float modulationDepth = 0.0f;   ///< 0..1

    std::array<Operator, 4> operators { {
        { 1.0f, 1.0f, 0.005f, 0.3f, 0.75f, 0.25f },
        { 2.0f, 0.7f, 0.005f, 0.3f, 0.25f, 0.25f },
        { 3.0f, 0.45f, 0.005f, 0.2f, 0.1f, 0.2f },
        { 1.0f, 0.35f, 0.005f, 0.2f, 0.0f, 0.2f },
    } };
};

static_assert (sizeof (FmOperatorBankSettings) == (5 + 4 * 6) * 4, "FM bank is 29 words without padding");

} // namespace velmor
