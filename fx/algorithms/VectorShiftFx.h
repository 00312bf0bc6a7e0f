#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

class FxSlotEngine;

/** The rows of Vector Shift's control vector. */
namespace vectorShiftControl
{
inline constexpr int shift = 0;     ///< "SHIFT", -100..100 % of RANGE
inline constexpr int range = 1;     ///< "RANGE", 0.01..16000 Hz
inline constexpr int width = 2;     ///< "WIDTH", 0..100 %: how far the channels take opposite sidebands
inline constexpr int direction = 3; ///< "DIRECTION", -100..100 %: both channels towards one side
inline constexpr int feedback = 4;  ///< "FEEDBACK", 0..100 %
inline constexpr int time = 5;      ///< "TIME": 1..6800 ms, or 1/128..8 quarter notes in mode 1
inline constexpr int balance = 6;   ///< "BALANCE", -100..100 %: the sidebands in the feedback
inline constexpr int blur = 7;      ///< "BLUR", 0..100 %: all-pass smear of the feedback
inline constexpr int monoInput = 8; ///< "MONO INPUT", on at 0.5
inline constexpr int swapSides = 9; ///< "SWAP SIDES", on at 0.5
} // namespace vectorShiftControl

/** The polyphase all-pass Hilbert pairs of Vector Shift, one row per
    reference rate: six chain-A coefficients, then six chain-B ones. */
struct HilbertCoefficientSet
{
    double referenceRateHz;
    std::array<double, 6> chainA, chainB;
};

/** The rows, by ascending reference rate (44.1 to 384 kHz). */
const std::array<HilbertCoefficientSet, 7>& hilbertCoefficientSets() noexcept;

/** The row whose reference rate is nearest to the rate in logarithmic
    distance (the earlier row on a tie). */
int nearestHilbertSet (double sampleRate) noexcept;

/** Vector Shift (engine-set FX type 46): a stereo frequency shifter. Each
    channel is split into an analytic pair by two all-pass chains, turned by
    a quadrature oscillator and recombined into one sideband whose side the
    channel's selector sets; a feedback path returns a delayed,
    sideband-balanced and optionally smeared copy to the input through the
    slot engine's history lines.

    Owned by value by the slot engine: prepared and reset with it, its
    controls applied every 16 samples, processSample once per stereo sample,
    which returns the two values for the engine to write into its history
    lines at the write position. Plain record; audio thread only after
    prepare, no allocation. */
class VectorShiftFx
{
public:
    static constexpr int kControlCount = 32;
    static constexpr int kSections = 6;
    static constexpr int kBlurStages = 4;

    /** One second-order all-pass section in z^-2: the input and output two
        samples back sit in the slot the toggle points at. */
    struct Section
    {
        std::array<double, 2> x{}, y{};
        int32_t toggle = 0;
    };
    using Chain = std::array<Section, kSections>;

    /** Stores the rate (clamped to 8000..384000, 48000 when not finite),
        picks the Hilbert row and resets. */
    void prepare (double sampleRate) noexcept;

    /** Clears the sections, the delayed chain-B values, the blur states and the phase. */
    void reset() noexcept;

    /** The controls (no change detection), the mode (0 TIME in ms, 1 in
        quarter notes), the tempo in BPM and the history length. */
    void applyControls (const std::array<float, kControlCount>& controls,
                        int mode,
                        double tempoBpm,
                        int32_t historyLength) noexcept;

    /** Replaces the pair by the shifted pair; returns the feedback values
        for the left and right history lines. */
    std::array<float, 2> processSample (float& left, float& right, const FxSlotEngine& history) noexcept;

    int getHilbertSet() const noexcept { return hilbertSet; }
    float getSelector (int channel) const noexcept { return selectors[static_cast<std::size_t> (channel)]; }
    double getPhaseIncrement() const noexcept { return increment; }
    float getFeedbackDelaySamples() const noexcept { return feedbackDelay; }
    double getPhase() const noexcept { return phase; }

private:
    double sampleRate = 48000.0;
    int hilbertSet = 1;
    std::array<Chain, 2> chainA{}, chainB{};
    std::array<double, 2> previousB{};
    std::array<std::array<float, kBlurStages>, 2> blurStates{};
    std::array<float, 2> selectors{ 1.0f, -1.0f };
    double phase = 0.0, increment = 0.0;
    float feedback = 0.0f, balance = 0.5f, blur = 0.0f;
    bool monoInput = false, swapSides = false;
    float feedbackDelay = 1.0f;
};

} // namespace velmor
