// The melody and note clip panels on a real processor: a built-in melody, a
// saved melody and a MIDI import each written as one undo step, refusals that
// change nothing, the note clip's switches and drawing rules, and in a real
// window the ARP / SEQ page's buttons clicked through the peer opening both.

#include "EditorTestSupport.h"
#include "ParameterValues.h"
#include "PeerClicks.h"
#include "PixelProbes.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/performance/VelmoraMelodyPanel.h"
#include "ui/performance/VelmoraNoteClipPanel.h"
#include "ui/shell/editor/ArpSeqPageControls.h"
#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/Translation.h"

#include <set>

namespace
{
using velmor::test::plainValue;
using velmor::test::setPlainValue;

// Fixture for the panel tests that need no window. Both panels are built directly on the fixture's
// processor, and the melody panel is handed folder, so what it saves lands in a scratch directory.
// That directory does not exist at the start of a test: writeMidi creates it, the listing test
// creates it itself, and in the save test it is the panel's save that brings it into being.
class MelodyPanelTest : public velmor::test::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        folder = scratch.getFile();
    }
    void TearDown() override
    {
        // The whole directory goes here because TearDown runs before the members are destroyed,
        // and scratch's destructor can remove a single file or an empty directory but not one that
        // still holds melodies.
        folder.deleteRecursively();
        EditorFixture::TearDown();
    }
    juce::AudioProcessorValueTreeState& tree() { return processor->getParameterTree(); }
    float plain (const juce::String& id) { return plainValue (tree(), id); }
    juce::UndoManager& undo() { return processor->getUndoManager(); }
    /** Undo steps recorded so far (a flush first, so pending parameter writes count). */
    int undoSteps()
    {
        tree().copyState();
        int n = 0;
        // Walks back to the start of the history and forward again by the same amount, so the
        // caller gets its state back. With three recorded steps the loop undoes three times, n
        // ends at 3 and three redos follow. The bound of 1000 ends the loop even if canUndo never
        // turned false. Tests compare a count taken before an action with one taken after, so
        // steps left by their own setup cancel out.
        while (undo().canUndo() && n < 1000)
        {
            undo().undo();
            ++n;
        }
        for (int i = 0; i < n; ++i)
            undo().redo();
        return n;
    }
    // Writes a one-track MIDI file. Each row holds a channel from 1 to 16, a start beat, a length
    // in beats and a pitch. The row { 2, 0.25, 0.125, 55 } becomes a note-on at tick 120 and a
    // note-off at tick 180. An empty list still gives a readable file, just one without notes,
    // which the import test relies on.
    juce::File writeMidi (const std::vector<std::array<double, 4>>& notes) // channel, beat, length, pitch
    {
        juce::MidiMessageSequence track;
        for (const auto& n : notes)
        {
            track.addEvent (juce::MidiMessage::noteOn ((int) n[0], (int) n[3], (juce::uint8) 100), n[1] * 480);
            track.addEvent (juce::MidiMessage::noteOff ((int) n[0], (int) n[3]), (n[1] + n[2]) * 480);
        }
        track.sort();
        juce::MidiFile file;
        // Has to equal the factor used for the event times above; with any other value every beat
        // and length in the tests would be scaled.
        file.setTicksPerQuarterNote (480);
        file.addTrack (track);
        folder.createDirectory();
        // Picks a free name on each call, so a test that writes two files does not overwrite the
        // first, whose name the panel may still be showing.
        auto path = folder.getNonexistentChildFile ("line", ".mid");
        juce::FileOutputStream out (path);
        // The stream is flushed when it is destroyed as the function returns, so the caller
        // receives the path of a completely written file.
        file.writeTo (out, 1);
        return path;
    }

    // Supplies a unique path in the temporary directory without creating anything there, which is
    // why folder can start out missing.
    juce::TemporaryFile scratch{ "melody-panel" };
    juce::File folder;
};

// The list holds the factory melodies first, with ids counting from 1, then the user files with
// ids from 100. Of the entries made here, notes.txt has the wrong extension and deep.vmmelody sits
// one level down, so neither may appear: 6 factory items plus 2 files give 8.
TEST_F (MelodyPanelTest, BuildsItsControlsAndListsFactoryThenUserMelodies)
{
    folder.createDirectory();
    folder.getChildFile ("b tune.vmmelody").replaceWithText ("<PatternSnapshot/>");
    folder.getChildFile ("A Tune.vmmelody").replaceWithText ("<PatternSnapshot/>");
    folder.getChildFile ("notes.txt").replaceWithText ("x");
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("sub").getChildFile ("deep.vmmelody").replaceWithText ("<PatternSnapshot/>");

    VelmoraMelodyPanel panel (*processor, folder);
    EXPECT_EQ (panel.getWidth(), 640);
    EXPECT_EQ (panel.getHeight(), 400);
    auto& list = panel.getLibraryBox();
    EXPECT_EQ (list.getSelectedId(), 1);
    EXPECT_EQ (list.getItemText (0), "Afterglow Arpeggio");
    EXPECT_EQ (list.getItemText (5), "Broken Octaves");
    // An assertion that ends the test, because the checks below index items 6 and 7.
    ASSERT_EQ (list.getNumItems(), 8) << "six factory melodies and the two files directly in the folder";
    EXPECT_EQ (list.getItemId (6), 100);
    EXPECT_EQ (list.getItemText (6), "A Tune") << "sorted ignoring case";
    EXPECT_EQ (list.getItemText (7), "b tune");
    // With no MIDI file loaded there is nothing to import, so the import button and the channel
    // toggles start out disabled.
    EXPECT_FALSE (panel.getStepsButton().isEnabled());
    EXPECT_FALSE (panel.getChannelToggle (0).isEnabled());
    // The getter counts channels from 0 while the component id uses the MIDI number, so index 15
    // is channel 16. The import test depends on the same shift: its notes on channel 2 are found
    // at toggle 1.
    EXPECT_EQ (panel.getChannelToggle (15).getComponentID(), "melody.channel.16");
    // Runs the layout a second time at an unchanged size; the rectangle checked next has to come
    // out the same after a repeated call.
    panel.resized();
    EXPECT_EQ (panel.getChannelToggle (9).getBounds(), juce::Rectangle<int> (97, 246, 69, 26));
    EXPECT_EQ (panel.getCloseButton().getButtonText(), "X");
}

// The values set first all differ from what the melody should leave behind, so a parameter the
// load failed to write shows up as a wrong value, and the undo at the end has something to bring
// back.
TEST_F (MelodyPanelTest, AFactoryMelodyIsOneUndoStepThatSwitchesToTheSequencer)
{
    setPlainValue (tree(), "noteClipEnabledV92", 1.0f);
    setPlainValue (tree(), "seq2Mod", 40.0f);
    setPlainValue (tree(), "seqLength", 16.0f);
    // Flushes the setup values into the state and closes their transaction. Without this pair the
    // load could join the setup's step, and the count would not rise by exactly one.
    tree().copyState();
    undo().beginNewTransaction();
    const int before = undoSteps();

    VelmoraMelodyPanel panel (*processor, folder);
    // Selecting is kept silent so that the load button alone causes the write. Calling onClick
    // directly runs the handler at once, whereas triggerClick would post a message and need the
    // message loop.
    panel.getLibraryBox().setSelectedId (3, juce::dontSendNotification); // "Offbeat Bass"
    panel.getLoadButton().onClick();

    EXPECT_EQ (plain ("seqLength"), 8.0f);
    EXPECT_EQ (plain ("seqRate"), 2.0f);
    // A rest is stored as a step with probability 0, not as a missing step, so its pitch is still
    // written, here as 0.
    EXPECT_EQ (plain ("seq1Probability"), 0.0f) << "step 1 rests";
    EXPECT_EQ (plain ("seq1Pitch"), 0.0f);
    EXPECT_EQ (plain ("seq4Pitch"), 7.0f);
    EXPECT_EQ (plain ("seq4Probability"), 100.0f);
    EXPECT_EQ (plain ("seq5Velocity"), 100.0f);
    EXPECT_EQ (plain ("seq4Velocity"), 78.0f);
    EXPECT_EQ (plain ("seq3Gate"), 90.0f);
    EXPECT_EQ (plain ("seq4Gate"), 65.0f);
    // The load also resets step fields left over from the previous pattern: the 40 set above
    // returns to 0 and the ratchet to 1. Otherwise old modulation would colour the new melody.
    EXPECT_EQ (plain ("seq2Mod"), 0.0f);
    EXPECT_EQ (plain ("seq2Ratchet"), 1.0f);
    // Step 20 lies beyond the melody's 8 steps and is silenced too, so lengthening the sequence
    // afterwards does not bring old notes back.
    EXPECT_EQ (plain ("seq20Probability"), 0.0f);
    EXPECT_EQ (plain ("seqEnabled"), 1.0f);
    EXPECT_EQ (plain ("noteClipEnabledV92"), 0.0f);
    EXPECT_EQ (panel.getInfoLabel().getText(), "Loaded into the step sequencer. Hold a note to play.");

    EXPECT_EQ (undoSteps(), before + 1);
    EXPECT_EQ (undo().getUndoDescription(), "Load step melody");
    // One undo has to restore the pattern and both playback switches together. If the switches
    // were written in a step of their own, the clip would stay off after this call.
    undo().undo();
    EXPECT_EQ (plain ("seqLength"), 16.0f);
    EXPECT_EQ (plain ("seq2Mod"), 40.0f);
    EXPECT_EQ (plain ("noteClipEnabledV92"), 1.0f) << "the playback switch comes back with the same undo";
}

// Saves a pattern, changes what was saved, loads it back and undoes the load, then makes the file
// unreadable and finally removes it. The order matters: the failure checks expect the values that
// the undo has just restored, such as seq7Pitch at -3.
TEST_F (MelodyPanelTest, ASavedPatternLoadsBackAsOneStepAndABrokenFileChangesNothing)
{
    setPlainValue (tree(), "seq7Pitch", 5.0f);
    setPlainValue (tree(), "seqLength", 12.0f);
    VelmoraMelodyPanel panel (*processor, folder);
    // The spaces around the name are trimmed before it is used, so both the message and the file
    // name say Walk.
    panel.getNameEditor().setText ("  Walk  ");
    panel.getSaveButton().onClick();
    EXPECT_EQ (panel.getInfoLabel().getText(), "Saved Walk");
    EXPECT_EQ (panel.getLibraryBox().getSelectedId(), 100) << "the new file is selected";
    ASSERT_TRUE (folder.getChildFile ("Walk.vmmelody").existsAsFile());

    // Each value is moved away from its saved or expected one: pitch 5 to -3, length 12 to 4,
    // sequencer off and clip on. The load must therefore write all four to pass.
    setPlainValue (tree(), "seq7Pitch", -3.0f);
    setPlainValue (tree(), "seqLength", 4.0f);
    setPlainValue (tree(), "seqEnabled", 0.0f);
    setPlainValue (tree(), "noteClipEnabledV92", 1.0f);
    tree().copyState();
    undo().beginNewTransaction();
    const int before = undoSteps();

    panel.getLoadButton().onClick();
    EXPECT_EQ (plain ("seq7Pitch"), 5.0f);
    EXPECT_EQ (plain ("seqLength"), 12.0f);
    EXPECT_EQ (plain ("seqEnabled"), 1.0f);
    EXPECT_EQ (plain ("noteClipEnabledV92"), 0.0f);
    EXPECT_EQ (panel.getInfoLabel().getText(), "Loaded into the step sequencer. Hold a note to play.");
    EXPECT_EQ (undoSteps(), before + 1) << "the pattern and the playback switch are one step";
    EXPECT_EQ (undo().getUndoDescription(), "Load user melody");
    undo().undo();
    EXPECT_EQ (plain ("seq7Pitch"), -3.0f);
    EXPECT_EQ (plain ("seqEnabled"), 0.0f);
    EXPECT_EQ (plain ("noteClipEnabledV92"), 1.0f);

    // The same file cut short on disk: the message, and nothing written.
    const auto file = folder.getChildFile ("Walk.vmmelody");
    // The selection still points at the same entry, so this shows that the load button reads the
    // file again at each click. Dropping the last 40 characters removes the end of the XML, and
    // the parse must fail before any parameter is written.
    file.replaceWithText (file.loadFileAsString().dropLastCharacters (40));
    const int steps = undoSteps();
    panel.getLoadButton().onClick();
    EXPECT_EQ (panel.getInfoLabel().getText(), "Could not read the melody.");
    EXPECT_EQ (plain ("seq7Pitch"), -3.0f);
    EXPECT_EQ (plain ("noteClipEnabledV92"), 1.0f);
    EXPECT_EQ (undoSteps(), steps);

    // The list is not rebuilt here, so the selected entry now names a missing file. That case has
    // to end in the same message as an unreadable one.
    file.deleteFile();
    panel.getLoadButton().onClick();
    EXPECT_EQ (panel.getInfoLabel().getText(), "Could not read the melody.") << "a file gone since the list was made";
}

// Follows one panel through a good import, a refused file, both kinds of import, a refused channel
// choice, a clip saved and loaded back, and a file without notes. Each stage starts from what the
// previous one left in the panel and the processor.
TEST_F (MelodyPanelTest, MidiImportsFillStepsOrTheClipAndARefusedFileKeepsTheLoadedOne)
{
    VelmoraMelodyPanel panel (*processor, folder);
    // Three notes on channel 2, each starting on a sixteenth, which is 0.25 beat. Step pitches are
    // relative to the first note, so 50, 55 and 62 become 0, 5 and 12. The second note lasts 0.125
    // beat, half a step, hence its gate of 50.
    const auto line = writeMidi ({ { 2, 0.0, 0.25, 50 }, { 2, 0.25, 0.125, 55 }, { 2, 0.5, 0.25, 62 } });
    panel.loadMidiFile (line);
    EXPECT_EQ (panel.getMidiFileName(), line.getFileName());
    EXPECT_EQ (panel.getNameEditor().getText(), line.getFileNameWithoutExtension());
    EXPECT_TRUE (panel.getChannelToggle (1).isEnabled());
    EXPECT_TRUE (panel.getChannelToggle (1).getToggleState());
    EXPECT_FALSE (panel.getChannelToggle (0).isEnabled());
    EXPECT_TRUE (panel.getStepsButton().isEnabled());
    EXPECT_EQ (panel.getInfoLabel().getText(),
               "Select channels. Steps quantize to sixteenths. A clip keeps chords, timing and channels.");

    const auto garbage = folder.getChildFile ("bad.mid");
    // The text begins like a MIDI header but what follows is not one. The refusal must leave the
    // file name and channel selection of the earlier import alone, because the import buttons
    // still act on that file.
    garbage.replaceWithText ("MThd garbage");
    panel.loadMidiFile (garbage);
    EXPECT_EQ (panel.getInfoLabel().getText(),
               "Choose a type 0 or 1 MIDI file with musical time division (up to 8 MB).");
    EXPECT_EQ (panel.getMidiFileName(), line.getFileName()) << "the file loaded before stays";
    EXPECT_TRUE (panel.getChannelToggle (1).getToggleState());

    tree().copyState();
    undo().beginNewTransaction();
    const int before = undoSteps();
    panel.getStepsButton().onClick();
    EXPECT_EQ (plain ("seqLength"), 3.0f);
    EXPECT_EQ (plain ("seq2Pitch"), 5.0f);
    EXPECT_EQ (plain ("seq3Pitch"), 12.0f);
    EXPECT_EQ (plain ("seq2Gate"), 50.0f);
    // Three notes fill three steps; the step after them must be a rest and not keep an older
    // pattern's note.
    EXPECT_EQ (plain ("seq4Probability"), 0.0f);
    EXPECT_EQ (undoSteps(), before + 1);

    // The same file goes in as a clip, stored as a NoteClipV92 child of the state with one child
    // for each note. Its length of 0.75 beat is the end of the last note, 0.5 + 0.25.
    panel.getClipButton().onClick();
    EXPECT_EQ (panel.getInfoLabel().getText(), "Polyphonic clip imported. Start the host transport to play.");
    const auto clip = tree().state.getChildWithName ("NoteClipV92");
    ASSERT_TRUE (clip.isValid());
    EXPECT_EQ (clip.getNumChildren(), 3);
    EXPECT_DOUBLE_EQ ((double) clip["length"], 0.75);
    EXPECT_EQ (plain ("noteClipEnabledV92"), 1.0f);
    EXPECT_EQ (undo().getUndoDescription(), "Load MIDI melody");

    // Deselecting the only channel: the refusal, and the clip stays as it was.
    panel.getChannelToggle (1).setToggleState (false, juce::dontSendNotification);
    panel.getClipButton().onClick();
    EXPECT_EQ (panel.getInfoLabel().getText(), "Select at least one channel containing notes.");
    EXPECT_EQ (tree().state.getChildWithName ("NoteClipV92").getNumChildren(), 3);

    // With the clip playing, a save writes the clip, which loads back as a clip.
    panel.getNameEditor().setText ("Clip");
    // What is saved depends on the playback switch: the clip import above turned the clip on, so
    // the clip goes to disk instead of the step pattern.
    panel.getSaveButton().onClick();
    EXPECT_EQ (panel.getInfoLabel().getText(), "Saved Clip");
    // Takes the clip out of the state without an undo step, so the three notes counted afterwards
    // can only have come from the saved file.
    processor->getParameterTree().state.removeChild (tree().state.getChildWithName ("NoteClipV92"), nullptr);
    panel.loadSelectedMelody();
    EXPECT_EQ (panel.getInfoLabel().getText(), "Clip loaded. Start the host transport to play.");
    EXPECT_EQ (tree().state.getChildWithName ("NoteClipV92").getNumChildren(), 3);

    // This file can be read but holds no notes, and it is treated differently from the garbage
    // above: the earlier import is dropped, leaving the step import and its channel toggle
    // disabled.
    const auto noNotes = writeMidi ({});
    panel.loadMidiFile (noNotes);
    EXPECT_EQ (panel.getInfoLabel().getText(), "The file contains no notes.");
    EXPECT_FALSE (panel.getStepsButton().isEnabled());
    EXPECT_FALSE (panel.getChannelToggle (1).isEnabled());
}

// Two refusals in turn: first no name, then a name with the clip switched on but no clip in the
// state. Neither may leave a file behind.
TEST_F (MelodyPanelTest, SavingWithoutANameOrClipSaysSoAndWritesNothing)
{
    VelmoraMelodyPanel panel (*processor, folder);
    panel.getSaveButton().onClick();
    EXPECT_EQ (panel.getInfoLabel().getText(), "Enter a name for the melody.");
    setPlainValue (tree(), "noteClipEnabledV92", 1.0f);
    panel.getNameEditor().setText ("Tune");
    panel.getSaveButton().onClick();
    EXPECT_EQ (panel.getInfoLabel().getText(), "The note clip is empty.") << "the clip plays but none is stored";
    // The folder may legitimately still be missing at this point, so its files are counted only if
    // it exists.
    EXPECT_FALSE (folder.exists() && folder.getNumberOfChildFiles (juce::File::findFiles) > 0);
}

// ---------------------------------------------------------------------------------------------
// Note clip panel

struct ClipViewCase
{
    // Also serves as the last part of the test's name. GoogleTest accepts only letters, digits and
    // underscores there, so the name generator turns spaces and hyphens into underscores.
    const char* name;
    // An empty string stands for a patch without a clip and is passed on as an invalid ValueTree.
    juce::String xml;
    // The expected number of notes and the pitch range the roll shows. The range is 72 down to 48
    // unless a note lies outside it.
    int count, top, bottom;
    const char* summary;
};
class NoteClipViewTest : public ::testing::TestWithParam<ClipViewCase>
{
};
TEST_P (NoteClipViewTest, CountsSpansAndSummarises)
{
    const auto tree = GetParam().xml.isEmpty() ? juce::ValueTree() : juce::ValueTree::fromXml (GetParam().xml);
    const auto view = velmor::ui::readNoteClipView (tree);
    EXPECT_EQ (view.count, GetParam().count);
    EXPECT_EQ (view.top, GetParam().top);
    EXPECT_EQ (view.bottom, GetParam().bottom);
    EXPECT_EQ (view.summary(), GetParam().summary);
}
// The cases pin the defaults and limits. Without attributes a clip is 4 beats long and loops.
// Children other than Note are neither counted nor allowed to widen the range, so the pitch 10
// leaves the bottom at 48. Pitches 90 and 30 stretch the range to fit. A length of 0 is raised to
// 1/64 beat, 0.015625, which prints as 0.02.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    NoteClipViewTest,
    ::testing::Values (
        ClipViewCase{ "none", "", 0, 72, 48, "0 NOTES  /  4.00 BEATS  /  LOOP" },
        ClipViewCase{
            "sixty to sixty-four",
            R"(<NoteClipV92 length="8" loop="0"><Note pitch="60"/><Note pitch="64"/><Other pitch="10"/></NoteClipV92>)",
            2,
            72,
            48,
            "2 NOTES  /  8.00 BEATS  /  ONE SHOT" },
        ClipViewCase{ "high note",
                      R"(<NoteClipV92><Note pitch="90"/><Note pitch="30"/></NoteClipV92>)",
                      2,
                      90,
                      30,
                      "2 NOTES  /  4.00 BEATS  /  LOOP" },
        ClipViewCase{ "zero length",
                      R"(<NoteClipV92 length="0"><Note/></NoteClipV92>)",
                      1,
                      72,
                      48,
                      "1 NOTES  /  0.02 BEATS  /  LOOP" }),
    [] (const auto& info) { return juce::String (info.param.name).replaceCharacters (" -", "__").toStdString(); });

// The roll starts at x 40, y 100 and measures 680 by 208 pixels. Pitches 72 to 48 inclusive make
// 25 rows of 8.32 pixels.
TEST (NoteClipView, NotesAreDrawnAtLeastTwoPixelsAndTwentyFiveRowsSpanTheTwoOctaves)
{
    auto view = velmor::ui::readNoteClipView (
        juce::ValueTree::fromXml (R"(<NoteClipV92 length="4"><Note pitch="60"/><Note pitch="64"/></NoteClipV92>)"));
    EXPECT_FLOAT_EQ (view.rowHeight(), 208.0f / 25.0f);
    // Beat 2 of 4 lies halfway along, at 40 + 340. The true width would be about 0.017 pixel, so
    // the minimum of 2 applies and the note stays visible.
    const auto tiny = view.noteBounds (2.0, 0.0001, 72);
    EXPECT_FLOAT_EQ (tiny.getWidth(), 2.0f);
    EXPECT_FLOAT_EQ (tiny.getX(), 40.0f + 340.0f);
    EXPECT_FLOAT_EQ (tiny.getY(), 100.0f) << "the top pitch sits on the roll's top edge";
    // A note as long as the clip fills the full 680 pixels. Pitch 48 is the last row, which ends
    // at 100 + 208 = 308, and the note stops one pixel short to leave a gap between rows.
    const auto bar = view.noteBounds (0.0, 4.0, 48);
    EXPECT_FLOAT_EQ (bar.getWidth(), 680.0f);
    EXPECT_FLOAT_EQ (bar.getBottom(), 308.0f - 1.0f);
    view = velmor::ui::readNoteClipView (juce::ValueTree::fromXml (R"(<NoteClipV92 length="0"><Note/></NoteClipV92>)"));
    EXPECT_DOUBLE_EQ (view.lengthBeats, 0.015625);
    EXPECT_EQ (
        view.footer(),
        "Starts with the host transport; follows tempo and song position. Stop or disable releases all clip notes.");
    EXPECT_EQ (velmor::ui::readNoteClipView ({}).footer(), "No note clip is stored in this patch.");
}

// Checks both directions of the two menus' bindings, where item id 1 means a parameter value of 0
// and id 2 a value of 1, and then that the panel holds its own clip.
TEST_F (MelodyPanelTest, TheNoteClipSwitchesAreBoundAndTheClipIsACopy)
{
    juce::ValueTree clip ("NoteClipV92");
    clip.appendChild (juce::ValueTree ("Note").setProperty ("pitch", 67, nullptr), nullptr);
    processor->loadMidiMelody (clip);
    // Set before the panel exists, so the input menu has to pick up the stored value when it is
    // built and not only later changes.
    setPlainValue (tree(), "noteClipInputV92", 1.0f);

    VelmoraNoteClipPanel panel (*processor);
    EXPECT_EQ (panel.getComponentID(), "performance.noteClip");
    EXPECT_EQ (panel.getWidth(), 760);
    EXPECT_EQ (panel.getEnableBox().getSelectedId(), 2) << "the clip plays after loading";
    EXPECT_EQ (panel.getInputBox().getSelectedId(), 2);
    // The notification is synchronous, so the parameter has already been written when the next
    // line reads it.
    panel.getEnableBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (plain ("noteClipEnabledV92"), 0.0f);
    panel.getInputBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (plain ("noteClipInputV92"), 0.0f);
    setPlainValue (tree(), "noteClipEnabledV92", 1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (panel.getEnableBox().getSelectedId(), 2) << "a host change shows";

    // ValueTree objects are handles to shared data, so a panel that merely stored the handle would
    // now report 20. Still reading 67 proves a deep copy.
    tree().state.getChildWithName ("NoteClipV92").getChild (0).setProperty ("pitch", 20, nullptr);
    EXPECT_EQ ((int) panel.getClip().getChild (0)["pitch"], 67) << "the panel keeps the clip it was opened with";
    panel.createComponentSnapshot (panel.getLocalBounds()); // paints without a look and feel of its own
}

// Gathers texts in two ways, by observing what the painted panels ask to have translated and from
// a fixed list, then looks each one up in each locale other than English.
TEST_F (MelodyPanelTest, EveryTextThePanelsShowTranslatesInEveryLocale)
{
    std::set<juce::String> texts;
    // The observer is global and captures the local set by reference, so it has to be cleared
    // again before this test returns. Until then each text the panels ask for lands in the set,
    // where repeats collapse.
    velmor::ui::setTranslationObserverForTesting ([&texts] (const juce::String& t) { texts.insert (t); });
    {
        // The first panel is painted before a clip is stored and the second after, because the two
        // states show different texts.
        VelmoraNoteClipPanel empty (*processor);
        empty.createComponentSnapshot (empty.getLocalBounds());
        juce::ValueTree clip ("NoteClipV92");
        clip.appendChild (juce::ValueTree ("Note"), nullptr);
        processor->loadMidiMelody (clip);
        VelmoraNoteClipPanel full (*processor);
        full.createComponentSnapshot (full.getLocalBounds());
        VelmoraMelodyPanel melodies (*processor, folder);
        melodies.createComponentSnapshot (melodies.getLocalBounds());
    }
    velmor::ui::setTranslationObserverForTesting (nullptr);
    // Adds texts that painting does not bring up, such as the messages for failed loads and
    // imports, and two sample summaries with other numbers than the painted ones.
    for (const char* shown :
         { "SEQUENCER MELODIES",
           "Factory patterns, user melodies and MIDI channels",
           "NOTE CLIP",
           "Polyphonic score / host transport",
           "LOAD MELODY",
           "SAVE CURRENT MELODY",
           "OPEN MIDI...",
           "IMPORT AS STEPS",
           "IMPORT AS POLYPHONIC CLIP",
           "Name for user melody",
           "Factory Melodies",
           "User Melodies",
           "Layer input",
           "Clip only",
           "Step melodies play from a held note. Polyphonic clips follow the host transport.",
           "Melody exceeds the file size limit.",
           "Could not read the melody.",
           "Incomplete step melody.",
           "Unsupported melody file.",
           "Enter a name for the melody.",
           "The note clip is empty.",
           "Could not open the user melody folder.",
           "Could not save the melody.",
           "Choose a type 0 or 1 MIDI file with musical time division (up to 8 MB).",
           "The file contains no notes.",
           "A selected note has no end. Check the MIDI file.",
           "Select fewer channels or a shorter passage (256 notes, 1024 beats).",
           "This passage needs chords, longer notes or more than 32 steps. Use Polyphonic Clip.",
           "Select at least one channel containing notes.",
           "Pitch exceeds the step range. Use Polyphonic Clip.",
           "Clip loaded. Start the host transport to play.",
           "Polyphonic clip imported. Start the host transport to play.",
           "Saved %1",
           "Loaded into the step sequencer. Hold a note to play.",
           "Select channels. Steps quantize to sixteenths. A clip keeps chords, timing and channels.",
           "Import MIDI melody",
           "0 NOTES  /  4.00 BEATS  /  LOOP",
           "12 NOTES  /  7.25 BEATS  /  ONE SHOT",
           "No note clip is stored in this patch." })
        texts.insert (shown);

    const auto& catalogue = velmor::ui::LocaleCatalogue::instance();
    for (const auto& locale : catalogue.locales)
    {
        if (locale.code == "en")
            continue;
        // Collected for the whole locale, so one failure lists all its missing texts at once. A
        // text counts as missing if it comes back unchanged, contains Latin letters and is not
        // marked as kept untranslated.
        juce::StringArray missing;
        for (const auto& text : texts)
        {
            const auto shown = velmor::ui::translateTextIn (catalogue, locale.code, text);
            if (!velmor::ui::isKeptUntranslated (catalogue, text) && shown == text &&
                text.containsAnyOf ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") &&
                juce::StringArray::fromTokens (text, false).size() > 0)
                missing.add (text);
            // The placeholder must survive translation, or a message such as the saved name would
            // lose its value; equally, a translation must not gain one.
            EXPECT_EQ (shown.contains ("%1"), text.contains ("%1")) << locale.code << ": " << shown;
        }
        EXPECT_TRUE (missing.isEmpty()) << locale.code << ":\n" << missing.joinIntoString ("\n");
    }
}

// ---------------------------------------------------------------------------------------------
// In a real window

class MelodyWindowTest : public velmor::test::EditorFixture
{
protected:
    // The editor is closed first, since JUCE requires an editor to be deleted before the processor
    // it belongs to.
    void TearDown() override
    {
        closeEditor();
        EditorFixture::TearDown();
    }
    // Runs the message loop in slices of 10 ms. Opening and closing the panels and dismissing
    // menus finish through posted messages, so a lookup made straight after a click could come too
    // early.
    static void turnMessageLoop (int times)
    {
        for (int i = 0; i < times; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
};

// Opens each panel from its button with a real click, uses it, and checks the result in the
// processor and on the page behind it.
TEST_F (MelodyWindowTest, TheArpSeqButtonsOpenBothPanelsThroughTheWindow)
{
    auto& e = openEditorOnDesktop();
    turnMessageLoop (3);
    e.showPage (9);
    turnMessageLoop (2);
    auto* controls = e.getArpSeqControls();
    ASSERT_NE (controls, nullptr);

    velmor::test::clickThroughPeer (e, controls->noteClipButton);
    turnMessageLoop (3);
    auto* clipPanel = findAs<VelmoraNoteClipPanel> ("performance.noteClip");
    ASSERT_NE (clipPanel, nullptr) << "NOTE CLIP opens its panel";
    EXPECT_TRUE (clipPanel->isShowing());
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "melodies", "note-clip");
    velmor::test::clickThroughPeer (e, clipPanel->getEnableBox()); // opens the list; nothing is written
    turnMessageLoop (2);
    // The click on the box left its popup list open. It is dismissed, and the message loop given
    // time to finish that, before the panel owning the box is closed.
    juce::PopupMenu::dismissAllActiveMenus();
    turnMessageLoop (2);
    clipPanel->getCloseButton().onClick();
    turnMessageLoop (3);
    // The lookup finding nothing shows the panel has left the editor; clipPanel must not be used
    // from here on.
    EXPECT_EQ (findById ("performance.noteClip"), nullptr) << "X closes it";

    velmor::test::clickThroughPeer (e, controls->melodiesButton);
    turnMessageLoop (3);
    auto* library = findAs<juce::ComboBox> ("melody.library");
    ASSERT_NE (library, nullptr) << "MELODIES opens its panel";
    // The melody panel is reached through its library box, so the box has to remain a direct child
    // of the panel.
    auto* melodies = dynamic_cast<VelmoraMelodyPanel*> (library->getParentComponent());
    ASSERT_NE (melodies, nullptr);
    library->setSelectedId (6, juce::dontSendNotification); // "Broken Octaves"
    velmor::test::clickThroughPeer (e, melodies->getLoadButton());
    // Read without turning the message loop: the click's handler is expected to have written the
    // pattern by the time clickThroughPeer returns.
    EXPECT_EQ (plainValue (processor->getParameterTree(), "seq2Pitch"), 12.0f)
        << "LOAD MELODY clicked in the window writes the melody";
    EXPECT_EQ (plainValue (processor->getParameterTree(), "seqLength"), 8.0f);
    // Reads the page's own knob, not the parameter, to show that controls outside the panel pick
    // up a melody loaded in it.
    EXPECT_EQ (controls->knobs[9].getValue(), 8.0) << "the page's LENGTH knob follows";
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "melodies", "melodies");
}
} // namespace
