// "MidiXY.xml": the hardware XY settings kept in the per-user folder, read by
// every new instance and written whenever the settings change.

#include "processor/MidiXyFile.h"

#include "presets/VelmoraPresetManager.h"
#include "presets/factory/OutsideText.h"
#include "processor/HardwareXyState.h"
#include "processor/VelmoraAudioProcessor.h"

namespace velmor::midixy
{
namespace
{

const char* const kFileName = "MidiXY.xml";

} // namespace

juce::File userFolder()
{
    // The user preset folder is <per-user folder>/Presets/User.
    return VelmoraPresetManager::getUserPresetFolder().getParentDirectory().getParentDirectory();
}

juce::File settingsFile()
{
    return userFolder().getChildFile (kFileName);
}

ReadResult readSettingsFile (const juce::File& file)
{
    if (!file.existsAsFile())
        return {};

    if (file.getSize() > kMaxFileBytes)
        return { {}, "The hardware XY settings file is too large to be read." };

    // Read as bytes: only strict UTF-8 without a document type reaches the XML parser.
    juce::MemoryBlock bytes;
    const bool read = file.loadFileAsData (bytes) && (juce::int64) bytes.getSize() <= kMaxFileBytes;
    const auto xml = read ? velmor::parseOutsideXml (bytes) : nullptr;

    if (xml == nullptr)
        return { {}, "The hardware XY settings file could not be read as XML." };

    auto tree = juce::ValueTree::fromXml (*xml);

    if (!hardwarexy::isReadableTree (tree))
        return { {}, "The hardware XY settings file holds no settings this version can read." };

    return { tree, {} };
}

bool writeSettingsFile (const juce::ValueTree& tree, const juce::File& file)
{
    const auto xml = tree.createXml();

    if (xml == nullptr || !file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::XmlElement::TextFormat format;
    format.newLineChars = "\r\n";
    const auto text = xml->toString (format);

    const juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());

        if (!out.openedOk() || !out.writeText (text, false, false, nullptr))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace velmor::midixy

//==============================================================================
bool VelmoraAudioProcessor::saveMidiXyFile() const
{
    return velmor::midixy::writeSettingsFile (writeHardwareXy(), velmor::midixy::settingsFile());
}

void VelmoraAudioProcessor::loadMidiXySettings()
{
    auto read = velmor::midixy::readSettingsFile (velmor::midixy::settingsFile());
    midiXyFileProblem = read.problem;

    // A missing or unusable file leaves the settings as they are; the file
    // itself is kept, so that nothing the user had is lost.
    if (read.tree.isValid())
        readHardwareXyState (read.tree);
}
