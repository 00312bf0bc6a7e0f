#pragma once

#include "engine/sources/DriftPhaseStep.h"
#include "engine/sources/ModelEngineSteps.h"
#include "engine/sources/ModelFloatWaves.h"
#include "engine/sources/ModelLanes.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/PartialEngineRuns.h"
#include "engine/sources/PhaseWarp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// The frame of the modelled engines: what one sample of every engine 1..13
// does around the engine's own steps, in this order: phase and warp,
// smoothing, increment and pitch drift, Shape, the band-limit references,
// the engine's sample, the finishing stage, the declick and the advance.
// Included by the engines' own files only, each of which instantiates the
// frame for its steps (modelEngineRow). An engine is a struct of static
// steps:
//
//   template <typename L> static L render (const ModelSampleFrame&, L phase, L second) noexcept;
//       the sample at the engine phase and the second phase, for one sample
//       (L double) or four side by side (L modelwave::Lanes); always inline
//   static constexpr bool floatSamples;                                  optional, true when
//       render takes floats instead: one sample (L float) or eight side by side
//       (L floatwave::FloatLanes8), the phases narrowed to floats first, with
//       the smoothed Shape as a fourth argument:
//       template <typename L, typename S, floatwave::Isa isa> static L render (const ModelSampleFrame&,
//                                                                            L phase, L second, S shape) noexcept;
//       S is float (one Shape for every lane) or, where shapeInLanes is set, L as well; isa
//       names the instructions the render is built in, for the float primitives it calls
//   template <floatwave::Isa isa, typename Run>
//   static void holdRender (const ModelSampleFrame&, float shape, Run&& run) noexcept;  optional,
//       with floatSamples: takes once what render reads beside its phases at one Shape, then
//       calls run (sample) once, sample (p, second) being render's sample at that Shape for
//       one phase pair (float) or eight (FloatLanes8): the frame's runs with one Shape render
//       through it, the same samples with the per-run work out of the loop
//   static constexpr bool shapeInLanes;                                  optional, with
//       floatSamples: the Shape reaches the sample only through the shape argument and the
//       finishing stage does not read it, so while only the Shape still moves the samples
//       render eight at a time with a Shape each
//   static void designFinish (OscillatorUnit&, const ModelSampleFrame&, double f0) noexcept;
//       optional: the finishing filter's design at a refresh (at most every 32 samples)
//   static float processFinish (SourceFinishState&, const ModelSampleFrame&, float x) noexcept;
//       optional: the finishing before the DC blocker, on the finishing state it is given
//   static double& secondPhase (OscillatorUnit&) noexcept;               optional, with
//   static constexpr double secondPhaseRatio;                            its step per increment
//   static constexpr bool warpsPhase;                                    optional, true when
//       absent: the primary warp acts on the engine phase
//   static void finishRun (SourceFinishState&, const ModelSampleFrame&, const X* x,
//                          float* out, int n) noexcept;                     optional: the
//       finishing of a run of n samples with no design due, as processFinish and the DC
//       blocker make them one by one; X is float for an engine that renders floats, double
//       otherwise. It may instead take a sixth argument, side, a step to run after each
//       sample m (side (m)), and a first template argument, the floatwave::Isa of the
//       function it is built into: an engine that renders floats then has its settled
//       chunks rendered and finished in one AVX2 function (renderThenFinishWide)
//   static bool passesUnfinished (const ModelSampleFrame&) noexcept;     optional: true where
//       the sample leaves the finishing stage untouched (no DC blocker either)
//   static void renderRun (const ModelSampleFrame&, const double* p, const double* second,
//                          double* x, int n, bool wide) noexcept;           optional: the samples
//       of a settled run at n phase pairs, as render makes them one by one (in AVX2
//       instructions where wide is set); it takes the place of the four-lane render there
//
// An engine whose sample reads and steps state of its own in the unit (its
// own phases, envelopes or filters: the architecture engines) has instead of
// render
//
//   static double renderState (OscillatorUnit&, const ModelSampleFrame&, double phase) noexcept;
//       the sample at the (warped) engine phase; it steps its own state
//   static double slideIncrement (OscillatorUnit&, const ModelSampleFrame&, double increment) noexcept;
//       optional: the increment that replaces the unit's before the drift
//
// and renders every sample of a block through the frame one by one. Such an
// engine may render its samples in runs instead (the partial engines),
// with
//
//   struct StateRun;                                                  what a run keeps of
//       each sample (up to runLimit)
//   static constexpr int runLimit;
//   static bool opensRun (OscillatorUnit&) noexcept;                  true where the next
//       sample changes what the samples before it read (a redesign): it starts a run
//   static void stageState (OscillatorUnit&, const ModelSampleFrame&, double phase,
//                           StateRun&, int n) noexcept;                  sample n of the run:
//       every step of renderState but its sum, which it leaves in the run
//   static void renderStateRun (OscillatorUnit&, const StateRun&, int n, double* x,
//                               float* side) noexcept;                   the n staged samples
//       into x (and, where side is given, their side samples), as renderState gives them;
//       with a sixth argument, wide, it may render them in AVX2 instructions where wide is set
//   static constexpr bool readsDriftPhases;                          optional, true where
//       stageState reads the unit's drift phases: a settled run then steps them a sample at a time
//
// and renderStateRunFrames renders its blocks: the frame's steps sample by
// sample, the engine's samples a run at a time, then the finishing stage
// and the declick sample by sample, which read nothing the runs change.
//
// An engine with a state of its own in the unit (the FM operators) has instead
//
//   static float renderUnit (OscillatorUnit&, const ModelSampleFrame&, double phaseOffset, float fmIndexOffset)
//   noexcept;
//       the sample from the unit's state, which it advances; the engine phase is not warped
//   static void renderUnitBlock (OscillatorUnit&, const ModelSampleFrame&, double phaseOffset, float* out, int n,
//                                bool wide) noexcept;
//       n samples of a settled frame at an FM index offset of 0, as renderUnit makes them
//
// A settled block (held controls, no drift, no warp, no declick) renders its
// phases first, then the engine's samples four at a time (eight for an
// engine that renders floats), then the finishing
// stage sample by sample: the samples do not depend on the finishing state,
// so the order leaves every value as the one-by-one frame makes it. An engine
// with a state of its own renders a settled block with renderUnitBlock.

namespace velmor
{

namespace modelframe
{

/** ln 2 / 1200: drift is given in cents. */
inline constexpr double centsToIncrementFactor = 0.00057762265;
/** The phase bends of the digital engines retreat over h = 0.1 / 12 .. 0.45 / 12. */
inline constexpr double bendHarmonic = 12.0;
inline constexpr double bendSpan = 0.35;
/** A settled block renders its samples in chunks of this many. */
inline constexpr int chunkFrames = 64;
/** An engine that renders runs itself (renderRun) or finishes them itself
    (finishRun) takes up to a whole block of this many at once in a settled
    block: its per-run preparation then comes once a block. */
inline constexpr int runChunkFrames = 256;

template <typename Engine>
constexpr bool warpsPhase() noexcept
{
    if constexpr (requires { Engine::warpsPhase; })
        return Engine::warpsPhase;
    else
        return true;
}

/** The engine renders from a state of its own in the unit (renderUnit). */
template <typename Engine>
constexpr bool rendersUnitState() noexcept
{
    return requires (OscillatorUnit & unit, const ModelSampleFrame& f)
    {
        Engine::renderUnit (unit, f, 0.0, 0.0f);
    };
}

/** The engine renders its sample from state of its own that it steps (renderState). */
template <typename Engine>
constexpr bool rendersOwnState() noexcept
{
    return requires (OscillatorUnit & unit, const ModelSampleFrame& f)
    {
        Engine::renderState (unit, f, 0.0);
    };
}

/** The engine replaces the unit's increment by its slide before the drift (slideIncrement). */
template <typename Engine>
constexpr bool slides() noexcept
{
    return requires (OscillatorUnit & unit, const ModelSampleFrame& f)
    {
        Engine::slideIncrement (unit, f, 0.0);
    };
}

/** The engine renders the samples of its own state in runs (stageState, renderStateRun). */
template <typename Engine>
constexpr bool rendersStateRuns() noexcept
{
    return requires (OscillatorUnit & unit, const double* x)
    {
        Engine::opensRun (unit);
        Engine::runLimit;
    };
}

/** The engine renders a settled run of samples itself (renderRun). */
template <typename Engine>
constexpr bool rendersRuns() noexcept
{
    return requires (const ModelSampleFrame& f, const double* p, double* x)
    {
        Engine::renderRun (f, p, p, x, 0, false);
    };
}

/** The engine's sample reads the unit's drift phases (readsDriftPhases). */
template <typename Engine>
constexpr bool readsDriftPhases() noexcept
{
    if constexpr (requires { Engine::readsDriftPhases; })
        return Engine::readsDriftPhases;
    else
        return false;
}

/** The engine renders its samples in floats, eight side by side (floatSamples). */
template <typename Engine>
constexpr bool rendersFloats() noexcept
{
    if constexpr (requires { Engine::floatSamples; })
        return Engine::floatSamples;
    else
        return false;
}

/** The engine takes a Shape a lane (shapeInLanes, with floatSamples). */
template <typename Engine>
constexpr bool rendersShapeInLanes() noexcept
{
    if constexpr (rendersFloats<Engine>() && requires { Engine::shapeInLanes; })
        return Engine::shapeInLanes;
    else
        return false;
}

/** The engine takes what its render of one Shape reads beside the phases
    once for a run (holdRender, with floatSamples). */
template <typename Engine>
constexpr bool holdsRender() noexcept
{
    if constexpr (rendersFloats<Engine>())
        return requires (const ModelSampleFrame& f)
        {
            Engine::template holdRender<floatwave::Isa::baseline> (f, 0.0f, [] (const auto&) {});
        };
    else
        return false;
}

/** What the engine's samples are held in between the render and the
    finishing: floats for an engine that renders floats (a double would only
    hold the same value), doubles otherwise. */
template <typename Engine>
using SampleOf = std::conditional_t<rendersFloats<Engine>(), float, double>;

template <typename Engine>
constexpr bool hasSecondPhase() noexcept
{
    return requires (OscillatorUnit & unit)
    {
        Engine::secondPhase (unit);
    };
}

/** The engine's second phase before the sample (0 for an engine without one). */
template <typename Engine>
inline double secondPhaseOf (OscillatorUnit& unit) noexcept
{
    if constexpr (hasSecondPhase<Engine>())
        return Engine::secondPhase (unit);
    else
        return 0.0;
}

/** Steps the engine's second phase past the sample, wrapped by its floor. */
template <typename Engine>
inline void advanceSecondPhase (OscillatorUnit& unit, double increment) noexcept
{
    if constexpr (hasSecondPhase<Engine>())
    {
        double& second = Engine::secondPhase (unit);
        second = modelwave::frac (second + Engine::secondPhaseRatio * increment);
    }
}

/** The second phase stepped sample by sample as stepsSecondPhaseRun steps it. */
struct SecondPhaseRow
{
    double value;
    double step;

    /** The phase at this sample; steps it past the sample. */
    [[gnu::always_inline]] double take() noexcept
    {
        const double at = value;
        const double next = value + step;
        value = next >= 1.0 ? next - 1.0 : next;
        return at;
    }
};

/** Opens row on the engine's second phase where the phase lies in [0, 1)
    and its step in [0, 1) (see stepsSecondPhaseRun); false otherwise and
    for an engine without a second phase. The row's value goes back with
    closeSecondPhaseRow. */
template <typename Engine>
inline bool opensSecondPhaseRow (OscillatorUnit& unit, double increment, SecondPhaseRow& row) noexcept
{
    if constexpr (hasSecondPhase<Engine>())
    {
        const double second = Engine::secondPhase (unit);
        const double step = Engine::secondPhaseRatio * increment;
        if (!(second >= 0.0 && second < 1.0 && step >= 0.0 && step < 1.0))
            return false;
        row = { second, step };
        return true;
    }
    else
    {
        (void) unit, (void) increment, (void) row;
        return false;
    }
}

template <typename Engine>
inline void closeSecondPhaseRow (OscillatorUnit& unit, const SecondPhaseRow& row) noexcept
{
    if constexpr (hasSecondPhase<Engine>())
        Engine::secondPhase (unit) = row.value;
    else
        (void) unit, (void) row;
}

/** n values of the engine's second phase from the unit's into seconds, the
    unit's stepped past them, where the phase lies in [0, 1) and its step in
    [0, 1): then each sum lies in [0, 2), its floor is 0 or 1, and the wrap
    is the sum less 1 where it reaches 1, as advanceSecondPhase gives it, on
    a shorter chain from one sample to the next. False (nothing done)
    otherwise, and for an engine without a second phase. */
template <typename Engine>
inline bool stepsSecondPhaseRun (OscillatorUnit& unit, double increment, double* seconds, int n) noexcept
{
    if constexpr (hasSecondPhase<Engine>())
    {
        SecondPhaseRow row{};
        if (!opensSecondPhaseRow<Engine> (unit, increment, row))
            return false;
        for (int j = 0; j < n; ++j)
            seconds[j] = row.take();
        closeSecondPhaseRow<Engine> (unit, row);
        return true;
    }
    else
    {
        (void) unit;
        (void) increment;
        // renderSamples gives such an engine 0 itself; only renderRun reads the row.
        if constexpr (rendersRuns<Engine>())
            for (int j = 0; j < n; ++j)
                seconds[j] = 0.0;
        else
            (void) seconds, (void) n;
        return true;
    }
}

/** The Shape input as the frame reads it: a non-finite value counts as 0, then 0..1. */
inline float clampedShape (float shape) noexcept
{
    return std::isfinite (shape) ? std::clamp (shape, 0.0f, 1.0f) : 0.0f;
}

/** The engine's samples at n phase pairs into x: four at a time (eight in
    floats), the rest one by one. shapes, where given (an engine that takes
    the Shape in lanes), holds each sample's smoothed Shape in place of the
    frame's. isa names the instructions of the function it is inlined into. */
template <typename Engine, floatwave::Isa isa>
[[gnu::always_inline]] inline void renderSamples (const ModelSampleFrame& frame,
                                                  const double* p,
                                                  const double* second,
                                                  const float* shapes,
                                                  SampleOf<Engine>* x,
                                                  int n) noexcept
{
    // The frame in a copy of its own: a store into x cannot then change it,
    // so its fields, their float forms and the harmonic gates are taken
    // once for the run instead of again for every eight samples.
    const ModelSampleFrame f = frame;
    using modelwave::Lanes;
    if constexpr (rendersFloats<Engine>())
    {
        using floatwave::FloatLanes8;
        constexpr int lanes = floatwave::laneCount;
        const auto store = [x] (int j, FloatLanes8 y) { std::memcpy (x + j, &y, sizeof y); };
        const auto phasesAt = [p] (int j) { return floatwave::narrowPhases<FloatLanes8> (p + j); };
        // An engine without a second phase reads 0 there: the row is not filled for it.
        const auto secondsAt = [second] (int j)
        {
            if constexpr (hasSecondPhase<Engine>())
                return floatwave::narrowPhases<FloatLanes8> (second + j);
            else
                return FloatLanes8{};
        };
        const auto secondAt = [second] (int j)
        {
            if constexpr (hasSecondPhase<Engine>())
                return static_cast<float> (second[j]);
            else
                return 0.0f;
        };
        int j = 0;
        if constexpr (rendersShapeInLanes<Engine>())
            if (shapes != nullptr)
            {
                for (; j + lanes <= n; j += lanes)
                {
                    FloatLanes8 s;
                    std::memcpy (&s, shapes + j, sizeof s);
                    store (j,
                           Engine::template render<FloatLanes8, FloatLanes8, isa> (f, phasesAt (j), secondsAt (j), s));
                }
                for (; j < n; ++j)
                    x[j] = Engine::template render<float> (f, static_cast<float> (p[j]), secondAt (j), shapes[j]);
                return;
            }
        const auto shape = static_cast<float> (f.shape);
        if constexpr (holdsRender<Engine>())
        {
            // What render reads beside the phases is taken once for the run.
            Engine::template holdRender<isa> (
                f, shape, [&](const auto& sample) __attribute__ ((always_inline)) {
                    for (; j + lanes <= n; j += lanes)
                        store (j, sample (phasesAt (j), secondsAt (j)));
                    for (; j < n; ++j)
                        x[j] = sample (static_cast<float> (p[j]), secondAt (j));
                });
            return;
        }
        for (; j + lanes <= n; j += lanes)
            store (j, Engine::template render<FloatLanes8, float, isa> (f, phasesAt (j), secondsAt (j), shape));
        for (; j < n; ++j)
            x[j] = Engine::template render<float> (f, static_cast<float> (p[j]), secondAt (j), shape);
    }
    else if constexpr (!rendersOwnState<Engine>() && !rendersRuns<Engine>()) // those render their own way
    {
        int j = 0;
        for (; j + modelwave::laneCount <= n; j += modelwave::laneCount)
        {
            Lanes phases, seconds{};
            std::memcpy (&phases, p + j, sizeof phases);
            if constexpr (hasSecondPhase<Engine>())
                std::memcpy (&seconds, second + j, sizeof seconds);
            const Lanes y = Engine::template render<Lanes> (f, phases, seconds);
            std::memcpy (x + j, &y, sizeof y);
        }
        for (; j < n; ++j)
            x[j] = Engine::template render<double> (f, p[j], hasSecondPhase<Engine>() ? second[j] : 0.0);
    }
    (void) shapes;
    (void) second;
}

/** renderSamples in the instructions of the baseline target. */
template <typename Engine>
[[gnu::noinline]] void renderSamplesBaseline (const ModelSampleFrame& f,
                                              const double* p,
                                              const double* second,
                                              const float* shapes,
                                              SampleOf<Engine>* x,
                                              int n) noexcept
{
    renderSamples<Engine, floatwave::Isa::baseline> (f, p, second, shapes, x, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
/** renderSamples in AVX2 instructions (without fused multiply-adds: the
    same values): whole lanes in one register. */
template <typename Engine>
[[gnu::target ("avx2")]] [[gnu::noinline]] void renderSamplesWide (const ModelSampleFrame& f,
                                                                   const double* p,
                                                                   const double* second,
                                                                   const float* shapes,
                                                                   SampleOf<Engine>* x,
                                                                   int n) noexcept
{
    renderSamples<Engine, floatwave::Isa::wide> (f, p, second, shapes, x, n);
}
#endif

/** True where the processor and the system run AVX2 (OscillatorUnitModel.cpp). */
bool wideSamplesAvailable() noexcept;

/** The sine table the drift curve reads, fetched once at start-up: a sample
    then loads the pointer instead of calling for it, and a call in the
    middle of the per-sample loop would make it save and restore every
    vector register around it. */
inline const float* const driftSineRow = sineTable();

/** What every sample of a block reads besides the unit: the Shape input,
    the phase offset and the primary warp. */
struct FrameInputs
{
    float shape;
    double phaseOffset;
    int warpCode;
    float warpAmount;
};

/** Every sample of a block through the frame one by one (an engine that
    steps state of its own), with everything it calls inline (flatten): the
    frame, the engine's sample, its waves and the finishing then share
    registers, and what holds for the block (the Shape's clamp, the frame's
    constants) is taken once instead of in a call a sample. */
template <typename Engine>
[[gnu::flatten]] inline void renderEachFrame (OscillatorUnit& unit, float* out, int frames, FrameInputs in) noexcept
{
    for (int k = 0; k < frames; ++k)
        out[k] = unit.renderModelFrame<Engine> (in.shape, in.phaseOffset, in.warpCode, in.warpAmount);
}

/** The engine renders its staged runs in a wide form too (renderStateRun with a wide flag). */
template <typename Engine>
constexpr bool rendersStateRunsWide() noexcept
{
    if constexpr (rendersStateRuns<Engine>())
        return requires (OscillatorUnit & unit, const typename Engine::StateRun& run, double* x)
        {
            Engine::renderStateRun (unit, run, 0, x, nullptr, true);
        };
    else
        return false;
}

#if defined(__x86_64__) && defined(__GNUC__)
/** A block of staged runs in AVX2 instructions (scalar, without fused
    multiply-adds: the same values), with the frame's steps, the staging
    and the finishing inline (flatten), as renderEachFrameWide takes them;
    the runs' own wide form stays a call of its own. */
template <typename Engine>
[[gnu::target ("avx2")]] [[gnu::flatten]] [[gnu::noinline]] void
renderStateRunFramesWide (OscillatorUnit& unit, float* out, int frames, FrameInputs in) noexcept
{
    unit.renderStateRunFrames<Engine, true> (
        out, nullptr, frames, in.shape, in.phaseOffset, in.warpCode, in.warpAmount);
}

/** renderEachFrame in AVX2 instructions (scalar, without fused multiply-adds:
    the same values), whose three-operand forms spare the register copies. */
template <typename Engine>
[[gnu::target ("avx2")]] [[gnu::flatten]] [[gnu::noinline]] void
renderEachFrameWide (OscillatorUnit& unit, float* out, int frames, FrameInputs in) noexcept
{
    renderEachFrame<Engine> (unit, out, frames, in);
}
#endif

} // namespace modelframe

inline void OscillatorUnit::fillModelFrame (ModelSampleFrame& f, double increment) const noexcept
{
    const double h = std::clamp (increment, modelwave::minimumStep, modelwave::maximumStep);
    f.sampleRate = sampleRate;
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

namespace modelframe
{

template <typename Engine>
constexpr bool designsFinish() noexcept
{
    return requires
    {
        Engine::designFinish;
    };
}

/** The finishing stage after a design that was due: the engine's step, then the DC blocker. */
template <typename Engine>
[[gnu::always_inline]] inline float
processFinish (SourceFinishState& state, const ModelSampleFrame& f, float x) noexcept
{
    if constexpr (requires { Engine::passesUnfinished (f); })
        if (Engine::passesUnfinished (f))
            return x;
    if constexpr (requires { Engine::processFinish; })
        x = Engine::processFinish (state, f, x);
    return blockDc (x, state.z, state.dcCoefficient);
}

} // namespace modelframe

template <typename Engine>
inline float OscillatorUnit::finishModelFrame (const ModelSampleFrame& f, float x) noexcept
{
    if constexpr (modelframe::designsFinish<Engine>())
        if (finishDesignDue (finish))
            Engine::designFinish (*this, f, f.increment * sampleRate);
    return modelframe::processFinish<Engine> (finish, f, x);
}

namespace modelframe
{

/** The engine's finishRun takes a side step after each sample (finishRun
    with a sixth argument, side (m)). */
template <typename Engine, typename X>
constexpr bool finishesRunsBeside() noexcept
{
    return requires (SourceFinishState & state, const ModelSampleFrame& f, const X* x, float* out)
    {
        Engine::finishRun (state, f, x, out, 0, [] (int) {});
    };
}

/** The engine finishes a run between two designs itself (finishRun, with
    or without a side step). */
template <typename Engine>
constexpr bool finishesRuns() noexcept
{
    return finishesRunsBeside<Engine, SampleOf<Engine>>() ||
           requires (SourceFinishState & state, const ModelSampleFrame& f, const SampleOf<Engine>* x, float* out)
    {
        Engine::finishRun (state, f, x, out, 0);
    };
}

/** finishDesignDue t times over, where every design it finds due would
    find the filter already made for the frame: the countdown as t samples
    leave it, its restarts taken a refresh interval at a time. */
inline void skipMadeDesigns (SourceFinishState& finish, int t) noexcept
{
    while (t > 0)
    {
        const int notDue = std::min (t, std::max (static_cast<int> (finish.countdown), 0));
        finish.countdown -= notDue;
        t -= notDue;
        if (t > 0)
        {
            finishDesignDue (finish);
            --t;
        }
    }
}

/** The finishing stage of n samples of a settled frame, as finishModelFrame
    makes them one by one. side (m) runs after sample m's finishing, m in
    0 .. n - 1 in order: work of its own that needs nothing from the
    finishing, which the processor then does beside its chain from one
    sample to the next (for an engine that finishes its runs itself, after
    each run). */
/** The engine's finishRun with a side step names the instructions it is
    built in (finishRun<isa>, for a run in an AVX2 function). */
template <typename Engine, typename X, floatwave::Isa isa>
constexpr bool finishesRunsIn() noexcept
{
    return requires (SourceFinishState & state, const ModelSampleFrame& f, const X* x, float* out)
    {
        Engine::template finishRun<isa> (state, f, x, out, 0, [] (int) {});
    };
}

template <typename Engine, floatwave::Isa isa = floatwave::Isa::baseline, typename X, typename Side>
[[gnu::always_inline]] inline void
finishFrames (OscillatorUnit& unit, const ModelSampleFrame& f, const X* x, float* out, int n, Side&& side) noexcept
{
    // The finishing state runs in a local copy, which the compiler keeps in
    // registers. A design is a function of the frame alone, which holds for
    // every sample here: the first one due makes the filter for the frame,
    // and every later one would find it made and leave it as it is. So the
    // samples before the first due design run on the filter as it stands,
    // and the rest in one run after that design, their refresh countdown
    // stepped as they would step it.
    SourceFinishState& finish = unit.finish;
    const auto finishRun = [&] (int j, int run)
    {
        SourceFinishState state = finish;
        const auto sideOfRun = [&](int m) __attribute__ ((always_inline))
        {
            side (j + m);
        };
        if constexpr (finishesRunsIn<Engine, X, isa>())
            Engine::template finishRun<isa> (state, f, x + j, out + j, run, sideOfRun);
        else if constexpr (finishesRunsBeside<Engine, X>())
            Engine::finishRun (state, f, x + j, out + j, run, sideOfRun);
        else if constexpr (finishesRuns<Engine>())
        {
            Engine::finishRun (state, f, x + j, out + j, run);
            for (int m = j; m < j + run; ++m)
                side (m);
        }
        else
            for (int m = j; m < j + run; ++m)
            {
                out[m] = processFinish<Engine> (state, f, static_cast<float> (x[m]));
                side (m);
            }
        finish = state;
    };
    if constexpr (designsFinish<Engine>())
    {
        const int beforeDesign = std::min (n, std::max (static_cast<int> (finish.countdown), 0));
        finish.countdown -= beforeDesign;
        if (beforeDesign > 0)
            finishRun (0, beforeDesign);
        if (beforeDesign == n)
            return;
        finishDesignDue (finish); // due at sample beforeDesign
        Engine::designFinish (unit, f, f.increment * unit.sampleRate);
        skipMadeDesigns (finish, n - beforeDesign - 1);
        finishRun (beforeDesign, n - beforeDesign);
    }
    else if (n > 0)
        finishRun (0, n);
}

template <typename Engine, typename X>
inline void finishFrames (OscillatorUnit& unit, const ModelSampleFrame& f, const X* x, float* out, int n) noexcept
{
    finishFrames<Engine> (unit, f, x, out, n, [] (int) {});
}

#if defined(__x86_64__) && defined(__GNUC__)
/** The engine renders a settled chunk's samples beside its finishing (rendersBesideFinish). */
template <typename Engine>
constexpr bool rendersBesideFinish() noexcept
{
    if constexpr (rendersFloats<Engine>() && requires { Engine::rendersBesideFinish; })
        return Engine::rendersBesideFinish && finishesRunsBeside<Engine, float>();
    else
        return false;
}

/** renderSamplesWide and finishFrames of a chunk in one: the samples
    render eight at a time two groups ahead of the finishing, each group
    after the finishing of a group's last sample, so that the processor
    works on the renders while the finishing's chain from one sample to the
    next waits on its slowest steps. Every sample is rendered and finished
    as the two apart make it; n at most a settled chunk. */
template <typename Engine>
[[gnu::target ("avx2")]] [[gnu::flatten]] [[gnu::noinline]] void renderBesideFinishWide (OscillatorUnit& unit,
                                                                                         const ModelSampleFrame& f,
                                                                                         const double* p,
                                                                                         const double* second,
                                                                                         const float* shapes,
                                                                                         float* x,
                                                                                         float* out,
                                                                                         int n) noexcept
{
    constexpr int group = floatwave::laneCount;
    // The lambdas are always inline: the AVX2 render must end up in this function.
    const auto renderGroupAt = [&](int j) __attribute__ ((always_inline))
    {
        if (j < n)
            renderSamples<Engine, floatwave::Isa::wide> (
                f, p + j, second + j, shapes != nullptr ? shapes + j : nullptr, x + j, std::min (group, n - j));
    };
    renderGroupAt (0);
    renderGroupAt (group);
    finishFrames<Engine, floatwave::Isa::wide> (
        unit, f, x, out, n, [&](int m) __attribute__ ((always_inline)) {
            if ((m & (group - 1)) == group - 1)
                renderGroupAt (m + 1 + group);
        });
}

/** The engine finishes its runs in AVX2 instructions of its own (finishRun<isa>). */
template <typename Engine>
constexpr bool finishesRunsWide() noexcept
{
    return rendersFloats<Engine>() && !rendersBesideFinish<Engine>() &&
           finishesRunsIn<Engine, float, floatwave::Isa::wide>();
}

/** renderSamplesWide and finishFrames of a chunk, one after the other, both
    in AVX2: the finishing then takes its wide form. n at most a settled chunk. */
template <typename Engine>
[[gnu::target ("avx2")]] [[gnu::flatten]] [[gnu::noinline]] void renderThenFinishWide (OscillatorUnit& unit,
                                                                                       const ModelSampleFrame& f,
                                                                                       const double* p,
                                                                                       const double* second,
                                                                                       const float* shapes,
                                                                                       float* x,
                                                                                       float* out,
                                                                                       int n) noexcept
{
    renderSamples<Engine, floatwave::Isa::wide> (f, p, second, shapes, x, n);
    finishFrames<Engine, floatwave::Isa::wide> (unit, f, x, out, n, [] (int) {});
}
#endif

} // namespace modelframe

template <typename Engine>
inline void OscillatorUnit::finishModelFrames (const ModelSampleFrame& f, const double* x, float* out, int n) noexcept
{
    modelframe::finishFrames<Engine> (*this, f, x, out, n);
}

template <typename Engine>
[[gnu::always_inline]] inline void PartialEngineRuns::beginFrame (OscillatorUnit& unit,
                                                                  float shape,
                                                                  double phaseOffset,
                                                                  int warpCode,
                                                                  float warpAmount,
                                                                  ModelSampleFrame& f,
                                                                  double& p,
                                                                  double& increment) noexcept
{
    p = wrapPhaseUnit (unit.phase + phaseOffset);
    if constexpr (modelframe::warpsPhase<Engine>() && !modelframe::rendersUnitState<Engine>())
        if (warpCode != 0)
            p = warpPhase (p, warpCode, warpAmount);

    if (!unit.controlsSettled)
        unit.smoothControls();

    increment = unit.phaseIncrement;
    if constexpr (modelframe::slides<Engine>())
    {
        ModelSampleFrame before;
        unit.fillModelFrame (before, increment);
        increment = Engine::slideIncrement (unit, before, increment);
    }
    stepDriftPhases (unit.driftPhases, unit.driftIncrements);
    if (unit.drift > 0.0f)
    {
        const float c = driftCurveOn (modelframe::driftSineRow,
                                      unit.driftPhases[0],
                                      unit.driftPhases[1],
                                      unit.driftPhases[2],
                                      unit.driftPhases[3],
                                      unit.drift);
        increment = std::clamp (increment * (1.0 + static_cast<double> (c) * static_cast<double> (unit.drift) *
                                                       modelframe::centsToIncrementFactor),
                                modelwave::minimumStep,
                                modelwave::maximumStep);
    }

    unit.smoothedShape += (modelframe::clampedShape (shape) - unit.smoothedShape) * unit.smoothingCoeff;
    unit.fillModelFrame (f, increment);
}

template <typename Engine>
inline float OscillatorUnit::renderModelFrame (
    float shape, double phaseOffset, int warpCode, float warpAmount, float fmIndexOffset) noexcept
{
    ModelSampleFrame f;
    double p = 0.0;
    double increment = 0.0;
    PartialEngineRuns::beginFrame<Engine> (*this, shape, phaseOffset, warpCode, warpAmount, f, p, increment);

    float x = 0.0f;
    if constexpr (modelframe::rendersUnitState<Engine>())
        x = Engine::renderUnit (*this, f, phaseOffset, fmIndexOffset);
    else if constexpr (modelframe::rendersOwnState<Engine>())
        x = static_cast<float> (Engine::renderState (*this, f, p));
    else if constexpr (modelframe::rendersFloats<Engine>())
        x = Engine::template render<float> (f,
                                            static_cast<float> (p),
                                            static_cast<float> (modelframe::secondPhaseOf<Engine> (*this)),
                                            static_cast<float> (f.shape));
    else
        x = static_cast<float> (Engine::template render<double> (f, p, modelframe::secondPhaseOf<Engine> (*this)));
    const float out = declickOutput (finishModelFrame<Engine> (f, x));

    modelframe::advanceSecondPhase<Engine> (*this, increment);
    advancePhase (increment);
    return out;
}

template <typename Engine, bool allowWide>
inline void OscillatorUnit::renderStateRunFrames (
    float* out, float* side, int frames, float shape, double phaseOffset, int warpCode, float warpAmount) noexcept
{
    // The frame's steps and the phase's advance sample by sample, each
    // sample's frame kept for its finishing; a run ends where the engine
    // redesigns (the designs read nothing the staged sums change). Once the
    // frame settles (as renderSettlingFrames tells it: the smoothers and
    // the Shape stand still, no drift, no warp, no declick request), its
    // values hold for the rest of the block: one frame serves every sample,
    // and the drift phases step apart.
    constexpr int most = Engine::runLimit;
    const float shapeTarget = modelframe::clampedShape (shape);
    // An engine that slides steps its increment (and what its slide
    // refreshes) every sample, so its frame never holds.
    const auto frameHolds = [&]
    {
        const float nextShape = smoothedShape + (shapeTarget - smoothedShape) * smoothingCoeff;
        return !modelframe::slides<Engine>() && controlsSettled && drift == 0.0f && driftTarget == 0.0f &&
               !declickPending && (warpCode == 0 || !modelframe::warpsPhase<Engine>()) &&
               std::bit_cast<uint32_t> (nextShape) == std::bit_cast<uint32_t> (smoothedShape);
    };
    // n samples from out + k, the engine's run rendered and finished with
    // each sample's frame.
    const auto finishRun = [&] (typename Engine::StateRun& run, int k, int n, const auto& frameAt)
    {
        alignas (32) double x[most];
        // An engine whose runs have a wide form takes it where allowed.
        if constexpr (requires { Engine::renderStateRun (*this, run, n, x, side, true); })
            Engine::renderStateRun (*this,
                                    run,
                                    n,
                                    x,
                                    side != nullptr ? side + k : nullptr,
                                    allowWide && modelframe::wideSamplesAvailable());
        else
            Engine::renderStateRun (*this, run, n, x, side != nullptr ? side + k : nullptr);
        for (int m = 0; m < n; ++m)
            out[k + m] = declickOutput (finishModelFrame<Engine> (frameAt (m), static_cast<float> (x[m])));
    };
    // A run whose frame moves: the frame's steps sample by sample.
    const auto movingRun = [&] (int k, int limit)
    {
        typename Engine::StateRun run;
        ModelSampleFrame frameOf[most];
        int n = 0;
        for (; n < limit; ++n)
        {
            if (n > 0 && Engine::opensRun (*this))
                break;
            double p = 0.0;
            double increment = 0.0;
            PartialEngineRuns::beginFrame<Engine> (
                *this, shape, phaseOffset, warpCode, warpAmount, frameOf[n], p, increment);
            Engine::stageState (*this, frameOf[n], p, run, n);
            modelframe::advanceSecondPhase<Engine> (*this, increment);
            advancePhase (increment);
        }
        finishRun (run, k, n, [&] (int m) -> const ModelSampleFrame& { return frameOf[m]; });
        return n;
    };
    // A run of a settled frame: only the phases step.
    ModelSampleFrame settledFrame;
    const auto settledRun = [&] (int k, int limit)
    {
        typename Engine::StateRun run;
        const double increment = phaseIncrement;
        int n = 0;
        for (; n < limit; ++n)
        {
            if (n > 0 && Engine::opensRun (*this))
                break;
            // An engine that reads the drift phases stages each sample on
            // them as the frame steps them, one step a sample.
            if constexpr (modelframe::readsDriftPhases<Engine>())
                stepDriftPhases (driftPhases, driftIncrements);
            Engine::stageState (*this, settledFrame, wrapPhaseUnit (phase + phaseOffset), run, n);
            modelframe::advanceSecondPhase<Engine> (*this, increment);
            advancePhase (increment);
        }
        if constexpr (!modelframe::readsDriftPhases<Engine>())
            stepDriftPhasesBy (driftPhases, driftIncrements, n);
        finishRun (run, k, n, [&] (int) -> const ModelSampleFrame& { return settledFrame; });
        return n;
    };

    bool settled = false;
    int k = 0;
    while (k < frames)
    {
        const int limit = std::min (frames - k, most);
        if (!settled && frameHolds())
        {
            settled = true;
            fillModelFrame (settledFrame, phaseIncrement);
        }
        k += settled ? settledRun (k, limit) : movingRun (k, limit);
    }
    (void) allowWide;
}

template <typename Engine, bool allowWide>
inline void OscillatorUnit::renderModelFrames (
    float* out, int frames, float shape, double phaseOffset, int warpCode, float warpAmount) noexcept
{
    renderSettlingFrames<Engine, allowWide> (out, frames, shape, phaseOffset, warpCode, warpAmount);
}

template <typename Engine, bool allowWide>
inline void OscillatorUnit::renderSettlingFrames (
    float* out, int frames, float shape, double phaseOffset, int warpCode, float warpAmount) noexcept
{
    // An engine that renders its state in runs takes them; any other that
    // steps state of its own renders every sample through the frame.
    if constexpr (modelframe::rendersStateRuns<Engine>())
    {
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr (modelframe::rendersStateRunsWide<Engine>())
            if (allowWide && modelframe::wideSamplesAvailable())
            {
                modelframe::renderStateRunFramesWide<Engine> (
                    *this, out, frames, { shape, phaseOffset, warpCode, warpAmount });
                return;
            }
#endif
        renderStateRunFrames<Engine, allowWide> (out, nullptr, frames, shape, phaseOffset, warpCode, warpAmount);
        return;
    }
    else if constexpr (modelframe::rendersOwnState<Engine>())
    {
        const modelframe::FrameInputs in{ shape, phaseOffset, warpCode, warpAmount };
#if defined(__x86_64__) && defined(__GNUC__)
        if (allowWide && modelframe::wideSamplesAvailable())
            modelframe::renderEachFrameWide<Engine> (*this, out, frames, in);
        else
#endif
            modelframe::renderEachFrame<Engine> (*this, out, frames, in);
        return;
    }

    // Until the frame settles, sample by sample. The Shape has settled once
    // its smoothing step leaves it as it is (it may rest an ulp off its target).
    const float shapeTarget = modelframe::clampedShape (shape);
    const auto frameHolds = [&]
    {
        return controlsSettled && drift == 0.0f && driftTarget == 0.0f && !declickPending &&
               (warpCode == 0 || !modelframe::warpsPhase<Engine>() || modelframe::rendersUnitState<Engine>());
    };
    const auto shapeStill = [&]
    {
        const float nextShape = smoothedShape + (shapeTarget - smoothedShape) * smoothingCoeff;
        return std::bit_cast<uint32_t> (nextShape) == std::bit_cast<uint32_t> (smoothedShape);
    };

    const bool wide = allowWide && modelframe::wideSamplesAvailable();
    const double increment = phaseIncrement;
    constexpr int chunk = modelframe::rendersRuns<Engine>() ? modelframe::runChunkFrames : modelframe::chunkFrames;
    // The settled rest of a block goes in chunks of this many; renderChunk's rows hold one.
    constexpr int settledChunk = modelframe::rendersRuns<Engine>() || modelframe::finishesRuns<Engine>()
                                     ? modelframe::runChunkFrames
                                     : modelframe::chunkFrames;

    // n samples from out + k of a frame whose values hold (shapes, where
    // given, carries each sample's Shape): phases first, then the samples,
    // then the finishing stage. Generic, so that it is built only where called.
    // advancePhase's steps on locals (the stores into a row of phases
    // cannot then touch the unit's phase), one row of n phases from the
    // unit's; wrapPhaseUnitQuick gives wrapPhaseUnit's value without its
    // floor for a phase in [0, 1). Without an offset, a phase in [0, 1)
    // stepped by less than 1 stays there (the sum lies below 2, and less
    // its floor below 1 again), and adding the offset 0 leaves it as it is:
    // the phase is its own wrap (plain).
    struct PhaseRow
    {
        double at;
        bool wrapped;
        bool plain;
    };
    const auto startPhaseRow = [&]
    {
        return PhaseRow{ phase,
                         cycleWrapped,
                         phaseOffset == 0.0 && isUnitPhase (phase) && increment >= 0.0 && increment < 1.0 };
    };
    const auto stepPhaseRow = [&] (PhaseRow& row, double* phases, int j)
    {
        phases[j] = row.plain ? row.at : wrapPhaseUnitQuick (row.at + phaseOffset);
        row.wrapped = false;
        row.at += increment;
        if (row.at >= 1.0)
        {
            row.at -= floorFast (row.at);
            row.wrapped = true;
        }
    };
    const auto endPhaseRow = [&] (const PhaseRow& row)
    {
        phase = row.at;
        cycleWrapped = row.wrapped;
    };
    const auto fillPhaseRow = [&] (double* phases, int n)
    {
        PhaseRow row = startPhaseRow();
        // One loop each way, so that neither tests plain per sample.
        if (row.plain)
            for (int j = 0; j < n; ++j)
                stepPhaseRow (row, phases, j);
        else
            for (int j = 0; j < n; ++j)
                stepPhaseRow (row, phases, j);
        endPhaseRow (row);
    };
    const auto fillSecondRow = [&] (double* seconds, int n)
    {
        if (!modelframe::stepsSecondPhaseRun<Engine> (*this, increment, seconds, n))
            for (int j = 0; j < n; ++j)
            {
                seconds[j] = modelframe::secondPhaseOf<Engine> (*this);
                modelframe::advanceSecondPhase<Engine> (*this, increment);
            }
    };
    // Both rows of a chunk. Where the phase row is plain and the second
    // phase steps as a run, one loop steps them: the two chains from one
    // sample to the next then run side by side instead of one after the
    // other, each with its own operations in its order.
    const auto fillRows = [&] (double* phases, double* seconds, int n)
    {
        if constexpr (modelframe::hasSecondPhase<Engine>())
        {
            PhaseRow row = startPhaseRow();
            modelframe::SecondPhaseRow secondRow{};
            if (row.plain && modelframe::opensSecondPhaseRow<Engine> (*this, increment, secondRow))
            {
                for (int j = 0; j < n; ++j)
                {
                    seconds[j] = secondRow.take();
                    stepPhaseRow (row, phases, j);
                }
                modelframe::closeSecondPhaseRow<Engine> (*this, secondRow);
                endPhaseRow (row);
                return;
            }
        }
        fillSecondRow (seconds, n);
        fillPhaseRow (phases, n);
    };
    const auto renderRow = [&] (const auto& f,
                                const double* phases,
                                const double* seconds,
                                const float* shapes,
                                modelframe::SampleOf<Engine>* samples,
                                int n)
    {
        if constexpr (modelframe::rendersRuns<Engine>())
            Engine::renderRun (f, phases, seconds, samples, n, wide);
        else
        {
#if defined(__x86_64__) && defined(__GNUC__)
            if (wide)
                modelframe::renderSamplesWide<Engine> (f, phases, seconds, shapes, samples, n);
            else
#endif
                modelframe::renderSamplesBaseline<Engine> (f, phases, seconds, shapes, samples, n);
        }
    };

    const auto renderChunk = [&] (const auto& f, int k, int n, const float* shapes)
    {
        alignas (32) double phases[settledChunk];
        alignas (32) double seconds[settledChunk];
        alignas (32) modelframe::SampleOf<Engine> samples[settledChunk];
        fillRows (phases, seconds, n);
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr (modelframe::rendersBesideFinish<Engine>())
            if (wide)
            {
                modelframe::renderBesideFinishWide<Engine> (*this, f, phases, seconds, shapes, samples, out + k, n);
                lastOutput = out[k + n - 1];
                return;
            }
        if constexpr (modelframe::finishesRunsWide<Engine>())
            if (wide)
            {
                modelframe::renderThenFinishWide<Engine> (*this, f, phases, seconds, shapes, samples, out + k, n);
                lastOutput = out[k + n - 1];
                return;
            }
#endif
        renderRow (f, phases, seconds, shapes, samples, n);
        modelframe::finishFrames<Engine> (*this, f, samples, out + k, n);
        lastOutput = out[k + n - 1];
    };

    // The settled rest of the block, chunk by chunk as renderChunk renders
    // them, with the next chunk's phases stepped in this chunk's finishing:
    // the phase ramp and the finishing are both chains from one sample to
    // the next, and side by side the processor works on the two at once.
    // An engine that renders or finishes its runs itself goes chunk by chunk.
    const auto renderSettledChunks = [&] (const auto& f, int k)
    {
        if constexpr (modelframe::rendersRuns<Engine>() || modelframe::finishesRuns<Engine>())
        {
            for (; k < frames; k += std::min (frames - k, settledChunk))
                renderChunk (f, k, std::min (frames - k, settledChunk), nullptr);
        }
        else
        {
            alignas (32) double phaseRows[2][chunk];
            alignas (32) double seconds[chunk];
            alignas (32) modelframe::SampleOf<Engine> samples[chunk];
            int n = std::min (frames - k, chunk);
            fillPhaseRow (phaseRows[0], n);
            for (int c = 0; k < frames; ++c)
            {
                const double* phases = phaseRows[c & 1];
                double* nextPhases = phaseRows[(c + 1) & 1];
                const int nextN = std::min (frames - k - n, chunk);
                fillSecondRow (seconds, n);
                renderRow (f, phases, seconds, nullptr, samples, n);
                if (nextN > 0)
                {
                    PhaseRow row = startPhaseRow();
                    modelframe::finishFrames<Engine> (*this,
                                                      f,
                                                      samples,
                                                      out + k,
                                                      n,
                                                      [&] (int j)
                                                      {
                                                          if (j < nextN)
                                                              stepPhaseRow (row, nextPhases, j);
                                                      });
                    for (int j = n; j < nextN; ++j)
                        stepPhaseRow (row, nextPhases, j);
                    endPhaseRow (row);
                }
                else
                    modelframe::finishFrames<Engine> (*this, f, samples, out + k, n);
                lastOutput = out[k + n - 1];
                k += n;
                n = nextN;
            }
        }
    };

    int k = 0;
    while (k < frames)
    {
        const bool holds = frameHolds();
        const bool still = shapeStill();
        if (holds && still && declickOffset == 0.0f)
            break;
        if constexpr (!modelframe::rendersUnitState<Engine>())
        {
            // Where only the declick's offset (after a note start or an
            // engine change) or the Shape (for an engine that takes it in
            // lanes) still moves, the rest of the frame holds as in a settled
            // block: a chunk renders as one, the Shape's smoothing steps taken
            // ahead (one Shape a sample) and the declick added after the
            // finishing stage, sample by sample as declickOutput adds it.
            if (holds && (still || modelframe::rendersShapeInLanes<Engine>()))
            {
                const int n = std::min (frames - k, chunk);
                alignas (32) float shapes[chunk];
                const float* shapeRun = nullptr;
                if (!still)
                {
                    for (int j = 0; j < n; ++j)
                    {
                        smoothedShape += (shapeTarget - smoothedShape) * smoothingCoeff;
                        shapes[j] = smoothedShape;
                    }
                    shapeRun = shapes;
                }
                ModelSampleFrame f;
                fillModelFrame (f, increment);
                stepDriftPhasesBy (driftPhases, driftIncrements, n);
                renderChunk (f, k, n, shapeRun);
                for (int j = k; j < k + n; ++j)
                    out[j] = declickOutput (out[j]);
                k += n;
                continue;
            }
        }
        else
        {
            // An engine with its own state renders a chunk as in a settled
            // block while only the declick's offset fades.
            if (holds && still)
            {
                const int n = std::min (frames - k, chunk);
                ModelSampleFrame f;
                fillModelFrame (f, increment);
                stepDriftPhasesBy (driftPhases, driftIncrements, n);
                Engine::renderUnitBlock (*this, f, phaseOffset, out + k, n, wide);
                for (int j = k; j < k + n; ++j)
                {
                    advancePhase (increment);
                    out[j] = declickOutput (out[j]);
                }
                k += n;
                continue;
            }
        }
        out[k] = renderModelFrame<Engine> (shape, phaseOffset, warpCode, warpAmount);
        ++k;
    }
    if (k == frames)
        return;

    // Settled, every step of renderModelFrame but the phases' own leaves the
    // frame as it is (the smoothers and the Shape stand still, no drift, no
    // warp, no declick), so the frame's values hold for the rest of the block.
    ModelSampleFrame f;
    fillModelFrame (f, increment);
    stepDriftPhasesBy (driftPhases, driftIncrements, frames - k);

    if constexpr (modelframe::rendersUnitState<Engine>())
    {
        // The engine's own state renders the rest; the engine phase only advances.
        Engine::renderUnitBlock (*this, f, phaseOffset, out + k, frames - k, wide);
        for (int j = k; j < frames; ++j)
            advancePhase (increment);
        lastOutput = out[frames - 1];
    }
    else
        renderSettledChunks (f, k);
    (void) renderChunk;
    (void) renderSettledChunks;
}

namespace modelframe
{

template <typename Engine>
float renderSample (
    OscillatorUnit& unit, float shape, double phaseOffset, int warpCode, float warpAmount, float fmIndexOffset) noexcept
{
    return unit.renderModelFrame<Engine> (shape, phaseOffset, warpCode, warpAmount, fmIndexOffset);
}

/** The block step of a row: allowWide false keeps to the baseline instructions. */
template <typename Engine, bool allowWide>
void renderBlock (OscillatorUnit& unit,
                  float* out,
                  int frames,
                  float shape,
                  double phaseOffset,
                  int warpCode,
                  float warpAmount) noexcept
{
    unit.renderModelFrames<Engine, allowWide> (out, frames, shape, phaseOffset, warpCode, warpAmount);
}

template <typename Engine>
float finish (OscillatorUnit& unit, float x, double increment) noexcept
{
    ModelSampleFrame f;
    unit.fillModelFrame (f, increment);
    return unit.finishModelFrame<Engine> (f, x);
}

} // namespace modelframe

/** The row of an engine's steps through the frame. */
template <typename Engine>
constexpr ModelEngineSteps modelEngineRow() noexcept
{
    return { &modelframe::renderSample<Engine>,
             &modelframe::renderBlock<Engine, true>,
             &modelframe::finish<Engine>,
             &modelframe::renderBlock<Engine, false> };
}

} // namespace velmor
