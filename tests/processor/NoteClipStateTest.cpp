/*
 * Checks how a clip tree becomes a playable clip and how that clip follows the processor's state.
 * The reader tests feed XML text through clipOf into readNoteClip and compare the limited result
 * with expected values. The fixture tests put a clip child into the parameter tree, have the
 * processor take it up through syncNoteClipFromState or a save and load, and then look at
 * getCurrentNoteClip. The tree keeps its values as given; the limits apply to the clip that is
 * read from it.
 */
#include "ProcessorStateSupport.h"

#include "processor/NoteClipState.h"

#include <gtest/gtest.h>

namespace
{

using namespace statetest;
using velmor::NoteClip;

/** A clip tree read from XML text, so that every value is text as after a state load. */
juce::ValueTree clipOf (const juce::String& xmlText)
{
    // Text that does not parse gives an invalid tree, which the table test catches with the label
    // of its row.
    const auto xml = juce::parseXML (xmlText);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// Builds notes 0.01 beats apart that share the same attributes. Even 300 of them end at beat 2.99,
// inside the default clip length of 4, so none is skipped for its position.
juce::String notes (int count, const juce::String& attributes)
{
    juce::String text;
    for (int i = 0; i < count; ++i)
        text << "<Note beat=\"" << juce::String (i * 0.01) << "\" " << attributes << "/>";
    return text;
}

TEST (NoteClipReader, LimitsTheClipAndSkipsNotesThatCannotPlay)
{
    // Two kinds of bad clip length are told apart: a finite one moves to the nearest limit (-3 to
    // 1/64, 5000 to 1024), while text, NaN and 1e999, which overflows to infinity, give the
    // default 4. In the row with 100 unplayable notes first, all 200 good ones must survive; a
    // limit on children read instead of notes kept would leave 256 - 100 = 156.
    const struct
    {
        const char* label;
        juce::String xml;
        double lengthBeats;
        bool loop;
        // Notes kept, not children read: the last row has nine children and keeps one.
        int count;
    } cases[] = {
        { "defaults", "<NoteClipV92/>", 4.0, true, 0 },
        { "length 0 is 1/64 beat", R"(<NoteClipV92 length="0" loop="0"/>)", 1.0 / 64.0, false, 0 },
        { "negative length", R"(<NoteClipV92 length="-3"/>)", 1.0 / 64.0, true, 0 },
        { "length above 1024", R"(<NoteClipV92 length="5000"/>)", 1024.0, true, 0 },
        { "length not a number", R"(<NoteClipV92 length="long" loop="maybe"/>)", 4.0, true, 0 },
        { "length NaN", R"(<NoteClipV92 length="nan"/>)", 4.0, true, 0 },
        { "length infinite", R"(<NoteClipV92 length="1e999"/>)", 4.0, true, 0 },
        { "300 notes keep the first 256",
          "<NoteClipV92>" + notes (300, "length=\"0.5\"") + "</NoteClipV92>",
          4.0,
          true,
          256 },
        { "invalid notes do not count towards 256",
          "<NoteClipV92>" + notes (100, "length=\"0\"") + notes (200, "") + "</NoteClipV92>",
          4.0,
          true,
          200 },
        { "notes that cannot play",
          R"(<NoteClipV92 length="2"><Note beat="-1"/><Note beat="2"/><Note beat="0.5" length="0"/>)"
          R"(<Note beat="0.5" length="-1"/><Note beat="abc"/><Note beat="1" length="inf"/><Note beat="1" length="x"/>)"
          R"(<Rest beat="1"/><Note/></NoteClipV92>)",
          2.0,
          true,
          1 },
    };

    for (const auto& c : cases)
    {
        const auto tree = clipOf (c.xml);
        ASSERT_TRUE (tree.isValid()) << c.label;
        const auto clip = velmor::readNoteClip (tree);

        EXPECT_DOUBLE_EQ (clip->lengthBeats, c.lengthBeats) << c.label;
        EXPECT_EQ (clip->loop, c.loop) << c.label;
        EXPECT_EQ (clip->count, c.count) << c.label;
    }
}

TEST (NoteClipReader, KeepsTheFirstNotesInOrder)
{
    const auto clip = velmor::readNoteClip (clipOf ("<NoteClipV92>" + notes (300, "pitch=\"61\"") + "</NoteClipV92>"));

    ASSERT_EQ (clip->count, NoteClip::kMaxNotes);
    EXPECT_DOUBLE_EQ (clip->notes[0].beat, 0.0);
    // Beat 2.55 is 255 x 0.01, so the last slot holds the 256th note of the text: the surplus is
    // cut from the end and the order stays.
    EXPECT_DOUBLE_EQ (clip->notes[255].beat, 2.55);
    EXPECT_EQ (clip->notes[255].pitch, 61);
}

TEST (NoteClipReader, LimitsEveryFieldOfANote)
{
    // Numbers outside a range move to its nearest end, text and NaN give the field's default, and
    // fractions are cut off instead of rounded: pitch 61.7 becomes 61.
    const struct
    {
        const char* label;
        const char* attributes;
        double lengthBeats;
        int pitch, channel;
        float velocity;
    } cases[] = {
        { "defaults", "", 0.25, 60, 1, 1.0f },
        { "velocity 1.5 and pitch 200", R"(velocity="1.5" pitch="200")", 0.25, 127, 1, 1.0f },
        { "negative pitch and velocity", R"(velocity="-0.5" pitch="-4")", 0.25, 0, 1, 0.0f },
        { "channel 0 is channel 1", R"(channel="0")", 0.25, 60, 1, 1.0f },
        { "negative channel is channel 1", R"(channel="-2")", 0.25, 60, 1, 1.0f },
        { "channel 17 is channel 16", R"(channel="17")", 0.25, 60, 16, 1.0f },
        { "fields that are not numbers", R"(velocity="loud" pitch="C4" channel="two")", 0.25, 60, 1, 1.0f },
        { "velocity NaN", R"(velocity="nan")", 0.25, 60, 1, 1.0f },
        { "note longer than the clip", R"(length="99")", 1.0 / 64.0, 60, 1, 1.0f },
        { "fractional pitch and channel", R"(pitch="61.7" channel="3.2" velocity="0.5")", 0.25, 61, 3, 0.5f },
    };

    for (const auto& c : cases)
    {
        // A clip "length" of 0 limits the clip to 1/64 beat; notes at beat 0 still fit.
        const auto clip = velmor::readNoteClip (clipOf (juce::String ("<NoteClipV92 length=\"") +
                                                        (juce::String (c.attributes).contains ("99") ? "0" : "4") +
                                                        "\"><Note beat=\"0\" " + c.attributes + "/></NoteClipV92>"));

        ASSERT_EQ (clip->count, 1) << c.label;
        const auto& note = clip->notes[0];
        EXPECT_DOUBLE_EQ (note.lengthBeats, c.lengthBeats) << c.label;
        EXPECT_EQ (note.pitch, c.pitch) << c.label;
        EXPECT_EQ (note.channel, c.channel) << c.label;
        EXPECT_FLOAT_EQ (note.velocity, c.velocity) << c.label;
    }
}

//==============================================================================
class NoteClipState : public testing::Test
{
protected:
    // Removes the old clip child first, because a lookup by name returns the first match and a
    // second child would go unseen. With no clip there yet, the removal does nothing. This edits
    // the tree alone; the tests then call syncNoteClipFromState or load before they expect a clip.
    void putClip (const juce::String& xml)
    {
        auto& state = processor.getParameterTree().state;
        state.removeChild (state.getChildWithName ("NoteClipV92"), nullptr);
        state.appendChild (clipOf (xml), nullptr);
    }

    VelmoraAudioProcessor processor;
};

TEST_F (NoteClipState, NewInstanceHasNoClip)
{
    EXPECT_EQ (processor.getCurrentNoteClip(), nullptr);
}

TEST_F (NoteClipState, TravelsWithTheStateBlock)
{
    // One ordinary note, one at beat 300 of a clip of 8 beats, and one with a pitch above 127: the
    // reader keeps two of them, the tree all three.
    putClip (R"(<NoteClipV92 length="8" loop="0"><Note beat="1.5" length="2" pitch="64" channel="3" velocity="0.25"/>)"
             R"(<Note beat="300" length="1"/><Note beat="4" pitch="900"/></NoteClipV92>)");
    setPlain (processor, "masterGain", -3.0f);

    VelmoraAudioProcessor restored;
    // The load must bring the clip into use by itself: the test makes no sync call on the restored
    // processor.
    load (restored, save (processor));

    const auto* clip = restored.getCurrentNoteClip();
    ASSERT_NE (clip, nullptr);
    EXPECT_DOUBLE_EQ (clip->lengthBeats, 8.0);
    EXPECT_FALSE (clip->loop);
    ASSERT_EQ (clip->count, 2) << "the note beyond the clip is skipped";
    EXPECT_DOUBLE_EQ (clip->notes[0].beat, 1.5);
    EXPECT_DOUBLE_EQ (clip->notes[0].lengthBeats, 2.0);
    EXPECT_EQ (clip->notes[0].pitch, 64);
    EXPECT_EQ (clip->notes[0].channel, 3);
    EXPECT_FLOAT_EQ (clip->notes[0].velocity, 0.25f);
    EXPECT_EQ (clip->notes[1].pitch, 127);
    EXPECT_NEAR (plainValue (restored, "masterGain"), -3.0f, 1.0e-3f);

    // The clip child stays in the tree: it belongs to the sound.
    const auto child = restored.getParameterTree().state.getChildWithName ("NoteClipV92");
    ASSERT_TRUE (child.isValid());
    EXPECT_EQ (child.getNumChildren(), 3) << "the tree keeps what it was given; only the played clip is sanitised";
}

TEST_F (NoteClipState, BlockWithoutClipStopsTheClip)
{
    putClip (R"(<NoteClipV92><Note beat="0"/></NoteClipV92>)");
    processor.syncNoteClipFromState();
    ASSERT_NE (processor.getCurrentNoteClip(), nullptr);

    VelmoraAudioProcessor empty;
    // The state of a fresh processor holds no clip, and loading it must take the current clip
    // away, not leave the old one playing.
    load (processor, save (empty));

    EXPECT_EQ (processor.getCurrentNoteClip(), nullptr);
}

TEST_F (NoteClipState, ReplacedClipsStayReadable)
{
    putClip (R"(<NoteClipV92 length="2"><Note beat="1" pitch="70"/></NoteClipV92>)");
    processor.syncNoteClipFromState();
    const auto* first = processor.getCurrentNoteClip();
    ASSERT_NE (first, nullptr);
    const auto recordsBefore = processor.getNoteClipRecordCount();

    // A block that still holds the first pointer reads it after two replacements.
    putClip (R"(<NoteClipV92 length="16"/>)");
    // Saves and reloads the same processor, so this replacement arrives through a state load; the
    // removal further down goes through a direct sync.
    load (processor, save (processor));
    const auto* second = processor.getCurrentNoteClip();
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, first);
    EXPECT_DOUBLE_EQ (second->lengthBeats, 16.0);
    // A growing record count shows that the old clip is held beside the new one and not
    // overwritten.
    EXPECT_GT (processor.getNoteClipRecordCount(), recordsBefore);

    processor.getParameterTree().state.removeChild (processor.getParameterTree().state.getChildWithName ("NoteClipV92"),
                                                    nullptr);
    processor.syncNoteClipFromState();
    EXPECT_EQ (processor.getCurrentNoteClip(), nullptr);

    // The pointer is read although no clip is current any more. NoteClipStore frees a replaced
    // clip once a later block begins, and this test renders none.
    EXPECT_EQ (first->count, 1);
    EXPECT_DOUBLE_EQ (first->lengthBeats, 2.0);
    EXPECT_EQ (first->notes[0].pitch, 70);
}

} // namespace
