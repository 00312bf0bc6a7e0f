#pragma once

#include "engine/sources/StateVariableFilter.h"

namespace velmor
{

/** The one-control tone filter of the noise source and other voice layers:
    0 is a 20 Hz low-pass, 0.5 flat, 1 a high-pass near the top of the band.
    The owner skips the filter while `flat` is set. Plain record; real-time
    safe. */
struct ToneTiltFilter
{
    StateVariableFilter filter;
    double sampleRate = 44100.0;
    float lastControl = -1.0f;
    bool flat = true;

    /** Sets the rate of the filter; the next setToneTilt designs afresh. */
    void prepare (double rate) noexcept
    {
        sampleRate = rate;
        filter.setSampleRate (rate);
        lastControl = -1.0f;
    }
};

/** Sets the tilt 0..1 (non-finite counts as 0.5); nothing happens when the
    control equals the last value. */
void setToneTilt (ToneTiltFilter& tone, float control) noexcept;

} // namespace velmor
