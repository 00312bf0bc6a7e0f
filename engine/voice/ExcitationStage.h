#pragma once

#include "engine/snapshot/SynthParameterBlocks.h"
#include "engine/sources/NoiseGenerator.h"
#include "engine/sources/SourceCharacterStage.h"
#include "engine/voice/VoiceRecords.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** One excitation stage ("Excitation 1" or "Excitation 2") of a voice: a
    percussive or tonal generator with its own pitch, decay, tone filter,
    level and pan. Modes: 0 noise burst, 1 FM impact, 2 struck bar, 3 decaying
    noise, 4 steady FM tone. The voice configures it (Voice::configureExcitationStage)
    and prepares its rate; render runs once per frame on the audio thread and
    allocates nothing. */
struct ExcitationStage
{
    static constexpr int controlCount = ExcitationSettings::controlCount;
    static constexpr int bandPassCount = 5;
    static constexpr uint32_t tagValue = fourCharacterCode ('E', 'X', 'C', 'I');

    /** Control indices, in the order of the settings record. */
    enum Control
    {
        mode,
        level,
        trim,
        coarse,
        fine,
        keyFollow,
        decay,
        fmIndex,
        modRatio,
        modDecay,
        pitchDrop,
        dropTime,
        noiseColour,
        tone,
        toneQ,
        toneMode,
        pan,
        route,
        levelRange
    };

    bool enabled = false;
    std::array<float, controlCount> controls = ExcitationSettings{}.controls;
    float levelGain = 1.0f;
    float panLeft = 0.70710677f;
    float panRight = 0.70710677f;
    float cachedTone = -1.0f; ///< the tone settings of the last tone design (-1: none)
    float cachedToneQ = 0.0f;
    float cachedToneMode = 0.0f;
    uint32_t tag = tagValue;

    double sampleRate = 48000.0; ///< the voice's render rate, at least 8000 Hz
    double time = 0.0;           ///< seconds since the trigger
    double carrierPhase = 0.0;   ///< cycles
    double modulatorPhase = 0.0; ///< cycles

    StereoBiquadSection toneFilter{};
    StereoBiquadSection noiseLowPass{};
    std::array<StereoBiquadSection, bandPassCount> noiseBandPasses{};
    int32_t refreshCounter = 0;          ///< frames until the next noise-filter refresh
    double lastNoiseFilterPitch = 1.0e9; ///< none yet: the next refresh designs
    NoiseGeneratorState noise{};         ///< generator, pink rows and brown state
    std::array<float, 2> brownCoefficients{ 0.99738f, 0.07232f };
    SourceCharacterStage character{};

    /** The exponential decays of the stage (amplitude, pitch drop, FM index
        and the two upper bar partials), each exp(-t / its time constant),
        stepped once per frame by its factor exp(-1 / (rate x time constant)). */
    enum Decay
    {
        amplitudeDecay,
        dropDecay,
        indexDecay,
        secondPartialDecay,
        thirdPartialDecay,
        decayCount
    };
    std::array<double, decayCount> decays{ 1.0, 1.0, 1.0, 1.0, 1.0 };
    std::array<double, decayCount> decayFactors{ 1.0, 1.0, 1.0, 1.0, 1.0 };

    /** Sets the decay factors from the settings and the rate (after configuring). */
    void updateDecayFactors() noexcept;

    /** Restarts the stage for a note: time, phases, decays, noise and filter
        states cleared and its generator seeded; settings and designs stay. */
    void restart (uint32_t generatorSeed) noexcept;

    /** One stereo frame at a note value (the voice's note plus its pitch
        offset, in semitones); (0, 0) while the stage is off. */
    std::array<float, 2> render (double note) noexcept;

    /** A noise value in -1..1 of a colour: 0 white, 1 pink, 2 brown, 3..14 the
        character textures; any other colour gives white. */
    float colouredNoise (int colour) noexcept;
};

} // namespace velmor
