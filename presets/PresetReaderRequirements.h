#pragma once

#include <juce_core/juce_core.h>

namespace velmor
{

/** The newest reader version this build can read. */
inline constexpr int kPresetReaderVersion = 109;

/** True when a root wavetable attribute or a dependency id names a collection table. */
bool presetUsesCollectionWavetables (const juce::XmlElement& root);

/** The oldest reader that reproduces the document: the newest feature its
    parameter values switch on. Never lower than what the root already states. */
int computePresetReaderRequirement (const juce::XmlElement& root);

/** Writes "minimumReaderVersion" and the dependency schema versions of a
    document about to be written. */
void updatePresetReaderRequirements (juce::XmlElement& root);

} // namespace velmor
