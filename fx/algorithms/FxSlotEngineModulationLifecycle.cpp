// Prepare and reset of the modulation models (Stereo Tools, Motion / Ring,
// Chorus / Ensemble with its Stack Unison, Phaser Extended, Flanger
// Extended): what depends only on the rate is made in prepare and survives
// a reset; the rest starts from rest.

#include "fx/algorithms/FxSlotEngine.h"

#include <cmath>

namespace velmor
{

namespace
{
/** The rotary's rotors follow a change of "RATE" with this time constant. */
constexpr double kRotorSeconds = 0.65;
/** The chorus' drift walkers glide with this time constant. */
constexpr double kDriftGlideSeconds = 0.45;
/** The periods of the six drift walkers' new targets, in seconds: steps of
    71 ms, so that no two walkers change together for long. */
constexpr std::array<double, ChorusEnsembleState::maxVoices> kDriftPeriodSeconds{ 0.23,  0.301, 0.372,
                                                                                  0.443, 0.514, 0.585 };
/** The six chorus voice phases after a reset: steps of 0.173 cycle. */
constexpr double kVoicePhaseStep = 0.173;

float glideCoefficient (double seconds, double fs) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * fs)));
}
} // namespace

void FxSlotEngine::prepareModulationModels() noexcept
{
    const double fs = sampleRate;
    quadrature.prepare();
    chorusTables.prepare();
    rotorCoefficient = glideCoefficient (kRotorSeconds, fs);
    for (std::size_t k = 0; k < chorus.walkers.size(); ++k)
    {
        chorus.walkers[k].coefficient = glideCoefficient (kDriftGlideSeconds, fs);
        chorus.walkerPeriods[k] = static_cast<int32_t> (fs * kDriftPeriodSeconds[k]);
    }
    for (std::size_t i = 0; i < stackUnison.filters.size(); ++i)
    {
        auto& filter = stackUnison.filters[i];
        filter.setSampleRate (fs);
        // The first pair (left, right) is the high pass, the second the low pass.
        filter.mode = i < 2 ? StateVariableFilter::highPass : StateVariableFilter::lowPass;
    }
}

void FxSlotEngine::resetModulationModels() noexcept
{
    stereoTools.sideLow = 0.0f;
    motion = MotionRingState{};
    quadrature.reset();

    const auto walkerCoefficient = chorus.walkers[0].coefficient;
    const auto periods = chorus.walkerPeriods;
    chorus = ChorusEnsembleState{};
    chorus.walkerPeriods = periods;
    for (std::size_t k = 0; k < chorus.walkers.size(); ++k)
    {
        chorus.walkers[k].coefficient = walkerCoefficient;
        chorus.voicePhases[k] = kVoicePhaseStep * static_cast<double> (k);
    }

    stackUnison.phase = 0.0;
    for (auto& filter : stackUnison.filters)
        filter.reset();
    phaser = PhaserExtendedState{};
    flanger = FlangerExtendedState{};
}

} // namespace velmor
