#pragma once

namespace velmor
{

/** The three outputs of one trapezoidal state-variable section. */
struct SectionOutputs
{
    double highPass;
    double bandPass;
    double lowPass;
};

/** The clean model's tabled response: one trapezoidal state-variable section
    whose damping follows a measured table over cutoff and resonance and
    whose corner sits slightly below the cutoff, blended from low- to
    high-pass by the amount, then an all-pass section fixed at 9.2 Hz and a
    30 Hz first-order high-pass. Owned by the filter channel, which designs
    it from its cutoff update and runs `process` once per sample on the
    audio thread; no allocation, no locks. */
struct TabledResponseStage
{
    /** g, damping k, a1..a3 and the two states of one section. */
    struct Section
    {
        double g = 1.0;
        double k = 1.0;
        double a1 = 0.0;
        double a2 = 0.0;
        double a3 = 0.0;
        double ic1 = 0.0;
        double ic2 = 0.0;

        SectionOutputs process (double x) noexcept;
    };

    /** Damping of the fixed low section (40/43). */
    static constexpr double fixedDamping = 40.0 / 43.0;

    Section designed;
    Section fixedLow;
    double sampleRate = 48000.0;
    double cachedCutoffHz = -1.0;
    double cachedResonance = -1.0;
    double amount = 0.5;
    double levelCompensation = 1.0;
    double mixCoefficient = 1.0;
    double highPassG = 0.0;
    double highPassState = 0.0;

    /** Takes the channel's rate (at least 8 kHz): the fixed 9.2 Hz section,
        the 30 Hz high-pass; the next design computes. */
    void prepare (double rate) noexcept;

    void clearStates() noexcept;

    /** Stores the amount (clamped 0..1); designs the section for a cutoff
        (clamped 20 Hz .. 0.45 fs) and a resonance (clamped 0..1) unless both
        are unchanged. */
    void design (double cutoffHz, double resonance, double newAmount) noexcept;

    /** The channel's whole path for one sample: the section, the blend, the
        fixed section and the high-pass. A state that turns non-finite clears
        the stage, which then outputs 0. */
    double process (double input) noexcept;

    bool isAtRest() const noexcept;
};

} // namespace velmor
