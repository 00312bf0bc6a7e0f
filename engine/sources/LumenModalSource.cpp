#include "engine/sources/DriftPhaseStep.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/PartialBankKernel.h"
#include "engine/sources/PartialEngineRuns.h"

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
    auto& w = partialStructureState.workspace();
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

namespace
{

/** A modal sample's increment: the unit's, moved by the pitch drift, whose
    smoothing and phases step here. */
double modalIncrement (OscillatorUnit& unit) noexcept
{
    double inc = std::clamp (unit.phaseIncrement, 0.0, maximumIncrement);

    unit.drift += (unit.driftTarget - unit.drift) * unit.smoothingCoeff;
    if (unit.drift > 0.0f)
    {
        stepDriftPhases (unit.driftPhases, unit.driftIncrements);
        const auto& d = unit.driftPhases;
        const float c = driftCurve (d[0], d[1], d[2], d[3], unit.drift);
        inc = std::clamp (
            inc * (1.0 + static_cast<double> (c) * static_cast<double> (unit.drift) * centsToIncrementFactor),
            0.0,
            maximumIncrement);
    }
    return inc;
}

/** What the modal design reads: the table position (the ratio direction), the Character, P1..P3 and the law. */
std::array<float, 6> modalInputs (const OscillatorUnit& unit, float tablePosition) noexcept
{
    return { std::isfinite (tablePosition) ? tablePosition : 0.0f,
             unit.characterTarget,
             unit.settings.head.modelControlA,
             unit.settings.head.modelControlB,
             unit.settings.head.modelControlC,
             static_cast<float> (unit.settings.head.baseWave) };
}

constexpr float modalSample (double sum) noexcept
{
    return static_cast<float> (sum * modalOutputScale);
}

} // namespace

void PartialEngineRuns::stepModalDesign (OscillatorUnit& unit, const std::array<float, 6>& inputs) noexcept
{
    auto& state = unit.modal;
    if (state.countdown <= 0)
    {
        state.countdown = designInterval - 1;
        if (inputs != state.inputs)
        {
            state.inputs = inputs;
            unit.designLumenModal (inputs);
        }
    }
    else
        --state.countdown;
}

float OscillatorUnit::renderLumenModal (float tablePosition, double phaseOffset) noexcept
{
    auto& state = modal;
    const double inc = modalIncrement (*this);
    PartialEngineRuns::stepModalDesign (*this, modalInputs (*this, tablePosition));

    auto& w = partialStructureState.workspace();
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

    const float mid = modalSample (sums.mid);
    lastOutput = mid;
    preMixerOutput = mid;
    overtoneSideOutput = modalSample (sums.side);
    return mid;
}

void PartialEngineRuns::lumenModalBlock (
    OscillatorUnit& unit, float* out, float* side, int frames, float tablePosition, double phaseOffset) noexcept
{
    if (frames <= 0)
        return;
    // The design's inputs hold through the block, so a design can only be
    // due at the first countdown that runs out in it; a run ends there. The
    // design reads nothing a sum changes, and the drift nothing the design
    // changes, so each sample takes its design step before its increment.
    auto& state = unit.modal;
    auto& w = unit.partialStructureState.workspace();
    const std::array<float, 6> inputs = modalInputs (unit, tablePosition);
    constexpr int most = 64;
    int k = 0;
    while (k < frames)
    {
        alignas (32) double increments[most];
        const int limit = std::min (frames - k, most);
        int n = 0;
        for (; n < limit; ++n)
        {
            if (n > 0 && state.countdown <= 0 && inputs != state.inputs)
                break;
            stepModalDesign (unit, inputs);
            increments[n] = modalIncrement (unit);
            unit.advancePhase (increments[n]);
            state.time += 1.0 / unit.sampleRate;
        }

        ModalBlock block;
        block.phases = unit.partialStructureState.phases().data();
        block.ratio = w.ratio.data();
        block.amplitude = w.gain.data();
        block.decay = w.aux.data();
        block.sideWeight = w.sideWeight.data();
        block.count = state.count;
        block.samples = n;
        block.increments = increments;
        block.offset = std::isfinite (phaseOffset) ? phaseOffset : 0.0;
        double mid[most];
        double sides[most];
        renderModalBlock (block, mid, sides);
        for (int m = 0; m < n; ++m)
        {
            out[k + m] = modalSample (mid[m]);
            side[k + m] = modalSample (sides[m]);
        }
        k += n;
    }
    unit.lastOutput = out[frames - 1];
    unit.preMixerOutput = out[frames - 1];
    unit.overtoneSideOutput = side[frames - 1];
}

} // namespace velmor
