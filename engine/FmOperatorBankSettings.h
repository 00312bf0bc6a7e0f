#pragma once

#include <array>

namespace velmor
{

/** Settings of one four-operator FM bank. The defaults are those of a new
    instance; the layout uses them as the defaults of the FM operator family. */
struct FmOperatorBankSettings
{
    struct Operator
    {
        float ratio;
        float level;
        float attack;
        float decay;
        float sustain;
        float release;
    };

    int algorithm = 0;
    float feedback = 0.35f;
    float spare1 = 0.0f;
    float spare2 = 0.0f;
    float spare3 = 0.0f;

    std::array<Operator, 4> operators { {
        { 1.0f, 1.0f, 0.005f, 0.3f, 0.75f, 0.25f },
        { 2.0f, 0.7f, 0.005f, 0.3f, 0.25f, 0.25f },
        { 3.0f, 0.45f, 0.005f, 0.2f, 0.1f, 0.2f },
        { 1.0f, 0.35f, 0.005f, 0.2f, 0.0f, 0.2f },
    } };
};

} // namespace velmor
