#pragma once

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

} // namespace velmor
