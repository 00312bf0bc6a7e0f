#include "engine/sources/DriftPhaseStep.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/PartialBankKernel.h"

#include <algorithm>
#include <cmath>

// "Lumen / Modal": up to 256 decaying sine partials at inharmonic ratios
// chosen by a ratio law, a stretch (P1) and a direction (the table
// position), their count set by P2 and the fundamental's 60 dB decay time by
// P3; higher partials decay faster and start quieter, the more so the lower
// the Character. A struck body.

namespace velmor
{

namespace
{

constexpr double maximumIncrement = 0.49;
/** ln 2 / 1200: drift is given in cents. */
constexpr double centsToIncrementFactor = 0.00057762265;
constexpr int maximumModalPartials = 256;
constexpr int designInterval = 16;
/** ln 1000: a decay rate of ln 1000 / T falls 60 dB in T seconds. */
constexpr double sixtyDecibelsLn = 6.90775527898;
constexpr double defaultDecaySeconds = 0.08;
constexpr double shortestDecaySeconds = 0.002;
constexpr double longestDecaySeconds = 8.0;
constexpr double modalOutputScale = 0.55;
constexpr float sideSpread = 0.12f;

enum class RatioLaw
{
    square = 0,
    harmonic = 1,
    oddSquare = 2,
    stiff = 3,
};

double baseRatio (int law, double n) noexcept
{
    switch (static_cast<RatioLaw> (law))
    {
        case RatioLaw::harmonic:
            return n;
        case RatioLaw::oddSquare:
            return (2.0 * n - 1.0) * (2.0 * n - 1.0);
        case RatioLaw::stiff:
            return std::pow (n, 1.65);
        case RatioLaw::square:
        default:
            return n * n;
    }
}

} // namespace

void OscillatorUnit::designLumenModal (const std::array<float, 6>& inputs) noexcept
{
    auto& state = modal;
    auto& w = partialStructureState.workspace;
    const double position = inputs[0];
    const double h = inputs[1];
    const double p1 = inputs[2];
    const double p2 = inputs[3];
    const double p3 = inputs[4];
    const int law = static_cast<int> (inputs[5]);

    state.count = std::clamp (static_cast<int> (std::lround (255.0 * p2 + 1.0)), 1, maximumModalPartials);
    const double d = 2.0 * std::clamp (position, 0.0, 1.0) - 1.0;
    const double stretch = 7.75 * p1 + 0.25;
    const double decaySeconds =
        p3 > 0.0 ? std::max (longestDecaySeconds * p3, shortestDecaySeconds) : defaultDecaySeconds;
    const double decayRate = sixtyDecibelsLn / decaySeconds;
    const double dull = 1.0 - h;

    for (int j = 0; j < state.count; ++j)
    {
        const double n = j + 1.0;
        const double base = baseRatio (law, n);
        const double g = 1.0 + 2.06 * std::abs (d) * std::pow (static_cast<double> (j), 0.63);
        const double bent = d < 0.0 ? base / g : base * g;
        const auto i = static_cast<size_t> (j);
        w.ratio[i] = static_cast<float> (std::max (0.1, 1.0 + stretch * (bent - 1.0)));

        const double rate = -(1.0 + 0.32 * dull * dull * j * j) * decayRate;
        w.aux[i] = static_cast<float> (std::exp (rate / sampleRate));
        // A rebuild during the note continues each partial's decay where it would be.
        w.gain[i] =
            static_cast<float> (std::exp (-0.17 * dull * j * j) * std::pow (n, -0.8) * std::exp (rate * state.time));
        w.sideWeight[i] = j == 0 ? 0.0f : (j % 2 == 1 ? sideSpread : -sideSpread);
    }
}

float OscillatorUnit::renderLumenModal (float tablePosition, double phaseOffset) noexcept
{
    auto& state = modal;
    double inc = std::clamp (phaseIncrement, 0.0, maximumIncrement);

    drift += (driftTarget - drift) * smoothingCoeff;
    if (drift > 0.0f)
    {
        stepDriftPhases (driftPhases, driftIncrements);
        const float c = driftCurve (driftPhases[0], driftPhases[1], driftPhases[2], driftPhases[3], drift);
        inc = std::clamp (inc * (1.0 + static_cast<double> (c) * static_cast<double> (drift) * centsToIncrementFactor),
                          0.0,
                          maximumIncrement);
    }

    if (state.countdown <= 0)
    {
        state.countdown = designInterval - 1;
        const std::array<float, 6> inputs{ std::isfinite (tablePosition) ? tablePosition : 0.0f,
                                           characterTarget,
                                           settings.head.modelControlA,
                                           settings.head.modelControlB,
                                           settings.head.modelControlC,
                                           static_cast<float> (settings.head.baseWave) };
        if (inputs != state.inputs)
        {
            state.inputs = inputs;
            designLumenModal (inputs);
        }
    }
    else
        --state.countdown;

    auto& w = partialStructureState.workspace;
    ModalRun run;
    run.phases = partialStructureState.phases().data();
    run.ratio = w.ratio.data();
    run.amplitude = w.gain.data();
    run.decay = w.aux.data();
    run.sideWeight = w.sideWeight.data();
    run.count = state.count;
    run.offset = std::isfinite (phaseOffset) ? phaseOffset : 0.0;
    run.increment = inc;
    const PartialSums sums = renderModalRun (run);

    advancePhase (inc);
    state.time += 1.0 / sampleRate;

    const auto mid = static_cast<float> (sums.mid * modalOutputScale);
    lastOutput = mid;
    preMixerOutput = mid;
    overtoneSideOutput = static_cast<float> (sums.side * modalOutputScale);
    return mid;
}

} // namespace velmor
