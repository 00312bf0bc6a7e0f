#pragma once

#include "engine/sources/LinearRamp.h"

namespace velmor
{

/** The ramps that smooth one source's continuous controls. */
struct SmoothingBank
{
    LinearRamp level;
    LinearRamp pan;
    LinearRamp position;
};

} // namespace velmor
