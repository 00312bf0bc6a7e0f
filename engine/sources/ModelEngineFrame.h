#pragma once

#include "engine/sources/DriftPhaseStep.h"
#include "engine/sources/ModelEngineSteps.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/PhaseWarp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// The frame of the modelled engines: what one sample of every engine 1..13
// does around the engine's own steps, in this order: phase and warp,
// smoothing, increment and pitch drift, Shape, the band-limit references,
// the engine's sample, the finishing stage, the declick and the advance.
// Included by the engines' own files only, each of which instantiates the
// frame for its steps (modelEngineRow). An engine is a struct of static
// steps:
//
//   static double render (OscillatorUnit&, const ModelSampleFrame&) noexcept;   the sample
//   static void designFinish (OscillatorUnit&, double f0) noexcept;            optional: the
//       finishing filter's design at a refresh (at most every 32 samples)
//   static float processFinish (OscillatorUnit&, float x) noexcept;            optional: the
//       finishing before the DC blocker
//   static void advance (OscillatorUnit&, double increment) noexcept;          optional: its
//       own phases after the sample
//   static constexpr bool warpsPhase = ...;                                    optional, true
//       when absent: the primary warp acts on the engine phase

namespace velmor
{

namespace modelframe
{

/** ln 2 / 1200: drift is given in cents. */
inline constexpr double centsToIncrementFactor = 0.00057762265;
/** The phase bends of the digital engines retreat over h = 0.1 / 12 .. 0.45 / 12. */
inline constexpr double bendHarmonic = 12.0;
inline constexpr double bendSpan = 0.35;

template <typename Engine>
constexpr bool warpsPhase() noexcept
{
    if constexpr (requires { Engine::warpsPhase; })
        return Engine::warpsPhase;
    else
        return true;
}

/** The Shape input as the frame reads it: a non-finite value counts as 0, then 0..1. */
inline float clampedShape (float shape) noexcept
{
    return std::isfinite (shape) ? std::clamp (shape, 0.0f, 1.0f) : 0.0f;
}

} // namespace modelframe

inline void OscillatorUnit::fillModelFrame (ModelSampleFrame& f, double increment) const noexcept
{
    const double h = std::clamp (increment, modelwave::minimumStep, modelwave::maximumStep);
    f.increment = increment;
    f.step = h;
    f.fade = modelwave::harmonicFade (h);
    f.bendReach = (modelwave::harmonicLimit - modelframe::bendHarmonic * h) / modelframe::bendSpan;
    f.character = character;
    f.shape = smoothedShape;
    f.controlA = smoothedControlA;
    f.controlB = smoothedControlB;
    f.controlC = smoothedControlC;
    f.wave = settings.head.baseWave;
}

template <typename Engine>
inline float OscillatorUnit::finishModelFrame (float x, double increment) noexcept
{
    if constexpr (requires { Engine::designFinish; })
        if (finishDesignDue (finish))
            Engine::designFinish (*this, increment * sampleRate);
    if constexpr (requires { Engine::processFinish; })
        x = Engine::processFinish (*this, x);
    return blockDc (x, finish.z, finish.dcCoefficient);
}

template <typename Engine>
inline float OscillatorUnit::renderModelFrame (float shape, double phaseOffset, int warpCode, float warpAmount) noexcept
{
    ModelSampleFrame f;
    f.sineTable = sineTable();

    double p = wrapPhaseUnit (phase + phaseOffset);
    if constexpr (modelframe::warpsPhase<Engine>())
        if (warpCode != 0)
            p = warpPhase (p, warpCode, warpAmount);
    f.phase = p;

    if (!controlsSettled)
        smoothControls();

    double increment = phaseIncrement;
    stepDriftPhases (driftPhases, driftIncrements);
    if (drift > 0.0f)
    {
        const float c = driftCurve (driftPhases[0], driftPhases[1], driftPhases[2], driftPhases[3], drift);
        increment = std::clamp (increment * (1.0 + static_cast<double> (c) * static_cast<double> (drift) *
                                                       modelframe::centsToIncrementFactor),
                                modelwave::minimumStep,
                                modelwave::maximumStep);
    }

    smoothedShape += (modelframe::clampedShape (shape) - smoothedShape) * smoothingCoeff;
    fillModelFrame (f, increment);

    const auto x = static_cast<float> (Engine::render (*this, f));
    const float out = declickOutput (finishModelFrame<Engine> (x, increment));

    if constexpr (requires { Engine::advance; })
        Engine::advance (*this, increment);
    advancePhase (increment);
    return out;
}

template <typename Engine>
inline void OscillatorUnit::renderModelFrames (
    float* out, int frames, float shape, double phaseOffset, int warpCode, float warpAmount) noexcept
{
    // Until the frame settles, sample by sample. The Shape has settled once
    // its smoothing step leaves it as it is (it may rest an ulp off its target).
    const float shapeTarget = modelframe::clampedShape (shape);
    const auto settled = [&]
    {
        const float nextShape = smoothedShape + (shapeTarget - smoothedShape) * smoothingCoeff;
        return controlsSettled && drift == 0.0f && driftTarget == 0.0f && !declickPending && declickOffset == 0.0f &&
               std::bit_cast<uint32_t> (nextShape) == std::bit_cast<uint32_t> (smoothedShape) &&
               (warpCode == 0 || !modelframe::warpsPhase<Engine>());
    };
    int k = 0;
    for (; k < frames && !settled(); ++k)
        out[k] = renderModelFrame<Engine> (shape, phaseOffset, warpCode, warpAmount);
    if (k == frames)
        return;

    // Settled, every step of renderModelFrame but the phase's own leaves the
    // frame as it is (the smoothers and the Shape stand still, no drift, no
    // warp, no declick), so the frame's values hold for the rest of the block.
    ModelSampleFrame f;
    f.sineTable = sineTable();
    const double increment = phaseIncrement;
    fillModelFrame (f, increment);
    stepDriftPhasesBy (driftPhases, driftIncrements, frames - k);

    for (; k < frames; ++k)
    {
        f.phase = wrapPhaseUnit (phase + phaseOffset);
        const auto x = static_cast<float> (Engine::render (*this, f));
        lastOutput = finishModelFrame<Engine> (x, increment);
        out[k] = lastOutput;
        if constexpr (requires { Engine::advance; })
            Engine::advance (*this, increment);
        advancePhase (increment);
    }
}

namespace modelframe
{

template <typename Engine>
float renderSample (
    OscillatorUnit& unit, float shape, double phaseOffset, int warpCode, float warpAmount, float) noexcept
{
    return unit.renderModelFrame<Engine> (shape, phaseOffset, warpCode, warpAmount);
}

template <typename Engine>
void renderBlock (OscillatorUnit& unit,
                  float* out,
                  int frames,
                  float shape,
                  double phaseOffset,
                  int warpCode,
                  float warpAmount) noexcept
{
    unit.renderModelFrames<Engine> (out, frames, shape, phaseOffset, warpCode, warpAmount);
}

template <typename Engine>
float finish (OscillatorUnit& unit, float x, double increment) noexcept
{
    return unit.finishModelFrame<Engine> (x, increment);
}

} // namespace modelframe

/** The row of an engine's steps through the frame. */
template <typename Engine>
constexpr ModelEngineSteps modelEngineRow() noexcept
{
    return { &modelframe::renderSample<Engine>, &modelframe::renderBlock<Engine>, &modelframe::finish<Engine> };
}

} // namespace velmor
