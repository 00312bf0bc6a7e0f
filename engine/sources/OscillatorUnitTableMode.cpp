#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/WaveCircuitDesign.h"
#include "engine/sources/WaveCircuitRunForms.h"
#include "engine/sources/WaveCircuitRuns.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// The Wave Circuit design in table mode: a wavetable carrier on the unit's
// own bank driven by the built-in modulator (phase, linear or exponential
// frequency, or amplitude modulation), the phase shapes, the pulse-width
// warp, the sine fold, the noise with its tone, the level mixer and the DC
// CUT stages, with the pitch worked out once per call (a sample or a block).

namespace velmor
{

namespace
{

using namespace wavecircuit;

constexpr int noteCentre = 60;
constexpr int referenceNote = 69;
constexpr double referenceHz = 440.0;

} // namespace

float OscillatorUnit::renderTableMode (float tablePosition, double phaseOffset) noexcept
{
    float y = 0.0f;
    renderTableModeRun (*this, &y, 1, tablePosition, phaseOffset);
    return y;
}

namespace
{

/** The run's steps, inlined into each of its forms (WaveCircuitRunForms.h). */
[[gnu::always_inline]] inline void
renderTableModeRunSteps (OscillatorUnit& unit, float* out, int frames, float tablePosition, double phaseOffset) noexcept
{
    if (frames <= 0)
        return;
    if (unit.bank == nullptr)
    {
        std::fill_n (out, frames, 0.0f);
        return;
    }

    const WavetableBank& bank = *unit.bank;
    const auto& c = unit.settings.waveCircuitControls;
    const auto v = [&c] (Control k) { return static_cast<double> (c[k]); };
    const double fs = unit.sampleRate;

    // Pitch: the key-followed carrier and the modulator in Hz.
    const int note = unit.note;
    const int n = note < 0 ? noteCentre : note;
    const double keyFactor =
        std::exp2 (((1.0 - v (keyFollow) / 100.0) * static_cast<double> (noteCentre - n) + v (tuneOffset)) / 12.0);
    const double carrier = unit.frequency * keyFactor;
    const double detune = v (modCoarse) + v (modFine) / 100.0;
    double modulatorHz = carrier * std::exp2 (detune / 12.0);
    switch (rounded (c[modTuning]))
    {
        case tuningHz:
            modulatorHz = v (modHz);
            break;
        case tuningNote:
            if (note >= 0)
                modulatorHz = referenceHz * std::exp2 ((detune + static_cast<double> (note - referenceNote)) / 12.0);
            break;
        case tuningRatio:
            modulatorHz = v (modRatio) * carrier;
            break;
        default:
            break;
    }
    const double modulatorStep = std::min (modulatorHz, maximumStep * fs) / fs;

    // What the block holds: the modulator's source and wave, the noise, the
    // modulation type, the table position and the mixer.
    const int type = rounded (c[modType]);
    const ModulatorRun modulator = makeModulatorRun (c,
                                                     unit.waveCircuit.liveModulationInput,
                                                     rounded (c[modWave]),
                                                     type,
                                                     unit.tableNoiseModWeight,
                                                     static_cast<double> (unit.modelledCoefficient),
                                                     static_cast<double> (unit.modelledCoefficientRoot),
                                                     unit.tableFmDepthHz);
    const bool noiseOn = c[noiseMod] > 0.0f || c[noiseLevel] > 0.0f;
    const double fm = v (freqMod);
    const int shape = rounded (c[foldShape]);
    const CarrierShaper shaper (c);
    const double phaseModWidening = 8.0 * v (phaseMod);
    const double fmWidening = modulator.fmDepthHz / std::max (std::abs (carrier), 1.0);
    const double widestHz = maximumStep * fs;
    const float position = readTablePosition (c, tablePosition, bank.frameCount());
    const double sourceGain = unit.tableSourceGain;
    const double mixerNoiseGain = unit.tableNoiseGain;
    const double modulatorGain = unit.tableModulatorGain;
    const double mixerGain = unit.tableMixerGain;
    const bool dcCutOn = c[dcCut] > 0.0f;
    const double dcA = unit.tableDcCoefficient;

    // The state the samples carry, on locals.
    auto& w = unit.waveCircuit;
    double carrierPhase = unit.phase;
    double start = unit.tableModeStartPhase;
    bool wrapped = unit.cycleWrapped;
    uint32_t random = unit.randomState;
    double lowpass = w.noiseLowpass;
    double previousWhite = w.previousWhite;
    DcHighPass dc[2]{ { w.dcInput[0], w.dcOutput[0] }, { w.dcInput[1], w.dcOutput[1] } };
    double mixed = 0.0;
    double result = 0.0;

    // The frames around the position stand while the band level does; once
    // the read moves (under FM), its level comes from comparisons.
    int32_t level = -1;
    FrameSelection selection{};
    double lastWidened = 0.0;
    BandLevelSearch levels (fs);

    // Where nothing reads the modulator's value (no noise, no modulation by
    // it, MOD LEVEL 0), its wave is left unread and 0 stands in: each
    // product with it is a zero then, which leaves every sum it joins as it
    // is (the mixer's other terms never sum to -0 while the noise gain is
    // not negative).
    const bool readsModulator =
        noiseOn || !shaper.ignoresModulator() || !modulator.frequencyIgnoresModulator (carrier) ||
        (type == amplitudeModulation && fm != 0.0) || modulatorGain != 0.0 || std::signbit (mixerNoiseGain);

    // A sample's mix, DC CUT and advance, once its wave y, noise o and
    // modulator m are known and the carrier steps by j.
    const auto emit = [&] (int k, double y, double o, double m, double j) noexcept
    {
        mixed = y * sourceGain + o * mixerNoiseGain + m * modulatorGain;
        double sample = mixed * mixerGain;
        if (dcCutOn)
            for (auto& stage : dc)
                sample = stage.run (sample, dcA);

        // Advance: the carrier by J, the modulator by its own frequency.
        carrierPhase = frac (carrierPhase + j);
        wrapped = j >= 0.0 ? carrierPhase < j : carrierPhase > j + 1.0;
        start = frac (start + modulatorStep);
        result = sample;
        out[k] = static_cast<float> (sample);
    };

    if (!readsModulator)
    {
        // With the modulator at 0 the frequency, the skew, the fold depth and
        // so the band level and frames hold for the run: worked out once, from
        // the same expressions a sample would use.
        const double e = modulator.frequency (carrier, 0.0);
        const double j = std::clamp (e / fs, -maximumStep, maximumStep);
        const auto held = shaper (carrierPhase, phaseOffset, 0.0);
        const double widened = std::min (
            std::abs (e) * (phaseModWidening + 2.0 * held.foldDepth + 1.0 + fmWidening + 3.0 * held.skew), widestHz);
        selection = locateBankFrames (bank, bandLevelAt (widened, fs), position);
        const double amplitude = fm * 0.0 + (1.0 - fm);
        for (int k = 0; k < frames; ++k)
        {
            double y = readSelectedFrames (selection, shaper (carrierPhase, phaseOffset, 0.0).phase);
            y = foldSine (y, held.foldDepth, shape);
            if (type == amplitudeModulation)
                y *= amplitude;
            emit (k, y, 0.0, 0.0, j);
        }
    }
    else
    {
        for (int k = 0; k < frames; ++k)
        {
            double m = modulator.modulator (start);
            double o = 0.0;
            if (noiseOn)
                o = modulator.noise (random, lowpass, previousWhite, m);
            const double e = modulator.frequency (carrier, m);

            const auto [g, skew, foldDepth] = shaper (carrierPhase, phaseOffset, m);
            const double j = std::clamp (e / fs, -maximumStep, maximumStep);

            // The band level of the frequency that the modulation widens the carrier to.
            const double widened = std::min (
                std::abs (e) * (phaseModWidening + 2.0 * foldDepth + 1.0 + fmWidening + 3.0 * skew), widestHz);
            if (level < 0 || std::bit_cast<uint64_t> (widened) != std::bit_cast<uint64_t> (lastWidened))
            {
                lastWidened = widened;
                const int32_t wanted = level < 0 ? bandLevelAt (widened, fs) : levels.levelOf (widened);
                if (wanted != level)
                {
                    level = wanted;
                    selection = locateBankFrames (bank, level, position);
                }
            }
            double y = readSelectedFrames (selection, g);

            y = foldSine (y, foldDepth, shape);
            if (type == amplitudeModulation)
                y *= fm * m + (1.0 - fm);
            emit (k, y, o, m, j);
        }
    }

    unit.phase = carrierPhase;
    unit.cycleWrapped = wrapped;
    unit.tableModeStartPhase = start;
    unit.randomState = random;
    w.noiseLowpass = lowpass;
    w.previousWhite = previousWhite;
    for (size_t stage = 0; stage < 2; ++stage)
    {
        w.dcInput[stage] = dc[stage].x1;
        w.dcOutput[stage] = dc[stage].y1;
    }
    unit.preMixerOutput = static_cast<float> (mixed);
    unit.lastOutput = static_cast<float> (result);
}

} // namespace

void renderTableModeRunBaseline (
    OscillatorUnit& unit, float* out, int frames, float tablePosition, double phaseOffset) noexcept
{
    runBaseline<renderTableModeRunSteps> (unit, out, frames, tablePosition, phaseOffset);
}

void renderTableModeRun (OscillatorUnit& unit, float* out, int frames, float tablePosition, double phaseOffset) noexcept
{
    runWidest<renderTableModeRunSteps> (unit, out, frames, tablePosition, phaseOffset);
}

} // namespace velmor
