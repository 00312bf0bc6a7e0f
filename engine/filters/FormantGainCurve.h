#pragma once

namespace velmor
{

/** Maps a signed position to a linear gain through a seven-point dB curve
    (+0.5 dB at 0 down to about -8.2 dB at 0.975 and beyond). Used for the
    all-pass delay output gain and the voice's vowel levels. Pure; any thread. */
double formantGainCurve (double position) noexcept;

} // namespace velmor
