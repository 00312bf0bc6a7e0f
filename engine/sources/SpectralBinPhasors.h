#pragma once

#include "engine/sources/SpectralTransformTables.h"
#include "engine/sources/SpectralWeightRuns.h"

namespace velmor
{

/** What one channel's bins of a frame are made from: two analysis frames'
    magnitudes and frequencies, the fraction between them, the bin weights
    and the phase step per hertz of one hop. */
struct BinPhasorRows
{
    const float* magnitudesA = nullptr;
    const float* magnitudesB = nullptr;
    const float* frequenciesA = nullptr;
    const float* frequenciesB = nullptr;
    float fraction = 0.0f;
    const float* weights = nullptr;
    double phaseStepPerHz = 0.0;
    /** The weights' runs (null: every step mixed); the lane form reads them. */
    const SpectralWeightRuns* weightRuns = nullptr;
};

/** One channel's 1,025 bins of a frame: each bin's amplitude times the
    phasor of its running phase into re/im (0 where the amplitude is 0), and
    the running phases advanced by one hop and wrapped to -pi..pi. Takes the
    lane form where the processor has it. Real-time safe. */
void channelPhasors (
    const BinPhasorRows& rows, float* phases, const SpectralTransformTables& t, float* re, float* im) noexcept;

/** The same one bin at a time: the path without AVX and the reference the
    lane form must match bit for bit. */
void channelPhasorsScalar (
    const BinPhasorRows& rows, float* phases, const SpectralTransformTables& t, float* re, float* im) noexcept;

#if VELMOR_SPECTRAL_LANES
/** Eight bins at a time in AVX lanes, each bin with the scalar form's
    operations in its order (no fused multiply-add). Needs AVX
    (spectralLanesAvailable). */
void channelPhasorsLanes (
    const BinPhasorRows& rows, float* phases, const SpectralTransformTables& t, float* re, float* im) noexcept;
#endif

/** p wrapped to -pi..pi by the nearest whole turn, as a float; 0 where p is
    not finite. */
float wrapPhase (double p) noexcept;

} // namespace velmor
