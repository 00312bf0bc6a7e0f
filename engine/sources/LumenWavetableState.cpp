/*
 * Turns the wavetable oscillator's control values into the gains, depths, filter coefficients and
 * modulator pitch held in its state. A rate change rederives all gains and coefficients, while a
 * control change recomputes only what depends on the controls that moved. Pitch goes another way:
 * a changed pitch control just raises retune flags, and the increment is worked out in a separate
 * step from the key ratio, frequency and modulator value. A restart copies the current gains, so
 * controls have to be applied before it.
 */
#include "engine/sources/LumenWavetableState.h"

#include "engine/sources/SourceReaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace velmor
{

namespace
{

constexpr double minimumRate = 1000.0;
constexpr double fmDepthScaleHz = 4000.0;
constexpr uint32_t generatorSalt = 0x72e51a29u;
constexpr double dcRemovalHz = 2.0;
constexpr double noiseLowpassHz = 150.0;

float control (const LumenWavetableState::Controls& c, WaveCircuitControl which) noexcept
{
    return c[static_cast<size_t> (waveCircuitIndex (which))];
}

// Compares bit patterns, not values: a NaN equals an identical NaN, and 0.0 differs from -0.0.
bool changed (const LumenWavetableState::Controls& a,
              const LumenWavetableState::Controls& b,
              WaveCircuitControl which) noexcept
{
    const auto i = static_cast<size_t> (waveCircuitIndex (which));
    return std::memcmp (&a[i], &b[i], sizeof (float)) != 0;
}

// Exponential law through zero: at fmRange 1, freqMod 0 gives 0 Hz, 0.5 about 477 Hz and 1 the
// full 4000 Hz. Using expm1 keeps precision near zero.
double fmDepth (float freqMod, float fmRange) noexcept
{
    return std::expm1 (4.0 * freqMod) * fmDepthScaleHz * fmRange / std::expm1 (4.0);
}

double noiseModDepth (float v) noexcept
{
    return std::expm1 (4.0 * v) / std::expm1 (4.0);
}

} // namespace

void LumenWavetableState::prepare (double rate) noexcept
{
    sampleRate = std::max (rate, minimumRate);
    // One-pole step for a 2 ms time constant; at 48 kHz it is 1 - exp(-1/96), about 0.0104 per
    // sample.
    smoothingCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.002 * sampleRate)));
    dcRemovalCoefficient = static_cast<float> (std::exp (-2.0 * std::numbers::pi * dcRemovalHz / sampleRate));
    const double d = 1.0 - std::exp (-2.0 * std::numbers::pi * noiseLowpassHz / sampleRate);
    noiseLowpassCoefficient = static_cast<float> (d);
    // A one-pole low-pass with step d scales the variance of white noise by d / (2 - d); this gain
    // is the inverse root, restoring the level at any rate.
    noiseLowpassGain = static_cast<float> (std::sqrt ((2.0 - d) / d));
    deriveAll();
    setDcCoefficient (control (controls, WaveCircuitControl::dcCut));
    retuneCarrier = retuneModulator = true;
}

void LumenWavetableState::deriveAll() noexcept
{
    sourceGain = levelLawA (control (controls, WaveCircuitControl::sourceLevel));
    noiseGain = levelLawA (control (controls, WaveCircuitControl::noiseLevel));
    modulatorGain = levelLawA (control (controls, WaveCircuitControl::modLevel));
    mixerGain = levelLawB (control (controls, WaveCircuitControl::mixerLevel));
    fmDepthHz =
        fmDepth (control (controls, WaveCircuitControl::freqMod), control (controls, WaveCircuitControl::fmRange));
    noiseModulationDepth = noiseModDepth (control (controls, WaveCircuitControl::noiseMod));
    modWave = static_cast<int32_t> (std::lround (control (controls, WaveCircuitControl::modWave)));
    modType = static_cast<int32_t> (std::lround (control (controls, WaveCircuitControl::modType)));
}

// Needs sampleRate set first. A cut of 0 gives a coefficient of exactly 1; 20 at 48 kHz gives
// about 0.9974.
void LumenWavetableState::setDcCoefficient (float dcCut) noexcept
{
    lastDcCut = dcCut;
    dcCoefficient = std::exp (-2.0 * std::numbers::pi * static_cast<double> (dcCut) / sampleRate);
}

void LumenWavetableState::applyControls (const Controls& requested) noexcept
{
    if (std::memcmp (requested.data(), controls.data(), sizeof (Controls)) == 0)
        return;

    using C = WaveCircuitControl;

    if (changed (requested, controls, C::sourceLevel))
        sourceGain = levelLawA (control (requested, C::sourceLevel));
    if (changed (requested, controls, C::noiseLevel))
        noiseGain = levelLawA (control (requested, C::noiseLevel));
    if (changed (requested, controls, C::modLevel))
        modulatorGain = levelLawA (control (requested, C::modLevel));
    if (changed (requested, controls, C::mixerLevel))
        mixerGain = levelLawB (control (requested, C::mixerLevel));
    // The depth is a product of both controls, so a change in either one recomputes it.
    if (changed (requested, controls, C::freqMod) || changed (requested, controls, C::fmRange))
        fmDepthHz = fmDepth (control (requested, C::freqMod), control (requested, C::fmRange));
    if (changed (requested, controls, C::noiseMod))
        noiseModulationDepth = noiseModDepth (control (requested, C::noiseMod));

    modWave = static_cast<int32_t> (std::lround (control (requested, C::modWave)));
    modType = static_cast<int32_t> (std::lround (control (requested, C::modType)));

    // The flags are only raised here, never lowered, so a pending retune survives later calls that
    // leave pitch alone.
    for (const auto pitchControl :
         { C::keyFollow, C::tuneOffset, C::modTuning, C::modHz, C::modRatio, C::modCoarse, C::modFine })
        if (changed (requested, controls, pitchControl))
            retuneCarrier = retuneModulator = true;

    // Has to follow every comparison above, since they need the old values.
    controls = requested;

    if (control (controls, C::dcCut) != lastDcCut)
        setDcCoefficient (control (controls, C::dcCut));
}

void LumenWavetableState::updateModulatorPitch() noexcept
{
    constexpr double maximumIncrement = 0.49;
    carrierFrequency = keyRatio * frequency;
    // As a ratio, 2.0 on a 440 Hz carrier gives 880 Hz, an increment of about 0.02 at 44.1 kHz.
    const double hz = fixedHzModulator ? modulatorValue : modulatorValue * carrierFrequency;
    modulatorIncrement = std::clamp (hz / sampleRate, 0.0, maximumIncrement);
    const double c = std::abs (carrierFrequency);
    modulatorBandLevel = bank != nullptr && c > 0.0 && sampleRate > 0.0 ? bandLevelForFrequency (c, sampleRate) : 0;
}

void LumenWavetableState::restart (double startPhase, uint32_t seedIndex) noexcept
{
    // Wraps into one cycle, negatives included: -0.25 becomes 0.75.
    phase = startPhase - std::floor (startPhase);
    randomStart = phase;
    auxiliaryWord = 0;
    randomState = hashUnit (seedIndex, generatorSalt);
    // Starting at the targets keeps a new note from gliding in from the previous note's gains.
    smoothedGains = { sourceGain, noiseGain, modulatorGain, mixerGain };
    noiseLowpass = previousWhite = 0.0;
    dcRemovalInput = dcRemovalOutput = 0.0;
    dcCutInput = {};
    dcCutOutput = {};
    preLevelOutput = output = 0.0f;
    wrapped = false;
}

} // namespace velmor
