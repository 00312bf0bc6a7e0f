// Phaser Extended (type 24): 2 to 16 first-order all-pass stages per
// channel spread in octaves around "CENTER", swept by an LFO with its own
// motion LFO and the level envelope, with a drive, a toned feedback path
// and an output gain. The stage coefficients are aimed every 16 samples
// and reached in per-sample steps.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
namespace control
{
constexpr int rate = 0, depth = 1, centre = 2, feedback = 3, stereo = 4, shape = 5, output = 6;
}
namespace detail
{
constexpr int stageSpread = 0, feedbackTone = 1, lowCut = 2, drive = 3, envelopeDepth = 4, depthMotion = 5,
              rateMotion = 6, motionRate = 7;
}

/** The stage count of each mode. */
constexpr std::array<int, 5> kStageCounts{ 2, 4, 8, 12, 16 };

/** The coefficients are aimed every 16 samples and glide there in as many steps. */
constexpr uint64_t kTargetInterval = 16;
constexpr float kStepsPerTarget = 16.0f;

/** The sweep: 0.025 octave per percent of "DEPTH" at full LFO swing, the
    motion LFO scaling it by up to 0.005 per percent of "DEPTH MOTION"; the
    level envelope, 12 times amplified and capped at 1, adds 0.02 octave per
    percent of "ENVELOPE DEPTH". */
constexpr double kOctavesPerDepthPercent = 0.025, kMotionPerPercent = 0.005;
constexpr double kEnvelopeGain = 12.0, kOctavesPerEnvelopePercent = 0.02;

/** The stages stay within 20 Hz .. 0.4 fs. */
constexpr double kLowestStageHz = 20.0, kHighestStageFraction = 0.4;

int stageCountOf (int mode) noexcept
{
    return kStageCounts[static_cast<std::size_t> (std::clamp (mode, 0, static_cast<int> (kStageCounts.size()) - 1))];
}
} // namespace

void FxSlotEngine::retargetPhaserStages() noexcept
{
    const double fs = sampleRate;
    const int stages = stageCountOf (settingsCopy.mode);
    const int shape = static_cast<int> (mainValues[control::shape]);
    const double motion = std::sin (2.0 * std::numbers::pi * phaser.motionPhase);
    const double envelope = std::clamp (kEnvelopeGain * levelEnvelope, 0.0, 1.0);
    const double spread = detailValues[detail::stageSpread];
    const bool first = sampleCounter == 0;

    phaser.colour = FxColourCoefficients::design (
        detailValues[detail::feedbackTone], detailValues[detail::lowCut], detailValues[detail::drive], fs);
    for (int c = 0; c < 2; ++c)
    {
        const double h = modulationLfo::shapeAt (
            shape, modulationLfo::fraction (phaser.lfoPhase + c * mainValues[control::stereo] / 360.0));
        const double octaves = (kMotionPerPercent * detailValues[detail::depthMotion] * motion + 1.0) *
                                   kOctavesPerDepthPercent * h * mainValues[control::depth] +
                               envelope * kOctavesPerEnvelopePercent * detailValues[detail::envelopeDepth];
        const double sweep = std::exp2 (octaves);
        auto& ch = phaser.channels[static_cast<std::size_t> (c)];
        for (int j = 0; j < stages; ++j)
        {
            const double position = static_cast<double> (j) / std::max (stages - 1, 1) - 0.5;
            const double hz = std::clamp (sweep * mainValues[control::centre] * std::exp2 (position * spread),
                                          kLowestStageHz,
                                          kHighestStageFraction * fs);
            const double t = std::tan (std::numbers::pi * hz / fs);
            const auto target = static_cast<float> ((t - 1.0) / (t + 1.0));
            const auto s = static_cast<std::size_t> (j);
            if (first)
                ch.coefficients[s] = target;
            ch.steps[s] = (target - ch.coefficients[s]) / kStepsPerTarget;
        }
    }
}

void FxSlotEngine::processPhaserExtended (float& left, float& right) noexcept
{
    if (sampleCounter % kTargetInterval == 0)
        retargetPhaserStages();

    const int stages = stageCountOf (settingsCopy.mode);
    const float fb = mainValues[control::feedback] * 0.01f;
    const float gain =
        phaser.outputGain.get (mainValues[control::output], [] (float db) { return std::pow (10.0f, db / 20.0f); });
    float* samples[2] = { &left, &right };
    for (std::size_t c = 0; c < 2; ++c)
    {
        auto& ch = phaser.channels[c];
        const float x = *samples[c];
        float v = x + ch.feedback * fb;
        for (std::size_t j = 0; j < static_cast<std::size_t> (stages); ++j)
        {
            const float a = ch.coefficients[j] += ch.steps[j];
            const float y = a * v + ch.states[j];
            ch.states[j] = fxLineValue (v - a * y);
            v = y;
        }
        v = fxModulationDrive (ch.previousDrive, v, phaser.colour.driveGain);
        const float toned = fxOnePoleStep (v, phaser.colour.tone, ch.feedbackTone);
        ch.feedback = fxLineValue (toned - fxOnePoleStep (toned, phaser.colour.lowCut, ch.lowCut));
        *samples[c] = gain * (x + v) * 0.5f;
    }

    const double fs = sampleRate;
    const double motion = std::sin (2.0 * std::numbers::pi * phaser.motionPhase);
    phaser.lfoPhase = modulationLfo::advance (phaser.lfoPhase,
                                              (kMotionPerPercent * detailValues[detail::rateMotion] * motion + 1.0) *
                                                  mainValues[control::rate] / fs);
    phaser.motionPhase = modulationLfo::advance (phaser.motionPhase, detailValues[detail::motionRate] / fs);
}

} // namespace velmor
