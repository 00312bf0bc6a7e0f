#pragma once

#include "fx/rack/dsp/BiquadDesign.h"

#include <array>

namespace velmor
{

/** The four peaking bands of the 4-Band Parametric EQ, one coefficient set
    for both channels per band. A band is redesigned only when its rate,
    frequency, gain or Q changed; a band at 0 dB passes its input exactly.

    Owned by value by the slot engine, which designs it every 32 samples and
    runs it once per stereo sample. Plain record; audio thread only. */
class FourBandEq
{
public:
    static constexpr int kBands = 4;

    struct Band
    {
        StereoBiquad filter{};
        float rate = 0.0f;
        float frequencyHz = 0.0f;
        float gainDb = 0.0f;
        float q = 0.0f;
        bool valid = false;
    };

    /** Designs band 0..3 as a peaking section at the frequency (limited to
        10 Hz .. 0.45 x rate), gain and Q (at least 0.2), unless those equal
        its last design exactly. */
    void design (int band, double sampleRate, float frequencyHz, float gainDb, float q) noexcept;

    /** Both samples through the four bands in order; each band's output is
        made finite (0) and limited to -32..32 before the next. */
    void process (float& left, float& right) noexcept;

    /** Clears the states and keeps the designs. */
    void reset() noexcept;

    const Band& getBand (int band) const noexcept { return bands[static_cast<std::size_t> (band)]; }

private:
    std::array<Band, kBands> bands{};
};

} // namespace velmor
