#include "engine/voice/VoiceNoiseRun.h"

#include "engine/sources/NoiseGeneratorSteps.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceBiquad.h"
#include "engine/voice/VoiceControlLaws.h"
#include "engine/voice/VoiceExcitationNote.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr int lastPlainNoiseType = 2;                  ///< 0 white, 1 pink, 2 brown; 3..14 are character textures
constexpr float noiseScale = 0.70710677f;              ///< -3 dB: the noise sits at the level of one panned source
constexpr size_t noiseLevelSlot = namedOffsetSlot<35>; ///< "Noise Level"
using noiseSteps::lcgIncrement;
using noiseSteps::lcgMultiplier;
constexpr float lcgScale = 1.0f / 8388608.0f; // 2^-23

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

/** The noise level of the source level law in force, decided once for a
    run of frames: the level, offset and switches stand over it. */
struct NoiseChannelLevel
{
    bool silent = false;
    bool rootLaw = false;
    float level = 0.0f;
    float scale = 1.0f;

    explicit NoiseChannelLevel (const Voice& voice) noexcept
    {
        const float ramp = voice.ramps.noiseLevel.current;
        const float offset = voice.frame.offsets[noiseLevelSlot];
        rootLaw = voice.sourceSettings.squareRootLevelLaw;
        if (rootLaw)
        {
            silent = !voice.params.synth.sourceSwitches.noiseEnabled;
            level = silent ? 0.0f : modulatedLevel (ramp, offset);
        }
        else
        {
            level = ramp;
            scale = std::clamp (1.0f + finiteOrZero (offset), 0.0f, 2.0f);
        }
    }

    float apply (float x) const noexcept
    {
        if (silent)
            return 0.0f;
        return rootLaw ? level * x * noiseScale : level * x * scale * noiseScale;
    }
};

/** One noise channel (0 left, 1 right) through the noise tone filter, when
    it is on, and the level. */
float noiseChannel (Voice& voice, const NoiseChannelLevel& level, float x, int channel) noexcept
{
    if (voice.params.synth.voiceExtras.noiseToneMode != 0)
    {
        auto& tone = voice.noiseToneFilter;
        x = runBiquadChannel (tone.coefficients, tone.states[static_cast<size_t> (channel & 1)], x);
    }
    return level.apply (x);
}

constexpr int noiseRunFrames = 64; ///< the noise run's working length

/** The generated noise's next n values into x, from its rows and brown state
    and the voice's own random state (voiceSeed), which thus advances while
    the noise source plays. Types 3..14 shape the white values by texture. */
void drawMainNoise (Voice& voice, int type, float* x, int n) noexcept
{
    noiseSteps::LocalGenerator g{ voice.noiseState.generator };
    g.generator = voice.voiceSeed;
    const auto& c = voice.renderCoefficients;
    if (type <= lastPlainNoiseType)
        g.run (type, c.brownA, c.brownB, x, n);
    else
    {
        auto& character = voice.renderCoefficients.character;
        for (int i = 0; i < n; ++i)
            x[i] = character.process (type, g.white());
    }
    g.writeBack();
    voice.voiceSeed = g.generator;
}

/** The stereo term's next n values: the same colour from its own rows and
    its own white generator, the note's stereo seed. */
void drawStereoNoise (Voice& voice, int type, float* d, int n) noexcept
{
    noiseSteps::LocalGenerator g{ voice.noiseState.stereo };
    g.generator = voice.noteSeeds.stereoNoiseSeed;
    const auto& c = voice.renderCoefficients;
    g.run (type, c.brownA, c.brownB, d, n);
    g.writeBack();
    voice.noteSeeds.stereoNoiseSeed = g.generator;
}

/** frames steps of the hold noise, a triangular value held for the hold
    length; returns the last frame's value. */
float holdNoiseRun (NoiseSourceState& held, NoiseRenderCoefficients& c, int frames) noexcept
{
    uint32_t state = c.holdGenerator;
    int32_t framesLeft = held.holdFramesLeft;
    float value = held.held;
    const int32_t length = std::max (1, c.holdLengthFrames);
    for (int i = 0; i < frames; ++i)
    {
        if (framesLeft <= 0)
        {
            const uint32_t s1 = state * lcgMultiplier + lcgIncrement;
            const uint32_t s2 = s1 * lcgMultiplier + lcgIncrement;
            state = s2;
            const float a = static_cast<float> (s1 >> 8) * lcgScale - 1.0f;
            const float b = static_cast<float> (s2 >> 8) * lcgScale - 1.0f;
            value = (a + b) * 0.5f;
            framesLeft = length;
        }
        --framesLeft;
    }
    c.holdGenerator = state;
    held.holdFramesLeft = framesLeft;
    held.held = value;
    return value;
}

} // namespace

float Voice::noiseSourceSample() noexcept
{
    float x = 0.0f;
    drawMainNoise (*this, params.synth.subNoise.noiseType, &x, 1);
    return x;
}

float Voice::processNoiseChannel (float x, int channel) noexcept
{
    return noiseChannel (*this, NoiseChannelLevel{ *this }, x, channel);
}

std::array<float, 2> Voice::renderNoisePair() noexcept
{
    std::array<float, 2> pair;
    renderNoisePairs (*this, &pair, 1);
    return pair;
}

void renderNoisePairs (Voice& voice, std::array<float, 2>* out, int frames) noexcept
{
    if (frames <= 0)
        return;
    const auto& subNoise = voice.params.synth.subNoise;
    const int type = subNoise.noiseType;
    const bool stereo = subNoise.stereoWidth > 0.0f;
    const bool stereoTerm = stereo && type <= lastPlainNoiseType;
    const float width = std::clamp (subNoise.stereoWidth, 0.0f, 1.0f);
    const bool dense = subNoise.rateDensity && type == 0;
    const float densityGain = voice.renderCoefficients.densityGain;
    const NoiseChannelLevel level{ voice };
    const bool toned = voice.params.synth.voiceExtras.noiseToneMode != 0;

    std::array<float, noiseRunFrames> x;
    std::array<float, noiseRunFrames> d;
    d.fill (0.0f);
    for (int start = 0; start < frames; start += noiseRunFrames)
    {
        const int n = std::min (noiseRunFrames, frames - start);
        drawMainNoise (voice, type, x.data(), n);
        if (dense)
        {
            for (int i = 0; i < n; ++i)
                x[static_cast<size_t> (i)] *= densityGain;
        }
        if (stereoTerm)
        {
            drawStereoNoise (voice, type, d.data(), n);
            for (int i = 0; i < n; ++i)
                d[static_cast<size_t> (i)] *= width;
        }

        auto* pairs = out + start;
        if (!toned && !stereo)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto k = static_cast<size_t> (i);
                const float both = level.apply (x[k] + d[k]);
                pairs[i] = { both, both };
            }
            continue;
        }
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t> (i);
            const float left = noiseChannel (voice, level, x[k] + d[k], 0);
            pairs[i] = { left, stereo ? noiseChannel (voice, level, x[k] - d[k], 1) : left };
        }
    }

    // The tap: the hold noise steps every frame while it is chosen, whether or not a tap is read.
    const bool holdTap = subNoise.vectorWhiteTap && type == 0;
    float tap = holdTap ? holdNoiseRun (voice.noiseState, voice.renderCoefficients, frames)
                        : x[static_cast<size_t> ((frames - 1) % noiseRunFrames)];
    if (subNoise.vectorModulation && !voice.params.synth.sourceSwitches.noiseEnabled)
        tap = 0.0f;
    if (voice.crossModulationActive)
        voice.sourceRender.tapSignals[1] = tap;
}

namespace
{

/** A bound on the states and the level under which the noise's sums stay
    finite: a run adds at most a row or a draw (|x| <= 1) to a sum a step,
    and replaces rows by draws, so sums and states stay far below the
    largest float; the outputs are then clamped or scaled by at most 4. */
constexpr float noiseBound = 1.0e30f;

bool bounded (float x) noexcept
{
    return std::abs (x) <= noiseBound; // false for a NaN
}

/** A generator whose plain colour keeps finite from its state. */
bool generatorBounded (const NoiseGeneratorState& g, int type, const NoiseRenderCoefficients& c) noexcept
{
    if (type == noiseSteps::whiteType)
        return true;
    if (type == noiseSteps::brownType)
        return bounded (g.brown) && c.brownA >= 0.0f && c.brownA <= 1.0f && std::abs (c.brownB) <= 1.0f;
    return bounded (g.rowSum) && std::all_of (g.rows.begin(), g.rows.end(), bounded);
}

} // namespace

bool noisePairsFinite (const Voice& voice) noexcept
{
    const auto& subNoise = voice.params.synth.subNoise;
    const int type = subNoise.noiseType;
    if (type < 0 || type > lastPlainNoiseType || voice.params.synth.voiceExtras.noiseToneMode != 0 ||
        (subNoise.rateDensity && type == 0))
        return false;
    const auto& c = voice.renderCoefficients;
    if (!generatorBounded (voice.noiseState.generator, type, c))
        return false;
    if (subNoise.stereoWidth > 0.0f && !generatorBounded (voice.noiseState.stereo, type, c))
        return false;
    const NoiseChannelLevel level{ voice };
    return level.silent || (bounded (level.level) && bounded (level.scale));
}

std::array<float, 2> Voice::renderExcitationStage (int stage) noexcept
{
    return excitationStages[static_cast<size_t> (stage)].render (excitationStageNote (*this));
}

} // namespace velmor
