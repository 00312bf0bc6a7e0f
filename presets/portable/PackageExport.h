#pragma once

#include "presets/portable/PortablePackage.h"

#include <juce_core/juce_core.h>

/* Export of the current sound as a new portable package: the preset document
   with every custom wavetable its oscillators use (user WAVs with their
   settings, and private collection tables turned into "Collection-" user
   wavetables), read back by the package reader before it is published under
   a name that did not exist. Runs on a worker thread of its own; never the
   audio thread. */

namespace velmor::portable
{

/** Writes a new package at `destination`; never throws and never overwrites.
    `presetDocument` is only read. The package lock lives under the data root
    that holds `userWavetableFolder`. */
PackageResult exportPresetPackage (const juce::XmlElement& presetDocument,
                                   const juce::File& userWavetableFolder,
                                   const juce::File& destination);

/** A settings document for a WAV that has none, from its detected layout. */
juce::MemoryBlock deriveWavetableSettings (const juce::MemoryBlock& wav);

} // namespace velmor::portable
