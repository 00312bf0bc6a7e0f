#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** Kernel 10 of the clean model, Vector Formants: a vowel body made of a
    short measured impulse in parallel with up to sixteen damped resonators,
    both blended from the formant table (VectorFormantTables.h) between the
    eight table points around the vowel position, vowel structure and
    resonance.

    Plain record owned by a filter channel (or an effect stage or a response
    graph of its own). design runs before every sample and returns at once
    while its four inputs stay the same; a change blends the table anew but
    keeps the states, so vowel sweeps stay continuous. Nothing allocates; the
    table is built by prepare's first call, off the audio thread. */
struct VectorFormantKernel
{
    static constexpr int maximumTaps = 128;
    static constexpr int resonatorCount = 16;

    /** Resonator coefficients, one array per coefficient so that the sixteen
        resonators step side by side. */
    struct Resonators
    {
        std::array<double, resonatorCount> b0{};
        std::array<double, resonatorCount> b1{};
        std::array<double, resonatorCount> a1{};
        std::array<double, resonatorCount> a2{};
        std::array<double, resonatorCount> s1{};
        std::array<double, resonatorCount> s2{};
    };

    Resonators resonators;
    /** The impulse taps, last tap first, zero-padded to a multiple of eight. */
    std::array<double, maximumTaps> reversedTaps{};
    /** The input history, each value written twice (at p and p + 128) so that
        the last tap count inputs are always one contiguous run. */
    std::array<double, 2 * maximumTaps> history{};
    int32_t tapCount = 0;
    int32_t writePosition = 0;
    double sampleRate = 48000.0;
    float cachedPosition = -1.0f;
    float cachedStructure = -1.0f;
    float cachedResonance = -1.0f;
    float cachedDriveAmount = -1.0f;
    float preGain = 1.0f;

    int32_t paddedTapCount = 0;    ///< tapCount rounded up to eight
    int32_t resonatorSpan = 0;     ///< resonators that can sound: past the last one with a coefficient
    bool staleResonators = false;  ///< a design left resonators without coefficients whose states process clears
    uint32_t designGeneration = 0; ///< counts the blends, so that a twin takes over a new design only when there is one
    uint32_t clearGeneration = 0;  ///< counts the clears, so that a twin takes over a whole cleared history

    /** Rate at least 8 kHz; clears the states and the design cache, and
        builds the formant table on its first call. */
    void prepare (double rate);

    /** Clears the resonator states and the input history. */
    void clearState() noexcept;

    /** Vowel position and structure 0..1 (0.5 when not finite), resonance
        0..0.9 (0 when not finite), drive amount 0..1 (0 when not finite).
        Returns at once when all four equal the cached ones. */
    void design (float vowelPosition, float vowelStructure, float resonance, float driveAmount) noexcept;

    /** One sample: the input stage, the impulse and the resonators. A
        resonator that turns non-finite is cleared; a non-finite total clears
        the kernel and gives 0. */
    float process (float input) noexcept;

private:
    /** process's steps, compiled once for SSE2 and once for AVX (processWide). */
    float processBody (float input) noexcept;
    float processWide (float input) noexcept;

public:
    /** True when `other` holds the same design and states, bit for bit, so
        that the same input gives both the same output and the same next states. */
    bool sameAs (const VectorFormantKernel& other) const noexcept;

    /** Takes over what the sample of a twin that was equal before it changed:
        the resonator states, the newest input, the pre-gain and, after a new
        blend, the design. */
    void followTwin (const VectorFormantKernel& leader) noexcept;
};

} // namespace velmor
