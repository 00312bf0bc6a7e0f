/*
 * Reads, checks and writes preset documents as XML. readBoundedXmlFile turns a file into an
 * element tree but does not judge whether it is a preset; checkPresetDocument does that, stopping
 * at the first failed check and returning its message, where empty text means a pass. Writing goes
 * through a temporary file, so a failed write does not touch the existing target.
 */
#include "presets/PresetDocument.h"

#include "presets/PresetReaderRequirements.h"
#include "presets/factory/CompiledDependencies.h"
#include "presets/factory/OutsideText.h"

#include <cmath>

namespace velmor
{

namespace
{
constexpr double kMinimumClipLengthBeats = 0.015625;
constexpr double kMaximumClipLengthBeats = 1024.0;
constexpr int kMaximumClipNotes = 256;
constexpr int kNoteClipReaderVersion = 38;

const juce::String kInvalidFile{ "Invalid preset file." };
const juce::String kInvalidClip{ "Invalid recorded note clip or reader requirement." };
const juce::String kInvalidNote{ "Invalid recorded note in preset." };

// A missing attribute reads as -1, which fails its range check. The start must lie inside the
// clip, but the end may run past it: in a clip of 4 beats, a note at beat 3.5 with length 4
// passes.
bool isValidNote (const juce::XmlElement& note, double clipLength)
{
    if (!note.hasTagName ("Note"))
        return false;

    const auto beat = note.getDoubleAttribute ("beat", -1.0);
    const auto length = note.getDoubleAttribute ("length", -1.0);
    const auto velocity = note.getDoubleAttribute ("velocity", -1.0);
    const auto pitch = note.getIntAttribute ("pitch", -1);
    const auto channel = note.getIntAttribute ("channel", -1);

    return std::isfinite (beat) && beat >= 0.0 && beat < clipLength && std::isfinite (length) && length > 0.0 &&
           length <= clipLength && std::isfinite (velocity) && velocity >= 0.0 && velocity <= 1.0 && pitch >= 0 &&
           pitch <= 127 && channel >= 1 && channel <= 16;
}

/** The motion path checks that need no decoder: an empty text or one longer
    than any encoded path of 256 points is refused. The point count check joins
    when the motion path decoder is part of the build. */
bool isPlausibleMotionPathText (const juce::String& encoded)
{
    static constexpr int kMaximumEncodedCharacters = 8192;
    return encoded.isNotEmpty() && encoded.length() <= kMaximumEncodedCharacters;
}
} // namespace

bool isSupportedPresetFormatVersion (int formatVersion) noexcept
{
    return formatVersion == 1 || formatVersion == 2;
}

bool isPresetStoredParameter (const juce::String& id)
{
    // Both ends must match: "macro1CC" is left out, while "macro1" is stored.
    return !(id.startsWith ("macro") && id.endsWith ("CC"));
}

int clampPercent (int value) noexcept
{
    return juce::jlimit (0, 100, value);
}

std::unique_ptr<juce::XmlElement>
readBoundedXmlFile (const juce::File& file, juce::String& message, juce::int64 maximumBytes)
{
    if (!file.existsAsFile())
    {
        message = kInvalidFile;
        return {};
    }

    // A file of exactly maximumBytes is still accepted.
    if (file.getSize() > maximumBytes)
    {
        message = "Preset file is too large.";
        return {};
    }

    juce::MemoryBlock bytes;

    // The size is checked again on what was really read, in case the file grew.
    if (!file.loadFileAsData (bytes) || static_cast<juce::int64> (bytes.getSize()) > maximumBytes)
    {
        message = bytes.getSize() > 0 ? "Preset file is too large." : kInvalidFile;
        return {};
    }

    const auto text = strictUtf8Text (bytes);

    // Both tests run on the raw text, since entities would be expanded during parsing and a later
    // test would come too late.
    if (!text.has_value() || declaresDocumentType (*text))
    {
        message = kInvalidFile;
        return {};
    }

    auto root = parseOutsideXmlText (*text);

    // The message is written only on failure; after a success it still holds whatever the caller
    // had in it.
    if (root == nullptr)
        message = kInvalidFile;

    return root;
}

// A missing version attribute counts as 1, so a root with the right tag and no attributes passes.
// The newer-format test comes first to give its own message: format 3 is reported as newer, format
// 0 as too old or invalid.
juce::String checkPresetHeader (const juce::XmlElement& root)
{
    if (!root.hasTagName ("VelmoraPreset"))
        return kInvalidFile;

    const auto formatVersion = root.getIntAttribute ("formatVersion", 1);

    if (formatVersion > kPresetFormatVersion)
        return "Preset was created by a newer Velmora format.";

    if (!isSupportedPresetFormatVersion (formatVersion))
        return "Preset format is too old or invalid.";

    if (root.getIntAttribute ("minimumReaderVersion", 1) > kPresetReaderVersion)
        return "Preset requires a newer Velmora reader.";

    if (root.getIntAttribute ("stateSchemaVersion", 1) > kPresetStateSchemaVersion)
        return "Preset state schema is newer than this Velmora build.";

    if (root.getIntAttribute ("dependencySchemaVersion", 1) > kPresetDependencySchemaVersion)
        return "Preset dependency schema is newer than this Velmora build.";

    return {};
}

// A document without a clip passes. On failure the message tells a bad clip or reader requirement
// from a bad note.
bool validatePresetNoteClip (const juce::XmlElement& root, juce::String& message)
{
    const auto* clip = root.getChildByName ("NoteClipV92");

    if (clip == nullptr)
        return true;

    // A missing length becomes NaN and is then refused by the finite test.
    const auto clipLength = clip->getDoubleAttribute ("length", std::nan (""));

    // A missing minimumReaderVersion reads as 1, so a document with a clip must state 38 or more.
    // The child count is limited before the loop looks at a single note.
    if (!std::isfinite (clipLength) || clipLength < kMinimumClipLengthBeats || clipLength > kMaximumClipLengthBeats ||
        root.getIntAttribute ("minimumReaderVersion", 1) < kNoteClipReaderVersion ||
        clip->getNumChildElements() > kMaximumClipNotes)
    {
        message = kInvalidClip;
        return false;
    }

    // Children of any other tag are refused, not skipped, because isValidNote tests the tag first.
    for (const auto* note : clip->getChildIterator())
    {
        if (!isValidNote (*note, clipLength))
        {
            message = kInvalidNote;
            return false;
        }
    }

    return true;
}

// The header is checked first, so a document from a newer format is reported as such and not as
// damaged by one of the later checks.
juce::String checkPresetDocument (const juce::XmlElement& root)
{
    if (auto header = checkPresetHeader (root); header.isNotEmpty())
        return header;

    if (juce::String message; !factoryCollection::resolveCompiledDependencies (root, true, message))
        return message;

    if (root.getChildByName ("Parameters") == nullptr)
        return "Preset contains no parameter data.";

    // The motion path is optional, but once the element is there, a missing "data" attribute reads
    // as empty text and fails.
    if (const auto* path = root.getChildByName ("VectorMotionPath"))
    {
        if (!isPlausibleMotionPathText (path->getStringAttribute ("data")))
            return "Invalid recorded Vector Motion path.";
    }

    juce::String clipMessage;

    if (!validatePresetNoteClip (root, clipMessage))
        return clipMessage;

    return {};
}

bool writeXmlFileAtomically (const juce::XmlElement& document, const juce::File& target)
{
    // An existing folder counts as success; missing parent folders are created.
    if (!target.getParentDirectory().createDirectory())
        return false;

    auto format = juce::XmlElement::TextFormat();
    format.newLineChars = "\r\n";
    const auto text = document.toString (format);

    // The temporary file sits in the target's own folder, so the last step is a move within one
    // folder. The && below makes that move only after the whole text was written.
    juce::TemporaryFile temporary (target);
    const auto written = temporary.getFile().replaceWithText (text, false, false, "\r\n") &&
                         temporary.overwriteTargetFileWithTemporary();
    // Removes what a failed write or move leaves behind; the outcome is already stored, so this
    // cannot change it.
    temporary.deleteTemporaryFile();
    return written;
}

} // namespace velmor
