#pragma once

#include "engine/snapshot/SynthParameterBlocks.h"
#include "engine/sources/HalfbandOversampler2x.h"
#include "engine/sources/NoiseGenerator.h"
#include "engine/sources/SourceCharacterStage.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** Four-character tags that mark a record as built, in the byte order of the code. */
constexpr uint32_t fourCharacterCode (char a, char b, char c, char d) noexcept
{
    return static_cast<uint32_t> (static_cast<unsigned char> (a)) << 24 |
           static_cast<uint32_t> (static_cast<unsigned char> (b)) << 16 |
           static_cast<uint32_t> (static_cast<unsigned char> (c)) << 8 |
           static_cast<uint32_t> (static_cast<unsigned char> (d));
}

/** Biquad coefficients (b0, b1, b2, a1, a2, normalised) with their two states. */
struct BiquadSection
{
    std::array<float, 5> coefficients{ 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    std::array<float, 2> state{};
};

/** Biquad coefficients (b0, b1, b2, a1, a2, normalised) with the transposed
    direct form II states of two channels. */
struct StereoBiquadSection
{
    std::array<float, 5> coefficients{ 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    std::array<std::array<float, 2>, 2> states{};
};

/** The rate set-up of a state-variable tone filter driven by a tone tilt. */
struct ToneFilterState
{
    double filterRate = 48000.0;
    double tiltRate = 48000.0;
    float cachedTilt = -1.0f;
    bool designed = false;
    bool flat = false;
    std::array<float, 2> state{};
};

/** One half of a frame record of the frame render. */
struct FrameRecordHalf
{
    int32_t first = 1;
    float gain = 1.0f;
    std::array<float, 4> values{};
    int32_t second = 0;
    float secondGain = 1.0f;
    std::array<float, 4> secondValues{};
    int32_t third = 0;
};

struct FrameRecord
{
    std::array<FrameRecordHalf, 2> halves{};
};

/** The decaying send difference applied after a note start on a sounding voice. */
struct AudioGraphDeclick
{
    std::array<float, 6> values{};
    bool active = false;
};

/** Note-start values of the frame render. */
struct NoteStartState
{
    std::array<float, 2> gains{ 1.0f, 1.0f };
    std::array<float, 2> lastOutput{};
    std::array<float, 2> declickOffset{};
    bool startedWhileActive = false;
};

/** One envelope follower of the voice (ENV 5..8). */
struct EnvelopeFollowerState
{
    double rate = 48000.0;
    float cachedInput = -1.0f;
    float cachedGain = -1.0f;
    float cachedThreshold = -1.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 0.0f;
    float outputGain = 1.0f;
    float floor = 0.0031622776f; ///< -50 dB
    float running = 0.0f;
};

/** The per-note inputs the engine and note start write, and the noise sample read. */
struct NoteInputs
{
    std::array<float, 4> randomValues{};
    float memberPressure = 0.0f;
    float pitchBendSemitones = 0.0f;
    std::array<float, 8> macros{};
    uint32_t noteSeed = 1;
    uint32_t grainSeed = 1;
    int32_t repeatCount = 1;
    float unityGain = 1.0f;
    float octaveSpan = 12.0f;
    float sustainLevel = 0.75f;
    double noiseReadPosition = -1.0;  ///< not started
    double noiseStartPosition = -1.0; ///< random start
    bool noiseReadFinished = false;
    int32_t noiseReadCounter = 0;

    void clearNoiseRead() noexcept
    {
        noiseReadPosition = -1.0;
        noiseReadFinished = false;
        noiseReadCounter = 0;
    }
};

/** Running state of the noise source. */
struct NoiseSourceState
{
    /** The generated noise: pink rows and brown state (the white generator
        is the voice's own random state, voiceSeed). */
    NoiseGeneratorState generator{};
    /** The stereo term's own pink rows and brown state (its white generator
        is the note's stereo noise seed). */
    NoiseGeneratorState stereo{};
    float held = 0.0f;
    int32_t holdFramesLeft = 0;
};

/** Rate-derived values of the noise source: the brown pair first. */
struct NoiseRenderCoefficients
{
    float brownA = 0.99f;
    float brownB = 0.14f;
    float densityGain = 1.0f;
    int32_t holdLengthFrames = 1;
    uint32_t holdGenerator = 0x6D2B79F5u;
    SourceCharacterStage character{};
    std::array<ToneFilterState, 3> toneFilters{}; ///< noise, its stereo term, hold noise
};

/** Playback counters of the noise source. */
struct NoiseCounters
{
    double rate = 44100.0;
    float gain = 1.0f;
    int64_t played = 0;
    int32_t step = 0;
};

/** The anti-alias low-pass of one output or send channel: a fourth-order
    Butterworth low-pass of two biquad sections (transposed direct form II),
    designed at the oversampled rate with its corner at 0.45 of the base rate.
    At factor 1 it passes samples through. Plain record, audio thread only
    after prepare; process() allocates nothing. */
struct AntiAliasFilter
{
    double baseRate = 44100.0;
    int32_t factor = 2;
    std::array<BiquadSection, 2> sections{};

    /** Chooses the factor (4 for 4 and above, 2 for 2 or 3, else 1), designs
        both sections (left as they are at factor 1) and clears the state. */
    void prepare (double newBaseRate, int newFactor) noexcept;

    /** One sample at the oversampled rate through both sections; non-finite
        and denormal values (input, output and states) become 0. */
    float process (float x) noexcept;

    void clearState() noexcept
    {
        for (auto& section : sections)
            section.state = {};
    }
};

/** Output decimation of the sample render: the four half-band stages (left
    stage 1, left stage 2, right stage 1, right stage 2), the path choice with
    its hold, and the change-over offset that hides a path switch. */
struct OutputDecimation
{
    std::array<HalfbandOversampler2x, 4> decimators{};
    bool decimating = false;         ///< the previous output sample used the half-band path
    int32_t holdSamples = 0;         ///< while positive, the half-band path is used
    bool modelEngineAudible = false; ///< set by each frame: a source on engine id 7 or above is audible
    bool hasOutput = false;          ///< an output sample was produced since the last clear
    std::array<float, 2> lastOutput{};
    std::array<float, 2> changeOverOffset{};
    float changeOverDecay = 0.0f;

    /** Clears the path state, keeping the decay (reset and note start on a silent voice). */
    void clearPathState() noexcept
    {
        decimating = false;
        holdSamples = 0;
        modelEngineAudible = false;
        hasOutput = false;
        lastOutput = {};
        changeOverOffset = {};
    }
};

/** The frame render's working state (decimation history, control countdown). */
struct FrameState
{
    OutputDecimation decimation{};
    int32_t controlCountdown = 0;
    std::array<float, 8> values{};
};

/** Output of the voice modulation sources of the current frame; the last value is the constant 1. */
struct ModulatorOutputs
{
    std::array<float, 63> values{};
    float one = 1.0f;
};

/** The per-voice scene evaluation: what may move the voice's scene (fixed
    at parameter application), its throttle and the five inputs of the last
    evaluation (the voice's vector X, Y and morph offsets, then the motion's
    X and Y). */
struct SceneGraphState
{
    static constexpr int keyCount = 5;

    /** The frame render evaluates: a scene is bound and the voice's routes
        or the vector motion can move it. */
    bool live = false;
    bool offsetsMoveScene = false; ///< a scene bank is selected and a route writes Vector X, Y or Morph
    bool motionMovesScene = false; ///< the vector motion moves the selected or a layered scene
    /** The voice's block holds the scene at the voice's unmoved inputs: no
        offset and no motion. Only an evaluation (or parameter application,
        which writes the engine's scene) sets it. */
    bool atRest = true;
    bool valid = false; ///< keys hold the inputs of the scene in the voice's block
    int32_t countdown = 0;
    std::array<float, keyCount> keys{};
    uint32_t evaluations = 0; ///< evaluations since the voice was built, for diagnostics and tests
};

/** The filter routing change-over of the frame render. */
struct RoutingChangeOver
{
    int32_t lengthFrames = 0;
    int32_t stepsLeft = 0;
    std::array<float, 2> startPair{};
    std::array<float, 2> lastPair{};
    bool seen = false;
};

} // namespace velmor
