#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** One point of a graphic curve: kind, position, value and segment shape. */
struct CurvePoint
{
    int32_t kind = 0;
    float x = 0.5f;
    float y = 0.5f;
    int32_t shape = 6;
};

/** Eight curve points and a lane value; the default is a flat curve at 0.5. */
struct CurveLane
{
    std::array<CurvePoint, 8> points {};
    float value = 0.5f;
};

/** A filter's graphic curve set: its switch, its morph and four curves. */
struct CurveBank
{
    int32_t graphicEnabled = 0;
    float morph = 0.0f;
    std::array<CurveLane, 4> curves {};
};

} // namespace velmor
