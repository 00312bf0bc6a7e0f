#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmor
{

/** FX preset files: the tree of an effect or rack preset as XML text. */
inline constexpr const char* fxPresetFileExtension = ".vmfx";
inline constexpr const char* fxPresetFileFilter = "*.vmfx";
inline constexpr const char* fxEffectPresetFileName = "Velmora Effect.vmfx";
inline constexpr const char* fxRackPresetFileName = "Velmora Rack.vmfx";

/** Larger files are refused before they are read. */
inline constexpr juce::int64 kMaximumFxPresetFileBytes = 1024 * 1024 - 1;

/** The title and text of the one alert every failed save or load shows, translated. */
juce::String fxPresetAlertTitle();
juce::String fxPresetAlertMessage();

/** Writes the tree as XML with CR LF line ends, beside the target under a
    temporary name first and moved into place once complete. Message thread. */
bool writeFxPresetFile (const juce::ValueTree& preset, const juce::File& target);

/** The preset tree of a file, or an invalid tree when the file is missing,
    too large, holds a document type or entity declaration (refused before
    parsing), is no XML, or its "kind" is not the one asked for ("rack" when
    `rack` is set, else "effect"). The tree's own checks are the loader's.
    Message thread. */
juce::ValueTree readFxPresetFile (const juce::File& file, bool rack);

} // namespace velmor
