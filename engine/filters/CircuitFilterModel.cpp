#include "engine/filters/CircuitFilterModel.h"

#include "engine/filters/CircuitSolverTerms.h"
#include "engine/filters/RationalSaturation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor
{
namespace
{

using namespace circuitTerms;

constexpr double pi = std::numbers::pi;
constexpr double minimumBaseRate = 8000.0;
constexpr double singleRateFloor = 88200.0; // from this base rate on the circuits run without oversampling
constexpr double preStageHz = 115.0;

/** CircuitFilterModel::solveSection with its shape (the damping, blend, scale and shares) given. */
double
solveShapedSection (CircuitFilterModel& m, double input, std::size_t section, const SectionShape& shape) noexcept;

/** sat (d v) / d and its slope sat' (d v). */
double scaledSaturation (double v, double d) noexcept
{
    return rationalSaturation (d * v) / d;
}

/** One exact Newton step of a four-stage chain closed by a loop: stage i's
    residual F_i falls by J_i per unit of its own change and rises by a_i per
    unit of the change of the stage before, the first stage's input being
    -feedback times the fourth stage's change. */
[[gnu::always_inline]] inline std::array<double, 4> cyclicChainStep (const std::array<double, 4>& residual,
                                                                     const std::array<double, 4>& ownSlope,
                                                                     const std::array<double, 4>& inputSlope,
                                                                     double feedback) noexcept
{
    // The four reciprocals do not depend on each other: two to a register
    // where the target has them (a division is exact either way).
    std::array<double, 4> inverse{};
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd (1.0);
    _mm_storeu_pd (inverse.data(), _mm_div_pd (one, _mm_loadu_pd (ownSlope.data())));
    _mm_storeu_pd (inverse.data() + 2, _mm_div_pd (one, _mm_loadu_pd (ownSlope.data() + 2)));
#else
    for (std::size_t i = 0; i < 4; ++i)
        inverse[i] = 1.0 / ownSlope[i];
#endif

    // Each change as p_i + q_i times the fourth change, then the loop closes.
    std::array<double, 4> p{};
    std::array<double, 4> q{};
    p[0] = residual[0] * inverse[0];
    q[0] = -feedback * inputSlope[0] * inverse[0];
    for (std::size_t i = 1; i < 4; ++i)
    {
        p[i] = (residual[i] + inputSlope[i] * p[i - 1]) * inverse[i];
        q[i] = inputSlope[i] * q[i - 1] * inverse[i];
    }
    const double last = p[3] / (1.0 - q[3]);
    std::array<double, 4> change{};
    for (std::size_t i = 0; i < 4; ++i)
        change[i] = std::clamp (finiteOrZero (p[i] + q[i] * last), -ladderStepLimit, ladderStepLimit);
    return change;
}

/** A Newton pass's terms of the four stages of a closed chain, one stage at
    a time: `stage` gives, for stage i with its input (the loop input or the
    previous stage's output) and its own output, the residual, the slope
    against its own output and against its input; it is called for i = 0..3
    in order. */
template <typename Stage>
auto stageByStage (Stage stage) noexcept
{
    return [stage] (const std::array<double, 4>& y,
                    double loopInput,
                    std::array<double, 4>& residual,
                    std::array<double, 4>& ownSlope,
                    std::array<double, 4>& inputSlope) mutable noexcept
    {
        double before = loopInput;
        for (std::size_t i = 0; i < 4; ++i)
        {
            const auto terms = stage (i, before, y[i]);
            residual[i] = terms.residual;
            ownSlope[i] = terms.ownSlope;
            inputSlope[i] = terms.inputSlope;
            before = y[i];
        }
    };
}

/** One stage of solveLadder: sat (c (input - own) + bias) against its bias
    level through the stage's gain, on the stage's integrator state. */
[[gnu::always_inline]] inline void ladderStage (const LadderStageTerms& t,
                                                std::size_t i,
                                                double state,
                                                double before,
                                                double own,
                                                double& residual,
                                                double& ownSlope,
                                                double& inputSlope) noexcept
{
    const auto [level, levelSlope] = rationalSaturationWithSlope (t.inputScale * (before - own) + t.bias);
    const double slope = t.gains[i] * levelSlope;
    residual = state + t.gains[i] * (level - t.biasLevel) * t.inverseScale - own;
    ownSlope = slope + 1.0;
    inputSlope = slope;
}

#if defined(__SSE2__)
/** ladderStage on stages h and h + 1 in the two lanes of a register, in the
    same operations and order (so the same bits). */
[[gnu::always_inline]] inline void ladderStagePair (const LadderStageTerms& t,
                                                    std::size_t h,
                                                    const std::array<double, 4>& states,
                                                    __m128d before,
                                                    __m128d own,
                                                    std::array<double, 4>& residual,
                                                    std::array<double, 4>& ownSlope,
                                                    std::array<double, 4>& inputSlope) noexcept
{
    const __m128d x =
        _mm_add_pd (_mm_mul_pd (_mm_set1_pd (t.inputScale), _mm_sub_pd (before, own)), _mm_set1_pd (t.bias));
    __m128d level;
    __m128d levelSlope;
    saturationPair (x, level, levelSlope);

    const __m128d gains = _mm_loadu_pd (t.gains.data() + h);
    const __m128d slope = _mm_mul_pd (gains, levelSlope);
    const __m128d lift =
        _mm_mul_pd (_mm_mul_pd (gains, _mm_sub_pd (level, _mm_set1_pd (t.biasLevel))), _mm_set1_pd (t.inverseScale));
    _mm_storeu_pd (residual.data() + h, _mm_sub_pd (_mm_add_pd (_mm_loadu_pd (states.data() + h), lift), own));
    _mm_storeu_pd (ownSlope.data() + h, _mm_add_pd (slope, _mm_set1_pd (1.0)));
    _mm_storeu_pd (inputSlope.data() + h, slope);
}
#endif

/** The Newton matrix of the Cinder stages: each stage couples to its
    neighbours, and the loop feeds the fourth stage back into the first. */
struct CinderJacobian
{
    std::array<double, 4> diagonal; ///< each stage against its own change
    std::array<double, 3> below;    ///< stage i + 1 against stage i
    std::array<double, 3> above;    ///< stage i against stage i + 1
    double loop;                    ///< the first stage against the fourth (the feedback)
};

/** Solves j x = b exactly by elimination down the diagonal. Every diagonal
    entry is at most -1 and the neighbours' slopes are not negative, so each
    pivot the elimination meets stays at most -1 (the loop's fill-in only
    makes the last one larger in magnitude): no pivoting, no division by 0. */
std::array<double, 4> solveCinderStep (const CinderJacobian& j, const std::array<double, 4>& b) noexcept
{
    // Row 1 less row 0, row 2 less row 1, row 3 less row 2; the loop entry
    // of row 0 spreads into the fourth column of rows 1 and 2.
    const double m1 = j.below[0] / j.diagonal[0];
    const double d1 = j.diagonal[1] - m1 * j.above[0];
    const double f1 = -m1 * j.loop;
    const double r1 = b[1] - m1 * b[0];

    const double m2 = j.below[1] / d1;
    const double d2 = j.diagonal[2] - m2 * j.above[1];
    const double f2 = j.above[2] - m2 * f1;
    const double r2 = b[2] - m2 * r1;

    const double m3 = j.below[2] / d2;
    const double d3 = j.diagonal[3] - m3 * f2;
    const double r3 = b[3] - m3 * r2;

    std::array<double, 4> x{};
    x[3] = r3 / d3;
    x[2] = (r2 - f2 * x[3]) / d2;
    x[1] = (r1 - j.above[1] * x[2] - f1 * x[3]) / d1;
    x[0] = (b[0] - j.above[0] * x[1] - j.loop * x[3]) / j.diagonal[0];
    return x;
}

double largestMagnitude (const std::array<double, 4>& v) noexcept
{
    return std::max ({ std::abs (v[0]), std::abs (v[1]), std::abs (v[2]), std::abs (v[3]) });
}

} // namespace

std::pair<double, double> circuitStageResponse (double a, double b, double c) noexcept
{
    const double v = a * b + c;
    return { (rationalSaturation (v) - rationalSaturation (c)) / b, rationalSaturationSlope (v) };
}

double AdaaSoftClip::process (double input, double amount) noexcept
{
    if (!(amount > 0.0))
    {
        started = false;
        return input;
    }
    const double k = 8.0 * amount + 1.0;
    const double v = k * input;
    if (!started)
    {
        previous = v;
        started = true;
    }
    // The difference quotient of the antiderivative sqrt (1 + v^2), in the form that stays exact when v meets p.
    const double y = (previous + v) / (std::sqrt (previous * previous + 1.0) + std::sqrt (v * v + 1.0)) / std::sqrt (k);
    previous = v;
    return y;
}

void CircuitFilterModel::prepare (double rate) noexcept
{
    baseRate = std::isnan (rate) ? minimumBaseRate : std::max (rate, minimumBaseRate);
    oversamplingFactor = baseRate >= singleRateFloor ? 1 : 2;
    internalRate = oversamplingFactor * baseRate;
    cachedCutoffHz = -1.0f;
    cachedResonance = -1.0f;
    reset();
    design();
}

void CircuitFilterModel::reset() noexcept
{
    envelope = 0.0;
    lastInput = 0.0;
    preStates = {};
    states = {};
    outputs = {};
    previousOutputs = {};
    sections = {};
    inputClipper = {};
    outputClipper = {};
    dcTracker = 0.0;
    oversampler = {};
}

void CircuitFilterModel::design() noexcept
{
    if (cutoffHz != cachedCutoffHz)
    {
        cachedCutoffHz = cutoffHz;
        g = std::tan (pi * cutoffHz / internalRate);
        scaledG = 2.55 * g;
    }
    cachedResonance = resonance;
    preStageCoefficient = std::tan (preStageHz * pi / internalRate);
    dcCoefficient = 1.0 - std::exp (-4.0 * pi / baseRate);
    attackCoefficient = 1.0 - std::exp (-1.0 / (0.006 * internalRate));
    releaseCoefficient = 1.0 - std::exp (-1.0 / (0.09 * internalRate));

    double cornerHz = 115.0;
    if (circuitKind == 9)
        cornerHz = 8.0 * std::exp2 (6.0 * p2);
    else if (circuitKind == 10)
        cornerHz = 10.0 * std::exp2 (7.0 * p1);
    else if (dcHighPass == 2)
        cornerHz = 150.0;
    else if (dcHighPass == 3)
        cornerHz = 420.0;
    highPassCoefficient = std::tan (pi * cornerHz / internalRate);
}

double CircuitFilterModel::process (float input) noexcept
{
    const double x = conditionedInput (input);
    lastInput = x;

    double y;
    if (oversamplingFactor == 2)
    {
        double first = 0.0;
        double second = 0.0;
        oversampler.upsample (x, first, second);
        const double a = step (first);
        const double b = step (second);
        y = oversampler.downsample (a, b);
    }
    else
    {
        y = step (x);
    }

    return trackedOutput (*this, y);
}

double CircuitFilterModel::step (double x) noexcept
{
    switch (circuitKind)
    {
        case 4:
        {
            constexpr double blend = stateVariableBlend, scale = stateVariableScale;
            const double y = solveSection (x, 0, blend, scale, sectionDampingFloor);
            return steep24Db ? solveSecondSection (y, blend, scale) : y;
        }
        case 11:
        {
            constexpr double blend = prismBlend;
            const double scale = prismScale (*this);
            double y = solveSection (inputClipper.process (x, p1), 0, blend, scale, sectionDampingFloor);
            if (steep24Db)
                y = solveSecondSection (y, blend, scale);
            return outputClipper.process (y, p2);
        }
        case 7:
        {
            const LadderSolve l = palisadeLadder (*this, x);
            return solveLadder (l.input, l.feedback, l.inputScale, l.bias, l.stageGain, l.weighted);
        }
        case 8:
        {
            const LadderSolve l = contourLadder (*this, x);
            return solveLadder (l.input, l.feedback, l.inputScale, l.bias, l.stageGain, l.weighted);
        }
        case 9:
            return stepCinder (x);
        case 10:
            return stepCompass (x);
        default:
            return x;
    }
}

std::array<double, 4> CircuitFilterModel::extrapolatedOutputs() const noexcept
{
    std::array<double, 4> y{};
    for (std::size_t i = 0; i < 4; ++i)
        y[i] = 2.0 * outputs[i] - previousOutputs[i];
    return y;
}

void CircuitFilterModel::commitLadder (const std::array<double, 4>& stageOutputs) noexcept
{
    previousOutputs = outputs;
    for (std::size_t i = 0; i < 4; ++i)
    {
        outputs[i] = clampedOutput (stageOutputs[i], outputLimit);
        states[i] = flushState (2.0 * outputs[i] - states[i]);
    }
}

/** Newton on four stages closed by a loop: y_0 = input - feedback y4 feeds
    stage 1, each stage the next. `passTerms` (y, y_0, residual, ownSlope,
    inputSlope) fills each stage's residual and its slopes against its own
    output and against its input (the loop input or the previous stage's
    output) at the outputs y, once a pass (see stageByStage). Commits the
    outputs. */
template <typename PassTerms>
void CircuitFilterModel::solveClosedChain (double input, double feedback, PassTerms passTerms) noexcept
{
    auto y = extrapolatedOutputs();
    lastNewtonPasses = 0;
    for (int pass = 0; pass < ladderPasses; ++pass)
    {
        ++lastNewtonPasses;
        std::array<double, 4> residual{};
        std::array<double, 4> ownSlope{};
        std::array<double, 4> inputSlope{};
        passTerms (y, input - feedback * y[3], residual, ownSlope, inputSlope);
        const auto change = cyclicChainStep (residual, ownSlope, inputSlope, feedback);
        for (std::size_t i = 0; i < 4; ++i)
            y[i] = finiteOrZero (y[i] + change[i]);
        if (largestMagnitude (change) < newtonTolerance)
            break;
    }
    commitLadder (y);
}

double CircuitFilterModel::solveLadder (
    double input, double feedback, double inputScale, double bias, double stageGain, bool weighted) noexcept
{
    return solveLadderWith (
        ladderStageTerms ({ input, feedback, inputScale, bias, stageGain, weighted }, circuitKind), input, feedback);
}

template <typename StageTerms>
double CircuitFilterModel::solveLadderWith (const StageTerms& terms, double input, double feedback) noexcept
{
    solveClosedChain (input,
                      feedback,
                      [this, &terms] (const std::array<double, 4>& y,
                                      double loopInput,
                                      std::array<double, 4>& residual,
                                      std::array<double, 4>& ownSlope,
                                      std::array<double, 4>& inputSlope) noexcept
                      {
#if defined(__SSE2__)
                          const __m128d own01 = _mm_loadu_pd (y.data());
                          ladderStagePair (
                              terms, 0, states, _mm_set_pd (y[0], loopInput), own01, residual, ownSlope, inputSlope);
                          ladderStagePair (terms,
                                           2,
                                           states,
                                           _mm_loadu_pd (y.data() + 1),
                                           _mm_loadu_pd (y.data() + 2),
                                           residual,
                                           ownSlope,
                                           inputSlope);
#else
                          double before = loopInput;
                          for (std::size_t i = 0; i < 4; ++i)
                          {
                              ladderStage (terms, i, states[i], before, y[i], residual[i], ownSlope[i], inputSlope[i]);
                              before = y[i];
                          }
#endif
                      });
    return (feedback * ladderFeedbackMakeUp + 1.0) * outputs[3];
}

double CircuitFilterModel::stepCinder (double x) noexcept
{
    return stepCinderWith (cinderDrive (*this, x));
}

template <typename Drive>
double CircuitFilterModel::stepCinderWith (const Drive& terms) noexcept
{
    const auto [level, inverseLevel, loopGain, drive] = terms;
    auto y = extrapolatedOutputs();

    lastNewtonPasses = 0;
    for (int pass = 0; pass < cinderPasses; ++pass)
    {
        ++lastNewtonPasses;
        const double loop = drive - loopGain * y[3];
        std::array<double, 4> sat{};
        std::array<double, 4> slope{};
#if defined(__SSE2__)
        for (std::size_t h = 0; h < 4; h += 2)
        {
            __m128d value;
            __m128d valueSlope;
            saturationPair (_mm_mul_pd (_mm_set1_pd (level), _mm_loadu_pd (y.data() + h)), value, valueSlope);
            _mm_storeu_pd (sat.data() + h, _mm_mul_pd (value, _mm_set1_pd (inverseLevel)));
            _mm_storeu_pd (slope.data() + h, valueSlope);
        }
#else
        for (std::size_t i = 0; i < 4; ++i)
        {
            const auto point = rationalSaturationWithSlope (level * y[i]);
            sat[i] = point.value * inverseLevel;
            slope[i] = point.slope;
        }
#endif
        const auto loopPoint = rationalSaturationWithSlope (level * loop);
        const double loopSat = loopPoint.value * inverseLevel;
        const double loopSlope = loopPoint.slope;

        const std::array<double, 4> residual{
            states[0] + g * (loopSat - 1.35 * sat[0] + 0.35 * sat[1]) - y[0],
            states[1] + g * (0.5 * sat[0] - 0.75 * sat[1] + 0.25 * sat[2]) - y[1],
            states[2] + g * (0.5 * sat[1] - 0.75 * sat[2] + 0.25 * sat[3]) - y[2],
            states[3] + g * (0.5 * sat[2] - 0.5 * sat[3]) - y[3],
        };
        const CinderJacobian jacobian{
            { -1.35 * g * slope[0] - 1.0,
              -0.75 * g * slope[1] - 1.0,
              -0.75 * g * slope[2] - 1.0,
              -0.5 * g * slope[3] - 1.0 },
            { 0.5 * g * slope[0], 0.5 * g * slope[1], 0.5 * g * slope[2] },
            { 0.35 * g * slope[1], 0.25 * g * slope[2], 0.25 * g * slope[3] },
            -loopGain * g * loopSlope,
        };
        auto change = solveCinderStep (jacobian, { -residual[0], -residual[1], -residual[2], -residual[3] });
        for (std::size_t i = 0; i < 4; ++i)
        {
            change[i] = std::clamp (finiteOrZero (change[i]), -ladderStepLimit, ladderStepLimit);
            y[i] = finiteOrZero (y[i] + change[i]);
        }
        if (largestMagnitude (change) < newtonTolerance)
            break;
    }

    commitLadder (y);
    return outputs[3];
}

double CircuitFilterModel::stepCompass (double x) noexcept
{
    const double u = highPassedInput (*this, x);
    switch (duoRevision)
    {
        case 0:
            return stepCompassPair (u);
        case 1:
            return stepCompassLadder (u);
        default:
        {
            const LadderSolve l = compassLadder (*this, u);
            return solveLadder (l.input, l.feedback, l.inputScale, l.bias, l.stageGain, l.weighted);
        }
    }
}

double CircuitFilterModel::stepCompassPair (double u) noexcept
{
    // Two coupled integrators whose difference is saturated into the first: a 12 dB pair.
    const auto [d, coupling] = compassPairTerms (*this);
    auto y = extrapolatedOutputs();

    lastNewtonPasses = 0;
    for (int pass = 0; pass < ladderPasses; ++pass)
    {
        ++lastNewtonPasses;
        const double f1 =
            states[0] +
            g * (u - 2.0 * y[0] + y[1] + coupling * (scaledSaturation (y[0], d) - scaledSaturation (y[1], d))) - y[0];
        const double f2 = states[1] + g * (y[0] - y[1]) - y[1];
        const double j11 = g * (-2.0 + coupling * rationalSaturationSlope (d * y[0])) - 1.0;
        const double j12 = g * (1.0 - coupling * rationalSaturationSlope (d * y[1]));
        const double j21 = g;
        const double j22 = -g - 1.0;
        const double det = j11 * j22 - j12 * j21;
        const double c1 = std::clamp (finiteOrZero ((-f1 * j22 + j12 * f2) / det), -ladderStepLimit, ladderStepLimit);
        const double c2 = std::clamp (finiteOrZero ((-j11 * f2 + j21 * f1) / det), -ladderStepLimit, ladderStepLimit);
        y[0] = finiteOrZero (y[0] + c1);
        y[1] = finiteOrZero (y[1] + c2);
        if (std::max (std::abs (c1), std::abs (c2)) < newtonTolerance)
            break;
    }

    // Only the pair moves: the two unused stages keep their zero states.
    previousOutputs[0] = outputs[0];
    previousOutputs[1] = outputs[1];
    for (std::size_t i = 0; i < 2; ++i)
    {
        outputs[i] = clampedOutput (y[i], outputLimit);
        states[i] = flushState (2.0 * outputs[i] - states[i]);
    }
    return outputs[1];
}

double CircuitFilterModel::stepCompassLadder (double u) noexcept
{
    return stepCompassLadderWith (compassLadderTerms (*this), u);
}

template <typename Terms>
double CircuitFilterModel::stepCompassLadderWith (const Terms& terms, double u) noexcept
{
    const auto [k, d, inverseD] = terms;
    SaturationPoint previous{};
    solveClosedChain (u,
                      k,
                      stageByStage (
                          [&] (std::size_t i, double before, double own) noexcept
                          {
                              // Each stage's input is the stage before's output, whose point is known.
                              if (i == 0)
                                  previous = rationalSaturationWithSlope (d * before);
                              const auto point = rationalSaturationWithSlope (d * own);
                              const ChainTerms terms{ states[i] + g * (previous.value - point.value) * inverseD - own,
                                                      g * point.slope + 1.0,
                                                      g * previous.slope };
                              previous = point;
                              return terms;
                          }));
    return (0.14 * k + 1.0) * outputs[3];
}

double
CircuitFilterModel::solveSection (double input, int section, double blend, double scale, double dampingFloor) noexcept
{
    return solveShapedSection (
        *this, input, static_cast<std::size_t> (section), sectionShape (resonance, blend, scale, dampingFloor));
}

namespace
{

double solveShapedSection (CircuitFilterModel& m, double input, std::size_t section, const SectionShape& shape) noexcept
{
    auto& s = m.sections[section];
    const double g = m.g;
    const double blend = shape.blend;
    const double scale = shape.scale;
    const double q = shape.q;
    const double lowScale = shape.lowScale;
    const double bandShare = shape.bandShare;
    const double lowShare = shape.lowShare;

    double band = 2.0 * s.band - s.previousBand;
    double low = 2.0 * s.low - s.previousLow;
    m.lastNewtonPasses = 0;
    for (int pass = 0; pass < sectionPasses; ++pass)
    {
        ++m.lastNewtonPasses;
        const auto bandPoint = rationalSaturationWithSlope (scale * band);
        const auto lowPoint = rationalSaturationWithSlope (lowScale * low);
        const double b = bandShare * bandPoint.value + (1.0 - blend) * band;
        const double l = lowShare * lowPoint.value + (1.0 - blend) * low;
        const double bSlope = blend * bandPoint.slope + (1.0 - blend);
        const double lSlope = blend * lowPoint.slope + (1.0 - blend);
        const double f1 = s.bandState + g * (input - q * b - l) - band;
        const double f2 = s.lowState + g * b - low;
        const double inverseDet = 1.0 / (g * q * bSlope + 1.0 + g * g * lSlope * bSlope);
        const double dBand =
            std::clamp (finiteOrZero ((f1 - g * lSlope * f2) * inverseDet), -sectionStepLimit, sectionStepLimit);
        const double dLow = std::clamp (finiteOrZero (((g * q * bSlope + 1.0) * f2 + g * bSlope * f1) * inverseDet),
                                        -sectionStepLimit,
                                        sectionStepLimit);
        band = finiteOrZero (band + dBand);
        low = finiteOrZero (low + dLow);
        if (std::abs (dBand) < newtonTolerance && std::abs (dLow) < newtonTolerance)
            break;
    }
    return finishSection (s, m.response, input, band, low, shape);
}

} // namespace

double CircuitFilterModel::solveSecondSection (double input, double blend, double scale) noexcept
{
    return solveSection (input, 1, blend, scale, secondSectionDampingFloor);
}

// ---- a run of frames ---------------------------------------------------------

namespace
{

/** process's steps around the circuit's on each frame: the input
    conditioned, the 2x path where the record runs it and the tracker taken
    off; the last input is remembered once, at the end. `step` is the
    circuit's step at the internal rate. */
template <typename Step>
void runFrames (CircuitFilterModel& m, const float* input, float* output, int frames, Step&& step) noexcept
{
    double x = m.lastInput;
    if (m.oversamplingFactor == 2)
    {
        for (int i = 0; i < frames; ++i)
        {
            x = conditionedInput (input[i]);
            double first = 0.0;
            double second = 0.0;
            m.oversampler.upsample (x, first, second);
            const double a = step (first);
            const double b = step (second);
            output[i] = static_cast<float> (trackedOutput (m, m.oversampler.downsample (a, b)));
        }
    }
    else
    {
        for (int i = 0; i < frames; ++i)
        {
            x = conditionedInput (input[i]);
            output[i] = static_cast<float> (trackedOutput (m, step (x)));
        }
    }
    m.lastInput = x;
}

/** AdaaSoftClip::process over a run at one amount: the amount's gain and
    its square root made once, and each value's root sqrt (v^2 + 1) kept for
    the next call, where v is the previous value (so the same bits). */
class SoftClipRun
{
public:
    SoftClipRun (AdaaSoftClip& clipper, double amount) noexcept
        : clip (clipper)
        , on (amount > 0.0)
        , gain (8.0 * amount + 1.0)
        , rootGain (std::sqrt (gain))
    {
        if (!on)
            clip.started = false;
        else if (clip.started)
            previousRoot = std::sqrt (clip.previous * clip.previous + 1.0);
    }

    double process (double input) noexcept
    {
        if (!on)
            return input;
        const double v = gain * input;
        const double root = std::sqrt (v * v + 1.0);
        if (!clip.started)
        {
            clip.previous = v;
            clip.started = true;
            previousRoot = root;
        }
        const double y = (clip.previous + v) / (previousRoot + root) / rootGain;
        clip.previous = v;
        previousRoot = root;
        return y;
    }

private:
    AdaaSoftClip& clip;
    bool on;
    double gain;
    double rootGain;
    double previousRoot = 0.0;
};

} // namespace

void CircuitFilterModel::processFrames (const float* input, float* output, int frames) noexcept
{
    if (frames <= 0)
        return;
    // A ladder whose constants hold over the run (its solve made with no
    // input), on the input its pre-stage gives each step.
    const auto fixedLadder = [&] (const LadderSolve& solve, auto preStage) noexcept
    {
        const LadderStageTerms terms = ladderStageTerms (solve, circuitKind);
        runFrames (*this,
                   input,
                   output,
                   frames,
                   [&] (double x) noexcept { return solveLadderWith (terms, preStage (x), solve.feedback); });
    };
    // step's circuits, each with the constants of its solve made for the run.
    switch (circuitKind)
    {
        case 4:
        case 11:
        {
            const bool prism = circuitKind == 11;
            const SectionShape first =
                prism ? sectionShape (resonance, prismBlend, prismScale (*this), sectionDampingFloor)
                      : sectionShape (resonance, stateVariableBlend, stateVariableScale, sectionDampingFloor);
            const SectionShape second = withDampingFloor (first, resonance, secondSectionDampingFloor);
            const auto sections = [this, &first, &second] (double x) noexcept
            {
                const double y = solveShapedSection (*this, x, 0, first);
                return steep24Db ? solveShapedSection (*this, y, 1, second) : y;
            };
            if (!prism)
            {
                runFrames (*this, input, output, frames, sections);
                return;
            }
            SoftClipRun in (inputClipper, p1);
            SoftClipRun out (outputClipper, p2);
            runFrames (*this,
                       input,
                       output,
                       frames,
                       [&] (double x) noexcept { return out.process (sections (in.process (x))); });
            return;
        }
        case 7:
            fixedLadder (palisadeSolve (*this, 0.0), [this] (double x) noexcept { return palisadeInput (*this, x); });
            return;
        case 8:
        {
            // The stage gain follows the envelope, so the stages' gains are made each step.
            const LadderSolve solve = contourSolve (*this, 0.0, g);
            LadderStageTerms terms = ladderStageTerms (solve, circuitKind);
            const auto& w = ladderWeights (solve.weighted, circuitKind);
            runFrames (*this,
                       input,
                       output,
                       frames,
                       [&] (double x) noexcept
                       {
                           const double stageGain = contourStageGain (*this, x);
                           terms.gains = { stageGain * w[0], stageGain * w[1], stageGain * w[2], stageGain * w[3] };
                           return solveLadderWith (terms, x, solve.feedback);
                       });
            return;
        }
        case 9:
        {
            CinderDrive terms = cinderConstants (*this);
            const double lift = cinderDriveLift (terms);
            runFrames (*this,
                       input,
                       output,
                       frames,
                       [&] (double x) noexcept
                       {
                           terms.drive = lift * highPassedInput (*this, x);
                           return stepCinderWith (terms);
                       });
            return;
        }
        case 10:
            if (duoRevision == 0)
            {
                runFrames (*this,
                           input,
                           output,
                           frames,
                           [this] (double x) noexcept { return stepCompassPair (highPassedInput (*this, x)); });
            }
            else if (duoRevision == 1)
            {
                const CompassLadderTerms terms = compassLadderTerms (*this);
                runFrames (*this,
                           input,
                           output,
                           frames,
                           [&] (double x) noexcept
                           { return stepCompassLadderWith (terms, highPassedInput (*this, x)); });
            }
            else
            {
                fixedLadder (compassLadder (*this, 0.0),
                             [this] (double x) noexcept { return highPassedInput (*this, x); });
            }
            return;
        default:
            runFrames (*this, input, output, frames, [] (double x) noexcept { return x; });
            return;
    }
}

} // namespace velmor
