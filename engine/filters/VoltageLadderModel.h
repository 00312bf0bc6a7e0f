#pragma once

#include "engine/filters/RationalSaturation.h"

#include <array>

namespace velmor
{

/** Loop gain of the Voltage LP ladder for a cutoff (Hz) and a resonance
    (0..1): 0 at resonance 0, up to 5.05 at low and 5 at high cutoffs, where
    the loop oscillates on its own (above 4). Pure; shared with the editor's
    response drawing. */
double voltageLadderFeedbackGain (float cutoffHz, float resonance) noexcept;


/** Model 6, the Voltage LP: a four-pole transistor ladder with a saturating
    stage at every pole and at the loop input, solved implicitly at twice the
    channel's rate, then a drive-dependent output stage and a 3 Hz DC tracker.

    Plain record owned by the filter channel. `prepare` runs with the
    channel's; `design` runs between samples on the owner's audio thread and
    returns at once for unchanged inputs; `process` and `solve` run once per
    sample there. Nothing allocates, locks or throws. */
struct VoltageLadderModel
{
    double sampleRate = 44100.0; ///< the channel's rate; the solve runs at twice it
    double g = 0.0;              ///< integrator gain tan(pi fe / (2 fs))
    double k = 0.0;              ///< loop gain 0..5.05
    double inputGain = 0.7;
    double outputGain = 0.6568947391680241;
    double postGain = 2.20105433;
    double highLoopWeight = 0.0;
    double lowCutoffWeight = 0.0;
    double lowLoopWeight = 1.0;
    bool recompute = true; ///< set by design; the output stage recomputes and clears it
    double bias = 0.0;
    double saturatedBias = 0.0;
    double dcTracker = 0.0;
    double dcCoefficient = 0.0;
    double cachedEffectiveCutoffHz = -1.0;
    double previousInput = 0.0;
    double loopInput = 0.0;         ///< u of the last solve
    double previousLoopInput = 0.0; ///< u of the solve before
    float cachedDrive = -1.0f;
    float cachedCutoffHz = -1.0f;
    float cachedResonance = -1.0f;
    std::array<double, 4> states{};          ///< integrator states s1..s4
    std::array<double, 4> outputs{};         ///< stage outputs y1..y4 of the last solve
    std::array<double, 4> previousOutputs{}; ///< and of the solve before
    int lastNewtonPasses = 0;                ///< passes the last solve took (1 or 2)

    /** Rate (at least 1 Hz), DC coefficient, caches unset, states cleared. */
    void prepare (double rate) noexcept;

    /** Clears the states, histories, held input and DC tracker; keeps the design. */
    void clearStates() noexcept;

    /** Loop gain, weights and integrator gain for a cutoff (clamped to 10 Hz
        .. 0.4 fs, 1000 when not finite) and resonance (0..1, 0 when not
        finite). Sets the recompute flag unless both equal the last design. */
    void design (float cutoffHz, float resonance) noexcept;

    /** One step of the ladder at twice the rate; returns y4. */
    double solve (double input) noexcept;

    /** The channel's model-6 sample: the output stage for the drive (1..32),
        the self-oscillation seed, two solves and the DC tracker. */
    float process (float input, float drive) noexcept;

    /** The output stage's gains and bias for drive d (already clamped) from
        the drive table and the loop weights. */
    void updateOutputStage (double drive) noexcept;
};

} // namespace velmor
