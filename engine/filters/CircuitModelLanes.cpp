/*
 * Runs one sample of two filter records through the same circuit solve at once, with one record in
 * each half of an SSE2 register. processPair checks with pairs that the records can share a
 * control path, conditions both inputs, doubles the rate where the records ask for it and calls
 * stepPair, which picks the solver by circuit kind. A solver gathers both records' states into
 * registers, iterates Newton passes until the lanes settle or the pass limit is reached, then
 * writes states, outputs and histories back, so the next step depends on that commit. The two
 * references must be distinct records, since each lane writes back to its own. Without SSE2, pairs
 * answers false and each record goes through its own process.
 */
#include "engine/filters/CircuitModelLanes.h"

#include "engine/filters/CircuitSolverTerms.h"
#include "engine/filters/SolverLanes.h"

#include <cfloat>

namespace velmor
{
namespace
{

using namespace circuitTerms;
#if defined(__SSE2__)
using namespace solverLanes;
#endif

/** True when the lanes take this record's solve. */
bool lanesTake (const CircuitFilterModel& m) noexcept
{
    // This list and the switch in stepPair must agree. stepPair sends a kind it has no case for
    // down the path of kind 10, so a new kind added here alone would be solved as kind 10, while
    // one left out falls back to the record's own process.
    switch (m.circuitKind)
    {
        case 4:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
            return true;
        default:
            return false;
    }
}

#if defined(__SSE2__)

/** CircuitFilterModel::solveSection on section `section` of a and b, one record a lane. */
std::array<double, 2> sectionPair (CircuitFilterModel& a,
                                   CircuitFilterModel& b,
                                   std::array<double, 2> input,
                                   std::size_t section,
                                   const SectionShape& shapeA,
                                   const SectionShape& shapeB) noexcept
{
    // The section's fields are read once here and stay untouched during the iteration, so each
    // pass measures its residuals against the same starting states.
    auto& sa = a.sections[section];
    auto& sb = b.sections[section];
    const __m128d x = lanes (input[0], input[1]);
    const __m128d g = lanes (a.g, b.g);
    const __m128d q = lanes (shapeA.q, shapeB.q);
    const __m128d scale = lanes (shapeA.scale, shapeB.scale);
    const __m128d lowScale = lanes (shapeA.lowScale, shapeB.lowScale);
    const __m128d bandShare = lanes (shapeA.bandShare, shapeB.bandShare);
    const __m128d lowShare = lanes (shapeA.lowShare, shapeB.lowShare);
    const __m128d blend = lanes (shapeA.blend, shapeB.blend);
    // The unsaturated share of each path. With a blend of 0.25, a quarter of the signal comes from
    // the saturator and 0.75 passes straight through.
    const __m128d linear = lanes (1.0 - shapeA.blend, 1.0 - shapeB.blend);
    const __m128d bandState = lanes (sa.bandState, sb.bandState);
    const __m128d lowState = lanes (sa.lowState, sb.lowState);
    const __m128d gq = _mm_mul_pd (g, q);
    const __m128d gg = _mm_mul_pd (g, g);
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d tolerance = _mm_set1_pd (newtonTolerance);

    // The first guess continues the line through the last two values: a band of 0.5 after 0.4
    // starts at 0.6. A close guess matters because the number of passes is bounded.
    __m128d band = lanes (2.0 * sa.band - sa.previousBand, 2.0 * sb.band - sb.previousBand);
    __m128d low = lanes (2.0 * sa.low - sa.previousLow, 2.0 * sb.low - sb.previousLow);
    LanePasses newton;
    while (newton.next (sectionPasses))
    {
        __m128d bandValue;
        __m128d bandSlope;
        __m128d lowValue;
        __m128d lowSlope;
        saturationPair (_mm_mul_pd (scale, band), bandValue, bandSlope);
        saturationPair (_mm_mul_pd (lowScale, low), lowValue, lowSlope);
        const __m128d bb = _mm_add_pd (_mm_mul_pd (bandShare, bandValue), _mm_mul_pd (linear, band));
        const __m128d l = _mm_add_pd (_mm_mul_pd (lowShare, lowValue), _mm_mul_pd (linear, low));
        // The slopes multiply by blend where the values multiply by bandShare and lowShare. The
        // two agree as derivatives when bandShare times scale, and lowShare times lowScale, equal
        // blend, so a change to a share or scale must keep that relation.
        const __m128d bSlope = _mm_add_pd (_mm_mul_pd (blend, bandSlope), linear);
        const __m128d lSlope = _mm_add_pd (_mm_mul_pd (blend, lowSlope), linear);
        // Both residuals are zero at the solution: band = bandState + g (x - q bb - l) and low =
        // lowState + g bb. With lowState 0.1, g 0.5, bb 0.4 and low 0.25, f2 is 0.1 + 0.2 - 0.25 =
        // 0.05, so low has to rise.
        const __m128d f1 =
            _mm_sub_pd (_mm_add_pd (bandState, _mm_mul_pd (g, _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (q, bb)), l))), band);
        const __m128d f2 = _mm_sub_pd (_mm_add_pd (lowState, _mm_mul_pd (g, bb)), low);
        // The two equations form the matrix [1 + g q bSlope, g lSlope; -g bSlope, 1], solved in
        // closed form. Its determinant is 1 + g q bSlope + g g lSlope bSlope, which is at least 1
        // while g, q and the slopes are not negative, so the division does not blow up.
        const __m128d bandTerm = _mm_add_pd (_mm_mul_pd (gq, bSlope), one);
        const __m128d inverseDet =
            _mm_div_pd (one, _mm_add_pd (bandTerm, _mm_mul_pd (_mm_mul_pd (gg, lSlope), bSlope)));
        // A non-finite change is turned into 0 before the clamp. If both changes of a lane end up
        // as 0 they count as inside the tolerance, and the lane settles where it stands instead of
        // spreading the bad value.
        const __m128d dBand = clampLanes (
            finiteLanes (_mm_mul_pd (_mm_sub_pd (f1, _mm_mul_pd (_mm_mul_pd (g, lSlope), f2)), inverseDet)),
            sectionStepLimit);
        const __m128d dLow = clampLanes (
            finiteLanes (_mm_mul_pd (
                _mm_add_pd (_mm_mul_pd (bandTerm, f2), _mm_mul_pd (_mm_mul_pd (g, bSlope), f1)), inverseDet)),
            sectionStepLimit);
        // A lane that has settled keeps its values while the other goes on, so a record's result
        // does not depend on its partner. The update comes before settle, so the last small change
        // is still added.
        band = newton.keep (finiteLanes (_mm_add_pd (band, dBand)), band);
        low = newton.keep (finiteLanes (_mm_add_pd (low, dLow)), low);
        newton.settle (
            _mm_and_pd (_mm_cmplt_pd (magnitude (dBand), tolerance), _mm_cmplt_pd (magnitude (dLow), tolerance)));
    }
    a.lastNewtonPasses = newton.passes[0];
    b.lastNewtonPasses = newton.passes[1];

    // The end of the section is done per record, because pairs does not compare response and the
    // two records may differ in it.
    const auto bands = split (band);
    const auto lows = split (low);
    return { finishSection (sa, a.response, input[0], bands[0], lows[0], shapeA),
             finishSection (sb, b.response, input[1], bands[1], lows[1], shapeB) };
}

/** -v in each lane: the sign bit flipped. */
inline __m128d negated (__m128d v) noexcept
{
    // Subtracting from zero would turn +0 into +0, while flipping the sign bit gives -0. The
    // Cinder residuals depend on that difference to keep their bits.
    return _mm_xor_pd (v, _mm_set1_pd (-0.0));
}

/** flushState in each lane: v where it is finite and at least the state
    floor in magnitude, else 0. */
inline __m128d flushedLanes (__m128d v) noexcept
{
    // NaN fails both comparisons and infinity fails the upper one, so either gives an all-zero
    // mask and the lane becomes +0. A kept lane passes through unchanged, sign included.
    const __m128d size = magnitude (v);
    const __m128d kept = _mm_and_pd (_mm_cmpge_pd (size, _mm_set1_pd (stateFloor)), _mm_cmple_pd (size, _mm_set1_pd (DBL_MAX)));
    return _mm_and_pd (kept, v);
}

/** Lane 0 into a's field, lane 1 into b's. */
inline void store (__m128d v, double& a, double& b) noexcept
{
    _mm_storel_pd (&a, v);
    _mm_storeh_pd (&b, v);
}

/** The first guess of each record's first `stages` stage outputs, in its
    lane: their last two values extrapolated. */
template <std::size_t stages>
void extrapolatedLanes (const CircuitFilterModel& a, const CircuitFilterModel& b, __m128d (&y)[stages]) noexcept
{
    // The template argument follows from the size of y: two for the Compass pair, four for the
    // ladders. Outputs of 0.5 now and 0.4 before give a guess of 0.6.
    for (std::size_t i = 0; i < stages; ++i)
        y[i] = lanes (2.0 * a.outputs[i] - a.previousOutputs[i], 2.0 * b.outputs[i] - b.previousOutputs[i]);
}

/** The records' integrator states, one record a lane. */
std::array<__m128d, 4> stateLanes (const CircuitFilterModel& a, const CircuitFilterModel& b) noexcept
{
    std::array<__m128d, 4> states{};
    for (std::size_t i = 0; i < 4; ++i)
        states[i] = lanes (a.states[i], b.states[i]);
    return states;
}

/** Each record's Newton passes, then its commitLadder of its first
    `stages` stage outputs in its lane: the outputs clamped, the integrators
    updated, the histories shifted (the other stages are left alone). */
template <std::size_t stages>
void commitLanes (CircuitFilterModel& a, CircuitFilterModel& b, const LanePasses& newton, const __m128d (&y)[stages]) noexcept
{
    a.lastNewtonPasses = newton.passes[0];
    b.lastNewtonPasses = newton.passes[1];
    for (std::size_t i = 0; i < stages; ++i)
    {
        // The state update below uses this clamped output, not the raw solution, so the integrator
        // stays consistent with the output that is stored and returned.
        const __m128d output = clampLanes (finiteLanes (y[i]), outputLimit);
        const __m128d state = lanes (a.states[i], b.states[i]);
        // The history must move before the next line overwrites outputs. In the other order both
        // fields would hold the new value, and the next extrapolated guess would lose its slope.
        store (lanes (a.outputs[i], b.outputs[i]), a.previousOutputs[i], b.previousOutputs[i]);
        store (output, a.outputs[i], b.outputs[i]);
        // The trapezoidal update, new state = 2 output - old state: an output of 0.5 on a state of
        // 0.3 leaves 0.7. The flush keeps tiny or non-finite values from staying in the loop.
        store (flushedLanes (_mm_sub_pd (_mm_mul_pd (_mm_set1_pd (2.0), output), state)), a.states[i], b.states[i]);
    }
}

/** The end of a Newton pass over four stages: each change made finite and
    clamped to the ladders' step limit, added where the lane still solves;
    the lanes whose largest change is inside the tolerance settle. */
inline void takeLadderSteps (LanePasses& newton, __m128d (&y)[4], const __m128d (&change)[4]) noexcept
{
    // The largest change is gathered over the four stages in each lane separately, so a lane
    // settles when its slowest stage has converged, whatever the other lane does.
    __m128d largest = _mm_setzero_pd();
    for (std::size_t i = 0; i < 4; ++i)
    {
        // The clamped step, not the raw change, feeds the tolerance test. A non-finite change
        // counts as 0 there and leaves its stage where it was.
        const __m128d step = clampLanes (finiteLanes (change[i]), ladderStepLimit);
        y[i] = newton.keep (finiteLanes (_mm_add_pd (y[i], step)), y[i]);
        largest = _mm_max_pd (largest, magnitude (step));
    }
    newton.settle (_mm_cmplt_pd (largest, _mm_set1_pd (newtonTolerance)));
}

/** One Newton pass's terms of a closed chain's four stages, one record a
    lane: each stage's residual and its slopes against its own output and
    against its input (the loop input or the stage before's output). */
struct ChainTermLanes
{
    // The sign convention matters to whoever fills these: ownSlope is the negated derivative of
    // the residual by the stage's own output, so it includes the +1 from -y, while inputSlope is
    // the plain derivative by the stage's input. Newton's equation for stage i is then ownSlope
    // change_i = residual + inputSlope change_(i-1).
    __m128d residual[4];
    __m128d ownSlope[4];
    __m128d inputSlope[4];
};

/** CircuitFilterModel::solveClosedChain of a and b, one record a lane:
    `stages (y, loopInput, terms)` fills a pass's terms at the outputs y;
    then the closed chain's exact Newton step and the commit. */
template <typename Stages>
void closedChainPair (CircuitFilterModel& a, CircuitFilterModel& b, __m128d input, std::array<double, 2> feedbacks, Stages stages) noexcept
{
    const __m128d feedback = lanes (feedbacks[0], feedbacks[1]);
    // The first stage sees input - feedback y[3], so its input moves by -feedback for each unit of
    // change in the fourth output. That is the factor that closes the loop in q[0].
    const __m128d negativeFeedback = lanes (-feedbacks[0], -feedbacks[1]);
    const __m128d one = _mm_set1_pd (1.0);
    __m128d y[4];
    extrapolatedLanes (a, b, y);

    LanePasses newton;
    while (newton.next (ladderPasses))
    {
        ChainTermLanes t;
        stages (y, _mm_sub_pd (input, _mm_mul_pd (feedback, y[3])), t);

        // Each change as p_i + q_i times the fourth change, then the loop closes.
        __m128d inverse[4];
        // With every ownSlope 2, every inputSlope 1, a feedback of 4 and residuals of 0.1, p runs
        // 0.05, 0.075, 0.0875, 0.09375 and q runs -2, -1, -0.5, -0.25. The fourth change is
        // 0.09375 / 1.25 = 0.075, and the first is 0.05 - 2 x 0.075 = -0.1.
        for (std::size_t i = 0; i < 4; ++i)
            inverse[i] = _mm_div_pd (one, t.ownSlope[i]);
        __m128d p[4];
        __m128d q[4];
        p[0] = _mm_mul_pd (t.residual[0], inverse[0]);
        q[0] = _mm_mul_pd (_mm_mul_pd (negativeFeedback, t.inputSlope[0]), inverse[0]);
        for (std::size_t i = 1; i < 4; ++i)
        {
            p[i] = _mm_mul_pd (_mm_add_pd (t.residual[i], _mm_mul_pd (t.inputSlope[i], p[i - 1])), inverse[i]);
            q[i] = _mm_mul_pd (_mm_mul_pd (t.inputSlope[i], q[i - 1]), inverse[i]);
        }
        // The fourth change appears on both sides, change = p[3] + q[3] change, hence the division
        // by 1 - q[3]. With feedback and slopes not negative and ownSlope positive, q[3] is at
        // most 0 and the divisor at least 1.
        const __m128d last = _mm_div_pd (p[3], _mm_sub_pd (one, q[3]));
        __m128d change[4];
        for (std::size_t i = 0; i < 4; ++i)
            change[i] = _mm_add_pd (p[i], _mm_mul_pd (q[i], last));
        takeLadderSteps (newton, y, change);
    }
    commitLanes (a, b, newton, y);
}

/** CircuitFilterModel::solveLadder of a and b, one record a lane. */
std::array<double, 2> ladderPair (CircuitFilterModel& a,
                                  CircuitFilterModel& b,
                                  const LadderSolve& solveA,
                                  const LadderSolve& solveB) noexcept
{
    // The terms are made per record with its own controls, so the two lanes may differ in scale,
    // bias, gains and feedback while they share the instructions.
    const LadderStageTerms ta = ladderStageTerms (solveA, a.circuitKind);
    const LadderStageTerms tb = ladderStageTerms (solveB, b.circuitKind);
    const __m128d inputScale = lanes (ta.inputScale, tb.inputScale);
    const __m128d bias = lanes (ta.bias, tb.bias);
    const __m128d biasLevel = lanes (ta.biasLevel, tb.biasLevel);
    const __m128d inverseScale = lanes (ta.inverseScale, tb.inverseScale);
    const __m128d one = _mm_set1_pd (1.0);
    const auto states = stateLanes (a, b);
    __m128d gains[4];
    for (std::size_t i = 0; i < 4; ++i)
        gains[i] = lanes (ta.gains[i], tb.gains[i]);

    closedChainPair (a,
                     b,
                     lanes (solveA.input, solveB.input),
                     { solveA.feedback, solveB.feedback },
                     [&] (const __m128d (&y)[4], __m128d before, ChainTermLanes& t) noexcept
                     {
                         // The chain is walked in order because `before` carries the stage input:
                         // the loop input first, then the previous stage's guess from this pass,
                         // not a freshly updated one.
                         for (std::size_t i = 0; i < 4; ++i)
                         {
                             __m128d level;
                             __m128d levelSlope;
                             saturationPair (
                                 _mm_add_pd (_mm_mul_pd (inputScale, _mm_sub_pd (before, y[i])), bias), level, levelSlope);
                             // The factors inputScale and inverseScale cancel in the derivative,
                             // so the slope is just the gain times the saturator's slope. A stage
                             // reads only the difference of its input and output, so the same
                             // slope serves both sides.
                             const __m128d slope = _mm_mul_pd (gains[i], levelSlope);
                             // Taking biasLevel away makes a stage with equal input and output add
                             // nothing to its state, whatever the bias.
                             const __m128d lift =
                                 _mm_mul_pd (_mm_mul_pd (gains[i], _mm_sub_pd (level, biasLevel)), inverseScale);
                             t.residual[i] = _mm_sub_pd (_mm_add_pd (states[i], lift), y[i]);
                             t.ownSlope[i] = _mm_add_pd (slope, one);
                             t.inputSlope[i] = slope;
                             before = y[i];
                         }
                     });
    // Read after the commit, so the make-up gain acts on the clamped fourth output. With the 0.11
    // the header gives, a feedback of 2 multiplies it by 1.22.
    return { (solveA.feedback * ladderFeedbackMakeUp + 1.0) * a.outputs[3],
             (solveB.feedback * ladderFeedbackMakeUp + 1.0) * b.outputs[3] };
}

/** CircuitFilterModel::stepCompassLadder (Compass revision 1) of a and b on
    their high-passed inputs u, one record a lane: each stage's input is
    the stage before's output, whose saturation point is known. */
std::array<double, 2> compassLadderPair (CircuitFilterModel& a, CircuitFilterModel& b, std::array<double, 2> u) noexcept
{
    const CompassLadderTerms ta = compassLadderTerms (a);
    const CompassLadderTerms tb = compassLadderTerms (b);
    const __m128d d = lanes (ta.d, tb.d);
    const __m128d inverseD = lanes (ta.inverseD, tb.inverseD);
    const __m128d g = lanes (a.g, b.g);
    const __m128d one = _mm_set1_pd (1.0);
    const auto states = stateLanes (a, b);

    closedChainPair (a,
                     b,
                     lanes (u[0], u[1]),
                     { ta.k, tb.k },
                     [&] (const __m128d (&y)[4], __m128d loopInput, ChainTermLanes& t) noexcept
                     {
                         // Each stage saturates its input and output separately, and one stage's
                         // output is the next one's input. Handing value and slope along means
                         // five saturations a pass instead of eight.
                         __m128d previousValue;
                         __m128d previousSlope;
                         saturationPair (_mm_mul_pd (d, loopInput), previousValue, previousSlope);
                         for (std::size_t i = 0; i < 4; ++i)
                         {
                             __m128d value;
                             __m128d slope;
                             saturationPair (_mm_mul_pd (d, y[i]), value, slope);
                             const __m128d lift = _mm_mul_pd (_mm_mul_pd (g, _mm_sub_pd (previousValue, value)), inverseD);
                             t.residual[i] = _mm_sub_pd (_mm_add_pd (states[i], lift), y[i]);
                             t.ownSlope[i] = _mm_add_pd (_mm_mul_pd (g, slope), one);
                             // This must read previousSlope before the lines below replace it with
                             // the stage's own slope. The scale d does not appear, because it
                             // cancels against inverseD in the derivative.
                             t.inputSlope[i] = _mm_mul_pd (g, previousSlope);
                             previousValue = value;
                             previousSlope = slope;
                         }
                     });
    // The make-up gain for the level lost to feedback has its own factor here: k = 2 gives 1.28
    // times the clamped fourth output.
    return { (0.14 * ta.k + 1.0) * a.outputs[3], (0.14 * tb.k + 1.0) * b.outputs[3] };
}

/** rationalSaturation in each lane, in its own operations (a division, not
    a reciprocal): the rational form inside +-3, +-1 from there on. */
inline __m128d rationalSaturationLanes (__m128d x) noexcept
{
    const __m128d x2 = _mm_mul_pd (x, x);
    // The form meets the limits without a jump: at x = 3 it is 3 x 36 / 108 = 1, and at x = 1 it
    // is 28 / 36, about 0.78. It is computed in both lanes even outside +-3, where choose discards
    // it. NaN fails both comparisons and passes through, to be caught when the solver makes its
    // change finite.
    const __m128d inside = _mm_div_pd (_mm_mul_pd (x, _mm_add_pd (x2, _mm_set1_pd (27.0))),
                                       _mm_add_pd (_mm_mul_pd (_mm_set1_pd (9.0), x2), _mm_set1_pd (27.0)));
    return choose (_mm_cmpge_pd (x, _mm_set1_pd (3.0)),
                   _mm_set1_pd (1.0),
                   choose (_mm_cmple_pd (x, _mm_set1_pd (-3.0)), _mm_set1_pd (-1.0), inside));
}

/** rationalSaturationSlope in each lane: 0 unless |x| < 3. */
inline __m128d rationalSaturationSlopeLanes (__m128d x) noexcept
{
    const __m128d x2 = _mm_mul_pd (x, x);
    const __m128d numerator = _mm_sub_pd (x2, _mm_set1_pd (9.0));
    const __m128d denominator = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (9.0), x2), _mm_set1_pd (27.0));
    // The exact derivative of the rational form: 9 x 81 / 729 = 1 at zero, 9 x 64 / 1296 = 0.44 at
    // x = 1, and 0 at x = 3, where it meets the flat part smoothly.
    const __m128d slope = _mm_div_pd (_mm_mul_pd (_mm_mul_pd (_mm_set1_pd (9.0), numerator), numerator),
                                      _mm_mul_pd (denominator, denominator));
    return _mm_and_pd (_mm_cmplt_pd (magnitude (x), _mm_set1_pd (3.0)), slope);
}

/** CircuitFilterModel::stepCompassPair (Compass revision 0) of a and b on
    their high-passed inputs u, one record a lane: two coupled integrators,
    their difference saturated into the first. */
std::array<double, 2> compassPairLanes (CircuitFilterModel& a, CircuitFilterModel& b, std::array<double, 2> u) noexcept
{
    const CompassPairTerms ta = compassPairTerms (a);
    const CompassPairTerms tb = compassPairTerms (b);
    const __m128d d = lanes (ta.d, tb.d);
    const __m128d coupling = lanes (ta.coupling, tb.coupling);
    const __m128d g = lanes (a.g, b.g);
    const __m128d input = lanes (u[0], u[1]);
    // The second equation is linear in y[1], so this matrix entry stays constant over the passes
    // and is made once.
    const __m128d j22 = lanes (-a.g - 1.0, -b.g - 1.0);
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d tolerance = _mm_set1_pd (newtonTolerance);
    const __m128d state0 = lanes (a.states[0], b.states[0]);
    const __m128d state1 = lanes (a.states[1], b.states[1]);
    __m128d y[2];
    extrapolatedLanes (a, b, y);

    LanePasses newton;
    while (newton.next (ladderPasses))
    {
        const __m128d x0 = _mm_mul_pd (d, y[0]);
        const __m128d x1 = _mm_mul_pd (d, y[1]);
        const __m128d difference =
            _mm_sub_pd (_mm_div_pd (rationalSaturationLanes (x0), d), _mm_div_pd (rationalSaturationLanes (x1), d));
        // The linear part of the first integrator's input, u - 2 y0 + y1. The saturated difference
        // is added to it through coupling, so a coupling of 0 leaves a linear pair.
        const __m128d drive = _mm_add_pd (_mm_sub_pd (input, _mm_mul_pd (_mm_set1_pd (2.0), y[0])), y[1]);
        const __m128d f1 =
            _mm_sub_pd (_mm_add_pd (state0, _mm_mul_pd (g, _mm_add_pd (drive, _mm_mul_pd (coupling, difference)))), y[0]);
        const __m128d f2 = _mm_sub_pd (_mm_add_pd (state1, _mm_mul_pd (g, _mm_sub_pd (y[0], y[1]))), y[1]);
        const __m128d j11 = _mm_sub_pd (
            _mm_mul_pd (g, _mm_add_pd (_mm_set1_pd (-2.0), _mm_mul_pd (coupling, rationalSaturationSlopeLanes (x0)))), one);
        const __m128d j12 = _mm_mul_pd (g, _mm_sub_pd (one, _mm_mul_pd (coupling, rationalSaturationSlopeLanes (x1))));
        const __m128d j21 = g;
        // The 2 x 2 system J c = -f is solved by Cramer's rule. With g = 1 and no coupling, J is
        // [-3, 1; 1, -2] and the determinant 5, so f1 = 0.5 and f2 = 0 give c1 = 0.2 and c2 = 0.1.
        // Coupling can pull j11 towards zero, and a quotient that is not finite becomes a change
        // of 0.
        const __m128d det = _mm_sub_pd (_mm_mul_pd (j11, j22), _mm_mul_pd (j12, j21));
        const __m128d c1 = clampLanes (
            finiteLanes (_mm_div_pd (_mm_add_pd (_mm_mul_pd (negated (f1), j22), _mm_mul_pd (j12, f2)), det)), ladderStepLimit);
        const __m128d c2 = clampLanes (
            finiteLanes (_mm_div_pd (_mm_add_pd (_mm_mul_pd (negated (j11), f2), _mm_mul_pd (j21, f1)), det)), ladderStepLimit);
        y[0] = newton.keep (finiteLanes (_mm_add_pd (y[0], c1)), y[0]);
        y[1] = newton.keep (finiteLanes (_mm_add_pd (y[1], c2)), y[1]);
        newton.settle (_mm_cmplt_pd (_mm_max_pd (magnitude (c1), magnitude (c2)), tolerance));
    }
    commitLanes (a, b, newton, y); // only the pair moves: the two unused stages keep their zero states
    return { a.outputs[1], b.outputs[1] };
}

/** The Cinder stages of a and b, one record a lane: the five saturators,
    the coupled stages' residuals and Newton matrix, its elimination down
    the diagonal (CircuitFilterModel::stepCinder) and the commit. */
std::array<double, 2> cinderPair (CircuitFilterModel& a, CircuitFilterModel& b, std::array<double, 2> x) noexcept
{
    const CinderDrive da = cinderDrive (a, x[0]);
    const CinderDrive db = cinderDrive (b, x[1]);
    const __m128d level = lanes (da.level, db.level);
    const __m128d inverseLevel = lanes (da.inverseLevel, db.inverseLevel);
    const __m128d loopGain = lanes (da.loopGain, db.loopGain);
    const __m128d drive = lanes (da.drive, db.drive);
    const __m128d g = lanes (a.g, b.g);
    const __m128d one = _mm_set1_pd (1.0);
    const auto times = [] (double c, __m128d v) { return _mm_mul_pd (_mm_set1_pd (c), v); };
    // The matrix's factors of g, in the order the one-record step takes them (c g, then times a slope).
    const __m128d diagonalGains[4]{ times (-1.35, g), times (-0.75, g), times (-0.75, g), times (-0.5, g) };
    // These products stay outside the loop because g is fixed during a step. Folding them
    // differently, such as slope times c first, could change the rounding and so the bits of the
    // result.
    const __m128d belowGain = times (0.5, g);
    const __m128d aboveGains[3]{ times (0.35, g), times (0.25, g), times (0.25, g) };
    const __m128d loopEntryGain = _mm_mul_pd (lanes (-da.loopGain, -db.loopGain), g);
    const auto states = stateLanes (a, b);
    __m128d y[4];
    extrapolatedLanes (a, b, y);

    LanePasses newton;
    while (newton.next (cinderPasses))
    {
        const __m128d loop = _mm_sub_pd (drive, _mm_mul_pd (loopGain, y[3]));
        __m128d sat[4];
        __m128d slope[4];
        for (std::size_t i = 0; i < 4; ++i)
        {
            // The value is scaled back by inverseLevel but the slope is not: in the derivative of
            // sat (level y) / level the two factors cancel.
            saturationPair (_mm_mul_pd (level, y[i]), sat[i], slope[i]);
            sat[i] = _mm_mul_pd (sat[i], inverseLevel);
        }
        __m128d loopSat;
        __m128d loopSlope;
        saturationPair (_mm_mul_pd (level, loop), loopSat, loopSlope);
        loopSat = _mm_mul_pd (loopSat, inverseLevel);

        // The residuals, negated (the sign flipped, so that a zero residual
        // keeps its sign's bits): the right-hand side of the Newton step.
        const auto residual = [&] (std::size_t i, __m128d coupled)
        { return negated (_mm_sub_pd (_mm_add_pd (states[i], _mm_mul_pd (g, coupled)), y[i])); };
        // The coefficients here and the matrix gains above are two views of one circuit. The 1.35,
        // 0.35, 0.5, 0.75 and 0.25 must change in both places, or the passes stop following the
        // true slope and converge badly.
        const __m128d b0 = residual (0, _mm_add_pd (_mm_sub_pd (loopSat, times (1.35, sat[0])), times (0.35, sat[1])));
        const __m128d b1 =
            residual (1, _mm_add_pd (_mm_sub_pd (times (0.5, sat[0]), times (0.75, sat[1])), times (0.25, sat[2])));
        const __m128d b2 =
            residual (2, _mm_add_pd (_mm_sub_pd (times (0.5, sat[1]), times (0.75, sat[2])), times (0.25, sat[3])));
        const __m128d b3 = residual (3, _mm_sub_pd (times (0.5, sat[2]), times (0.5, sat[3])));

        __m128d diagonal[4];
        // The -1 comes from the -y of the residual, so with g and the slopes not negative each
        // entry is at most -1. For g = 0.1 and a slope of 1 the first is -1.135.
        for (std::size_t i = 0; i < 4; ++i)
            diagonal[i] = _mm_sub_pd (_mm_mul_pd (diagonalGains[i], slope[i]), one);
        const __m128d below[3]{ _mm_mul_pd (belowGain, slope[0]), _mm_mul_pd (belowGain, slope[1]), _mm_mul_pd (belowGain, slope[2]) };
        const __m128d above[3]{ _mm_mul_pd (aboveGains[0], slope[1]),
                                _mm_mul_pd (aboveGains[1], slope[2]),
                                _mm_mul_pd (aboveGains[2], slope[3]) };
        // The feedback from the fourth output into the first stage is the one entry off the three
        // diagonals, at row 0, column 3.
        const __m128d loopEntry = _mm_mul_pd (loopEntryGain, loopSlope);

        // Elimination down the diagonal, then back up (solveCinderStep's order).
        const __m128d m1 = _mm_div_pd (below[0], diagonal[0]);
        const __m128d d1 = _mm_sub_pd (diagonal[1], _mm_mul_pd (m1, above[0]));
        // Clearing the entry below the first diagonal carries the corner entry down into row 1,
        // where column 3 was empty, so the fill is just -m1 loopEntry.
        const __m128d f1 = _mm_mul_pd (negated (m1), loopEntry);
        const __m128d r1 = _mm_sub_pd (b1, _mm_mul_pd (m1, b0));
        const __m128d m2 = _mm_div_pd (below[1], d1);
        const __m128d d2 = _mm_sub_pd (diagonal[2], _mm_mul_pd (m2, above[1]));
        // In row 2 the fill lands on column 3, which already holds above[2], so the two merge
        // here. The next elimination then folds the result into the last diagonal entry.
        const __m128d f2 = _mm_sub_pd (above[2], _mm_mul_pd (m2, f1));
        const __m128d r2 = _mm_sub_pd (b2, _mm_mul_pd (m2, r1));
        const __m128d m3 = _mm_div_pd (below[2], d2);
        const __m128d d3 = _mm_sub_pd (diagonal[3], _mm_mul_pd (m3, f2));
        const __m128d r3 = _mm_sub_pd (b3, _mm_mul_pd (m3, r2));
        __m128d change[4];
        // The fourth change is solved first because each row above still has an entry in its
        // column. Going up, each row takes away the changes already known.
        change[3] = _mm_div_pd (r3, d3);
        change[2] = _mm_div_pd (_mm_sub_pd (r2, _mm_mul_pd (f2, change[3])), d2);
        change[1] = _mm_div_pd (_mm_sub_pd (_mm_sub_pd (r1, _mm_mul_pd (above[1], change[2])), _mm_mul_pd (f1, change[3])), d1);
        change[0] = _mm_div_pd (
            _mm_sub_pd (_mm_sub_pd (b0, _mm_mul_pd (above[0], change[1])), _mm_mul_pd (loopEntry, change[3])), diagonal[0]);
        takeLadderSteps (newton, y, change);
    }
    commitLanes (a, b, newton, y);
    return { a.outputs[3], b.outputs[3] };
}

/** The first section of a and b, then their second where the slope is 24 dB. */
std::array<double, 2> sectionsPair (CircuitFilterModel& a,
                                    CircuitFilterModel& b,
                                    std::array<double, 2> x,
                                    const SectionShape& shapeA,
                                    const SectionShape& shapeB) noexcept
{
    const auto y = sectionPair (a, b, x, 0, shapeA, shapeB);
    // The slope switch is read from a alone. This relies on pairs, which refuses two section
    // circuits whose switches differ.
    if (!a.steep24Db)
        return y;
    // The sections run in series: the first one's output feeds the second, which has states of its
    // own and a damping floor of its own. lastNewtonPasses then holds the second section's count.
    return sectionPair (a,
                        b,
                        y,
                        1,
                        withDampingFloor (shapeA, a.resonance, secondSectionDampingFloor),
                        withDampingFloor (shapeB, b.resonance, secondSectionDampingFloor));
}

#endif

} // namespace

bool CircuitModelLanes::pairs (const CircuitFilterModel& a, const CircuitFilterModel& b) noexcept
{
#if defined(__SSE2__)
    // The slope switch is the sections' alone: the ladders do not read it.
    const bool sections = a.circuitKind == 4 || a.circuitKind == 11;
    // Each field compared here is one that processPair or stepPair later reads from a alone, so a
    // new branch on a record's field needs its own test here. duoRevision matters to kind 10
    // alone. Controls such as cutoff and resonance may differ, since they travel as lane values.
    return a.circuitKind == b.circuitKind && a.oversamplingFactor == b.oversamplingFactor &&
           (a.duoRevision == b.duoRevision || a.circuitKind != 10) &&
           (a.steep24Db == b.steep24Db || !sections) && lanesTake (a) && lanesTake (b);
#else
    (void) a;
    (void) b;
    return false;
#endif
}

// Advances both records by one sample at the channel's rate and returns a's output first, b's
// second. Records that cannot share the lanes still get their sample, each through its own
// process.
std::array<double, 2>
CircuitModelLanes::processPair (CircuitFilterModel& a, CircuitFilterModel& b, float inputA, float inputB) noexcept
{
    if (!pairs (a, b))
    {
        const double first = a.process (inputA);
        return { first, b.process (inputB) };
    }
    const std::array<double, 2> x{ conditionedInput (inputA), conditionedInput (inputB) };
    a.lastInput = x[0];
    b.lastInput = x[1];

    std::array<double, 2> y{};
    if (a.oversamplingFactor == 2)
    {
        std::array<double, 2> first{};
        std::array<double, 2> second{};
        // Each record keeps its own oversampler history, so the rate change is done per record and
        // just the circuit steps share the lanes.
        a.oversampler.upsample (x[0], first[0], second[0]);
        b.oversampler.upsample (x[1], first[1], second[1]);
        const auto u = stepPair (a, b, first);
        // The second half-sample starts from the states the first one committed, so these two
        // calls cannot be swapped or merged.
        const auto v = stepPair (a, b, second);
        // u and v are ordered by time and their elements by record, so the downsampler of a takes
        // element 0 of both.
        y = { a.oversampler.downsample (u[0], v[0]), b.oversampler.downsample (u[1], v[1]) };
    }
    else
    {
        y = stepPair (a, b, x);
    }
    // Back at the channel's rate, each record's tracker advances once per sample, not once per
    // internal step.
    return { trackedOutput (a, y[0]), trackedOutput (b, y[1]) };
}

// One step of both circuits at the internal rate. It needs a pair that pairs has accepted, because
// kind and revision are read from a alone.
std::array<double, 2> CircuitModelLanes::stepPair (CircuitFilterModel& a, CircuitFilterModel& b, std::array<double, 2> x) noexcept
{
#if defined(__SSE2__)
    // The same steps as CircuitFilterModel::step, each record's in its lane.
    switch (a.circuitKind)
    {
        case 4:
            return sectionsPair (a,
                                 b,
                                 x,
                                 sectionShape (a.resonance, stateVariableBlend, stateVariableScale, sectionDampingFloor),
                                 sectionShape (b.resonance, stateVariableBlend, stateVariableScale, sectionDampingFloor));
        case 11:
        {
            // The clippers carry a previous input from step to step, so each runs once per step on
            // its own record and amount, the input one before the sections and the output one
            // after them.
            x = { a.inputClipper.process (x[0], a.p1), b.inputClipper.process (x[1], b.p1) };
            const auto y = sectionsPair (a,
                                         b,
                                         x,
                                         sectionShape (a.resonance, prismBlend, prismScale (a), sectionDampingFloor),
                                         sectionShape (b.resonance, prismBlend, prismScale (b), sectionDampingFloor));
            return { a.outputClipper.process (y[0], a.p2), b.outputClipper.process (y[1], b.p2) };
        }
        case 7:
            return ladderPair (a, b, palisadeLadder (a, x[0]), palisadeLadder (b, x[1]));
        case 8:
            return ladderPair (a, b, contourLadder (a, x[0]), contourLadder (b, x[1]));
        case 9:
            return cinderPair (a, b, x);
        // Among the kinds pairs lets through, just 10 arrives here.
        default:
        {
            // The high-pass comes before the choice of revision, so the three Compass variants get
            // the same filtered input.
            const std::array<double, 2> u{ highPassedInput (a, x[0]), highPassedInput (b, x[1]) };
            if (a.duoRevision == 0)
                return compassPairLanes (a, b, u);
            if (a.duoRevision == 1)
                return compassLadderPair (a, b, u);
            // Any revision other than 0 and 1 takes the general saturating ladder, with Compass's
            // own constants.
            return ladderPair (a, b, compassLadder (a, u[0]), compassLadder (b, u[1]));
        }
    }
#else
    return { a.step (x[0]), b.step (x[1]) };
#endif
}

} // namespace velmor
