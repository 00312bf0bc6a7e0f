/*
 * Gathers the frames published from a component up to its topmost ancestor, then answers reads
 * from them before the raw value.
 */
#include "ui/shell/visuals/ResolvedParameter.h"

#include "ui/shell/controls/PropertyKeys.h"

namespace velmor::ui
{
EffectiveFrames::EffectiveFrames (const juce::Component* start)
{
    for (auto* level = start; level != nullptr; level = level->getParentComponent())
        if (auto* frame = level->getProperties()[property::effectiveFrame].getDynamicObject())
            frames.add (frame);
}

float EffectiveFrames::value (const ResolvedParameter& parameter) const
{
    // Presence decides, so a frame holding 0 still wins over the raw value.
    for (auto* frame : frames)
        if (frame->hasProperty (parameter.name))
            return (float) (double) frame->getProperty (parameter.name);
    return parameter.raw != nullptr ? parameter.raw->load() : 0.0f;
}
} // namespace velmor::ui
