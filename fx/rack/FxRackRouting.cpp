/*
 * Carries one stereo frame in place through the effect slots, by one of two entry points:
 * processClassic for the routing modes and processSample for the bus graph. The classic path runs
 * the branch slots, then the post slots, then applyLevelMatch, then applyRoutingFade; the bus
 * graph uses neither of the last two. A new routing mode in config is only a request: the classic
 * path follows activeRoutingMode, which applyRoutingFade changes once the output has reached
 * silence. Ramps, delays, filters and counters move on by one sample per call, so each entry point
 * counts on one call per frame.
 */
#include "fx/rack/FxRack.h"

#include "fx/rack/dsp/LevelLaws.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <cmath>

namespace velmor
{
namespace
{

// Values of config.slotBranch. PARALLEL and SEND / RETURN skip a slot with another value, while
// LINEAR runs whatever is not post.
constexpr int branchA = 0;
constexpr int branchB = 1;
constexpr int branchPost = 2;
// The level match compares mean squares, not amplitudes: 1e-6 is an RMS of 0.001 (-60 dB) and 1e-8
// is 0.0001 (-80 dB). The gain limits 0.25 and 4 are about -12 and +12 dB.
constexpr float levelMatchMinimumInputPower = 1.0e-8f;
constexpr float levelMatchMinimumPower = 1.0e-6f;
constexpr float levelMatchMinimumGain = 0.25f;
constexpr float levelMatchMaximumGain = 4.0f;

// Places around the band split of the main bus, matched against config.slotStage. With the split
// on, a main-bus slot with another value does not run.
enum SplitStage : int
{
    stageBefore = 0,
    stageLow = 1,
    stageHigh = 2,
    stageAfter = 3
};

/** FxRack::updatePeak, inline for the per-sample paths. */
inline void holdPeak (float& peakValue, float left, float right) noexcept
{
    const float value = std::max (std::abs (left), std::abs (right));
    // The peak only grows here, so a single infinity would stay in it until the meters are cleared
    // or decayed.
    if (std::isfinite (value))
        peakValue = std::max (peakValue, value);
}

} // namespace

// Smooths the power on both sides of the slots with a one-pole filter and scales the output
// towards the input's level. The output is measured before the gain is applied, so the gain never
// feeds back into its own measurement.
void FxRack::applyLevelMatch (float inputLeft, float inputRight, float& left, float& right) noexcept
{
    const float c = levelMatchCoefficient;
    const float instantInput = (inputLeft * inputLeft + inputRight * inputRight) * 0.5f;
    inputPower += (instantInput - inputPower) * c;
    outputPower += ((left * left + right * right) * 0.5f - outputPower) * c;

    // Switched off, the gain glides back to 1 instead of jumping. The powers above are tracked
    // either way, so switching on starts from current values.
    if (!config.levelMatch)
        levelMatchGain += (1.0f - levelMatchGain) * c;
    else
        updateLevelMatchGain (instantInput);

    left *= levelMatchGain;
    right *= levelMatchGain;
}

// Moves the gain a step towards sqrt (input power / output power). Powers of 0.04 and 0.01 give a
// target of 2; a ratio of 100 would give 10 and is held at 4.
void FxRack::updateLevelMatchGain (float instantInput) noexcept
{
    // The gain freezes while the input is silent. Otherwise a ringing tail would meet a falling
    // input power, and the target would sink towards 0.25 and duck the tail.
    if (instantInput > levelMatchMinimumInputPower && inputPower > levelMatchMinimumPower &&
        outputPower > levelMatchMinimumPower)
    {
        const float target =
            std::clamp (std::sqrt (inputPower / outputPower), levelMatchMinimumGain, levelMatchMaximumGain);
        levelMatchGain += (target - levelMatchGain) * levelMatchCoefficient;
    }
}

void FxRack::processEmptyLinear (float& left, float& right) noexcept
{
    // The LINEAR path below with every slot empty and at rest: each slot
    // would only advance ramps that no longer move. The meters and the
    // routing fade's rest test are written out here: they run every sample.
    busInput.fill (0.0f);
    parallelMixRamp.getNextValue();

    // applyRoutingFade does nothing while the mode is the active one and the fade rests at 1.
    const bool fadeRests =
        activeRoutingMode == config.routingMode && routingFade.stepsLeft <= 0 && routingFade.current == 1.0f;
    // The short path overwrites outputPower with inputPower, so it may start only when both
    // already agree. Comparing bits also accepts two identical NaNs, which == would reject.
    if (fadeRests && levelMatchGain == 1.0f && std::bit_cast<uint32_t> (inputPower) == std::bit_cast<uint32_t> (outputPower))
        return passEmptyLinear (left, right);

    const float inputLeft = left, inputRight = right;
    holdPeak (peak[branchAMeter], left, right);
    applyLevelMatch (inputLeft, inputRight, left, right);
    if (!fadeRests)
        applyRoutingFade (left, right);
    holdPeak (peak[outputMeter], left, right);
}

void FxRack::passEmptyLinear (float& left, float& right) noexcept
{
    // processEmptyLinear while it passes its input through: the level match
    // sees the same input and output, so both powers run the same
    // recurrence on equal values and stay equal, and the gain stays 1 (the
    // level match's target is the square root of their ratio, 1, unless a
    // power overflowed, which the full update handles). While the gain is
    // 1 the output equals the input and both meters take the same peak.
    const float inputPeak = std::max (std::abs (left), std::abs (right));
    const float instantInput = (left * left + right * right) * 0.5f;
    inputPower += (instantInput - inputPower) * levelMatchCoefficient;
    outputPower = inputPower;
    // Written as a negated <= so that it is true for NaN as well as for infinity.
    if (config.levelMatch && !(inputPower <= std::numeric_limits<float>::max()))
        updateLevelMatchGain (instantInput);

    const bool finitePeak = std::isfinite (inputPeak);
    if (finitePeak)
        peak[branchAMeter] = std::max (peak[branchAMeter], inputPeak);
    left *= levelMatchGain;
    right *= levelMatchGain;
    // The update above may just have moved the gain away from 1; the input peak then no longer
    // describes the output, which is measured anew.
    if (levelMatchGain != 1.0f)
        holdPeak (peak[outputMeter], left, right);
    else if (finitePeak)
        peak[outputMeter] = std::max (peak[outputMeter], inputPeak);
}

void FxRack::processClassic (float& left, float& right) noexcept
{
    // Defined by exclusion, so an unknown mode value counts as LINEAR, as in the switch's default
    // case below.
    const bool linear = activeRoutingMode != static_cast<int32_t> (FxRoutingMode::parallel) &&
                        activeRoutingMode != static_cast<int32_t> (FxRoutingMode::sendReturn);
    if (linear && emptySlotsRampSamples == 0)
        return processEmptyLinear (left, right);

    // Every path below advances each slot's ramps by one sample.
    if (emptySlotsRampSamples > 0)
        --emptySlotsRampSamples;

    // The voices' bus inputs belong to processSample; clearing them keeps an earlier frame's
    // values out of the classic path.
    busInput.fill (0.0f);
    const float inputLeft = left, inputRight = right;
    const auto& order = config.order;
    const auto branchOf = [this] (int slotIndex) { return config.slotBranch[(size_t) slotIndex]; };

    switch (static_cast<FxRoutingMode> (activeRoutingMode))
    {
        case FxRoutingMode::parallel:
        {
            float aLeft = left, aRight = right, bLeft = left, bRight = right;
            for (const int slotIndex : order)
            {
                if (slotIndex < 0 || slotIndex >= slotCount)
                    continue;
                if (branchOf (slotIndex) == branchA)
                    processSlot (slotIndex, aLeft, aRight);
                else if (branchOf (slotIndex) == branchB)
                    processSlot (slotIndex, bLeft, bRight);
            }
            updatePeak (peak[branchAMeter], aLeft, aRight);
            updatePeak (peak[branchBMeter], bLeft, bRight);
            // The faster branch waits for the slower one, or the mix would comb. With latencies of
            // 64 and 100, A is delayed by 36 samples and B by 0.
            const int longest = std::max (latencyA, latencyB);
            branchDelay[0].process (aLeft, aRight, longest - latencyA);
            branchDelay[1].process (bLeft, bRight, longest - latencyB);
            // The weights sum to 1, so equal branches keep their level at any position: p = 0.25
            // gives 0.75 A + 0.25 B.
            const float p = std::clamp (parallelMixRamp.getNextValue(), 0.0f, 1.0f);
            left = flushFloat ((1.0f - p) * aLeft + p * bLeft);
            right = flushFloat ((1.0f - p) * aRight + p * bRight);
            break;
        }

        case FxRoutingMode::sendReturn:
        {
            // Branch A runs in series before the send is tapped, so dry path and return both carry
            // its effects and its latency.
            for (const int slotIndex : order)
                if (branchOf (slotIndex) == branchA)
                    processSlot (slotIndex, left, right);

            const float gs = sendRamp.getNextValue();
            const float gr = returnRamp.getNextValue();
            const float gd = dryRamp.getNextValue();

            // Decides what branch B gets and whether it is heard. An enabled effect gets the send
            // and is mixed in. With only disabled shimmer reverbs the send is zero, but the return
            // stays open for their tails. With neither, the slots still run, but the return is
            // left out.
            bool anySending = false, anyEnabled = false;
            for (int i = 0; i < slotCount; ++i)
            {
                if (branchOf (i) != branchB || config.slots[(size_t) i].type == 0)
                    continue;
                const bool enabled = config.slots[(size_t) i].enabled;
                anyEnabled = anyEnabled || enabled;
                anySending = anySending || enabled || holdsShimmerTails (config.slots[(size_t) i]);
            }

            float sendLeft = anySending && !anyEnabled ? 0.0f : left * gs;
            float sendRight = anySending && !anyEnabled ? 0.0f : right * gs;
            for (const int slotIndex : order)
                if (branchOf (slotIndex) == branchB)
                    processSlot (slotIndex, sendLeft, sendRight);

            // The return arrives latencyB samples late, so the dry path is held back by the same
            // amount.
            branchDelay[0].process (left, right, latencyB);
            updatePeak (peak[branchAMeter], left, right);
            updatePeak (peak[branchBMeter], sendLeft, sendRight);
            left = flushFloat (gd * left + (anySending ? gr * sendLeft : 0.0f));
            right = flushFloat (gd * right + (anySending ? gr * sendRight : 0.0f));
            // Not used in this mode, but stepped once per frame in every mode so that its timing
            // does not depend on the routing.
            parallelMixRamp.getNextValue();
            break;
        }

        case FxRoutingMode::linear:
        default:
            parallelMixRamp.getNextValue();
            for (const int slotIndex : order)
                if (branchOf (slotIndex) != branchPost)
                    processSlot (slotIndex, left, right);
            updatePeak (peak[branchAMeter], left, right);
            break;
    }

    // Post slots run on the recombined signal, whatever the mode.
    for (const int slotIndex : order)
        if (branchOf (slotIndex) == branchPost)
            processSlot (slotIndex, left, right);

    applyLevelMatch (inputLeft, inputRight, left, right);
    // The fade must follow the level match; ahead of it, the sinking output power would push the
    // gain up against the fade.
    applyRoutingFade (left, right);
    updatePeak (peak[outputMeter], left, right);
}

// Runs a mode switch in four steps: fade to zero, swap the mode, hold silence, fade back in. A
// request withdrawn during the fade out still passes through silence, as nothing here turns the
// ramp round.
void FxRack::applyRoutingFade (float& left, float& right) noexcept
{
    // A mode chosen while an earlier switch was still under way starts its own fade.
    if (activeRoutingMode != config.routingMode && routingFade.target > 0.0f)
        setRampTarget (routingFade, 0.0f);

    if (routingFade.stepsLeft <= 0 && routingFade.current == 1.0f)
        return;

    // The slots and delays have already processed this frame; only their output is muted. A hold
    // of 100 gives 100 silent frames, and the fade in starts on the frame after.
    if (routingHoldSamples > 0)
    {
        left = right = 0.0f;
        if (--routingHoldSamples == 0)
            setRampTarget (routingFade, 1.0f);
        return;
    }

    const float gain = routingFade.getNextValue();
    left *= gain;
    right *= gain;

    // This frame was still routed in the old mode and is now multiplied by zero, so the swap is
    // inaudible. The new mode routes from the next call on.
    if (routingFade.stepsLeft <= 0 && gain <= 0.0f)
    {
        activeRoutingMode = config.routingMode;
        for (auto& delay : branchDelay)
            delay.restart();

        switch (static_cast<FxRoutingMode> (activeRoutingMode))
        {
            case FxRoutingMode::parallel:
                // No line delays by more than the longer latency, so this covers both.
                routingHoldSamples = std::max (latencyA, latencyB);
                break;
            case FxRoutingMode::sendReturn:
                routingHoldSamples = latencyB;
                break;
            default:
                routingHoldSamples = 0;
                break;
        }
        if (routingHoldSamples == 0)
            setRampTarget (routingFade, 1.0f);
    }
}

void FxRack::runSlotList (int bus, float& left, float& right) noexcept
{
    for (const int slotIndex : config.order)
        if (config.slotBus[(size_t) slotIndex] == bus)
            processSlot (slotIndex, left, right);
}

void FxRack::processSample (float& left,
                            float& right,
                            float bus1Left,
                            float bus1Right,
                            float bus2Left,
                            float bus2Right,
                            float directLeft,
                            float directRight) noexcept
{
    busInput = { bus1Left, bus1Right, bus2Left, bus2Right };
    const auto& gains = config.returnLevels;
    const float postSend = config.postSend;
    // Bit 0 stands for bus 1 and bit 1 for bus 2, here and in `after`.
    const int passMask = (config.aux1Pass ? 1 : 0) | (config.aux2Pass ? 2 : 0);

    // The direct outputs bypass every slot and are added last, on the idle exit as well as at the
    // end.
    const auto addDirect = [&]
    {
        left = flushFloat (left + directLeft * gains[0]);
        right = flushFloat (right + directRight * gains[0]);
        updatePeak (peak[outputMeter], left, right);
    };

    // With nothing active the graph keeps running until tailCountdown reaches 0; after that only
    // the main input and the direct outputs pass.
    if (!anySlotActive && !config.splitEnabled && !config.mainParallel && passMask == 0 && !config.cascade &&
        !(postSend > 0.0f))
    {
        if (tailCountdown == 0)
            return addDirect();
        --tailCountdown;
    }

    int after = (config.aux1After ? 1 : 0) | (config.aux2After ? 2 : 0);
    // The post send feeds bus 1 from the main bus's result, so bus 1 has to run after it. With
    // aux2After also set, the mask becomes 3.
    if (postSend > 0.0f)
        after |= 1;

    std::array<float, 4> bus{ bus1Left, bus1Right, bus2Left, bus2Right };
    // Bus i is 1 or 2 and uses elements 0 and 1 or 2 and 3 of `bus`. Its slots run in any case,
    // but the result is added only with an active slot or the pass flag; otherwise the bare bus
    // signal would leak into the output.
    const auto runBus = [&] (int i)
    {
        float& busLeft = bus[(size_t) (2 * (i - 1))];
        float& busRight = bus[(size_t) (2 * (i - 1) + 1)];
        bool active = false;
        for (const int slotIndex : config.order)
        {
            if (config.slotBus[(size_t) slotIndex] != i)
                continue;
            active = active || slotIsActive (slotIndex);
            processSlot (slotIndex, busLeft, busRight);
        }
        if (active || (passMask & (1 << (i - 1))) != 0)
        {
            left += busLeft * gains[(size_t) i];
            right += busRight * gains[(size_t) i];
        }
    };

    // Buses run here feed their return into the main bus's slots. Under cascade, bus 2 is left for
    // its own step below.
    for (int i = 1; i <= 2; ++i)
        if ((after & (1 << (i - 1))) == 0 && !(i == 2 && config.cascade))
            runBus (i);

    // The main bus.
    if (config.mainParallel)
    {
        float aLeft = left, aRight = right, bLeft = left, bRight = right;
        for (const int slotIndex : config.order)
        {
            if (config.slotBus[(size_t) slotIndex] != 0)
                continue;
            if (config.slotBranch[(size_t) slotIndex] == branchA)
                processSlot (slotIndex, aLeft, aRight);
            else if (config.slotBranch[(size_t) slotIndex] == branchB)
                processSlot (slotIndex, bLeft, bRight);
        }
        // The branches are added at full level, not weighted as in processClassic: two branches
        // that each pass 0.3 give 0.6.
        left = aLeft + bLeft;
        right = aRight + bRight;
        for (const int slotIndex : config.order)
            if (config.slotBus[(size_t) slotIndex] == 0 && config.slotBranch[(size_t) slotIndex] == branchPost)
                processSlot (slotIndex, left, right);
    }
    else if (config.splitEnabled)
    {
        const auto runStage = [this] (int stage, float& l, float& r)
        {
            for (const int slotIndex : config.order)
                if (config.slotBus[(size_t) slotIndex] == 0 && config.slotStage[(size_t) slotIndex] == stage)
                    processSlot (slotIndex, l, r);
        };
        runStage (stageBefore, left, right);
        // Each band and side has its own pair of filters in series: 0 and 1 low left, 2 and 3 high
        // left, 4 and 5 low right, 6 and 7 high right. They keep state between frames, so a pair
        // must not be shared or run twice.
        float lowLeft = splitFilter[1].processSample (splitFilter[0].processSample (left));
        float highLeft = splitFilter[3].processSample (splitFilter[2].processSample (left));
        float lowRight = splitFilter[5].processSample (splitFilter[4].processSample (right));
        float highRight = splitFilter[7].processSample (splitFilter[6].processSample (right));
        runStage (stageLow, lowLeft, lowRight);
        runStage (stageHigh, highLeft, highRight);
        left = highLeft + lowLeft;
        right = highRight + lowRight;
        runStage (stageAfter, left, right);
    }
    else
    {
        runSlotList (0, left, right);
    }

    if (config.cascade)
    {
        // Chains bus 2 behind the main bus: its slots get the bus input plus the main result, and
        // their output replaces that result. The main signal is then heard only through
        // returnLevels[2].
        float cascadeLeft = bus[2] + left, cascadeRight = bus[3] + right;
        left = right = 0.0f;
        runSlotList (2, cascadeLeft, cascadeRight);
        left += cascadeLeft * gains[2];
        right += cascadeRight * gains[2];
    }

    if (postSend > 0.0f)
    {
        // The gain is worked out only when the level moves, not per sample. The cached level
        // starts at -1, which no level in this branch can equal, so the first one is computed.
        if (postSend != cachedPostSendLevel)
        {
            cachedPostSendLevel = postSend;
            cachedPostSendGain = config.postSendLaw ? postSend : faderLawGain (postSend);
        }
        bus[0] += left * cachedPostSendGain;
        bus[1] += right * cachedPostSendGain;
    }

    // Returns added here reach the output without passing the main bus's slots.
    for (int i = 1; i <= 2; ++i)
        if ((after & (1 << (i - 1))) != 0 && !(i == 2 && config.cascade))
            runBus (i);

    addDirect();
}

} // namespace velmor
