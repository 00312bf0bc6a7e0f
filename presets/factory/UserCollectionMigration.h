#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace velmor
{

/** One preset file that earlier releases copied into a "Velmora Collection"
    folder: its file name (a program UUID + ".velmorapreset") and the SHA-256
    of the bytes as delivered. Generated with the compiled bank tables. */
struct SeededCollectionFile
{
    const char* fileName;
    const char* digest;
};

extern const SeededCollectionFile seededCollectionFiles[];
extern const size_t seededCollectionFileCount;

/** Moves every seeded copy that is still byte for byte as delivered out of
    the user's "Velmora Collection" folders ("Velmora Collection" followed by
    nothing or by digits only) into presetsFolder/Archive-User-Collection-1.0.59,
    under the user-collection lock of the presets folder, and writes the
    archived marker once every matching copy moved. Edited copies, links,
    files outside their folder and a folder that is a link stay where they
    are; a file that appears at the archive name is never replaced. Runs only
    when the seed marker exists and the archived marker does not. Reports
    nothing. Message thread. */
void migrateUserCollection (const juce::File& dataRoot, const juce::File& presetsFolder, const juce::File& userFolder);

} // namespace velmor
