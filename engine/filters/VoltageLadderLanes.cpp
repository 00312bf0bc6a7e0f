/*
 * Runs the ladder's sample for two records at once, each in one double lane of an SSE2 register.
 * processPair readies each record's input, solves the half-way sample and then the full one, and
 * lets each record finish its own output; without SSE2 it calls process on each in turn. solvePair
 * loads both records, iterates, and writes both back at the end, so a and b must be different
 * records. Its arithmetic repeats VoltageLadderModel::solve step by step: a change to either, even
 * to the order of a sum, must be made in both or their outputs part.
 */
#include "engine/filters/VoltageLadderLanes.h"

#include "engine/filters/SolverLanes.h"
#include "engine/filters/VoltageLadderSteps.h"

#if defined(__SSE2__)
    #include "engine/filters/CircuitSolverTerms.h" // saturationPair
#endif

namespace velmor
{
namespace
{

#if defined(__SSE2__)

using namespace solverLanes;
using namespace voltageLadderSteps;
using circuitTerms::saturationPair;

/** VoltageLadderModel::solve of a and b, one record a lane: the chain with
    the loop input held, the loop input's linearised equation, the chain's
    changes, and the commit. Returns each record's y4. */
std::array<double, 2> solvePair (VoltageLadderModel& a, VoltageLadderModel& b, double inputA, double inputB) noexcept
{
    const __m128d x = lanes (inputA * a.inputGain, inputB * b.inputGain);
    const __m128d g = lanes (a.g, b.g);
    const __m128d k = lanes (a.k, b.k);
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d tolerance = _mm_set1_pd (newtonTolerance);
    __m128d states[4];
    __m128d y[4];
    for (std::size_t i = 0; i < 4; ++i)
    {
        states[i] = lanes (a.states[i], b.states[i]);
        y[i] = lanes (2.0 * a.outputs[i] - a.previousOutputs[i], 2.0 * b.outputs[i] - b.previousOutputs[i]);
    }
    __m128d u = lanes (2.0 * a.loopInput - a.previousLoopInput, 2.0 * b.loopInput - b.previousLoopInput);

    // The scalar solve leaves its loop once converged; a lane cannot leave alone, so the loop goes
    // on for the slower one while keep holds the settled lane's values.
    LanePasses newton;
    while (newton.next (maximumNewtonPasses))
    {
        // The chain with u held: each stage's own Newton step and its
        // sensitivity to the stage before (to u for the first).
        __m128d step[4];
        __m128d sensitivity[4];
        __m128d before;
        __m128d beforeSlope;
        saturationPair (u, before, beforeSlope);
        __m128d predicted = _mm_setzero_pd();
        __m128d chainSlope = one;
        for (std::size_t i = 0; i < 4; ++i)
        {
            __m128d own;
            __m128d ownSlope;
            saturationPair (y[i], own, ownSlope);
            const __m128d inverseJacobian = _mm_div_pd (one, _mm_add_pd (one, _mm_mul_pd (g, ownSlope)));
            step[i] = _mm_mul_pd (
                _mm_sub_pd (_mm_add_pd (_mm_mul_pd (g, _mm_sub_pd (before, own)), states[i]), y[i]), inverseJacobian);
            sensitivity[i] = _mm_mul_pd (_mm_mul_pd (g, beforeSlope), inverseJacobian);
            predicted = _mm_add_pd (step[i], _mm_mul_pd (sensitivity[i], predicted));
            chainSlope = _mm_mul_pd (chainSlope, sensitivity[i]);
            before = own;
            beforeSlope = ownSlope;
        }

        // The loop input's equation u = sat (x - k y4), linearised through the chain.
        __m128d c;
        __m128d cSlope;
        saturationPair (_mm_sub_pd (x, _mm_mul_pd (k, y[3])), c, cSlope);
        // The scalar expression k * cSlope * predicted multiplies from the left, so sharing k *
        // cSlope between numerator and denominator rounds the same way.
        const __m128d kc = _mm_mul_pd (k, cSlope);
        const __m128d newU = clampLanes (
            _mm_add_pd (u,
                        _mm_div_pd (_mm_sub_pd (_mm_sub_pd (c, u), _mm_mul_pd (kc, predicted)),
                                    _mm_add_pd (_mm_mul_pd (kc, chainSlope), one))),
            loopInputLimit);
        // Taken after the clamp and before u is overwritten, so that the stages follow the step u
        // really makes.
        const __m128d du = finiteLanes (_mm_sub_pd (newU, u));
        u = newton.keep (finiteLanes (newU), u);

        __m128d largest = magnitude (du);
        __m128d change = du;
        for (std::size_t i = 0; i < 4; ++i)
        {
            change = finiteLanes (_mm_add_pd (_mm_mul_pd (sensitivity[i], change), step[i]));
            y[i] = newton.keep (finiteLanes (_mm_add_pd (y[i], change)), y[i]);
            largest = _mm_max_pd (largest, magnitude (change));
        }
        // Settling comes after this pass's keeps, so that the values which met the tolerance are
        // still stored, just as the scalar break follows its updates.
        newton.settle (_mm_cmplt_pd (largest, tolerance));
    }

    const auto us = split (u);
    std::array<VoltageLadderModel*, 2> records{ &a, &b };
    for (std::size_t lane = 0; lane < 2; ++lane)
    {
        auto& m = *records[lane];
        m.lastNewtonPasses = newton.passes[lane];
        // The old values move into the history before the new ones replace them; the next solve
        // extrapolates from both.
        m.previousLoopInput = m.loopInput;
        m.loopInput = us[lane];
        m.previousOutputs = m.outputs;
        for (std::size_t i = 0; i < 4; ++i)
            m.outputs[i] = split (y[i])[lane];
        for (std::size_t i = 0; i < 4; ++i)
            m.states[i] = flushBelow (2.0 * m.outputs[i] - m.states[i], stateFloor);
    }
    return { a.outputs[3], b.outputs[3] };
}

#endif

} // namespace

std::array<float, 2>
VoltageLadderLanes::processPair (VoltageLadderModel& a, VoltageLadderModel& b, float inputA, float inputB, float drive) noexcept
{
#if defined(__SSE2__)
    // The steps of VoltageLadderModel::process, each record's in its lane.
    using namespace voltageLadderSteps;
    const double ua = enterSample (a, inputA, drive);
    const double ub = enterSample (b, inputB, drive);
    // The returned y4 is dropped; this call matters for the states and histories it commits. With
    // a.previousInput 0.2 and ua 0.6, lane a solves 0.4 here and 0.6 next, so previousInput may
    // change only after this call.
    solvePair (a, b, 0.5 * (ua + a.previousInput), 0.5 * (ub + b.previousInput)); // the half-way samples
    const auto n = solvePair (a, b, ua, ub);
    a.previousInput = ua;
    b.previousInput = ub;
    return { leaveSample (a, n[0]), leaveSample (b, n[1]) };
#else
    const float first = a.process (inputA, drive);
    return { first, b.process (inputB, drive) };
#endif
}

} // namespace velmor
