#pragma once

#include <cstdint>

namespace velmor
{

/** The noise textures 3 "Blue" to 14 "Steam": shapes a white noise value
    with one-poles, an envelope follower, sparse events and a quantised hold.
    The voice prepares it; one per voice noise source. Plain record;
    real-time safe. */
struct SourceCharacterStage
{
    double sampleRate = 48000.0;
    double phase = 0.0;
    float k1 = 0.0f;
    float lp1 = 0.0f;
    float k2 = 0.0f;
    float lp2 = 0.0f;
    float k3 = 0.0f;
    float envelope = 0.0f;
    float eventDecay = 0.0f;
    float previousInput = 0.0f;
    float previousDifference = 0.0f;
    float eventHold = 0.0f;
    float quantisedHold = 0.0f;
    int32_t holdCounter = 0;

    /** Sets the coefficients for a rate (at least 8,000 Hz) and clears every state. */
    void prepare (double renderRate) noexcept;

    /** Shapes one white value by texture type 3..14 (any other type passes
        the value); the result lies in [-1, 1]. */
    float process (int type, float white) noexcept;
};

} // namespace velmor
