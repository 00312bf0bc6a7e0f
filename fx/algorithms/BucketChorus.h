#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmor
{

/** The controls of the bucket chorus in its own units (the owner clamps them). */
struct BucketChorusControls
{
    double rateHz = 0.452;
    double halfDepthMs = 0.3165;
    double stereoPhase = 23.3 / 360.0; ///< cycles the right channel runs ahead
    double startPhase = 0.0;           ///< cycles added to both channels
};

/** A bucket-brigade style stereo chorus: each channel loses its DC in two
    first-order high-pass stages, enters a short delay line read by a
    triangle-modulated delay with 12-point Lagrange interpolation, and leaves
    through five fixed low-pass sections that stand for the device's
    anti-alias and reconstruction filters.

    The delay swings by the half depth around a fixed 3.2805872372880405 ms
    and never comes closer than 6 samples to the write position; the right
    channel's triangle runs the stereo phase ahead of the left's.

    The two lines (lineLength floats each) point into storage the owner
    provides (attach); prepare sizes the interpolation table and the
    filters, attach and reset zero the lines, so a line never plays another
    model's samples.

    Threads: prepare on the owner's message thread (it allocates the table
    the first time); attach wherever the owner hands storage over (the slot
    engine does it on the audio thread when its block is published: it only
    zeroes the lines), reset and processSample on the audio thread. Nothing
    but the first prepare allocates. */
struct BucketChorus
{
    static constexpr int kTaps = 12;
    static constexpr int kTableRows = 512; ///< fractional steps; the table holds one row more
    static constexpr int kCentreTap = 5;   ///< the tap of node 0 (the nodes run -5..6)
    static constexpr int kLowpassSections = 5;
    static constexpr double kCentreDelayMs = 3.2805872372880405;
    static constexpr double kMinimumDelaySamples = 6.0;
    static constexpr int kLineMargin = 32;

    /** Samples of one line at a rate: ceil(0.05 fs) + 32 (rate clamped as in prepare). */
    static int32_t lineLengthFor (double sampleRate) noexcept;

    /** Floats of both lines at a rate. */
    static std::size_t floatsNeeded (double sampleRate) noexcept;

    /** Clamps the rate to 8000..384000, fills the Lagrange table, designs the
        low-pass sections and the high-pass poles and resets. The lines keep
        their storage. */
    void prepare (double sampleRate) noexcept;

    /** Points both lines into `storage` (floatsNeeded floats, left then
        right) and zeroes them; null detaches them (the output is then 0). */
    void attach (float* storage) noexcept;

    /** Zeroes the lines, the filter states, the write position and the phase. */
    void reset() noexcept;

    /** One stereo sample in place (wet only). */
    void processSample (float& left, float& right, const BucketChorusControls& controls) noexcept;

    /** The delay (samples) of a channel at a modulation phase, before the
        line-length bound: the triangle of the phase, scaled by the half
        depth, around the centre delay, never under 6 samples. */
    double delayAt (double phase, const BucketChorusControls& controls, int channel) const noexcept;

    /** The interpolation weight of a tap in a row (row r is the fraction r / 512). */
    double tableEntry (int row, int tap) const noexcept { return table[static_cast<std::size_t> (row * kTaps + tap)]; }

    struct Section
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    /** One channel's filter memory: the two high-pass stages and the low-pass states. */
    struct ChannelState
    {
        double previousInput = 0.0, firstOutput = 0.0;
        double previousFirst = 0.0, secondOutput = 0.0;
        std::array<std::array<double, 2>, kLowpassSections> lowpass{};
    };

    double sampleRate = 48000.0;
    int32_t lineLength = 0;
    int32_t writePosition = 0;
    double phase = 0.0;
    double firstPole = 0.0, secondPole = 0.0;
    std::array<float*, 2> lines{};
    std::vector<double> table; ///< (kTableRows + 1) rows of kTaps weights
    std::array<Section, kLowpassSections> sections{};
    std::array<ChannelState, 2> channels{};
    std::array<double, 2> lastDelaySamples{}; ///< the delay each channel read at last

private:
    float processChannel (int channel, float input, double delay) noexcept;
};

} // namespace velmor
