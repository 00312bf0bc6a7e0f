#pragma once

#include "engine/filters/Contour24Kernel.h"
#include "fx/algorithms/ContourKernelPairFx.h"

namespace velmor
{

/** Contour 24: two cascaded state-variable sections per channel (the
    Contour 24 kernel of the filter family), each blended from low-pass (0)
    through a notch (0.5) to high-pass (1) by the shared "LP / NOTCH / HP"
    control (the pair's amount); drive and blend are shared by both channels. */
using Contour24Fx = ContourKernelPairFx<Contour24Kernel>;

} // namespace velmor
