#pragma once

#include <array>

namespace velmor
{

/** The clean model's default response stage: four trapezoidal one-poles in a
    zero-delay feedback loop, mixed into low-pass, high-pass, band-pass, notch
    or peak with a 12 dB or (steep) 24 dB slope, then a first-difference
    emphasis and an output gain. Owned by the filter channel, which designs it
    from its cutoff update (its second stage is the steep flag) and runs
    `process` once per sample on the audio thread; no allocation, no locks. */
struct ResponseBiquadStage
{
    std::array<double, 4> states{};
    int response = 0; // a FilterResponse: 0 LP, 1 HP, 2 BP, 4 Notch, 5 Peak
    double sampleRate = 48000.0;
    double cachedCutoffHz = -1.0;
    double cachedResonance = -1.0;
    double G = 0.0;
    double k = 0.0;
    double solveFactor = 1.0;
    double outputGain = 1.0;
    double emphasis = 0.25;
    double previousOutput = 0.0;
    bool steep = false;
    bool onePoleSwitch = false; ///< first-stage outputs only; also forces the next design

    /** Takes the channel's rate (at least 8 kHz); the next design computes. */
    void prepare (double rate) noexcept;

    void clearStates() noexcept;

    /** Designs for a response, the steep flag, a cutoff (clamped 20 Hz ..
        0.45 fs) and a resonance (clamped 0..1); unchanged inputs return at
        once unless the one-pole switch is set. */
    void design (int newResponse, bool newSteep, double cutoffHz, double resonance) noexcept;

    /** One sample. A state that turns non-finite clears the stage, which then outputs 0. */
    float process (float input) noexcept;

    bool isAtRest() const noexcept;
};

} // namespace velmor
