#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::test
{
/** Counts the repaints of the component it is installed on (the component owns
    it): a repaint of a visible component invalidates its cached image before
    anything else. */
struct RepaintCounter : juce::CachedComponentImage
{
    int count = 0;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}
};

/** Installs a counter on a component; the component owns and deletes it. */
inline RepaintCounter& countRepaints (juce::Component& component)
{
    auto* counter = new RepaintCounter();
    component.setCachedComponentImage (counter);
    return *counter;
}
} // namespace velmor::test
