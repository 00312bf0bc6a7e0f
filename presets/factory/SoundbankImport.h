#pragma once

#include <juce_core/juce_core.h>

/* The soundbanks an installation delivers ("Soundbanks/<bank>/bank.json" with
   one portable package per preset) copied into the user library once: into
   "Presets/User/<bank>" and "Wavetables" of the data root, with a receipt per
   bank in "BundledSoundbanks" so that later rescans skip finished banks and
   resume unfinished ones. Message thread, during library rescans. */

namespace velmor
{

/** What one run of a bank did. */
struct SoundbankImportReport
{
    int imported = 0;
    /** Items left alone; the item count when the bank was finished before. */
    int skipped = 0;
    /** 0 or 1: the first failure ends the run. */
    int failed = 0;
    juce::String message;
};

/** Imports the bank folder's presets into the data root; never throws. */
SoundbankImportReport importInstalledSoundbank (const juce::File& bankFolder, const juce::File& dataRoot);

/** Writes the receipt beside itself under a temporary name, then moves it over
    the receipt; false when either fails. */
bool writeSoundbankReceipt (const juce::File& receipt,
                            const juce::String& manifestSha256,
                            const juce::var& completed,
                            bool complete);

/** Imports every direct subfolder of `soundbanksFolder` that holds a
    "bank.json", logging each failed run. */
void importSoundbanksFolder (const juce::File& soundbanksFolder, const juce::File& dataRoot);

} // namespace velmor
