#pragma once

#include <juce_core/juce_core.h>

class VelmoraAudioProcessor;

namespace velmor
{

/** The file side of the FX panel's preset commands. On false the panel
    shows `fxPresetAlertMessage` under `fxPresetAlertTitle`. Message thread. */

/** Saves slot 0..15's effect preset, or the rack's with `rack`, to `target`. */
bool saveFxPresetFile (const VelmoraAudioProcessor& processor, int slot, bool rack, const juce::File& target);

/** Reads `source` and applies it to slot 0..15 (or the rack with `rack`);
    false, with nothing changed, when the file cannot be read or its kind
    differs from the command's, or the processor refuses the preset. */
bool loadFxPresetFile (VelmoraAudioProcessor& processor, int slot, bool rack, const juce::File& source);

} // namespace velmor
