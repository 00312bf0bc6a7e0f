#include "fx/rack/FxRack.h"

#include "fx/rack/ImpulseReverb.h"
#include "fx/rack/dsp/FxMixLaw.h"
#include "fx/rack/dsp/LevelLaws.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{

constexpr int inputOffsetGroup = 0;
constexpr int outputOffsetGroup = 1;
constexpr int positionOffsetGroup = 2;
constexpr int mixOffsetGroup = 3;
constexpr int firstBrandedGroup = 4; // four groups each for Quorrel, KETTRIX and DUSKEL
constexpr int convolutionType = 32;
constexpr int vocoderType = 56;
constexpr int spectralFormantType = 22;
constexpr int lookaheadLimiterType = 29;
constexpr int spectralFormantLatency = 1024;
constexpr float absoluteOutputScale = 4.0f; // 4 p^2: unity at p = 0.5, +12 dB at p = 1
constexpr double outputDelaySeconds = 0.00125;

float finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

/** The dry delay that keeps a slot's dry signal aligned with its latent wet signal. */
int dryDelayFor (const FxRackSlot& slot, const FxSlotConfig& config) noexcept
{
    if (config.type == convolutionType)
        return ImpulseReverb::latencySamples;
    const bool engineType = config.processor == 0 && config.type >= 14 && config.type <= 56;
    if (!engineType)
        return -1;
    if (slot.engine.getType() == spectralFormantType)
        return spectralFormantLatency;
    if (slot.engine.getType() == lookaheadLimiterType)
        return static_cast<int> (std::ceil (0.005 * slot.engine.getSampleRate()));
    return 0;
}

} // namespace

void FxRack::processSlot (int slotIndex, float& left, float& right) noexcept
{
    if (slotIndex < 0 || slotIndex >= slotCount)
        return;

    auto& slot = slots[(size_t) slotIndex];
    const auto& c = config.slots[(size_t) slotIndex];

    if (c.type == 0 && c.processor == 0)
    {
        slot.inputGainRamp.getNextValue();
        slot.outputGainRamp.getNextValue();
        slot.mixRamp.getNextValue();
        slot.activeRamp.getNextValue();
        return;
    }

    if (c.type >= 0 && c.type < FxRackSlot::typeCount)
        slot.typeSeen[(size_t) c.type] = true;

    // Dry signal, delayed by the wet path's latency where there is one.
    float dryLeft = left, dryRight = right;
    const int dryDelay = dryDelayFor (slot, c);
    if (dryDelay >= 0 && !slot.dryDelay.leftBuffer.empty())
        slot.dryDelay.process (dryLeft, dryRight, dryDelay);

    if (c.type == convolutionType && slot.impulse == nullptr)
    {
        // No impulse loaded: the slot is a pure latency-matched delay.
        left = dryLeft;
        right = dryRight;
        updatePeak (peak[(size_t) (slotCount + slotIndex)], left, right);
        return;
    }

    // Gains.
    const float gi = decibelsToGain (modulationAt (inputOffsetGroup, slotIndex)) * slot.inputGainRamp.getNextValue();
    float go = decibelsToGain (modulationAt (outputOffsetGroup, slotIndex)) * slot.outputGainRamp.getNextValue();
    const float positionOffset = modulationAt (positionOffsetGroup, slotIndex);
    if (c.absoluteOutput)
    {
        const float p = std::clamp (positionOffset + c.outputPosition, 0.0f, 1.0f);
        go *= absoluteOutputScale * p * p;
    }
    else if (positionOffset != 0.0f)
    {
        const float p = std::clamp (positionOffset + c.outputPosition, 0.0f, 1.0f);
        const float reference = std::max (c.outputPosition, 1.0e-4f);
        go = go * p * p / (reference * reference);
    }

    float m = std::clamp (slot.mixRamp.getNextValue() + modulationAt (mixOffsetGroup, slotIndex), 0.0f, 1.0f);
    if (activeRoutingMode == static_cast<int32_t> (FxRoutingMode::sendReturn) &&
        config.slotBranch[(size_t) slotIndex] == 1)
        m = 1.0f;
    const float a = slot.activeRamp.getNextValue();

    if (m != slot.cachedMix)
    {
        slot.cachedMix = m;
        const auto gains = computeMixGains (slot.mixLaw, m);
        slot.dryGain = gains.dry;
        slot.wetGain = gains.wet;
    }

    updatePeak (peak[(size_t) slotIndex], left * gi, right * gi);

    const float enabledFactor = c.enabled ? 1.0f : 0.0f;
    float wetLeft = left * gi * enabledFactor;
    float wetRight = right * gi * enabledFactor;

    // The effect.
    float reduction = 0.0f;
    if (c.type == convolutionType)
    {
        slot.impulse->process (instance, wetLeft, wetRight);
    }
    else if (c.processor != 0)
    {
        runProcessor (slotIndex, wetLeft, wetRight);
    }
    else if (c.type >= 14)
    {
        auto& engine = slot.engine;
        engine.slotMix = std::isfinite (m) ? std::clamp (m, 0.0f, 1.0f) : 0.0f;
        for (int k = 0; k < 16; ++k)
            engine.modulationOffsets[(size_t) k] = controlOffset (slotIndex, k);
        if (c.type == vocoderType)
            engine.vocoderSideInput = busInput;
        engine.shimmerInputMute = !c.enabled;
        engine.process (wetLeft, wetRight);
        reduction = engine.getReductionMeter();
    }
    else
    {
        runBrandedStage (slotIndex, wetLeft, wetRight);
        if (c.type == 13)
            reduction = slot.duskel.reductionDb;
    }

    auto& reductionPeak = peak[(size_t) (2 * slotCount + slotIndex)];
    if (std::isfinite (reduction))
        reductionPeak = std::max (reductionPeak, reduction);

    // Output gain, mix and the single-comp path's DC blocker and delay.
    const float wetScale = c.outputPostMix ? 1.0f : go;
    const float post = c.outputPostMix ? go : 1.0f;
    wetLeft = flushFloat (wetLeft * wetScale);
    wetRight = flushFloat (wetRight * wetScale);

    float mixedLeft = (wetLeft * slot.wetGain + slot.dryGain * dryLeft) * post;
    float mixedRight = (wetRight * slot.wetGain + slot.dryGain * dryRight) * post;

    if (slot.dcBlockEnabled)
    {
        auto& s = slot.dcState;
        const double yl = mixedLeft - s[0] + dcCoefficient * s[1];
        s[0] = mixedLeft;
        s[1] = yl;
        const double yr = mixedRight - s[2] + dcCoefficient * s[3];
        s[2] = mixedRight;
        s[3] = yr;
        mixedLeft = static_cast<float> (yl);
        mixedRight = static_cast<float> (yr);
        const int delay = std::max (0, static_cast<int> (std::floor (outputDelaySeconds * sampleRate)) - 1);
        slot.outputDelay.process (mixedLeft, mixedRight, delay);
    }

    // Active fade between the processed and the dry signal.
    float outLeft, outRight;
    if (holdsShimmerTails (c))
    {
        if (!c.outputPostMix)
        {
            const float dryShare = 1.0f - a * (1.0f - slot.dryGain);
            outLeft = slot.wetGain * wetLeft + dryShare * dryLeft;
            outRight = slot.wetGain * wetRight + dryShare * dryRight;
        }
        else
        {
            const float dryShare = slot.dryGain * a * go + 1.0f - a;
            outLeft = slot.wetGain * wetLeft * go + dryShare * dryLeft;
            outRight = slot.wetGain * wetRight * go + dryShare * dryRight;
        }
    }
    else
    {
        outLeft = mixedLeft * a + (1.0f - a) * dryLeft;
        outRight = mixedRight * a + (1.0f - a) * dryRight;
    }

    left = flushFloat (outLeft);
    right = flushFloat (outRight);
    updatePeak (peak[(size_t) (slotCount + slotIndex)], left, right);
}

void FxRack::runBrandedStage (int slotIndex, float& left, float& right) noexcept
{
    auto& slot = slots[(size_t) slotIndex];
    const auto& c = config.slots[(size_t) slotIndex];
    const int stage = c.type - 11;
    const float activeValue = slot.activeRamp.current;

    const auto offsetAt = [this, slotIndex, stage] (int k, float limit)
    {
        const float value = finiteOrZero (modulationAt (firstBrandedGroup + 4 * stage + k, slotIndex));
        return std::clamp (value, -limit, limit);
    };
    const std::array<float, 4> limits = stage == 0   ? std::array<float, 4>{ 1.0f, 4.0f, 1.0f, 1.0f }
                                        : stage == 1 ? std::array<float, 4>{ 1.0f, 4.0f, 1.0f, 1.0f }
                                                     : std::array<float, 4>{ 1.0f, 1.0f, 1.0f, 4.0f };

    const auto smoothOffsets = [&] (auto& s, float coefficient)
    {
        for (int k = 0; k < 4; ++k)
        {
            s.offsetTargets[(size_t) k] = offsetAt (k, limits[(size_t) k]);
            s.offsets[(size_t) k] += (s.offsetTargets[(size_t) k] - s.offsets[(size_t) k]) * coefficient;
        }
        for (auto& smoother : s.smoothers)
            smoother.next();
    };
    const auto unit = [] (float v) { return std::clamp (v, 0.0f, 1.0f); };
    const auto refreshDue = [] (auto& s)
    {
        const bool due = s.coefficientCounter <= 0;
        s.coefficientCounter = due ? 15 : s.coefficientCounter - 1;
        return due;
    };
    const auto clearOnce = [] (auto& s)
    {
        if (!s.cleared)
            s.clear();
    };

    const bool parked = !c.enabled && activeValue <= 0.0f;

    if (stage == 0)
    {
        auto& q = slot.quorrel;
        if (parked)
            return clearOnce (q);
        smoothOffsets (q, q.offsetCoefficient);
        const float amount = unit (q.smoothers[0].current + q.offsets[0]);
        const float bite = unit (q.smoothers[2].current + q.offsets[2]);
        const float coupling = unit (q.smoothers[3].current + q.offsets[3]);
        const float quality = q.smoothers[6].current;
        if (quality <= 0.0f && q.qualityWasOn)
            for (auto& channel : q.channels)
                channel.clear();
        q.qualityWasOn = quality > 0.0f;
        if (amount == 0.0f && bite == 0.0f && coupling == 0.0f)
        {
            q.idle = true;
            return clearOnce (q);
        }
        if (q.idle)
            q.coefficientCounter = 0;
        q.idle = false;
        q.cleared = false;
        if (refreshDue (q))
            q.updateCoefficients (amount, q.smoothers[1].current + q.offsets[1]);
        left = q.processSample (
            q.channels[0], flushFloat (left), bite, coupling, q.smoothers[4].current, q.smoothers[5].current, quality);
        right = q.processSample (
            q.channels[1], flushFloat (right), bite, coupling, q.smoothers[4].current, q.smoothers[5].current, quality);
        return;
    }

    if (stage == 1)
    {
        auto& k = slot.kettrix;
        if (parked)
            return clearOnce (k);
        smoothOffsets (k, k.coefficients[2]);
        const float metal = unit (k.smoothers[0].current + k.offsets[0]);
        const float tone = std::clamp (std::exp2 (k.smoothers[1].current + k.offsets[1]), 80.0f, 5000.0f);
        const float attack = unit (k.smoothers[2].current + k.offsets[2]);
        const float raw = unit (k.smoothers[3].current + k.offsets[3]);
        const float quality = k.smoothers[5].current;
        if (quality <= 0.0f && k.qualityWasOn)
            k.clear();
        k.qualityWasOn = quality > 0.0f;
        if (metal == 0.0f && attack == 0.0f && raw == 0.0f)
            return clearOnce (k);
        k.cleared = false;
        if (refreshDue (k))
            k.updateBands (tone, quality);

        const float inLeft = std::clamp (flushFloat (left), -8.0f, 8.0f);
        const float inRight = std::clamp (flushFloat (right), -8.0f, 8.0f);
        const float x = std::max (std::abs (inLeft), std::abs (inRight));
        k.fastDetector += (x - k.fastDetector) * k.coefficients[3];
        k.slowDetector += (x - k.slowDetector) * k.coefficients[4];
        const float t = std::clamp ((k.fastDetector - k.slowDetector) / (k.slowDetector + 0.005f), 0.0f, 2.0f);
        const float driveAmount = 3.0f * attack * t + 1.0f;
        const double w =
            2.0 * 3.14159265358979323846 * std::min (0.07 * k.sampleRate, static_cast<double> (tone)) / k.sampleRate;
        const auto motion = static_cast<float> (0.35 * std::sin (k.motionPhaseB) + 0.65 * std::sin (k.motionPhaseA));
        k.motionPhaseA = std::fmod (k.motionPhaseA + w, 2.0 * 3.14159265358979323846);
        k.motionPhaseB = std::fmod (k.motionPhaseB + 1.414213562 * w, 2.0 * 3.14159265358979323846);

        left = k.processSample (0, inLeft, metal, raw, k.smoothers[4].current, quality, driveAmount, motion);
        right = k.processSample (1, inRight, metal, raw, k.smoothers[4].current, quality, driveAmount, motion);
        return;
    }

    auto& d = slot.duskel;
    if (parked)
        return clearOnce (d);
    smoothOffsets (d, d.offsetCoefficient);
    const float heat = unit (d.smoothers[0].current + d.offsets[0]);
    const float body = unit (d.smoothers[1].current + d.offsets[1]);
    const float pressure = unit (d.smoothers[2].current + d.offsets[2]);
    const float tone = std::clamp (std::exp2 (d.smoothers[3].current + d.offsets[3]), 400.0f, 18000.0f);
    if (heat == 0.0f && body == 0.0f && pressure == 0.0f && tone >= 17999.0f)
        return clearOnce (d);
    d.cleared = false;
    if (refreshDue (d))
        d.toneCoefficient = static_cast<float> (
            1.0 - std::exp (-2.0 * 3.14159265358979323846 * std::min (0.42 * d.sampleRate, static_cast<double> (tone)) /
                            d.sampleRate));

    const float inLeft = std::clamp (flushFloat (left), -8.0f, 8.0f);
    const float inRight = std::clamp (flushFloat (right), -8.0f, 8.0f);
    const float level = (2.0f * body + 1.0f) * std::max (std::abs (inLeft), std::abs (inRight));
    d.envelope += (level - d.envelope) * (d.envelope < level ? d.attackCoefficient : d.releaseCoefficient);
    const float threshold = std::pow (10.0f, (-12.0f - 18.0f * pressure) / 20.0f);
    const float gain = std::pow (std::max (d.envelope / threshold, 1.0f), 1.0f / (11.0f * pressure + 1.0f) - 1.0f);
    d.reductionDb = -20.0f * std::log10 (std::max (gain, 1.0e-9f));
    const float driveAmount = std::exp2 (pressure) * gain;

    left = d.processSample (0, inLeft, heat, body, driveAmount, tone, d.smoothers[4].current, d.smoothers[5].current);
    right = d.processSample (1, inRight, heat, body, driveAmount, tone, d.smoothers[4].current, d.smoothers[5].current);
}

} // namespace velmor
