/*
 * Shifts the phase of a stereo signal, feeds it back, waveshapes it and returns it in place.
 * configure only sets ramp targets; processFrame advances the ramps, adds the smoothed modulation
 * and hands the results to processSample once per channel. Both channels share the coefficients a
 * and b, redesigned only when the latch reports a control step, while each keeps its own filter,
 * feedback and shaper memory. prepare has to run first, since ramps and coefficients depend on the
 * rate.
 */
#include "fx/algorithms/QuorrelStage.h"

#include "fx/algorithms/AntiderivativeShaper.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{

constexpr float lowestBodyHz = 40.0f;
constexpr float highestBodyHz = 8000.0f;
constexpr int ecoStages = 8;
/** The first stage breaks at 0.7 x body, each next one 0.075 x body higher. */
constexpr float firstStageRatio = 0.7f;
constexpr float stageRatioStep = 0.075f;
constexpr float lowestStageHz = 20.0f;
constexpr double highestStageShare = 0.4; ///< of the sample rate
constexpr float lowestCoefficient = -0.99999f;
/** Coupling 1 feeds back this share of the cascade output. */
constexpr float maximumFeedback = 0.65f;
constexpr float feedbackLimit = 16.0f;
/** Bite 1 drives the shaper by 1 + 15. */
constexpr float maximumBiteDrive = 15.0f;
constexpr float drivenLimit = 256.0f;
// One entry per modulation offset, in the order twist, body, bite, coupling; the body entry is in
// octaves because its offset is added to the log2 frequency.
constexpr std::array<float, 4> modulationLimits{ 1.0f, 4.0f, 1.0f, 1.0f };

ShaperCurve curveOf (int index) noexcept
{
    return index <= 0 ? ShaperCurve::soft : index == 1 ? ShaperCurve::hard : ShaperCurve::sine;
}

} // namespace

void QuorrelStage::prepare (double rate) noexcept
{
    sampleRate = brandedStageRate (rate);
    keepLowCoefficient = brandedCornerCoefficient (kBrandedKeepLowHz, sampleRate);
    modulationCoefficient = brandedTimeCoefficient (kBrandedModulationSeconds, sampleRate);
    prepareBrandedRamps (ramps, sampleRate);
    configure (settings);
    reset();
}

void QuorrelStage::configure (const QuorrelSettings& newSettings) noexcept
{
    settings = newSettings;
    settings.twist = finiteClamp (settings.twist, 0.0f, 1.0f, 0.5f);
    settings.bodyHz = finiteClamp (settings.bodyHz, lowestBodyHz, highestBodyHz, 600.0f);
    settings.bite = finiteClamp (settings.bite, 0.0f, 1.0f, 0.3f);
    settings.coupling = finiteClamp (settings.coupling, 0.0f, 1.0f, 0.15f);
    settings.character = std::clamp (settings.character, 0, 2);

    ramps[twistRamp].setTargetValue (settings.twist);
    ramps[log2BodyRamp].setTargetValue (std::log2 (settings.bodyHz));
    ramps[biteRamp].setTargetValue (settings.bite);
    ramps[couplingRamp].setTargetValue (settings.coupling);
    ramps[keepLowRamp].setTargetValue (settings.keepLow ? 1.0f : 0.0f);
    ramps[characterRamp].setTargetValue (static_cast<float> (settings.character));
    ramps[qualityRamp].setTargetValue (settings.quality ? 1.0f : 0.0f);
}

void QuorrelStage::reset() noexcept
{
    clear();
    latch = {};
    qualityWasOn = false;
    snapBrandedRamps (ramps);
    updateCoefficients (ramps[twistRamp].current, ramps[log2BodyRamp].current);
}

void QuorrelStage::clear() noexcept
{
    for (auto& channel : channels)
        channel.clear();
    modulation.clear();
}

void QuorrelStage::clearOnce() noexcept
{
    if (latch.parkOnce())
        clear();
}

void QuorrelStage::updateCoefficients (float twist, float log2BodyHz) noexcept
{
    const float bodyHz = std::clamp (std::exp2 (log2BodyHz), lowestBodyHz, highestBodyHz);
    const float highestHz = static_cast<float> (highestStageShare * sampleRate);
    for (int i = 0; i < QuorrelChannel::stageCount; ++i)
    {
        const float f =
            std::clamp ((firstStageRatio + stageRatioStep * static_cast<float> (i)) * bodyHz, lowestStageHz, highestHz);
        const auto t = static_cast<float> (std::tan (kTwoPi * 0.5 * f / sampleRate));
        // Twist blends from 1, where b is 0 and the stage passes its input unchanged, to the full
        // all-pass coefficient. With f at a quarter of the rate t is 1, so the full coefficient is
        // 0 and a twist of 0.5 gives 0.5. The lower clamp keeps the coefficient off -1, where b
        // would be 0 and the stage would only invert.
        const float coefficient = std::clamp (((t - 1.0f) / (t + 1.0f) - 1.0f) * twist + 1.0f, lowestCoefficient, 1.0f);
        a[(size_t) i] = coefficient;
        // The squares of a and b sum to 1, so a stage keeps the combined energy of input and state
        // even while the coefficients move.
        b[(size_t) i] = std::sqrt (std::max (0.0f, 1.0f - coefficient * coefficient));
    }
}

float QuorrelStage::processSample (QuorrelChannel& channel,
                                   float input,
                                   float bite,
                                   float coupling,
                                   float keepLow,
                                   float character,
                                   float quality) noexcept
{
    const float x = flushStageValue (input);
    channel.low = flushStageValue (channel.low + (x - channel.low) * keepLowCoefficient);
    // The kept band is taken out here and added back at the end, past cascade and shaper. The
    // one-pole runs even with keepLow at 0, so its state is current when the band fades in.
    const float kept = channel.low * keepLow;

    const float feedbackShare = coupling * maximumFeedback;
    // The last factor holds the loop gain at share x (1 - share), never above 0.25; coupling 1
    // gives 0.65 x 0.35, about 0.23.
    float u = flushStageValue ((feedbackShare * channel.feedback + (x - kept)) * (1.0f - feedbackShare));

    const int stages = quality > 0.0f ? QuorrelChannel::stageCount : ecoStages;
    float afterEco = 0.0f;
    for (int i = 0; i < stages; ++i)
    {
        float& s = channel.allPass[(size_t) i];
        const float y = flushStageValue (b[(size_t) i] * s + a[(size_t) i] * u);
        s = flushStageValue (b[(size_t) i] * u - a[(size_t) i] * s);
        u = y;
        if (i == ecoStages - 1)
            afterEco = y;
    }

    const float r = flushStageValue (afterEco + (u - afterEco) * quality);
    channel.feedback = std::clamp (r, -feedbackLimit, feedbackLimit);

    const float k = 1.0f + maximumBiteDrive * bite * bite;
    const float t = std::clamp (r * k, -drivenLimit, drivenLimit);

    // Character 0.25 mixes a quarter of curve 1 into curve 0. Character 2 becomes n = 1 with phi =
    // 1, hence curve 2 alone; the cap keeps n + 1 within the three curves.
    const int n = std::min (static_cast<int> (character), 1);
    const float phi = std::clamp (character - static_cast<float> (n), 0.0f, 1.0f);
    float shaped = antiderivativeShaperStep (t, channel.previousDriven, 0.0, curveOf (n));
    if (phi > 0.0f)
    {
        const float next = antiderivativeShaperStep (t, channel.previousDriven, 0.0, curveOf (n + 1));
        shaped += (next - shaped) * phi;
    }
    // Stored after both shaper calls, since both need the same previous input.
    channel.previousDriven = t;

    return flushStageValue (r + (flushStageValue (shaped) / std::sqrt (k) - r) * bite + kept);
}

void QuorrelStage::processFrame (float& left, float& right, const std::array<float, 4>& offsets, bool parked) noexcept
{
    modulation.update (offsets, modulationLimits, modulationCoefficient);
    if (parked || !settings.enabled)
        return clearOnce();

    // The ramps move before the idle test, so a new target can lead out of idle; while parked they
    // hold still.
    advanceBrandedRamps (ramps);
    const auto& m = modulation.smoothed;
    const float twist = unitClamp (ramps[twistRamp].current + m[0]);
    const float bite = unitClamp (ramps[biteRamp].current + m[2]);
    const float coupling = unitClamp (ramps[couplingRamp].current + m[3]);

    // At exactly 0 for all three, a settled cascade is transparent and the kept band is added
    // back, so the input already equals the output.
    if (twist == 0.0f && bite == 0.0f && coupling == 0.0f)
    {
        // Entering idle clears the signal states once; the modulation keeps
        // its smoothing so that a modulated control can still leave idle.
        if (latch.enterIdle())
            for (auto& channel : channels)
                channel.clear();
        return;
    }
    const bool controlDue = latch.process();

    const float quality = ramps[qualityRamp].current;
    // The upper eight stages stop running at quality 0. Clearing them once lets the next fade to
    // 16 stages start from zero, not from old signal.
    if (quality <= 0.0f && qualityWasOn)
        for (auto& channel : channels)
            std::fill (channel.allPass.begin() + ecoStages, channel.allPass.end(), 0.0f);
    qualityWasOn = quality > 0.0f;

    if (controlDue)
        updateCoefficients (twist, ramps[log2BodyRamp].current + m[1]);

    const float keepLow = ramps[keepLowRamp].current;
    const float character = ramps[characterRamp].current;
    left = processSample (channels[0], left, bite, coupling, keepLow, character, quality);
    right = processSample (channels[1], right, bite, coupling, keepLow, character, quality);
}

} // namespace velmor
