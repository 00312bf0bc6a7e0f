#pragma once

#include "fx/algorithms/FxDelayLine.h"
#include "fx/algorithms/ReverbNetworkLanes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** Indices of the Space Reverb controls that the reverb blocks read, in the
    main (catalogue) and detail control arrays of the slot. */
namespace spaceControl
{
inline constexpr int decay = 0, size = 1, damping = 2, diffusion = 3, width = 4, predelay = 5, freeze = 6,
                     lowCut = 7, duck = 8;
}
namespace spaceDetail
{
inline constexpr int lowDecay = 0, highDecay = 1, lowCrossover = 2, highCrossover = 3, earlyLate = 4, modDepth = 5,
                     modRate = 6, buildup = 7, springTension = 8, springs = 9, gateHold = 10, gateFade = 11,
                     reverseRise = 12, earlySpread = 13, dualBalance = 14, dualDecay = 15, lowLevel = 16,
                     midLevel = 17, highLevel = 18, earlyTone = 19, tankDrive = 20, highCut = 21;
}

/** The stereo late-reverb block of an effect slot: an 8- or 16-line feedback
    delay network with input conditioning, input diffusers, modulated reads,
    three-band decay, two allpasses per loop, an orthonormal feedback matrix,
    an anti-aliased tank drive and a freeze.

    Its lines point into storage that the slot engine reserves: `floatsNeeded`
    tells how much, `prepare` attaches and sizes everything (message thread),
    `reset` and `processSample` never allocate (audio thread). */
class ReverbNetwork
{
public:
    static constexpr int maxLines = 16;
    static constexpr int diffusersPerChannel = 6;

    /** Main lines of 0.46 s hold the longest delay any character asks for
        at any "SIZE" with the deepest modulation. */
    static constexpr double defaultLineSeconds = 0.46;

    /** The main-line length a network needs when it always runs with one
        "SIZE", one character and one "MOD DEPTH" (a fixed reverb of another
        model): the longest line delay those controls ask for. */
    static double lineSecondsFor (float sizePercent, int character, float modDepthMs) noexcept;

    /** Floats of storage the network needs at a sample rate with main lines of `lineSeconds`. */
    static std::size_t floatsNeeded (double sampleRate, double lineSeconds = defaultLineSeconds) noexcept;

    /** Sizes the lines in `storage` (at least floatsNeeded floats for the
        same line length) and resets. Delays longer than the lines allow are
        held at their end. */
    void prepare (double sampleRate, float* storage, double lineSeconds = defaultLineSeconds) noexcept;

    void reset() noexcept;

    /** One stereo sample: the input pair in, the wet pair out. `controls` are
        the 16 Space Reverb main values, `detail` its 24 detail values, both in
        their units; `character` is the Space Reverb mode number (1 for Hall). */
    void processSample (float& left, float& right, const float* controls, int character, bool highQuality,
                        const float* detail) noexcept;

    int linesInUse() const noexcept { return lineCount; }
    int32_t writtenCount (int line) const noexcept { return mainLines[static_cast<std::size_t> (line)].writtenCount; }
    float midGain (int line) const noexcept { return midGains[static_cast<std::size_t> (line)]; }
    float lowGain (int line) const noexcept { return lowGains[static_cast<std::size_t> (line)]; }
    float highGain (int line) const noexcept { return highGains[static_cast<std::size_t> (line)]; }

private:
    struct LineBands
    {
        float currentDelay = 0.0f;
        float delayStep = 0.0f;
        double driveHistory = 0.0;
        std::array<double, 2> tapDriveHistory {};
        double phase = 0.0;
    };

    void clearLine (int line) noexcept;
    void recompute (const float* controls, int character, const float* detail, bool frozen) noexcept;
    float driveRead (float y, double& history, bool frozen) const noexcept;
    float conditionInput (int channel, float x) noexcept;
    void mixMatrix (std::array<float, maxLines>& u, int character) const noexcept;

    std::array<FxDelayLine, maxLines> mainLines {};
    std::array<std::array<FxDelayLine, 2>, maxLines> loopAllpasses {};
    std::array<std::array<int32_t, 2>, maxLines> allpassLengths {};
    std::array<std::array<FxDelayLine, diffusersPerChannel>, 2> diffusers {};
    std::array<std::array<float, diffusersPerChannel>, 2> diffuserBaseLengths {};
    /** The diffusers' read positions for the last length scale; they change
        only with "BUILDUP" and the character. */
    float cachedLengthScale = -1.0f;
    std::array<std::array<int32_t, diffusersPerChannel>, 2> diffuserWhole {};
    std::array<std::array<float, diffusersPerChannel>, 2> diffuserFraction {};
    std::array<LineBands, maxLines> bands {};
    // The three-band decay of the lines, a lane per line.
    alignas (32) std::array<float, maxLines> lowGains {};
    alignas (32) std::array<float, maxLines> midGains {};
    alignas (32) std::array<float, maxLines> highGains {};
    alignas (32) std::array<float, maxLines> lowStates {};
    alignas (32) std::array<float, maxLines> highStates {};
    /** The taps of the lines' reads of one sample, gathered for their cubics. */
    reverbLanes::ReadLanes readLanes {};
    std::array<float, 2> dcStates {};
    std::array<float, 2> lowCutStates {};

    double sampleRate = 48000.0;
    float lowCutCoefficient = 0.0f, dcCoefficient = 0.0f;
    float lowCrossoverCoefficient = 0.0f, highCrossoverCoefficient = 0.0f;
    float diffusionAmount = 0.0f;
    float diffuserGain = 0.0f, diffuserNorm = 1.0f;
    float loopGain = 0.0f, loopNorm = 1.0f;
    float tapMix = 0.0f, mainMix = 1.0f;
    float driveGain = 1.0f;
    int32_t countdown = 0;
    int32_t lineCount = 0;
    bool reinitialise = true;
};

} // namespace velmor
