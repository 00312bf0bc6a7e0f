#pragma once

#include <array>

namespace velmor
{

/** The clean model's steep split: two cascades of ten identical
    second-order trapezoidal sections (damping sqrt 2), one run as a
    low-pass and one as a high-pass, which the channel combines into a very
    steep low-pass, high-pass, band-pass or notch whose edges move apart with
    the split spread. Owned by the filter channel, which designs it from its
    cutoff update and runs the cascades once per sample on the audio thread;
    no allocation, no locks. */
struct SteepKernel
{
    static constexpr int sectionsPerCascade = 10;

    struct Cascade
    {
        std::array<std::array<double, 2>, sectionsPerCascade> states{};
        double g = 0.05;
        double a1 = 1.0;
        double a2 = 0.0;
        double a3 = 0.0;
    };

    Cascade cascadeA; ///< the low-pass cascade
    Cascade cascadeB; ///< the high-pass cascade
    int response = 0;
    double sampleRate = 48000.0;
    double cachedCutoffHz = -1.0;
    double cachedSpread = 0.5;

    /** Takes the channel's rate (at least 8 kHz); the next design computes. */
    void prepare (double rate) noexcept;

    /** Clears the twenty state pairs. */
    void reset() noexcept;

    /** Designs the cascade(s) the response uses: LP and any other response
        cascade A at the cutoff; HP cascade B at the cutoff; BP cascade A at
        cutoff x d and B at cutoff / d with d = 2^(2.6 s + 1.4); Notch A at
        cutoff / d and B at cutoff x d with d = 2^(0.9 s + 0.1), s the spread
        (NaN: 0.5, clamped 0..1). Section frequencies are clamped to 20 Hz ..
        min(0.45 fs, 20 kHz). Unchanged inputs return at once. */
    void design (int newResponse, double cutoffHz, double spread) noexcept;

    /** Ten sections of one cascade in a row, as a low-pass or a high-pass. */
    static double processCascade (Cascade& cascade, double input, bool highPass) noexcept;

    /** The channel's combination for the stored response: HP cascade B; BP
        A (low-pass) of B (high-pass); Notch A plus B, both on the input;
        otherwise A. A state that turns non-finite clears both cascades and
        the sample outputs 0. */
    double process (double input) noexcept;

    bool isAtRest() const noexcept;
};

} // namespace velmor
