/*
 * Moves FX presets between files and the processor: saving has the processor build the tree and
 * writes it out, while loading reads the file and applies only a valid tree.
 */
#include "processor/FxPresetCommands.h"

#include "presets/FxPresetFile.h"
#include "processor/VelmoraAudioProcessor.h"

namespace velmor
{

bool saveFxPresetFile (const VelmoraAudioProcessor& processor, int slot, bool rack, const juce::File& target)
{
    return writeFxPresetFile (processor.createFxPreset (slot, rack), target);
}

bool loadFxPresetFile (VelmoraAudioProcessor& processor, int slot, bool rack, const juce::File& source)
{
    const auto preset = readFxPresetFile (source, rack);
    return preset.isValid() && processor.loadFxPreset (preset, slot);
}

} // namespace velmor
