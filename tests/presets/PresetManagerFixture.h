/*
 * Gives each preset test a full processor on a temporary data folder, with helpers to read and
 * write its parameters and state. Preset files are built as text by documentText and put on disk
 * by writeUserFile, after which a test loads them through the manager. The data root is static, so
 * the fixture swaps it at the start and puts the old one back at the end.
 */
#pragma once

#include "presets/PresetDocument.h"
#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace velmor::test
{

/** A full processor whose preset manager works in a fresh data root. */
class PresetManagerFixture : public ::testing::Test
{
protected:
    // The root is switched before the processor is built, since the browser state is read at
    // construction. previousRoot is initialised before this body runs, so it has already saved the
    // old root.
    PresetManagerFixture()
    {
        VelmoraPresetManager::setDataRootForTesting (folder.child ("Velmora"));
        processor = std::make_unique<VelmoraAudioProcessor>();
    }

    ~PresetManagerFixture() override
    {
        // The processor goes first, while its data root is still in place.
        processor.reset();
        VelmoraPresetManager::setDataRootForTesting (previousRoot);
    }

    VelmoraPresetManager& manager() { return processor->getPresetManager(); }
    // Copies of a juce::ValueTree share their data, so writes through the returned value reach the
    // live state.
    juce::ValueTree root() { return processor->getParameterTree().state; }
    juce::UndoManager& undo() { return processor->getUndoManager(); }

    // An unknown id gives -1, which lies outside the normalised range of 0 to 1.
    float normalised (const juce::String& id)
    {
        auto* parameter = processor->getParameterTree().getParameter (id);
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    float plain (const juce::String& id)
    {
        auto* parameter = processor->getParameterTree().getParameter (id);
        return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : -1.0f;
    }

    void setPlain (const juce::String& id, float value)
    {
        auto* parameter = processor->getParameterTree().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** A preset document text: root attributes, then normalised parameter values. */
    static juce::String documentText (const juce::String& rootAttributes,
                                      const std::map<juce::String, juce::String>& values,
                                      const juce::String& extraChildren = {})
    {
        // Attributes and values go in without escaping, so callers pass text that is valid inside
        // XML.
        juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VelmoraPreset " + rootAttributes +
                            ">\r\n  <Parameters>\r\n";

        for (const auto& [id, value] : values)
            text << "    <Parameter id=\"" << id << "\" value=\"" << value << "\"/>\r\n";

        return text + "  </Parameters>\r\n" + extraChildren + "</VelmoraPreset>\r\n";
    }

    juce::File writeUserFile (const juce::String& relativePath, const juce::String& text)
    {
        auto file = VelmoraPresetManager::getUserPresetFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    const VelmoraPresetManager::PresetEntry* entryOfFile (const juce::File& file)
    {
        for (const auto& entry : manager().getCatalogue())
            if (entry.file == file)
                return &entry;

        return nullptr;
    }

    TemporaryFolder folder;
    juce::File previousRoot{ VelmoraPresetManager::getDataRoot() };
    std::unique_ptr<VelmoraAudioProcessor> processor;
};

} // namespace velmor::test
