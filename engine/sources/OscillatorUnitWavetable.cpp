/*
 * Renders an oscillator unit one sample per call, with renderAnyRoad choosing the road from the
 * engine, source kind, sample data and warp settings. On the engine 0 wavetable roads the phase is
 * offset, warped and bent, the bank is read there, and finishDeclickAndAdvance colours the sample,
 * applies the de-click and moves the phase on. Smoothed controls, drift phases, the frame
 * selection, filter memories and the feedback ring carry over between calls, so a call stands for
 * one frame of time. Smoothing has to run before the bend and the finish, which read the smoothed
 * values.
 */
#include "engine/sources/OscillatorUnit.h"

#include "engine/sources/DriftPhaseStep.h"
#include "engine/sources/GrainCloud.h"
#include "engine/sources/OscillatorSpectralState.h"
#include "engine/sources/PhaseWarp.h"
#include "engine/sources/SamplePlayer.h"
#include "engine/sources/SampleTransport.h"
#include "engine/sources/SpectralPlayback.h"
#include "engine/sources/TableRead.h"
#include "engine/sources/WaveCircuitRuns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace velmor
{

namespace
{

/** ln 2 / 1200: drift is given in cents. */
constexpr double centsToIncrementFactor = 0.00057762265;
// Bounds of the drifted increment in cycles per sample: the lower one keeps the phase moving
// forward, the upper one stays just under Nyquist at 0.5.
constexpr double minimumIncrement = 1.0e-10;
constexpr double maximumIncrement = 0.49;
/** Self-modulation depth of code 13 from the feedback ring and from a second table read. */
constexpr double feedbackModulationDepth = 0.6019104;
constexpr double tableModulationDepth = 8.0;
constexpr float finishMinimumCutoffHz = 10.0f;
constexpr double finishMaximumCutoffFraction = 0.4;

// Fractional part by floor, so negative phases wrap upward: -0.25 becomes 0.75.
double frac (double x) noexcept
{
    return x - floorFast (x);
}

double wrapUnit (double p) noexcept
{
    return wrapUnitPhase (p);
}

/** Engine 0 colour: below the neutral Character the low-pass darkens the
    sample, above it the high part is added, and FORMANT MIX trades dry signal
    for the resonant band. */
float colour (const SourceFinishState& f, float x, FinishTick t, float characterValue, float formantMix) noexcept
{
    // At most one of lo and hi is above zero, and both are zero at the neutral character. lo
    // reaches 1 at character 0, hi at character 1.
    const float lo =
        std::max (0.0f, (OscillatorUnit::neutralCharacter - characterValue) / OscillatorUnit::neutralCharacter);
    const float hi = std::max (
        0.0f, (characterValue - OscillatorUnit::neutralCharacter) / (1.0f - OscillatorUnit::neutralCharacter));
    // With no formant mix, lo = 1 gives 0.2 of the dry sample plus 0.8 of the low-pass, and hi = 1
    // gives the sample plus 0.75 of its high part. A full formant mix leaves 0.35 of that signal.
    // The band is scaled by kd, which falls as resonance rises, so a more resonant band gets a
    // smaller factor.
    return ((1.0f - 0.8f * lo) * x + 0.8f * lo * t.low + 0.75f * hi * (x - t.low)) * (1.0f - 0.65f * formantMix) +
           1.1f * f.kd * formantMix * t.band;
}

} // namespace

// Warps phase p by one stage. Codes other than self-modulation need just the phase and the amount;
// self-modulation also reads the unit, from its feedback ring when selfFeedback is on and
// otherwise from its bank. The unit is not changed, so a renderer can chain two stages.
double applyWarpStage (
    const OscillatorUnit& unit, float tablePosition, double p, int code, float amount, int32_t level) noexcept
{
    if (code != static_cast<int> (WarpMode::selfModulation))
        return warpPhase (p, code, amount);

    if (unit.settings.head.selfFeedback)
    {
        // A non-finite amount counts as 0. The square makes small amounts gentle: amount 0.5 with
        // a feedback value of 1 shifts the phase by 0.6019104 * 0.25, about 0.15 cycles.
        const double e = std::clamp (std::isfinite (amount) ? static_cast<double> (amount) : 0.0, 0.0, 1.0);
        return frac (p + static_cast<double> (unit.feedback.read()) * feedbackModulationDepth * e * e);
    }

    const double e = std::clamp (static_cast<double> (amount), 0.0, 1.0);
    // The modulator is the same table at the unshifted phase; without a bank it is 0 and the phase
    // is just wrapped.
    const double f = unit.bank != nullptr
                         ? static_cast<double> (readBankFrameInterpolated (*unit.bank, level, p, tablePosition))
                         : 0.0;
    // The fourth power offsets the large depth: for a table value of 1, amount 0.5 shifts by 8 *
    // 0.0625 = 0.5 cycles, while amount 1 shifts by 8 whole cycles, which frac removes.
    return frac (p + tableModulationDepth * f * e * e * e * e);
}

// Moves each control a fraction k of the way to its target. While controlsSettled is set the
// targets are not looked at, so whatever changes a target or the coefficient has to clear the flag
// for the change to be heard.
void OscillatorUnit::smoothControls() noexcept
{
    // A step is a pure function of the value, its target and the coefficient:
    // once a step leaves every value unchanged, so does every later one.
    if (controlsSettled)
        return;

    const float k = smoothingCoeff;
    const auto& head = settings.head;
    const float nextCharacter = character + (characterTarget - character) * k;
    const float nextDrift = drift + (driftTarget - drift) * k;
    const float nextA = smoothedControlA + (head.modelControlA - smoothedControlA) * k;
    const float nextB = smoothedControlB + (head.modelControlB - smoothedControlB) * k;
    const float nextC = smoothedControlC + (head.modelControlC - smoothedControlC) * k;

    // Bits are compared rather than values, so that 0.0 and -0.0 differ and an unchanged NaN still
    // counts as settled. Rounding can stop a value just short of its target, hence settled does
    // not mean equal to the target.
    const auto same = [] (float a, float b) { return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b); };
    controlsSettled = same (nextCharacter, character) && same (nextDrift, drift) && same (nextA, smoothedControlA) &&
                      same (nextB, smoothedControlB) && same (nextC, smoothedControlC);

    character = nextCharacter;
    drift = nextDrift;
    smoothedControlA = nextA;
    smoothedControlB = nextB;
    smoothedControlC = nextC;
}

void OscillatorUnit::advanceDriftPhases() noexcept
{
    stepDriftPhases (driftPhases, driftIncrements);
}

// Bends the phase by the smoothed control A and sets level to the band level the read must use.
// The negated test sends NaN down the unbent way too.
double OscillatorUnit::bendPhase (double p, double increment, int32_t& level) noexcept
{
    const float bend = smoothedControlA;
    if (!(bend > 0.0f))
    {
        level = bandLevel;
        return p;
    }

    // Depth and band level are recomputed when the bend or the increment changes, which spares a
    // held note the work on every sample.
    if (std::bit_cast<uint32_t> (bend) != std::bit_cast<uint32_t> (cachedBend) || increment != cachedBendIncrement)
    {
        // The bend retreats toward Nyquist: full up to an increment of 0.1 / 12, none from 0.0375.
        const double reach = std::clamp ((0.45 - 12.0 * increment) / 0.35, 0.0, 1.0);
        cachedBendDepth = 0.14 * static_cast<double> (bend) * reach;
        // Bending adds harmonics, so the level is picked for a higher frequency. At 48000 Hz,
        // increment 0.01 and bend 1, reach is 0.943 and depth 0.132, so 480 Hz is treated as about
        // 860 Hz.
        cachedBendLevel = bandLevelForFrequency (sampleRate * increment * (1.0 + 6.0 * cachedBendDepth), sampleRate);
        cachedBend = bend;
        cachedBendIncrement = increment;
    }

    const double depth = cachedBendDepth;
    // Both terms are zero at p = 0, so the start of the cycle stays where it was.
    double bent = p + depth * (0.72 * lookupSine (p) + 0.28 * (lookupSine (p + 0.25) - 1.0));
    bent -= floorFast (bent);
    level = cachedBendLevel;
    return bent;
}

// Locates the frames again and stores the inputs that led to them beside the selection, so they
// must be updated together. The bank must not be null.
void OscillatorUnit::refreshFrameSelection (float tablePosition, int32_t level) noexcept
{
    frameSelection = locateBankFrames (*bank, level, tablePosition);
    cachedTablePosition = tablePosition;
    cachedBandLevel = level;
    cachedFrameCount = frameSelection.frameCount;
    selectionBank = bank;
    selectionReadKind = readKindOf (frameSelection);
}

// Keeps the last frame selection while selectionHolds accepts the position and level, so a steady
// table position skips the frame search.
inline float OscillatorUnit::readFrame (float tablePosition, int32_t level, double p) noexcept
{
    if (!selectionHolds (tablePosition, level))
        refreshFrameSelection (tablePosition, level);

    return readSelectedFrames (frameSelection, p);
}

// The phase advances last, so the sample just made belongs to the phase before the step. The
// finish gets the same increment because it derives its cutoff from the pitch.
float OscillatorUnit::finishDeclickAndAdvance (float y, double increment) noexcept
{
    const float out = declickOutput (applySourceFinish (y, increment, nullptr));
    advancePhase (increment);
    return out;
}

// Plain road: the increment is used without drift, so renderAnyRoad sends a unit here only while
// drift and its target are both zero. A null bank returns silence before any state moves.
float OscillatorUnit::renderWavetable (float tablePosition, double phaseOffset) noexcept
{
    if (bank == nullptr)
        return 0.0f;

    const double p = wrapUnit (phase + phaseOffset);
    smoothControls();
    advanceDriftPhases();

    const double increment = phaseIncrement;
    // Without a bend the phase and the pitch's band level go straight to the read.
    int32_t level = bandLevel;
    const double bent = smoothedControlA > 0.0f ? bendPhase (p, increment, level) : p;
    const float y = readFrame (tablePosition, level, bent);
    const float out = finishDeclickAndAdvance (y, increment);

    // At rest every stage above but the read and the steps passes its input through.
    plainAtRest = controlsSettled && drift == 0.0f && driftTarget == 0.0f && character == neutralCharacter &&
                  smoothedControlA == 0.0f && smoothedControlB == 0.0f && !declickPending && declickOffset == 0.0f;
    return out;
}

float OscillatorUnit::renderWarpedWavetable (float tablePosition,
                                             double phaseOffset,
                                             int warpMode,
                                             float warpAmount,
                                             int secondWarpMode,
                                             float secondWarpAmount) noexcept
{
    if (bank == nullptr)
        return 0.0f;

    double p = wrapUnit (phase + phaseOffset);

    // The second warp acts first and its result feeds the first warp, so swapping the two stages
    // would change the sound.
    if (secondWarpMode != 0)
        p = applyWarpStage (*this, tablePosition, p, secondWarpMode, secondWarpAmount, bandLevel);

    if (warpMode == static_cast<int> (WarpMode::selfModulation))
        p = applyWarpStage (*this, tablePosition, p, warpMode, warpAmount, bandLevel);
    else
        p = warpPhase (p, warpMode, warpAmount);

    smoothControls();
    advanceDriftPhases();

    double increment = phaseIncrement;
    if (drift > 0.0f)
    {
        // The curve reads the drift phases just advanced. The factor is the linear form of
        // 2^(cents / 1200): 10 cents gives 1.005776 against an exact 1.005793. The drifted
        // increment then drives the bend, the finish and the phase step alike.
        const float c = driftCurve (driftPhases[0], driftPhases[1], driftPhases[2], driftPhases[3], drift);
        increment = std::clamp (
            increment * (1.0 + static_cast<double> (c) * static_cast<double> (drift) * centsToIncrementFactor),
            minimumIncrement,
            maximumIncrement);
    }

    // Without a bend the phase and the pitch's band level go straight to the read.
    int32_t level = bandLevel;
    const double bent = smoothedControlA > 0.0f ? bendPhase (p, increment, level) : p;
    const float y = readFrame (tablePosition, level, bent);

    // The ring takes the raw table read, before the finish and de-click, for the self-modulation
    // stages of later samples.
    if (settings.head.selfFeedback)
        pushFeedbackSample (feedback, y);

    return finishDeclickAndAdvance (y, increment);
}

// Reads the table without smoothing, drift, bend, finish or de-click, and takes its band level and
// phase step directly from the frequency. A bank that holds sample data gives silence here.
float OscillatorUnit::renderVectorTable (float tablePosition,
                                         double phaseOffset,
                                         int warpMode,
                                         float warpAmount,
                                         int secondWarpMode,
                                         float secondWarpAmount) noexcept
{
    // Source kind 2: the Lumen wavetable oscillator; the warp arguments are not used.
    if (settings.head.sourceKind == 2)
        return renderLumenWavetable (tablePosition, phaseOffset);

    if (bank == nullptr || bank->sampleData != nullptr)
        return 0.0f;

    const int32_t level = bandLevelForFrequency (frequency, sampleRate);
    double p = frac (phase + phaseOffset);

    if (secondWarpMode != 0)
        p = applyWarpStage (*this, tablePosition, p, secondWarpMode, secondWarpAmount, level);
    p = applyWarpStage (*this, tablePosition, p, warpMode, warpAmount, level);

    const float y = readBankFrameInterpolated (*bank, level, p, tablePosition);
    lastOutput = y;
    preMixerOutput = y;

    if (settings.head.selfFeedback)
        pushFeedbackSample (feedback, y);

    phase += std::clamp (frequency / sampleRate, 0.0, maximumIncrement);
    // The wrap is noted before the phase is reduced. The step is below 1, so at most one cycle
    // ends per sample: 0.9 + 0.2 gives 1.1, flagged as wrapped and stored as 0.1.
    cycleWrapped = phase >= 1.0;
    phase -= floorFast (phase);
    return y;
}

// Out of line, so that the resting road stays a short leaf.
[[gnu::noinline]] float OscillatorUnit::renderAnyRoad (float tablePosition,
                                                       double phaseOffset,
                                                       int warpMode,
                                                       float warpAmount,
                                                       float fmIndexOffset,
                                                       int secondWarpMode,
                                                       float secondWarpAmount,
                                                       bool captureHeads) noexcept
{
    const auto& head = settings.head;
    const auto* data = sampleData();

    tablePosition = snappedTablePosition (*this, tablePosition);

    constexpr int partialEngine = 13;
    // Engine 13 stays silent until its arrays can be taken, ahead of the roads that would use
    // them.
    if (head.engineId == partialEngine && !takePartialArrays())
        return silencePartialEngine();

    if (rendersModelEngine())
        return renderModelSample (tablePosition, phaseOffset, warpMode, warpAmount, fmIndexOffset);

    // Engine 13 as a Lumen source: the modal and harmonic partial sources.
    if (head.engineId == 13 && head.sourceKind == 2)
        return head.lumenModal ? renderLumenModal (tablePosition, phaseOffset)
                               : renderLumenHarmonic (tablePosition, phaseOffset);
    if (head.engineId != 0)
        return 0.0f;

    // Source kind 1 plays its sample only in this combination; otherwise it goes to
    // renderVectorTable below, even when sample data is present.
    const bool vectorSample =
        head.sourceKind == 1 && settings.tail.vectorSampleMode &&
        (settings.tail.sampleSourceSettings.transportOn || settings.tail.grainSettings.independentGrains) &&
        data != nullptr;
    bool lumenSampleSource = false;

    if (!vectorSample)
    {
        if (head.sourceKind == 2 && head.lumenSample)
        {
            // A Lumen sample source without data is silent rather than falling back to a table.
            if (data == nullptr)
                return 0.0f;
            lumenSampleSource = true;
        }
        else if (head.sourceKind != 0)
            return renderVectorTable (
                tablePosition, phaseOffset, warpMode, warpAmount, secondWarpMode, secondWarpAmount);
    }

    if (data != nullptr)
    {
        // Sample playback: spectral playback, the grain cloud and the
        // transport play the unit's own controls; the others the sample's.
        const bool ownPlayer = !lumenSampleSource;
        const auto& transport = settings.tail.sampleSourceSettings;
        float result = 0.0f;
        // The order of these tests decides which player wins: spectral playback, then grains, then
        // transport, then zone instruments, with the plain sample player last. A Lumen sample
        // source skips the first three. State that cannot be had leaves the result at 0.
        if (ownPlayer && spectralPlaybackOn() && carriesSpectralFrames (*data))
        {
            if (auto* state = spectralState())
                result = SpectralPlayback::render (*state, *data, transport, frequency, sampleRate, tablePosition);
            else
                spectralRequest.raise();
            cycleWrapped = false;
        }
        else if (ownPlayer && settings.tail.grainSettings.independentGrains &&
                 data->settings.sampleMode == grainClockSampleMode)
        {
            if (auto* grains = seededGrainState())
                result = GrainCloud::render (*grains,
                                             *data,
                                             settings.tail.grainSettings,
                                             transport,
                                             frequency,
                                             sampleRate,
                                             tablePosition,
                                             phaseOffset);
            cycleWrapped = false;
        }
        else if (ownPlayer && transport.transportOn && !data->isZoneInstrument() &&
                 data->settings.sampleMode != grainClockSampleMode)
        {
            result = SampleTransport::render (
                scanState, *data, transport, frequency, sampleRate, tablePosition, phaseOffset);
            cycleWrapped = false;
        }
        else if (data->isZoneInstrument())
            result = renderInstrumentSource (*data,
                                             tablePosition,
                                             phaseOffset,
                                             warpMode,
                                             warpAmount,
                                             secondWarpMode,
                                             secondWarpAmount,
                                             captureHeads);
        else
        {
            cycleWrapped = false;
            if (auto* player = samplePlayerForRender())
                result = renderSamplePlayer (*player,
                                             *data,
                                             frequency,
                                             sampleRate,
                                             tablePosition,
                                             velocity,
                                             note,
                                             { settings.tail.phaseLock, settings.tail.overrideActive },
                                             0.0,
                                             false,
                                             false);
        }

        if (vectorSample || lumenSampleSource)
        {
            // These sources also publish their sample as the last output, and the wrap flag is
            // cleared again because the zone instrument branch does not clear it here.
            lastOutput = lastOutputCopy = result;
            cycleWrapped = false;
        }
        return result;
    }

    if (head.tableMode)
        return renderTableMode (tablePosition, phaseOffset);

    // Feedback must leave the plain road because renderWavetable does not fill the ring. An amount
    // up to 1e-6 counts as no warp, except for mode 9, which takes the warped road even at 0.
    const bool plain = !head.selfFeedback && drift == 0.0f && driftTarget == 0.0f && secondWarpMode == 0 &&
                       (warpMode == 0 || (warpAmount <= 1.0e-6f && warpMode != 9));

    if (plain)
        return renderWavetable (tablePosition, phaseOffset);

    return renderWarpedWavetable (tablePosition, phaseOffset, warpMode, warpAmount, secondWarpMode, secondWarpAmount);
}

void OscillatorUnit::designFinishFilter (float cutoffHz, float resonance) noexcept
{
    const auto maximum = static_cast<float> (finishMaximumCutoffFraction * sampleRate);
    float fc = cutoffHz;
    if (fc > maximum)
        fc = maximum;
    // The negated comparison also turns NaN into the minimum. The floor comes after the cap, so it
    // wins if the two ever cross; at 48000 Hz the range is 10 to 19200 Hz.
    if (!(fc >= finishMinimumCutoffHz))
        fc = finishMinimumCutoffHz;

    // The limited cutoff is compared, so requests beyond a limit that land on the same value skip
    // the tangent.
    if (fc == finish.cachedCutoff && resonance == finish.cachedResonance)
        return;

    finish.cachedCutoff = fc;
    finish.cachedResonance = resonance;
    const auto g = static_cast<float> (std::tan (std::numbers::pi * static_cast<double> (fc) / sampleRate));
    finish.kd = 2.0f - 1.65f * resonance;
    // These are the coefficients of a state-variable filter. At a quarter of the sample rate and
    // zero resonance, g is 1 and kd is 2, so a1, a2 and a3 are all 0.25.
    finish.a1 = 1.0f / (1.0f + g * (g + finish.kd));
    finish.a2 = finish.a1 * g;
    finish.a3 = finish.a2 * g;
}

float OscillatorUnit::applySourceFinish (float x, double increment, float* side) noexcept
{
    // The modelled engines finish through their rows (ModelEngineTable.cpp).
    if (engineId() != 0)
        return finishModelledSample (x, increment);

    // At neutral the sample passes untouched and no filter state moves. Control A alone keeps the
    // stage running: colour then returns its input and the DC blocker still works on the bent
    // wave.
    if (character == neutralCharacter && smoothedControlA == 0.0f && smoothedControlB == 0.0f)
        return x;

    if (finishDesignDue (finish))
    {
        const double f0 = increment * sampleRate;
        // The cutoff follows the pitch: an increment worth 440 Hz gives 880 Hz, or 1320 Hz once
        // control B is above zero.
        const double multiple = smoothedControlB > 0.0f ? 3.0 : 2.0;
        designFinishFilter (static_cast<float> (multiple * f0), 0.8f * smoothedControlB);
    }

    const FinishTick t = tickFinishFilter (finish, x, finish.c1, finish.c2);
    const float out = colour (finish, x, t, character, smoothedControlB);

    if (side != nullptr)
    {
        // The side channel shares the coefficients but has its own filter and DC memories, so
        // neither channel's history leaks into the other.
        const FinishTick ts = tickFinishFilter (finish, *side, finish.sideC1, finish.sideC2);
        *side = blockDc (colour (finish, *side, ts, character, smoothedControlB), finish.sideZ, finish.dcCoefficient);
    }

    return blockDc (out, finish.z, finish.dcCoefficient);
}

// Runs the unit's colour on a signal whose memory the caller keeps: state must hold three floats,
// two for the filter and one for the DC blocker. Coefficients are used as last designed, and there
// is no bypass at neutral.
float applyColourStage (const OscillatorUnit& unit, float x, float* state) noexcept
{
    const auto& f = unit.finish;
    const FinishTick t = tickFinishFilter (f, x, state[0], state[1]);
    return blockDc (colour (f, x, t, unit.character, unit.smoothedControlB), state[2], f.dcCoefficient);
}

} // namespace velmor
