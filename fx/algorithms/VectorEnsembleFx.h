#pragma once

#include "fx/algorithms/QuadratureSpreader.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** Vector Ensemble: per channel up to seven delayed copies of the
    high-passed input, each swept by its own triangle oscillator, mixed with
    a scaled direct part; the result passes a quadrature spreader (the
    dimension stage) and is crossfaded with it. Until the first non-zero
    input after a clear the voices keep their initial phases, so a given set
    of initial phases gives the same stereo picture every time.

    The two delay lines (ceil(0.024 fs) + 8 samples each) and the
    spreader's line are float storage in the slot's sample block, attached
    by the slot engine; their reads have no written-count guard, so clear()
    zeroes them. Without storage the samples pass unchanged. Held by value
    in the slot engine, which prepares it, clears it on reset, writes the
    initial phases in its configure and configures it every 16 samples.
    Plain record; no allocation. */
struct VectorEnsembleFx
{
    static constexpr int kVoices = 7;
    static constexpr double kLineSeconds = 0.024;

    /** The control vector's rows. */
    enum Control
    {
        voices = 0,
        rate = 1,
        detune = 2,
        ensembleMix = 3,
        dimensionSize = 4,
        dimensionMix = 5,
    };

    using Phases = std::array<std::array<double, kVoices>, 2>;

    /** The initial phases used at construction and whenever stored phases are off. */
    static const Phases& defaultInitialPhases() noexcept;

    /** The voice count of a VOICES value: rounded, 1..8, 5 gives 6 and 7 gives 8. */
    static int voiceCount (float voices) noexcept;

    /** Samples of one delay line at a rate. */
    static std::size_t samplesPerLine (double sampleRate) noexcept;

    /** Floats of both delay lines and the spreader's line at a rate. */
    static std::size_t floatsNeeded (double sampleRate) noexcept;

    VectorEnsembleFx() noexcept;

    /** Stores the rate (8000..384000, 48000 when not finite), designs the
        input high-pass and prepares the spreader. */
    void prepare (double sampleRate) noexcept;

    /** Points the lines at `storage` (floatsNeeded floats) or detaches them.
        The samples are not touched: clear() before playing. */
    void attach (float* storage) noexcept;

    /** Zeroes the lines, the high-pass states and the spreader, and starts
        every voice at its initial phase. */
    void clear() noexcept;

    /** The initial phases from the slot's detail values: the defaults, and
        with "STORED INITIAL PHASES" (detail 0) on the finite stored values
        1..14 wrapped by (v + 0.5) - floor(v + 0.5). */
    void setInitialPhases (const std::array<float, 24>& detailValues) noexcept;

    /** The control vector; the reference-dimension flag is set beforehand. */
    void configure (const std::array<float, 32>& v) noexcept;

    void processSample (float& left, float& right) noexcept;

    std::array<float*, 2> lines{};
    std::size_t lineLength = 0;
    std::size_t writeIndex = 0;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    std::array<std::array<float, 2>, 2> highPassStates{}; ///< per channel s1, s2
    Phases voicePhases{};
    Phases initialPhases{};
    double sampleRate = 48000.0;
    double rateCoefficient = 0.0; ///< cycles per sample before each voice's multiplier
    double sweepDepthSeconds = 0.0051;
    float ensembleMixFactor = 0.5f, dimensionMixFactor = 0.0f;
    int voiceCountValue = 4;
    bool signalSeen = false;
    bool referenceDimension = false;
    QuadratureSpreader dimension;

private:
    float ensembleChannel (int channel, float e) noexcept;
};

} // namespace velmor
