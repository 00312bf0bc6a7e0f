/*
 * Captures pen input as a list of samples in time order and reduces it to a stored path. start
 * takes the first sample; press, addPenMove, release and appendHold then feed appendSample, which
 * refuses a sample that isn't later than the last one. Pauses, jumps and anchors are kept as flag
 * bits, and those bits later decide which samples buildPath must keep. lastPointerTime and
 * pointerDown tell a resting pen from a moving or lifted one.
 */
#include "ui/modulation/VectorMotionRecorder.h"

#include <algorithm>
#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr float samePosition = 1.0e-6f; // offsets closer than this (sum of both axes) count as one place
constexpr float timeStep = 1.0e-5f;     // a sample must come this much after the one before it
constexpr float restBeforeHold = 0.1f;  // a pressed pen still for this long starts holding
constexpr float continuousGlideSeconds = 0.01f;
constexpr double shortestRouteSeconds = 0.05;
constexpr double closingGap = 1.0e-4; // the closing hold comes this much after the last sample
constexpr float refinementTolerance = 0.00025f;
// The hold bit is left out because only the samples where a hold begins or ends matter;
// isStructural finds those by comparing neighbours.
constexpr uint8_t structureMarks = VectorMotionRecorder::jumpBit | VectorMotionRecorder::anchorBit;

float distance (float ax, float ay, float bx, float by) noexcept
{
    return std::abs (ax - bx) + std::abs (ay - by);
}
} // namespace

float clampRecordingTime (double seconds) noexcept
{
    if (!std::isfinite (seconds))
        return 0.0f;
    return (float) std::clamp (seconds, 0.0, (double) VectorMotionRecorder::longestSeconds);
}

VectorMotionRecorder::VectorMotionRecorder()
{
    samples.reserve ((size_t) capacity);
}

void VectorMotionRecorder::start (bool pointsAndGestures, float x, float y)
{
    samples.clear();
    pointsMode = pointsAndGestures;
    pointerDown = true;
    lastPointerTime = 0.0f;
    // Pushed directly because appendSample refuses an empty capture.
    samples.push_back ({ 0.0f, x, y, pointsMode ? anchorBit : uint8_t (0) });
}

void VectorMotionRecorder::appendSample (float t, float x, float y, uint8_t flags)
{
    // Keeps times strictly increasing. A sample that is too early or over capacity is dropped
    // without notice.
    if (samples.empty() || (int) samples.size() >= capacity || t <= samples.back().time + timeStep)
        return;
    auto& last = samples.back();
    // A hold that continues the one before it only moves that hold's time on.
    if ((flags & (jumpBit | holdBit)) == holdBit && last.flags == holdBit && samples.size() >= 2 &&
        distance (x, y, last.x, last.y) < samePosition)
    {
        // Ticks at 1.2, 1.3 and 1.4 s in one place leave a single hold at 1.4. An anchor has
        // further bits set, so it keeps its own time and the first hold after it becomes a new
        // sample.
        last.time = t;
        return;
    }
    samples.push_back ({ t, x, y, flags });
}

void VectorMotionRecorder::appendHold (float t)
{
    if (samples.empty())
        return;
    t = clampRecordingTime (t);
    // With the last movement at 1.00 s, a tick at 1.05 adds nothing and one at 1.15 starts a hold,
    // so short gaps between moves don't break up a stroke. A lifted pen skips this wait.
    if (pointerDown && t - lastPointerTime < restBeforeHold)
        return;
    if ((int) samples.size() >= capacity || t <= samples.back().time + timeStep)
        return;
    const auto last = samples.back();
    appendSample (t, last.x, last.y, holdBit);
}

void VectorMotionRecorder::addPenMove (float t, float x, float y)
{
    if (!pointerDown || samples.empty())
        return;
    t = clampRecordingTime (t);
    const auto& last = samples.back();
    // An event without movement leaves lastPointerTime alone, so the rest is measured from the
    // last real move.
    if (distance (x, y, last.x, last.y) < samePosition)
    {
        appendHold (t);
        return;
    }
    appendSample (t, x, y, 0);
    lastPointerTime = t;
}

void VectorMotionRecorder::press (float t, float x, float y)
{
    if (samples.empty())
        return;
    t = clampRecordingTime (t);
    if (pointsMode)
    {
        appendHold (t);
        // The new anchor replaces the hold that led up to it, at the same time.
        if (samples.size() >= 2 && (samples.back().flags & holdBit) != 0)
            samples.pop_back();
        // A hold stretched to this same time would make appendSample reject the anchor, hence its
        // removal first. The jump bit already rules out a glide from the earlier position.
        appendSample (t, x, y, jumpBit | holdBit | anchorBit);
    }
    else
    {
        // For a press at 3.00 s after a rest, the old position is held to 2.99 and the new one
        // reached at 3.00. If the last sample is already at 2.995, the extra hold is refused and
        // the glide takes 5 ms.
        const auto last = samples.back();
        appendSample (std::max (t - continuousGlideSeconds, last.time), last.x, last.y, holdBit);
        appendSample (t, x, y, 0);
    }
    pointerDown = true;
    lastPointerTime = t;
}

void VectorMotionRecorder::release (float t, float x, float y)
{
    if (!pointerDown)
        return;
    // The final position has to go in while the pen still counts as pressed, since addPenMove
    // ignores a lifted one. Clearing pointerDown before appendHold then lets the hold start
    // without the rest delay.
    addPenMove (t, x, y);
    pointerDown = false;
    appendHold (t);
}

// Reads sample j + 1, so j may be at most the last index minus one. With flags 0, 0, 2, 0, 0 it
// picks samples 1 and 2, the last before the hold and the hold itself. The sample before a jump is
// kept too, as the route must stay there until the jump.
bool VectorMotionRecorder::isStructural (int j) const
{
    const auto here = samples[(size_t) j].flags, next = samples[(size_t) (j + 1)].flags;
    return (here & structureMarks) != 0 || (next & jumpBit) != 0 || ((here ^ next) & holdBit) != 0;
}

int VectorMotionRecorder::countStructure (int limit) const
{
    const auto n = (int) samples.size();
    int chosen = std::min (n, 2);
    for (int j = 1; j <= n - 2 && chosen < limit; ++j)
        if (isStructural (j))
            ++chosen;
    return chosen;
}

bool VectorMotionRecorder::isFull() const
{
    const auto n = (int) samples.size();
    // Stopping short of capacity leaves room for the samples that a release and buildPath still
    // add. The lower limit on structural points likewise leaves room in the path for the closing
    // hold.
    if (n >= fullSamples)
        return true;
    if (n <= 2)
        return false;
    return countStructure (fullPoints) >= fullPoints;
}

velmor::VectorMotionPath VectorMotionRecorder::buildPath (double elapsed)
{
    auto path = velmor::VectorMotionPath::clear();
    if (samples.empty())
        return path;
    // The end must come after the last sample or the closing hold would be refused: with that
    // sample at 2.0 s and 1.9 s elapsed, the duration is 2.0001 s.
    const auto duration = std::max (
        { shortestRouteSeconds, (double) clampRecordingTime (elapsed), (double) samples.back().time + closingGap });
    pointerDown = false;
    const auto last = samples.back();
    // This changes the capture itself. A single sample gets a second one here, so the path has at
    // least two points.
    appendSample ((float) duration, last.x, last.y, holdBit);

    const auto n = (int) samples.size();
    constexpr int limit = velmor::VectorMotionPath::maxPoints;
    std::vector<char> chosen ((size_t) n, 0);
    chosen.front() = chosen.back() = 1;
    int count = std::min (n, 2);
    for (int j = 1; j <= n - 2 && count < limit; ++j)
        if (isStructural (j))
        {
            chosen[(size_t) j] = 1;
            ++count;
        }

    // Refinement: one sample per pass, the one farthest from the glide
    // between the chosen samples around it.
    while (count < limit)
    {
        int worst = -1;
        float worstError = refinementTolerance;
        int a = 0;
        for (int b = 1; b < n; ++b)
        {
            if (chosen[(size_t) b] == 0)
                continue;
            const auto& sa = samples[(size_t) a];
            const auto& sb = samples[(size_t) b];
            const auto span = std::max (sb.time - sa.time, 1.0e-6f);
            for (int k = a + 1; k < b; ++k)
            {
                const auto& sk = samples[(size_t) k];
                const auto u = (sk.time - sa.time) / span;
                // Error is measured at the sample's own time, so uneven speed along a straight
                // line counts as well. Between x 0 at 0 s and x 1 at 1 s, a sample of x 0.6 at 0.5
                // s is off by 0.1.
                const auto error =
                    std::abs (sa.y + (sb.y - sa.y) * u - sk.y) + std::abs (sa.x + (sb.x - sa.x) * u - sk.x);
                if (error > worstError)
                {
                    worstError = error;
                    worst = k;
                }
            }
            a = b;
        }
        if (worst < 0)
            break;
        chosen[(size_t) worst] = 1;
        ++count;
    }

    path.hasFlags = path.hasTimes = true;
    path.duration = (float) duration;
    for (int i = 0; i < n; ++i)
        if (chosen[(size_t) i] != 0)
        {
            const auto& s = samples[(size_t) i];
            path.setPoint (path.count, { std::clamp (s.x, -1.0f, 1.0f), std::clamp (s.y, -1.0f, 1.0f) });
            path.times[(size_t) path.count] = (float) (s.time / duration);
            path.flags[(size_t) path.count] = s.flags;
            ++path.count;
        }
    // Pins both ends exactly, whatever the division rounded to.
    path.times[0] = 0.0f;
    path.times[(size_t) (path.count - 1)] = 1.0f;
    return path;
}
} // namespace velmor::ui
