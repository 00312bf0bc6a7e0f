#pragma once

#include "engine/sources/SpectralTransformTables.h"

namespace velmor
{

struct SpectralSynthesisBuffer;

/** Packs the two real spectra of a frame (left a + ib, right c + id per bin,
    in the buffer's channel rows) into one complex spectrum in the buffer's
    transform rows, whose inverse transform holds left in its real and right
    in its imaginary part. Each point goes straight to its bit-reversed
    place, so the transform's butterflies follow without a reorder. Takes
    the lane form where the processor has it. Real-time safe. */
void packSpectra (SpectralSynthesisBuffer& x, const SpectralTransformTables& t) noexcept;

/** The same one bin at a time: the path without AVX and the reference the
    lane form must match bit for bit. */
void packSpectraScalar (SpectralSynthesisBuffer& x, const SpectralTransformTables& t) noexcept;

/** packSpectra for a frame whose right channel is silent: the points it
    makes where both right rows hold +0, without reading those rows (which
    it leaves as they are). Real-time safe. */
void packSpectraRightSilent (SpectralSynthesisBuffer& x, const SpectralTransformTables& t) noexcept;

#if VELMOR_SPECTRAL_LANES
/** The points eight at a time in AVX lanes, blocks of 8 x 8 turned into
    their bit-reversed places in registers; every point is the scalar form's
    sum or difference. Needs AVX (spectralLanesAvailable). */
void packSpectraLanes (SpectralSynthesisBuffer& x, const SpectralTransformTables& t) noexcept;

/** packSpectraRightSilent in the lanes of packSpectraLanes. Needs AVX. */
void packSpectraRightSilentLanes (SpectralSynthesisBuffer& x, const SpectralTransformTables& t) noexcept;

/** packSpectraLanes (packSpectraRightSilentLanes with rightSilent) and then
    the transform's butterflies of half-size 1, 2 and 4 on the packed rows,
    made in the packing's registers before the points are stored; the rows
    come out bit for bit as the packing and transformButterflies2048Scalar's
    first three stages leave them, ready for
    transformWideStagesIntoRingsLanes. Needs AVX. */
void packSpectraWithSmallStagesLanes (SpectralSynthesisBuffer& x,
                                      const SpectralTransformTables& t,
                                      bool rightSilent) noexcept;
#endif

} // namespace velmor
