#pragma once

#include "parameters/ParameterLayoutBuilder.h"

namespace velmor
{

/** Adds the extended modulator parameters in their fixed order: envelopes 5 to 8,
    MSEGs 3 and 4, the expanded source and via of routes 1 to 64, the signed base
    levels of envelopes 1 to 4 and the signed source levels of LFOs 1 to 8
    (496 parameters). Every row goes through the float or choice adder.
    Message thread; called once by the layout builder. */
void addExtendedModulatorParameters (AdderContext& context);

} // namespace velmor
