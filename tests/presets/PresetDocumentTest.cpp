/*
 * Feeds small preset documents to the checks and compares the exact message, where an empty one
 * means accepted. The table rows are parsed from XML text, while the test of the note count builds
 * its tree in code and calls the clip check directly. A last test separates parameters that a
 * preset stores from those it leaves out.
 */
#include "presets/PresetDocument.h"

#include <gtest/gtest.h>

namespace
{

// One document and the message it must produce. The label is printed on failure, since the XML
// texts are hard to tell apart.
struct DocumentCase
{
    const char* label;
    const char* xml;
    const char* expected; // empty: accepted
};

constexpr const char* kAccepted = "";

// The version rows stand on both sides of each limit: formats 1 and 2 pass while 0 and 3 fail,
// reader 109 passes and 110 fails, dependency schema 2 passes and 3 fails. A supported version
// that goes up moves its limit, and the rows have to move with it.
TEST (PresetDocument, ChecksRunInOrderWithTheirMessages)
{
    // Each refused document has a single defect, so its message tells which check caught it. A
    // note clip needs a stated reader of at least 38 and a length; 0.015625, which is 1/64, is
    // enough and 0.01 is not. A note may end exactly where the clip does, 3.5 + 0.5 = 4, but may
    // not start there.
    const DocumentCase cases[] = {
        { "foreign root", R"(<Other><Parameters/></Other>)", "Invalid preset file." },
        { "no format version reads as 1", R"(<VelmoraPreset><Parameters/></VelmoraPreset>)", kAccepted },
        { "format 0",
          R"(<VelmoraPreset formatVersion="0"><Parameters/></VelmoraPreset>)",
          "Preset format is too old or invalid." },
        { "format 3",
          R"(<VelmoraPreset formatVersion="3"><Parameters/></VelmoraPreset>)",
          "Preset was created by a newer Velmora format." },
        { "reader 109",
          R"(<VelmoraPreset formatVersion="2" minimumReaderVersion="109"><Parameters/></VelmoraPreset>)",
          kAccepted },
        { "reader 110",
          R"(<VelmoraPreset formatVersion="2" minimumReaderVersion="110"><Parameters/></VelmoraPreset>)",
          "Preset requires a newer Velmora reader." },
        { "state schema 2",
          R"(<VelmoraPreset stateSchemaVersion="2"><Parameters/></VelmoraPreset>)",
          "Preset state schema is newer than this Velmora build." },
        { "dependency schema 2",
          R"(<VelmoraPreset dependencySchemaVersion="2"><Parameters/></VelmoraPreset>)",
          kAccepted },
        { "dependency schema 3",
          R"(<VelmoraPreset dependencySchemaVersion="3"><Parameters/></VelmoraPreset>)",
          "Preset dependency schema is newer than this Velmora build." },
        { "no parameters", R"(<VelmoraPreset formatVersion="2"/>)", "Preset contains no parameter data." },
        { "empty motion path",
          R"(<VelmoraPreset><Parameters/><VectorMotionPath data=""/></VelmoraPreset>)",
          "Invalid recorded Vector Motion path." },
        { "clip under reader 37",
          R"(<VelmoraPreset minimumReaderVersion="37"><Parameters/><NoteClipV92 length="4"/></VelmoraPreset>)",
          "Invalid recorded note clip or reader requirement." },
        { "shortest clip",
          R"(<VelmoraPreset minimumReaderVersion="38"><Parameters/><NoteClipV92 length="0.015625"/></VelmoraPreset>)",
          kAccepted },
        { "clip too short",
          R"(<VelmoraPreset minimumReaderVersion="38"><Parameters/><NoteClipV92 length="0.01"/></VelmoraPreset>)",
          "Invalid recorded note clip or reader requirement." },
        { "clip without length",
          R"(<VelmoraPreset minimumReaderVersion="38"><Parameters/><NoteClipV92/></VelmoraPreset>)",
          "Invalid recorded note clip or reader requirement." },
        { "valid note",
          R"(<VelmoraPreset minimumReaderVersion="38"><Parameters/><NoteClipV92 length="4"><Note beat="3.5" length="0.5" velocity="1" pitch="60" channel="1"/></NoteClipV92></VelmoraPreset>)",
          kAccepted },
        { "note at clip end",
          R"(<VelmoraPreset minimumReaderVersion="38"><Parameters/><NoteClipV92 length="4"><Note beat="4" length="0.5" velocity="1" pitch="60" channel="1"/></NoteClipV92></VelmoraPreset>)",
          "Invalid recorded note in preset." },
        { "note without channel",
          R"(<VelmoraPreset minimumReaderVersion="38"><Parameters/><NoteClipV92 length="4"><Note beat="0" length="0.5" velocity="1" pitch="60"/></NoteClipV92></VelmoraPreset>)",
          "Invalid recorded note in preset." },
        { "foreign clip child",
          R"(<VelmoraPreset minimumReaderVersion="38"><Parameters/><NoteClipV92 length="4"><Chord/></NoteClipV92></VelmoraPreset>)",
          "Invalid recorded note in preset." },
    };

    for (const auto& c : cases)
    {
        const auto root = juce::parseXML (c.xml);
        // parseXML returns null for malformed text, so a typing error in a row stops the test
        // here, before the pointer is dereferenced.
        ASSERT_NE (root, nullptr) << c.label;
        EXPECT_EQ (velmor::checkPresetDocument (*root), juce::String (c.expected)) << c.label;
    }
}

TEST (PresetDocument, ClipOf257NotesIsRefusedAnd256Accepted)
{
    for (const auto& [notes, accepted] : { std::pair{ 256, true }, std::pair{ 257, false } })
    {
        juce::XmlElement root ("VelmoraPreset");
        // 38 is the lowest reader version that the table above accepts together with a clip. With
        // 37 the clip would be refused whatever its notes, so the validator is given the root and
        // not just the clip.
        root.setAttribute ("minimumReaderVersion", 38);
        root.createNewChildElement ("Parameters");
        auto* clip = root.createNewChildElement ("NoteClipV92");
        clip->setAttribute ("length", 64.0);

        for (int i = 0; i < notes; ++i)
        {
            auto* note = clip->createNewChildElement ("Note");
            // With 256 notes the last one starts at 255 * 0.25 = 63.75 and ends at 64, the length
            // of the clip, so the accepted case fills the clip exactly.
            note->setAttribute ("beat", i * 0.25);
            note->setAttribute ("length", 0.25);
            note->setAttribute ("velocity", 0.8);
            note->setAttribute ("pitch", 60);
            note->setAttribute ("channel", 1);
        }

        juce::String message;
        // The validator answers by its return value. The message is an output argument that this
        // test does not compare.
        EXPECT_EQ (velmor::validatePresetNoteClip (root, message), accepted) << notes;
    }
}

TEST (PresetDocument, StoredParametersExcludeMacroControllerAssignments)
{
    // The exclusion is narrower than "any name with CC in it": modMidiCcNumber stays stored, and
    // so does the macro's own value. Loading a preset therefore has no stored controller
    // assignment for a macro to apply.
    EXPECT_FALSE (velmor::isPresetStoredParameter ("macro3CC"));
    EXPECT_TRUE (velmor::isPresetStoredParameter ("macro3"));
    EXPECT_TRUE (velmor::isPresetStoredParameter ("modMidiCcNumber"));
}

} // namespace
