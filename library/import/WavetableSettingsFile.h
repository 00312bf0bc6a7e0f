#pragma once

#include "library/VelmoraWavetableLibrary.h"

#include <juce_core/juce_core.h>

namespace velmor
{

/** Settings files are small; anything larger is refused before it is read. */
inline constexpr juce::int64 maximumWavetableSettingsFileBytes = 1024 * 1024;

/** Newest settings file version this build reads and the one it writes. */
inline constexpr int wavetableSettingsVersion = 2;

/** The settings file that belongs beside a WAV: same name, ".velmorawt". */
juce::File wavetableSettingsFileFor (const juce::File& wav);

/** Reads the settings file beside `wav` into the entry's settings fields.
    A refused document (missing, over 1 MiB, not XML, another root, a newer
    version) returns false with one sentence in `error` and leaves the entry
    unchanged. Message thread. */
bool readWavetableSettings (const juce::File& wav, VelmoraWavetableLibrary::Entry& entry, juce::String& error);

/** The same without the sentence. */
bool readWavetableSettings (const juce::File& wav, VelmoraWavetableLibrary::Entry& entry);

/** The settings document of an entry, as the writer stores it. */
std::unique_ptr<juce::XmlElement> createWavetableSettingsXml (const VelmoraWavetableLibrary::Entry& entry);

} // namespace velmor
