/*
 * Renders one frame of a voice's four sources, A to D, into the panned stereo pairs in
 * frame.sourcePairs plus a ring product of A and B in frame.ringPair. updateSourceValues comes
 * first: it turns ramps, route offsets and modulation inputs into the positions, warp amounts and
 * gains in frame.sources, and keeps them under a key until an input changes. renderSources then
 * loops over the unison units, by a plain loop or by an ordered one that also handles modulation
 * slots between sources. Both loops keep their outputs in sourceRender as taps for the next frame.
 * Hard sync and the final gains follow once the units have run.
 */
#include "engine/voice/Voice.h"

#include "engine/modulation/VectorCornerWeights.h"
#include "engine/sources/FloatFlush.h"
#include "engine/sources/WaveCircuitDesign.h"
#include "engine/voice/SourcePairFlush.h"
#include "engine/voice/SourceShaping.h"
#include "engine/voice/VoiceControlLaws.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmor
{

namespace
{
// A and B are treated apart from C and D: they form the ring product, B modulates A's phase, and
// A's cycle wraps can restart B.
constexpr int sourceA = 0;
constexpr int sourceB = 1;

/** How far the Zeved EZA drift moves each source's position. */
constexpr std::array<float, 4> driftFactors{ 1.0f, -0.83f, 0.67f, -0.51f };

constexpr float gateLevelFloor = 1.0e-6f;   ///< C and D run above this level
constexpr float audibleGainFloor = 1.0e-8f; ///< the model-engine flag's audibility test
constexpr double phaseGlideSeconds = 0.005; ///< time constant of the phase-offset glide
constexpr float phaseSnapFloor = 1.0e-8f;   ///< a gliding offset this close to a 0 target lands on it
constexpr float fmPhaseScale = 0.25f;       ///< cycles of phase per unit of FM input
constexpr float tapClamp = 4.0f;            ///< phase-modulation inputs are clamped to +-4
constexpr double linearFmScale = 512.0 * 3.14159265358979323846;
constexpr double noiseLinearFmHz = 44100.0;
constexpr int engineFmOperators = 4; ///< the FM operator engine always runs
// Ids from here up count for modelEngineHeard; ids 1 to 6 take their position from the source
// switches in calculateSourceValues.
constexpr int firstModelEngineId = 7;
// Source s matches row 552 + s, so a route to the second slot of source C arrives as row 554.
constexpr int warp2AmountRow = 552; ///< parameter destination row of "osc1Warp2Amount"
// With four sources, tapValue maps tap 6 to tapSignals[6 - 4 - 1], which is entry 1.
constexpr int noiseTap = 6;
constexpr int waveCircuitChordControl = 35;      ///< index of P36
constexpr int waveCircuitEqualPowerControl = 34; ///< index of P35
constexpr int waveCircuitAlternateControl = 39;  ///< index of P40
constexpr int synthesisCoreSpectrum = 2;

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

// The finite test runs before the clamp, so an infinite value becomes 0 and not 1, just as NaN
// does.
float clampUnit (float value) noexcept
{
    return std::clamp (finiteOr (value, 0.0f), 0.0f, 1.0f);
}

/** The warp mode a slot type hands to the unit: 5 becomes 13, 6..11 become 7..12, 12 becomes 6, others 0. */
int slotWarpMode (int type) noexcept
{
    if (type == 5)
        return 13;
    if (type >= 6 && type <= 11)
        return type + 1;
    if (type == 12)
        return 6;
    // Types 1 to 4 end here too: renderOrderedUnison applies them itself as phase, frequency or
    // amplitude modulation, so the unit must not warp for them as well.
    return 0;
}

// Gives modulation depths a fine low range: an amount of 0.5 yields 0.0625, so a depth of 8 * d^4
// is 0.5 cycles at half travel and 8 at full.
float power4 (float d) noexcept
{
    const float d2 = d * d;
    return d2 * d2;
}

/** The 16 unison units of source s, without the call through the voice. */
Voice::UnitArray& unitsOf (Voice& voice, int source) noexcept
{
    // A has its own array, so B is entry 0 of the other one. The index is not clamped; source must
    // be 0 to 3.
    return source == 0 ? voice.sourceUnitsA : voice.sourceUnitsBtoD[static_cast<size_t> (source - 1)];
}

/** Two 16-byte records compared bit for bit as two words, without the
    library call that memcmp or std::array's == makes. */
template <typename Record>
bool sameBits (const Record& a, const Record& b) noexcept
{
    // Bitwise equality differs from float equality: +0 and -0 count as different, while a NaN with
    // unchanged bits counts as the same. A NaN that stands still therefore does not force a
    // recalculation on each frame.
    static_assert (sizeof (Record) == 2 * sizeof (uint64_t), "a record of two words without padding");
    std::array<uint64_t, 2> x, y;
    std::memcpy (x.data(), &a, sizeof x);
    std::memcpy (y.data(), &b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0u;
}

// Left is mid + side and right is mid - side. Only the mid part goes on to the taps and the ring
// product.
struct MidSide
{
    float mid = 0.0f;
    float side = 0.0f;
};
} // namespace

//==============================================================================
// Per-frame source values

SourceValueCache::FrameInputs Voice::sourceFrameInputs() const noexcept
{
    // One record serves both the stored key and the quick per-frame test, so the two always
    // compare the same inputs. The note belongs here because the key range can silence a source.
    return { control.driftValue, modulationContext.vectorX, modulationContext.vectorY, note };
}

namespace
{

/** The entries of the offset record that calculateSourceValues reads. The
    key holds these and +0 for the rest of its entries (the pitch and pan
    offsets and the filter destinations among them), so that routes to
    those alone leave the source values standing. */
constexpr std::array<int, 19> sourceValueOffsetEntries{
    SourceOffsetEntries::fmAmount, SourceOffsetEntries::ringAmount,  SourceOffsetEntries::vectorX,
    SourceOffsetEntries::vectorY,  SourceOffsetEntries::vectorMorph, SourceOffsetEntries::allWave,
    SourceOffsetEntries::allWarp,  SourceOffsetEntries::wave[0],     SourceOffsetEntries::wave[1],
    SourceOffsetEntries::wave[2],  SourceOffsetEntries::wave[3],     SourceOffsetEntries::level[0],
    SourceOffsetEntries::level[1], SourceOffsetEntries::level[2],    SourceOffsetEntries::level[3],
    SourceOffsetEntries::warp[0],  SourceOffsetEntries::warp[1],     SourceOffsetEntries::warp[2],
    SourceOffsetEntries::warp[3],
};

// Runs at compile time. It lets the loops over this list index the offset arrays without a bounds
// test.
constexpr bool entriesInKey() noexcept
{
    for (const int entry : sourceValueOffsetEntries)
        if (entry < 0 || entry >= SourceValueCache::offsetEntries)
            return false;
    return true;
}
static_assert (entriesInKey(), "the source value key holds every offset entry the source values read");

} // namespace

// Collects the inputs that calculateSourceValues depends on. When that method starts to read
// something new, it needs a place here, or the cached results would stand after the new input
// changed.
SourceValueCache::Key Voice::sourceValueKey() const noexcept
{
    const auto& synth = params.synth;
    SourceValueCache::Key key;

    key.offsets.fill (0.0f);
    for (const int entry : sourceValueOffsetEntries)
        key.offsets[static_cast<size_t> (entry)] = frame.offsets[static_cast<size_t> (entry)];
    key.frameInputs = sourceFrameInputs();

    for (size_t i = 0; i < sourceCount; ++i)
    {
        key.pointers[i] = banks[i];
        // The bank and its sample data are both recorded, so replacing the data inside a bank that
        // stays in place still changes the key. calculateSourceValues tests both pointers for
        // null.
        key.pointers[sourceCount + i] = banks[i] != nullptr ? banks[i]->sampleData.get() : nullptr;
    }

    auto& f = key.floats;
    // Values are stored by position, so a key can only be compared with another one built here in
    // the same order. There are 7 shared floats and 6 per source, 31 for four sources; the
    // integers below come to the same count.
    size_t n = 0;
    f[n++] = ramps.fmAmount.current;
    f[n++] = ramps.ringAmount.current;
    f[n++] = ramps.vectorX.current;
    f[n++] = ramps.vectorY.current;
    f[n++] = ramps.vectorAmount.current;
    f[n++] = sourceSettings.shaperX;
    f[n++] = sourceSettings.shaperY;
    for (size_t i = 0; i < sourceCount; ++i)
    {
        f[n++] = ramps.sculptWeights[i].current;
        f[n++] = ramps.sourceLevels[i].current;
        f[n++] = ramps.warpAmounts[i].current;
        f[n++] = synth.sources[i].playbackPosition;
        f[n++] = synth.sourceSwitches.waves[i];
        f[n++] = synth.sourceCore.wavetablePosition[i];
    }

    auto& k = key.ints;
    size_t m = 0;
    k[m++] = synth.scene.vectorMotionEnabled ? 1 : 0;
    k[m++] = synth.vectorMotion.boundary;
    k[m++] = sourceSettings.vectorBypass ? 1 : 0;
    k[m++] = vectorCornersDefault ? 1 : 0;
    // The corner settings themselves are not in the key. This flag stands in for them: once it has
    // been cleared, the key differs and the corner gains are worked out again.
    k[m++] = vectorCornerCacheValid ? 1 : 0;
    k[m++] = sourceSettings.shaperOwnPosition ? 1 : 0;
    k[m++] = sourceSettings.squareRootLevelLaw ? 1 : 0;
    for (int s = 0; s < sourceCount; ++s)
    {
        const auto i = static_cast<size_t> (s);
        // Unit 0 speaks for the whole source, here and in calculateSourceValues, so its engine and
        // playback state decide for the other units as well.
        const auto& unit = sourceUnits (s)[0];
        k[m++] = unit.engineId();
        k[m++] = unit.spectralPlaybackOn() ? 1 : 0;
        k[m++] = hasSpectralFrames[i] ? 1 : 0;
        k[m++] = synth.sourceSwitches.sourceEnabled[i] ? 1 : 0;
        k[m++] = synth.sources[i].keyLow;
        k[m++] = synth.sources[i].keyHigh;
    }
    return key;
}

// The mark defeats the quick repeat test, so the full key is built and compared. The key still
// decides whether anything is recalculated.
void Voice::computeSourceValues() noexcept
{
    sourceValueCache.markInputsMoved();
    updateSourceValues();
}

// Covers only the inputs that may move on any frame without notice. Ramps and settings are left to
// the caller, which checks the ramp countdown and the inputsMoved mark before it trusts this
// result.
bool Voice::sourceFrameInputsRepeat() const noexcept
{
    const auto& cache = sourceValueCache;
    if (!sameBits (sourceFrameInputs(), cache.key.frameInputs))
        return false;

    // With no route the offsets are known +0: they repeat exactly when the key's were +0.
    if (frameOffsetsCleared)
        return cache.keyOffsetsZero;
    for (const int entry : sourceValueOffsetEntries)
    {
        const auto k = static_cast<size_t> (entry);
        if (std::bit_cast<uint32_t> (frame.offsets[k]) != std::bit_cast<uint32_t> (cache.key.offsets[k]))
            return false;
    }
    return true;
}

// Goes from the cheapest test to the dearest: a running block of prepared frames, then marks and
// repeated inputs, then the full key in checkSourceValueKey, and only then the calculation.
void Voice::updateSourceValues() noexcept
{
    // A run rendered ahead holds only frames whose source values repeat (see sourceRunFrames).
    if (sourceRender.runFramesLeft > 0)
        return;

    auto& cache = sourceValueCache;

    // The ramps moved in this frame's advance only if their countdown was running.
    const bool rampsMoved = cache.rampCountdownSeen > 0;
    // The test above uses the countdown seen a frame earlier, so the last ramp step is not missed.
    // If 1 was seen before and the countdown is now 0, this frame still counts as moved and the
    // next one does not.
    cache.rampCountdownSeen = ramps.countdown;

    if (!cache.inputsMoved && cache.valid && !rampsMoved && sourceFrameInputsRepeat())
        return; // frame.sources and the frame amounts still hold this key's values

    checkSourceValueKey();
}

void Voice::checkSourceValueKey() noexcept
{
    auto& cache = sourceValueCache;
    if (cache.inputsMoved)
    {
        // These are marked even if the key turns out equal, because slot amounts and the unit plan
        // also depend on settings outside the key, such as the second warp amounts and the unison
        // layout.
        cache.saturatorsStale = true;
        cache.planStale = true;
        cache.inputsMoved = false;
    }

    const auto key = sourceValueKey();
    if (!cache.valid || !(key == cache.key))
    {
        calculateSourceValues();
        // Reads the gains just written to frame.sources, so it has to follow the calculation. The
        // result is kept with the values and needs no test per frame.
        cache.modelEngineHeard = modelEngineHeard();
        cache.key = key;
        // Records whether the offsets were exactly +0. On a frame without routes,
        // sourceFrameInputsRepeat can then answer from this flag without walking the entries.
        cache.keyOffsetsZero = std::all_of (
            key.offsets.begin(), key.offsets.end(), [] (float x) { return std::bit_cast<uint32_t> (x) == 0u; });
        cache.values = { frame.sources, frame.fmAmount, frame.ringAmount,
                         frame.vectorX, frame.vectorY,  frame.vectorAmount };
        cache.valid = true;
        cache.saturatorsStale = true;
        cache.planStale = true; // the C and D gates may have changed
        return;
    }

    // The key matches, so the stored results go back into the frame. The stale marks are left
    // alone: a mark set above for moved inputs still takes effect in renderSourceFrame.
    const auto& v = cache.values;
    frame.sources = v.sources;
    frame.fmAmount = v.fmAmount;
    frame.ringAmount = v.ringAmount;
    frame.vectorX = v.vectorX;
    frame.vectorY = v.vectorY;
    frame.vectorAmount = v.vectorAmount;
}

// The order inside matters: the pad position and depth are settled first, since both the corner
// gains and the sculpt blends are derived from them.
void Voice::calculateSourceValues() noexcept
{
    const auto& synth = params.synth;
    // A route offset that is NaN or infinite counts as 0 and leaves the ramp value standing.
    const auto offset = [this] (int entry) { return finiteOr (frame.offsets[static_cast<size_t> (entry)], 0.0f); };
    const bool motionOwnsVector = synth.scene.vectorMotionEnabled;
    const int edgeMode = synth.vectorMotion.boundary;

    frame.fmAmount = clampUnit (ramps.fmAmount.current + offset (SourceOffsetEntries::fmAmount));
    frame.ringAmount = clampUnit (ramps.ringAmount.current + offset (SourceOffsetEntries::ringAmount));

    // While the vector motion plays, it owns the pad and the voice's own vector offsets count as 0.
    const float xOffset = motionOwnsVector ? 0.0f : offset (SourceOffsetEntries::vectorX);
    const float yOffset = motionOwnsVector ? 0.0f : offset (SourceOffsetEntries::vectorY);
    const float zOffset = motionOwnsVector ? 0.0f : offset (SourceOffsetEntries::vectorMorph);
    frame.vectorX = applyModulationOffset (ramps.vectorX.current + xOffset, modulationContext.vectorX, edgeMode);
    frame.vectorY = applyModulationOffset (ramps.vectorY.current + yOffset, modulationContext.vectorY, edgeMode);
    frame.vectorAmount = sourceSettings.vectorBypass ? 0.0f : clampUnit (ramps.vectorAmount.current + zOffset);

    // Vector corner gains, recomputed only when the pad position or depth moved.
    const std::array<float, 3> vectorInputs{ frame.vectorX, frame.vectorY, frame.vectorAmount };
    // Unity is the result when the depth is 0 and the corners are at their defaults, and the mix
    // function is then not called at all.
    std::array<float, 4> cornerGains{ 1.0f, 1.0f, 1.0f, 1.0f };
    if (frame.vectorAmount != 0.0f || !vectorCornersDefault)
    {
        if (!vectorCornerCacheValid || vectorCornerInputs != vectorInputs)
        {
            vectorCornerGains = vectorCornerMixGains (
                frame.vectorX, frame.vectorY, frame.vectorAmount, synth.voiceExtras.vectorCorners);
            vectorCornerInputs = vectorInputs;
            vectorCornerCacheValid = true;
        }
        cornerGains = vectorCornerGains;
    }

    // The sculpt blend weight of each corner at the shaper position.
    std::array<float, 4> blends{};
    // With no sculpt weight the blends stay 0, which the render loops take as leave to skip the
    // sculpt.
    float weightSum = 0.0f;
    for (const auto& weight : ramps.sculptWeights)
        weightSum += weight.current;
    if (weightSum > 0.0f)
    {
        float x = frame.vectorX, y = frame.vectorY;
        if (sourceSettings.shaperOwnPosition)
        {
            x = applyModulationOffset (sourceSettings.shaperX, modulationContext.vectorX, edgeMode);
            y = applyModulationOffset (sourceSettings.shaperY, modulationContext.vectorY, edgeMode);
        }
        x = clampUnit (x);
        y = clampUnit (y);
        // Bilinear weights that sum to 1, with A at (0, 1), B at (1, 1), C at (0, 0) and D at (1,
        // 0). For x = 0.25 and y = 0.5 they are 0.375, 0.125, 0.375 and 0.125. The clamps above
        // keep them from going negative.
        blends = { (1.0f - x) * y, x * y, (1.0f - x) * (1.0f - y), x * (1.0f - y) };
    }

    const float drift = finiteOr (control.driftValue, 0.0f);
    const float allWave = offset (SourceOffsetEntries::allWave);
    const float allWarp = offset (SourceOffsetEntries::allWarp);

    for (int s = 0; s < sourceCount; ++s)
    {
        const auto i = static_cast<size_t> (s);
        const auto& unit = sourceUnits (s)[0];
        const auto& block = synth.sources[i];
        const int engine = unit.engineId();
        const bool enabled = synth.sourceSwitches.sourceEnabled[i];
        auto& values = frame.sources[i];

        // Spectral playback takes its position without drift; the other two cases add it, scaled
        // per source. A drift value of 0.01 moves A up by 0.01 and B down by 0.0083.
        float base = 0.0f;
        if (hasSpectralFrames[i] || unit.spectralPlaybackOn())
            base = block.playbackPosition;
        else if (engine >= 1 && engine <= 6)
            base = synth.sourceSwitches.waves[i] + drift * driftFactors[i];
        else
            base = synth.sourceCore.wavetablePosition[i] + drift * driftFactors[i];
        values.position = clampUnit (base + offset (SourceOffsetEntries::wave[i]) + allWave);

        const float smoothedLevel = ramps.sourceLevels[i].current;
        const float levelOffset = offset (SourceOffsetEntries::level[i]);
        // The two laws place the offset differently. The square-root law folds it into the level
        // and leaves the multiplier at 1; the other keeps the smoothed level and scales it by 0 to
        // 2. Under the latter, a level of 0.8 with an offset of -0.25 gives 0.8 * 0.75 = 0.6.
        if (sourceSettings.squareRootLevelLaw)
        {
            values.level = enabled ? modulatedLevel (smoothedLevel, levelOffset) : 0.0f;
            values.levelMultiplier = 1.0f;
        }
        else
        {
            values.level = finiteOr (smoothedLevel, 0.0f);
            values.levelMultiplier = std::clamp (1.0f + levelOffset, 0.0f, 2.0f);
        }
        // Both ends of the range are included: with 60 to 72, note 72 sounds and note 73 gets
        // level 0. A negative note skips the test.
        if (note >= 0 && (note < block.keyLow || note > block.keyHigh))
            values.level = 0.0f;

        values.vectorGain = cornerGains[i];
        values.warpAmount = clampUnit (ramps.warpAmounts[i].current + offset (SourceOffsetEntries::warp[i]) + allWarp);
        values.blend = blends[i];
        // The render loops do not apply this gain to their samples; finishSourcePairs does, once
        // per source, after the units are summed.
        values.gain = values.level * values.levelMultiplier * values.vectorGain;

        const bool hasSampleSet = banks[i] != nullptr && banks[i]->sampleData != nullptr;
        // Says whether a source is rendered, not whether it is heard. A and B run at level 0 too,
        // because phase modulation, ring and sync use them before the gain is applied. C and D
        // need a level, the operator engine, spectral frames or an enabled sample set.
        values.runs = s <= sourceB || values.level > gateLevelFloor || engine == engineFmOperators ||
                      hasSpectralFrames[i] || (enabled && hasSampleSet);
    }
}

//==============================================================================
// Unison rules

bool Voice::perSourceUnisonInForce() const noexcept
{
    // Needs at least one source with its own unison; the independent unison of the audio graph
    // overrides it.
    return unisonLayout.ownUnisonMask != 0 && !params.synth.audioGraph.independentUnison;
}

int Voice::sourceUnitCount (int source) const noexcept
{
    const int count =
        perSourceUnisonInForce() ? unisonLayout.sourceCounts[static_cast<size_t> (source)] : unisonLayout.totalCount;
    // The upper bound keeps unit indexes inside the per-source arrays. A count of 0 is allowed and
    // means that the source renders no unit.
    return std::clamp (count, 0, unitsPerSource);
}

float Voice::sourceUnisonWeight (int source) const noexcept
{
    // Bit s of the mask marks source s as having its own unison. Such a source gets weight 1 while
    // the rule is in force; the rest share the common unison gain.
    const bool own = (unisonLayout.ownUnisonMask >> source & 1u) != 0;
    return perSourceUnisonInForce() && own ? 1.0f : unisonLayout.unisonGain;
}

// Chooses the loop. The ordered one is needed for active slots between sources, or when a source
// with a wave circuit or the spectrum core has one of three switches at 0.5 or above.
// planSourceUnits stores the answer, so it is not asked again on each frame.
bool Voice::usesOrderedPath() const noexcept
{
    if (crossModulationSlotsActive)
        return true;

    const auto& synth = params.synth;
    for (size_t s = 0; s < sourceCount; ++s)
    {
        const auto& block = synth.sources[s];
        if (!block.waveCircuit && synth.voiceExtras.synthesisCore[s] != synthesisCoreSpectrum)
            continue;
        const auto& c = block.waveCircuitValues;
        if (c[waveCircuitEqualPowerControl] >= 0.5f || c[waveCircuitChordControl] >= 0.5f ||
            c[waveCircuitAlternateControl] >= 0.5f)
            return true;
    }
    return false;
}

//==============================================================================
// Shaping

float Voice::shapeTwoStage (int source, float x) const noexcept
{
    const auto i = static_cast<size_t> (source);
    const auto& types = params.synth.voiceExtras.warpSlotTypes[i];
    const auto& amounts = sourceRender.slotAmounts[i];
    // The first slot feeds the second, so swapping them would change the sound. The amounts come
    // from prepareSaturatorResponses, which must have run since they last changed.
    return shapeSaturator (types[1], shapeSaturator (types[0], x, amounts[0]), amounts[1]);
}

float Voice::shapeSourceSample (int source, float x) const noexcept
{
    const auto i = static_cast<size_t> (source);
    float y = shapeTwoStage (source, x);
    // Makes silence come out as silence before the sculpt sees it. If the chain turns 0 into 0.1,
    // an output of 0.35 becomes 0.25.
    if (sourceRender.subtractSilenceResponse[i])
        y -= sourceRender.silenceResponse[i];

    const std::array<float, 4> weights{ ramps.sculptWeights[0].current,
                                        ramps.sculptWeights[1].current,
                                        ramps.sculptWeights[2].current,
                                        ramps.sculptWeights[3].current };
    return shapeSample (y, weights, frame.sources[i].blend);
}

void Voice::prepareSaturatorResponses() noexcept
{
    const auto& extras = params.synth.voiceExtras;
    const auto& routeOutput = control.routeOutput;

    for (int s = 0; s < sourceCount; ++s)
    {
        const auto i = static_cast<size_t> (s);
        float secondOffset = 0.0f;
        // The offset is assigned, not summed, so of several entries for the same row the last one
        // wins. A non-finite one counts as 0.
        for (int e = 0; e < std::min (routeOutput.count, ParameterModOffsets::maxEntries); ++e)
            if (routeOutput.entries[static_cast<size_t> (e)].row == warp2AmountRow + s)
                secondOffset = finiteOr (routeOutput.entries[static_cast<size_t> (e)].offset, 0.0f);

        auto& amounts = sourceRender.slotAmounts[i];
        // Taken from the source values, so these must be up to date before this method runs.
        amounts[0] = frame.sources[i].warpAmount;
        amounts[1] = clampUnit (sourceSettings.secondWarpAmount[i] + secondOffset);

        // Only a source that plays spectral frames removes its chain's response to silence.
        const auto& types = extras.warpSlotTypes[i];
        const bool saturating = types[0] >= SaturatorTypes::rational || types[1] >= SaturatorTypes::rational;
        sourceRender.subtractSilenceResponse[i] = saturating && hasSpectralFrames[i];
        // shapeTwoStage reads the slot amounts, so both have to be written before this call.
        // Without a saturator in either slot the chain is not evaluated.
        sourceRender.silenceResponse[i] = saturating ? shapeTwoStage (s, 0.0f) : 0.0f;
    }
}

//==============================================================================
// Phase offsets, taps and sync

void Voice::glidePhaseOffsets() noexcept
{
    if (!control.phaseOffsetsMoving)
        return;

    // The share of the distance that remains after one frame. At 48000 Hz the time constant spans
    // 240 frames, so this is exp(-1/240), about 0.9958, and some 63 percent of a jump is covered
    // in 5 ms.
    const float keep = static_cast<float> (std::exp (-1.0 / (phaseGlideSeconds * renderRate)));
    bool moving = false;
    for (size_t s = 0; s < sourceCount; ++s)
        for (size_t u = 0; u < unitsPerSource; ++u)
        {
            const float target = finiteOr (sourceRender.phaseOffsetTargets[s][u], 0.0f);
            float& current = sourceRender.phaseOffsets[s][u];
            current = finiteOr ((target - current) * (1.0f - keep) + current, 0.0f);
            // An exponential approach only creeps towards its target. Snapping to exact 0 lets the
            // moving flag drop, after which the method returns at once.
            if (target == 0.0f && std::abs (current) < phaseSnapFloor)
                current = 0.0f;
            // An offset with a target other than 0 keeps the flag set even after it has arrived.
            moving = moving || current != 0.0f || target != 0.0f;
        }
    control.phaseOffsetsMoving = moving;
}

// Taps 1 to 4 name a source, the numbers after them an entry of tapSignals, and other numbers read
// as silence. Source taps hold the outputs of the previous frame, so the result does not depend on
// which source renders first.
float Voice::tapValue (int source, int unit, int tap) const noexcept
{
    if (tap >= 1 && tap <= sourceCount)
    {
        const int named = tap - 1;
        const bool perSource = perSourceUnisonInForce();
        if (perSource && !params.synth.sourceSwitches.sourceEnabled[static_cast<size_t> (named)])
            return 0.0f;

        const uint32_t mask = unisonLayout.ownUnisonMask;
        const bool ownUnison = (mask >> named & 1u) != 0 || (mask >> source & 1u) != 0;
        // With own unison the two sources may differ in unit count, so units past the end share
        // the last one: unit 9 reading a source with 4 units takes index 3. A count of 0 gives -1,
        // which the clamp lifts to 0.
        const int index =
            ownUnison ? std::clamp (std::min (unit, sourceUnitCount (named) - 1), 0, unitsPerSource - 1) : unit;
        return sourceRender.previousOutputs[static_cast<size_t> (named)][static_cast<size_t> (index)];
    }
    if (tap > sourceCount && tap <= sourceCount + static_cast<int> (sourceRender.tapSignals.size()))
        return sourceRender.tapSignals[static_cast<size_t> (tap - sourceCount - 1)];
    return 0.0f;
}

// Called after the units have rendered, so B's new phase is first heard in the next frame.
void Voice::applyHardSync() noexcept
{
    const auto& core = params.synth.sourceCore;
    if (params.synth.filterRouting.syncMode != 1)
        return;

    const bool perSource = perSourceUnisonInForce();
    const bool ownB = (unisonLayout.ownUnisonMask >> sourceB & 1u) != 0;
    // At least 1, so a layout without shared units gets no spread below and the division by shared
    // - 1 is never reached with 0.
    const int shared = std::max (unisonLayout.sharedCount, 1);
    const int total = std::clamp (unisonLayout.totalCount, 1, unitsPerSource);
    auto& unitsB = sourceUnits (sourceB);

    for (int u = 0; u < total; ++u)
    {
        // Only a unit of A that rendered and wrapped in this frame restarts its partner.
        if ((sourceRender.syncWrapMask >> u & 1u) == 0)
            continue;
        // Under per-source unison the pair must exist on both sides: unit u restarts only if A and
        // B each have more than u units.
        if (perSource && (u >= sourceUnitCount (sourceA) || u >= sourceUnitCount (sourceB)))
            continue;

        double phase = core.phase[sourceB];
        if (!(perSource && ownB))
        {
            // Spreads the restart phases evenly around the base. With 5 shared units, units 0, 2
            // and 4 get -0.25, 0 and +0.25 times the spread setting. A B with its own unison in
            // force skips this and restarts at its plain phase.
            const double spread = shared > 1 ? (2.0 * u / (shared - 1) - 1.0) * 0.25 * core.unisonPhaseSpread[0] : 0.0;
            phase = phase - static_cast<double> (noteState.randomValues[0]) * core.randomPhase[0] - spread;
        }
        unitsB[static_cast<size_t> (u)].setPhase (phase);
    }
}

//==============================================================================
// Live modulation between sources

namespace
{

constexpr int sourceKindLumenWavetable = 2;

bool readsLiveModulation (const OscillatorUnit& unit) noexcept
{
    const auto& head = unit.settings.head;
    return head.tableMode || head.sourceKind == sourceKindLumenWavetable;
}

/** Before a unit renders: the gathered output of the source its MOD INPUT names (1..4), else 0. */
void writeLiveModulationInput (OscillatorUnit& unit, const SourceRenderState& plan) noexcept
{
    // Other units keep whatever input they held; they are not set to 0 here.
    if (!readsLiveModulation (unit))
        return;
    // The control is rounded to the nearest number, so 2.4 selects source 2, which is entry 1. The
    // sum read is that of the previous frame, since renderSourceFrame copies the gathered sums
    // over only after all units have run.
    const int named = static_cast<int> (std::lround (unit.settings.waveCircuitControls[wavecircuit::modInput]));
    unit.waveCircuit.liveModulationInput =
        named >= 1 && named <= Voice::sourceCount ? plan.liveModulation[static_cast<size_t> (named - 1)] : 0.0f;
}

/** After a unit renders: its output joins its source's gathered sum by the source's unison weight. */
void gatherLiveModulation (SourceRenderState& plan, size_t source, const OscillatorUnit& unit) noexcept
{
    const float out = readsLiveModulation (unit) ? unit.preMixerOutput : unit.lastOutput;
    plan.liveModulationGathering[source] += plan.frameUnisonWeights[source] * out;
}

} // namespace

//==============================================================================
// The unison loop

void Voice::renderSimpleUnison (int u) noexcept
{
    const auto& synth = params.synth;
    const auto& plan = sourceRender;
    const auto ui = static_cast<size_t> (u);
    // Just the first unit is asked to capture, and only while the nebula amount is above 0;
    // renderOne narrows this further to sources with spectral frames.
    const bool capture = u == 0 && nebulaAmountRamp.current > 0.0f;
    const float weightSum = ramps.sculptWeights[0].current + ramps.sculptWeights[1].current +
                            ramps.sculptWeights[2].current + ramps.sculptWeights[3].current;
    std::array<float, 4> mids{};

    const auto renderOne = [&] (int s, double phaseModulation)
    {
        const auto i = static_cast<size_t> (s);
        const auto& values = frame.sources[i];
        auto& unit = unitsOf (*this, s)[ui];
        writeLiveModulationInput (unit, sourceRender);
        const float y = unit.renderSample (values.position,
                                           sourceRender.phaseOffsets[i][ui] + phaseModulation,
                                           synth.sourceCore.warpMode[i],
                                           values.warpAmount,
                                           fmSmoothedPerSource[i],
                                           0,
                                           0.0f,
                                           capture && hasSpectralFrames[i]);
        gatherLiveModulation (sourceRender, i, unit);
        if (s == sourceA && unit.cycleWrapped)
            sourceRender.syncWrapMask |= 1u << u;

        // The sculpt returns its input unchanged without a blend or weights; skip the call then.
        const bool sculpted = values.blend > 0.0f && weightSum > 0.0f;
        // Read after renderSample, since it belongs to the sample just rendered.
        const float d = unit.sideSample();
        MidSide shaped{ y, d };
        if (sculpted)
        {
            // The weights are gathered only for a source that the sculpt shapes.
            const std::array<float, 4> weights{ ramps.sculptWeights[0].current,
                                                ramps.sculptWeights[1].current,
                                                ramps.sculptWeights[2].current,
                                                ramps.sculptWeights[3].current };
            // Shaping is not linear, so mid and side cannot be shaped apart. With y = 0.5 and d =
            // 0.2 the channels 0.7 and 0.3 are shaped one by one and then turned back into mid and
            // side.
            if (d != 0.0f && hasSpectralFrames[i])
            {
                const float a = shapeSample (y + d, weights, values.blend);
                const float b = shapeSample (y - d, weights, values.blend);
                shaped = { (a + b) * 0.5f, (a - b) * 0.5f };
            }
            else
            {
                shaped.mid = shapeSample (y, weights, values.blend);
            }
        }

        // A source whose pair the finish scales by 0 ends as +0 whatever it holds (see scaleFlushedPair).
        if (values.gain * plan.frameUnisonWeights[i] != 0.0f)
        {
            auto& pair = frame.sourcePairs[i];
            // Units add up here, so the pair must start the frame at 0. The pan tables come in
            // twos per source: entry 2i is left and 2i + 1 is right.
            pair[0] += (shaped.mid + shaped.side) * unisonPanGainTables[2 * i][ui];
            pair[1] += (shaped.mid - shaped.side) * unisonPanGainTables[2 * i + 1][ui];
        }
        // The plain loop reads no taps, so the outputs go straight to the next frame's taps.
        sourceRender.previousOutputs[i][ui] = flushFloat (shaped.mid);
        // Kept for this same frame: B's value modulates A's phase, and both feed the ring product.
        // A source without a unit u leaves 0 here.
        mids[i] = shaped.mid;
    };

    // B renders first so that its shaped output can modulate A's phase.
    if (u < plan.plainLoopUnits[sourceB])
        renderOne (sourceB, 0.0);
    // A hears B without delay in this loop. A mid of 0.8 with an FM amount of 0.5 shifts A by 0.8
    // * 0.5 * 0.25 = 0.1 cycles. A non-finite product adds nothing.
    if (u < plan.plainLoopUnits[sourceA])
        renderOne (sourceA, static_cast<double> (finiteOr (mids[sourceB] * frame.fmAmount * fmPhaseScale, 0.0f)));
    for (size_t s = 2; s < sourceCount; ++s)
        if (u < plan.plainLoopUnits[s])
            renderOne (static_cast<int> (s), 0.0);

    // Without a ring amount the finish scales the ring pair by 0.
    if (frame.ringAmount != 0.0f)
        accumulateRing (u, mids[sourceA], mids[sourceB]);
}

// Renders unit u of the sources in the order of sourceOrder. Modulation is read from the previous
// frame's outputs and results go to pendingOutputs, so the order does not alter what a tap
// delivers.
void Voice::renderOrderedUnison (int u) noexcept
{
    const auto& synth = params.synth;
    const auto& extras = synth.voiceExtras;
    const auto ui = static_cast<size_t> (u);
    const bool capture = u == 0 && nebulaAmountRamp.current > 0.0f;
    const bool perSource = perSourceUnisonInForce();
    const float weightSum = ramps.sculptWeights[0].current + ramps.sculptWeights[1].current +
                            ramps.sculptWeights[2].current + ramps.sculptWeights[3].current;
    std::array<float, 4> mids{};

    for (const int32_t ordered : sourceOrder)
    {
        // The clamp keeps a bad entry inside the arrays. Each source should be listed once: a
        // repeated entry would advance its unit twice and add its output twice.
        const int s = std::clamp (static_cast<int> (ordered), 0, sourceCount - 1);
        const auto i = static_cast<size_t> (s);
        const auto& values = frame.sources[i];
        // A skipped source leaves its mid and its pending output at 0, so it falls out of the ring
        // product and its tap is silent in the next frame.
        if (!synth.sourceSwitches.sourceEnabled[i] || !values.runs || u >= sourceUnitCount (s))
            continue;

        auto& unit = sourceUnits (s)[ui];
        const auto& types = extras.warpSlotTypes[i];
        const auto& taps = extras.warpSlotTaps[i];
        const auto& amounts = sourceRender.slotAmounts[i];
        double phi = sourceRender.phaseOffsets[i][ui];
        float amGain = 1.0f;

        for (size_t k = 0; k < 2; ++k)
        {
            const int type = types[k];
            if (type < 1 || type > 4)
                continue;

            const float v = tapValue (s, u, taps[k]);
            const float d = amounts[k];
            // The whole slot is skipped, which also keeps a bad value out of the FM accumulator
            // that lives on across frames.
            if (!std::isfinite (v) || !std::isfinite (d))
                continue;

            const bool noiseCase = taps[k] == noiseTap && sourceSettings.noiseAsModulator;
            const float d4 = power4 (d);
            switch (type)
            {
                case 1: // phase modulation
                {
                    // At an amount of 0.5, d4 is 0.0625: a normal tap gets a depth of 0.5 cycles,
                    // the noise case 4 * 0.0625 * 0.0625 = 0.015625.
                    const float depth = noiseCase ? 4.0f * d4 * d4 : 8.0f * d4;
                    phi += noiseCase ? depth * v : depth * std::clamp (v, -tapClamp, tapClamp);
                    // The bias moves the whole swing upward: inputs from -1 to 1 shift the phase
                    // by 0 to 2 depths instead of -1 to +1.
                    if (sourceSettings.warpBias[i])
                        phi += depth;
                    break;
                }
                case 2: // linear frequency modulation through a phase accumulator
                {
                    // Frequency modulation has to be summed over time, so each source, unit and
                    // slot has its own running phase. Normal taps scale with the unit's frequency,
                    // which keeps the effect alike across the keyboard; the noise case uses a
                    // fixed rate.
                    double& accumulator = sourceRender.linearFmPhases[i][ui][k];
                    accumulator += noiseCase ? noiseLinearFmHz * d4 * d4 * v / renderRate
                                             : linearFmScale * d4 * v * (unit.frequency / renderRate);
                    // Wraps into a single cycle, negative values included: -0.25 becomes 0.75. The
                    // sum thus cannot grow until it loses precision.
                    accumulator -= std::floor (accumulator);
                    // A non-finite value would otherwise stay in the accumulator for good.
                    if (!std::isfinite (accumulator))
                        accumulator = 0.0;
                    phi += accumulator;
                    break;
                }
                case 3:
                    // Fades from no effect to multiplication by the tap: v = -1 gives 0.5 at d =
                    // 0.25 and -1 at d = 1, so the sign can flip.
                    amGain *= v * d + (1.0f - d);
                    break;
                default:
                    // The tap is first moved from -1..1 to 0..1, so within that range the gain
                    // does not turn negative: v = -1 gives 0.75 at d = 0.25 and 0 at d = 1.
                    amGain *= (0.5f * v + 0.5f) * d + (1.0f - d);
                    break;
            }
        }

        // Cross-warp sources act only through an empty slot.
        const std::array<int32_t, 2> crossSources{ extras.crossWarp1Source[i], extras.crossWarp2Source[i] };
        for (size_t k = 0; k < 2; ++k)
        {
            if (types[k] != 0 || crossSources[k] < 1 || crossSources[k] > sourceCount)
                continue;
            const float v = tapValue (s, u, crossSources[k]);
            const float d = amounts[k];
            if (std::isfinite (v) && std::isfinite (d))
                phi += 8.0f * power4 (d) * std::clamp (v, -tapClamp, tapClamp);
        }

        // This loop uses B's output of the previous frame, since B may come after A in the order.
        // A unit of A without a partner in B gets no such modulation.
        if (s == sourceA && !(perSource && u >= sourceUnitCount (sourceB)))
            phi += frame.fmAmount * finiteOr (sourceRender.previousOutputs[sourceB][ui], 0.0f) * fmPhaseScale;

        // A non-finite modulator adds no phase, whichever term it came through.
        if (!std::isfinite (phi))
            phi = sourceRender.phaseOffsets[i][ui];

        // A filled first slot decides the warp mode by its type. If it is empty, cross-warp source
        // 5 selects mode 6, another nonzero source mode 0, and none at all the source's own
        // setting.
        int warpMode = slotWarpMode (types[0]);
        if (types[0] == 0)
            warpMode = crossSources[0] == 5 ? 6 : (crossSources[0] != 0 ? 0 : synth.sourceCore.warpMode[i]);

        writeLiveModulationInput (unit, sourceRender);
        const float y = unit.renderSample (values.position,
                                           phi,
                                           warpMode,
                                           values.warpAmount,
                                           fmSmoothedPerSource[i],
                                           slotWarpMode (types[1]),
                                           amounts[1],
                                           capture && hasSpectralFrames[i]);
        gatherLiveModulation (sourceRender, i, unit);
        if (s == sourceA && unit.cycleWrapped)
            sourceRender.syncWrapMask |= 1u << u;

        const float d = unit.sideSample();
        MidSide shaped;
        // Left and right go through the full chain separately only if the source has a side part,
        // spectral frames and an active sculpt. Otherwise just the mid is shaped and the side
        // passes unchanged.
        if (d != 0.0f && hasSpectralFrames[i] && values.blend > 0.0f && weightSum > 0.0f)
        {
            const float a = shapeSourceSample (s, y + d);
            const float b = shapeSourceSample (s, y - d);
            shaped = { (a + b) * 0.5f, (a - b) * 0.5f };
        }
        else
        {
            shaped = { shapeSourceSample (s, y), d };
        }
        // Applied after the shaping, so amplitude modulation changes the loudness and not how hard
        // the saturators are driven.
        shaped.mid *= amGain;
        shaped.side *= amGain;

        auto& pair = frame.sourcePairs[i];
        pair[0] += (shaped.mid + shaped.side) * unisonPanGainTables[2 * i][ui];
        pair[1] += (shaped.mid - shaped.side) * unisonPanGainTables[2 * i + 1][ui];
        // Must not go straight to previousOutputs: units and sources still to come in this frame
        // read their taps there.
        sourceRender.pendingOutputs[i][ui] = flushFloat (shaped.mid);
        mids[i] = shaped.mid;
    }

    accumulateRing (u, mids[sourceA], mids[sourceB]);
}

void Voice::accumulateRing (int u, float midA, float midB) noexcept
{
    const auto ui = static_cast<size_t> (u);
    const bool membershipDiffers = sourceRender.ringMembershipDiffers;
    // If just one of A and B has its own unison, no common weight fits, so each pan gain takes its
    // own here. Otherwise the weights are equal and finishSourcePairs applies one of them to the
    // sum.
    const float wA = membershipDiffers ? sourceRender.frameUnisonWeights[sourceA] : 1.0f;
    const float wB = membershipDiffers ? sourceRender.frameUnisonWeights[sourceB] : 1.0f;
    const float product = 0.5f * midA * midB;

    // One mono product is placed at both sources' pan positions. Mids of 0.8 and 0.5 give 0.5 *
    // 0.8 * 0.5 = 0.2; the finish halves the sum of the two pans.
    frame.ringPair[0] += (wA * unisonPanGainTables[0][ui] + wB * unisonPanGainTables[2][ui]) * product;
    frame.ringPair[1] += (wA * unisonPanGainTables[1][ui] + wB * unisonPanGainTables[3][ui]) * product;
}

// Gains are applied this late so that taps, phase modulation and the ring product see the sources
// before level and unison weight.
void Voice::finishSourcePairs() noexcept
{
    const auto& weights = sourceRender.frameUnisonWeights;
    std::array<float, sourceCount> scales;
    for (size_t i = 0; i < sourceCount; ++i)
        scales[i] = frame.sources[i].gain * weights[i];
    scaleFlushedPairs (frame.sourcePairs, scales);

    // The unison weight enters once only: here, or already per source in accumulateRing when the
    // memberships differ.
    const float ringScale = frame.ringAmount * 0.5f * (sourceRender.ringMembershipDiffers ? 1.0f : weights[sourceA]);
    scaleFlushedPair (frame.ringPair, ringScale);

    frameState.decimation.modelEngineAudible = sourceValueCache.modelEngineHeard;
}

bool Voice::modelEngineHeard() noexcept
{
    for (int s = 0; s < sourceCount; ++s)
        if (frame.sources[static_cast<size_t> (s)].gain > audibleGainFloor &&
            unitsOf (*this, s)[0].engineId() >= firstModelEngineId)
            return true;
    return false;
}

void Voice::resetSourceRender() noexcept
{
    sourceRender.resetRunningState();
    frameState.decimation.modelEngineAudible = false;
    // Together these marks make the next frame recheck the source values and rebuild the slot
    // amounts and the unit plan.
    sourceValueCache.markInputsMoved();
    sourceValueCache.saturatorsStale = true;
    sourceValueCache.planStale = true;
}

void Voice::planSourceUnits() noexcept
{
    const bool perSource = perSourceUnisonInForce();
    const uint32_t mask = unisonLayout.ownUnisonMask;
    const int total = std::clamp (unisonLayout.totalCount, 1, unitsPerSource);
    for (int s = 0; s < sourceCount; ++s)
    {
        const auto i = static_cast<size_t> (s);
        const int count = sourceUnitCount (s);
        sourceRender.frameUnisonWeights[i] = sourceUnisonWeight (s);
        // Reads the runs flags, so the plan has to be made after the source values;
        // checkSourceValueKey marks it stale whenever those are recalculated. A and B are never
        // gated.
        const bool gated = s > sourceB && !frame.sources[i].runs;
        sourceRender.plainLoopUnits[i] = gated ? 0 : std::min (count, total);
    }
    sourceRender.ringMembershipDiffers = perSource && ((mask >> sourceA & 1u) != (mask >> sourceB & 1u));
    sourceValueCache.orderedPath = usesOrderedPath();
    sourceValueCache.planStale = false;
}

void Voice::clearStaleTaps() noexcept
{
    auto& extents = sourceRender.storedOutputExtents;
    const auto& written = sourceRender.plainLoopUnits;
    if (sameBits (extents, written))
        return;

    for (size_t i = 0; i < sourceCount; ++i)
    {
        auto& outputs = sourceRender.previousOutputs[i];
        // When a source drops from 8 units to 3, entries 3 to 7 would keep old samples that a
        // later tap could read, so they are zeroed. When the count grows, both ends of the range
        // are equal and nothing is cleared.
        std::fill (outputs.begin() + written[i], outputs.begin() + std::max (written[i], extents[i]), 0.0f);
        extents[i] = written[i];
    }
}

void Voice::takeSourceRunFrame() noexcept
{
    auto& run = sourceRender;
    // Moves on to the next prepared frame. The counter below must fall in step, as it tells
    // updateSourceValues and renderSources when the run is used up.
    const auto k = static_cast<size_t> (run.runNextFrame++);
    --run.runFramesLeft;
    for (size_t i = 0; i < sourceCount; ++i)
        frame.sourcePairs[i] = { run.runSourceLanes[i][0][k], run.runSourceLanes[i][1][k] };
    frame.ringPair = { run.runRingLanes[0][k], run.runRingLanes[1][k] };
}

void Voice::renderSources() noexcept
{
    // Within a run the phase offsets, slot amounts and plan stand (see sourceRunFrames).
    if (sourceRender.runFramesLeft > 0)
    {
        takeSourceRunFrame();
        return;
    }
    renderSourceFrame();
}

// The order is fixed: phase offsets, slot amounts and plan first, then the units, then sync and
// gains. Each step uses what the ones before it left in sourceRender.
[[gnu::noinline]] void Voice::renderSourceFrame() noexcept
{
    auto& cache = sourceValueCache;
    glidePhaseOffsets();
    if (cache.saturatorsStale)
    {
        // The slot amounts depend on the warp amounts, the routes and the slot settings only.
        prepareSaturatorResponses();
        cache.saturatorsStale = false;
    }
    if (cache.planStale)
        planSourceUnits();

    // The loops only add to these pairs, so they start from 0. The wrap mask is cleared as well,
    // or an old wrap of A would restart B again.
    frame.sourcePairs = {};
    frame.ringPair = {};
    sourceRender.syncWrapMask = 0;

    const int total = std::clamp (unisonLayout.totalCount, 1, unitsPerSource);
    sourceRender.liveModulationGathering = {};
    if (cache.orderedPath)
    {
        // Sources that the ordered loop skips write nothing, so without this their taps would
        // repeat an old output.
        sourceRender.pendingOutputs = {};
        for (int u = 0; u < total; ++u)
            renderOrderedUnison (u);

        // The outputs of this frame become the taps of the next one.
        sourceRender.previousOutputs = sourceRender.pendingOutputs;
        // The whole array was replaced, so it counts as filled to the end. The next plain frame
        // then clears what lies beyond its own units.
        sourceRender.storedOutputExtents.fill (unitsPerSource);
    }
    else
    {
        // A count of 1 or less falls through to the ordinary loop for a single frame.
        if (const int32_t frames = sourceRunFrames(); frames > 1)
        {
            renderSourceRun (frames);
            return;
        }
        for (int u = 0; u < total; ++u)
            renderSimpleUnison (u);
        clearStaleTaps();
    }
    // Copied only after all units have rendered, so every unit of a frame reads the same set of
    // sums.
    sourceRender.liveModulation = sourceRender.liveModulationGathering;

    // The wrap mask is complete only now that all units of A have rendered.
    applyHardSync();
    finishSourcePairs();
}

} // namespace velmor
