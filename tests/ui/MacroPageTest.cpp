// The MACROS / MIDI page: the macro cards with their controller learn, the
// selected macro's name and colour, the MIDI input layer's enabling, the
// play and edit modes, and in a real window a rename typed through the peer.

#include "EditorTestSupport.h"
#include "PixelProbes.h"
#include "support/LayoutSound.h"

#include "ui/shell/controls/TextPropertyKeys.h"
#include "ui/shell/editor/MacroPageControls.h"
#include "ui/shell/editor/PlacementCells.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/Translation.h"
#include "ui/shell/visuals/SmallPictureRules.h"

namespace
{
using velmor::test::EditorFixture;
using Controls = velmor::ui::MacroPageControls;
// This index goes to showPage and is compared with getCurrentPage; the navigation item found as
// "nav.detail.8" carries the same number.
constexpr int macrosPage = 8;

// The first argument says whether a learn is waiting and wins over the number, so the 12 passed
// with it does not show. Controller 0 is a real controller, which is why "none" has to be -1.
TEST (MacroPageRules, ControllerLine)
{
    EXPECT_EQ (velmor::ui::macroCcText (true, 12), "Waiting for MIDI CC...");
    EXPECT_EQ (velmor::ui::macroCcText (false, -1), "No MIDI CC");
    EXPECT_EQ (velmor::ui::macroCcText (false, 0), "MIDI CC 0");
    EXPECT_EQ (velmor::ui::macroCcText (false, 127), "MIDI CC 127");
}

// One row pairs a MIDI mode's item id with the controls it enables. The mpe flag stands for two
// results, the member channels and the MPE bend ranges, which switch together.
struct ModeCase
{
    int itemId;
    bool channel, mpe, pitchBend;
};
class MidiModeEnablementTest : public ::testing::TestWithParam<ModeCase>
{
};
TEST_P (MidiModeEnablementTest, EnablesWhatTheModeUses)
{
    const auto e = velmor::ui::midiModeEnablement (GetParam().itemId);
    EXPECT_EQ (e.channel, GetParam().channel);
    EXPECT_EQ (e.mpeMembers, GetParam().mpe);
    EXPECT_EQ (e.mpeBends, GetParam().mpe);
    EXPECT_EQ (e.pitchBend, GetParam().pitchBend);
}
// Item ids start at 1 because a juce::ComboBox uses 0 for "nothing selected". That 0 has its own
// row here and enables the same controls as Omni, so the page has a defined state before a choice
// is made.
INSTANTIATE_TEST_SUITE_P (Modes,
                          MidiModeEnablementTest,
                          ::testing::Values (ModeCase{ 1, false, false, true },   // Omni
                                             ModeCase{ 2, true, false, true },    // Channel
                                             ModeCase{ 3, false, true, false },   // MPE Lower
                                             ModeCase{ 4, false, true, false },   // MPE Upper
                                             ModeCase{ 0, false, false, true })); // nothing chosen

// Item ids count from 1 and colour indices from 0, so item 8 gives colour 7. Id 0, an empty
// selection, also gives 0 and not -1, which keeps the result usable as an index.
TEST (MacroPageRules, ColourItems)
{
    EXPECT_EQ (velmor::ui::macroColourForItem (0), 0);
    EXPECT_EQ (velmor::ui::macroColourForItem (1), 0);
    EXPECT_EQ (velmor::ui::macroColourForItem (2), 1);
    EXPECT_EQ (velmor::ui::macroColourForItem (8), 7);
}

// Each test gets a fresh fixture and opens the editor itself through open(), so it can prepare the
// processor before or after the page is built. Clicks here are posted to the button; mouse and
// keyboard input through a window is left to MacroWindowTest.
class MacroPageTest : public EditorFixture
{
protected:
    // On the layout sound, without the custom scene and the macro templates
    // of the start-up sound.
    void SetUp() override
    {
        // The base set-up runs first because the next two lines already use the processor.
        EditorFixture::SetUp();
        velmor::test::restoreLayoutSound (*processor);
        // Loading the sound must not leave steps in the history, or an undo in a test could step
        // back into the loading.
        processor->getUndoManager().clearUndoHistory();
    }

    // Shows the macros page before asking the editor for its controls and returns them by
    // reference. Tests call it first, since ed() and the controls depend on an open editor.
    Controls& open()
    {
        auto& e = openEditor();
        e.showPage (macrosPage);
        auto* controls = e.getMacroControls();
        EXPECT_NE (controls, nullptr);
        return *controls;
    }
    // Needs an open editor, because the cast result is dereferenced at once.
    VelmoraAudioProcessorEditor& ed() { return *dynamic_cast<VelmoraAudioProcessorEditor*> (editor.get()); }
    // Reads the parameter in its own units, not normalised: a macro at 80 reads as 80, not as a
    // fraction of its range.
    float raw (const juce::String& id) { return processor->getParameterTree().getRawParameterValue (id)->load(); }
    // The host interface takes values from 0 to 1, so the plain value is normalised through the
    // parameter's own range first. Passing 80 straight on would be outside what
    // setValueNotifyingHost accepts.
    void setPlain (const juce::String& id, float value)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    // triggerClick posts a message and returns before the button has acted. The 20 ms of message
    // loop let the click handler run, so the caller can check its effect on the next line.
    static void click (juce::Button& b)
    {
        b.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
};

// Checks three things for each macro: the component ids lead to the same objects as the control
// arrays, the knob writes its parameter, and the bounds match the placement cells.
TEST_F (MacroPageTest, KnobsAndTheMidiLayerAreBoundAndPlaced)
{
    auto& c = open();
    namespace perf = velmor::ui::performancepage;
    for (int m = 0; m < 8; ++m)
    {
        // Component and parameter ids count macros from 1, while the arrays and macroCell count
        // from 0; m = 2 is "macro.3.value" and "macro3".
        auto* knob = findAs<juce::Slider> ("macro." + juce::String (m + 1) + ".value");
        ASSERT_EQ (knob, &c.knobs[(size_t) m]);
        EXPECT_EQ (findById ("macro." + juce::String (m + 1) + ".learn"), &c.learnButtons[(size_t) m]);
        EXPECT_EQ (findById ("macro." + juce::String (m + 1) + ".clear"), &c.clearButtons[(size_t) m]);
        // Each knob gets a different value, 10 for the first up to 80 for the eighth, so a knob
        // attached to a neighbour's parameter would be noticed.
        knob->setValue (10.0 * (m + 1), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (raw ("macro" + juce::String (m + 1)), 10.0f * (float) (m + 1));
        EXPECT_EQ (knob->getBounds(), perf::macroCell (m).knob);
        EXPECT_EQ (c.knobLabels[(size_t) m].getBounds(), perf::macroCell (m).nameLabel);
        EXPECT_EQ (c.ccLabels[(size_t) m].getBounds(), perf::macroCell (m).summary);
    }
    c.pitchBend.setValue (12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw ("pitchBendRange"), 12.0f);
    c.memberBend.setValue (24.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw ("mpeMemberBendRange"), 24.0f);
    c.masterBend.setValue (7.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw ("mpeMasterBendRange"), 7.0f);
    // The parameter holds the item id less one: item 10 is stored as 9, and below, member item 7
    // as 6.
    c.channel.setSelectedId (10, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw ("midiInputChannel"), 9.0f);
    c.mpeMembers.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw ("mpeMemberChannels"), 6.0f);

    // The rectangle given to the helper is the whole cell, caption included; the helper divides
    // it, and the control is compared with its share alone.
    EXPECT_EQ (c.pitchBend.getBounds(), velmor::ui::labelledKnobRects ({ 130, 697, 210, 140 }).control);
    EXPECT_EQ (c.midiMode.getBounds(), velmor::ui::labelledControlRects ({ 482, 693, 170, 82 }).control);
    EXPECT_EQ (c.midiModeLabel.getBounds(), velmor::ui::labelledControlRects ({ 482, 693, 170, 82 }).label);
    EXPECT_EQ (c.configureButton.getBounds(), juce::Rectangle<int> (1320, 70, 240, 28));
    EXPECT_EQ (c.learnModCcButton.getBounds(), juce::Rectangle<int> (1304, 715, 150, 30));
    EXPECT_EQ (c.ccSourceLabel.getBounds(), juce::Rectangle<int> (1294, 749, 170, 24));
    EXPECT_EQ (c.mpeNote.getBounds(), juce::Rectangle<int> (484, 811, 1072, 28));
    EXPECT_TRUE (c.mpeNote.isVisible()) << "the layout pass shows the MPE note";
}

// Applies the enabling rules to the real controls, going through the modes on one open page, so a
// control that one mode switches off must also come back on in a later one.
TEST_F (MacroPageTest, MidiModeEnablesChannelOrMpeControls)
{
    auto& c = open();
    const struct
    {
        int item;
        bool channel, mpe, pitchBend;
    } modes[] = {
        { 1, false, false, true }, { 2, true, false, true }, { 3, false, true, false }, { 4, false, true, false }
    };
    for (const auto& mode : modes)
    {
        // The synchronous notification runs the change handler before the call returns, so the
        // parameter and the enabled states can be read without turning the message loop. Items 1
        // to 4 are stored as 0 to 3.
        c.midiMode.setSelectedId (mode.item, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (raw ("midiInputMode"), (float) (mode.item - 1));
        EXPECT_EQ (c.channel.isEnabled(), mode.channel) << mode.item;
        EXPECT_EQ (c.mpeMembers.isEnabled(), mode.mpe) << mode.item;
        EXPECT_EQ (c.memberBend.isEnabled(), mode.mpe) << mode.item;
        EXPECT_EQ (c.masterBend.isEnabled(), mode.mpe) << mode.item;
        EXPECT_EQ (c.pitchBend.isEnabled(), mode.pitchBend) << mode.item;
    }
}

// The editor's parameter learn and the macro learn exclude each other: starting the second has to
// end the first, or one incoming controller would have two learners waiting for it.
TEST_F (MacroPageTest, LearnWaitsForAControllerAndClearRemovesIt)
{
    auto& c = open();
    auto* parameterLearn = findAs<juce::Button> ("midi.learn");
    ASSERT_NE (parameterLearn, nullptr);
    click (*parameterLearn);
    // The parameter learn has to be running here, otherwise the later check that it has ended
    // would pass without proving anything.
    ASSERT_TRUE (ed().isMidiLearnActive());

    click (c.learnButtons[2]);
    EXPECT_FALSE (ed().isMidiLearnActive()) << "the editor's parameter learn ends";
    EXPECT_FALSE (parameterLearn->getToggleState());
    // The learn target is a macro index from 0, so macro 3 is 2, and -1 means that no macro is
    // waiting.
    EXPECT_EQ (processor->currentLearnTarget(), 2);
    EXPECT_EQ (c.ccLabels[2].getText(), "Waiting for MIDI CC...");
    EXPECT_EQ (c.learnButtons[2].getButtonText(), "MOVE CC...");
    // The neighbouring card is checked too, since the waiting text belongs to the one card whose
    // learn was started.
    EXPECT_EQ (c.learnButtons[1].getButtonText(), "LEARN");
    EXPECT_EQ (c.ccLabels[1].getText(), "No MIDI CC");

    click (c.clearButtons[2]);
    EXPECT_EQ (processor->currentLearnTarget(), -1) << "CLEAR CC cancels the waiting learn";
    EXPECT_EQ (c.ccLabels[2].getText(), "No MIDI CC");
    EXPECT_EQ (c.learnButtons[2].getButtonText(), "LEARN");

    // A controller learned (or restored) shows its number at the next refresh.
    setPlain ("macro6CC", 75.0f); // CC 74
    // The parameter holds the controller number plus one, so that 0 can stand for "none": 75 reads
    // as CC 74. It was set without using the page, so the label follows at this refresh.
    ed().refreshMidiCcLearnControls();
    EXPECT_EQ (c.ccLabels[5].getText(), "MIDI CC 74");
    // Clearing writes the "none" value 0 back to the parameter, and the label follows without
    // another refresh call.
    click (c.clearButtons[5]);
    EXPECT_FLOAT_EQ (raw ("macro6CC"), 0.0f);
    EXPECT_EQ (c.ccLabels[5].getText(), "No MIDI CC");
}

// The same button starts and cancels this learn, so its second click must not start another one.
TEST_F (MacroPageTest, LearnModCcStartsAndCancelsTheSourceLearn)
{
    auto& c = open();
    // The number is read from the processor, so the check does not depend on which controller is
    // the default.
    EXPECT_EQ (c.ccSourceLabel.getText(), "Source: CC " + juce::String (processor->modulationCcNumber()));
    click (c.learnModCcButton);
    EXPECT_TRUE (processor->isModulationCcLearnActive());
    EXPECT_EQ (c.learnModCcButton.getButtonText(), "MOVE CC...");
    EXPECT_EQ (c.ccSourceLabel.getText(), "Waiting for CC");
    click (c.learnModCcButton);
    EXPECT_FALSE (processor->isModulationCcLearnActive());
    EXPECT_EQ (c.learnModCcButton.getButtonText(), "LEARN MOD CC");
}

TEST_F (MacroPageTest, NamesAndColoursFromElsewhereReachTheCardsAtTheNextRefresh)
{
    auto& c = open();
    EXPECT_EQ (c.knobLabels[4].getText(), "Macro 5");
    EXPECT_TRUE ((bool) c.knobLabels[4].getProperties()[velmor::ui::property::literalText]);
    // As a preset load or an undo would: the state changes behind the page.
    processor->setMacroName (4, "Bass Sweep");
    processor->setMacroColour (4, 3);
    // setMacroName and setMacroColour change the processor's state; this refresh carries the
    // change to the captions, the selector and the colours.
    ed().refreshMidiCcLearnControls();
    EXPECT_EQ (c.knobLabels[4].getText(), "Bass Sweep");
    EXPECT_EQ (c.selector.getItemText (4), "Bass Sweep");
    auto* look = dynamic_cast<VelmoraLookAndFeel*> (&ed().getLookAndFeel());
    ASSERT_NE (look, nullptr);
    // The expected colour is looked up in the active palette through the slot for colour index 3,
    // so the check holds when the theme gives that slot another shade.
    const auto blue =
        look->getPalette().colour ((velmor::ui::ThemePalette::Slot) velmor::ui::smallpictures::macroColourSlot (3));
    // The caption and the knob's arc take the same colour, so both have to be updated by one
    // refresh.
    EXPECT_EQ (c.knobLabels[4].findColour (juce::Label::textColourId), blue);
    EXPECT_EQ (c.knobs[4].findColour (juce::Slider::rotarySliderFillColourId), blue);
    // The caption check reads the names again only when the saved block changed.
    processor->setMacroName (0, "Lead Air");
    ed().refreshMidiCcLearnControls();
    EXPECT_EQ (c.knobLabels[0].getText(), "Lead Air");
    // setMacroName can be undone, so this takes "Lead Air" back in the saved state. The caption
    // must notice that change as it does a direct rename.
    processor->getUndoManager().undo();
    ed().refreshMidiCcLearnControls();
    EXPECT_EQ (c.knobLabels[0].getText(), "Macro 1") << "an undo reaches the caption";
}

TEST_F (MacroPageTest, TouchingAKnobSelectsItsMacro)
{
    auto& c = open();
    processor->setMacroName (4, "Bass Sweep");
    ed().refreshMacroPanel (false);
    // Calling an empty std::function throws, so the handler's presence is asserted before it is
    // called directly.
    ASSERT_TRUE (c.knobs[4].onDragStart != nullptr);
    c.knobs[4].onDragStart();
    EXPECT_EQ (ed().getSelectedMacro(), 4);
    // The selector's ids are macro index plus one: index 4 is id 5. The name field follows the
    // selection and shows the stored name of macro 5.
    EXPECT_EQ (c.selector.getSelectedId(), 5);
    EXPECT_EQ (c.name.getText(), "Bass Sweep");
}

// Follows macro 3 through one whole edit session: the editors appear, name and colour are stored,
// the value is reset, and leaving edit mode drops text that was not committed.
TEST_F (MacroPageTest, EditModeShowsTheEditorsAndStoresNameAndColour)
{
    auto& c = open();
    EXPECT_FALSE (c.name.isVisible());
    EXPECT_FALSE (c.learnButtons[0].isVisible()) << "play mode";
    EXPECT_EQ (c.configureButton.getButtonText(), "EDIT ASSIGNMENTS");
    click (c.configureButton);
    EXPECT_EQ (c.configureButton.getButtonText(), "DONE / PLAY MACROS");
    for (auto* shown : std::initializer_list<juce::Component*>{ &c.name,
                                                                &c.nameCaption,
                                                                &c.colour,
                                                                &c.colourCaption,
                                                                &c.resetValueButton,
                                                                &c.learnButtons[7],
                                                                &c.clearButtons[3] })
        EXPECT_TRUE (shown->isVisible());
    EXPECT_EQ (ed().getPageBackground (macrosPage)->getSections()[1].title, "EDIT ASSIGNMENTS");
    EXPECT_EQ (c.name.getBounds(), juce::Rectangle<int> (1150, 219, 405, 36));

    c.selector.setSelectedId (3, juce::sendNotificationSync);
    // Setting the text is not yet a commit; the return handler below stores it. The surrounding
    // spaces are trimmed, so "  Wide Pad  " is stored as "Wide Pad".
    c.name.setText ("  Wide Pad  ", juce::sendNotification);
    c.name.onReturnKey();
    EXPECT_EQ (processor->macroName (2), "Wide Pad");
    EXPECT_EQ (c.knobLabels[2].getText(), "Wide Pad");
    // Losing focus commits as well as return does. An empty name is replaced by the numbered
    // default, so a macro does not end up without a caption.
    c.name.setText ("", juce::sendNotification);
    c.name.onFocusLost();
    EXPECT_EQ (processor->macroName (2), "Macro 3") << "an empty name is the default";
    c.name.setText ({}, juce::dontSendNotification);
    // insertTextAtCaret passes through the editor's input filter as typing does, which setText
    // does not. Of the 30 characters offered here, 24 remain.
    c.name.insertTextAtCaret ("abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_EQ (c.name.getText().length(), 24) << "a 25th character cannot be typed";

    // Colour item 6 is stored as index 5, the same shift by one that macroColourForItem makes.
    c.colour.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (processor->macroColour (2), 5);

    // The macro is first moved away from 0, so that the reset has something to change.
    setPlain ("macro3", 80.0f);
    click (c.resetValueButton);
    EXPECT_FLOAT_EQ (raw ("macro3"), 0.0f);

    // Neither the return nor the focus handler runs for this text, and triggerClick does not move
    // the focus. Leaving edit mode must therefore put the stored name back into the field.
    c.name.setText ("typed, not stored", juce::dontSendNotification);
    click (c.configureButton);
    EXPECT_EQ (c.name.getText(), "Macro 3") << "back in play mode the stored name shows";
    EXPECT_FALSE (c.name.isVisible());
    EXPECT_FALSE (c.learnButtons[7].isVisible());
}

// Collects the texts from the live controls where it can, so a caption changed in the page but not
// in the catalogue is found for each language.
TEST_F (MacroPageTest, EditModeTextsAreTranslated)
{
    auto& c = open();
    click (c.configureButton);
    // With macro 1 waiting and macro 2 without a controller, the two labels gathered below supply
    // both the waiting text and the "No MIDI CC" text.
    click (c.learnButtons[0]);
    const auto& catalogue = velmor::ui::LocaleCatalogue::instance();
    juce::StringArray texts{ c.configureButton.getButtonText(),
                             c.learnButtons[0].getButtonText(),
                             c.clearButtons[0].getButtonText(),
                             c.ccLabels[0].getText(),
                             c.ccLabels[1].getText(),
                             c.colour.getItemText (3),
                             c.resetValueButton.getButtonText(),
                             c.colourCaption.getText(),
                             c.name.getTooltip(),
                             c.mpeNote.getText(),
                             c.midiMode.getItemText (2),
                             c.minimumCaption.getText(),
                             c.maximumCaption.getText(),
                             c.curveTypeCaption.getText(),
                             c.curveCaption.getText(),
                             c.routesCaption.getText(),
                             c.curveType.getItemText (0),
                             c.curveType.getItemText (1),
                             c.curveType.getItemText (2),
                             c.minimum.getTooltip(),
                             c.maximum.getTooltip(),
                             c.curve.getTooltip(),
                             c.curveType.getTooltip(),
                             c.routes.getTooltip(),
                             c.routeInfo.getText(),
                             "Turn the macros to play.",
                             "No assigned targets." };
    // English is skipped because the texts are themselves the English source.
    for (const auto& locale : catalogue.locales)
        if (locale.code != "en")
            for (const auto& text : texts)
            {
                // Held by the catalogue, whole or piece by piece ("DONE / PLAY MACROS").
                const auto* table = catalogue.tableFor (locale.code);
                ASSERT_NE (table, nullptr);
                juce::StringArray pieces;
                // The whole text is tried first, as some entries may contain a slash themselves.
                // If that finds nothing, "DONE / PLAY MACROS" is split into "DONE " and " PLAY
                // MACROS", which are trimmed before each is looked up.
                if (velmor::ui::lookUpTranslation (*table, text).isNotEmpty())
                    pieces.add (text);
                else
                    pieces.addTokens (text, "/", {});
                for (const auto& piece : pieces)
                    EXPECT_TRUE (velmor::ui::lookUpTranslation (*table, piece.trim()).isNotEmpty())
                        << locale.code << ": " << piece;
                // A remaining "%1" would mean that a pattern was matched but its placeholder was
                // not filled in, and the user would see the marker.
                EXPECT_FALSE (velmor::ui::translateTextIn (catalogue, locale.code, text).contains ("%1"))
                    << locale.code << ": " << text;
            }
    // The number must pass through unchanged while the words around it are translated.
    EXPECT_EQ (velmor::ui::translateTextIn (catalogue, "de", "Source: CC 12"), "Quelle: CC 12");
    EXPECT_EQ (velmor::ui::translateTextIn (catalogue, "de", "DONE / PLAY MACROS"), "FERTIG / MAKROS SPIELEN");
}

// ---------------------------------------------------------------------------------------------

class MacroWindowTest : public EditorFixture
{
protected:
    // The editor goes first, because an AudioProcessorEditor refers to its processor and must not
    // outlive it.
    void TearDown() override
    {
        closeEditor();
        EditorFixture::TearDown();
    }
    // Lets posted messages and pending callbacks run, about 10 ms for each turn.
    static void turnMessageLoop (int times)
    {
        for (int i = 0; i < times; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    // Sends one mouse event at a point in the editor's coordinates. The button state is given each
    // time, so a press, a drag and a release differ just in this flag and in the flag and point of
    // the event before.
    void send (juce::Point<float> at, bool down)
    {
        velmor::test::sendMouseThroughPeer (
            *editor, at, down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys());
        juce::Thread::sleep (5);
    }
    // Converts through the component's parents into the editor's space, so it also works for
    // nested controls, whose own bounds are relative to their parent.
    juce::Point<float> centreOf (juce::Component& c) const
    {
        return editor->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }
    // The first event has no button down and brings the pointer over the component, the second
    // presses and the third releases there. The loop is turned afterwards so that the effects have
    // arrived when the call returns.
    void click (juce::Component& c)
    {
        const auto at = centreOf (c);
        send (at, false);
        send (at, true);
        send (at, false);
        turnMessageLoop (2);
    }
};

// Uses a real peer, so hit testing, keyboard focus and key delivery take part, which calling the
// handlers directly would pass by.
TEST_F (MacroWindowTest, ARenameTypedThroughTheWindowAndAKnobDraggedThroughIt)
{
    auto& e = openEditorOnDesktop();
    turnMessageLoop (3);
    auto* navigation = findById ("nav.detail.8");
    ASSERT_NE (navigation, nullptr);
    click (*navigation);
    ASSERT_EQ (e.getCurrentPage(), macrosPage) << "PERFORM opens the macros page";
    auto& c = *e.getMacroControls();

    // Drag macro 2's knob upwards: its macro is selected and its value rises.
    const auto from = centreOf (c.knobs[1]);
    send (from, false);
    send (from, true);
    // Screen y grows downwards, so the negative offsets move up: eight steps of 10 pixels, 80 in
    // all. The release comes at the last point and adds no further movement.
    for (int step = 1; step <= 8; ++step)
        send (from.translated (0.0f, -10.0f * (float) step), true);
    send (from.translated (0.0f, -80.0f), false);
    turnMessageLoop (2);
    // Only a lower bound is checked, because how much 80 pixels are worth depends on the slider's
    // drag settings.
    EXPECT_GT (processor->getParameterTree().getRawParameterValue ("macro2")->load(), 5.0f);
    EXPECT_EQ (e.getSelectedMacro(), 1);

    click (c.configureButton);
    ASSERT_TRUE (c.configureButton.getToggleState()) << "the click reaches EDIT ASSIGNMENTS";
    ASSERT_TRUE (c.name.isVisible()) << "EDIT ASSIGNMENTS shows the name field";
    ASSERT_TRUE (c.name.isShowing()) << "EDIT ASSIGNMENTS shows the name field";
    // The click gives the field the keyboard focus, without which the peer's key presses would go
    // elsewhere. Selecting all lets the first letter replace the old name instead of adding to it.
    click (c.name);
    c.name.selectAll();
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    for (const auto ch : juce::String ("Growl"))
        peer->handleKeyPress (juce::KeyPress ((int) ch, {}, ch));
    // Return commits the name. It goes to macro 2, index 1, because the earlier drag selected that
    // macro.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    turnMessageLoop (2);
    EXPECT_EQ (processor->macroName (1), "Growl");
    EXPECT_EQ (c.knobLabels[1].getText(), "Growl");
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "macros", "edit-mode");
}
} // namespace

#include "parameters/ModulationDestinations.h"
#include "ui/modulation/ModulationRouteReaders.h"

namespace
{
// Tests the route readers on the processor's parameters alone, without an editor. GoogleTest
// builds a new fixture for each test, so fields set in one do not reach the next.
class RouteReaderTest : public ::testing::Test
{
protected:
    void set (const juce::String& id, float plain)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        // An unknown id ends this helper with a failure that names the id, before the null pointer
        // is used.
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
    int source (bool via = false) { return velmor::ui::readRouteSource (processor.getParameterTree(), "mod5", via); }
    int synth() { return velmor::ui::readRouteSynthDestination (processor.getParameterTree(), "mod5"); }
    int fx() { return velmor::ui::readRouteFxDestination (processor.getParameterTree(), "mod5"); }
    VelmoraAudioProcessor processor;
};

// Each newer encoding is set on top of the older ones: the newest that holds a value wins.
TEST_F (RouteReaderTest, TheNewestSourceFieldWins)
{
    EXPECT_EQ (source(), 0);
    // The steps build on each other, since the older fields keep their values. A newer field
    // stores its own small number, which the reader shifts into the shared source range: 2 in
    // SourceV6 reads as 35. Setting the newest back to 0 uncovers the one beneath, so the result
    // goes from 48 to 45 and then to 40.
    const struct
    {
        const char* suffix;
        float value;
        int expected;
    } steps[] = { { "Source", 9.0f, 9 },
                  { "SourceV6", 2.0f, 35 },
                  { "SourceV47", 3.0f, 40 },
                  { "SourceNoteEventV151", 2.0f, 45 },
                  { "SourceLorenzZV167", 2.0f, 48 },
                  { "SourceLorenzZV167", 0.0f, 45 },
                  { "SourceNoteEventV151", 0.0f, 40 } };
    for (const auto& s : steps)
    {
        set (juce::String ("mod5") + s.suffix, s.value);
        EXPECT_EQ (source(), s.expected) << s.suffix << " " << s.value;
    }
    EXPECT_EQ (source (true), 0) << "the via group is its own";
    set ("mod5Via", 12.0f);
    set ("mod5ViaV6", 1.0f);
    // ViaV6 wins over the 12 in the older Via field, and its 1 reads as 34, by the same shift that
    // made 2 into 35 for the source.
    EXPECT_EQ (source (true), 34);
    EXPECT_EQ (velmor::ui::readRouteSource (processor.getParameterTree(), "mod99", false), 0) << "no such route";
}

// As with the sources, the fields stay set while wider ones are added, so each step also shows
// which field takes precedence over the earlier ones.
TEST_F (RouteReaderTest, SynthAndFxDestinationsReadTheirWidestField)
{
    set ("mod5Destination", 12.0f);
    EXPECT_EQ (synth(), 12);
    // The code field has its own numbering: 2 stands for destination 46, and it wins although
    // Destination still holds 12.
    set ("mod5SynthTargetCode", 2.0f);
    EXPECT_EQ (synth(), 46);
    set ("mod5SynthTargetWide", 60.0f);
    EXPECT_EQ (synth(), 60);
    set ("mod5SynthTargetV2", 500.0f);
    EXPECT_EQ (synth(), 500);
    set ("mod5SynthTargetV2", 3000.0f); // beyond the destinations: the next field speaks
    EXPECT_EQ (synth(), 60);

    EXPECT_EQ (fx(), 0);
    set ("mod5FxTarget", 7.0f);
    EXPECT_EQ (fx(), 7);
    // The two wider effect fields hold the destination plus one, which leaves 0 free for "not
    // set": 10 reads as 9 and 300 as 299. The oldest field has no such shift, so its 7 is simply
    // 7.
    set ("mod5FxTargetCode", 10.0f);
    EXPECT_EQ (fx(), 9);
    set ("mod5FxTargetWide", 300.0f);
    EXPECT_EQ (fx(), 299);
}

// Writes a route's three oldest fields and leaves the others, such as Amount or the wider targets,
// as they were. The route number counts from 1 as in the ids, and leaving out via writes 0, which
// removes an earlier one.
void setRoute (VelmoraAudioProcessor& p, int route, float sourceId, float destination, float via = 0.0f)
{
    auto& tree = p.getParameterTree();
    for (const auto& [suffix, value] : { std::pair<const char*, float>{ "Source", sourceId },
                                         std::pair<const char*, float>{ "Destination", destination },
                                         std::pair<const char*, float>{ "Via", via } })
    {
        auto* parameter = tree.getParameter ("mod" + juce::String (route) + suffix);
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

TEST_F (MacroPageTest, RouteListAndSummaryShowWhatAMacroDrives)
{
    auto& c = open();
    constexpr float macro3 = 10.0f; // macro 3 is modulation source 10
    // The name comes from the destination table, so the expected texts follow it if a destination
    // is renamed.
    const auto name12 = juce::String (std::string (velmor::modDestinationName (12).name));
    setRoute (*processor, 3, macro3, 12.0f);
    setRoute (*processor, 7, 1.0f, 5.0f, macro3);    // through its via
    setRoute (*processor, 9, macro3, 0.0f);          // no target: not listed
    setRoute (*processor, 11, macro3 + 1.0f, 12.0f); // another macro
    setPlain ("mod7Enabled", 0.0f);

    // The macro is given as an index from 0, so 2 is macro 3. Routes 3 and 7 qualify; route 9 has
    // no target and route 11 belongs to macro 4.
    const auto items = velmor::ui::macroRouteItems (processor->getParameterTree(), 2);
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].route, 3);
    EXPECT_EQ (items[0].text, "MOD 3  /  " + name12);
    EXPECT_EQ (items[1].route, 7);
    EXPECT_TRUE (items[1].text.endsWith ("  [VIA]  [BYPASSED]")) << items[1].text;

    click (c.configureButton);
    // The selector counts from 1 again, so id 3 is the macro that was index 2 above. The ids in
    // the route list are route numbers, not positions, which is why 3 and 7 can be selected by
    // number.
    c.selector.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (c.routes.isVisible());
    ASSERT_EQ (c.routes.getNumItems(), 2);
    EXPECT_EQ (c.routes.getSelectedId(), 3) << "the first listed route is selected";
    c.routes.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (c.routes.getSelectedId(), 7);

    click (c.configureButton); // play mode shows the summary
    EXPECT_TRUE (c.summary.isVisible());
    EXPECT_FALSE (c.routes.isVisible());
    const auto summary = c.summary.getText();
    EXPECT_TRUE (summary.startsWith ("Macro 3\n\nAssigned targets: 2\n\nMOD 3  /  " + name12 + "\n")) << summary;
    EXPECT_TRUE (summary.endsWith ("\nTurn the macros to play.\nChoose EDIT ASSIGNMENTS to change targets, ranges, "
                                   "names, colours or MIDI Learn."))
        << summary;

    // Ten routes: eight listed and the rest counted.
    for (int route = 20; route < 28; ++route)
        setRoute (*processor, route, macro3, 12.0f);
    // The tests pass true after routes have changed outside the page, and false when the set of
    // routes is the same.
    ed().refreshMacroPanel (true);
    const auto many = c.summary.getText();
    EXPECT_TRUE (many.contains ("Assigned targets: 10"));
    // Macro 3 now has routes 3, 7 and 20 to 27. The first eight end at route 25, so 26 and 27 make
    // up the "+ 2".
    EXPECT_TRUE (many.contains ("MOD 25  /  "));
    EXPECT_FALSE (many.contains ("MOD 26  /  ")) << "only eight routes are listed";
    EXPECT_TRUE (many.contains ("+ 2 more routes"));

    // Changing to a macro without routes must also empty the route list, or the old entries would
    // still be offered for editing.
    c.selector.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_TRUE (c.summary.getText().startsWith ("Macro 8\n\nNo assigned targets.\n\nTurn the macros to play."));
    EXPECT_EQ (c.routes.getNumItems(), 0);
}
} // namespace

namespace
{
// The types are 0 linear, 1 exponential and 2 S-curve. The mode decides first; otherwise a curve
// of at least 0.001 in size, of either sign, counts as exponential, and NaN falls back to linear.
TEST (MacroPageRules, CurveTypeAndRouteInfo)
{
    EXPECT_EQ (velmor::ui::macroCurveType (1.0f, 0.0f), 2);
    EXPECT_EQ (velmor::ui::macroCurveType (0.0f, 0.001f), 1);
    EXPECT_EQ (velmor::ui::macroCurveType (0.0f, -30.0f), 1);
    EXPECT_EQ (velmor::ui::macroCurveType (0.0f, 0.0009f), 0);
    EXPECT_EQ (velmor::ui::macroCurveType (5.0f, 0.0f), 2) << "the mode is clamped to 0..1";
    EXPECT_EQ (velmor::ui::macroCurveType (std::nanf (""), std::nanf ("")), 0);
    // MIN and MAX come in as fractions and are shown as percentages. "INVERTED" appears because
    // 0.8 is above 0.2, and the last number chooses between "ASSIGNMENTS" and "ASSIGNMENT".
    EXPECT_EQ (velmor::ui::macroRouteInfoText (3, "Cutoff", 0.8f, 0.2f, 1, 2),
               "EDITING MOD 3 -> Cutoff  |  MIN 80.00%  MAX 20.00%  Exponential  INVERTED  |  2 ASSIGNMENTS");
    EXPECT_EQ (velmor::ui::macroRouteInfoText (12, "Pan", 0.0f, 0.5f, 0, 1),
               "EDITING MOD 12 -> Pan  |  MIN 0.00%  MAX 50.00%  Linear  |  1 ASSIGNMENT");
}

// Edits a route macro 3 drives as its source, then one it reaches through the via, where the range
// and curve controls have to be disabled, and finally a macro with no routes.
TEST_F (MacroPageTest, RangeAndCurveEditTheSelectedRoute)
{
    auto& c = open();
    setRoute (*processor, 3, 10.0f, 12.0f); // macro 3 drives route 3
    setPlain ("mod3Amount", 60.0f);
    setRoute (*processor, 7, 1.0f, 5.0f, 10.0f); // and route 7 through its via
    click (c.configureButton);
    c.selector.setSelectedId (3, juce::sendNotificationSync);
    ASSERT_EQ (c.routes.getSelectedId(), 3);
    EXPECT_DOUBLE_EQ (c.minimum.getValue(), 0.0);
    EXPECT_NEAR (c.maximum.getValue(), 60.0, 0.01) << "MAX shows Amount until a range is stored";
    EXPECT_TRUE (c.minimum.isEnabled());
    EXPECT_FALSE (c.curve.isEnabled()) << "a linear route's CURVE is off";
    EXPECT_TRUE (c.routeInfo.getText().startsWith ("EDITING MOD 3 -> ")) << c.routeInfo.getText();
    EXPECT_TRUE (c.routeInfo.getText().endsWith ("Linear  |  2 ASSIGNMENTS")) << c.routeInfo.getText();

    // MIN 80 and MAX 20: an inverted range and Amount -60.
    c.minimum.setValue (80.0, juce::sendNotificationSync);
    c.maximum.setValue (20.0, juce::sendNotificationSync);
    // Amount is MAX less MIN: 20 - 80 = -60. Its sign carries the inversion.
    EXPECT_NEAR (raw ("mod3Amount"), -60.0f, 0.01f);
    // The snapshot index counts from 0, so 2 is route 3. The range is stored as fractions, 80 % as
    // 0.8.
    const auto range = processor->modRouteSnapshot (2);
    EXPECT_TRUE (range.rangeEnabled);
    EXPECT_NEAR (range.rangeMin, 0.8f, 1.0e-4f);
    EXPECT_NEAR (range.rangeMax, 0.2f, 1.0e-4f);
    ed().refreshMacroPanel (false);
    EXPECT_TRUE (c.routeInfo.getText().contains ("MIN 80.00%  MAX 20.00%  Linear  INVERTED")) << c.routeInfo.getText();

    // Exponential on a curve of 0 starts at 50; Linear puts 0 back; S-Curve sets the mode.
    c.curveType.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw ("mod3Curve"), 50.0f);
    EXPECT_FLOAT_EQ (raw ("mod3CurveMode"), 0.0f);
    EXPECT_TRUE (c.curve.isEnabled());
    c.curve.setValue (-25.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw ("mod3Curve"), -25.0f);
    c.curveType.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw ("mod3CurveMode"), 1.0f);
    EXPECT_FLOAT_EQ (raw ("mod3Curve"), -25.0f) << "a curve already set is kept";
    // Choosing Linear has to clear both fields: a curve left at -25 would read as exponential, and
    // a mode left at 1 as S-curve.
    c.curveType.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw ("mod3Curve"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("mod3CurveMode"), 0.0f);
    EXPECT_FALSE (c.curve.isEnabled());

    // Through the via only: nothing to edit here, and the line says where to go.
    c.routes.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_FALSE (c.minimum.isEnabled());
    EXPECT_FALSE (c.curveType.isEnabled());
    EXPECT_DOUBLE_EQ (c.maximum.getValue(), 100.0);
    EXPECT_TRUE (c.routeInfo.getText().startsWith ("This Macro controls modulation depth through VIA."));
    // The amount is read beforehand, so the check does not rely on its default. A disabled slider
    // still notifies when code sets its value, so the page itself has to refuse the write.
    const auto amount7 = raw ("mod7Amount");
    c.minimum.setValue (30.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw ("mod7Amount"), amount7) << "a via route's range is not written";

    c.selector.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (c.routeInfo.getText(), "No assignments. Use ASSIGN TARGET or choose this Macro in DRAG MOD.");
    EXPECT_FALSE (c.maximum.isEnabled());
}
} // namespace

namespace
{
TEST_F (MacroPageTest, RemoveAndClearTakeTheMacrosRoutesAway)
{
    auto& c = open();
    setRoute (*processor, 3, 10.0f, 12.0f);
    setPlain ("mod3Amount", 40.0f);
    // A wide target is set as well, because it takes precedence over Destination. Had removal
    // cleared Destination alone, the route would still read as going to 500.
    setPlain ("mod3SynthTargetV2", 500.0f);
    setRoute (*processor, 7, 1.0f, 5.0f, 10.0f); // macro 3 is route 7's via
    setRoute (*processor, 9, 10.0f, 20.0f);
    setRoute (*processor, 11, 11.0f, 20.0f); // macro 4's
    click (c.configureButton);
    c.selector.setSelectedId (3, juce::sendNotificationSync);
    ASSERT_EQ (c.routes.getSelectedId(), 3);
    EXPECT_TRUE (c.removeButton.isVisible());
    EXPECT_TRUE (c.removeButton.isEnabled());

    // REMOVE ASSIGNMENT clears a route the macro drives, every field, as one undo step.
    processor->getUndoManager().beginNewTransaction ("set-up");
    // The transaction opened just before keeps the set-up apart, so the undo below takes back the
    // removal and leaves the routes made for the test.
    click (c.removeButton);
    for (const char* id : { "mod3Source", "mod3Destination", "mod3SynthTargetV2", "mod3Amount" })
        EXPECT_FLOAT_EQ (raw (id), 0.0f) << id;
    EXPECT_EQ (processor->getUndoManager().getUndoDescription(), "Remove modulation route");
    EXPECT_EQ (c.routes.getNumItems(), 2);
    EXPECT_EQ (c.routes.getSelectedId(), 7) << "the first route still listed";
    processor->getUndoManager().undo();
    // The undo restores the parameters without going through the page, so the route list has to be
    // rebuilt before route 7 is selected.
    ed().refreshMacroPanel (true);
    EXPECT_FLOAT_EQ (raw ("mod3Source"), 10.0f) << "one undo brings the removed route back";
    EXPECT_FLOAT_EQ (raw ("mod3Amount"), 40.0f);
    EXPECT_FLOAT_EQ (raw ("mod9Source"), 10.0f) << "and nothing else";
    // Of a route it reaches through the via, only the via goes.
    c.routes.setSelectedId (7, juce::sendNotificationSync);
    click (c.removeButton);
    EXPECT_FLOAT_EQ (raw ("mod7Via"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("mod7Source"), 1.0f);
    EXPECT_FLOAT_EQ (raw ("mod7Destination"), 5.0f);
    // Puts the via back, so that macro 3 again has three routes, 3, 7 and 9, for the clearing
    // below.
    setRoute (*processor, 7, 1.0f, 5.0f, 10.0f);
    ed().refreshMacroPanel (true);

    // CLEAR ASSIGNMENTS asks first; another macro in between disarms it.
    click (c.clearAssignmentsButton);
    EXPECT_EQ (c.clearAssignmentsButton.getButtonText(), "CONFIRM CLEAR");
    EXPECT_EQ (c.routeInfo.getText(), "Click CONFIRM CLEAR to remove all assignments for this Macro.");
    EXPECT_FLOAT_EQ (raw ("mod9Source"), 10.0f) << "the first click changes nothing";
    c.selector.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (c.clearAssignmentsButton.getButtonText(), "CLEAR ASSIGNMENTS");
    // Returning to macro 3 must not arm the button again, so two more clicks are needed: one to
    // ask and one to clear.
    c.selector.setSelectedId (3, juce::sendNotificationSync);
    click (c.clearAssignmentsButton);
    EXPECT_FLOAT_EQ (raw ("mod9Source"), 10.0f) << "a click after disarming only asks again";
    click (c.clearAssignmentsButton);
    // Routes 3 and 9 lose their source, while route 7 loses just its via and keeps source 1. All
    // three count in the status text.
    EXPECT_FLOAT_EQ (raw ("mod3Source"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("mod9Source"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("mod7Via"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("mod7Source"), 1.0f);
    EXPECT_FLOAT_EQ (raw ("mod11Source"), 11.0f) << "macro 4's route stays";
    EXPECT_EQ (ed().getStatusText(), "CLEARED 3 MACRO ROUTES");
    EXPECT_EQ (c.clearAssignmentsButton.getButtonText(), "CLEAR ASSIGNMENTS");
    EXPECT_EQ (c.routes.getNumItems(), 0);
    EXPECT_FALSE (c.removeButton.isEnabled());
}

// Assigning continues on page 0, so the click has to do both: switch the assign mode on and leave
// the macros page.
TEST_F (MacroPageTest, AssignTargetArmsTheAssignModeAndGoesHome)
{
    auto& c = open();
    click (c.configureButton);
    click (c.assignTargetButton);
    EXPECT_TRUE (ed().isModulationAssignMode());
    EXPECT_EQ (ed().getCurrentPage(), 0);
}
} // namespace
