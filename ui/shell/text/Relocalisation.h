#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::ui
{

/** Re-applies what depends on the language to a component and everything below
    it, in child order: text editors take the localised font for their existing
    text (unless marked for Latin-only input) and their translated placeholder;
    buttons and non-editable labels take their translated text as accessibility
    title (unless their text is literal). Captions themselves are translated when
    they are drawn. Message thread. */
void relocaliseComponentTree (juce::Component& root);

/** Sets a text editor's placeholder from English text that follows the language:
    stored on the editor, shown translated in the colour. */
void setLocalisedPlaceholder (juce::TextEditor& editor, const juce::String& englishText, juce::Colour colour);

} // namespace velmor::ui
