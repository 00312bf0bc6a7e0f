#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace velmor::ui
{
/** A parameter id looked up once: the name an effective frame keys it by and the
    parameter state's raw value (null when the state has no parameter of that id).
    The raw value lives as long as the processor, so a component that the
    processor outlives may keep it. */
struct ResolvedParameter
{
    juce::Identifier name;
    const std::atomic<float>* raw = nullptr;
};

/** The effective frames published on a component and its ancestors, nearest
    first, gathered once so that a run of reads walks the hierarchy once. A read
    gives what velmor::ui::frameValue gives for the same id and the raw value as
    fallback: the nearest frame that holds the id, else the raw value, else 0.
    Message thread; the frames are borrowed, so keep an instance only for one
    pass over values. */
class EffectiveFrames
{
public:
    explicit EffectiveFrames (const juce::Component* start);

    float value (const ResolvedParameter& parameter) const;

private:
    // Frames are rare (a hosting surface publishes one), so this stays empty
    // and unallocated on most passes.
    juce::Array<const juce::DynamicObject*> frames;
};
} // namespace velmor::ui
