#pragma once

#include "engine/sources/LinearRamp.h"
#include "fx/algorithms/FxDelayLine.h"
#include "fx/algorithms/FxEngineSettings.h"
#include "fx/algorithms/GranularPitchShifter.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** A second-order section in double precision (coefficients normalised by
    a0), transposed direct form II. States flush to 0 below 1e-25 or when not
    finite; the output is rounded to float, bounded to ±32, 0 when not finite. */
struct DoubleBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    float process (float x) noexcept;
    void clear() noexcept { s1 = s2 = 0.0; }
    /** Cookbook low-pass or high-pass, Q 1/sqrt(2), corner clamped to 5 Hz..0.45 fs. */
    void design (double sampleRate, double cornerHz, bool highPass) noexcept;
};

/** The "Shimmer" mode of Space Reverb: an eight-line feedback delay network
    fed through a granular pitch shifter, with a 150 ms input HOLD, a size
    LFO, an input-driven gate and duck, an optional cascade that shifts the
    network's feedback again, and two network variants ("Saved Shimmer",
    "Lumen Shimmer").

    Its lines, hold buffers and shifter histories point into storage that
    the slot engine reserves (`floatsNeeded`); prepare attaches them (message
    thread); configure, reset and process never allocate (audio thread).
    Unprepared, process passes its input. */
class ShimmerReverb
{
public:
    static constexpr int lineCount = 8;
    static constexpr int controlCount = 16;

    ShimmerReverb() noexcept;

    /** Floats of storage the model takes at a rate. */
    static std::size_t floatsNeeded (double sampleRate) noexcept;

    /** Rate clamped to 8000..384000; attaches everything to `storage` (at
        least floatsNeeded floats, zeroed here), configures from its own
        settings copy and resets. */
    void prepare (double sampleRate, float* storage) noexcept;
    void configure (const FxEngineSettings& settings) noexcept;
    void reset() noexcept;
    void process (float& left, float& right) noexcept;

    /** Written by the slot engine before each process call. */
    std::array<float, controlCount> modulationOffsets{};
    /** Set by the rack while the slot's input is switched off (the tail still runs). */
    bool inputMute = false;

    bool isPrepared() const noexcept { return holdLength > 0; }
    float getControl (int i) const noexcept { return controls[static_cast<std::size_t> (i)]; }
    float getLineDelay (int line) const noexcept { return network[static_cast<std::size_t> (line)].delay; }
    float getGateGain() const noexcept { return gateGain; }
    bool isHoldPlaying() const noexcept { return playing; }
    float getCascadePeak() const noexcept { return cascadePeak; }
    bool isCascadeActive() const noexcept { return cascadeActive; }

private:
    /** A line whose written count stays below its size, with the bounded linear read. */
    struct Line
    {
        FxDelayLine line;
        void write (float x) noexcept;
        float readBounded (double delay) const noexcept;
    };

    struct NetworkLine
    {
        Line line;
        DoubleBiquad highPass, lowPass; ///< "Lumen Shimmer": allpass-interpolation states, then the one-pole damping
        float delay = 0.0f, increment = 0.0f, gain = 0.0f;
    };

    void processHold (float& left, float& right) noexcept;
    void updateNetwork (float size) noexcept;
    void clearSignal() noexcept;
    float readTap (NetworkLine& l) noexcept;
    bool lumen() const noexcept { return settings.shimmerCircuit != 0; }

    double sampleRate = 48000.0;
    double lfoPhase = 0.0;
    FxEngineSettings settings{};
    std::array<LinearRamp, controlCount> controlRamps{};
    std::array<float, controlCount> controls{};

    std::array<Line, 2> predelay{};
    std::array<std::array<Line, 4>, 2> diffusers{};
    std::array<NetworkLine, lineCount> network{};
    std::array<std::array<DoubleBiquad, 2>, 2> inputFilters{};   ///< per channel: high-pass, low-pass
    std::array<std::array<DoubleBiquad, 2>, 2> cascadeFilters{}; ///< per channel: high-pass, low-pass
    float* holdLeft = nullptr;
    float* holdRight = nullptr;
    int32_t holdLength = 0;
    GranularPitchShifter inputShifter, cascadeShifter;

    LinearRamp holdFade, sizeRamp, outputGain, cascadeMix;
    std::array<float, 2> dcStates{};
    int32_t holdWrite = 0, holdPlay = 0, countdown = 0;
    uint32_t randomState = 1940137501u;
    float randomValue = 0.0f;
    float gateGain = 1.0f, envelopeA = 0.0f, envelopeB = 0.0f;
    float envelopeAAttack = 0.0f, envelopeARelease = 0.0f, envelopeBAttack = 0.0f, envelopeBRelease = 0.0f;
    float dcCoefficient = 0.0f;
    float gateAttack = 0.0f, gateRelease = 0.0f, gateThreshold = 0.0f;
    float holdPeak = 0.0f, cascadePeak = 0.0f, cascadeDecay = 1.0f;
    bool capturing = false, playing = false, holdOn = false;
    bool lowCutOn = true, dampingOn = true, networkReady = false, clearWhenSilent = false, cascadeActive = false;
};

} // namespace velmor
