#pragma once

#include "library/VelmoraWavetableLibrary.h"

#include <juce_core/juce_core.h>

#include <vector>

/* The content sources of a library rescan that other parts of the instrument
   provide: the soundbanks and factory folders delivered with the installation,
   the starter content cache, the compiled collection, the archive of old user
   copies of collection tables, user instrument references and the index of
   installed packs. Each hook contributes nothing until its source exists, so a
   rescan lists the core bank and the user's WAV files. Message thread. */

namespace velmor::libraryHooks
{

/** Imports the soundbanks delivered beside the installation into the data root. */
void importDeliveredSoundbanks (const juce::File& dataRoot);

/** The Factory Instruments folder beside the installation; empty when unknown. */
juce::File findFactoryInstrumentsFolder();

/** The starter tables of the starter content cache under the data root. */
juce::Array<juce::File> listStarterTables (const juce::File& dataRoot);

/** The files a content folder's manifest lists under `subfolder` matching the wildcard. */
juce::Array<juce::File>
listManifestFiles (const juce::File& contentFolder, const juce::String& subfolder, const juce::String& wildcard);

/** True when the compiled collection passed validation (its tables are then listed). */
bool hasValidatedCollection();

/** Moves user copies of collection tables out of the user wavetable folder. */
void archiveUserCollectionCopies (const juce::File& userWavetableFolder);

/** The names of the installed packs that delivered the file at this
    root-relative path (slashes as separators), joined with ", ". */
juce::String packLabelFor (const juce::File& dataRoot, const juce::String& relativePath);

/** The user instrument entries of the reference files in the user
    instrument folder, in directory order; refused references are skipped. */
std::vector<VelmoraWavetableLibrary::Entry> listUserInstrumentEntries (const juce::File& instrumentFolder);

/** Builds the bank of an SFZ instrument entry; null with one sentence when
    it cannot be built. */
WavetableBankPtr buildSfzInstrument (const VelmoraWavetableLibrary::Entry& instrument, juce::String& error);

} // namespace velmor::libraryHooks
