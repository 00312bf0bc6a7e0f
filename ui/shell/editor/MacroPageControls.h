#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::ui
{
/** The MACROS / MIDI page's controls, owned by the editor. None are built yet. */
struct MacroPageControls
{
};
} // namespace velmor::ui
