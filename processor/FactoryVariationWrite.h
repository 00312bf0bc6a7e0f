#pragma once

#include "fx/rack/EngineSetFxDescriptors.h"

#include <juce_core/juce_core.h>

class VelmoraAudioProcessor;

namespace velmor
{

/** What writing a named variation's values needs, prepared once per slot:
    the processor, the slot's parameter prefix ("fxSlot" + N + the type's
    catalogue key) and the engine-set descriptor of the type and mode. */
struct FactoryVariationContext
{
    VelmoraAudioProcessor& processor;
    juce::String prefix;
    EngineSetFxDescriptor descriptor;
};

/** The id of descriptor row `control`: the prefix, "P" for rows 0..15 or
    "D" for rows 16..31, then the number (control mod 16) + 1. */
juce::String factoryVariationParameterId (const juce::String& prefix, int control);

/** Writes `value` (in the row's own units) as the row's 0..1 position into
    its parameter through the processor's set-if-changed path. A row the
    descriptor does not have writes nothing. Message thread. */
void writeFactoryVariationValue (const FactoryVariationContext& context, int control, float value);

} // namespace velmor
