#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/WaveCircuitDesign.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// The Lumen wavetable source: the Wave Circuit design played on the Lumen
// state's own bank copy and live controls. Unlike table mode it works its
// pitch out only when the note, the frequency or a pitch control changed,
// can smooth its four gains over 2 ms, can restart the carrier at each wrap
// of its modulator, has a 2 Hz coupling stage and the asymmetric fold law.
// Called once per sample by the unit's dispatcher; allocation-free.

namespace velmor
{

namespace
{

using namespace wavecircuit;

constexpr int noteCentre = 60;
constexpr int referenceNote = 69;
constexpr double referenceHz = 440.0;
constexpr double exponentLimit = 10.0;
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
    if (bank == nullptr || bank->sampleData != nullptr)
        return 0.0f;

    auto& s = lumenWavetableState;
    const auto& head = settings.head;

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
    s.liveInput = waveCircuit.liveModulationInput;

    // Pitch bookkeeping: a new note retunes everything, a new frequency the carrier.
    if (note != s.note)
    {
        s.note = note;
        s.retuneCarrier = s.retuneModulator = true;
    }
    else if (std::bit_cast<uint64_t> (frequency) != std::bit_cast<uint64_t> (s.frequency))
        s.retuneCarrier = true;
    s.frequency = frequency;

    const double carrierPhase = frac (phase);
    if (s.bank == nullptr || s.bank->sampleData != nullptr)
    {
        phase = carrierPhase;
        lastOutput = 0.0f;
        return 0.0f;
    }

    const double fs = s.sampleRate;
    if (s.retuneCarrier || s.retuneModulator)
    {
        if (s.retuneModulator)
            retuneModulator (s);
        s.updateModulatorPitch();
        s.retuneCarrier = s.retuneModulator = false;
    }

    auto& g = s.smoothedGains;
    if (s.gainSmoothing)
    {
        const auto k = static_cast<double> (s.smoothingCoefficient);
        g[sourceSlot] += (s.sourceGain - g[sourceSlot]) * k;
        g[noiseSlot] += (s.noiseGain - g[noiseSlot]) * k;
        g[modulatorSlot] += (s.modulatorGain - g[modulatorSlot]) * k;
        g[mixerSlot] += (s.mixerGain - g[mixerSlot]) * k;
    }

    const auto& c = s.controls;
    const auto v = [&c] (Control k) { return static_cast<double> (c[k]); };

    // The modulator, or the live input in its place.
    const bool liveInput = c[modInput] >= 0.5f;
    double x = s.randomStart;
    if (c[modPhase] != 0.0f)
        x = frac (x + v (modPhase) / 360.0);
    double m = liveInput ? boundedLiveInput (s.liveInput) : modulatorWave (x, s.modWave);

    // Noise, toned darker below 0 and brighter above; it keeps running while its smoothed gain fades.
    double o = 0.0;
    if (c[noiseMod] > 0.0f || c[noiseLevel] > 0.0f || (s.gainSmoothing && g[noiseSlot] > audibleNoiseGain))
    {
        o = tonedNoise (s.randomState,
                        s.noiseLowpass,
                        s.previousWhite,
                        static_cast<double> (s.noiseLowpassCoefficient),
                        static_cast<double> (s.noiseLowpassGain),
                        v (noiseTone));
        if (c[noiseMod] > 0.0f && !liveInput)
            m += (o - m) * s.noiseModulationDepth;
    }

    // The carrier's frequency under the modulation type.
    const double carrier = s.carrierFrequency;
    const double fm = v (freqMod);
    double e = carrier;
    if (s.modType == linearFm)
        e = carrier + m * s.fmDepthHz;
    else if (s.modType == exponentialFm)
        e = carrier * std::exp2 (std::clamp (4.4 * fm * fm * m, -exponentLimit, exponentLimit));

    const auto shaped = shapeCarrier (c, carrierPhase, phaseOffset, m);
    const double foldDepth = shaped.foldDepth;
    const double j = std::clamp (e / fs, -maximumStep, maximumStep);
    const float position = readTablePosition (c, tablePosition, s.bank->frameCount());

    double y = readBankFrameInterpolated (*s.bank, s.modulatorBandLevel, shaped.phase, position);

    const int foldShapeIndex = rounded (c[foldShape]);
    if (s.asymmetricFold && foldShapeIndex == 0)
        y = foldAsymmetric (y, foldDepth);
    else
        y = foldSine (y, foldDepth, foldShapeIndex);

    if (s.modType == amplitudeModulation)
        y *= fm * m + (1.0 - fm);

    double out = 0.0;
    if (s.gainSmoothing)
        out = o * g[noiseSlot] + m * g[modulatorSlot] + y * g[sourceSlot];
    else
    {
        out = c[sourceLevel] < unitySourceLevel ? y * s.sourceGain : y;
        if (c[noiseLevel] > levelFloor)
            out += o * s.noiseGain;
        if (c[modLevel] > levelFloor)
            out += m * s.modulatorGain;
    }

    if (s.dcRemoval)
    {
        DcHighPass hp{ s.dcRemovalInput, s.dcRemovalOutput };
        out = hp.run (out, static_cast<double> (s.dcRemovalCoefficient));
        s.dcRemovalInput = hp.x1;
        s.dcRemovalOutput = hp.y1;
    }

    const double preLevel = out;
    out *= s.gainSmoothing ? g[mixerSlot] : s.mixerGain;

    if (c[dcCut] > 0.0f)
        for (size_t stage = 0; stage < 2; ++stage)
        {
            DcHighPass hp{ s.dcCutInput[stage], s.dcCutOutput[stage] };
            out = hp.run (out, s.dcCoefficient);
            s.dcCutInput[stage] = hp.x1;
            s.dcCutOutput[stage] = hp.y1;
        }

    // Advance from the unshaped phase; "Reset: Modulator" restarts the carrier
    // at the modulator's wrap with the part of the sample after it.
    double next = frac (carrierPhase + j);
    const double d = s.modulatorIncrement;
    const double reached = s.randomStart + d;
    if (s.resetOnModulator && d > 0.0 && reached >= wrapThreshold)
    {
        next = frac (j * std::clamp ((reached - 1.0) / d, 0.0, 1.0));
        const double wrappedPhase = frac (reached);
        s.randomStart = wrappedPhase > wrapThreshold ? 0.0 : wrappedPhase;
    }
    else
        s.randomStart = frac (reached);

    s.wrapped = j >= 0.0 ? next < j : next > j + 1.0;
    s.phase = next;
    s.preLevelOutput = static_cast<float> (preLevel);
    s.output = static_cast<float> (out);

    cycleWrapped = s.wrapped;
    phase = next;
    lastOutput = s.output;
    preMixerOutput = s.preLevelOutput;
    return s.output;
}

} // namespace velmor
