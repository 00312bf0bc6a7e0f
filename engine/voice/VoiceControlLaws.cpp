/*
 * Maps control values to pitch, clock ratio, velocity and level through stateless functions. Only
 * advanceGlide writes to its arguments, so its caller keeps the glide's pitch pair and countdown
 * between frames.
 */
#include "engine/voice/VoiceControlLaws.h"

#include "engine/modulation/ModulationCurves.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

// Octave contour: the base -4..+4 and the contour pick one of nine octaves.
constexpr int octaveBaseLimit = 4;
constexpr float octaveStepsPerUnit = 9.0f;
constexpr int highestOctaveStep = 8;
constexpr float octaveStepWidth = 0.125f;

// Direct sample clock of the noise source: 2^-16 .. 1 .. 16.
constexpr float lowerClockOctaves = 32.0f;
constexpr float upperClockOctaves = 8.0f;

} // namespace

bool advanceGlide (std::array<double, 2>& pitch, double step, int32_t& framesLeft, int32_t interval) noexcept
{
    if (framesLeft <= 0)
        return false;

    // A glide whose position or step is no longer finite ends at its target.
    if (!std::isfinite (pitch[0] + step))
    {
        pitch[0] = pitch[1];
        framesLeft = 0;
        return true;
    }

    pitch[0] += step;
    --framesLeft;

    // Copying the target removes the rounding error the repeated steps have built up.
    if (framesLeft == 0)
        pitch[0] = pitch[1];

    // Testing interval first avoids a modulo by zero and makes every gliding frame recompute.
    return interval <= 0 || framesLeft % interval == 0;
}

float octaveContourSemitones (int octaveBase, float contour) noexcept
{
    const float c = std::isfinite (contour) ? contour : 0.0f;
    if (c == 0.0f)
        return 0.0f;

    const int base = std::clamp (octaveBase, -octaveBaseLimit, octaveBaseLimit);
    // Base 0 with contour 0.125 gives v = 0.625, step 5 and +12 semitones; at base 4 a positive
    // contour is clamped and gives 0.
    const float v = std::clamp (static_cast<float> (base + octaveBaseLimit) * octaveStepWidth + c, 0.0f, 1.0f);
    const int step = std::min (highestOctaveStep, static_cast<int> (octaveStepsPerUnit * v));
    return static_cast<float> (12 * (step - base) - 48);
}

float noiseSampleClockRatio (float pitchPosition) noexcept
{
    const float x = std::isfinite (pitchPosition) ? std::clamp (pitchPosition, 0.0f, 1.0f) : 0.5f;
    // Both slopes give exponent 0 at 0.5, so the halves join without a jump: 0.25 gives 2^-8, 0.75
    // gives 4.
    const float octaves = x < 0.5f ? lowerClockOctaves : upperClockOctaves;
    return std::exp2 ((x - 0.5f) * octaves);
}

float shapedVelocity (float velocity, float floor, float curve) noexcept
{
    if (floor == 0.0f && curve == 0.0f)
        return velocity;
    return expCurve (velocity, curve) * (1.0f - floor) + floor;
}

float modulatedLevel (float level, float offset) noexcept
{
    if (!std::isfinite (level) || !std::isfinite (offset))
        return 0.0f;
    // The offset acts on the root, so level 0.25 with offset 0.25 becomes 0.75 squared, 0.5625.
    const float root = std::clamp (std::sqrt (std::clamp (level, 0.0f, 1.0f)) + offset, 0.0f, 1.0f);
    return root * root;
}

} // namespace velmor
