#pragma once

#include "engine/filters/CircuitFilterModel.h"
#include "engine/filters/RationalSaturation.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The solved circuits' limits and the terms their one-record and two-lane
// solvers share (CircuitFilterModel.cpp, CircuitModelLanes.cpp). Internal to
// those two files.

namespace velmor::circuitTerms
{

// Newton limits of the solvers.
constexpr int ladderPasses = 3;
constexpr int cinderPasses = 4;
constexpr double ladderStepLimit = 4.0;
constexpr double sectionStepLimit = 8.0;
constexpr int sectionPasses = 3;
constexpr double newtonTolerance = 0.001;
constexpr double sectionLimit = 32.0;
constexpr double sectionOutputScale = 4.0; // sections are soft-limited to +-4
constexpr double sectionDampingFloor = 0.045;
constexpr double secondSectionDampingFloor = 0.24;
constexpr double lowIntegratorScale = 0.8; // the low integrator saturates later than the band one
constexpr double ladderFeedbackMakeUp = 0.11;
constexpr double inputLimit = 32.0;
constexpr double outputLimit = 16.0;
constexpr double stateFloor = 1.0e-25;

// The sections' blend and scale of the State Variable circuit (Prism's scale follows its first control).
constexpr double stateVariableBlend = 0.62;
constexpr double stateVariableScale = 1.65;
constexpr double prismBlend = 0.72;

constexpr std::array<double, 4> unitWeights{ 1.0, 1.0, 1.0, 1.0 };
constexpr std::array<double, 4> compassWeights{ 1.31, 0.81, 1.17, 0.81 };
constexpr std::array<double, 4> circuitWeights{ 1.045, 0.96, 1.025, 0.975 };

inline double finiteOrZero (double v) noexcept
{
    return std::isfinite (v) ? v : 0.0;
}

inline double clampedOutput (double v, double limit) noexcept
{
    return std::isfinite (v) ? std::clamp (v, -limit, limit) : 0.0;
}

inline double flushState (double v) noexcept
{
    return std::isfinite (v) && std::abs (v) >= stateFloor ? v : 0.0;
}

/** The input conditioning of CircuitFilterModel::process: clamped to +-32, 0 when not finite. */
inline double conditionedInput (float input) noexcept
{
    return std::isfinite (input) ? std::clamp (static_cast<double> (input), -inputLimit, inputLimit) : 0.0;
}

/** Prism's section scale, which its first control widens. */
inline double prismScale (const CircuitFilterModel& m) noexcept
{
    return 2.4 * m.p1 + 0.9;
}

/** The constants of a two-state section's solve over one sample. */
struct SectionShape
{
    double q;         ///< damping: 2 - 1.955 r^2, not below the section's floor
    double blend;     ///< the saturated share of each integrator
    double scale;     ///< the band integrator's drive into the saturator
    double lowScale;  ///< the low integrator's
    double bandShare; ///< blend / scale
    double lowShare;  ///< blend / lowScale
};

/** The section's damping at a resonance, not below the floor. */
inline double sectionDamping (float resonance, double dampingFloor) noexcept
{
    return std::max (2.0 - 1.955 * resonance * resonance, dampingFloor);
}

/** Inline, so that a fixed blend and scale (the State Variable circuit's)
    give their two shares as constants. */
inline SectionShape sectionShape (float resonance, double blend, double scale, double dampingFloor) noexcept
{
    const double lowScale = lowIntegratorScale * scale;
    return { sectionDamping (resonance, dampingFloor), blend, scale, lowScale, blend / scale, blend / lowScale };
}

/** The same shape with another damping floor (the second section of the 24 dB slope): the shares are kept. */
inline SectionShape withDampingFloor (SectionShape shape, float resonance, double dampingFloor) noexcept
{
    shape.q = sectionDamping (resonance, dampingFloor);
    return shape;
}

/** The end of a section's sample once its Newton passes have settled band
    and low: the clamped integrators into the section's states and histories,
    then the response the output reads, soft-limited to +-4. */
inline double finishSection (CircuitFilterModel::Section& s,
                             int response,
                             double input,
                             double band,
                             double low,
                             const SectionShape& shape) noexcept
{
    band = clampedOutput (band, sectionLimit);
    low = clampedOutput (low, sectionLimit);
    s.bandState = flushState (2.0 * band - s.bandState);
    s.lowState = flushState (2.0 * low - s.lowState);
    s.previousBand = s.band;
    s.band = band;
    s.previousLow = s.low;
    s.low = low;

    const double blend = shape.blend;
    const auto bandStage = [&shape, blend] (double v)
    { return shape.bandShare * rationalSaturation (shape.scale * v) + (1.0 - blend) * v; };
    const auto lowStage = [&shape, blend] (double v)
    { return shape.lowShare * rationalSaturation (shape.lowScale * v) + (1.0 - blend) * v; };

    // Only the stage responses the output reads: the low-pass takes the low
    // integrator's alone, the band-pass the band integrator's alone.
    double y = 0.0;
    switch (response)
    {
        case 1:
        case 4:
        {
            const double b = bandStage (band);
            const double l = lowStage (low);
            const double highPass = input - shape.q * b - l;
            y = response == 1 ? highPass : l + highPass;
            break;
        }
        case 2:
            y = bandStage (band);
            break;
        default:
            y = lowStage (low);
            break;
    }
    return sectionOutputScale * rationalSaturation (y / sectionOutputScale);
}

/** The arguments of a ladder solve (CircuitFilterModel::solveLadder). */
struct LadderSolve
{
    double input;
    double feedback;
    double inputScale;
    double bias;
    double stageGain;
    bool weighted;
};

/** The constants of solveLadder's stages over a solve. */
struct LadderStageTerms
{
    double inputScale;
    double bias;
    std::array<double, 4> gains; ///< the stage gain times each stage's weight
    double biasLevel;            ///< sat (bias)
    double inverseScale;
};

/** The stage weights of a ladder solve on a circuit. */
inline const std::array<double, 4>& ladderWeights (bool weighted, int circuitKind) noexcept
{
    return !weighted ? unitWeights : (circuitKind == 10 ? compassWeights : circuitWeights);
}

inline LadderStageTerms ladderStageTerms (const LadderSolve& solve, int circuitKind) noexcept
{
    const auto& w = ladderWeights (solve.weighted, circuitKind);
    const double stageGain = solve.stageGain;
    return { solve.inputScale,
             solve.bias,
             { stageGain * w[0], stageGain * w[1], stageGain * w[2], stageGain * w[3] },
             rationalSaturation (solve.bias),
             1.0 / solve.inputScale };
}

/** A trapezoidal one-pole on its state; returns its low-pass. */
inline double onePoleStep (double x, double coefficient, double& state) noexcept
{
    const double lp = state + (x - state) * coefficient / (coefficient + 1.0);
    state = finiteOrZero (2.0 * lp - state);
    return lp;
}

/** Palisade's pre-stages (a low shelf's one-pole and the DC high-pass): its ladder's input. */
inline double palisadeInput (CircuitFilterModel& m, double x) noexcept
{
    const double lp1 = onePoleStep (x, m.preStageCoefficient, m.preStates[0]);
    const double v = x + 0.9 * m.p1 * lp1;
    const double lp2 = onePoleStep (v, m.highPassCoefficient, m.preStates[1]);
    double ladderInput = v; // DC high-pass setting 1 feeds the ladder unchanged
    if (m.dcHighPass == 0)
        ladderInput = v + 0.75 * lp2;
    else if (m.dcHighPass >= 2)
        ladderInput = v - lp2;
    return ladderInput;
}

/** Palisade's ladder solve on its pre-staged input. */
inline LadderSolve palisadeSolve (const CircuitFilterModel& m, double input) noexcept
{
    const double r = m.resonance;
    return { input, 4.06 * r, 12.0 * m.p2 + 0.55, 0.0, m.g, false };
}

/** Palisade's pre-stages into its ladder's solve. */
inline LadderSolve palisadeLadder (CircuitFilterModel& m, double x) noexcept
{
    return palisadeSolve (m, palisadeInput (m, x));
}

/** Contour's envelope follower of x, which narrows its stage gain: the stage gain. */
inline double contourStageGain (CircuitFilterModel& m, double x) noexcept
{
    const double level = std::abs (x);
    m.envelope += (level - m.envelope) * (m.envelope < level ? m.attackCoefficient : m.releaseCoefficient);
    m.envelope = finiteOrZero (m.envelope);
    return m.g / (3.0 * m.p2 * std::min (m.envelope, 2.0) + 1.0);
}

/** Contour's ladder solve on x with its stage gain. */
inline LadderSolve contourSolve (const CircuitFilterModel& m, double x, double stageGain) noexcept
{
    const double r = m.resonance;
    return { x, 4.12 * r, 1.45, (m.p1 - 0.5) * 0.8, stageGain, true };
}

/** Contour's envelope follower into its ladder's solve. */
inline LadderSolve contourLadder (CircuitFilterModel& m, double x) noexcept
{
    return contourSolve (m, x, contourStageGain (m, x));
}

/** The DC high-pass of Compass and Cinder: the input less the one-pole's low-pass. */
inline double highPassedInput (CircuitFilterModel& m, double x) noexcept
{
    return x - onePoleStep (x, m.highPassCoefficient, m.preStates[0]);
}

/** Cinder's terms over one sample: its DC high-pass, the stage saturators'
    level and the loop's gain (the square of the resonance), which also
    lifts the drive into the loop. */
struct CinderDrive
{
    double level;        ///< the saturators' input scale
    double inverseLevel; ///< 1 / level, the scale back
    double loopGain;
    double drive; ///< the high-passed input into the loop
};

/** Cinder's constants over a run: its terms with no drive yet. */
inline CinderDrive cinderConstants (const CircuitFilterModel& m) noexcept
{
    const double level = 3.2 * m.p1 + 0.65;
    const double loopGain = 13.5 * m.resonance * m.resonance;
    return { level, 1.0 / level, loopGain, 0.0 };
}

/** The loop's lift of the drive: 1 + 0.33 times the loop gain. */
inline double cinderDriveLift (const CinderDrive& constants) noexcept
{
    return 1.0 + 0.33 * constants.loopGain;
}

inline CinderDrive cinderDrive (CircuitFilterModel& m, double x) noexcept
{
    const double u = highPassedInput (m, x);
    CinderDrive terms = cinderConstants (m);
    terms.drive = cinderDriveLift (terms) * u;
    return terms;
}

/** Compass revision 0's constants: the saturator scale of its pair and
    the coupling of their saturated difference. */
struct CompassPairTerms
{
    double d;
    double coupling;
};

inline CompassPairTerms compassPairTerms (const CircuitFilterModel& m) noexcept
{
    return { 3.0 * m.p2 + 0.75, m.resonance * (0.16 * m.p2 + 2.86) };
}

/** Compass revision 1's constants: the loop's feedback and the stages'
    saturator scale with its reciprocal. */
struct CompassLadderTerms
{
    double k;
    double d;
    double inverseD;
};

inline CompassLadderTerms compassLadderTerms (const CircuitFilterModel& m) noexcept
{
    const double d = 2.8 * m.p2 + 0.9;
    return { 4.05 * m.resonance, d, 1.0 / d };
}

/** Compass revision 2's ladder solve on the high-passed input u. */
inline LadderSolve compassLadder (const CircuitFilterModel& m, double u) noexcept
{
    return { u, 4.35 * m.resonance, 2.0 * m.p2 + 1.3, 0.09, 0.87 * m.g, true };
}

/** The end of CircuitFilterModel::process: the 2 Hz DC tracker taken off, the output clamped. */
inline double trackedOutput (CircuitFilterModel& m, double y) noexcept
{
    m.dcTracker = finiteOrZero (m.dcTracker + (y - m.dcTracker) * m.dcCoefficient);
    return clampedOutput (y - m.dcTracker, outputLimit);
}

#if defined(__SSE2__)
/** rationalSaturationWithSlope on both lanes of x, in the same operations
    and order (so the same bits): the rational form inside |x| < 3, the held
    values outside (|x| < 3 is false for a NaN, whose held value is 0). */
[[gnu::always_inline]] inline void saturationPair (__m128d x, __m128d& value, __m128d& slope) noexcept
{
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d three = _mm_set1_pd (3.0);
    const __m128d nine = _mm_set1_pd (9.0);
    const __m128d x2 = _mm_mul_pd (x, x);
    const __m128d inverse = _mm_div_pd (one, _mm_add_pd (_mm_mul_pd (nine, x2), _mm_set1_pd (27.0)));
    const __m128d numerator = _mm_sub_pd (x2, nine);
    const __m128d insideValue = _mm_mul_pd (_mm_mul_pd (x, _mm_add_pd (x2, _mm_set1_pd (27.0))), inverse);
    const __m128d insideSlope =
        _mm_mul_pd (_mm_mul_pd (_mm_mul_pd (_mm_mul_pd (nine, numerator), numerator), inverse), inverse);

    const __m128d inside = _mm_cmplt_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), x), three);
    const __m128d held = _mm_or_pd (_mm_and_pd (_mm_cmpge_pd (x, three), one),
                                    _mm_and_pd (_mm_cmple_pd (x, _mm_set1_pd (-3.0)), _mm_set1_pd (-1.0)));
    value = _mm_or_pd (_mm_and_pd (inside, insideValue), _mm_andnot_pd (inside, held));
    slope = _mm_and_pd (inside, insideSlope);
}
#endif

} // namespace velmor::circuitTerms
