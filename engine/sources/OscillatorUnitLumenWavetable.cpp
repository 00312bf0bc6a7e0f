#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/WaveCircuitDesign.h"
#include "engine/sources/WaveCircuitRunForms.h"
#include "engine/sources/WaveCircuitRuns.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// The Lumen wavetable source: the Wave Circuit design played on the Lumen
// state's own bank copy and live controls. Unlike table mode it works its
// pitch out only when the note, the frequency or a pitch control changed,
// can smooth its four gains over 2 ms, can restart the carrier at each wrap
// of its modulator, has a 2 Hz coupling stage and the asymmetric fold law.
// Renders a sample for the unit's dispatcher or a block for renderBlock;
// allocation-free.

namespace velmor
{

namespace
{

using namespace wavecircuit;

constexpr int noteCentre = 60;
constexpr int referenceNote = 69;
constexpr double referenceHz = 440.0;
/** Below this a level control is off in the direct mixer. */
constexpr float levelFloor = 1.0e-6f;
/** From this SOURCE LEVEL on the direct mixer passes the wave at unity. */
constexpr float unitySourceLevel = 0.99999f;
/** A smoothed noise gain above this keeps the noise running while it fades. */
constexpr double audibleNoiseGain = 1.0e-9;
/** A modulator phase this close to 1 counts as a wrap. */
constexpr double wrapThreshold = 0.999999999999;

enum SmoothedGain : size_t
{
    sourceSlot = 0,
    noiseSlot = 1,
    modulatorSlot = 2,
    mixerSlot = 3,
};

/** The key factor and the modulator's frequency (Hz when it tracks, else a
    ratio of the carrier) for the state's note and live controls. */
void retuneModulator (LumenWavetableState& s) noexcept
{
    const auto& c = s.controls;
    const auto v = [&c] (Control k) { return static_cast<double> (c[k]); };
    const bool hasNote = s.note >= 0;
    const int n = hasNote ? s.note : noteCentre;
    s.keyRatio =
        std::exp2 (((1.0 - v (keyFollow) / 100.0) * static_cast<double> (noteCentre - n) + v (tuneOffset)) / 12.0);

    const int tuning = rounded (c[modTuning]);
    const double detune = v (modCoarse) + v (modFine) / 100.0;
    s.fixedHzModulator = (tuning == tuningNote && hasNote) || tuning == tuningHz;
    if (tuning == tuningHz)
        s.modulatorValue = v (modHz);
    else if (tuning == tuningNote && hasNote)
        s.modulatorValue = referenceHz * std::exp2 ((static_cast<double> (n - referenceNote) + detune) / 12.0);
    else if (tuning == tuningRatio)
        s.modulatorValue = v (modRatio);
    else
        s.modulatorValue = std::exp2 (detune / 12.0);
}

} // namespace

float OscillatorUnit::renderLumenWavetable (float tablePosition, double phaseOffset) noexcept
{
    float y = 0.0f;
    renderLumenWavetableRun (*this, &y, 1, tablePosition, phaseOffset);
    return y;
}

namespace
{

/** The run's steps, inlined into each of its forms (WaveCircuitRunForms.h). */
[[gnu::always_inline]] inline void renderLumenWavetableRunSteps (
    OscillatorUnit& unit, float* out, int frames, float tablePosition, double phaseOffset) noexcept
{
    if (frames <= 0)
        return;
    if (unit.bank == nullptr || unit.bank->sampleData != nullptr)
    {
        std::fill_n (out, frames, 0.0f);
        return;
    }

    auto& s = unit.lumenWavetableState;
    const auto& head = unit.settings.head;

    // The option bytes: a change of the gain smoothing starts it at the targets,
    // a change of the coupling stage starts it clear.
    if (head.lumenWavetableOption != s.gainSmoothing)
    {
        s.gainSmoothing = head.lumenWavetableOption;
        s.smoothedGains = { s.sourceGain, s.noiseGain, s.modulatorGain, s.mixerGain };
    }
    s.resetOnModulator = head.wavetableOptions[wavetableoption::resetOnModulator];
    if (head.wavetableOptions[wavetableoption::dcRemoval] != s.dcRemoval)
    {
        s.dcRemoval = head.wavetableOptions[wavetableoption::dcRemoval];
        s.dcRemovalInput = s.dcRemovalOutput = 0.0;
    }
    s.asymmetricFold = head.wavetableOptions[wavetableoption::asymmetricFold];
    s.liveInput = unit.waveCircuit.liveModulationInput;

    // Pitch bookkeeping: a new note retunes everything, a new frequency the carrier.
    if (unit.note != s.note)
    {
        s.note = unit.note;
        s.retuneCarrier = s.retuneModulator = true;
    }
    else if (std::bit_cast<uint64_t> (unit.frequency) != std::bit_cast<uint64_t> (s.frequency))
        s.retuneCarrier = true;
    s.frequency = unit.frequency;

    if (s.bank == nullptr || s.bank->sampleData != nullptr)
    {
        for (int k = 0; k < frames; ++k)
            unit.phase = frac (unit.phase);
        unit.lastOutput = 0.0f;
        std::fill_n (out, frames, 0.0f);
        return;
    }

    const double fs = s.sampleRate;
    if (s.retuneCarrier || s.retuneModulator)
    {
        if (s.retuneModulator)
            retuneModulator (s);
        s.updateModulatorPitch();
        s.retuneCarrier = s.retuneModulator = false;
    }

    // What the block holds: the controls, the gains, the modulator's step
    // and the frames read at the table position.
    const auto& c = s.controls;
    const auto v = [&c] (Control k) { return static_cast<double> (c[k]); };
    const bool smoothing = s.gainSmoothing;
    const auto smoothingK = static_cast<double> (s.smoothingCoefficient);
    const std::array<double, 4> targets{ s.sourceGain, s.noiseGain, s.modulatorGain, s.mixerGain };
    const int type = s.modType;
    const ModulatorRun modulator = makeModulatorRun (c,
                                                     s.liveInput,
                                                     s.modWave,
                                                     type,
                                                     s.noiseModulationDepth,
                                                     static_cast<double> (s.noiseLowpassCoefficient),
                                                     static_cast<double> (s.noiseLowpassGain),
                                                     s.fmDepthHz);
    const bool noiseControls = c[noiseMod] > 0.0f || c[noiseLevel] > 0.0f;
    const double carrier = s.carrierFrequency;
    const double fm = v (freqMod);
    const WavetableBank& bank = *s.bank;
    const FrameSelection selection =
        locateBankFrames (bank, s.modulatorBandLevel, readTablePosition (c, tablePosition, bank.frameCount()));
    const int foldShapeIndex = rounded (c[foldShape]);
    const CarrierShaper shaper (c);
    const bool asymmetric = s.asymmetricFold && foldShapeIndex == 0;
    const bool scaledSource = c[sourceLevel] < unitySourceLevel;
    const bool noiseHeard = c[noiseLevel] > levelFloor;
    const bool modulatorHeard = c[modLevel] > levelFloor;
    const bool dcRemoval = s.dcRemoval;
    const auto dcRemovalA = static_cast<double> (s.dcRemovalCoefficient);
    const bool dcCutOn = c[dcCut] > 0.0f;
    const double dcA = s.dcCoefficient;
    const bool resetOnModulator = s.resetOnModulator;
    const double d = s.modulatorIncrement;

    // Where nothing reads the modulator's value (no noise, no modulation by
    // it, no smoothed mix, the modulator not heard), its wave is left unread
    // and 0 stands in: each product with it is a zero, which changes nothing.
    const bool readsModulator = noiseControls || smoothing || modulatorHeard || !shaper.ignoresModulator() ||
                                !modulator.frequencyIgnoresModulator (carrier) ||
                                (type == amplitudeModulation && fm != 0.0);

    // The state the samples carry, on locals.
    double carrierPhaseSource = unit.phase;
    double start = s.randomStart;
    bool wrapped = s.wrapped;
    uint32_t random = s.randomState;
    double lowpass = s.noiseLowpass;
    double previousWhite = s.previousWhite;
    std::array<double, 4> g = s.smoothedGains;
    DcHighPass removal{ s.dcRemovalInput, s.dcRemovalOutput };
    DcHighPass cut[2]{ { s.dcCutInput[0], s.dcCutOutput[0] }, { s.dcCutInput[1], s.dcCutOutput[1] } };
    double preLevel = 0.0;
    double result = 0.0;

    for (int k = 0; k < frames; ++k)
    {
        const double carrierPhase = frac (carrierPhaseSource);
        if (smoothing)
            for (size_t slot = 0; slot < g.size(); ++slot)
                g[slot] += (targets[slot] - g[slot]) * smoothingK;

        // The noise keeps running while its smoothed gain fades.
        double m = readsModulator ? modulator.modulator (start) : 0.0;
        double o = 0.0;
        if (noiseControls || (smoothing && g[noiseSlot] > audibleNoiseGain))
            o = modulator.noise (random, lowpass, previousWhite, m);
        const double e = modulator.frequency (carrier, m);

        const auto shaped = shaper (carrierPhase, phaseOffset, m);
        const double foldDepth = shaped.foldDepth;
        const double j = std::clamp (e / fs, -maximumStep, maximumStep);

        double y = readSelectedFrames (selection, shaped.phase);
        y = asymmetric ? foldAsymmetric (y, foldDepth) : foldSine (y, foldDepth, foldShapeIndex);
        if (type == amplitudeModulation)
            y *= fm * m + (1.0 - fm);

        double sample = 0.0;
        if (smoothing)
            sample = o * g[noiseSlot] + m * g[modulatorSlot] + y * g[sourceSlot];
        else
        {
            sample = scaledSource ? y * targets[sourceSlot] : y;
            if (noiseHeard)
                sample += o * targets[noiseSlot];
            if (modulatorHeard)
                sample += m * targets[modulatorSlot];
        }

        if (dcRemoval)
            sample = removal.run (sample, dcRemovalA);

        preLevel = sample;
        sample *= smoothing ? g[mixerSlot] : targets[mixerSlot];

        if (dcCutOn)
            for (auto& stage : cut)
                sample = stage.run (sample, dcA);

        // Advance from the unshaped phase; "Reset: Modulator" restarts the carrier
        // at the modulator's wrap with the part of the sample after it.
        double next = frac (carrierPhase + j);
        const double reached = start + d;
        if (resetOnModulator && d > 0.0 && reached >= wrapThreshold)
        {
            next = frac (j * std::clamp ((reached - 1.0) / d, 0.0, 1.0));
            const double wrappedPhase = frac (reached);
            start = wrappedPhase > wrapThreshold ? 0.0 : wrappedPhase;
        }
        else
            start = frac (reached);

        wrapped = j >= 0.0 ? next < j : next > j + 1.0;
        carrierPhaseSource = next;
        result = sample;
        out[k] = static_cast<float> (sample);
    }

    s.randomStart = start;
    s.randomState = random;
    s.noiseLowpass = lowpass;
    s.previousWhite = previousWhite;
    s.smoothedGains = g;
    s.dcRemovalInput = removal.x1;
    s.dcRemovalOutput = removal.y1;
    for (size_t stage = 0; stage < 2; ++stage)
    {
        s.dcCutInput[stage] = cut[stage].x1;
        s.dcCutOutput[stage] = cut[stage].y1;
    }
    s.wrapped = wrapped;
    s.phase = carrierPhaseSource;
    s.preLevelOutput = static_cast<float> (preLevel);
    s.output = static_cast<float> (result);

    unit.cycleWrapped = s.wrapped;
    unit.phase = carrierPhaseSource;
    unit.lastOutput = s.output;
    unit.preMixerOutput = s.preLevelOutput;
}

} // namespace

void renderLumenWavetableRunBaseline (
    OscillatorUnit& unit, float* out, int frames, float tablePosition, double phaseOffset) noexcept
{
    runBaseline<renderLumenWavetableRunSteps> (unit, out, frames, tablePosition, phaseOffset);
}

void renderLumenWavetableRun (
    OscillatorUnit& unit, float* out, int frames, float tablePosition, double phaseOffset) noexcept
{
    runWidest<renderLumenWavetableRunSteps> (unit, out, frames, tablePosition, phaseOffset);
}

} // namespace velmor
