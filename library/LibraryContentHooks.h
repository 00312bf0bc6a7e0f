#pragma once

#include "library/VelmoraWavetableLibrary.h"

#include <juce_core/juce_core.h>

#include <vector>

/* The content sources of a library rescan that other parts of the instrument
   provide: user instrument references and SFZ instruments. Each hook
   contributes nothing until its source exists. Message thread. */

namespace velmor::libraryHooks
{

/** The user instrument entries of the reference files in the user
    instrument folder, in directory order; refused references are skipped. */
std::vector<VelmoraWavetableLibrary::Entry> listUserInstrumentEntries (const juce::File& instrumentFolder);

/** Builds the bank of an SFZ instrument entry; null with one sentence when
    it cannot be built. */
WavetableBankPtr buildSfzInstrument (const VelmoraWavetableLibrary::Entry& instrument, juce::String& error);

} // namespace velmor::libraryHooks
