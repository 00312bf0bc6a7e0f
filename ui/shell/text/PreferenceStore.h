#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmor::ui
{

/** The folder of the user's editor preferences and the small files in it: the
    Preferences folder of the per-user folder (Kelvo/Velmora under the
    application-data folder). Files are written under a temporary name and then
    moved into place; readers refuse files above a size limit, and a missing or
    broken file reads as the default. Message thread. */
namespace preferences
{
static constexpr juce::int64 maximumFileBytes = 64 * 1024;
static constexpr int formatVersion = 1;

/** Moves every preference file below another root (tests use a fresh
    temporary folder) and reads the language and text size again; an empty
    file restores the user's folder. */
void setRootOverride (const juce::File& root);
juce::File preferencesFolder();

/** Reads a file's whole text when it exists, is within the size limit and is valid UTF-8. */
std::optional<juce::String> readSmallFile (const juce::File& file);
/** Creates the folder, then writes through a temporary sibling that replaces the target. */
bool writeFileAtomically (const juce::File& file, const juce::String& text);

/** The stand-alone title bar: "shown" or "hidden" (default). */
bool isStandaloneTitleBarShown();
bool setStandaloneTitleBarShown (bool shown);

/** Reads the language and text-size files again, so open editors apply what they hold. */
void reload();
} // namespace preferences

} // namespace velmor::ui
