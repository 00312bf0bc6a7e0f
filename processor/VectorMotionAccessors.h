#pragma once

#include "engine/modulation/VectorMotionPath.h"
#include "processor/ParameterValueCache.h"

namespace velmor
{

/** The raw values of the vector motion parameters that decide the motion's
    shape, steps, window, path shaping and edges. */
struct VectorMotionParameterValues
{
    float shape = 0.0f;            ///< "vectorMotionShape": legacy shape 0..3
    float shapeV84 = 0.0f;         ///< 0 keeps the saved shape, 1..8 shapes 5..12
    float shapeV86 = 0.0f;         ///< 0 keeps the saved shape, 1 Atom
    float recorded = 0.0f;         ///< on (>= 0.5): the recorded path plays
    float interpolationV84 = 0.0f; ///< 0 smooth, 1 step
    float stepsV84 = 1.0f;         ///< index into 4, 8, 12, 16, 24, 32 steps
    float smoothPercent = 0.0f;
    float rotateDegrees = 0.0f;
    float flipX = 0.0f, flipY = 0.0f;
    float boundary = 0.0f; ///< 0 clamp, 1 mirror
    float startPercent = 0.0f, endPercent = 100.0f;

    /** The live values behind the cache's pointers. Any thread (atomic loads). */
    static VectorMotionParameterValues read (const ParameterValueCache::VectorMotion& cache) noexcept;
};

/** The played shape id: Recorded when "vectorMotionRecorded" is on, else
    Atom when chosen, else the extended shape, else the legacy shape; the
    newest parameter that is set wins. */
int effectiveVectorMotionShape (const VectorMotionParameterValues& v) noexcept;
int vectorMotionStepCount (const VectorMotionParameterValues& v) noexcept;
VectorMotionWindow vectorMotionWindowSettings (const VectorMotionParameterValues& v) noexcept;
VectorMotionTransform vectorMotionTransform (const VectorMotionParameterValues& v) noexcept;
bool isVectorMotionBoundaryMirror (const VectorMotionParameterValues& v) noexcept;
bool isVectorMotionStepped (const VectorMotionParameterValues& v) noexcept;

} // namespace velmor
