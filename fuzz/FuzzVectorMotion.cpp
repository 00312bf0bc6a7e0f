// Vector motion records: the stored text of a recorded path, decoded as the
// path state does when a state or preset brings one. The input is the record's
// bytes, stored in JUCE's base-64 form as the writer stores them. A refused
// record gives the cleared path; an accepted one must be within its ranges,
// play finite positions and survive the writer unchanged.

#include "fuzz/FuzzSupport.h"

#include "engine/modulation/VelmoraVectorMotionPathState.h"

#include <cmath>

namespace
{
bool withinRanges (const velmor::VectorMotionPath& path)
{
    if (!path.isUsable() || !std::isfinite (path.duration) || path.duration <= 0.0f)
        return false;

    for (int i = 0; i < path.count; ++i)
    {
        if (!std::isfinite (path.x (i)) || !std::isfinite (path.y (i)) || std::abs (path.x (i)) > 1.0f ||
            std::abs (path.y (i)) > 1.0f)
            return false;

        if (path.hasTimes && i > 0 && !(path.times[(size_t) i] > path.times[(size_t) i - 1]))
            return false;
    }

    return !path.hasTimes || (path.times[0] == 0.0f && path.times[(size_t) path.count - 1] == 1.0f);
}

bool finite (velmor::VectorMotionPoint p)
{
    return std::isfinite (p.x) && std::isfinite (p.y);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace velmor::fuzz;

    const auto text = juce::MemoryBlock (data, size).toBase64Encoding();
    const auto path = velmor::decodeVectorMotionPath (text);

    if (path.count == 0)
    {
        check (path.sameAs (velmor::VectorMotionPath::clear()), "a refused record did not give the cleared path");
        return 0;
    }

    check (withinRanges (path), "a decoded path is outside its ranges");

    for (int step = 0; step <= 16; ++step)
    {
        const float phase = (float) step / 16.0f;
        check (finite (path.positionAt (phase, false, false, 0)), "a path position is not finite");
        check (finite (path.smoothedPositionAt (phase, 0.25f, step % 3, step % 2 == 1, step % 4 == 0, 8)),
               "a played path position is not finite");
        check (finite (path.skipPauses (step % 2 == 0).positionAt (phase, false, true, 4)),
               "a retimed path position is not finite");
        check (finite (path.windowed (0.1f, 0.9f, step % 2 == 0).positionAt (phase, true, false, 0)),
               "a windowed path position is not finite");
    }

    const auto again = velmor::decodeVectorMotionPath (velmor::encodeVectorMotionPath (path));
    check (again.isUsable(), "the writer's own record was refused");
    check (again.count == path.count && again.duration == path.duration,
           "the writer's own record read back with another length or duration");
    return 0;
}
