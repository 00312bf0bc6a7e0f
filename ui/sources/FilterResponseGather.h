#pragma once

#include "engine/filters/FilterSetupResolution.h"

class VelmoraAudioProcessor;

namespace velmor::ui
{
/** One filter's model and response parameters (filter index 0..3) resolved the
    way the engine resolves them: the effective model and response, and whether
    the filter still plays its first-generation mode parameter. Values that are
    missing or not finite read as 0. Message thread. */
FilterResponseInputs gatherFilterResponseInputs (VelmoraAudioProcessor& processor, int filterIndex);
} // namespace velmor::ui
