/*
 * Carries one stereo sample through one rack slot, in place. A dry copy is taken and delayed to
 * match the wet path, then the wet copy gets input gain, one effect, output gain and the mix, and
 * a last fade blends the result with the dry signal. Gain, mix and fade ramps step by one value
 * per call on the main path, so a slot must be run once per sample. Input, output and gain
 * reduction peaks are gathered on the way.
 */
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

    // An empty slot passes audio through untouched but still steps its ramps, so they are not left
    // behind when an effect is chosen later.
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

    // This return is also what lets the convolution branch below use slot.impulse without a null
    // check.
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
    // The ramp has already stepped above, so forcing the mix to 1 on this branch does not hold it
    // back.
    if (activeRoutingMode == static_cast<int32_t> (FxRoutingMode::sendReturn) &&
        config.slotBranch[(size_t) slotIndex] == 1)
        m = 1.0f;
    const float a = slot.activeRamp.getNextValue();

    // Mix gains are recomputed only when m changes. The initial cachedMix of -1 lies outside 0..1
    // and forces the first computation. The mix law is not compared, so a new law takes effect
    // only once m moves or cachedMix is set out of range again.
    if (m != slot.cachedMix)
    {
        slot.cachedMix = m;
        const auto gains = computeMixGains (slot.mixLaw, m);
        slot.dryGain = gains.dry;
        slot.wetGain = gains.wet;
    }

    // The peak array holds three runs of slotCount entries: input, output, then reduction. Input
    // is measured before the enabled factor, so a slot that is switched off still shows its input
    // level.
    updatePeak (peak[(size_t) slotIndex], left * gi, right * gi);

    // Switching off silences the effect's input rather than skipping the effect, so tails already
    // inside it can ring on during the fade.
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
        // A mix that is not finite reaches the engine as 0, since clamp alone would let a NaN
        // through.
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
    // The peak only grows here, so a single infinite reading would otherwise stick.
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
        // One-pole DC blocker: the output is the input minus the previous input, plus the previous
        // output times the coefficient. The state is kept in double because the feedback builds up
        // rounding errors.
        const double yl = mixedLeft - s[0] + dcCoefficient * s[1];
        s[0] = mixedLeft;
        s[1] = yl;
        const double yr = mixedRight - s[2] + dcCoefficient * s[3];
        s[2] = mixedRight;
        s[3] = yr;
        mixedLeft = static_cast<float> (yl);
        mixedRight = static_cast<float> (yr);
        // At 44.1 kHz this is floor (55.125) - 1 = 54 samples; the lower bound keeps very low
        // rates from giving a negative delay.
        const int delay = std::max (0, static_cast<int> (std::floor (outputDelaySeconds * sampleRate)) - 1);
        slot.outputDelay.process (mixedLeft, mixedRight, delay);
    }

    // Active fade between the processed and the dry signal.
    float outLeft, outRight;
    // Here the wet signal is not multiplied by the fade, so tails keep sounding while the dry
    // share climbs to 1. With dryGain 0.3 and a = 0.5 the first form gives 1 - 0.5 * 0.7 = 0.65.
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
        // Both sides of this crossfade use the delayed dry signal, so a latent effect does not
        // comb against it as the slot fades.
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

    std::array<float, 4> offsets{};
    // Each stage reads its own block of four offset groups: 4..7, 8..11 or 12..15. For type 13, k
    // = 2 reads group 4 + 8 + 2 = 14.
    for (int k = 0; k < 4; ++k)
        offsets[(size_t) k] = modulationAt (firstBrandedGroup + 4 * stage + k, slotIndex);

    // A slot switched off whose fade has ended leaves its stage parked.
    const bool parked = !c.enabled && slot.activeRamp.current <= 0.0f;
    if (stage == 0)
        slot.quorrel.processFrame (left, right, offsets, parked);
    else if (stage == 1)
        slot.kettrix.processFrame (left, right, offsets, parked);
    else
        slot.duskel.processFrame (left, right, offsets, parked);
}

} // namespace velmor
