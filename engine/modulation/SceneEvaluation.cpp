/*
 * Moves a synth state toward a blend of four corner values, weighted by a point on a vector pad
 * and scaled by a depth. evaluateScene adds the sound character, then runs one bank (tone, FX or
 * custom) or, in layered mode, calls itself for each active layer, so later layers build on what
 * earlier ones left in dst. dst must hold the starting state on entry, because the banks change it
 * in place, while the separate input supplies setup and position. The snapshot functions wrap the
 * same steps in a read and a write back, and evaluateGraphRoute adds modulation offsets first,
 * with a cache in front of it.
 */
#include "engine/modulation/SceneEvaluation.h"

#include "engine/EngineParameterSnapshot.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr int oscillatorCount = 4;
constexpr int toneBank = 1, fxBank = 2, customBank = 3;
// The order matters: the custom layer needs the scenePitchShift left by the tone layer, and the FX
// layer moves slot mixes that custom entries may have just written.
constexpr int layerOrder[]{ toneBank, customBank, fxBank }; ///< the sub-scenes of layered mode, in run order

// The sound character amounts.
constexpr float massSubBoost = 0.2f;
constexpr float massSourceCut = 0.12f;
constexpr float grainFmBoost = 0.8f;
constexpr float grainRingBoost = 0.32f;

// Ranges the scenes keep their values within.
constexpr float cornerPitchLimit = 24.0f; ///< semitones of a tone corner
constexpr float totalPitchLimit = 48.0f;  ///< an oscillator's coarse + fine under the tone bank
constexpr float customPitchLimit = 25.0f; ///< an oscillator's sum under a custom pitch entry
constexpr int customCoarseLimit = 24;
constexpr float lowestCutoffHz = 20.0f;
constexpr float highestCutoffHz = 20000.0f;
constexpr float lowestDriveGain = 0.001f;
constexpr float highestFilterDriveGain = 31.62278f; ///< 30 dB
constexpr float decibelsPerOctave = 6.0206f;        ///< 20 log10 (2): a drive in dB over this is log2 of its gain
constexpr float highestFxDriveDb = 48.0f;
constexpr float silentMorphDb = -60.0f;   ///< a morphed level at or below this is silence
constexpr float lowestMorphGain = 0.001f; ///< -60 dB, the floor of a level's base in dB
constexpr float centsPerSemitone = 100.0f;
constexpr float msPerSecond = 1000.0f;
// A base sculpt amount up to this counts as zero when a custom entry chooses the sculpt mode.
constexpr float sculptUnset = 1.0e-6f;
constexpr float globalSculptGain = 3.0f; ///< the offset saturates at a third of the corner range
// Values written to sculptMode when a scene switches sculpting on; the code below treats 0 as off.
constexpr int sculptByScene = 2, sculptByGlobalScene = 3;

// FX types whose mix or drive the FX bank moves.
constexpr int distortionType = 1;
constexpr int delayTypes[]{ 4, 15 };
constexpr int reverbTypes[]{ 5, 14 };
constexpr int chorusTypes[]{ 2, 23 };

// Needed before clamping, since std::clamp lets NaN through: both of its comparisons are false.
float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

// Infinity falls back to 0 like NaN, so it does not become 1.
float clamp01 (float v) noexcept
{
    return std::clamp (finiteOr (v, 0.0f), 0.0f, 1.0f);
}

// The weights are used as given, without normalising, so the blend stays inside the corner range
// if they are non-negative and sum to 1.
float weighted (const std::array<float, 4>& w, const std::array<float, 4>& values) noexcept
{
    float sum = 0.0f;
    for (size_t k = 0; k < 4; ++k)
        sum += w[k] * values[k];
    return sum;
}

/** Corner values A..D of value index i of a tone or FX corner table. */
std::array<float, 4> cornerColumn (const std::array<SceneCornerValues, 4>& corners, size_t i) noexcept
{
    // One non-finite corner counts as 0 here; otherwise it would turn the whole blend non-finite,
    // even at zero weight.
    return { finiteOr (corners[0][i], 0.0f),
             finiteOr (corners[1][i], 0.0f),
             finiteOr (corners[2][i], 0.0f),
             finiteOr (corners[3][i], 0.0f) };
}

template <size_t n>
bool isOneOf (int type, const int (&types)[n]) noexcept
{
    return std::find (std::begin (types), std::end (types), type) != std::end (types);
}

// Coarse and fine joined in semitones: coarse 3 with fine -25 cents gives 2.75.
float oscillatorPitch (const SceneState& s, size_t i) noexcept
{
    return finiteOr (static_cast<float> (s.oscCoarseSemitones[i]) + s.oscFineCents[i] / centsPerSemitone, 0.0f);
}

void setOscillatorPitch (SceneState& s, size_t i, float semitones) noexcept
{
    const auto coarse = static_cast<int32_t> (std::lround (semitones));
    s.oscCoarseSemitones[i] = coarse;
    s.oscFineCents[i] = (semitones - static_cast<float> (coarse)) * centsPerSemitone;
}

/** The largest shift of every pitch that keeps each within -limit..limit. */
float limitedShift (float shift, const std::array<float, oscillatorCount>& pitches, float limit) noexcept
{
    const auto [lo, hi] = std::minmax_element (pitches.begin(), pitches.end());
    // One shift serves all oscillators, so their intervals survive. With limit 48 and pitches 0,
    // 0, 12 and 40, a shift of 12 is cut to 8. The pitches must already lie within the limit, as
    // both callers ensure, or the clamp bounds could cross.
    return std::clamp (shift, -limit - *lo, limit - *hi);
}

// At mass 0.5 the sub gains 0.1 and the oscillator levels are scaled by 0.94; at grain 0.5 FM
// gains 0.4 and ring 0.16. It adds to dst, so a second run on the same state would count twice.
void applySoundCharacter (SceneState& dst, const SceneSetup& s) noexcept
{
    const float mass = clamp01 (s.soundDnaMass);
    const float grain = clamp01 (s.soundDnaGrain);
    if (mass > 0.0f)
    {
        dst.subLevel = std::min (dst.subLevel + massSubBoost * mass, 1.0f);
        for (auto& level : dst.oscLevel)
            level *= 1.0f - massSourceCut * mass;
    }
    if (grain > 0.0f)
    {
        dst.fmAmount = std::clamp (dst.fmAmount + grainFmBoost * grain, 0.0f, 1.0f);
        dst.ringAmount = std::clamp (dst.ringAmount + grainRingBoost * grain, 0.0f, 1.0f);
    }
}

//==============================================================================
void applyTonePitch (SceneState& dst, const SceneSetup& s, const std::array<float, 4>& w, float depth) noexcept
{
    std::array<float, 4> corner{};
    for (size_t k = 0; k < 4; ++k)
        corner[k] = std::clamp (finiteOr (s.tonePitch[k], 0.0f), -cornerPitchLimit, cornerPitchLimit);

    // In relative mode corner A is the neutral point, so standing on it gives no shift; otherwise
    // the corner values are the shifts themselves.
    const float reference = s.relativeTone ? corner[0] : 0.0f;
    // Cleared before the early return, so a shift from an earlier evaluation cannot be mistaken
    // for this one by applyCustomPitch.
    dst.scenePitchShift = 0.0f;
    const float wanted = (weighted (w, corner) - reference) * depth;
    // Leaves coarse and fine exactly as they were, without clamping or splitting them again.
    if (wanted == 0.0f)
        return;

    std::array<float, oscillatorCount> current{};
    for (size_t i = 0; i < oscillatorCount; ++i)
        current[i] = std::clamp (oscillatorPitch (dst, i), -totalPitchLimit, totalPitchLimit);

    const float shift = limitedShift (wanted, current, totalPitchLimit);
    for (size_t i = 0; i < oscillatorCount; ++i)
        setOscillatorPitch (dst, i, current[i] + shift);
    // Records the shift after limiting, because applyCustomPitch subtracts it to recover each
    // oscillator's own pitch.
    dst.scenePitchShift = shift;
}

// Relative mode adds the blend's distance from corner A; absolute mode moves each value from where
// it is toward the blend. With position 0.5, corner A 0.2, blend 0.6 and depth 0.5, relative gives
// 0.7 and absolute 0.55.
void applyToneBank (SceneState& dst, const SceneState& input, const std::array<float, 4>& w, float depth) noexcept
{
    const auto& s = input.setup;
    const bool relative = s.relativeTone;
    const auto& a = s.toneCorners[0];

    applyTonePitch (dst, s, w, depth);

    const float position = weighted (w, cornerColumn (s.toneCorners, SceneSetup::tonePosition));
    const float sculpt = weighted (w, cornerColumn (s.toneCorners, SceneSetup::toneSculpt));
    const float drive = weighted (w, cornerColumn (s.toneCorners, SceneSetup::toneDrive));
    // Cutoffs are blended as log2, so equal weights on 100 Hz and 400 Hz give 200 Hz, not 250 Hz.
    auto cutoffLogs = cornerColumn (s.toneCorners, SceneSetup::toneCutoff);
    for (auto& c : cutoffLogs)
        c = std::log2 (std::clamp (c, lowestCutoffHz, highestCutoffHz));
    const float cutoff = std::exp2 (weighted (w, cutoffLogs));

    for (int i = 0; i < oscillatorCount; ++i)
    {
        float& v = dst.wavetablePosition (i);
        v = clamp01 (v + depth * (clamp01 (position) - (relative ? a[SceneSetup::tonePosition] : v)));
    }

    // The flag comes from input, not dst; when it is off the tone bank leaves the cutoff alone.
    if (input.filter1SceneCutoff)
    {
        const float c = std::log2 (std::max (finiteOr (dst.filter1Cutoff, lowestCutoffHz), lowestCutoffHz));
        const float from =
            relative ? std::log2 (std::max (finiteOr (a[SceneSetup::toneCutoff], 0.0f), lowestCutoffHz)) : c;
        // The distance in octaves. With the filter at 1000 Hz, corner A at 200 Hz, the blend at
        // 400 Hz and depth 1, relative mode ends at 2000 Hz and absolute mode at 400 Hz.
        const float t = std::log2 (std::max (cutoff, lowestCutoffHz)) - from;
        dst.filter1Cutoff = std::clamp (std::exp2 (t * depth + c), lowestCutoffHz, highestCutoffHz);
    }

    {
        // The state stores drive as a linear gain but the corners are in dB, so both meet as log2
        // of gain. Gain 2 with a blend one doubling above corner A becomes 4 at depth 1. The final
        // clamp keeps the gain at unity or more.
        const float c = std::log2 (std::max (finiteOr (dst.filter1Drive, 1.0f), lowestDriveGain));
        const float from = relative ? finiteOr (a[SceneSetup::toneDrive], 0.0f) / decibelsPerOctave : c;
        const float t = drive / decibelsPerOctave - from;
        dst.filter1Drive = std::clamp (std::exp2 (t * depth + c), 1.0f, highestFilterDriveGain);
    }

    // While the mode is 0, a leftover sculptAmount must not count as a starting value.
    const float base = dst.sculptMode != 0 ? dst.sculptAmount : 0.0f;
    const float sculptFrom = relative ? a[SceneSetup::toneSculpt] : base;
    if (dst.sculptMode != 0)
        dst.sculptAmount += depth * (sculpt - sculptFrom);
    else
    {
        dst.sculptMode = sculptByScene;
        dst.sculptAmount = depth * (sculpt - sculptFrom);
    }
    dst.sculptAmount = clamp01 (dst.sculptAmount);
    // Taken after the clamp, so it holds the change really made: a base of 0.9 raised by 0.3 gives
    // a delta of 0.1.
    dst.sculptSceneDelta = dst.sculptAmount - base;
}

//==============================================================================
void applyFxBank (SceneState& dst, const SceneSetup& s, const std::array<float, 4>& w, float depth) noexcept
{
    // Blended once up front, since the same four results serve both the single FX values and every
    // matching slot.
    std::array<float, 4> blended{};
    for (size_t i = 0; i < 4; ++i)
        blended[i] = weighted (w, cornerColumn (s.fxCorners, i));

    // Index i selects both the blend and corner A's value, so it must be the same kind of quantity
    // as v. A non-finite result becomes 0.
    const auto move = [&] (float& v, size_t i, float highest)
    {
        const float from = s.relativeFx ? finiteOr (s.fxCorners[0][i], 0.0f) : v;
        v = std::clamp (finiteOr (v + depth * (blended[i] - from), 0.0f), 0.0f, highest);
    };

    move (dst.fxDrive, SceneSetup::fxDrive, highestFxDriveDb);
    move (dst.fxDelayMix, SceneSetup::fxDelay, 1.0f);
    move (dst.fxReverbMix, SceneSetup::fxReverb, 1.0f);
    move (dst.fxChorusMix, SceneSetup::fxChorus, 1.0f);

    // The slot's type decides which blend moves it, so two delay slots both follow the delay
    // corners; slots of unlisted types keep their values.
    for (auto& slot : dst.fxSlots)
    {
        if (slot.type == distortionType)
            move (slot.driveDb, SceneSetup::fxDrive, highestFxDriveDb);
        else if (isOneOf (slot.type, delayTypes))
            move (slot.mix, SceneSetup::fxDelay, 1.0f);
        else if (isOneOf (slot.type, reverbTypes))
            move (slot.mix, SceneSetup::fxReverb, 1.0f);
        else if (isOneOf (slot.type, chorusTypes))
            move (slot.mix, SceneSetup::fxChorus, 1.0f);
    }
}

//==============================================================================
/** The fields a custom target writes: four for the "All OSC" rows, else one. */
struct TargetFields
{
    // Points into the SceneState that was passed in, so it must not outlive that state. Entries
    // from count upward are null.
    std::array<float*, oscillatorCount> fields{};
    int count = 0;
};

// The field order depends on the code alone, which lets applyCustomEntry pair the fields of two
// states by index.
TargetFields targetFields (SceneState& s, int code) noexcept
{
    const auto one = [] (float& f) { return TargetFields{ { &f }, 1 }; };
    const auto all = [] (std::array<float, 4>& f) { return TargetFields{ { &f[0], &f[1], &f[2], &f[3] }, 4 }; };

    if (code >= sceneTarget::firstFxSlotMix && code <= sceneTarget::lastFxSlotMix)
        return one (s.fxSlots[static_cast<size_t> (code - sceneTarget::firstFxSlotMix)].mix);

    if (code >= sceneTarget::firstOscillatorRow && code <= sceneTarget::lastOscillatorRow)
    {
        // Each oscillator owns a run of oscillatorRowStride codes: the quotient is the oscillator
        // and the remainder the quantity. The first code plus two strides plus oscillatorPan is
        // the pan of index 2.
        const int osc = (code - sceneTarget::firstOscillatorRow) / sceneTarget::oscillatorRowStride;
        const auto i = static_cast<size_t> (osc);
        switch ((code - sceneTarget::firstOscillatorRow) % sceneTarget::oscillatorRowStride)
        {
            case sceneTarget::oscillatorPosition:
                return one (s.wavetablePosition (osc));
            case sceneTarget::oscillatorWarp:
                return one (s.oscWarp[i]);
            case sceneTarget::oscillatorPan:
                return one (s.oscPan[i]);
            // Any remainder not named above lands on the level.
            default:
                return one (s.oscLevel[i]);
        }
    }

    switch (code)
    {
        case sceneTarget::allPosition:
            return { { &s.osc1WavetablePosition,
                       &s.osc2WavetablePosition,
                       &s.osc3WavetablePosition,
                       &s.osc4WavetablePosition },
                     4 };
        case sceneTarget::allWarp:
            return all (s.oscWarp);
        case sceneTarget::allPan:
            return all (s.oscPan);
        case sceneTarget::allLevel:
            return all (s.oscLevel);
        case sceneTarget::fm:
            return one (s.fmAmount);
        case sceneTarget::ring:
            return one (s.ringAmount);
        case sceneTarget::subLevel:
            return one (s.subLevel);
        case sceneTarget::noiseLevel:
            return one (s.noiseLevel);
        case sceneTarget::filter1Cutoff:
            return one (s.filter1Cutoff);
        case sceneTarget::filter1Resonance:
            return one (s.filter1Resonance);
        case sceneTarget::filter1Drive:
            return one (s.filter1Drive);
        case sceneTarget::filter1Mix:
            return one (s.filter1Mix);
        case sceneTarget::filter2Cutoff:
            return one (s.filter2Cutoff);
        case sceneTarget::filter2Resonance:
            return one (s.filter2Resonance);
        case sceneTarget::filter2Drive:
            return one (s.filter2Drive);
        case sceneTarget::filter2Mix:
            return one (s.filter2Mix);
        case sceneTarget::sculpt:
            return one (s.sculptAmount);
        case sceneTarget::unisonDetune:
            return one (s.unisonDetune);
        case sceneTarget::stereoSpread:
            return one (s.stereoSpread);
        case sceneTarget::ampAttack:
            return one (s.ampAttack);
        case sceneTarget::ampRelease:
            return one (s.ampRelease);
        case sceneTarget::nebulaAmount:
            return one (s.nebulaAmount);
        case sceneTarget::nebulaSize:
            return one (s.nebulaSize);
        case sceneTarget::nebulaSpread:
            return one (s.nebulaSpread);
        case sceneTarget::nebulaTravel:
            return one (s.nebulaTravel);
        default:
            // A count of 0 makes the loop in applyCustomEntry do nothing for a code without a
            // field.
            return {};
    }
}

// The custom pitch acts on the oscillator's own pitch, with the tone bank's shift taken off first
// and put back afterwards. A pitch of 12 that includes a shift of 7 is 5 on its own; a blend of 3
// at depth 1 makes it 8, and the result is 15.
void applyCustomPitch (SceneState& dst, const SceneState& base, float blended, float depth) noexcept
{
    if (blended == 0.0f)
    {
        // Restores the pitch from before the entries, in case an earlier pitch entry already
        // changed dst.
        dst.oscCoarseSemitones = base.oscCoarseSemitones;
        dst.oscFineCents = base.oscFineCents;
        return;
    }

    const float shift = finiteOr (base.scenePitchShift, 0.0f);
    std::array<float, oscillatorCount> pitch{};
    for (size_t i = 0; i < oscillatorCount; ++i)
        pitch[i] =
            std::clamp (oscillatorPitch (base, i) - shift + blended * depth, -customPitchLimit, customPitchLimit);

    // Without a tone shift, coarse stops at 24 and fine takes the rest: a pitch of 25 is stored as
    // coarse 24 and fine 100 cents.
    if (shift == 0.0f)
    {
        for (size_t i = 0; i < oscillatorCount; ++i)
        {
            const auto coarse =
                std::clamp (static_cast<int32_t> (std::lround (pitch[i])), -customCoarseLimit, customCoarseLimit);
            dst.oscCoarseSemitones[i] = coarse;
            dst.oscFineCents[i] = (pitch[i] - static_cast<float> (coarse)) * centsPerSemitone;
        }
        return;
    }

    // The tone shift gives way when the sum would pass 48: with an own pitch of 25 and a shift of
    // 30, 23 is kept.
    const float kept = limitedShift (shift, pitch, totalPitchLimit);
    for (size_t i = 0; i < oscillatorCount; ++i)
        setOscillatorPitch (dst, i, pitch[i] + kept);
    dst.scenePitchShift = kept;
}

// Reads from base and writes to dst, so entries do not stack: when two entries name the same plain
// field, the later one wins.
void applyCustomEntry (SceneState& dst,
                       SceneState& base,
                       const CustomSceneEntry& entry,
                       const SceneSetup& setup,
                       float blended,
                       float depth) noexcept
{
    const int code = entry.target;
    if (code == sceneTarget::allPitch)
    {
        applyCustomPitch (dst, base, blended, depth);
        return;
    }

    const auto to = targetFields (dst, code);
    const auto from = targetFields (base, code);
    // The morph runs in the target's own units: levels in dB and envelope times in milliseconds. A
    // level of 0.1 enters as -20 and an attack of 0.25 s as 250.
    const bool gain = sceneTargetIsGain (code);
    const bool time = code == sceneTarget::ampAttack || code == sceneTarget::ampRelease;
    for (int f = 0; f < to.count; ++f)
    {
        const auto i = static_cast<size_t> (f);
        float current = *from.fields[i];
        if (gain)
            current = 20.0f * std::log10 (std::max (current, lowestMorphGain));
        else if (time)
            current *= msPerSecond;

        const float m = applyCustomTargetMorph (entry, setup, depth, blended, current);
        if (gain)
            *to.fields[i] = m <= silentMorphDb ? 0.0f : std::pow (10.0f, m / 20.0f);
        else if (time)
            *to.fields[i] = m / msPerSecond;
        else
            *to.fields[i] = m;
    }

    // The amount alone is not enough, as sculpting may be off. In that case the morph result is
    // replaced by the blend times depth, measured from zero, and a mode is set. If it was already
    // on, the mode changes only when global sculpt is set and the base amount was practically
    // zero.
    if (code == sceneTarget::sculpt)
    {
        if (dst.sculptMode == 0)
        {
            dst.sculptAmount = blended * depth;
            dst.sculptMode = setup.globalSculpt ? sculptByGlobalScene : sculptByScene;
        }
        else if (setup.globalSculpt && base.sculptAmount <= sculptUnset)
            dst.sculptMode = sculptByGlobalScene;
    }
}

// With corner A at 0.2, a blend of 0.4 and depth 0.5, the offset is 3 * 0.5 * 0.2 = 0.3. A blend
// below corner A gives 0, and the last sculpt entry in the list decides.
void applyGlobalSculpt (SceneState& dst, const SceneSetup& s, const std::array<float, 4>& w, float depth) noexcept
{
    for (const auto& entry : s.customEntries)
    {
        if (entry.target != sceneTarget::sculpt)
            continue;
        const float v = blendedCornerValue (entry, w);
        dst.sculptSceneOffset = clamp01 (globalSculptGain * depth * (v - clamp01 (entry.corners[0])));
    }
}

void applyCustomBank (SceneState& dst, const SceneState& input, float x, float y, float depth) noexcept
{
    const auto& s = input.setup;
    std::array<float, 4> pitchWeights{};
    // Weights from the input position without the motion offset, so motion moves the other targets
    // but not the pitch.
    if (s.manualCustomPitch)
        pitchWeights = vectorCornerWeights (input.vectorX, input.vectorY, s.activeAnchors);

    applyCustomSceneTargets (dst, s, x, y, depth, s.manualCustomPitch ? &pitchWeights : nullptr);

    if (s.globalSculpt)
        applyGlobalSculpt (dst, s, vectorCornerWeights (x, y, s.activeAnchors), depth);
}

void runLayers (SceneState& dst, const SceneSetup& s, float ox, float oy) noexcept
{
    for (const int layer : layerOrder)
    {
        const auto k = static_cast<size_t> (layer);
        // Written as a negated comparison so that a NaN depth is skipped too.
        if (!(s.sceneDepth[k] > 0.0f))
            continue;

        SceneState sub;
        // A fresh copy for each layer, so it starts from the results of the layers before it.
        sub.copyFrom (dst);
        sub.setup = s;
        sub.setup.bank = layer;
        sub.setup.selectedDepth = s.sceneDepth[k];
        // Ends the recursion: with this left on, evaluateScene would come straight back here.
        sub.setup.layered = false;
        // evaluateScene has already applied the sound character to dst; without these zeros it
        // would be added again for each layer.
        sub.setup.soundDnaMass = 0.0f;
        sub.setup.soundDnaGrain = 0.0f;
        sub.setup.activeAnchors = s.sceneAnchors[k];
        sub.vectorX = s.scenePosition[k].x;
        sub.vectorY = s.scenePosition[k].y;
        evaluateScene (dst, sub, ox, oy);
    }

    // Index 0 is not a layer but the vector position the result reports. This must follow the
    // loop, since each layer that runs sets vectorAmount to 0.
    dst.vectorAmount = s.sceneDepth[0];
    dst.vectorX = s.scenePosition[0].x;
    dst.vectorY = s.scenePosition[0].y;
    dst.setup = s;
    dst.setup.activeAnchors = s.sceneAnchors[0];
}

// The step works on a separate state, and the snapshot is written only after it returns.
template <typename Step>
void intoSnapshot (EngineParameterSnapshot& destination, Step&& step) noexcept
{
    auto work = SceneState::fromSnapshot (destination);
    step (work);
    destination.setSceneState (work);
    destination.setSceneFxValues (work);
}

} // namespace

//==============================================================================
void evaluateScene (SceneState& dst, const SceneState& input, float ox, float oy) noexcept
{
    // The sound character comes first and does not depend on the bank or its depth, so it applies
    // even when the function returns early below.
    const auto& s = input.setup;
    applySoundCharacter (dst, s);

    if (s.layered)
    {
        runLayers (dst, s, ox, oy);
        return;
    }

    const float depth = clamp01 (s.selectedDepth);
    // Placed before the depth test, so a selected bank clears the amount even at zero depth.
    if (s.bank != 0)
        dst.vectorAmount = 0.0f;
    if (!(depth > 0.0f) || s.bank < toneBank || s.bank > customBank)
        return;

    // Each motion offset counts only while motion is enabled; edgeMode is passed on for positions
    // that leave the pad.
    const float x = applyModulationOffset (input.vectorX, input.motionEnabled ? ox : 0.0f, input.edgeMode);
    const float y = applyModulationOffset (input.vectorY, input.motionEnabled ? oy : 0.0f, input.edgeMode);
    switch (s.bank)
    {
        case toneBank:
            applyToneBank (dst, input, vectorCornerWeights (x, y, s.activeAnchors), depth);
            break;
        case fxBank:
            applyFxBank (dst, s, vectorCornerWeights (x, y, s.activeAnchors), depth);
            break;
        // The range test above leaves only the custom bank here.
        default:
            applyCustomBank (dst, input, x, y, depth);
            break;
    }
}

void evaluateSceneIntoSnapshot (EngineParameterSnapshot& destination,
                                const SceneState& input,
                                float ox,
                                float oy) noexcept
{
    intoSnapshot (destination, [&] (SceneState& work) { evaluateScene (work, input, ox, oy); });
}

void applyCustomSceneTargets (SceneState& dst,
                              const SceneSetup& setup,
                              float x,
                              float y,
                              float depth,
                              const std::array<float, 4>* pitchWeights) noexcept
{
    if (!(depth > 0.0f))
        return;

    const auto w = vectorCornerWeights (x, y, setup.activeAnchors);
    // Standing exactly on corner A in relative mode means no change, so fields keep their exact
    // values without a trip through logs and clamps. Pitch entries still run, because they may use
    // their own weights and are not measured from corner A.
    const bool atA = setup.customRelativeControls && w[0] == 1.0f;
    // Copied once before the loop, so every entry measures from the same starting values whatever
    // earlier entries wrote.
    SceneState base;
    base.copyFrom (dst);

    for (const auto& entry : setup.customEntries)
    {
        const int code = entry.target;
        if (code < sceneTarget::allPitch || code > sceneTarget::lastFxSlotMix)
            continue;
        if (atA && code != sceneTarget::allPitch)
            continue;

        const auto& weights = code == sceneTarget::allPitch && pitchWeights != nullptr ? *pitchWeights : w;
        // The same conversion is applied to corner A in applyCustomTargetMorph, so the two can be
        // subtracted.
        const float blended = sceneTargetValue (code, blendedCornerValue (entry, weights));
        applyCustomEntry (dst, base, entry, setup, blended, depth);
    }
}

void applyCustomSceneTargetsToSnapshot (EngineParameterSnapshot& destination,
                                        const SceneSetup& setup,
                                        float x,
                                        float y,
                                        float depth,
                                        const std::array<float, 4>* pitchWeights) noexcept
{
    intoSnapshot (destination,
                  [&] (SceneState& work) { applyCustomSceneTargets (work, setup, x, y, depth, pitchWeights); });
}

// All values are in the target table's units. Relative mode carries current by the distance from
// corner A to the blend; absolute mode moves it toward the blend itself.
float applyCustomTargetMorph (
    const CustomSceneEntry& entry, const SceneSetup& setup, float depth, float blended, float current) noexcept
{
    const int code = std::clamp (entry.target, 0, sceneTarget::count - 1);
    const auto& row = sceneTargetTable()[static_cast<size_t> (code)];
    const bool relative = setup.customRelativeControls;
    const float from = relative ? sceneTargetValue (code, entry.corners[0]) : current;

    float result = 0.0f;
    // Logarithmic rows scale by a ratio: current 1000, corner A 200, blend 400 and depth 0.5 give
    // 1000 * sqrt(2), about 1414. The blend must be above 0, as its logarithm has no floor here.
    if (row.logarithmic)
        result = std::exp (std::log (std::max (current, row.minimum)) +
                           (std::log (blended) - std::log (std::max (from, row.minimum))) * depth);
    else
        result = current + (blended - from) * depth;

    // A relative move can carry current past the row's range, while an absolute one at a depth of
    // 0..1 ends between its two endpoints.
    return relative ? std::clamp (result, row.minimum, row.maximum) : result;
}

//==============================================================================
const SceneState&
SceneEvaluationCache::evaluate (const SceneState& input, float dx, float dy, float dd, float ox, float oy) noexcept
{
    // Only the offsets form the key. The input is not compared, so after it changes, valid must be
    // false for a new result. A NaN offset never matches and is evaluated each time.
    const std::array<float, keyCount> next{ dx, dy, dd, ox, oy };
    if (valid && next == keys)
        return result;

    keys = next;
    valid = true;
    evaluateGraphRoute (result, input, dx, dy, dd, ox, oy);
    // Refers to the cache's own storage, which the next evaluation with other offsets overwrites.
    return result;
}

void evaluateGraphRoute (
    SceneState& result, const SceneState& input, float dx, float dy, float dd, float ox, float oy) noexcept
{
    SceneState moved;
    moved.copyFrom (input);
    if (moved.setup.bank != 0)
        moved.addOffsets (dx, dy, dd);

    // Both states start equal: result is changed in place, while moved stays fixed as the source
    // of setup and position.
    result.copyFrom (moved);
    evaluateScene (result, moved, ox, oy);
}

// Follows the conditions of evaluateScene: in layered mode any of layers 1 to 3 with some depth
// will do, and depth 0 is left out because it belongs to no layer.
bool vectorMotionMovesScene (const SceneBlock& scene) noexcept
{
    if (!scene.vectorMotionEnabled)
        return false;
    if (scene.layered)
        return scene.layerDepths[1] > 0.0f || scene.layerDepths[2] > 0.0f || scene.layerDepths[3] > 0.0f;
    return scene.sceneMode > 0;
}

} // namespace velmor
