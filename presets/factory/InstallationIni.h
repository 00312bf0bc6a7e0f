#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmor
{

/** Largest "installation.ini" that is read; a larger one is ignored whole. */
inline constexpr juce::int64 largestInstallationIniBytes = 64 * 1024;

/** The value of `key` in `[section]` of an INI file, read the way profile
    readers do: section and key names compare without regard to case, blanks
    around names and values are dropped, one pair of enclosing quotes is
    removed, ';' starts a comment line, the first match wins. Nothing when the
    file is missing, larger than 64 KiB or lacks the key. Any thread. */
std::optional<juce::String> readIniValue (const juce::File& ini, const juce::String& section, const juce::String& key);

} // namespace velmor
