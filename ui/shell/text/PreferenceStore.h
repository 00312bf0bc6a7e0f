#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

namespace velmor::ui
{

/** The user's editor preferences: small files in the Preferences folder of the
    per-user folder (Kelvo/Velmora under the application-data folder). Files are
    written under a temporary name and then moved into place; readers refuse files
    above a size limit, and a missing or broken file reads as the default.
    Message thread; the language and text size are process-wide. */
namespace preferences
{
static constexpr juce::int64 maximumFileBytes = 64 * 1024;
static constexpr int formatVersion = 1;
static constexpr int numTextSizeSteps = 4;

/** Moves every preference file below another root (tests use a fresh
    temporary folder); an empty file restores the user's folder. */
void setRootOverride (const juce::File& root);
juce::File preferencesFolder();

/** Reads a file's whole text when it exists and is within the size limit. */
std::optional<juce::String> readSmallFile (const juce::File& file);
/** Writes through a temporary sibling that then replaces the target. */
bool writeFileAtomically (const juce::File& file, const juce::String& text);

/** "system" or a locale code. */
juce::String preferredLanguage();
bool setPreferredLanguage (const juce::String& code, bool writeFile);
int languageRevision() noexcept;

/** Text-size step 0..3: 100, 110, 120 or 130 percent. */
int textSizeStep();
int textSizePercentage();
float textSizeFactor();
bool setTextSizeStep (int step, bool writeFile);
int textSizeRevision() noexcept;

/** The stand-alone title bar: "shown" or "hidden" (default). */
bool isStandaloneTitleBarShown();
bool setStandaloneTitleBarShown (bool shown);

/** Forgets the values read so far, so the next query reads the files again. */
void reload();
} // namespace preferences

} // namespace velmor::ui
