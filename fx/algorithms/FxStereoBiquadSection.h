#pragma once

#include "fx/algorithms/FxCrossoverSection.h"

namespace velmor
{

/** One second-order section of the FX models in transposed direct form II
    (the voice engine keeps its own StereoBiquadSection), with a state pair
    per channel: five single-precision coefficients (a0 normalised to 1) and
    the states left s1, right s1, left s2, right s2. The stereo output stage
    and the linked band dynamics cascade them into fourth-order filters.

    Plain record; designs and steps allocate nothing. */
struct FxStereoBiquadSection
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float leftS1 = 0.0f, rightS1 = 0.0f, leftS2 = 0.0f, rightS2 = 0.0f;

    /** A second-order Butterworth high-pass (or low-pass) at `frequencyHz`,
        limited to 10 Hz .. 0.45 x rate; designed in double precision, stored
        in single. The states are left as they are. */
    void designButterworth (double sampleRate, float frequencyHz, bool highPass) noexcept;

    void clearStates() noexcept { leftS1 = rightS1 = leftS2 = rightS2 = 0.0f; }

    /** One step of one channel (0 left, 1 right); the new states and the
        output are 0 when zero, subnormal, infinite or not a number. */
    float process (int channel, float x) noexcept
    {
        float& s1 = channel == 0 ? leftS1 : rightS1;
        float& s2 = channel == 0 ? leftS2 : rightS2;
        const float y = b0 * x + s1;
        s1 = zeroUnlessNormal (b1 * x - a1 * y + s2);
        s2 = zeroUnlessNormal (b2 * x - a2 * y);
        return zeroUnlessNormal (y);
    }
};

} // namespace velmor
