/*
 * Turns the controls of four comb resonators into loop delays, gains and levels, and resets their
 * running state. designVoice works on one voice alone, while feedbackNormaliser needs the finished
 * designs of all four, since it sums their resonant peaks into one scale for both channels. Except
 * for State::clear the functions depend only on their arguments and constants, and they compute in
 * double before narrowing to float.
 */
#include "fx/algorithms/TunedResonance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor::tunedResonance
{

namespace
{
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Long enough for the lowest pitch the controls reach: ROOT 24 with an offset of -24 is note 0,
// 8.18 Hz, whose period is 0.122 s.
constexpr double kLineSeconds = 0.14;
constexpr int32_t kLineRoom = 32;
constexpr double kHighestShareOfRate = 0.2; ///< voices stop at 0.2 fs
constexpr double kDampingShareOfRate = 0.4;
constexpr double kShortestDelay = 2.0;
constexpr double kMinusSixtyDb = 0.001;
constexpr double kSmallestExcitation = 1.0e-6; ///< 1 - g^2 floor: the weight stays >= 0.001
constexpr double kPanScale = 0.8;
constexpr double kVoiceShare = 0.25;
} // namespace

int32_t lineSize (double fs) noexcept
{
    return static_cast<int32_t> (kLineSeconds * fs) + kLineRoom;
}

float dampingCoefficient (double fs, float dampingHz) noexcept
{
    const double hz = std::min (kDampingShareOfRate * fs, static_cast<double> (dampingHz));
    return static_cast<float> (1.0 - std::exp (-kTwoPi * hz / fs));
}

VoiceDesign
designVoice (double fs, int mode, float root, float offset, float decaySeconds, float levelDb, float damping) noexcept
{
    VoiceDesign v;
    const double hz =
        std::min (440.0 * std::exp2 ((static_cast<double> (offset) + root - 69.0) / 12.0), kHighestShareOfRate * fs);
    const double w = kTwoPi * hz / fs;

    // The phase delay of the damping low-pass in the loop, in samples, and in
    // "Dispersed" that of each all-pass, all taken off the loop's delay so
    // the voice stays in tune.
    const double keep = 1.0 - damping;
    double correction = std::atan2 (std::sin (w) * keep, 1.0 - std::cos (w) * keep) / w;
    // At low frequencies each all-pass delays by about (1 + a) / (1 - a) samples, so the four
    // together take some 7.7 samples off the line.
    if (mode == dispersed)
        for (const float a : kAllpassCoefficients)
            correction += 2.0 * std::atan (std::tan (0.5 * w) * (1.0 + a) / (1.0 - a)) / w;

    const double period = (mode == hollow ? 0.5 : 1.0) * fs / hz;
    // A round trip lasts one period, so g is 0.001 to the power 1 / trips: 440 Hz with a 1 s decay
    // makes 440 trips and gives g = 0.984.
    const double g = std::exp (std::log (kMinusSixtyDb) * period / (fs * decaySeconds));
    v.frequencyHz = static_cast<float> (hz);
    v.delaySamples = static_cast<float> (std::max (period - correction, kShortestDelay));
    v.feedbackGain = static_cast<float> (g);
    v.excitationWeight = static_cast<float> (std::sqrt (std::max (1.0 - g * g, kSmallestExcitation)));
    v.level = static_cast<float> (std::pow (10.0, levelDb / 20.0));
    return v;
}

float feedbackNormaliser (const std::array<VoiceDesign, kVoiceCount>& voices,
                          float resonance,
                          float widthPercent) noexcept
{
    const double r = resonance / 98.0;
    double sumLeft = 0.0, sumRight = 0.0;
    for (int i = 0; i < kVoiceCount; ++i)
    {
        const auto& v = voices[static_cast<std::size_t> (i)];
        // At full width the four pans are -0.8, -0.27, 0.27 and 0.8.
        const double pan = (2.0 * i / 3.0 - 1.0) * widthPercent / 100.0 * kPanScale;
        const double g = v.feedbackGain;
        const double peak = std::sqrt ((g + 1.0) / std::max (1.0 - g, kSmallestExcitation));
        // With RESONANCE at 0 the peak drops out: four voices at 0 dB then sum to 1 per channel
        // and the normaliser stays 1.
        const double u = (peak * r + (1.0 - r)) * v.level * kVoiceShare;
        sumLeft += (1.0 - pan) * u;
        sumRight += (1.0 + pan) * u;
    }
    return static_cast<float> (1.0 / std::max ({ 1.0, sumLeft, sumRight }));
}

void State::clear() noexcept
{
    for (auto& line : lines)
        line.clear();
    for (auto& voice : voices)
    {
        voice.dampingState = 0.0f;
        voice.allpassStates = {};
    }
    countdown = 0;
    designedMode = -1;
    dcState = {};
}

} // namespace velmor::tunedResonance
