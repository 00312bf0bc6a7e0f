#pragma once

#include "engine/sources/StateVariableFilter.h"
#include "fx/algorithms/FxAngleWeights.h"
#include "fx/algorithms/FxCachedValue.h"
#include "fx/algorithms/FxRandomWalker.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace velmor
{

/** The periodic shapes of the modulation effects' LFOs (Motion / Ring,
    Chorus / Ensemble, Phaser Extended, Flanger Extended), as pure functions
    of a phase in cycles. Each model turns its "SHAPE" control into the shape
    index in its own way (rounded or truncated). */
namespace modulationLfo
{
constexpr int sine = 0, triangle = 1, square = 2, ramp = 3;

/** 1 - 4 |f - 0.5|: -1 at the cycle's start and end, +1 at its middle. */
inline double triangleAt (double f) noexcept
{
    return 1.0 - 4.0 * std::fabs (f - 0.5);
}

/** The shape `shape` at a phase f in [0, 1): the triangle, a square that is
    +1 in the first half, a ramp 2f - 1, and for any other index a sine. */
inline double shapeAt (int shape, double f) noexcept
{
    switch (shape)
    {
        case triangle:
            return triangleAt (f);
        case square:
            return f < 0.5 ? 1.0 : -1.0;
        case ramp:
            return 2.0 * f - 1.0;
        default:
            return std::sin (2.0 * std::numbers::pi * f);
    }
}

/** The fractional part of a phase sum that may lie a few cycles outside [0, 1). */
inline double fraction (double phase) noexcept
{
    return phase - std::floor (phase);
}

/** A phase advanced by a step of less than a cycle, wrapped back into [0, 1). */
inline double advance (double phase, double step) noexcept
{
    return fraction (phase + step);
}
} // namespace modulationLfo

/** The coefficients of a modulated delay's colouring: the one-pole tone and
    low cut of the wet or fed-back signal and the drive gain. The models
    refresh them on their own grids (every 16 or 32 samples). */
struct FxColourCoefficients
{
    float tone = 0.0f;
    float lowCut = 0.0f;
    float driveGain = 1.0f;

    /** tone 1 - exp(-2 pi min (toneHz, 0.45 fs) / fs), low cut
        1 - exp(-2 pi lowCutHz / fs), drive gain 10^(driveDb / 20). */
    static FxColourCoefficients design (float toneHz, float lowCutHz, float driveDb, double sampleRate) noexcept;
};

/** The drive of the modulation models: the antiderivative-antialiased tanh
    without bias between the previous input and x, scaled back by the gain,
    when the gain exceeds 1.00001 (x unchanged otherwise). The previous input
    becomes x either way, so a drive that comes in later starts from the true
    previous sample. */
float fxModulationDrive (double& previousInput, float x, float gain) noexcept;

/** The sine and cosine of an angle; turning one by another adds the angles. */
struct FxTurn
{
    double sine = 0.0, cosine = 1.0;

    FxTurn turnedBy (const FxTurn& t) const noexcept
    {
        return { sine * t.cosine + cosine * t.sine, cosine * t.cosine - sine * t.sine };
    }
};

/** Stereo Tools (type 17): the "Mono Bass" side low-pass, and the rotation
    and output gain kept for the controls they come from. */
struct StereoToolsState
{
    float sideLow = 0.0f;
    FxCachedValue bassCoefficient, outputGain;
    FxAngleWeights rotation;
};

/** Motion / Ring (type 18): its two oscillators, the rotor's smoothed speed
    and each channel's filter states. The rotor coefficient and the
    quadrature table come from prepare and survive a reset. */
struct MotionRingState
{
    double lfoPhase = 0.0;     ///< cycles: the LFO, the horn in "Rotary"
    double carrierPhase = 0.0; ///< cycles: ring, shifter carrier, the drum in "Rotary"
    double rotorRateHz = 0.0;  ///< "Rotary": the horn's speed, gliding towards "RATE"
    struct Channel
    {
        float low = 0.0f;                    ///< "Harmonic Tremolo": the low band
        float drum = 0.0f;                   ///< "Rotary": the drum's low-pass
        float horn = 0.0f;                   ///< "Rotary": the horn's high-pass reference
        float feedbackTone = 0.0f;           ///< "Rotary": the fed-back signal's 10 kHz low-pass
        float wahBand = 0.0f, wahLow = 0.0f; ///< "Auto Wah": the state-variable integrators
    };
    std::array<Channel, 2> channels{};
    float carrierSine = 0.0f, carrierCosine = 1.0f; ///< "Frequency Shifter": the carrier of this sample
    FxCachedValue frequencyCoefficient;             ///< the one-pole at "FREQUENCY"
    FxCachedValue feedbackToneCoefficient;          ///< "Rotary": the one-pole of the fed-back signal
};

/** Chorus / Ensemble (type 23): the main, second and six voice LFO phases,
    the six drift walkers and each channel's drive, tone and low-cut states.
    The walkers' coefficient and periods come from prepare. */
struct ChorusEnsembleState
{
    static constexpr int maxVoices = 6;

    double mainPhase = 0.0, secondPhase = 0.0;
    std::array<double, maxVoices> voicePhases{};
    std::array<FxRandomWalker, maxVoices> walkers{};
    std::array<int32_t, maxVoices> walkerPeriods{};
    struct Channel
    {
        double previousDrive = 0.0;
        std::array<float, 2> tone{};
        float lowCut = 0.0f;
    };
    std::array<Channel, 2> channels{};
    FxColourCoefficients colour;
    FxCachedValue centreWeight; ///< "Tri Chorus": 1.6 x 10^("CENTER LEVEL" / 20)

    /** The sines and cosines of the main, second and voice phases (in that
        order): set from the phases every 32 samples and after a sample whose
        rates were not those of the steps, and else turned on by the steps
        alongside the phases. */
    static constexpr std::size_t phasorCount = 2 + maxVoices;
    std::array<FxTurn, phasorCount> phasors{}, phasorSteps{};
    float stepRate = std::numeric_limits<float>::quiet_NaN(), stepSecondRate = std::numeric_limits<float>::quiet_NaN();
    bool phasorsValid = false;
    int phasorVoices = 0;

    /** A voice offset o's turns 2 pi o and 2 pi 0.27 o, kept while "STEREO PHASE" rests. */
    struct OffsetTurns
    {
        double offset = std::numeric_limits<double>::quiet_NaN();
        FxTurn main, voice;
    };
    std::array<OffsetTurns, 2> offsetTurns{}; ///< the full and the "Tri Chorus" side offset of the right channel
};

/** The fixed angles of Chorus / Ensemble's LFOs as sines and cosines, so
    that each sample needs the sine and cosine of its moving phases only and
    turns them by these: the voices' spread 2 pi j / V for each voice count V
    and the second LFO's offsets 2.119 j + 0.31 c per voice j and channel c.
    They depend on nothing; the slot engine fills them in prepare. */
struct ChorusEnsembleTables
{
    static constexpr int maxVoices = ChorusEnsembleState::maxVoices;
    static constexpr double secondVoiceStep = 2.119, secondChannelStep = 0.31;

    using Turn = FxTurn;
    std::array<std::array<Turn, maxVoices>, maxVoices + 1> spread{}; ///< [V][j]
    std::array<std::array<Turn, 2>, maxVoices> second{};             ///< [j][c]

    void prepare() noexcept;
};

/** Chorus / Ensemble's "Stack Unison": its LFO phase and the high-pass and
    low-pass filters of each channel (high left, high right, low left, low
    right); the three control ramps belong to the slot engine. */
struct StackUnisonState
{
    double phase = 0.0;
    std::array<StateVariableFilter, 4> filters{};
};

/** Phaser Extended (type 24): up to 16 first-order all-pass stages per
    channel whose coefficients move towards targets set every 16 samples,
    the feedback path and the two LFO phases. */
struct PhaserExtendedState
{
    static constexpr int maxStages = 16;

    double lfoPhase = 0.0, motionPhase = 0.0;
    struct Channel
    {
        std::array<float, maxStages> coefficients{}, steps{}, states{};
        float feedback = 0.0f;
        double previousDrive = 0.0;
        float feedbackTone = 0.0f, lowCut = 0.0f;
    };
    std::array<Channel, 2> channels{};
    FxColourCoefficients colour;
    FxCachedValue outputGain;
};

/** Flanger Extended (type 25): the sweep and second LFO phases and each
    channel's drive and feedback filter states (the one-pole pair of the
    standard engine, the trapezoidal pair of the Lumen engines). */
struct FlangerExtendedState
{
    double lfoPhase = 0.0, secondPhase = 0.0;
    struct Channel
    {
        double previousDrive = 0.0;
        float feedbackTone = 0.0f, lowCut = 0.0f;
    };
    std::array<Channel, 2> channels{};
    FxColourCoefficients colour;
};

} // namespace velmor
