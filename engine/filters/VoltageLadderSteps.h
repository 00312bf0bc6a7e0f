#pragma once

#include "engine/filters/RationalSaturation.h"
#include "engine/filters/VoltageLadderModel.h"

#include <algorithm>
#include <cmath>

// The Voltage LP's limits and the steps of its channel sample around the two
// solves, which its one-record path and the two-lane path share
// (VoltageLadderModel.cpp, VoltageLadderLanes.cpp). Internal to those files.

namespace velmor::voltageLadderSteps
{

constexpr double oscillationGain = 4.0; // the loop gain where the ladder starts to ring on its own

// Solve.
constexpr int maximumNewtonPasses = 2;
constexpr double newtonTolerance = 0.02;
constexpr double loopInputLimit = 1.0;
constexpr double stateFloor = 1.0e-20;

// Channel path.
constexpr float inputLimit = 16.0f;
constexpr float minimumDrive = 1.0f;
constexpr float maximumDrive = 32.0f;
constexpr double seedLevel = 0.001;
constexpr double seedFloor = 1.0e-20;
constexpr double dcFloor = 1.0e-20;

inline double finiteOrZero (double v) noexcept
{
    return std::isfinite (v) ? v : 0.0;
}

inline double flushBelow (double v, double floor) noexcept
{
    return std::isfinite (v) && std::abs (v) >= floor ? v : 0.0;
}

/** A channel sample's steps before its two solves: the input clamped (0
    when not finite), the output stage brought up to a new drive or design,
    and a silent loop above the oscillation point seeded so that it starts
    ringing. Returns the clamped input. */
inline double enterSample (VoltageLadderModel& m, float input, float drive) noexcept
{
    const double u = std::isfinite (input) ? std::clamp (input, -inputLimit, inputLimit) : 0.0f;
    const float d = std::isfinite (drive) ? std::clamp (drive, minimumDrive, maximumDrive) : minimumDrive;
    if (d != m.cachedDrive || m.recompute)
    {
        m.cachedDrive = d;
        m.recompute = false;
        m.updateOutputStage (d);
    }
    if (m.k > oscillationGain && std::abs (m.states[0]) + std::abs (m.states[3]) < seedFloor)
        m.states[0] = seedLevel;
    return u;
}

/** A channel sample's steps after its two solves: the output stage on the
    last solve's y4 and the DC tracker; 0 for a value that is not finite. */
inline float leaveSample (VoltageLadderModel& m, double n) noexcept
{
    n = n * m.postGain + m.bias;
    const double a = (rationalSaturation (n) - m.saturatedBias) * m.outputGain;
    m.dcTracker = flushBelow (m.dcTracker + (a - m.dcTracker) * m.dcCoefficient, dcFloor);
    const double y = a - m.dcTracker;
    return std::isfinite (y) ? static_cast<float> (y) : 0.0f;
}

} // namespace velmor::voltageLadderSteps
