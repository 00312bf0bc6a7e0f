/*
 * Turns pole count, cutoff and resonance into the gains of the four-stage ladder loop. `prepare`
 * comes first, because `design` divides by the sample rate; `design` then interpolates the tuning
 * table, derives the gains and builds the map from `stepOf`. The inline `process` runs on that
 * map, so a gain changed without a rebuild has no effect on the output. `design` does not clear
 * the states, so the loop carries on through a parameter change.
 */
#include "engine/filters/VectorLadderKernel.h"

#include "engine/filters/FilterBitEquality.h"
#include "engine/filters/FilterKernelLimits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr float pointSpacing = 0.3f; // the table's points lie 0.3 apart in resonance
constexpr int lastBand = 2;
constexpr double lastPointResonance = 0.9;
// Just under 4, the feedback at which four equal one-pole stages, each down by the square root of
// 2 at its corner, would sustain a tone.
constexpr double selfOscillationFeedback = 3.995; // the feedback the loop reaches at resonance 1

double lerp (double a, double b, double t) noexcept
{
    return a + (b - a) * t;
}

} // namespace

// A warp must stay below about 1.136: times the top cutoff of 0.44 fs it has to remain under fs /
// 2, where the tangent in `design` has its pole.
const std::array<VectorLadderTuningRow, 4> vectorLadderTuning{ {
    { { { 0.931768048455, 0.027585205695, 0.237895462097 },
        { 0.973752423846, 1.249799433, -0.110694092698 },
        { 0.993166958046, 2.43258410983, -0.26631341959 },
        { 1.00119961872, 3.60056682182, -0.32972758359 } } },
    { { { 0.969764534052, 0.0249597841005, 0.209274840844 },
        { 0.979958170813, 1.2507241353, 0.0442360454764 },
        { 0.990902190662, 2.44638783255, -0.130839467388 },
        { 1.00016437683, 3.6077002302, -0.277369847178 } } },
    { { { 0.982560280345, 0.0221540580793, 0.181052190671 },
        { 0.986290902221, 1.24408751475, 0.0912227750517 },
        { 0.991812459382, 2.44668059421, -0.0405302331515 },
        { 0.999582645897, 3.61191955399, -0.224931503626 } } },
    { { { 0.989374242381, 0.0186767050084, 0.146338444606 },
        { 0.99070549985, 1.23697084559, 0.0983180755948 },
        { 0.993659197531, 2.44106317131, 0.00606026694115 },
        { 0.999402205016, 3.61343629251, -0.17605860684 } } },
} };

void VectorLadderKernel::prepare (double rate) noexcept
{
    filterKernelLimits::prepareKernel (*this, filterKernelLimits::rateOf (rate));
}

void VectorLadderKernel::design (int poleCount, float cutoffHz, float resonance) noexcept
{
    const int n = std::clamp (poleCount, 1, 4);
    const float fc = filterKernelLimits::cutoffOf (cutoffHz, sampleRate);
    const float q = filterKernelLimits::resonanceOf (resonance);
    // The caches start at -1, outside both clamped ranges, so the first design is not skipped.
    if (n == poles && fc == cachedCutoffHz && q == cachedResonance)
        return;
    poles = n;
    cachedCutoffHz = fc;
    cachedResonance = q;

    // Band and fraction in single precision, as the table was measured.
    const int band = std::min (static_cast<int> (q / pointSpacing), lastBand);
    // Resonance 0.45 gives band 1 and fraction 0.5, halfway between the points at 0.3 and 0.6.
    // Above 0.9 the clamp holds warp and level at the last point.
    const float fraction = std::clamp ((q - pointSpacing * static_cast<float> (band)) / pointSpacing, 0.0f, 1.0f);
    const auto& row = vectorLadderTuning[static_cast<std::size_t> (n - 1)];
    const auto& low = row[static_cast<std::size_t> (band)];
    const auto& high = row[static_cast<std::size_t> (band + 1)];

    const double warp = lerp (low.warp, high.warp, fraction);
    double k = lerp (low.feedback, high.feedback, fraction);
    const double levelDb = lerp (low.levelDb, high.levelDb, fraction);
    if (q > lastPointResonance)
    {
        // Above the last point the feedback rises on to the self-oscillating loop.
        const double t = (static_cast<double> (q) - lastPointResonance) / (1.0 - lastPointResonance);
        // With four poles, resonance 0.95 gives t = 0.5 and k of about 3.80.
        k = lerp (row.back().feedback, selfOscillationFeedback, t);
    }

    outputGain = std::pow (10.0, levelDb * 0.05);
    const double g = std::tan (warp * fc * std::numbers::pi / sampleRate);
    stageGain = g / (1.0 + g);
    feedback = k;
    // The fourth stage adds G^4 times the loop input to what the states give, so solving for that
    // input divides by 1 + k G^4.
    solveFactor = 1.0 / (k * std::pow (stageGain, 4.0) + 1.0);
    map.build ([this] (std::array<double, 4>& s, double x) noexcept { return stepOf (s, x); });
}

bool VectorLadderKernel::sameAs (const VectorLadderKernel& other) const noexcept
{
    using filterBits::same;
    // The map is left out because it follows from the gains and pole count compared here.
    return same (states, other.states) && same (stageGain, other.stageGain) && same (feedback, other.feedback) &&
           same (solveFactor, other.solveFactor) && same (outputGain, other.outputGain) && drive.sameAs (other.drive) &&
           same (cachedCutoffHz, other.cachedCutoffHz) && same (cachedResonance, other.cachedResonance) &&
           poles == other.poles;
}

} // namespace velmor
