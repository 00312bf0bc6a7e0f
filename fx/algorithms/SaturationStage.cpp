#include "fx/algorithms/SaturationStage.h"

#include "engine/sources/FloatFlush.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
struct HighPassDesign
{
    float cutoffHz, q;
};
constexpr std::array<HighPassDesign, 2> kHighPasses { { { 19.98f, 0.681f }, { 29.71f, 0.718f } } };

constexpr double kMeanSquareSeconds = 0.0457;
constexpr double kGainSeconds = 0.001;
constexpr float kKnee = 0.9054f;
constexpr float kKneeEnd = 1.0946f;
constexpr float kKneeWidth = 0.3784001f;
constexpr float kStageGain = 3.0f;

float smoothing (double seconds, double fs) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * fs)));
}
} // namespace

void SaturationStage::prepare (double sampleRate) noexcept
{
    const double fs = std::max (sampleRate, 1.0);
    for (std::size_t i = 0; i < highPasses.size(); ++i)
    {
        auto& f = highPasses[i];
        f.sampleRate = fs;
        f.mode = StateVariableFilter::highPass;
        f.parametersValid = false;
        const auto& design = kHighPasses[i % 2];
        f.setParameters (design.cutoffHz, design.q);
    }
    meanSquareCoefficient = smoothing (kMeanSquareSeconds, fs);
    gainCoefficient = smoothing (kGainSeconds, fs);
    clear();
}

void SaturationStage::clear() noexcept
{
    for (auto& f : highPasses)
        f.reset();
    meanSquare = 0.0f;
    gain = 1.0f;
}

void SaturationStage::setDrive (float newDrive) noexcept
{
    if (newDrive == drive)
        return;
    drive = newDrive;
    preGain = static_cast<float> (std::pow (10.0, 1.95 * drive) * 0.369655 / static_cast<double> (ceiling));
    const double root = 0.75675 * std::pow (10.0, 0.25 * drive);
    threshold = static_cast<float> (root * root);
}

float SaturationStage::clip (float x) noexcept
{
    const float a = std::fabs (x);
    if (a <= kKnee)
        return ceiling * x;
    if (a < kKneeEnd)
    {
        const float over = a - kKnee;
        return std::copysign (ceiling * (a - over * over / kKneeWidth), x);
    }
    return std::copysign (ceiling, x);
}

void SaturationStage::process (float& left, float& right) noexcept
{
    const float a = highPasses[1].processSample (highPasses[0].processSample (left)) * preGain;
    const float b = highPasses[3].processSample (highPasses[2].processSample (right)) * preGain;
    meanSquare = flushFloat (meanSquare + ((a * a + b * b) * 0.5f - meanSquare) * meanSquareCoefficient);
    const float target = meanSquare > threshold ? std::pow (threshold / meanSquare, 0.45f) : 1.0f;
    gain += (target - gain) * gainCoefficient;
    left = clip (gain * a);
    right = clip (gain * b);
}

void processSaturationStages (std::array<SaturationStage, 8>& stages, int count, float& left, float& right) noexcept
{
    const int n = std::clamp (count, 1, static_cast<int> (stages.size()));
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
        {
            left *= kStageGain;
            right *= kStageGain;
        }
        stages[static_cast<std::size_t> (i)].process (left, right);
    }
}

} // namespace velmor
