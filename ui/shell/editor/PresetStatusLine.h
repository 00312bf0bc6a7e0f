#pragma once

#include <juce_core/juce_core.h>

namespace velmor::ui
{
/** The transient message of the preset status line: a result shown for
    3000 ms instead of the preset name, ended early by a change of the current
    preset. Plain state; message thread. Times are milliseconds of the
    high-resolution millisecond counter (or the editor's injected clock). */
struct PresetStatusLine
{
    static constexpr double holdMs = 3000.0;

    enum class Colour
    {
        presetName,
        success,
        failure
    };

    juce::String text;
    /** The preset display name current when the message was posted. */
    juce::String owner;
    bool isError = false;
    /** 0 when no message is held. */
    double expiry = 0.0;

    void post (const juce::String& message, const juce::String& currentName, bool error, double nowMs);
    /** Ends the message when asked, or when the preset changed since it was posted. */
    void settle (bool keepStatus, const juce::String& currentName) noexcept;
    bool isShowingMessage (double nowMs) const noexcept { return nowMs < expiry; }
    juce::String shownText (double nowMs, const juce::String& currentName) const;
    Colour colour (double nowMs) const noexcept;
    /** Preset names of the three libraries are drawn untranslated; messages never are. */
    bool isLiteral (double nowMs, const juce::String& shown) const;
};

/** True for a name that starts "Factory / ", "User / " or "Project / ". */
bool isLibraryPresetName (const juce::String& text);
} // namespace velmor::ui
