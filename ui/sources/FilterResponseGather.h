#pragma once

#include "engine/filters/FilterSetupResolution.h"

#include <juce_core/juce_core.h>

#include <functional>

class VelmoraAudioProcessor;

namespace velmor::ui
{
/** A parameter's current value in its own units (a choice's index, 0 or 1 for
    a switch, the plain value otherwise); 0 for an id that does not exist. */
using FilterParameterReader = std::function<float (const juce::String& parameterId)>;

/** One filter's parameters (filter index 0..3, clamped) resolved the way the
    engine resolves them every block: the model generations, the circuit's two
    controls, the model-0 kernel switches, the phase network and the steep,
    blend and cascade options, with the responses those options rule out
    dropped. Values that are not finite read as 0. Message thread. */
FilterResponseInputs gatherFilterResponseInputs (int filterIndex, const FilterParameterReader& read);

/** The same, read from the processor's parameter tree. */
FilterResponseInputs gatherFilterResponseInputs (VelmoraAudioProcessor& processor, int filterIndex);
} // namespace velmor::ui
