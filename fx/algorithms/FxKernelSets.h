#pragma once

#include "fx/algorithms/Contour24Fx.h"
#include "fx/algorithms/ContourPeakFilter.h"
#include "fx/algorithms/ContourShelfFx.h"
#include "fx/algorithms/ContourStateFx.h"
#include "fx/algorithms/DualBandEq.h"
#include "fx/algorithms/FxResonantPhase.h"
#include "fx/algorithms/VectorFormantsFx.h"
#include "fx/algorithms/VectorRingFx.h"
#include "fx/algorithms/VectorTapFilterFx.h"

#include <array>

namespace velmor
{

/** The states of the engine sets that run filter kernels and keep no lines
    (types 41, 42, 48 to 52, 54 and 55), side by side in the slot engine: one
    type runs at a time and a type change resets them. Nothing here lives in
    the slot's sample block. */
struct FxKernelSets
{
    VectorTapFilterFx tapFilter;                    ///< type 41
    std::array<FxResonantPhase, 2> resonantPhase{}; ///< type 42, left and right
    DualBandEq equalizer;                           ///< type 48
    VectorRingFx ring;                              ///< type 49
    VectorFormantsFx formants;                      ///< type 50
    Contour24Fx contour24;                          ///< type 51
    ContourShelfFx contourShelf;                    ///< type 52
    std::array<ContourPeakFilter, 2> contourPeak{}; ///< type 54, left and right
    ContourStateFx contourState;                    ///< type 55
};

} // namespace velmor
