#include "engine/voice/ExcitationStage.h"

#include "engine/sources/SourceReaders.h"
#include "engine/voice/VoiceBiquad.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr double twoPi = 6.283185307179586;
constexpr double maxFrequencyRatio = 0.45; ///< of the stage rate: the highest frequency any part reaches
constexpr double minFilterHz = 20.0;
constexpr double minBandPassHz = 10.0;
constexpr double phaseLimit = 1.0e6; ///< phases in cycles are kept below this by subtracting it
constexpr double a4Note = 69.0;
constexpr double middleC = 60.0;

// The struck bar: the fundamental and two inharmonic partials of a free bar,
// the upper ones decaying two and four times faster than the amplitude.
constexpr double barSecondRatio = 2.756;
constexpr double barThirdRatio = 5.404;
constexpr double barFundamentalLevel = 0.7;
constexpr double barSecondLevel = 0.2;
constexpr double barThirdLevel = 0.1;
constexpr double barSecondTimeScale = 0.0005; ///< of DECAY in ms: half the amplitude's time constant
constexpr double barThirdTimeScale = 0.00025; ///< a quarter of it

// The FM pair: a main carrier and a second one at 1.09 times its frequency,
// modulated at 1.37 times the modulator rate with half the index.
constexpr double fmMainLevel = 0.75;
constexpr double fmSecondLevel = 0.25;
constexpr double fmSecondCarrierRatio = 1.09;
constexpr double fmSecondModulatorRatio = 1.37;
constexpr double fmFadeWidth = 0.08; ///< of the rate: the band over which the fade mutes the FM sidebands

// The noise modes: the low-pass corner at a pitch offset of 0 and the five
// formant-like band-passes of colour 16.
constexpr double noiseLowPassHz = 24000.0;
constexpr double butterworthQ = 0.7071;
constexpr std::array<double, ExcitationStage::bandPassCount> bandPassHz{ 2400.0, 2800.0, 3400.0, 4300.0, 5700.0 };
constexpr float bandPassQ = 9.0f;
constexpr float bandPassSumGain = 0.5f;
constexpr int noiseFilterRefreshFrames = 32;
constexpr int stereoWhiteColour = 15;
constexpr int bandPassedColour = 16;
constexpr int lastCharacterColour = 14;
constexpr int firstCharacterColour = 3;

constexpr int fmImpactMode = 1;
constexpr int barMode = 2;
constexpr int decayingNoiseMode = 3;
constexpr int fmToneMode = 4;

ToneResponse toneResponseOf (float toneMode) noexcept
{
    const int m = static_cast<int> (std::lround (toneMode));
    return m == 1 ? ToneResponse::lowPass : m == 2 ? ToneResponse::highPass : ToneResponse::bandPass;
}

double semitoneRatio (double semitones) noexcept
{
    return std::exp2 (semitones / 12.0);
}

/** A per-frame decay factor for a time constant in seconds. */
double decayFactor (double seconds, double rate) noexcept
{
    return std::exp (-1.0 / (seconds * rate));
}

double wrapPhase (double phase) noexcept
{
    return phase > phaseLimit ? phase - phaseLimit : phase;
}

float sineOf (double cycles) noexcept
{
    return lookupSine (cycles);
}

} // namespace

void ExcitationStage::updateDecayFactors() noexcept
{
    const double rate = sampleRate;
    const double decayMs = controls[decay];
    decayFactors[amplitudeDecay] = decayFactor (decayMs / 1000.0, rate);
    decayFactors[dropDecay] = decayFactor (controls[dropTime] / 1000.0, rate);
    decayFactors[indexDecay] = decayFactor (controls[modDecay] / 1000.0, rate);
    decayFactors[secondPartialDecay] = decayFactor (decayMs * barSecondTimeScale, rate);
    decayFactors[thirdPartialDecay] = decayFactor (decayMs * barThirdTimeScale, rate);
}

void ExcitationStage::restart (uint32_t generatorSeed) noexcept
{
    time = 0.0;
    carrierPhase = modulatorPhase = 0.0;
    decays.fill (1.0);
    noise = {};
    noise.generatorState = generatorSeed;
    character.prepare (sampleRate);
    toneFilter.states = {};
    noiseLowPass.states = {};
    for (auto& section : noiseBandPasses)
        section.states = {};
    refreshCounter = 0;
    lastNoiseFilterPitch = 1.0e9; // the next noise sample designs the noise filters
}

float ExcitationStage::colouredNoise (int colour) noexcept
{
    if (colour >= 0 && colour <= 2)
        return renderNoiseSample (noise, colour, brownCoefficients[0], brownCoefficients[1]);
    const float w = nextWhiteNoise (noise);
    if (colour >= firstCharacterColour && colour <= lastCharacterColour)
        return character.process (colour, w);
    return w;
}

std::array<float, 2> ExcitationStage::render (double note) noexcept
{
    if (!enabled)
        return {};

    const int generatorMode = static_cast<int> (std::lround (controls[mode]));
    const bool noiseMode = generatorMode == 0 || generatorMode == decayingNoiseMode;
    auto y = noiseMode ? renderNoise (note, generatorMode) : renderTonal (note, generatorMode);

    if (controls[toneMode] > 0.5f)
        for (size_t c = 0; c < 2; ++c)
            y[c] = runBiquadChannel (toneFilter.coefficients, toneFilter.states[c], y[c]);

    time += 1.0 / sampleRate;
    for (size_t k = 0; k < decays.size(); ++k)
        decays[k] *= decayFactors[k];

    return { y[0] * levelGain * panLeft, y[1] * levelGain * panRight };
}

std::array<float, 2> ExcitationStage::renderTonal (double note, int generatorMode) noexcept
{
    const double fs = sampleRate;
    const double p =
        controls[keyFollow] / 100.0 * (note - middleC) + middleC + controls[coarse] + controls[fine] / 100.0 - a4Note;
    const double drop = generatorMode == fmToneMode ? 0.0 : controls[pitchDrop] * decays[dropDecay];
    const double f = 440.0 * semitoneRatio (p + drop);
    const double env = generatorMode == fmToneMode ? 1.0 : decays[amplitudeDecay];
    const double ratio = controls[modRatio];
    const double phi = carrierPhase;

    double y = 0.0;
    if (generatorMode == barMode)
    {
        y = (sineOf (barSecondRatio * phi) * barSecondLevel * decays[secondPartialDecay] +
             sineOf (phi) * barFundamentalLevel +
             sineOf (barThirdRatio * phi) * barThirdLevel * decays[thirdPartialDecay]) *
            env;
    }
    else
    {
        const double index = generatorMode == fmImpactMode ? controls[fmIndex] * decays[indexDecay] : controls[fmIndex];
        const double fade = std::clamp (
            (maxFrequencyRatio * fs - (index * ratio + fmSecondCarrierRatio) * f) / (fmFadeWidth * fs), 0.0, 1.0);
        if (fade > 0.0)
        {
            const double psi = modulatorPhase;
            const double main = sineOf (index / twoPi * sineOf (psi) + phi);
            const double second =
                sineOf (index / (2.0 * twoPi) * sineOf (fmSecondModulatorRatio * psi) + fmSecondCarrierRatio * phi);
            y = fade * env * (fmMainLevel * main + fmSecondLevel * second);
        }
    }

    const double highest = maxFrequencyRatio * fs;
    carrierPhase = wrapPhase (carrierPhase + std::min (f, highest) / fs);
    modulatorPhase = wrapPhase (modulatorPhase + std::min (ratio * f, highest) / fs);

    const auto v = static_cast<float> (y);
    return { v, v };
}

void ExcitationStage::refreshNoiseFilters (double semitones) noexcept
{
    if (refreshCounter > 0)
    {
        --refreshCounter;
        return;
    }
    refreshCounter = noiseFilterRefreshFrames - 1;
    if (semitones == lastNoiseFilterPitch)
        return;
    lastNoiseFilterPitch = semitones;

    const double fs = sampleRate;
    const double highest = maxFrequencyRatio * fs;
    const double scale = semitoneRatio (semitones);
    const auto corner = [&] (double hz) { return static_cast<float> (std::clamp (hz * scale, minFilterHz, highest)); };

    designToneBiquad (noiseLowPass.coefficients,
                      fs,
                      ToneResponse::lowPass,
                      corner (noiseLowPassHz),
                      static_cast<float> (butterworthQ));
    for (size_t k = 0; k < noiseBandPasses.size(); ++k)
        designToneBiquad (noiseBandPasses[k].coefficients,
                          fs,
                          ToneResponse::bandPass,
                          std::max (corner (bandPassHz[k]), static_cast<float> (minBandPassHz)),
                          bandPassQ);
    if (controls[toneMode] > 0.5f)
        designToneBiquad (
            toneFilter.coefficients, fs, toneResponseOf (controls[toneMode]), corner (controls[tone]), controls[toneQ]);
}

std::array<float, 2> ExcitationStage::renderNoise (double note, int generatorMode) noexcept
{
    const double p = controls[keyFollow] / 100.0 * (note - middleC) + controls[coarse] + controls[fine] / 100.0;
    refreshNoiseFilters (p);

    const int colour = static_cast<int> (std::lround (controls[noiseColour]));
    std::array<float, 2> y{};
    if (colour < stereoWhiteColour)
    {
        const float v = colouredNoise (colour);
        y = { v, v };
    }
    else
    {
        y[0] = nextWhiteNoise (noise);
        y[1] = nextWhiteNoise (noise);
        if (colour == bandPassedColour)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                float sum = 0.0f;
                for (auto& section : noiseBandPasses)
                    sum += runBiquadChannel (section.coefficients, section.states[c], y[c]);
                y[c] = sum * bandPassSumGain;
            }
        }
    }

    if (p < 0.0)
        for (size_t c = 0; c < 2; ++c)
            y[c] = runBiquadChannel (noiseLowPass.coefficients, noiseLowPass.states[c], y[c]);

    if (generatorMode == decayingNoiseMode)
    {
        const auto env = static_cast<float> (decays[amplitudeDecay]);
        y = { y[0] * env, y[1] * env };
    }
    return y;
}

} // namespace velmor
