// Granular / Glitch (type 21): windowed grains ("Granular Delay", "Time
// Stretch") or repeated, retriggered, reversed and frozen slices of the
// slot's input history, with feedback into that history.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
/** A grain starts 1.5 grain lengths back, plus up to two lengths of SPRAY. */
constexpr double kGrainLead = 1.5;
constexpr float kGrainPanRange = 0.8f;
constexpr int32_t kStutterRepeats = 4;
} // namespace

void FxSlotEngine::processGranularGlitch (float& left, float& right) noexcept
{
    using namespace granular;
    const int32_t m = grainLength (mainValues[control::size], sampleRate);
    const double rho = std::exp2 (static_cast<double> (mainValues[control::pitch]) / 12.0);
    std::array<float, 2> out{};
    if (usesGrains (settingsCopy.mode))
        out = playGrains (m, rho);
    else
        out = playSlices (m, rho);

    if (!holdFlag)
    {
        // The input just written at the write position takes the feedback.
        const float amount = mainValues[control::feedback] / 100.0f;
        float* lines[2] = { historyLeft, historyRight };
        for (std::size_t c = 0; c < 2; ++c)
        {
            float& stored = lines[c][historyWrite];
            stored = fxLineValue (stored + out[c] * amount);
        }
    }
    left = out[0];
    right = out[1];
}

std::array<float, 2> FxSlotEngine::playSlices (int32_t m, double rho) noexcept
{
    using namespace granular;
    auto& g = granularState;
    const int mode = settingsCopy.mode;
    if (m != g.sliceLength)
    {
        g.sliceLength = m;
        g.sliceCounter = 0;
        g.slicePhase = 0.0;
    }
    const double speed = mode == retrigger ? 2.0 * rho : (mode == reverse ? -rho : rho);

    // Read behind the slice's start: 2m behind the write position when the
    // slice began (the counter follows the write position), or the frozen
    // last m samples while the history is held.
    const double length = m;
    const double within = g.slicePhase - length * std::floor (g.slicePhase / length);
    const double start = holdFlag ? length : static_cast<double> (g.sliceCounter) + 2.0 * length;
    const double delay = start - within;
    std::array<float, 2> out{ readHistory (0, delay), readHistory (1, delay) };

    const int32_t k = g.sliceCounter % m;
    g.slicePhase += speed;
    const int32_t cycle = mode == stutter ? kStutterRepeats * m : m;
    g.sliceCounter = (g.sliceCounter + 1) % cycle;

    const float w = sliceEdgeWindow (k, m);
    out[0] *= w;
    out[1] *= w;
    if (g.sliceCounter == 0 && !holdFlag)
        g.slicePhase = 0.0;
    return out;
}

std::array<float, 2> FxSlotEngine::playGrains (int32_t m, double rho) noexcept
{
    using namespace granular;
    auto& g = granularState;
    const int count = settingsCopy.quality ? kGrainCount : kPlainGrainCount;
    const double lowest = 1.0, highest = static_cast<double> (historyLength - 2);

    if (--g.countdown < 1)
    {
        const auto idle = std::find_if (
            g.grains.begin(), g.grains.begin() + count, [] (const Grain& grain) { return !grain.active; });
        if (idle != g.grains.begin() + count)
        {
            const float u1 = nextUniform();
            const float u2 = nextUniform();
            const double lead = (static_cast<double> (u1) + 1.0) * mainValues[control::spray] / 100.0 + kGrainLead;
            *idle = Grain{ std::clamp (lead * m, lowest, highest), 0, m, kGrainPanRange * u2, true };
        }
        g.countdown = grainInterval (m, mainValues[control::density]);
    }

    // Each sample the write position moves on by one: a delay growing by 1
    // holds a grain's place in the buffer, which it then scans at e rho.
    const double scan = settingsCopy.mode == timeStretch ? mainValues[control::speed] : 1.0;
    const double drift = (holdFlag ? 0.0 : 1.0) - scan * rho;
    std::array<float, 2> out{};
    float windowSum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        auto& grain = g.grains[static_cast<std::size_t> (i)];
        if (!grain.active)
            continue;
        const float a =
            std::sin (std::numbers::pi_v<float> * static_cast<float> (grain.age) / static_cast<float> (grain.length));
        const float weight = a * a;
        const auto tap = historyTap (grain.delay);
        out[0] += weight * readHistoryTap (0, tap) * (1.0f - 0.5f * grain.pan);
        out[1] += weight * readHistoryTap (1, tap) * (1.0f + 0.5f * grain.pan);
        windowSum += weight;
        grain.delay = std::clamp (grain.delay + drift, lowest, highest);
        if (++grain.age >= grain.length)
            grain.active = false;
    }
    if (windowSum > 1.0f)
    {
        out[0] /= windowSum;
        out[1] /= windowSum;
    }
    return out;
}

} // namespace velmor
