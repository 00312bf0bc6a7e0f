#include "engine/filters/VectorLadderKernel.h"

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
constexpr double selfOscillationFeedback = 3.995; // the feedback the loop reaches at resonance 1
constexpr double stateFloor = 1.0e-30;

double lerp (double a, double b, double t) noexcept
{
    return a + (b - a) * t;
}

} // namespace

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
    sampleRate = filterKernelLimits::rateOf (rate);
    clearStates();
    cachedCutoffHz = -1.0f;
    cachedResonance = -1.0f;
    drive.invalidate();
}

void VectorLadderKernel::design (int poleCount, float cutoffHz, float resonance) noexcept
{
    const int n = std::clamp (poleCount, 1, 4);
    const float fc = filterKernelLimits::cutoffOf (cutoffHz, sampleRate);
    const float q = filterKernelLimits::resonanceOf (resonance);
    if (n == poles && fc == cachedCutoffHz && q == cachedResonance)
        return;
    poles = n;
    cachedCutoffHz = fc;
    cachedResonance = q;

    // Band and fraction in single precision, as the table was measured.
    const int band = std::min (static_cast<int> (q / pointSpacing), lastBand);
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
        k = lerp (row.back().feedback, selfOscillationFeedback, t);
    }

    outputGain = std::pow (10.0, levelDb * 0.05);
    const double g = std::tan (warp * fc * std::numbers::pi / sampleRate);
    stageGain = g / (1.0 + g);
    feedback = k;
    solveFactor = 1.0 / (k * std::pow (stageGain, 4.0) + 1.0);
}

float VectorLadderKernel::process (float input, float linearDrive) noexcept
{
    drive.follow (linearDrive);
    const double x = drive.shape (static_cast<double> (input));
    const double G = stageGain;
    const double a = 1.0 - G;
    auto& s = states;

    // The fourth stage's output from the states alone, then the loop solved for the input.
    const double fromStates = ((s[0] * a * G + s[1] * a) * G + s[2] * a) * G + s[3] * a;
    std::array<double, 4> y{};
    y[0] = (x - feedback * fromStates) * solveFactor * G + s[0] * a;
    y[1] = s[1] * a + G * y[0];
    y[2] = s[2] * a + G * y[1];
    y[3] = s[3] * a + G * y[2];
    for (std::size_t i = 0; i < 4; ++i)
        s[i] = 2.0 * y[i] - s[i];

    if (!std::all_of (s.begin(), s.end(), [] (double v) { return std::isfinite (v); }))
    {
        clearStates();
        return 0.0f;
    }
    for (auto& state : s)
        if (std::abs (state) < stateFloor)
            state = 0.0;
    return static_cast<float> (y[static_cast<std::size_t> (poles - 1)] * outputGain);
}

} // namespace velmor
