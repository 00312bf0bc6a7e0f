#pragma once

#include "engine/filters/ContourShelfKernel.h"
#include "fx/algorithms/ContourKernelPairFx.h"

namespace velmor
{

/** Contour Shelf: a resonant high shelf per channel (the Contour Shelf
    kernel of the filter family). "CUT / BOOST" (the pair's amount) sets the
    shelf gain with a cubic law: the band is cut away at 0 %, the input
    passes unchanged at 50 % and the band is nine times as loud at 100 %;
    drive and amount are shared by both channels. */
using ContourShelfFx = ContourKernelPairFx<ContourShelfKernel>;

} // namespace velmor
