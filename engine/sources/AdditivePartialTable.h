#pragma once

#include <array>

namespace velmor
{

/** One row of the additive partial table, for partial n = row + 1: its base
    gain min(1, 1.2589254118 n^-0.6) (+2 dB at the top, falling 0.6 per
    octave of n) and its place on the spectral-profile axis, log2(n) / 9
    (partial 512 at 1). */
struct AdditivePartialRow
{
    float gain = 0.0f;
    float octave = 0.0f;
};

inline constexpr int additivePartialRows = 512;

/** The 512 rows, built once per process on first use (thread-safe) and
    read-only afterwards; the Lumen harmonic source and the Overtone
    designer share them. */
const std::array<AdditivePartialRow, additivePartialRows>& additivePartialTable() noexcept;

} // namespace velmor
