/*
 * Sets the targets of a voice's parameter ramps from its current parameters and decides for each
 * ramp whether it glides or jumps. updateRampTargets drives the rest: it sets output gain and
 * envelope amounts first, then the ramps of filters 3 and 4, then the counted ramps. Helpers turn
 * raw parameters into ramp units such as linear gain and octaves, and setRamp applies the jump or
 * the glide. The outputPrimed and extraRampsActive flags carry over from one update to the next,
 * so the order in which they are read and written matters.
 */
#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace velmor
{

namespace
{

constexpr float minOutputDb = -12.0f;
constexpr float maxOutputDb = 18.0f;
constexpr float cutoffFloorHz = 10.0f;
constexpr float maxCutoffSpreadSemitones = 24.0f;
// An amount of exactly 1 still counts as set, because the test against this limit is inclusive.
constexpr float notSetLimit = 1.0f; ///< a bipolar envelope amount above this means "not set"
constexpr int sculptModeCount = 4;

// Turns decibels into linear gain. A NaN or infinite level gives unity instead of reaching the
// clamp, so positive infinity yields 1 and not the upper limit.
float outputGainTarget (float db) noexcept
{
    if (!std::isfinite (db))
        return 1.0f;
    // The limits bound the gain to about 0.251 at -12 dB and about 7.94 at 18 dB; 6 dB gives about
    // 1.995.
    return std::pow (10.0f, std::clamp (db, minOutputDb, maxOutputDb) / 20.0f);
}

/** Cutoffs ramp in octaves; anything below 10 Hz (NaN included) is floored there. */
float cutoffOctaves (float hz) noexcept
{
    // NaN fails the comparison and so takes the floor, log2 (10) or about 3.32. In octaves, a
    // linear glide from 100 Hz to 1600 Hz is at 400 Hz halfway, not at 850 Hz.
    return std::log2 (hz > cutoffFloorHz ? hz : cutoffFloorHz);
}

// An infinite value becomes 0 rather than the nearest limit; only finite values are clamped.
float clampedOrZero (float value, float limit) noexcept
{
    return std::isfinite (value) ? std::clamp (value, -limit, limit) : 0.0f;
}

// Modes count from 1 and weights from 0, so mode 2 with amount 0.7 gives the weights 0, 0.7, 0, 0.
// Mode 0, or a mode above the last weight, leaves them all at 0.
float sculptWeight (int mode, float amount, int k) noexcept
{
    return mode == k + 1 ? std::clamp (amount, 0.0f, 1.0f) : 0.0f;
}

void setRamp (LinearRamp& ramp, float target, bool jump) noexcept
{
    if (jump)
        ramp.setCurrentAndTargetValue (target);
    else
        ramp.setTargetValue (target);
}

/** Steps left of the longest running ramp among those given. */
int32_t longestSteps (std::initializer_list<const LinearRamp*> list) noexcept
{
    int32_t steps = 0;
    for (const auto* ramp : list)
        steps = std::max (steps, ramp->stepsLeft);
    return steps;
}

// The same maximum over an array of ramps; 0 means that none of them has steps left.
template <size_t N>
int32_t longestSteps (const std::array<LinearRamp, N>& list) noexcept
{
    int32_t steps = 0;
    for (const auto& ramp : list)
        steps = std::max (steps, ramp.stepsLeft);
    return steps;
}

} // namespace

// The bipolar level wins whenever it is at most 1, negative values included. Anything above, or
// NaN, falls back to the amount in the envelope's own tail.
float Voice::envelopeAmountTarget (int envelope) const noexcept
{
    const auto& synth = params.synth;
    const float bipolar = synth.lfoBlock.envelopeLevels[static_cast<size_t> (envelope)];
    if (bipolar <= notSetLimit)
        return bipolar;

    // Index 0 is the amp envelope, kept with the note handling. The others are looked up one
    // number higher, so index 1 reads envelope (2).
    return envelope == 0 ? synth.noteHandling.ampEnvelope.tail.amount
                         : synth.envelopeBlock.envelope (envelope + 1).tail.amount;
}

bool Voice::extraFilterRampsInUse() const noexcept
{
    return params.synth.filterRouting.filter34Input || params.synth.voiceExtras.filters34InUse;
}

VoiceRamps::ExtraFilterTargets Voice::extraFilterRampTargets() const noexcept
{
    // The ramps glide to the setups' cutoff (in octaves, from 10 Hz up),
    // resonance, drive and mix.
    constexpr float minRampCutoffHz = 10.0f;
    const auto& setups = params.synth.filterRouting.filter34Setups;
    VoiceRamps::ExtraFilterTargets targets;
    for (size_t k = 0; k < 2; ++k)
    {
        const float cutoff = setups[k].cutoffHz;
        targets.cutoffOctaves[k] =
            std::log2 (std::isnan (cutoff) ? minRampCutoffHz : std::max (minRampCutoffHz, cutoff));
        targets.resonances[k] = setups[k].resonance;
        targets.drives[k] = setups[k].drive;
        targets.mixes[k] = setups[k].mix;
    }
    return targets;
}

// Targets are computed afresh at each call, without the cache that filters 1 and 2 use for their
// cutoffs.
void Voice::updateExtraFilterRamps (bool jump) noexcept
{
    const auto targets = extraFilterRampTargets();
    for (size_t k = 0; k < 2; ++k)
    {
        setRamp (ramps.extraCutoffs[k], targets.cutoffOctaves[k], jump);
        setRamp (ramps.extraResonances[k], targets.resonances[k], jump);
        setRamp (ramps.extraDrives[k], targets.drives[k], jump);
        setRamp (ramps.extraMixes[k], targets.mixes[k], jump);
    }
}

// With jump false the ramps glide, except the stereo fades, which also jump when idle is true. A
// ramp added here also belongs in longestCountedRamp, or the countdown would not cover its glide.
void Voice::updateCountedRampTargets (bool jump, bool idle) noexcept
{
    const auto& synth = params.synth;
    const auto& switches = synth.sourceSwitches;
    const auto& core = synth.sourceCore;
    const auto& pair = synth.filterPair;
    const auto& scene = synth.scene;
    const std::array<const FilterSettings*, 2> filters{ &pair.filter1, &pair.filter2 };
    const std::array<bool, 2> stereo{ pair.filter1Stereo, pair.filter2Stereo };
    auto& r = ramps;

    // A switched-off source gets the target 0 rather than being skipped, so its level fades out
    // when the ramps glide.
    setRamp (r.subLevel, switches.subEnabled ? synth.subNoise.subGain : 0.0f, jump);
    setRamp (r.noiseLevel, switches.noiseEnabled ? synth.subNoise.noiseGain : 0.0f, jump);

    for (size_t s = 0; s < sourceCount; ++s)
        setRamp (r.sourceLevels[s], switches.sourceEnabled[s] ? core.gain[s] : 0.0f, jump);
    for (size_t s = 0; s < sourceCount; ++s)
        setRamp (r.sourcePans[s], core.pan[s], jump);

    auto& cache = r.targetCache;
    for (size_t k = 0; k < 2; ++k)
    {
        // The logarithm is taken only when the cutoff has moved. NaN never equals the cached
        // value, so it is converted again at each update and lands on the floor.
        if (!(filters[k]->cutoffHz == cache.cutoffHz[k]))
        {
            cache.cutoffHz[k] = filters[k]->cutoffHz;
            cache.cutoffOctaves[k] = cutoffOctaves (filters[k]->cutoffHz);
        }
        setRamp (r.cutoffs[k], cache.cutoffOctaves[k], jump);
    }
    for (size_t k = 0; k < 2; ++k)
        setRamp (r.resonances[k], filters[k]->resonance, jump);
    for (size_t k = 0; k < 2; ++k)
        setRamp (r.drives[k], filters[k]->drive, jump);
    for (size_t k = 0; k < 2; ++k)
        setRamp (r.mixes[k], filters[k]->mix, jump);
    setRamp (r.balance, pair.balance, jump);
    setRamp (r.branchPan, clampedOrZero (pair.stereoSpread, 1.0f), jump);
    for (size_t k = 0; k < 2; ++k)
        setRamp (r.cutoffSpreads[k], clampedOrZero (pair.cutoffSpreads[k], maxCutoffSpreadSemitones), jump);
    // The stereo fades follow at once while the voice is silent.
    for (size_t k = 0; k < 2; ++k)
        setRamp (r.stereoFades[k], stereo[k] ? 1.0f : 0.0f, jump || idle);

    setRamp (r.fmAmount, synth.filterRouting.fmAmount, jump);
    setRamp (r.ringAmount, synth.filterRouting.ringAmount, jump);
    for (size_t s = 0; s < sourceCount; ++s)
        setRamp (r.warpAmounts[s], core.warpAmount[s], jump);

    setRamp (r.vectorX, scene.vectorX, jump);
    setRamp (r.vectorY, scene.vectorY, jump);
    setRamp (r.vectorAmount, scene.vectorAmount, jump);
    // Each mode has its own weight, so a mode change while gliding fades the old weight out as the
    // new one rises.
    for (size_t k = 0; k < sculptModeCount; ++k)
        setRamp (r.sculptWeights[k],
                 sculptWeight (scene.vectorSculptMode, scene.vectorSculptAmount, static_cast<int> (k)),
                 jump);
}

// Output gain and envelope amounts are set outside updateCountedRampTargets and are left out of
// this maximum.
int32_t Voice::longestCountedRamp() const noexcept
{
    const auto& r = ramps;
    int32_t steps = std::max ({ longestSteps ({ &r.subLevel,
                                                &r.noiseLevel,
                                                &r.balance,
                                                &r.branchPan,
                                                &r.fmAmount,
                                                &r.ringAmount,
                                                &r.vectorX,
                                                &r.vectorY,
                                                &r.vectorAmount }),
                                longestSteps (r.sourceLevels),
                                longestSteps (r.sourcePans),
                                longestSteps (r.cutoffs),
                                longestSteps (r.resonances),
                                longestSteps (r.drives),
                                longestSteps (r.mixes),
                                longestSteps (r.cutoffSpreads),
                                longestSteps (r.stereoFades),
                                longestSteps (r.warpAmounts),
                                longestSteps (r.sculptWeights) });

    // Ramps of filters 3 and 4 that are out of use get no new targets, so steps left on them must
    // not lengthen the countdown.
    if (r.extraRampsActive)
        steps = std::max ({ steps,
                            longestSteps (r.extraCutoffs),
                            longestSteps (r.extraResonances),
                            longestSteps (r.extraDrives),
                            longestSteps (r.extraMixes) });
    return steps;
}

void Voice::updateRampTargets() noexcept
{
    const bool idle = !isActive();
    // Taken before outputPrimed is set below, so the first update still counts as unprimed for the
    // ramps that use it.
    const bool jumpAtOnce = !outputPrimed || idle;

    // 1. and 2. Output gain and envelope amounts follow at once while silent.
    auto& cache = ramps.targetCache;
    const float outputDb = params.synth.filterPair.ampOutputDb;
    if (!(outputDb == cache.outputDb))
    {
        cache.outputDb = outputDb;
        cache.outputGain = outputGainTarget (outputDb);
    }
    setRamp (ramps.outputGain, cache.outputGain, jumpAtOnce);
    for (int k = 0; k < static_cast<int> (ramps.envelopeAmounts.size()); ++k)
        setRamp (ramps.envelopeAmounts[static_cast<size_t> (k)], envelopeAmountTarget (k), jumpAtOnce);

    // 3. Filters 3 and 4 jump when they were not in use at the previous update.
    const bool extraInUse = extraFilterRampsInUse();
    // extraRampsActive still holds the previous update's answer here. Filters coming back into use
    // therefore jump to their targets instead of gliding from values left over from earlier use.
    if (extraInUse)
        updateExtraFilterRamps (jumpAtOnce || !ramps.extraRampsActive);
    // Must follow the test above, which needs the old value, and precede longestCountedRamp, which
    // reads the new one.
    ramps.extraRampsActive = extraInUse;

    // 4. and 5. The counted ramps glide once the voice is primed; the first
    //    update after a reset jumps every ramp, so nothing glides from stale values.
    if (outputPrimed)
    {
        updateCountedRampTargets (false, idle);
        // Read after the targets are set, so that it includes the glides just started.
        ramps.countdown = longestCountedRamp();
    }
    else
    {
        updateCountedRampTargets (true, idle);
        outputPrimed = true;
        // Every counted ramp has just jumped, so there is no glide to count down.
        ramps.countdown = 0;
    }
}

} // namespace velmor
