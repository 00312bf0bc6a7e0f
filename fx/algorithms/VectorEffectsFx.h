#pragma once

#include "engine/filters/FilterUnit.h"
#include "engine/sources/HalfbandOversampler2x.h"
#include "fx/algorithms/SaturationStage.h"
#include "fx/algorithms/ThreeBandCurveDynamics.h"
#include "fx/rack/dsp/BiquadDesign.h"
#include "fx/rack/dsp/StereoFeedbackDelay.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** Vector Effects: seven independent stereo processors, one of which runs,
    chosen by the mode: 0 "Saturation" (a 4x oversampled waveshaper, or the
    chain of compressing soft-clip stages of circuit 4, with an optional
    filter before or after), 1 "Stereo Delay", 2 "Dual Equalizer", 3
    "Resonant Filter" (one filter unit per channel), 4 "Phase Network" (1..128
    first-order all-passes), 5 "Stereo Level" (level and mid/side width) and
    6 "Three-Band Transfer" (three-band level-to-gain curves).

    The delay's two 3.01 s lines are float storage in the slot's sample
    block, attached by the slot engine (floatsNeeded); their reads stop at
    the written count, so reset() does not zero them. The two filter units
    never run the comb model and hold no comb line block.

    Held by value in the slot engine, which prepares it, resets it, sets the
    stage count, configures it every 16 samples with the value vector and
    processes every sample. Plain record; nothing allocates after prepare. */
struct VectorEffectsFx
{
    static constexpr int kModes = 7;
    static constexpr int kStages = 8;
    static constexpr int kMaxPhaseStages = 128;
    static constexpr int kSaturationChain = 4; ///< the circuit that runs the stage chain

    enum Mode
    {
        saturation = 0,
        stereoDelay,
        dualEqualizer,
        resonantFilter,
        phaseNetwork,
        stereoLevel,
        threeBandTransfer
    };

    /** The engine filter models of the "CIRCUIT" choices 0..10 of "Resonant Filter". */
    static constexpr std::array<int, 11> kResonantModels { 0, 4, 12, 13, 18, 19, 1, 14, 15, 16, 17 };

    /** Floats of the delay lines at a rate. */
    static std::size_t floatsNeeded (double sampleRate) noexcept { return StereoFeedbackDelay::floatsNeeded (sampleRate); }

    /** The per-channel 4x oversampler: the first and the second 2x stage. */
    struct Oversampler
    {
        HalfbandOversampler2x first, second;
    };

    /** Stores the rate, prepares the stages, the three-band block and the
        filter units, sets the DC-blocker coefficient and resets. The delay
        keeps whatever storage it was last attached to. */
    void prepare (double sampleRate) noexcept;

    /** Points the delay lines at `storage` (floatsNeeded floats) or detaches them. */
    void attach (float* storage) noexcept;

    /** Clears every running state of all seven processors; the designs stay. */
    void reset() noexcept;

    /** Stage count 1..8; a change clears the stages' filters, mean squares and gains. */
    void setStageCount (int count) noexcept;

    /** Takes the mode (clamped 0..6) and its value vector in row order. */
    void configure (int newMode, const std::array<float, 32>& v) noexcept;

    void processSample (float& left, float& right) noexcept;

    /** One sub-sample of the shaping of circuits other than 4 at drive d. */
    static float shape (int circuit, int savedCurve, float x, float d) noexcept;

    double sampleRate = 48000.0;
    int32_t mode = 0;
    int32_t phaseStages = 32;
    int32_t circuit = kSaturationChain;
    int32_t filterPosition = 0; ///< 0 none, 1 before, 2 after
    int32_t savedCurve = 0;
    float allpassCoefficient = 0.0f;
    float resonantDrive = 1.0f, resonantOutput = 1.0f;
    float drive = 0.3f;
    float dcCoefficient = 0.0f;
    float levelGain = 1.0f, width = 1.0f;
    StereoBiquad saturationFilter;
    std::array<Oversampler, 2> oversamplers{};
    std::array<float, 2> dcInput{}, dcOutput{};
    StereoFeedbackDelay delay;
    std::array<SaturationStage, kStages> stages{};
    int32_t stageCount = 1;
    ThreeBandCurveDynamics transfer;
    std::array<FilterUnit, 2> filters;
    std::array<StereoBiquad, 2> bands; ///< low, high
    std::array<std::array<float, kMaxPhaseStages>, 2> phaseStates{};

private:
    void processSaturation (float& left, float& right) noexcept;
    float oversampledShape (int channel, float x) noexcept;
    void configureSaturation (const std::array<float, 32>& v) noexcept;
    void configureEqualizer (const std::array<float, 32>& v) noexcept;
    void configureResonantFilter (const std::array<float, 32>& v) noexcept;
    void processPhaseNetwork (float& left, float& right) noexcept;
};

} // namespace velmor
