// The ARP / SEQ page: its rules as tables, its controls bound to their
// parameters, the pattern workflow with its status line, the step page and
// length refresh, and in a real window a step typed through the peer that is
// heard in the audio rendered through processBlock.

#include "EditorTestSupport.h"
#include "PixelProbes.h"

#include "ui/shell/editor/ArpSeqPageControls.h"
#include "ui/shell/editor/PlacementCells.h"
#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/Translation.h"

#include <cmath>

namespace
{
using velmor::test::EditorFixture;
using Controls = velmor::ui::ArpSeqPageControls;
// The same index appears in the navigation button's ID, "nav.detail.9", which the window test
// clicks.
constexpr int arpSeqPage = 9;

// ---------------------------------------------------------------------------------------------
// Pure rules

struct StepPageCase
{
    // Steps count from 0 to 31 and pages from 0 to 1, so page 1 begins at step 16.
    int selected, page, expected;
};
class StepOnPageTest : public ::testing::TestWithParam<StepPageCase>
{
};
// The column is the step's place within its half: step 20 is column 4, so page 0 gives 4 and page
// 1 gives 16 + 4 = 20. An out-of-range step is clamped before that: 40 becomes 31, column 15,
// hence 31 on page 1, where 40 taken modulo 16 would have given 24.
TEST_P (StepOnPageTest, KeepsTheColumnOnTheChosenPage)
{
    EXPECT_EQ (velmor::ui::stepOnPage (GetParam().selected, GetParam().page), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P (Cases,
                          StepOnPageTest,
                          ::testing::Values (StepPageCase{ 4, 1, 20 },
                                             StepPageCase{ 20, 0, 4 },
                                             StepPageCase{ 20, 1, 20 },
                                             StepPageCase{ 0, 1, 16 },
                                             StepPageCase{ 31, 0, 15 },
                                             StepPageCase{ 40, 1, 31 }, // clamped first
                                             StepPageCase{ -3, 1, 16 }));

struct LengthCase
{
    float raw;
    int expected;
};
class SequencerLengthTest : public ::testing::TestWithParam<LengthCase>
{
};
// Finite values are rounded and then held to 1..32. Values that are not finite give 16 instead, so
// infinity does not end up at the upper limit of 32.
TEST_P (SequencerLengthTest, RoundsAndClamps)
{
    EXPECT_EQ (velmor::ui::sequencerLength (GetParam().raw), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P (Cases,
                          SequencerLengthTest,
                          ::testing::Values (LengthCase{ 12.0f, 12 },
                                             LengthCase{ 12.4f, 12 },
                                             LengthCase{ 12.6f, 13 },
                                             LengthCase{ 0.0f, 1 },
                                             LengthCase{ -3.0f, 1 },
                                             LengthCase{ 99.0f, 32 },
                                             LengthCase{ std::nanf (""), 16 },
                                             LengthCase{ INFINITY, 16 }));

// The step argument counts from 0 while the text counts from 1. Index 12 with length 12 is
// therefore step 13, the first one outside, and index 11 is the last one inside.
TEST (ArpSeqPageRules, SelectionLineSaysWhetherTheStepIsInsideTheLength)
{
    const juce::String tail = "    |    MOD > Macro 8 / Assign targets in Perform > Macros / MIDI";
    EXPECT_EQ (velmor::ui::sequencerSelectionText (19, 12),
               "EDITING STEP 20  /  Outside LENGTH - saved for later" + tail);
    EXPECT_EQ (velmor::ui::sequencerSelectionText (12, 12),
               "EDITING STEP 13  /  Outside LENGTH - saved for later" + tail);
    EXPECT_EQ (velmor::ui::sequencerSelectionText (11, 12), "EDITING STEP 12  /  Within pattern length" + tail);
    EXPECT_EQ (velmor::ui::sequencerSelectionText (0, 1), "EDITING STEP 1  /  Within pattern length" + tail);
}

// The first argument is the lane, 0 to 5, and the second the step, 0 to 31. Lane 9 and step 99 are
// held to 5 and 31, which name the last parameter of the grid.
TEST (ArpSeqPageRules, StepParameterIdsCountFromOne)
{
    EXPECT_EQ (velmor::ui::stepParameterId (0, 0), "seq1Pitch");
    EXPECT_EQ (velmor::ui::stepParameterId (4, 31), "seq32Ratchet");
    EXPECT_EQ (velmor::ui::stepParameterId (5, 6), "seq7Mod");
    EXPECT_EQ (velmor::ui::stepParameterId (9, 99), "seq32Mod"); // both clamped
}

// ---------------------------------------------------------------------------------------------
// The page in the editor

class ArpSeqPageTest : public EditorFixture
{
protected:
    // Installs the test's clock before the page is shown, so status texts age by clockMs and not
    // by real time. The null check is an EXPECT because gtest's ASSERT macros return without a
    // value, which a function returning a reference cannot do.
    Controls& open()
    {
        auto& e = openEditor();
        e.setMillisecondClock ([this] { return clockMs; });
        e.showPage (arpSeqPage);
        auto* controls = e.getArpSeqControls();
        EXPECT_NE (controls, nullptr);
        return *controls;
    }
    // Needs an open editor, since the result of the cast is dereferenced at once.
    VelmoraAudioProcessorEditor& ed() { return *dynamic_cast<VelmoraAudioProcessorEditor*> (editor.get()); }
    // Reads the parameter in its own units, such as 12 steps or 96 BPM, not as the normalised 0..1
    // value. The ID must exist in the tree, as the pointer is not checked.
    float raw (const char* id) { return processor->getParameterTree().getRawParameterValue (id)->load(); }
    void setPlain (const char* id, float value)
    {
        // The host-facing setter takes a normalised value, so the plain one is converted through
        // the parameter's own range first.
        auto* p = processor->getParameterTree().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    juce::Button& patternButton (Controls& c, Controls::PatternButton b) { return c.patternButtons[(size_t) b]; }

    double clockMs = 1000.0;
};

// One combo box choice and the parameter value it must produce. Item IDs start at 1, because JUCE
// keeps 0 for "nothing selected", while choice values start at 0; item 5 of the mode box therefore
// writes 4.
struct BoundChoice
{
    const char* componentId;
    const char* parameterId;
    int itemId;
    float expected;
};

TEST_F (ArpSeqPageTest, ChoiceRowsWriteTheirParameters)
{
    open();
    const BoundChoice rows[] = {
        { "performance.generator.arpEnabled", "arpEnabled", 2, 1.0f },
        { "performance.generator.arpMode", "arpMode", 5, 4.0f },
        { "performance.generator.arpRate", "arpRate", 6, 5.0f },
        { "performance.generator.chordEnabled", "chordEnabled", 2, 1.0f },
        { "performance.generator.seqEnabled", "seqEnabled", 2, 1.0f },
        { "performance.generator.seqRate", "seqRate", 1, 0.0f },
    };
    for (const auto& row : rows)
    {
        auto* box = findAs<juce::ComboBox> (row.componentId);
        ASSERT_NE (box, nullptr) << row.componentId;
        EXPECT_EQ (box->getParentComponent(), ed().getPageComponent (arpSeqPage));
        // The synchronous notification runs the box's listeners inside this call, so the parameter
        // can be read on the next line without turning the message loop.
        box->setSelectedId (row.itemId, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (raw (row.parameterId), row.expected) << row.componentId;
    }
}

TEST_F (ArpSeqPageTest, KnobsHoldAndStepLanesAreBoundAndPlaced)
{
    auto& c = open();
    // The first number is the knob's position in the controls' array, so the table also pins the
    // order of the knobs. The values differ in kind on purpose of coverage: a tempo, a count, a
    // percentage and a negative transposition.
    const struct
    {
        int knob;
        const char* parameterId;
        double value;
    } knobs[] = { { 0, "performanceTempoBpm", 96.0 }, { 1, "arpOctaves", 3.0 },      { 3, "arpSwing", 40.0 },
                  { 4, "chordTranspose", -7.0 },      { 8, "chordInterval4", 12.0 }, { 9, "seqLength", 12.0 } };
    for (const auto& k : knobs)
    {
        c.knobs[(size_t) k.knob].setValue (k.value, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (raw (k.parameterId), (float) k.value) << k.parameterId;
    }
    EXPECT_EQ (findById ("seq.length"), &c.knobs[9]);

    // triggerClick() only posts a message; without the short run of the message loop the click
    // would not have happened when the parameter is read.
    c.holdButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FLOAT_EQ (raw ("arpHoldSingleV14"), 1.0f);

    // Component and parameter IDs both count steps from 1, while stepSlider() and stepButtons
    // count from 0.
    auto* gate7 = findAs<juce::Slider> ("seq.step.7.gate");
    ASSERT_NE (gate7, nullptr);
    gate7->setValue (33.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw ("seq7Gate"), 33.0f);
    auto* ratchet32 = findAs<juce::Slider> ("seq.step.32.ratchet");
    ASSERT_NE (ratchet32, nullptr);
    ratchet32->setValue (3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw ("seq32Ratchet"), 3.0f);

    // The grid lies where the page's rules put it, steps 17..32 over 1..16.
    namespace seq = velmor::ui::arpseqpage;
    EXPECT_EQ (c.stepButtons[4].getBounds(), seq::stepSelect (4));
    // Index 20 is 16 + 4, so it shares its column, and with it its bounds, with index 4;
    // visibility decides which of the two is seen.
    EXPECT_EQ (c.stepButtons[20].getBounds(), c.stepButtons[4].getBounds());
    EXPECT_EQ (c.stepSlider (3, 15).getBounds(), seq::laneValue (3, 15));
    EXPECT_EQ (c.laneLabels[5].getBounds(), seq::laneLabel (5));
    EXPECT_EQ (findById ("seq.step.1.select"), &c.stepButtons[0]);
    EXPECT_EQ (findById ("seq.page")->getBounds(), juce::Rectangle<int> (412, 319, 96, 28));
    // The expected places come from the same cell helpers given the outer rectangle, so the test
    // pins the cell and leaves the split between label and control to the helper.
    const auto arpCell = velmor::ui::labelledControlRects ({ 34, 116, 128, 94 });
    EXPECT_EQ (c.choiceRows[0].getBounds(), arpCell.control);
    EXPECT_EQ (c.choiceLabels[0].getBounds(), arpCell.label);
    const auto lengthCell = velmor::ui::labelledKnobRects ({ 300, 294, 96, 66 });
    EXPECT_EQ (c.knobs[9].getBounds(), lengthCell.control);
    EXPECT_EQ (c.knobLabels[9].getBounds(), lengthCell.label);
}

TEST_F (ArpSeqPageTest, SequencerSwitchTakesHoldAndArpRateAway)
{
    auto& c = open();
    auto& rate = c.choiceRows[2];
    // On, off and on again shows that the controls and their tooltips come back, and that the
    // switch works from either state.
    for (const bool on : { true, false, true })
    {
        setPlain ("seqEnabled", on ? 1.0f : 0.0f);
        // Called directly so that the checks do not depend on when the editor refreshes by itself.
        ed().refreshArpHoldAvailability();
        EXPECT_EQ (c.holdButton.isEnabled(), !on);
        EXPECT_EQ (rate.isEnabled(), !on);
        EXPECT_EQ (c.choiceLabels[2].isEnabled(), !on);
        EXPECT_EQ (c.holdButton.getTooltip(),
                   on ? "Single Note Hold is available when SEQUENCER is Off."
                      : "Hold one key without retriggering. Adding keys restarts the arpeggio in the selected order.");
        EXPECT_EQ (rate.getTooltip(),
                   on ? "SEQ RATE drives the shared clock while SEQUENCER is On. Turn the sequencer Off to use the "
                        "saved ARP rate."
                      : "Arpeggiator clock division. With SEQUENCER On, SEQ RATE drives their shared clock instead.");
    }
}

TEST_F (ArpSeqPageTest, LengthDimsLaterStepsAndTheSelectionLineSaysSo)
{
    auto& c = open();
    setPlain ("seqLength", 12.0f);
    // Item 2 is the half with steps 17 to 32, which holds index 19, the step clicked next.
    c.stepPageBox.setSelectedId (2, juce::sendNotificationSync);
    c.stepButtons[19].triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (ed().getSelectedSequencerStep(), 19);
    for (int step = 0; step < 32; ++step)
    {
        // Indexes count from 0, so with length 12 the steps 0 to 11 are inside and index 12, shown
        // as step 13, is the first one dimmed.
        const bool outside = step >= 12;
        // A component keeps its alpha in eight bits.
        EXPECT_NEAR (c.stepButtons[(size_t) step].getAlpha(), outside ? 0.55f : 1.0f, 0.005f) << step;
        // In eight bits 0.55 becomes 140 / 255, about 0.549, which lies within the tolerance of
        // 0.005.
        EXPECT_NEAR (c.stepSlider (2, step).getAlpha(), outside ? 0.55f : 1.0f, 0.005f) << step;
        // A property that was never set reads as false after the cast, so a flag missing on a step
        // outside the length fails here.
        EXPECT_EQ ((bool) c.stepButtons[(size_t) step].getProperties()["outsideLength"], outside) << step;
        EXPECT_EQ ((bool) c.stepButtons[(size_t) step].getProperties()["selected"], step == 19) << step;
        EXPECT_EQ (c.stepButtons[(size_t) step].getToggleState(), step == 19) << step;
    }
    EXPECT_EQ (c.selectionLine.getText(), velmor::ui::sequencerSelectionText (19, 12));
    EXPECT_TRUE (c.selectionLine.getText().contains ("Outside LENGTH - saved for later"));
    // The values outside the length stay as they were.
    c.stepSlider (0, 25).setValue (7.0, juce::sendNotificationSync);
    // Index 25 is step 26, well outside length 12. The refresh may dim such a step but must not
    // write to its parameter, or a pattern would lose its tail whenever LENGTH is shortened.
    ed().refreshArpHoldAvailability();
    EXPECT_FLOAT_EQ (raw ("seq26Pitch"), 7.0f);
}

TEST_F (ArpSeqPageTest, StepPageShowsOneHalfAndMovesTheSelectionWithIt)
{
    auto& c = open();
    c.stepButtons[4].triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_EQ (ed().getSelectedSequencerStep(), 4);
    // True when exactly the 16 steps from `first` are visible. It looks at all 32 buttons and the
    // six lane sliders of each, so a control left over from the other half makes it false as well.
    const auto shownHalf = [&c] (int first)
    {
        for (int step = 0; step < 32; ++step)
        {
            const bool shown = step >= first && step < first + 16;
            if (c.stepButtons[(size_t) step].isVisible() != shown)
                return false;
            for (int lane = 0; lane < 6; ++lane)
                if (c.stepSlider (lane, step).isVisible() != shown)
                    return false;
        }
        return true;
    };
    EXPECT_TRUE (shownHalf (0));
    // Changing the page also moves the selection by 16, from index 4 to 20 and back, so the
    // selected step is one the user can see.
    c.stepPageBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (ed().getSelectedSequencerStep(), 20) << "step 5 becomes step 21";
    EXPECT_TRUE (shownHalf (16));
    EXPECT_TRUE (c.stepButtons[20].getToggleState());
    c.stepPageBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (ed().getSelectedSequencerStep(), 4);
    EXPECT_TRUE (shownHalf (0));
    // A second layout pass keeps what the refresh decided.
    ed().resized();
    EXPECT_TRUE (shownHalf (0));
}

TEST_F (ArpSeqPageTest, DraggingAStepSliderSelectsThatStep)
{
    auto& c = open();
    auto& gate = c.stepSlider (2, 6);
    // Calling an empty std::function throws, so the handler is checked before the test calls it in
    // place of a real drag.
    ASSERT_TRUE (gate.onDragStart != nullptr);
    gate.onDragStart();
    EXPECT_EQ (ed().getSelectedSequencerStep(), 6);
    EXPECT_TRUE (c.stepButtons[6].getToggleState());
}

TEST_F (ArpSeqPageTest, PatternActionsShowTheirStatusForTwoSeconds)
{
    auto& c = open();
    auto& status = c.patternStatus;
    // Clicks a button and runs the loop for 20 ms so the posted click arrives. That real time does
    // not age the status text, because clockMs stands still.
    const auto press = [this, &c] (Controls::PatternButton b)
    {
        patternButton (c, b).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    };

    // Has to come before the first copy, the only moment in this test when the clipboard is empty.
    press (Controls::paste);
    EXPECT_EQ (status.getText(), "Clipboard empty") << "nothing was copied yet";

    setPlain ("seq2Pitch", 5.0f);
    press (Controls::copy);
    EXPECT_EQ (status.getText(), "Copied");
    // Overwrites the copied value, so the 5 read after the paste can only have come from the
    // clipboard.
    setPlain ("seq2Pitch", -4.0f);
    press (Controls::paste);
    EXPECT_EQ (status.getText(), "Pasted");
    EXPECT_FLOAT_EQ (raw ("seq2Pitch"), 5.0f);

    // The 5 on step 2 serves as a marker: left moves it to step 1, right moves it back, and clear
    // then has a value other than 0 to remove.
    press (Controls::rotateLeft);
    EXPECT_EQ (status.getText(), "Rotated left");
    EXPECT_FLOAT_EQ (raw ("seq1Pitch"), 5.0f) << "step 2 moved onto step 1";
    press (Controls::rotateRight);
    EXPECT_EQ (status.getText(), "Rotated right");
    EXPECT_FLOAT_EQ (raw ("seq2Pitch"), 5.0f);
    press (Controls::clear);
    EXPECT_EQ (status.getText(), "Cleared");
    EXPECT_FLOAT_EQ (raw ("seq2Pitch"), 0.0f);
    press (Controls::random);
    EXPECT_EQ (status.getText(), "Randomized");

    // Each text stays two seconds after the last action.
    clockMs += 1999.0;
    // The last action happened at 1000 ms on the test's clock and it now reads 2999, so the text
    // is 1999 ms old and still stands.
    ed().refreshSequencerBankStatus();
    EXPECT_EQ (status.getText(), "Randomized");
    // Now 2001 ms have passed, just over the two seconds, and the next refresh empties the line.
    clockMs += 2.0;
    ed().refreshSequencerBankStatus();
    EXPECT_EQ (status.getText(), "");
}

TEST_F (ArpSeqPageTest, BanksStoreLoadAndEnableLoadOnlyWhenStored)
{
    auto& c = open();
    auto& load = patternButton (c, Controls::load);
    c.bankBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FALSE (load.isEnabled()) << "bank 3 was never stored";
    // LOAD of an empty bank (reached by code while disabled) changes nothing and says so.
    setPlain ("seq4Velocity", 40.0f);
    // The handler is called directly, since triggerClick() has no effect on a disabled button.
    load.onClick();
    EXPECT_EQ (c.patternStatus.getText(), "Bank is empty");
    EXPECT_FLOAT_EQ (raw ("seq4Velocity"), 40.0f);

    // Bank 3 now holds the velocity of 40 set above. The parameter is changed to 90 afterwards, so
    // reading 40 again proves that the load restored it.
    patternButton (c, Controls::store).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (c.patternStatus.getText(), "Stored bank 3");
    EXPECT_TRUE (load.isEnabled());

    setPlain ("seq4Velocity", 90.0f);
    // Bank 4 was never stored, so LOAD must go off here and come on again with bank 3: its state
    // follows the selected bank, not whether any bank has been stored.
    c.bankBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FALSE (load.isEnabled());
    c.bankBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (load.isEnabled());
    load.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (c.patternStatus.getText(), "Loaded bank 3");
    EXPECT_NEAR (raw ("seq4Velocity"), 40.0f, 0.01f);
}

TEST_F (ArpSeqPageTest, StatusTextsAndStepTooltipsAreTranslated)
{
    auto& c = open();
    // The numbered texts go through their catalogue patterns.
    const auto& catalogue = velmor::ui::LocaleCatalogue::instance();
    // Translates the exact text the page produces, so a change of wording in the page that no
    // longer fits the catalogue shows up here.
    const auto german = [&catalogue] (const juce::String& text)
    { return velmor::ui::translateTextIn (catalogue, "de", text); };
    EXPECT_EQ (german ("Stored bank 3"), "Bank 3 gespeichert");
    EXPECT_EQ (velmor::ui::translateTextIn (catalogue, "fr", "Pattern 8"), "Motif 8");
    EXPECT_EQ (german (c.stepButtons[11].getTooltip()),
               "Schritt 12 zum Bearbeiten wählen. Dies zeigt nicht die Wiedergabeposition.");
    EXPECT_TRUE (german (c.stepSlider (0, 4).getTooltip()).startsWith ("Schritt 5 / TONHÖHE / st."));
    EXPECT_TRUE (german (velmor::ui::sequencerSelectionText (19, 12)).startsWith ("SCHRITT 20 BEARBEITEN"));
    // English is the source language, where text and translation are the same, so the inequality
    // below would fail for it.
    for (const auto& locale : catalogue.locales)
        if (locale.code != "en")
        {
            for (const auto& text : { juce::String ("Loaded bank 5"),
                                      c.stepButtons[30].getTooltip(),
                                      c.stepSlider (4, 30).getTooltip(),
                                      velmor::ui::sequencerSelectionText (30, 16) })
            {
                const auto shown = velmor::ui::translateTextIn (catalogue, locale.code, text);
                EXPECT_NE (shown, text) << locale.code << ": " << text;
                // A "%1" left in the result would mean that the pattern was found but its number
                // was not put in.
                EXPECT_FALSE (shown.contains ("%1")) << locale.code << ": " << shown;
            }
        }
}

// ---------------------------------------------------------------------------------------------
// In a real window

class ArpSeqWindowTest : public EditorFixture
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    // The editor goes first, while its processor is still prepared and alive; then the processor
    // releases its resources and the base class cleans up.
    void TearDown() override
    {
        closeEditor();
        processor->releaseResources();
        EditorFixture::TearDown();
    }
    // Runs the loop in slices of 10 ms, so a count of 3 gives queued messages about 30 ms to be
    // handled.
    static void turnMessageLoop (int times)
    {
        for (int i = 0; i < times; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    // The result is in the editor's coordinates, the ones move() hands on together with the
    // editor, however deeply the component is nested.
    juce::Point<float> centreOf (juce::Component& c) const
    {
        return editor->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }
    void move (juce::Point<float> at, bool down)
    {
        velmor::test::sendMouseThroughPeer (
            *editor, at, down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys());
        juce::Thread::sleep (5);
    }
    // Moves onto the component, presses and releases at one point, then turns the loop so that
    // work the click has queued is done before the caller looks at the result. The component has
    // to be showing, or the events reach whatever lies at that place.
    void click (juce::Component& c)
    {
        const auto at = centreOf (c);
        move (at, false);
        move (at, true);
        move (at, false);
        turnMessageLoop (2);
    }
    // Sends the text to the window's peer key by key, so it goes to whichever component has the
    // keyboard focus. A newline is sent as the return key, which is how a typed value is
    // confirmed.
    void type (const juce::String& text)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        for (const auto ch : text)
            peer->handleKeyPress (ch == '\n' ? juce::KeyPress (juce::KeyPress::returnKey)
                                             : juce::KeyPress ((int) ch, {}, ch));
        turnMessageLoop (2);
    }
    // Plays a note and returns its strongest frequency. The first 16384 samples, about 341 ms at
    // 48 kHz, are thrown away so that the attack does not colour the measurement, and the next
    // 16384 are analysed.
    double heldPitchHz (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        velmor::test::renderMono (*processor, midi, 16384, blockSize); // the attack
        const auto held = velmor::test::renderMono (*processor, midi, 16384, blockSize);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        // The half second after the note-off lets the sound fade, so that a second call does not
        // measure the tail of the first.
        velmor::test::renderMono (*processor, midi, 24000, blockSize);
        // A strongest frequency can be found even in near silence, so the level is checked before
        // the pitch is taken at its word.
        EXPECT_GT (velmor::test::rms (held), 1.0e-3) << "the note is heard";
        // The search range of 150 to 1000 Hz holds both pitches the test expects, 220 and 440 Hz,
        // so an octave jump can be seen in either direction.
        return velmor::test::strongestHz (held, sampleRate, 150.0, 1000.0, 0.5);
    }
};

TEST_F (ArpSeqWindowTest, AStepTypedThroughTheWindowIsHeardAtItsPitch)
{
    // No inputs and two outputs. Rate and block size match the ones used for rendering and for
    // turning the spectrum into Hz.
    processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    auto& e = openEditorOnDesktop();
    turnMessageLoop (3);
    auto* navigation = findById ("nav.detail.9");
    ASSERT_NE (navigation, nullptr);
    click (*navigation);
    ASSERT_EQ (e.getCurrentPage(), arpSeqPage) << "ARP/SEQ opens the page";
    auto* controls = e.getArpSeqControls();
    ASSERT_NE (controls, nullptr);

    constexpr int note = 57; // A3, 220 Hz
    EXPECT_NEAR (heldPitchHz (note), 220.0, 2.5) << "the sequencer is off: the note as played";

    // SEQUENCER On and LENGTH 1 through their controls, then step 1's pitch typed into its box.
    controls->choiceRows[4].setSelectedId (2, juce::sendNotificationSync);
    // With a length of 1 the pattern repeats step 1, so no other step can mix its own pitch into
    // the measured sound.
    controls->knobs[9].setValue (1.0, juce::sendNotificationSync);
    auto* pitch = findAs<juce::Slider> ("seq.step.1.pitch");
    ASSERT_NE (pitch, nullptr);
    ASSERT_TRUE (pitch->isShowing());
    // The slider's value box is a child Label without an ID of its own, so it is found by type
    // among the children.
    auto* box = [pitch]() -> juce::Label*
    {
        for (auto* child : pitch->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }();
    ASSERT_NE (box, nullptr);
    click (*box);
    auto* field = box->getCurrentTextEditor();
    ASSERT_NE (field, nullptr) << "a click on the value box opens it for typing";
    // With the old value selected, the typed digits replace it; otherwise they would be added to
    // the text already there.
    field->selectAll();
    type ("12\n");
    EXPECT_FLOAT_EQ (processor->getParameterTree().getRawParameterValue ("seq1Pitch")->load(), 12.0f);
    EXPECT_EQ (e.getSelectedSequencerStep(), 0);

    // A pitch of 12 semitones doubles the frequency: the same key that gave 220 Hz before must now
    // give 440 Hz.
    EXPECT_NEAR (heldPitchHz (note), 440.0, 5.0) << "step 1 plays the held note an octave up";

    // A click on step 12's select button through the window selects it.
    click (controls->stepButtons[11]);
    EXPECT_EQ (e.getSelectedSequencerStep(), 11);
    // LENGTH is still 1 from above, so step 12 can be selected although it lies outside the
    // pattern.
    EXPECT_TRUE (controls->selectionLine.getText().startsWith ("EDITING STEP 12  /  Outside LENGTH"));
    // Taken last, so the kept picture shows the page with the typed pitch and the step selected by
    // the click.
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "arp-seq", "page");
}
} // namespace
