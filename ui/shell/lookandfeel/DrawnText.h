#pragma once

#include "ui/shell/controls/TextPropertyKeys.h"
#include "ui/shell/text/Translation.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::ui::drawn
{
/** What the look and feel's drawing routines share about the texts they draw. Message thread. */

/** How far a caption is squeezed before it is cut short. */
constexpr float minimumHorizontalScale = 0.72f;

/** True when the component asks for its text to be shown as it is (a name, a value). */
inline bool isLiteral (const juce::Component* component)
{
    return component != nullptr && (bool) component->getProperties()[textProperty::literalText];
}

/** The text as it is shown: translated unless it is literal. */
inline juce::String shownText (const juce::String& text, bool literal)
{
    return literal ? text : translateText (text);
}

/** A boolean style property; a missing one reads false. */
inline bool flag (const juce::Component& component, const juce::Identifier& key)
{
    return (bool) component.getProperties()[key];
}
} // namespace velmor::ui::drawn
