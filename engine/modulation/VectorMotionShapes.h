#pragma once

#include "engine/modulation/VectorMotionPath.h"

#include <array>

namespace velmor
{

/** The shapes a vector motion can follow; the value is the shape id stored
    and compared everywhere (4 plays the recorded path). */
enum class VectorMotionShape : int
{
    orbit = 0,
    figure8 = 1,
    diamond = 2,
    randomSmooth = 3,
    recorded = 4,
    square = 5,
    triangle = 6,
    horizontal = 7,
    vertical = 8,
    doubleOrbit = 9,
    butterfly = 10,
    rose = 11,
    zigzag = 12,
    atom = 13,
};

inline constexpr int vectorMotionShapeCount = 14;

/** Display names indexed by shape id. Constant; safe from any thread. */
inline constexpr std::array<const char*, vectorMotionShapeCount> vectorMotionShapeNames{
    "Orbit",      "Figure 8", "Diamond",      "Random Smooth", "Recorded", "Square", "Triangle",
    "Horizontal", "Vertical", "Double Orbit", "Butterfly",     "Rose",     "Zigzag", "Atom",
};

/** The point of a generated shape at `phase` (cycles; its fractional part
    is used), in -1..1 on each axis. Random Smooth (3), Recorded (4) and any
    id outside 0..13 give (0, 0): the player computes those itself. Pure;
    any thread; no allocation. */
VectorMotionPoint vectorMotionShapePoint (int shape, double phase) noexcept;

/** Points of the Atom figure: a closed curve at equal arc-length steps. */
inline constexpr int atomFigurePointCount = 1024;

/** The Atom figure, built by the first call (VectorMotionPlayer::prepare
    makes that call off the audio thread; the shared start-up work makes it
    early): three elliptic orbits rotated by 0, 120 and 240 degrees, each
    followed counter-clockwise from its tip past the opposite tip and joined
    by a wide arc to the next orbit's tip. */
const std::array<VectorMotionPoint, atomFigurePointCount>& atomFigure() noexcept;

} // namespace velmor
