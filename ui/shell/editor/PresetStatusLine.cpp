/*
 * Holds one message with an expiry time and falls back to the current preset name once that time
 * has passed. The queries compare the caller's clock with expiry, so no timer has to clear the
 * text.
 */
#include "ui/shell/editor/PresetStatusLine.h"

namespace velmor::ui
{
void PresetStatusLine::post (const juce::String& message, const juce::String& currentName, bool error, double nowMs)
{
    text = message;
    owner = currentName;
    isError = error;
    expiry = nowMs + holdMs;
}

void PresetStatusLine::settle (bool keepStatus, const juce::String& currentName) noexcept
{
    // Zero ends the message for every clock value from 0 up; text and owner stay in place until
    // the next post.
    if (!keepStatus || currentName != owner)
        expiry = 0.0;
}

juce::String PresetStatusLine::shownText (double nowMs, const juce::String& currentName) const
{
    return isShowingMessage (nowMs) ? text : currentName;
}

PresetStatusLine::Colour PresetStatusLine::colour (double nowMs) const noexcept
{
    if (!isShowingMessage (nowMs))
        return Colour::presetName;
    return isError ? Colour::failure : Colour::success;
}

bool PresetStatusLine::isLiteral (double nowMs, const juce::String& shown) const
{
    return !isShowingMessage (nowMs) && isLibraryPresetName (shown);
}

bool isLibraryPresetName (const juce::String& text)
{
    return text.startsWith ("Factory / ") || text.startsWith ("User / ") || text.startsWith ("Project / ");
}
} // namespace velmor::ui
