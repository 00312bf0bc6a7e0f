#pragma once

#include "library/VelmoraWavetableLibrary.h"

#include <vector>

namespace velmor
{

/** Longest "manifest.json" of the Factory Instruments folder that is read. */
inline constexpr juce::int64 maximumFactoryInstrumentManifestBytes = 16384;

/** Longest instrument group name; longer ones show as "Ungrouped". */
inline constexpr int maximumInstrumentGroupLength = 48;

/** The tables and SFZ instruments of the "Factory Banks" folder beside the
    Factory Instruments folder; none when that folder is unknown or has no
    manifest. Message thread. */
std::vector<VelmoraWavetableLibrary::Entry> listFactoryBankEntries (const juce::File& factoryInstrumentsFolder);

/** The instruments that the Factory Instruments folder's manifest lists, in
    manifest order, each with its "<name>/<name>.sfz" file present. */
std::vector<VelmoraWavetableLibrary::Entry> listFactoryInstrumentEntries (const juce::File& factoryInstrumentsFolder);

/** The group name shown for an instrument: the trimmed text when it is short
    and free of control characters, else "Ungrouped". */
juce::String sanitiseInstrumentGroup (const juce::String& group);

} // namespace velmor
