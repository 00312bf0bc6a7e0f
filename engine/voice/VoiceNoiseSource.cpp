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
constexpr uint32_t lcgMultiplier = 1664525u;
constexpr uint32_t lcgIncrement = 1013904223u;
constexpr float lcgScale = 1.0f / 8388608.0f; // 2^-23

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

} // namespace

float Voice::noiseSourceSample() noexcept
{
    // The white values come from the voice's own random state, which thus
    // advances while the noise source plays.
    auto& generator = noiseState.generator;
    generator.generatorState = voiceSeed;
    const int type = params.synth.subNoise.noiseType;
    const auto& c = renderCoefficients;
    const float x = type <= lastPlainNoiseType
                        ? renderNoiseSample (generator, type, c.brownA, c.brownB)
                        : renderCoefficients.character.process (type, nextWhiteNoise (generator));
    voiceSeed = generator.generatorState;
    return x;
}

float Voice::noiseStereoSample() noexcept
{
    // The same colour from its own rows and its own white generator, the note's stereo seed.
    auto& generator = noiseState.stereo;
    generator.generatorState = noteSeeds.stereoNoiseSeed;
    const auto& c = renderCoefficients;
    const float d = renderNoiseSample (generator, params.synth.subNoise.noiseType, c.brownA, c.brownB);
    noteSeeds.stereoNoiseSeed = generator.generatorState;
    return d;
}

float Voice::processNoiseChannel (float x, int channel) noexcept
{
    if (params.synth.voiceExtras.noiseToneMode != 0)
        x = runBiquadChannel (
            noiseToneFilter.coefficients, noiseToneFilter.states[static_cast<size_t> (channel & 1)], x);

    const float level = ramps.noiseLevel.current;
    const float offset = frame.offsets[noiseLevelSlot];
    if (sourceSettings.squareRootLevelLaw)
    {
        if (!params.synth.sourceSwitches.noiseEnabled)
            return 0.0f;
        return modulatedLevel (level, offset) * x * noiseScale;
    }
    return level * x * std::clamp (1.0f + finiteOrZero (offset), 0.0f, 2.0f) * noiseScale;
}

// In the same unit as the noise steps it calls, so that they inline into it.
float Voice::holdNoiseSample() noexcept
{
    auto& held = noiseState;
    if (held.holdFramesLeft <= 0)
    {
        auto& state = renderCoefficients.holdGenerator;
        const uint32_t s1 = state * lcgMultiplier + lcgIncrement;
        const uint32_t s2 = s1 * lcgMultiplier + lcgIncrement;
        state = s2;
        const float a = static_cast<float> (s1 >> 8) * lcgScale - 1.0f;
        const float b = static_cast<float> (s2 >> 8) * lcgScale - 1.0f;
        held.held = (a + b) * 0.5f;
        held.holdFramesLeft = std::max (1, renderCoefficients.holdLengthFrames);
    }
    --held.holdFramesLeft;
    return held.held;
}

std::array<float, 2> Voice::renderNoisePair() noexcept
{
    const auto& subNoise = params.synth.subNoise;
    const bool holdTap = subNoise.vectorWhiteTap && subNoise.noiseType == 0;
    float x = noiseSourceSample();
    if (subNoise.rateDensity && subNoise.noiseType == 0)
        x *= renderCoefficients.densityGain;

    const bool stereo = subNoise.stereoWidth > 0.0f;
    float d = 0.0f;
    if (stereo && subNoise.noiseType <= 2)
        d = noiseStereoSample() * std::clamp (subNoise.stereoWidth, 0.0f, 1.0f);

    const float left = processNoiseChannel (x + d, 0);
    const float right = stereo ? processNoiseChannel (x - d, 1) : left;

    float tap = holdTap ? holdNoiseSample() : x;
    if (subNoise.vectorModulation && !params.synth.sourceSwitches.noiseEnabled)
        tap = 0.0f;
    if (crossModulationActive)
        sourceRender.tapSignals[1] = tap;

    return { left, right };
}

std::array<float, 2> Voice::renderExcitationStage (int stage) noexcept
{
    return excitationStages[static_cast<size_t> (stage)].render (excitationStageNote (*this));
}

} // namespace velmor
