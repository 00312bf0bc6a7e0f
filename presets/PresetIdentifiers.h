#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace velmor
{

/** "factory:" plus a slug of the name's bytes: ASCII letters and digits in lower
    case, every run of other bytes one "-" (never leading or trailing); an empty
    slug becomes "preset". */
std::string makeFactoryPresetId (const std::string& nameBytes);

/** The factory id of a built-in name, through its UTF-8 bytes. */
juce::String factoryPresetIdForName (const juce::String& name);

/** "user:legacy:" plus the 64-bit FNV-1a hash of the bytes as 16 lower-case hex digits. */
std::string legacyPresetIdFromBytes (const std::string& bytes);

/** The legacy id of a preset file: its full path with forward slashes. A legacy
    id names a location, so moving the file changes it. */
juce::String makeLegacyUserPresetId (const juce::File& file);

/** "user:" plus 32 lower-case hex digits of a fresh version 4 UUID, without dashes. */
juce::String makeFreshUserPresetId();

inline constexpr const char* kInitPresetId = "factory:init";
inline constexpr const char* kLegacyPresetIdPrefix = "user:legacy:";
inline constexpr const char* kCopyPresetIdInfix = ":copy:";

} // namespace velmor
