/*
 * Takes new model settings over into the oscillator units of a source, bounding controls and
 * deriving gains, rates and coefficients from them. applySourceModelSettings is the entry: a memo
 * and byte comparisons skip work for units that already hold the settings, a Lumen wavetable
 * source whose table controls alone differ takes a short path, and the rest goes through
 * OscillatorUnit::applyModelSettings. That method compares old and new settings, stores the new
 * ones and then restarts the states the change affects, setting declickPending where the waveform
 * may jump.
 */
#include "engine/sources/SourceModelSettings.h"

#include "engine/sources/OscillatorUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace velmor
{

namespace
{

constexpr int lastEngine = OscillatorUnit::engineCount - 1;
constexpr int voltageEngine = 5;
constexpr int prismEngine = 11;
constexpr int overtoneEngine = 13;
constexpr int fmEngine = 4;
constexpr int firstArchitectureEngine = 7;
/** Each switch to the Voltage engine starts at a fresh phase. */
constexpr double voltagePhaseCharacterShift = 0.317;
constexpr double voltagePhaseShift = 0.123456789;
constexpr double fullSourceLevel = 0.99999;
constexpr double silentLevel = 1.0e-6;

float clampOr (float value, float lo, float hi, float fallback) noexcept
{
    // Infinity takes the fallback as well as NaN, not the nearer bound: an infinite resonator
    // resonance becomes 30, not 100.
    return std::isfinite (value) ? std::clamp (value, lo, hi) : fallback;
}

template <size_t N>
void sanitiseControls (std::array<float, N>& values, const std::array<SourceControlDescriptor, N>& rows) noexcept
{
    for (size_t i = 0; i < N; ++i)
        values[i] = sanitiseSourceControl (values[i], rows[i]);
}

float wave (const std::array<float, 40>& c, WaveCircuitControl which) noexcept
{
    return c[static_cast<size_t> (waveCircuitIndex (which))];
}

void updateTableDc (OscillatorUnit& unit) noexcept
{
    const float dcCut = wave (unit.settings.waveCircuitControls, WaveCircuitControl::dcCut);
    // The exponential is computed only when the control moves. A cut of 5 Hz at 48000 Hz gives
    // exp(-0.000654), about 0.99935.
    if (dcCut != unit.cachedDcCut)
    {
        unit.cachedDcCut = dcCut;
        unit.tableDcCoefficient = std::exp (-2.0 * std::numbers::pi * static_cast<double> (dcCut) / unit.sampleRate);
    }
}

void deriveTableModeGains (OscillatorUnit& unit) noexcept
{
    const auto& c = unit.settings.waveCircuitControls;
    const double source = wave (c, WaveCircuitControl::sourceLevel);
    // The ends snap to exactly 1 and 0, so a full or closed source level does not depend on how
    // the level law rounds there.
    unit.tableSourceGain = source >= fullSourceLevel ? 1.0 : (source <= silentLevel ? 0.0 : levelLawA (source));
    unit.tableNoiseGain = levelLawA (wave (c, WaveCircuitControl::noiseLevel));
    unit.tableModulatorGain = levelLawA (wave (c, WaveCircuitControl::modLevel));
    unit.tableMixerGain = levelLawB (wave (c, WaveCircuitControl::mixerLevel));
    // Dividing by expm1(4) scales the curve to run from 0 to 1, so full modulation gives 4000 Hz
    // times the range and a control of 0.5 gives about 477 Hz times the range.
    unit.tableFmDepthHz = std::expm1 (4.0 * wave (c, WaveCircuitControl::freqMod)) * 4000.0 *
                          wave (c, WaveCircuitControl::fmRange) / std::expm1 (4.0);
    const double noiseMod = wave (c, WaveCircuitControl::noiseMod);
    unit.tableNoiseModWeight = std::expm1 (4.0 * noiseMod) / std::expm1 (4.0);
}

// The values index both the incoming lumenSampleControls and the stored lumenPercent, so their
// order must match that of the settings array.
enum LumenSampleControl : size_t
{
    clockRate = 0,
    levelA,
    levelB,
    grainLength,
    decayShape,
    pitchRandom,
    startWidth,
    auxLevel,
    jitter,
};

/** The clock rate control sweeps 0.05 .. 250 Hz on an exponential curve. */
constexpr double lumenMinimumRateHz = 0.05;
constexpr double lumenRateSpanHz = 249.95;
constexpr double lumenRateCurve = 6.0;
constexpr float maximumPitchRandomSemitones = 12.0f;

float percentFraction (float p) noexcept
{
    // A negative value stays a distinct -1 instead of being clamped to 0, so the two remain
    // distinguishable; 250 is limited to 1.
    return p < 0.0f ? -1.0f : std::clamp (p / 100.0f, 0.0f, 1.0f);
}

double levelBGain (float percent) noexcept
{
    return percentToGain (percent, -2.0, 82.0);
}
double levelAGain (float percent) noexcept
{
    return percentToGain (percent, -1.5, 70.0);
}

// Converts one control after its raw value has been stored in lumenPercent. The level cases read
// their partner from that array, so calling this before the store would use an outdated value.
void convertLumenControl (SamplePlayerState& player, size_t which, float p) noexcept
{
    auto& c = player.controls;
    switch (which)
    {
        case clockRate:
            // The countdown counts samples without the clock and periods with
            // it: crossing between the two starts it afresh.
            if ((p < 0.0f) != (c.lumenClockPercent < 0.0f))
                player.grainCountdown = 0.0;
            c.lumenClockPercent = p;
            // A control of 0 gives 0.05 Hz, 50 gives about 11.9 Hz and 100 gives 250 Hz; a
            // negative one is clamped to the 0.05 Hz end.
            c.lumenFreeRate = lumenMinimumRateHz + lumenRateSpanHz *
                                                       std::expm1 (lumenRateCurve * std::clamp (p / 100.0, 0.0, 1.0)) /
                                                       std::expm1 (lumenRateCurve);
            player.cachedSyncSteps = 0;
            break;
        case levelA:
        case levelB:
            // The gain is a product of both levels, so a change to either recomputes it. When both
            // change in one pass, the levelA step still multiplies by the old levelB, and the
            // levelB step that follows replaces the result.
            c.levelGain = levelBGain (c.lumenPercent[levelB]) * levelAGain (c.lumenPercent[levelA]);
            break;
        case grainLength:
            // The ratio runs over six octaves: 0 gives 1/16, 50 gives 1/2 and 100 gives 4, while a
            // negative control gives 0.
            c.lumenLengthRatio = p < 0.0f ? 0.0 : std::exp2 (6.0 * std::clamp (p / 100.0, 0.0, 1.0) - 4.0);
            break;
        case decayShape:
            c.decayShape = percentFraction (p);
            break;
        case pitchRandom:
            c.pitchRandomSemitones =
                p < 0.0f ? -1.0f : maximumPitchRandomSemitones * std::clamp (p / 100.0f, 0.0f, 1.0f);
            break;
        case startWidth:
            c.startWidth = percentFraction (p);
            break;
        case jitter:
            c.jitter = percentFraction (p);
            break;
        default:
            break;
    }

    // Outside the switch because levelB feeds two results: the main gain above and this one. The
    // auxiliary level uses levelA's curve on its own percentage, and levelA itself plays no part.
    if (which == auxLevel || which == levelB)
    {
        const float x = c.lumenPercent[auxLevel];
        c.auxLevel = x <= 0.0f ? 0.0 : levelAGain (x) * levelBGain (c.lumenPercent[levelB]);
    }
}

/** Takes the sample player's words, pitch switches, Lumen and resonator
    controls over from the settings, converting each only when it changed. */
void applySamplePlayerControls (SamplePlayerState& player, const SourceModelSettings& s) noexcept
{
    auto& c = player.controls;
    const auto& head = s.head;
    c.words = s.tail.samplePlayerWords;
    c.quantizePitch = head.quantizeGrainPitch;
    // Keeps the lowest twelve bits and drops any others.
    c.scaleMask = head.scaleMask & 0xfff;

    for (size_t i = 0; i < c.lumenPercent.size(); ++i)
    {
        // Non-finite input becomes -1, the value the conversions treat as negative. A NaN kept as
        // it is would also compare unequal to itself and be converted again on every call.
        const float p = std::isfinite (head.lumenSampleControls[i]) ? head.lumenSampleControls[i] : -1.0f;
        if (p == c.lumenPercent[i])
            continue;
        c.lumenPercent[i] = p;
        convertLumenControl (player, i, p);
    }

    // The bounds keep the tempo positive, and only a tempo that differs after bounding clears the
    // cached step count.
    const float tempo = clampOr (head.tempoBpm, 1.0f, 1000.0f, 120.0f);
    if (tempo != c.tempoBpm)
    {
        c.tempoBpm = tempo;
        player.cachedSyncSteps = 0;
    }

    auto& resonator = player.resonator;
    resonator.mix = clampOr (head.resonatorMix, 0.0f, 100.0f, 0.0f) / 100.0f;
    resonator.coarse = clampOr (head.resonatorCoarse, -36.0f, 36.0f, 0.0f);
    resonator.resonance = clampOr (head.resonatorResonance, 0.0f, 100.0f, 30.0f) / 100.0f;
    resonator.inharmonicity = clampOr (head.resonatorInharmonicity, -100.0f, 100.0f, 0.0f) / 100.0f;
    resonator.setModel (head.resonatorModel);

    c.lumenActive = head.lumenActive;
    c.applySampleGain = head.applySampleGain;
}

} // namespace

void OscillatorUnit::takeUpSamplePlayer (SamplePlayerState& state) noexcept
{
    // Before its first sample a player holds only what the unit wrote: the
    // controls of the last settings (each conversion depends on its raw
    // value alone, and the clock's restart and cache it clears are at their
    // defaults then) and the seed that setSeed gave it, grainSeed's.
    applySamplePlayerControls (state, settings);
    state.randomState = grainSeed;
}

SourceModelSettings SourceModelSettings::defaults() noexcept
{
    SourceModelSettings s;
    // The control tables supply these two arrays; the remaining fields keep their own initial
    // values.
    for (size_t i = 0; i < s.waveCircuitControls.size(); ++i)
        s.waveCircuitControls[i] = waveCircuitControlTable[i].defaultValue;
    for (size_t i = 0; i < s.tail.partialStructureControls.size(); ++i)
        s.tail.partialStructureControls[i] = partialStructureControlTable[i].defaultValue;
    return s;
}

// Sets the smoothed controls straight to their targets, so that the new engine does not glide in
// from values that belonged to the old one. It reads the stored settings and must therefore run
// after they have been stored and bounded.
void OscillatorUnit::resetModelStatesForEngineChange() noexcept
{
    smoothedControlA = settings.head.modelControlA;
    smoothedControlB = settings.head.modelControlB;
    smoothedControlC = settings.head.modelControlC;
    finish.clear();

    if (settings.head.engineId >= firstArchitectureEngine)
    {
        offsetPhaseCopy = offsetPhase;
        slideFrequency = frequency;
        architecture.restart (phase);
    }
}

// Returns true when the operator bank was restarted, in which case declickPending is already set
// and the caller can finish. Without an engine change the bank keeps running and only its settings
// are replaced.
bool OscillatorUnit::applyFmBank (const FmOperatorBankSettings& fm, bool engineChanged) noexcept
{
    const int before = fmBank.algorithm;
    const int algorithm = fmBank.applySettings (fm);
    if (!engineChanged)
    {
        // A new algorithm jumps the waveform: the declick bridges it.
        if (algorithm != before)
            declickPending = true;
        return false;
    }

    // The bank takes the unit's current phase. startNote comes before releaseNote so that a unit
    // whose note has already ended leaves its bank released rather than held.
    fmBank.setPhases (phase);
    fmBank.startNote();
    if (!noteHeld)
        fmBank.releaseNote();
    declickPending = true;
    return true;
}

// Works in two halves around the assignment to settings: whatever compares old with new must come
// before it, and whatever reads the bounded values must come after the clamps.
void OscillatorUnit::applyModelSettings (const SourceModelSettings& next, const FmOperatorBankSettings& fm) noexcept
{
    // The FM engine is exempt from the early return because its operator settings arrive
    // separately in fm and can change while these settings stay equal.
    if (next.head.engineId != fmEngine && next == settings)
        return;

    unsettleControls();

    // A private unit set to a partial engine makes its own arrays here,
    // where its owner sets it up, rather than in its first render.
    constexpr int partialEngine = 13;
    if (next.head.engineId == partialEngine && partialSlot == nullptr)
        (void) ownPartialArrays.take();

    // Only the step from off to on resets the state; settings that leave the mode on let it
    // continue.
    if (next.tail.sampleSourceSettings.spectralPlayback && !spectralPlaybackOn())
        resetSpectralState();
    if (next.tail.grainSettings.independentGrains && !settings.tail.grainSettings.independentGrains)
        resetGrainState();

    const int e = std::clamp (next.head.engineId, 0, lastEngine);
    const int w = std::clamp (next.head.baseWave, 0, 3);
    const bool lumenSampleNew = next.head.sourceKind == 2 && next.head.lumenSample;
    const bool lumenSampleOld = isLumenSampleSource();
    // Switching the Lumen sample on or off counts as an engine change even when the engine number
    // stays the same.
    const bool engineChanged = e != engineId() || lumenSampleNew != lumenSampleOld;

    auto* player = samplePlayerState();
    // Resets in both directions of the switch, and before the new controls are applied further
    // down.
    if (lumenSampleNew != lumenSampleOld && player != nullptr)
        player->reset();

    // The Wave selector has no audible role on engines 0 and 4, nor on Prism
    // while its table blend is at 100 %.
    const bool waveSilent = e == 0 || e == fmEngine || (e == prismEngine && next.head.modelControlC >= 1.0f);
    // The stored wave is already bounded, so the bounded request is compared with it: a raw 7 is
    // stored as 3, and sending 7 again is no change.
    const bool waveChanged = w != settings.head.baseWave && !waveSilent;

    // Engine 13: a change between its modal, harmonic, live and designer
    // renderers restarts or redesigns the partials they share.
    const bool modalChanged = next.head.lumenModal != settings.head.lumenModal;
    const bool partialRoadChanged = next.head.partialStructureMode != settings.head.partialStructureMode ||
                                    std::clamp (next.head.sourceKind, 0, 2) != settings.head.sourceKind;

    // The old settings are gone from here on, so the flags above carry the comparisons. The
    // clamped wave, engine and kind overwrite their raw values next, which keeps later comparisons
    // consistent.
    settings = next;
    auto& head = settings.head;
    head.baseWave = w;
    head.engineId = e;
    head.sourceKind = std::clamp (head.sourceKind, 0, 2);

    if (player != nullptr)
        applySamplePlayerControls (*player, settings);

    // The table controls are bounded only for the modes handled here; otherwise the stored array
    // keeps what was passed in. Bounding must precede the derived gains and the DC coefficient.
    if (head.tableMode || head.sourceKind == 2)
    {
        sanitiseControls (settings.waveCircuitControls, waveCircuitControlTable);
        if (head.sourceKind == 2)
            lumenWavetableState.applyControls (settings.waveCircuitControls);
        else
        {
            deriveTableModeGains (*this);
            updateTableDc (*this);
        }
    }

    if (head.partialStructureMode || (head.sourceKind == 2 && e == overtoneEngine))
        sanitiseControls (settings.tail.partialStructureControls, partialStructureControlTable);

    if (e == overtoneEngine && head.partialLevelsActive)
        for (auto& level : head.partialLevels)
            level = clampOr (level, 0.0f, 1.0f, 0.0f);

    if (e == voltageEngine && engineChanged)
    {
        const double c = clampOr (next.head.characterSetting, 0.0f, 1.0f, neutralCharacter);
        // With a phase of 0.9 and a character of 0.5 the sum is 0.9 + 0.1585 + 0.1235 = 1.182, and
        // taking off the floor leaves 0.182, so the phase stays within one cycle.
        const double shifted = phase + voltagePhaseCharacterShift * c + voltagePhaseShift;
        phase = shifted - std::floor (shifted);
    }

    head.characterSetting = clampOr (head.characterSetting, 0.0f, 1.0f, neutralCharacter);
    head.driftSetting = clampOr (head.driftSetting, 0.0f, maximumDriftCents, 0.0f);
    head.modelControlA = clampOr (head.modelControlA, 0.0f, 1.0f, 0.0f);
    head.modelControlB = clampOr (head.modelControlB, 0.0f, 1.0f, 0.0f);
    head.modelControlC = clampOr (head.modelControlC, 0.0f, 1.0f, 0.0f);

    if (e == overtoneEngine && (modalChanged || partialRoadChanged || engineChanged))
    {
        // A changed partial structure or source kind alone does not restart the partials, but each
        // of these changes zeroes both countdowns and drops the design and tables made for the
        // former renderer.
        if (modalChanged || engineChanged)
            restartPartialEngines (phase);
        overtone.countdown = 0;
        modal.countdown = 0;
        partialStructureState.forgetDesign();
        overtone.invalidateTables();
    }

    // Placed after the clamps because it copies the model controls into their smoothed values.
    if (engineChanged)
        resetModelStatesForEngineChange();

    applyUnitModOffsets (*this);

    if (e == fmEngine && applyFmBank (fm, engineChanged))
        return;

    // Adds to the flag rather than assigning it, so a second call does not cancel a request that
    // is still waiting.
    declickPending = declickPending || engineChanged || waveChanged;
}

namespace
{

// The first unit stands for the whole source in the comparisons, so count must be at least 1,
// which applySourceModelSettings ensures.
void applyToSourceUnits (OscillatorUnit* units,
                         int count,
                         const SourceModelSettings& settings,
                         const FmOperatorBankSettings& fm) noexcept
{
    const auto& first = units[0].settings;
    const bool lumenWavetable = settings.head.engineId == 0 && settings.head.sourceKind == 2;

    // With head and tail unchanged only the table controls can differ, and they can be replaced
    // without restarting anything. Only the first unit is examined, so this path relies on the
    // others sharing its head and tail.
    if (lumenWavetable && settings.head == first.head && settings.tail == first.tail)
    {
        if (std::memcmp (settings.waveCircuitControls.data(),
                         first.waveCircuitControls.data(),
                         sizeof (settings.waveCircuitControls)) == 0)
            return;

        // Bounded once in a copy that is then handed to each unit, instead of once per unit.
        auto controls = settings.waveCircuitControls;
        sanitiseControls (controls, waveCircuitControlTable);

        for (int i = 0; i < count; ++i)
        {
            auto& unit = units[i];
            unit.settings.waveCircuitControls = controls;
            unit.lumenWavetableState.applyControls (controls);
            if (settings.head.tableMode)
                updateTableDc (unit);
        }
        return;
    }

    // A unit whose settings match `settings` keeps them (the FM engine always
    // takes them again). The units of a source almost always hold the same
    // settings bit for bit: when the first matches, a unit holding exactly its
    // bytes matches too, and only a unit that differs needs the full compare.
    if (settings.head.engineId != fmEngine && settings == first)
    {
        for (int i = 1; i < count; ++i)
            if (std::memcmp (&units[i].settings, &first, sizeof (first)) != 0)
                units[i].applyModelSettings (settings, fm);
        return;
    }

    for (int i = 0; i < count; ++i)
        units[i].applyModelSettings (settings, fm);
}

/** Every unit holds exactly the bytes of `settings`, and they compare equal to themselves (no NaN). */
bool unitsHoldExactly (const OscillatorUnit* units, int count, const SourceModelSettings& settings) noexcept
{
    // Settings holding a NaN can match byte for byte and still compare unequal. Reporting false
    // for them keeps the memo from skipping the next call.
    if (!(settings == settings))
        return false;

    for (int i = 0; i < count; ++i)
        if (std::memcmp (&units[i].settings, &settings, sizeof (settings)) != 0)
            return false;
    return true;
}

} // namespace

void applySourceModelSettings (OscillatorUnit* units,
                               int count,
                               const SourceModelSettings& settings,
                               const FmOperatorBankSettings& fm,
                               SourceSettingsMemo* memo) noexcept
{
    if (units == nullptr || count <= 0)
        return;

    const bool fm4 = settings.head.engineId == fmEngine;
    // The memo stands for the units themselves, so code that changes a unit's settings by another
    // route must clear unitsHoldApplied, or the same request would be skipped here. The FM engine
    // is left out because the memo does not record fm.
    if (memo != nullptr && memo->unitsHoldApplied && !fm4 &&
        std::memcmp (&memo->applied, &settings, sizeof (settings)) == 0)
        return;

    applyToSourceUnits (units, count, settings, fm);

    if (memo != nullptr)
    {
        memo->applied = settings;
        // Checked against the units after applying, since bounding may have altered what they
        // store: a wave of 7 is held as 3, the bytes differ, and the next identical request is
        // worked through again.
        memo->unitsHoldApplied = !fm4 && unitsHoldExactly (units, count, settings);
    }
}

} // namespace velmor
