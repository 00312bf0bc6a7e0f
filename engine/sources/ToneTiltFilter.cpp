/*
 * Maps one tilt control to the mode and corner of a state-variable filter, and sets the flag by
 * which the owner skips it.
 */
#include "engine/sources/ToneTiltFilter.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr double lowestCornerHz = 20.0;
constexpr double cornerSpan = 2200.0;
/** A high-pass corner below this is inaudible, so the filter counts as flat. */
constexpr double flatHighPassHz = 30.0;
constexpr double maximumCornerFraction = 0.49;
constexpr float butterworthQ = 0.70710677f;

} // namespace

void setToneTilt (ToneTiltFilter& tone, float control) noexcept
{
    const float c = std::clamp (std::isfinite (control) ? control : 0.5f, 0.0f, 1.0f);
    // prepare leaves -1 in lastControl, outside the clamped range, so the next call gets past this
    // test.
    if (c == tone.lastControl)
        return;

    tone.lastControl = c;
    const bool highPass = c > 0.5f;
    const double exponent = highPass ? 2.0 * c - 1.0 : 2.0 * c;
    // Both halves sweep 20 Hz to 44 kHz: 0.25 and 0.75 each give exponent 0.5, about 938 Hz.
    const double fc = lowestCornerHz * std::pow (cornerSpan, exponent);
    tone.flat = c == 0.5f || (highPass && fc < flatHighPassHz);
    tone.filter.mode = highPass ? StateVariableFilter::highPass : StateVariableFilter::lowPass;
    tone.filter.setParameters (static_cast<float> (std::min (maximumCornerFraction * tone.filter.sampleRate, fc)),
                               butterworthQ);
}

} // namespace velmor
