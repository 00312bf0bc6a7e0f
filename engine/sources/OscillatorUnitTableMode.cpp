#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/WaveCircuitDesign.h"

#include <algorithm>
#include <cmath>

// The Wave Circuit design in table mode: a wavetable carrier on the unit's
// own bank driven by the built-in modulator (phase, linear or exponential
// frequency, or amplitude modulation), the phase shapes, the pulse-width
// warp, the sine fold, the noise with its tone, the level mixer and the DC
// CUT stages, with the pitch worked out every sample.

namespace velmor
{

namespace
{

using namespace wavecircuit;

constexpr int noteCentre = 60;
constexpr int referenceNote = 69;
constexpr double referenceHz = 440.0;
constexpr double exponentLimit = 10.0;

} // namespace

float OscillatorUnit::renderTableMode (float tablePosition, double phaseOffset) noexcept
{
    if (bank == nullptr)
        return 0.0f;

    const auto& c = settings.waveCircuitControls;
    const auto v = [&c] (Control k) { return static_cast<double> (c[k]); };
    const double fs = sampleRate;

    // Pitch: the key-followed carrier and the modulator in Hz.
    const int n = note < 0 ? noteCentre : note;
    const double keyFactor =
        std::exp2 (((1.0 - v (keyFollow) / 100.0) * static_cast<double> (noteCentre - n) + v (tuneOffset)) / 12.0);
    const double carrier = frequency * keyFactor;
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

    // The modulator, or the live input in its place.
    const bool liveInput = c[modInput] >= 0.5f;
    double x = tableModeStartPhase;
    if (c[modPhase] != 0.0f)
        x = frac (x + v (modPhase) / 360.0);
    double m = liveInput ? boundedLiveInput (waveCircuit.liveModulationInput) : modulatorWave (x, rounded (c[modWave]));

    // Noise, toned darker below 0 and brighter above.
    double o = 0.0;
    if (c[noiseMod] > 0.0f || c[noiseLevel] > 0.0f)
    {
        auto& w = waveCircuit;
        o = tonedNoise (randomState,
                        w.noiseLowpass,
                        w.previousWhite,
                        static_cast<double> (modelledCoefficient),
                        static_cast<double> (modelledCoefficientRoot),
                        v (noiseTone));
        if (c[noiseMod] > 0.0f && !liveInput)
            m += (o - m) * tableNoiseModWeight;
    }

    // The carrier's frequency under the modulation type.
    const int type = rounded (c[modType]);
    const double fm = v (freqMod);
    double e = carrier;
    if (type == linearFm)
        e = carrier + m * tableFmDepthHz;
    else if (type == exponentialFm)
        e = carrier * std::exp2 (std::clamp (4.4 * fm * fm * m, -exponentLimit, exponentLimit));

    const auto [g, skew, foldDepth] = shapeCarrier (c, phase, phaseOffset, m);
    const double j = std::clamp (e / fs, -maximumStep, maximumStep);
    const float position = readTablePosition (c, tablePosition, bank->frameCount());

    // The band level of the frequency that the modulation widens the carrier to.
    const double widened = std::min (std::abs (e) * (8.0 * v (phaseMod) + 2.0 * foldDepth + 1.0 +
                                                     tableFmDepthHz / std::max (std::abs (carrier), 1.0) + 3.0 * skew),
                                     maximumStep * fs);
    double y = readBankFrameInterpolated (*bank, bandLevelAt (widened, fs), g, position);

    y = foldSine (y, foldDepth, rounded (c[foldShape]));
    if (type == amplitudeModulation)
        y *= fm * m + (1.0 - fm);

    const double mixed = y * tableSourceGain + o * tableNoiseGain + m * tableModulatorGain;
    preMixerOutput = static_cast<float> (mixed);
    double out = mixed * tableMixerGain;
    if (c[dcCut] > 0.0f)
    {
        const double a = tableDcCoefficient;
        auto& w = waveCircuit;
        for (int stage = 0; stage < 2; ++stage)
        {
            DcHighPass hp{ w.dcInput[stage], w.dcOutput[stage] };
            out = hp.run (out, a);
            w.dcInput[stage] = hp.x1;
            w.dcOutput[stage] = hp.y1;
        }
    }

    // Advance: the carrier by J, the modulator by its own frequency.
    phase = frac (phase + j);
    cycleWrapped = j >= 0.0 ? phase < j : phase > j + 1.0;
    tableModeStartPhase = frac (tableModeStartPhase + std::min (modulatorHz, maximumStep * fs) / fs);
    lastOutput = static_cast<float> (out);
    return lastOutput;
}

} // namespace velmor
