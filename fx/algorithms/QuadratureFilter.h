#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The 90-degree phase splitter of Motion / Ring's "Frequency Shifter": a
    63-tap Hamming-windowed Hilbert filter per channel. For tap i = 0..62 and
    k = i - 31 the coefficient is 2 / (pi k) and the window
    0.54 - 0.46 cos (2 pi i / 62) when k is odd; both are 0 when k is even,
    so only the 32 even taps i weigh anything. The in-phase output is the
    input 31 samples late, the quadrature output the filter's sum, so both
    carry the same 31-sample lag.

    Owned by value by the slot engine, which builds the table in prepare and
    clears the rings in reset. Plain record; audio thread after prepare, no
    allocation. */
struct QuadratureFilter
{
    static constexpr int tapCount = 63;
    static constexpr int centreTap = 31;

    struct Tap
    {
        float coefficient = 0.0f;
        float window = 0.0f;
    };

    /** The (coefficient, window) pair of each tap. */
    std::array<Tap, tapCount> table{};

    /** The same table folded for the sum: coefficient x window of the even taps. */
    std::array<float, (tapCount + 1) / 2> weights{};

    /** Each channel's last 63 inputs, written twice (at p and p + 63) so that
        the sum reads them in one run without wrapping. */
    std::array<std::array<float, 2 * tapCount>, 2> rings{};

    /** Builds the table; it depends on nothing but the tap count. */
    void prepare() noexcept;

    /** Clears both rings; the table stays. */
    void reset() noexcept { rings = {}; }

    struct Pair
    {
        float inPhase = 0.0f;
        float quadrature = 0.0f;
    };

    /** Writes x into channel c's ring at sample n (position n mod 63) and
        returns the input 31 samples back and the filter's sum over the last
        63 inputs. */
    Pair process (int channel, float x, uint64_t n) noexcept;
};

} // namespace velmor
