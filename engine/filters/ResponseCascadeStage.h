#pragma once

#include <array>

namespace velmor
{

/** The stage index of the response cascade for a cascade order (clamped
    0..3) and a channel response: low-pass 0..3, high-pass 4..7, band-pass
    8..10, notch 11..13, peak 14..16 (order 0 and 1 share the first index of
    the three two-pole families). Real-time safe. */
int responseCascadeStageIndex (int cascadeOrder, int response) noexcept;

/** The clean model's cascaded response: up to three identical trapezoidal
    state-variable sections (or one one-pole for the first-order low- and
    high-pass), with a resonance law and a level compensation that follow the
    stage index. Owned by the filter channel, which designs it from its
    cutoff update and runs `process` once per sample on the audio thread; no
    allocation, no locks. */
struct ResponseCascadeStage
{
    static constexpr int maximumSections = 3;

    double sampleRate = 48000.0;
    double g = 0.0;
    double k = 2.0;
    double a1 = 1.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double level = 1.0;
    double onePoleState = 0.0;
    double cachedCutoffHz = 0.0;
    double cachedResonance = 0.0;
    int family = 0; // a ResponseCascadeFamily
    int order = 1;  // sections in the cascade
    int stageIndex = -1;
    bool onePole = false;
    std::array<std::array<double, 2>, maximumSections> sections{};

    /** Takes the channel's clamped rate; the next design computes. */
    void prepare (double clampedRate) noexcept;

    void clearStates() noexcept;

    /** Designs for a stage index (clamped 0..16), a cutoff (NaN: 1000 Hz,
        clamped 10 Hz .. 0.49 fs) and a resonance (NaN: 0, clamped 0..1);
        unchanged inputs return at once. */
    void design (int index, double cutoffHz, double resonance) noexcept;

    /** One sample; a non-finite input counts as 0. A state that turns
        non-finite clears the stage, which then outputs 0. */
    double process (double input) noexcept;

    /** True when every state is 0, so that a zero input keeps them there and outputs 0. */
    bool isAtRest() const noexcept;
};

} // namespace velmor
