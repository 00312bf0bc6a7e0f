#pragma once

#include "fx/algorithms/FxDelayLine.h"

#include <array>
#include <cstddef>

namespace velmor
{

/** The settings of the diffusion tank in its own units; the tank's configure
    clamps each field and stores the clamped copy. A non-finite field takes
    its default (the member initialiser), not a clamp bound. */
struct DiffusionTankSettings
{
    float predelayMs = 20.0f;            ///< 0..200
    float decay = 0.46f;                 ///< fraction 0..0.925
    float damping = 0.6f;                ///< fraction 0..0.9995
    float highCutHz = 15000.0f;          ///< 100..20000
    float lowCutHz = 200.0f;             ///< 0..10000; 0 skips the input low cut
    float size = 1.0f;                   ///< 0.1..1.9
    float width = 1.0f;                  ///< fraction 0..1
    float motionDepthSeconds = 0.00027f; ///< 0..0.002
    float motionRateHz = 1.0f;           ///< 0..5
    float motionOffset = 0.0f;           ///< samples at the design rate, -32..32
    float motionPhase = 0.0f;            ///< radians 0..2 pi
    float stereoPhase = 1.5707964f;      ///< radians 0..2 pi
    float rightRate = 1.0f;              ///< 0.5..2
    bool midSideLaw = false;             ///< true: width balances mid against side
};

/** A stereo plate-style reverb: a mono sum through a predelay, input filters
    and four diffusing allpasses feeds a figure-eight tank of two halves, each
    a modulated allpass, a delay, a damping low-pass, a second allpass and a
    second delay, cross-coupled through the decay. The output sums fixed taps
    of both halves. All delays are design lengths at 29761 Hz scaled by the
    rate and the size.

    The 13 lines point into storage the slot engine reserves (`floatsNeeded`
    floats, attached by prepare on the message thread); configure, reset and
    processSample run on the audio thread and never allocate. */
class DiffusionTank
{
public:
    static constexpr double designRateHz = 29761.0;
    static constexpr int lineCount = 13;

    static std::size_t floatsNeeded (double sampleRate) noexcept;

    /** Clamps the rate to 8000..384000, sizes the lines in `storage`, zeroes
        them, configures with the stored settings and resets. */
    void prepare (double sampleRate, float* storage) noexcept;

    /** Write positions and counts, filter states and motion phases to 0;
        the lines' samples stay (reads never go past what was written). */
    void reset() noexcept;

    /** Clamps `settings` in place, stores it and derives the time scale and
        the filter coefficients. */
    void configure (DiffusionTankSettings& settings) noexcept;

    void processSample (float& left, float& right) noexcept;

    /** Rate / 29761 x size: design samples to samples at this rate. */
    double getTimeScale() const noexcept { return timeScale; }

    /** The whole-sample delay of a design length at the current time scale,
        as the lines read it (at least 1). */
    double delayFor (int designLength) const noexcept;

    const DiffusionTankSettings& getSettings() const noexcept { return settings; }
    double getMotionPhase (int half) const noexcept { return motionPhases[static_cast<std::size_t> (half)]; }
    const FxDelayLine& getLine (int i) const noexcept { return lines[static_cast<std::size_t> (i)]; }

private:
    float runHalf (int half, float x, float crossFeed) noexcept;
    int32_t wholeDelay (int line, int designLength) const noexcept;

    double sampleRate = 48000.0;
    double timeScale = 48000.0 / designRateHz;
    std::array<double, 2> motionPhases{};
    DiffusionTankSettings settings{};
    std::array<FxDelayLine, lineCount> lines{};
    std::array<float, 2> dampingStates{};
    float highCutState = 0.0f, lowCutState = 0.0f;
    float lowCutCoefficient = 0.0f, highCutCoefficient = 0.0f;

    // The whole-sample reads of the current time scale, found by configure:
    // each fixed line's own read, the modulated allpasses' centre and the
    // output taps.
    std::array<int32_t, lineCount> lineDelays{};
    std::array<double, 2> modulatedCentres{};
    std::array<int32_t, 7> leftTapDelays{}, rightTapDelays{};
};

} // namespace velmor
