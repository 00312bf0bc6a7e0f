#pragma once

namespace velmor
{

/** 10^(dB / 20), exactly 1 for 0 dB. Pure; real-time safe. */
float decibelsToGain (float decibels) noexcept;

/** The rack's fader law: position 0..1 to a linear gain, 0 dB at 1, about
    -9.1 dB at 0.75, -22.5 dB at 0.5, -41.8 dB at 0.25, approaching -70 dB
    near 0 and silent at 0 or for a non-finite position. Pure; real-time safe. */
float faderLawGain (float position) noexcept;

} // namespace velmor
