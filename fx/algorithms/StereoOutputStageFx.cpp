/*
 * Applies an optional low cut, scales the difference between the channels and sets the level, one
 * stereo sample at a time. configure turns the control rows into gains and filter designs, and
 * processSample only reads them, so prepare and then configure must come first.
 */
#include "fx/algorithms/StereoOutputStageFx.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
constexpr float kSwitchOn = 0.5f;
constexpr float kMaximumWidthScale = 4.0f;

/** `states` with the coefficients of `design`. */
FxStereoBiquadSection withCoefficientsOf (const FxStereoBiquadSection& design, FxStereoBiquadSection states) noexcept
{
    // Only coefficients are copied; the filter memory passed in survives, so a redesign does not
    // restart the second section from silence.
    states.b0 = design.b0;
    states.b1 = design.b1;
    states.b2 = design.b2;
    states.a1 = design.a1;
    states.a2 = design.a2;
    return states;
}
} // namespace

void StereoOutputStageFx::clearStates() noexcept
{
    for (auto& s : sections)
        s.clearStates();
}

void StereoOutputStageFx::setWidthScale (float scale) noexcept
{
    // Finiteness is tested first because clamp would let NaN through.
    widthScale = std::isfinite (scale) ? std::clamp (scale, 0.0f, kMaximumWidthScale) : 1.0f;
}

void StereoOutputStageFx::configure (const std::array<float, 32>& v) noexcept
{
    gain = std::pow (10.0f, v[level] * 0.05f);
    widthFactor = v[width] * 0.01f;
    monoBassOn = v[monoBass] >= kSwitchOn;
    cutOn = v[cutEnable] >= kSwitchOn;
    // prepare sets the remembered frequency to -1, so the first configure with a real frequency
    // designs the filter, and later calls skip the work until it changes.
    if (v[crossover] != designedCrossoverHz)
    {
        designedCrossoverHz = v[crossover];
        sections[2].designButterworth (sampleRate, v[crossover], true);
        sections[3] = withCoefficientsOf (sections[2], sections[3]);
    }
    if (v[lowCut] != designedLowCutHz)
    {
        designedLowCutHz = v[lowCut];
        sections[0].designButterworth (sampleRate, v[lowCut], true);
        sections[1] = withCoefficientsOf (sections[0], sections[1]);
    }
}

void StereoOutputStageFx::processSample (float& left, float& right) noexcept
{
    if (cutOn)
    {
        left = sections[1].process (0, sections[0].process (0, left));
        right = sections[1].process (1, sections[0].process (1, right));
    }
    float side = (left - right) * 0.5f;
    // Removing lows from the side signal leaves them only in mid, equal in both channels.
    if (monoBassOn)
        side = sections[3].process (0, sections[2].process (0, side));
    const float mid = (left + right) * 0.5f;
    // A product of 1 restores the input image, and 0 gives mono.
    const float s = widthScale * widthFactor * side;
    left = (mid + s) * gain;
    right = (mid - s) * gain;
}

} // namespace velmor
