#pragma once

#include <array>

namespace velmor
{

/** Families of the response cascade stage. */
enum class ResponseCascadeFamily : int
{
    lowPass = 0,
    peak = 1,
    highPass = 2,
    bandPass = 3,
    notch = 4
};

/** One row of the cascade's level law: c0..c3 of dB = ((c0 t + c1) t + c2) t + c3
    over t = x - 0.1 s within resonance segment s. */
using ResponseCascadeWeightRow = std::array<double, 4>;

inline constexpr int responseCascadeWeightSegments = 10;
inline constexpr int responseCascadeWeightRowCount = 60;

/** The level law's 60 rows: for each order 1..3, ten segments for the low- and
    high-pass families followed by ten for the band-pass family; row =
    20 (order - 1) + (10 for band-pass) + segment. The table is built by a
    fixed rule from six measured rows (see ResponseCascadeWeights.cpp); each
    segment ends where the next one starts, with the same slope.
    Any thread; the table is a compile-time constant. */
const std::array<ResponseCascadeWeightRow, responseCascadeWeightRowCount>& responseCascadeWeightRows() noexcept;

/** Level compensation in dB of a cascade of `order` sections (clamped 1..3)
    of `family` at resonance x (clamped 0..1): 0 dB for peak and notch.
    Real-time safe. */
double responseCascadeWeight (double resonance, int order, int family) noexcept;

} // namespace velmor
