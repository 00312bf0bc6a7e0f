#pragma once

#include "library/VelmoraWavetableLibrary.h"

#include <juce_core/juce_core.h>

#include <vector>

/* The content source of a library rescan that another part of the instrument
   provides: the soundbanks delivered with the installation. It contributes
   nothing until its source exists. Message thread. */

namespace velmor::libraryHooks
{

/** Imports the soundbanks delivered beside the installation into the data root. */
void importDeliveredSoundbanks (const juce::File& dataRoot);

} // namespace velmor::libraryHooks
