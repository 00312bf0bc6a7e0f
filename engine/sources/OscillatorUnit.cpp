/*
 * Sets up, seeds, tunes, starts, restarts and releases one oscillator, and picks the state its
 * side signal is read from. The setters for pitch, phase, note and velocity only store values that
 * startNote then copies into the engine states, so they have to run before it. The larger playback
 * states sit behind atomic slots that may still be empty, so code here tests for null, and the
 * getters meant for rendering raise a request instead of waiting. noteHeld carries information
 * from one note to the next: it decides whether a legato start counts as a fresh one.
 */
#include "engine/sources/OscillatorUnit.h"

#include "engine/sources/AdditivePartialTable.h"
#include "engine/sources/BuiltInWaveSets.h"
#include "engine/sources/OscillatorSpectralState.h"
#include "engine/sources/PartialBandTables.h"
#include "engine/sources/SpectralPlayback.h"
#include "engine/sources/SpectralProfiles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{

/** The seed whose traits a new unit carries until its first setSeed. */
constexpr uint32_t constructionSeed = 0x4F524741u;
// Serves the constructor only, so that the drift increments are usable before prepare divides the
// same rates by the real sample rate.
constexpr double defaultRate = 44100.0;
constexpr double smoothingSeconds = 0.015;
/** The two fixed slow drift rates in Hz. */
constexpr double driftRateA = 0.137;
constexpr double driftRateB = 0.100147;
constexpr double secondDriftPhaseStart = 0.217;
constexpr double offsetPhaseShift = 0.31;
constexpr double secondOffsetPhaseShift = 0.61;
constexpr double modelledCutoffHz = 150.0;
constexpr double finishDcCutoffHz = 5.0;
/** Above three times its base rate a unit's feedback reads two samples back. */
constexpr double doubleFeedbackRateFactor = 3.0;
constexpr uint32_t generatorSalt = 0x72e51a29u;
constexpr uint32_t randomStartSalt = 0x6b735ca1u;
constexpr uint32_t spectralStepMultiplier = 2654435761u;
constexpr int fmOperatorEngine = 4;
constexpr int firstArchitectureEngine = 7;
constexpr int lastArchitectureEngine = 12;

// floor rounds towards minus infinity, so negative input also lands in the 0..1 cycle: -0.25 gives
// 0.75, where a truncating cast would give -0.25.
double frac (double x) noexcept
{
    return x - std::floor (x);
}

// The share of the remaining distance covered per sample, reaching about 63 % after
// smoothingSeconds. At 44,100 Hz that is 1 - exp(-1 / 661.5), about 0.00151.
float onePoleSmoothing (double rate) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (smoothingSeconds * rate)));
}

float controlValue (const SourceModelSettings& s, WaveCircuitControl control) noexcept
{
    return s.waveCircuitControls[static_cast<size_t> (waveCircuitIndex (control))];
}

} // namespace

OscillatorUnit::OscillatorUnit() noexcept
{
    const UnitRandomTraits traits (constructionSeed);
    randomTrait1 = traits.trait1;
    randomTrait2 = traits.trait2;
    randomTrait3 = traits.trait3;
    randomTrait4 = traits.trait4;
    // Entries 2 and 3 start at traits 1 and 2 and step by traits 3 and 4, which are rates in Hz.
    // setSeed and prepare rely on the same pairing.
    driftPhases = { 0.0, secondDriftPhaseStart, randomTrait1, randomTrait2 };
    driftIncrements = {
        driftRateA / defaultRate, driftRateB / defaultRate, randomTrait3 / defaultRate, randomTrait4 / defaultRate
    };
}

// Null means either that the unit has no slot or that its slot is still empty; callers treat both
// alike. The acquire load makes the contents of a state visible together with its pointer,
// provided it was published with a release store.
OscillatorSpectralState* OscillatorUnit::spectralState() const noexcept
{
    return spectralSlot != nullptr ? spectralSlot->load (std::memory_order_acquire) : nullptr;
}

GrainCloudState* OscillatorUnit::grainCloudState() const noexcept
{
    return grainSlot != nullptr ? grainSlot->load (std::memory_order_acquire) : nullptr;
}

bool OscillatorUnit::takePartialArrays() noexcept
{
    auto& state = partialStructureState;
    if (partialSlot != nullptr)
    {
        // Loaded anew on every call, so state.arrays follows the slot and never keeps a pointer
        // from an earlier render.
        state.arrays = partialSlot->load (std::memory_order_acquire);
        if (state.arrays == nullptr)
            partialRequest.raise();
        return state.arrays != nullptr;
    }
    // A private unit (the audition, the editor's preview, a unit on its
    // own) renders off the audio thread and makes its arrays once.
    state.arrays = ownPartialArrays.take();
    return state.arrays != nullptr;
}

SamplePlayerState* OscillatorUnit::samplePlayerState() noexcept
{
    if (samplePlayerSlot == nullptr)
        return ownSamplePlayer.get();
    auto* state = samplePlayerSlot->load (std::memory_order_acquire);
    // The pointer comparison makes the take-up happen once per state. Repeating it on every call
    // would put the unit's seed back each time and restart the random sequence.
    if (state != nullptr && state != takenSamplePlayer)
    {
        takeUpSamplePlayer (*state);
        takenSamplePlayer = state;
    }
    return state;
}

SamplePlayerState* OscillatorUnit::samplePlayerForRender() noexcept
{
    if (auto* state = samplePlayerState())
        return state;
    if (samplePlayerSlot != nullptr)
    {
        samplePlayerRequest.raise();
        return nullptr;
    }
    // A private unit (the audition, the editor's preview, a unit on its
    // own) renders off the audio thread and makes its state once.
    auto* own = ownSamplePlayer.take();
    // Reached only while the private unit had no state yet, so settings and seed are handed over a
    // single time.
    if (own != nullptr)
        takeUpSamplePlayer (*own);
    return own;
}

GrainCloudState* OscillatorUnit::seededGrainState() noexcept
{
    auto* state = grainCloudState();
    if (state == nullptr)
        grainRequest.raise();
    else if (state != seededGrain)
    {
        // Written only when this state is first seen; on later calls the generator runs on from
        // where the grains left it.
        state->randomState = grainSeed;
        seededGrain = state;
    }
    return state;
}

void OscillatorUnit::resetGrainState() noexcept
{
    if (auto* state = grainCloudState())
        state->reset();
}

// The spectral state is not part of this reset. Callers that need it reset too check
// spectralPlaybackOn and call resetSpectralState themselves.
void OscillatorUnit::resetPlaybackStates() noexcept
{
    if (auto* player = samplePlayerState())
        player->reset();
    scanState.reset();
    resetGrainState();
}

void OscillatorUnit::resetSpectralState() noexcept
{
    if (auto* state = spectralState())
        state->reset();
}

void OscillatorUnit::prepare (double newSampleRate, const WavetableBank* newBank, double baseRate) noexcept
{
    getPartialBandTables();
    computeBuiltInWaveFundamentals();
    // NaN needs its own test because std::max (NaN, 1.0) returns its first argument, the NaN,
    // which would then spread into every coefficient below.
    sampleRate = std::isnan (newSampleRate) ? 1.0 : std::max (newSampleRate, 1.0);
    const double base = baseRate > 0.0 ? baseRate : sampleRate;
    // With a base of 48,000 Hz the limit is 144,000 Hz: a unit at 96,000 Hz reads one sample back,
    // one at 192,000 Hz reads two. Without a base rate the unit compares with itself and always
    // gets one.
    feedback.delay = sampleRate > doubleFeedbackRateFactor * base ? 2 : 1;
    feedback.clear();

    // At 44,100 Hz the exponent is about -0.02137, so d is about 0.0211 and the root below about
    // 9.67.
    const double d = 1.0 - std::exp (-2.0 * std::numbers::pi * modelledCutoffHz / sampleRate);
    modelledCoefficient = static_cast<float> (d);
    modelledCoefficientRoot = static_cast<float> (std::sqrt ((2.0 - d) / d));
    cachedDcCut = -1.0f;
    smoothingCoeff = onePoleSmoothing (sampleRate);
    driftIncrements = {
        driftRateA / sampleRate, driftRateB / sampleRate, randomTrait3 / sampleRate, randomTrait4 / sampleRate
    };
    finish.dcCoefficient =
        static_cast<float> (1.0 - std::exp (-2.0 * std::numbers::pi * finishDcCutoffHz / sampleRate));
    rateCopy = sampleRate;
    secondSmoothingCoeff = smoothingCoeff;
    fmBank.prepare (sampleRate, smoothingCoeff);

    // A private unit given sample data makes its player's state here, where
    // its owner sets it up, so that what reaches it before its first sample
    // (the voice's zone tables) is kept.
    if (samplePlayerSlot == nullptr && newBank != nullptr && newBank->sampleData != nullptr)
        (void) samplePlayerForRender();

    // Compared before bank is overwritten further down; after the assignment the two would always
    // match and playback positions from the old data would survive. startNote also counts on this
    // reset when it skips the sample player for a bank without sample data.
    if (newBank != bank)
    {
        resetPlaybackStates();
        if (spectralPlaybackOn())
            resetSpectralState();
    }

    bank = newBank;
    lumenWavetableState.bank = newBank;
    lumenWavetableState.prepare (sampleRate);
    partialStructureState.prepare (sampleRate);
    // The partial engines' shared tables, built here rather than on the audio thread.
    (void) additivePartialTable();
    (void) spectralProfiles();

    // The selected frames and the bend values depend on bank, rate and pitch, so they are marked
    // stale here. -1 and noSelectionLevel are values that no real selection holds.
    cachedFrameCount = -1;
    cachedBandLevel = noSelectionLevel;
    cachedBend = -1.0f;
    unsettleControls();
    // Cycles per sample: 440 Hz at 44,100 Hz gives about 0.00998. A pitch set before prepare is
    // converted again here for the new rate.
    phaseIncrement = frequency / sampleRate;
    if (bank != nullptr)
        bandLevel = bandLevelForFrequency (frequency, sampleRate);
}

void OscillatorUnit::setSeed (uint32_t seed) noexcept
{
    seedIndex = seed;
    // Generators get 1 in place of 0, while seedIndex and the traits below keep using the seed as
    // given.
    const uint32_t s = seed == 0 ? 1u : seed;
    if (auto* player = samplePlayerState())
        player->randomState = s;
    scanState.randomState = s;
    // Kept even when there is no grain state yet, so that seededGrainState can hand it over once
    // one appears.
    grainSeed = s;
    if (auto* grains = grainCloudState())
    {
        grains->randomState = s;
        // Marks the state as seeded already; otherwise the next seededGrainState call could write
        // the seed a second time and restart the sequence.
        seededGrain = grains;
    }

    if (spectralPlaybackOn())
        if (auto* state = spectralState())
        {
            state->randomState = s;
            // The product wraps at 32 bits and the shift keeps its top 9 bits, so the step lies in
            // 1..512 and is never 0. Seed 1 gives 316 + 1 = 317.
            state->scanStep = static_cast<int32_t> ((s * spectralStepMultiplier) >> 23) + 1;
        }

    const UnitRandomTraits traits (seed);
    randomTrait1 = traits.trait1;
    randomTrait2 = traits.trait2;
    randomTrait3 = traits.trait3;
    randomTrait4 = traits.trait4;
    // Only the two seeded drift phases move; the first two keep running, since their rates are the
    // same for every seed.
    driftPhases[2] = randomTrait1;
    driftPhases[3] = randomTrait2;
    driftIncrements[2] = randomTrait3 / sampleRate;
    driftIncrements[3] = randomTrait4 / sampleRate;
}

void OscillatorUnit::setFrequency (double hz) noexcept
{
    // The NaN test comes first for the same reason as in prepare: std::max would pass it through.
    frequency = std::isnan (hz) ? 0.0 : std::max (hz, 0.0);
    phaseIncrement = frequency / sampleRate;

    if (bank != nullptr)
        bandLevel = bandLevelForFrequency (frequency, sampleRate);
}

void OscillatorUnit::setPhase (double x) noexcept
{
    // Needed for the zone offset below, which measures how far this call moves the phase.
    const double old = phase;
    const double p = std::isfinite (x) ? x - std::floor (x) : 0.0;
    phase = p;

    if (engineId() == 0)
        if (const auto* data = sampleData(); data != nullptr && data->isZoneInstrument())
            zonePhaseOffset = std::remainder (p + zonePhaseOffset - old, 1.0);

    if (engineId() == fmOperatorEngine)
        fmBank.setPhases (p);
    // Half the phase, so it always lands in the first half of the sub cycle, whichever half was
    // running before.
    subPhase = p * 0.5;
    offsetPhase = frac (p + offsetPhaseShift);
    cycleWrapped = false;
}

void OscillatorUnit::resetAtPhase (double x) noexcept
{
    feedback.clear();
    resetPlaybackStates();
    if (spectralPlaybackOn())
        resetSpectralState();

    phase = std::isfinite (x) ? x - std::floor (x) : 0.0;
    // Wraps to -0.5..0.5 like the offset in setPhase: a start phase of 0.75 is stored as -0.25.
    zonePhaseOffset = std::remainder (phase, 1.0);
    zoneSideOutput = 0.0f;
    zoneStateWord = 0.0f;
    subPhase = phase * 0.5;
    offsetPhase = offsetPhaseCopy = frac (phase + offsetPhaseShift);
    offsetPhase2 = frac (phase + secondOffsetPhaseShift);
    slideFrequency = frequency;
    cycleWrapped = false;
    // The second entry stays below 0.731 + 0.217 = 0.948, so no wrap is needed. The last two
    // return to their seeded starts.
    driftPhases = { phase, phase * 0.731 + secondDriftPhaseStart, randomTrait1, randomTrait2 };
    lastOutput = 0.0f;
    declickOffset = 0.0f;
    tableModeStartPhase = phase;
    overtoneSideOutput = 0.0f;
    fmBank.setPhases (phase);

    lumenWavetableState.restart (phase, seedIndex);
    partialStructureState.startNote (phase, seedIndex);
    restartPartialEngines (phase);
    overtone.modulatorPhase = phase;
    // Derived from the seed alone, so a unit restarted with the same seed repeats the same random
    // sequence.
    randomState = hashUnit (seedIndex, generatorSalt);
    finish.clear();
    architecture.restart (phase);
    waveCircuit.clear();
}

void OscillatorUnit::setNoteAndVelocity (float newVelocity, bool isLegato, int newNote) noexcept
{
    const float v = std::isfinite (newVelocity) ? std::clamp (newVelocity, 0.0f, 1.0f) : 1.0f;

    // Must run before the fields below are overwritten, as it compares the new note and velocity
    // with the old. A legato change within a zone instrument may call for other zones, so the
    // player is flagged without being reset.
    if (isLegato && (newNote != note || v != velocity) && engineId() == 0)
        if (const auto* data = sampleData(); data != nullptr && data->isZoneInstrument())
            if (auto* player = samplePlayerState())
                player->zone.zonesChanged = true;

    velocity = v;
    legato = isLegato;
    note = newNote;
}

void OscillatorUnit::startNote (bool retrigger) noexcept
{
    const auto& head = settings.head;
    const auto* data = sampleData();

    // The Lumen wavetable keeps its own phase and pitch. They are brought up to date here, and the
    // phase it settles on is written back to the unit at the end of the block.
    if (head.sourceKind == 2 && !head.lumenSample)
    {
        auto& lumen = lumenWavetableState;
        lumen.applyControls (settings.waveCircuitControls);

        // A new note retunes carrier and modulator, while the same note at another frequency
        // retunes the carrier alone.
        if (note != lumen.note)
        {
            lumen.note = note;
            lumen.frequency = frequency;
            lumen.retuneCarrier = lumen.retuneModulator = true;
        }
        else if (frequency != lumen.frequency)
        {
            lumen.retuneCarrier = true;
            lumen.frequency = frequency;
        }

        lumen.phase = frac (phase);

        if (retrigger)
        {
            const auto& c = lumen.controls;
            // The order of these three options matters. A positive random amount overrides the
            // reset to 0, and phase linking then copies whichever start resulted. With neither
            // reset nor random on, the start of the previous note stays.
            if (c[static_cast<size_t> (waveCircuitIndex (WaveCircuitControl::modReset))] >= 0.5f)
                lumen.randomStart = 0.0;
            // r acts as a percentage: a hash value of 0.5 with r = 50 starts at 0.25. The hash
            // depends only on the seed, so every retrigger of this unit gets the same value.
            if (const float r = c[static_cast<size_t> (waveCircuitIndex (WaveCircuitControl::modRandom))]; r > 0.0f)
                lumen.randomStart = hashUnitInterval (seedIndex, randomStartSalt) * r * 0.01;
            if (c[static_cast<size_t> (waveCircuitIndex (WaveCircuitControl::linkPhase))] >= 0.5f)
                lumen.phase = lumen.randomStart;
            lumen.auxiliaryWord = 0;
            lumen.randomState = hashUnit (seedIndex, generatorSalt);
        }

        phase = lumen.phase;
    }

    // The same three options in the same order, applied to the unit's own table mode fields
    // instead of the Lumen state.
    if (head.tableMode && retrigger)
    {
        if (controlValue (settings, WaveCircuitControl::modReset) >= 0.5f)
            tableModeStartPhase = 0.0;
        if (const float r = controlValue (settings, WaveCircuitControl::modRandom); r > 0.0f)
            tableModeStartPhase = hashUnitInterval (seedIndex, randomStartSalt) * r * 0.01;
        if (controlValue (settings, WaveCircuitControl::linkPhase) >= 0.5f)
            phase = tableModeStartPhase;
        randomState = hashUnit (seedIndex, generatorSalt);
        randomCompanion = 0;
    }

    // Placed after the blocks above because they may still change phase, which the partials start
    // from.
    if (head.sourceKind == 2 && head.engineId == 13 && (retrigger || !noteHeld))
        partialStructureState.startNote (phase, seedIndex);

    if (head.engineId == 13 && (retrigger || !noteHeld))
        restartPartialEngines (phase);

    // noteHeld still describes the previous note here, so a legato start after a release resets as
    // a retrigger does, while one on a held note lets playback run on.
    if (retrigger || !noteHeld)
    {
        // A unit whose bank holds no sample data reads neither the sample
        // player nor the transport (every renderer and side signal of them
        // asks for the data first). The data comes only with another bank,
        // and prepare resets both then, so they are left alone here: most
        // of a voice's 64 units play a wavetable, and these resets were
        // about a tenth of the memory a note start writes.
        if (data == nullptr)
            resetGrainState();
        else if (retrigger || (engineId() == 0 && data->isZoneInstrument()) || isLumenSampleSource())
            resetPlaybackStates();
        else
        {
            // Reached only by a legato start after a release, on data that is neither a zone
            // instrument nor a Lumen sample: the sample player keeps its state while transport and
            // grains restart.
            scanState.reset();
            resetGrainState();
        }

        if (spectralPlaybackOn())
            resetSpectralState();
    }

    if (head.engineId == fmOperatorEngine && retrigger)
        fmBank.startNote();

    if (retrigger && head.engineId >= firstArchitectureEngine && head.engineId <= lastArchitectureEngine)
        architecture.restart (phase);

    if (head.engineId == 8)
    {
        // Taken at a fresh start and held through legato notes, whose velocities do not change it.
        // A velocity of 0.5 is stored as 0.25.
        if (retrigger || !noteHeld)
            velocitySquared = velocity * velocity;
        // A legato note keeps the old slide frequency as its starting point, unless that is not a
        // usable positive pitch.
        if (!legato || slideFrequency <= 0.0)
            slideFrequency = frequency;
    }

    // The smoothed values jump straight to the settings, without modulation, so a note does not
    // begin by gliding from the previous one's values. Unsettling them lets the next samples move
    // on towards the targets.
    character = head.characterSetting;
    drift = head.driftSetting;
    smoothedControlA = head.modelControlA;
    smoothedControlB = head.modelControlB;
    smoothedControlC = head.modelControlC;
    unsettleControls();
    // Set last, because the tests above need the value left by the previous note.
    noteHeld = true;
}

void OscillatorUnit::restartPartialEngines (double startPhase) noexcept
{
    partialStructureState.restartPhases (startPhase);
    modal.restart();
    overtone.restart();
}

void OscillatorUnit::releaseNote() noexcept
{
    // Besides ending the note, this makes the next legato start count as a fresh one.
    noteHeld = false;
    if (engineId() == fmOperatorEngine)
        fmBank.releaseNote();
}

// The order of the tests mirrors which playback mode takes precedence: zone instruments, Lumen
// samples, spectral frames, independent grains, transport, then the plain player. A state that is
// not there yet answers 0.
float OscillatorUnit::sideSampleOfAnyEngine() const noexcept
{
    const int engine = engineId();
    if (engine == 13)
        return (settings.head.partialStructureMode || settings.head.sourceKind == 2) ? overtoneSideOutput : 0.0f;

    const auto* data = sampleData();
    if (engine >= 1 || data == nullptr)
        return 0.0f;
    if (data->isZoneInstrument())
        return zoneSideOutput;
    // Uses the held pointer rather than samplePlayerState, which could take up a new state and so
    // change the unit during a read.
    const auto* player = heldSamplePlayer();
    const float playerSide = player != nullptr ? player->sideOutput : 0.0f;
    if (isLumenSampleSource())
        return playerSide;
    if (spectralPlaybackOn() && carriesSpectralFrames (*data))
    {
        const auto* state = spectralState();
        return state != nullptr ? state->sideOutput : 0.0f;
    }
    if (settings.tail.grainSettings.independentGrains && data->settings.sampleMode == grainClockSampleMode)
    {
        const auto* grains = grainCloudState();
        return grains != nullptr ? grains->sideOutput : 0.0f;
    }
    if (settings.tail.sampleSourceSettings.transportOn && data->settings.sampleMode != grainClockSampleMode)
        return scanState.sideOutput;
    return playerSide;
}

// Targets are compared bit by bit, so an unchanged NaN counts as unchanged and does not wake the
// smoothers at every update.
void applyUnitModOffsets (OscillatorUnit& unit) noexcept
{
    // The sum is clamped, not the parts: a setting of 0.8 with modulation 0.5 gives 1.0, and
    // modulation of -0.5 gives 0.3.
    const float characterTarget =
        std::clamp (unit.characterModulation + unit.settings.head.characterSetting, 0.0f, 1.0f);
    const float driftTarget =
        std::clamp (unit.driftModulation + unit.settings.head.driftSetting, 0.0f, OscillatorUnit::maximumDriftCents);

    // The voice calls this at every control update: only a new target wakes the smoothers.
    if (std::bit_cast<uint32_t> (characterTarget) != std::bit_cast<uint32_t> (unit.characterTarget) ||
        std::bit_cast<uint32_t> (driftTarget) != std::bit_cast<uint32_t> (unit.driftTarget))
        unit.unsettleControls();

    // Stored after the comparison, which needs the previous targets.
    unit.characterTarget = characterTarget;
    unit.driftTarget = driftTarget;
}

} // namespace velmor
