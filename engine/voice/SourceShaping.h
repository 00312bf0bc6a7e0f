#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The per-sample shaping of a voice's sources and the gain law of the vector
    pad. Pure functions without state (the saturator table is constant data
    built once at program start), safe on any thread; they allocate nothing
    and use no transcendental function except the square roots of the vector
    law, so the source render can call them per sample and per unit. */

/** Saturator slot types: 13 is a rational soft saturator, 14..22 read the
    saturator table; every other type passes the signal unchanged. */
struct SaturatorTypes
{
    static constexpr int rational = 13;
    static constexpr int firstTable = 14;
    static constexpr int lastTable = 22;
    static constexpr int tableTypeCount = lastTable - firstTable + 1;
};

/** The saturator table: 9 types x 5 drive levels x 513 points covering the
    inputs -1..1 (point j is the output for x = j / 256 - 1). Levels 0..4
    stand for the amounts 0, 0.25, 0.5, 0.75 and 1. */
struct SaturatorTable
{
    static constexpr int levelCount = 5;
    static constexpr int pointCount = 513;
    static constexpr float pointsPerUnit = 256.0f;

    std::array<std::array<std::array<float, pointCount>, levelCount>, SaturatorTypes::tableTypeCount> points{};
};

/** The constant saturator table (built before main runs). */
const SaturatorTable& saturatorTable() noexcept;

/** One saturator slot: type 13 is x / (|x| 0.99a + 1 - 0.99a) on the
    unclamped input, types 14..22 interpolate the table between drive levels
    (the input clamped to -1..1), any other type returns x. The amount is
    clamped to 0..1; a non-finite amount counts as 0. */
float shapeSaturator (int type, float x, float amount) noexcept;

/** The four-shape blend (vector sculpt): x moved by amount towards the
    weighted shapes cube, soft cubic, driven soft cubic and inversion of the
    clamped input. An amount of 0 or less, or weights summing to 0 or less,
    return x unchanged. */
float shapeSample (float x, const std::array<float, 4>& weights, float amount) noexcept;

/** The four vector corner positions (x, y) in corner order 0..3; the default
    layout is (0, 1), (1, 1), (0, 0), (1, 0). */
using VectorCornerPoints = std::array<float, 8>;
inline constexpr VectorCornerPoints defaultVectorCornerPoints{ 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f };

/** Gains of the four vector corners: 1 + (sqrt(w_k) - 1) x amount with w_k
    the corner weight of (x, y) (bilinear for the default layout, the moved
    corners' weights otherwise) and the amount clamped to 0..1. */
std::array<float, 4> vectorCornerMixGains (float x, float y, float amount, const VectorCornerPoints& corners) noexcept;

} // namespace velmor
