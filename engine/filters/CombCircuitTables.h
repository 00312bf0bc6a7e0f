#pragma once

#include <array>

namespace velmor
{

/** Design tables of the comb circuit of model 3.

    Two coefficient tables (character 0 and character 1), each one row per
    resonance breakpoint of 32 columns: four feedback coefficients, five
    groups of five feed-forward coefficients (input taps, output taps at the
    delay length, input taps at the delay length, output taps at twice the
    length, input taps at twice the length), then the tone frequency
    multiplier, the frequency (Hz) of the angular step and the phase value.
    One 33 x 33 gain grid per segment between breakpoints, indexed by 32 times
    the position within the segment (rows) and 32 times the character position
    (columns).

    The tables are generated once, deterministically, from a few voiced rows
    (see CombCircuitTables.cpp); `combCircuitTables` builds them on first use,
    which `FilterUnit::prepare` triggers so that the audio thread only reads. */
inline constexpr int combCircuitRowCount = 5;
inline constexpr int combCircuitColumnCount = 32;
inline constexpr int combCircuitCoefficientCount = 29;
inline constexpr int combCircuitSegmentCount = 4;
inline constexpr int combCircuitGridSize = 33;

inline constexpr std::array<double, combCircuitRowCount> combCircuitBreakpoints{ 0.0, 0.25, 0.559064, 0.75, 1.0 };

using CombCircuitRow = std::array<double, combCircuitColumnCount>;
using CombCircuitTable = std::array<CombCircuitRow, combCircuitRowCount>;
using CombCircuitGainGrid = std::array<std::array<double, combCircuitGridSize>, combCircuitGridSize>;

struct CombCircuitTables
{
    std::array<CombCircuitTable, 2> coefficients; // by character 0 and 1
    std::array<CombCircuitGainGrid, combCircuitSegmentCount> gainGrids;
};

/** The generated tables (a function-local static, built on the first call). */
const CombCircuitTables& combCircuitTables();

/** Generates the tables; `combCircuitTables` keeps one copy of the result. */
CombCircuitTables generateCombCircuitTables();

} // namespace velmor
