#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmor
{

/** Largest magnitude a sample may have when it leaves an effect or enters a
    delay or history line. */
inline constexpr float kFxSampleLimit = 32.0f;

/** A non-finite sample gives 0; anything else is clamped to -32..32. Real-time safe. */
inline float sanitiseFxSample (float x) noexcept
{
    if (!std::isfinite (x))
        return 0.0f;
    return x < -kFxSampleLimit ? -kFxSampleLimit : (x > kFxSampleLimit ? kFxSampleLimit : x);
}

/** A state that has fallen below `threshold` in magnitude (or is not finite)
    becomes exactly 0, so decaying tails end in silence instead of denormals. */
inline float flushFxState (float x, float threshold) noexcept
{
    if (!std::isfinite (x) || std::fabs (x) < threshold)
        return 0.0f;
    return x;
}

/** The value a delay line stores: bounded like an output sample, and flushed
    to 0 below 1e-30 so recirculating tails reach exact silence. */
inline float fxLineValue (float x) noexcept
{
    return flushFxState (sanitiseFxSample (x), 1.0e-30f);
}

/** a + s (b - a), landing on b exactly at s = 1. */
inline float fxLerp (float a, float b, float s) noexcept
{
    return s >= 1.0f ? b : a + s * (b - a);
}

/** The coefficient of the effects' one-pole low-pass at a corner:
    1 - exp(-2 pi fc / fs), the corner limited to 5 Hz .. 0.45 fs. */
float fxOnePoleCoefficient (float cutoffHz, double sampleRate) noexcept;

/** One step of that low-pass: state moves by `coefficient` of the way to
    the target; a non-finite result gives 0, others are bounded to -32..32
    and flushed to 0 below 1e-30. Returns the new state. */
inline float fxOnePoleStep (float target, float coefficient, float& state) noexcept
{
    state = flushFxState (sanitiseFxSample (state + coefficient * (target - state)), 1.0e-30f);
    return state;
}

/** The length in beats of a sync division 0..12 (out-of-range indices are
    clamped): 1/16, 1/8, 1/4, 1/2 and 1 beat, each plain, dotted and triplet
    in that order; index 12 is one plain beat. */
float fxDivisionToNoteLength (int index) noexcept;

/** The note length of a division at a tempo, in milliseconds, as the slot
    frame computes it (32-bit from the 64-bit beat length). */
float fxSyncedNoteLengthMs (int divisionIndex, double tempoBpm) noexcept;

/** First-order antiderivative of tanh: |u| + log(1 + e^-2|u|) - ln 2. */
double fxTanhAntiderivative (double u) noexcept;

/** Antiderivative-antialiased tanh between the previous and the current
    driven sample (both already multiplied by the drive gain), with a bias. */
double fxAntialiasedTanh (double previousDriven, double driven, double bias) noexcept;

/** The display filter of the editor's effect graph and of engine-set type 41:
    a four-pole cascade design with a feedback amount. Redesigns only when an
    input changed. Plain record; any thread that owns it. */
struct FxGraphFilter
{
    double sampleRate = 48000.0;
    int32_t modeFlag = 0;
    double cachedFrequency = 0.0;
    double cachedAmount = 0.0;
    double g = 0.0;
    double feedback = 0.0;
    double compensation = 1.0;
    double drive = 1.0;
    double constant = -0.105;
    bool valid = false;

    void update (double frequencyHz, double amount, bool flag) noexcept;
};

} // namespace velmor
