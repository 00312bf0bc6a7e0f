#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::ui::inspector
{
/** The editor's one content component: holds every editor child on the
    1600 x 1000 design canvas and carries the editor scale as its transform. */
class Host : public juce::Component
{
public:
    Host() { setComponentID ("contentHost"); }
};
} // namespace velmor::ui::inspector
