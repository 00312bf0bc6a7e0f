/*
 * Copies one call's content into the bubble, parses the icon path again only when something
 * differs, then starts or stops the timer to suit.
 */
#include "ui/shell/drawing/StatusBubble.h"

namespace velmor::ui
{
void showStatusBubble (
    StatusBubble& bubble, char kind, const juce::String& title, const juce::String& text, const char* iconSource)
{
    if (bubble.shown && bubble.kind == kind && bubble.title == title && bubble.text == text &&
        bubble.iconSource == iconSource)
        return;
    bubble.shown = true;
    bubble.kind = kind;
    bubble.title = title;
    bubble.text = text;
    bubble.iconSource = iconSource;
    bubble.iconPath.clear();
    if (iconSource != nullptr)
        bubble.iconPath = juce::Drawable::parseSVGPath (juce::String::fromUTF8 (iconSource));

    // A running timer is left alone, because starting it again would reset its countdown.
    if (!bubble.animate || !bubble.shown || !bubble.isShowing())
        bubble.stopAnimation();
    else if (!bubble.isTimerRunning())
        bubble.startAnimation();
    bubble.requestRepaint();
}
} // namespace velmor::ui
