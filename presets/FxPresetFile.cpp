/*
 * Saves and loads effect and rack presets as XML trees, leaving the file handling to the shared
 * preset document functions and telling the two sorts apart by the "kind" property.
 */
#include "presets/FxPresetFile.h"

#include "presets/PresetDocument.h"

namespace velmor
{

juce::String fxPresetAlertTitle()
{
    return TRANS ("FX preset");
}

juce::String fxPresetAlertMessage()
{
    return TRANS ("The preset could not be saved or loaded. Check the file and its format.");
}

bool writeFxPresetFile (const juce::ValueTree& preset, const juce::File& target)
{
    const auto document = preset.createXml();
    return document != nullptr && writeXmlFileAtomically (*document, target);
}

juce::ValueTree readFxPresetFile (const juce::File& file, bool rack)
{
    juce::String unusedMessage;
    const auto document = readBoundedXmlFile (file, unusedMessage, kMaximumFxPresetFileBytes);
    if (document == nullptr)
        return {};

    auto preset = juce::ValueTree::fromXml (*document);
    // A document that gives no valid tree has no "kind" either, so it reads as empty text and is
    // refused here too.
    if (preset.getProperty ("kind").toString() != (rack ? "rack" : "effect"))
        return {};
    return preset;
}

} // namespace velmor
