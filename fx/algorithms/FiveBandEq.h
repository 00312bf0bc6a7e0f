#pragma once

#include "fx/rack/dsp/BiquadDesign.h"

#include <array>

namespace velmor
{

/** The five-band equaliser: a low shelf, three peaking sections and a high
    shelf in series, one coefficient set for both channels. Used by the
    4-Band Parametric EQ with its contour switch on and by the spectrum
    engine sets; the editor designs one to draw its response.

    Plain record; the owner's thread only. */
struct FiveBandEq
{
    static constexpr int kSections = 5;
    static constexpr int kValuesPerSection = 3; ///< frequency Hz, gain dB, Q
    static constexpr int kBandValues = kSections * kValuesPerSection;

    /** Transposed direct form II sections whose states and outputs are
        flushed (zero, subnormal or non-finite become 0). */
    std::array<StereoBiquad, kSections> sections{};

    /** Runs both samples through the five sections in order, left then right. */
    void process (float& left, float& right) noexcept;

    /** Clears the states and keeps the coefficients. */
    void reset() noexcept;
};

/** Designs the five sections from (frequency, gain, Q) per section and an
    overall scale of every gain. Non-finite values take 1000 Hz, 0 dB and
    Q 0.70710677 (a non-finite scale 0); gains are limited to -36..36 dB, the
    scale to 0..1, frequencies to 10 Hz .. 0.45 x rate and Q to 0.05..20.
    Section 0 is a low shelf, section 4 a high shelf and sections 1..3 are
    peaking filters (audio-EQ cookbook). The states are not touched. Pure on
    the record; any thread. */
void designFiveBandEq (FiveBandEq& eq,
                       double sampleRate,
                       const std::array<float, FiveBandEq::kBandValues>& bands,
                       float scale) noexcept;

/** Moves a frequency by a normalised modulation offset along a curve of
    steepness 6 between the range's bounds: range 0 spans 50..500 Hz, range 4
    1000..10000 Hz and every other range 40..20000 Hz. An offset of +1 always
    reaches the top of the range and -1 its bottom; a zero or non-finite
    offset returns the frequency unchanged. Pure; any thread. */
float modulateFxFrequency (float frequencyHz, float offset, int range) noexcept;

} // namespace velmor
