// The direct workspaces: the rules of their rectangles, and in the editor the
// parents and places of the controls they carry from page to page.

#include "EditorTestSupport.h"

#include "ui/shell/editor/DirectWorkspaceLayout.h"
#include "ui/shell/editor/EditorHookRules.h"
#include "ui/shell/editor/MacroPageControls.h"
#include "ui/shell/editor/PlacementCells.h"
#include "ui/shell/drawing/VelmoraPageBackground.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"
#include "ui/sources/VelmoraInstrumentSetupPanel.h"

#include <algorithm>

namespace
{
namespace ws = velmor::ui::workspaces;
using R = juce::Rectangle<int>;
using velmor::test::EditorFixture;

// LATCH takes up to 96 pixels from the keyboard's left edge, RELEASE up to 112 after a gap of 10,
// and the status the rest after a gap of 16. The row lies 18 below the keyboard: 526 + 140 + 18 =
// 684. At full width the status ends at 1566, the keyboard's right edge.
TEST (DirectWorkspaceLayout, KeyboardRowSharesTheKeyboardWidth)
{
    const auto full = ws::keyboardRow (ws::voiceKeyboard());
    EXPECT_EQ (full.keyboard, R (34, 526, 1532, 140));
    EXPECT_EQ (full.latch, R (34, 684, 96, 28));
    EXPECT_EQ (full.release, R (140, 684, 112, 28));
    EXPECT_EQ (full.status, R (268, 684, 1532 - 96 - 10 - 112 - 16, 28));

    const auto narrow = ws::keyboardRow ({ 34, 526, 90, 140 });
    EXPECT_EQ (narrow.latch.getWidth(), 90);
    EXPECT_EQ (narrow.release.getWidth(), 0) << "a keyboard narrower than 96 leaves RELEASE nothing";
    EXPECT_EQ (narrow.status.getWidth(), 0);
    const auto some = ws::keyboardRow ({ 0, 526, 150, 140 });
    EXPECT_EQ (some.release, R (106, 684, 44, 28));
    EXPECT_EQ (some.status.getWidth(), 0);
    EXPECT_EQ (ws::keyboardRow ({ 0, 526, -20, 140 }).latch.getWidth(), 0) << "never a negative width";
}

// The first argument is the filter pair, 0 or 1. The second pair pushes caption and box of all six
// source routes down by 64 pixels. The editor test further down sees the same shift, where a route
// box goes from 408 to 472.
TEST (DirectWorkspaceLayout, PairThreeFourMovesTheSourceRoutesDown)
{
    for (int k = 0; k < 6; ++k)
    {
        const auto one = ws::sourceRouteRow (0, k), three = ws::sourceRouteRow (1, k);
        EXPECT_EQ (three.caption, one.caption.translated (0, 64)) << k;
        EXPECT_EQ (three.box, one.box.translated (0, 64)) << k;
    }
    EXPECT_EQ (ws::sourceRouteRow (0, 5).box, R (1382, 544, 174, 26));
    EXPECT_EQ (ws::pairRow (0, 2).box, R (1180, 316, 376, 26));
    EXPECT_EQ (ws::pairRow (1, 0).caption, R (1180, 230, 376, 18));
}

TEST (DirectWorkspaceLayout, SharedModeOnlyOnTheLayersViewOfSourceSetup)
{
    EXPECT_TRUE (ws::isSharedMode (12, true));
    EXPECT_FALSE (ws::isSharedMode (12, false));
    EXPECT_FALSE (ws::isSharedMode (13, true));
    EXPECT_EQ (ws::qualityRow (ws::voicePanel (true)).box, R (1302, 255, 220, 30));
    // Macro cells stand 160 apart, four to a row, so index 7 is column 3 of the second row: 626 +
    // 3 x 160.
    EXPECT_EQ (ws::voiceMacroCell (7).clear, R (626 + 480, 442, 72, 24));
    EXPECT_EQ (ws::motionKnobCell (8), R (708 + 566, 520, 268, 96));
    EXPECT_EQ (ws::pathTool (8), R (826 + 540, 739, 166, 28));
}

// The second argument is true for a press of CLEAR and false for LEARN. Pressing the button of the
// mode that is on ends it; pressing the other one switches straight over. Clearing has both flags
// set, so code that tests learning alone also sees clearing.
TEST (EditorHookRules, LearnAndClearPressesAsOneMode)
{
    using velmor::ui::MidiLearnMode;
    using velmor::ui::nextMidiLearnMode;
    const MidiLearnMode off{}, learning{ true, false }, clearing{ true, true };
    const auto same = [] (MidiLearnMode a, MidiLearnMode b) { return a.learning == b.learning && a.clearing == b.clearing; };
    EXPECT_TRUE (same (nextMidiLearnMode (off, false), learning));
    EXPECT_TRUE (same (nextMidiLearnMode (learning, false), off));
    EXPECT_TRUE (same (nextMidiLearnMode (learning, true), clearing));
    EXPECT_TRUE (same (nextMidiLearnMode (clearing, false), learning));
    EXPECT_TRUE (same (nextMidiLearnMode (clearing, true), off));
    EXPECT_TRUE (same (nextMidiLearnMode (off, true), clearing));
}

// One argument is enough to bring the caption up: a non-zero first, a second of 1001 where 1000
// doesn't do it, or a true third.
TEST (EditorHookRules, PlainWavetableSourcesShowNoCaption)
{
    EXPECT_FALSE (velmor::ui::showsArchitectureCaption (0, 1000, false));
    EXPECT_TRUE (velmor::ui::showsArchitectureCaption (3, 0, false));
    EXPECT_TRUE (velmor::ui::showsArchitectureCaption (0, 1001, false));
    EXPECT_TRUE (velmor::ui::showsArchitectureCaption (0, 0, true));
}

class DirectWorkspaceEditorTest : public EditorFixture
{
protected:
    juce::Component* workspace (const char* id) { return findById (id); }
};

// The pair is switched by calling the button's onClick directly. That runs the handler without
// JUCE's own click handling, so the toggle states checked at the end have to be set by the
// handler's code: the pressed button on, its partner off.
TEST_F (DirectWorkspaceEditorTest, FilterPairButtonsSwapPanelsRowsAndRoutePositions)
{
    auto& e = openEditor();
    e.showPage (11);
    auto* filters = workspace ("workspace.filters");
    auto* route = findAs<juce::ComboBox> ("filter.oscRoute.1");
    auto* input = findAs<juce::ComboBox> ("filter34Input");
    auto* routing34 = findAs<juce::ComboBox> ("filter34Routing");
    ASSERT_TRUE (filters != nullptr && route != nullptr && input != nullptr && routing34 != nullptr);
    EXPECT_EQ (route->getParentComponent(), filters);
    EXPECT_EQ (route->getBounds(), R (1180, 408, 174, 26));
    EXPECT_FALSE (input->isVisible());
    EXPECT_FALSE (routing34->isVisible());
    EXPECT_TRUE (findAs<juce::Button> ("filters.main")->getToggleState());

    findAs<juce::Button> ("filters.oscillators")->onClick();
    EXPECT_TRUE (input->isVisible());
    EXPECT_TRUE (routing34->isVisible());
    EXPECT_EQ (routing34->getBounds(), R (1180, 252, 376, 26));
    EXPECT_EQ (route->getBounds(), R (1180, 472, 174, 26));
    EXPECT_TRUE (findAs<juce::Button> ("filters.oscillators")->getToggleState());
    EXPECT_FALSE (findAs<juce::Button> ("filters.main")->getToggleState());
}

// The keyboard group and QUALITY are single components that change parent, so pointers fetched
// once are followed through the pages. The keyboard goes to whichever of the four pages is shown,
// while QUALITY stays in the voice workspace and leaves it for the layers view of SOURCE SETUP.
TEST_F (DirectWorkspaceEditorTest, KeyboardGroupAndQualityFollowThePage)
{
    auto& e = openEditor();
    e.showPage (2);
    auto* keyboard = findById ("synth.keyboard");
    auto* latch = findById ("synth.keyboard.latch");
    e.showPage (13);
    auto* quality = findById ("routing.engineQuality");
    auto* synth = e.getPageComponent (2);
    // Looks a workspace up by its component ID among pages 11 to 13 and gives null when none
    // matches.
    const auto workspaceOf = [&e] (const char* id) -> juce::Component*
    {
        for (int page = 11; page <= 13; ++page)
            if (e.getPageComponent (page)->getComponentID() == id)
                return e.getPageComponent (page);
        return nullptr;
    };
    ASSERT_TRUE (keyboard != nullptr && latch != nullptr && quality != nullptr);

    struct Where
    {
        int page;
        const char* keyboardParent; // null: the SYNTH page
        bool keyboardVisible;
        const char* qualityParent;
        int qualityX;
    };
    // The order of the rows matters, as each starts from the placing the one before left behind.
    // Pages 11 and 12 take the keyboard as their child but keep it hidden, so parent and
    // visibility are checked apart.
    for (const auto& w : { Where{ 13, "workspace.voice", true, "workspace.voice", 270 },
                           Where{ 11, "workspace.filters", false, "workspace.voice", 270 },
                           Where{ 2, nullptr, true, "workspace.voice", 270 },
                           Where{ 12, "workspace.sourceSetup", false, "workspace.voice", 270 } })
    {
        e.showPage (w.page);
        EXPECT_EQ (keyboard->getParentComponent(), w.keyboardParent != nullptr ? workspaceOf (w.keyboardParent) : synth)
            << "page " << w.page;
        EXPECT_EQ (keyboard->isVisible(), w.keyboardVisible) << "page " << w.page;
        EXPECT_EQ (latch->isVisible(), w.keyboardVisible) << "page " << w.page;
        EXPECT_EQ (quality->getParentComponent(), workspaceOf (w.qualityParent)) << "page " << w.page;
        EXPECT_EQ (quality->getX(), w.qualityX) << "page " << w.page;
    }
    e.showPage (13);
    EXPECT_EQ (keyboard->getBounds(), R (34, 526, 1532, 140));
    EXPECT_EQ (latch->getBounds(), R (34, 684, 96, 28));

    // The layers view of SOURCE SETUP shares the voice panel and QUALITY.
    e.showSourceView (4, false);
    ASSERT_EQ (e.getCurrentPage(), 12);
    EXPECT_EQ (quality->getParentComponent(), workspaceOf ("workspace.sourceSetup"));
    EXPECT_EQ (quality->getBounds(), R (1302, 255, 220, 30));
    // Page 12 stays open here; the change of source view alone hands QUALITY back, from x 1302 to
    // 270.
    e.showSourceView (3, false);
    EXPECT_EQ (quality->getParentComponent(), workspaceOf ("workspace.voice"));
    EXPECT_EQ (quality->getX(), 270);
}

TEST_F (DirectWorkspaceEditorTest, WorkspaceBackgroundsTakeTheirTitlesAndSections)
{
    auto& e = openEditor();
    struct Card
    {
        R area;
        const char* title;
        int accent;
    };
    // The ASSERT macros return from this lambda, not from the test, so a page that fails ends its
    // own comparison while later pages are still checked. The size check has to come before the
    // loop, which reads both lists by the same index.
    const auto expectCards = [&e] (int page, const std::vector<Card>& cards)
    {
        auto* background = e.getPageBackground (page);
        ASSERT_NE (background, nullptr) << page;
        EXPECT_EQ (background->getBounds(), e.getPageComponent (page)->getLocalBounds()) << page;
        const auto& sections = background->getSections();
        ASSERT_EQ (sections.size(), cards.size()) << page;
        for (size_t i = 0; i < cards.size(); ++i)
        {
            EXPECT_EQ (sections[i].area, cards[i].area) << page << " / " << i;
            EXPECT_EQ (sections[i].title, cards[i].title) << page << " / " << i;
            EXPECT_EQ (sections[i].accent, cards[i].accent) << page << " / " << i;
            EXPECT_TRUE (sections[i].subtitle.isEmpty() && !sections[i].emphasis) << page << " / " << i;
        }
    };
    e.showPage (11);
    expectCards (11, { { R (1156, 108, 424, 782), "INPUTS / FILTER TOPOLOGY", 0 } });
    e.showPage (13);
    expectCards (13,
                 { { R (536, 110, 664, 360), "PLAY MACROS", 1 },
                   { R (1212, 110, 368, 360), "MACRO ROUTES", 1 },
                   { R (20, 488, 1560, 230), "AUDITION", 0 },
                   { R (20, 730, 300, 180), "EXPRESSION", 2 },
                   { R (332, 730, 1248, 180), "MIDI / CONTROLLERS", 1 } });

    e.showSourceView (3, false);
    ASSERT_EQ (e.getCurrentPage(), 12);
    EXPECT_EQ (e.getPageBackground (12)->getTitle(), "SOURCES / UNISON");
    EXPECT_EQ (e.getPageBackground (12)->getSubtitle(), "Shared stack and independent settings for oscillators A-D.");
    e.showSourceView (4, false);
    EXPECT_EQ (e.getPageBackground (12)->getTitle(), "SOURCES / SETUP");
    EXPECT_EQ (e.getPageBackground (12)->getSubtitle(), "Cross-modulation, Sub, Noise and patch voice controls.");
    // The empty list is a real expectation: in the layers view the background must have no
    // sections.
    expectCards (12, {});
}

// Macro and MIDI controls belong to page 8 and are lent to page 13. The test notes their home
// places, checks the visit, then returns and compares with the notes, so a place or visibility
// carried back from the visit would show up.
TEST_F (DirectWorkspaceEditorTest, MacroAndMidiControlsVisitTheVoiceWorkspaceAndGoHome)
{
    auto& e = openEditor();
    e.showPage (8);
    ASSERT_NE (e.getMacroControls(), nullptr);
    auto& c = *e.getMacroControls();
    auto* performance = e.getPageComponent (8);
    auto* voice = e.getPageComponent (13);
    ASSERT_EQ (voice->getComponentID(), "workspace.voice");

    // The position in this list is the control number that failure messages print: 0 to 17 are the
    // single controls, then come five for each macro. So 18 + 5 x 5 + 3 = 46 is the learn button
    // of macro 6.
    std::vector<juce::Component*> carried{ &c.selectorCaption, &c.selector,       &c.summary,
                                           &c.pitchBend,       &c.pitchBendLabel, &c.midiMode,
                                           &c.midiModeLabel,   &c.channel,        &c.channelLabel,
                                           &c.mpeMembers,      &c.mpeMembersLabel, &c.memberBend,
                                           &c.memberBendLabel, &c.masterBend,     &c.masterBendLabel,
                                           &c.learnModCcButton, &c.ccSourceLabel, &c.mpeNote };
    for (size_t m = 0; m < c.knobs.size(); ++m)
        for (juce::Component* each : std::initializer_list<juce::Component*>{
                 &c.knobs[m], &c.knobLabels[m], &c.ccLabels[m], &c.learnButtons[m], &c.clearButtons[m] })
            carried.push_back (each);
    struct State
    {
        R bounds;
        bool visible;
    };
    std::vector<State> atHome;
    for (auto* control : carried)
    {
        ASSERT_EQ (control->getParentComponent(), performance);
        atHome.push_back ({ control->getBounds(), control->isVisible() });
    }
    // This button is hidden at home and visible in the voice workspace, so the return trip really
    // tests that visibility is restored.
    ASSERT_FALSE (c.learnButtons[5].isVisible()) << "the play mode hides the cards' learn buttons";

    e.showPage (13);
    for (size_t i = 0; i < carried.size(); ++i)
        EXPECT_EQ (carried[i]->getParentComponent(), voice) << "control " << i;
    // Macro 6 sits in column 1 of the second row.
    EXPECT_EQ (c.knobLabels[5].getBounds(), R (710, 314, 148, 20));
    // The knob is centred under its label: 710 + 148 / 2 and 739 + 90 / 2 are both 784. Macro 1
    // lies one column left and one row up, 160 and 156 pixels away, hence 579 and 178 below.
    EXPECT_EQ (c.knobs[5].getBounds(), R (739, 334, 90, 80));
    EXPECT_EQ (c.ccLabels[5].getBounds(), R (710, 420, 148, 18));
    EXPECT_EQ (c.learnButtons[5].getBounds(), R (710, 442, 72, 24));
    EXPECT_EQ (c.clearButtons[5].getBounds(), R (786, 442, 72, 24));
    EXPECT_EQ (c.knobs[0].getBounds(), R (579, 178, 90, 80));
    for (size_t m = 0; m < c.knobs.size(); ++m)
        EXPECT_TRUE (c.learnButtons[m].isVisible() && c.clearButtons[m].isVisible()) << "macro " << m;
    for (auto* shown : std::initializer_list<juce::Component*>{ &c.selectorCaption, &c.selector, &c.summary })
        EXPECT_TRUE (shown->isVisible());
    EXPECT_EQ (c.selectorCaption.getBounds(), R (1228, 158, 80, 24));
    EXPECT_EQ (c.selector.getBounds(), R (1316, 156, 246, 28));
    EXPECT_EQ (c.summary.getBounds(), R (1228, 196, 334, 216));
    // Expected places come from labelledKnobRects, so these lines pin the cell a knob and its
    // label get, not how a cell is split.
    const auto knobCell = [] (R cell) { return velmor::ui::labelledKnobRects (cell); };
    EXPECT_EQ (c.pitchBend.getBounds(), knobCell (R (68, 770, 200, 112)).control);
    EXPECT_EQ (c.pitchBendLabel.getBounds(), knobCell (R (68, 770, 200, 112)).label);
    EXPECT_EQ (c.memberBend.getBounds(), knobCell (R (848, 766, 158, 112)).control);
    EXPECT_EQ (c.masterBendLabel.getBounds(), knobCell (R (1014, 766, 158, 112)).label);
    EXPECT_EQ (c.midiModeLabel.getBounds(), R (358, 782, 164, 18));
    EXPECT_EQ (c.midiMode.getBounds(), R (358, 804, 164, 28));
    EXPECT_EQ (c.channel.getBounds(), R (550, 804, 124, 28));
    EXPECT_EQ (c.mpeMembersLabel.getBounds(), R (702, 782, 124, 18));
    EXPECT_EQ (c.learnModCcButton.getBounds(), R (1202, 790, 166, 28));
    EXPECT_EQ (c.ccSourceLabel.getBounds(), R (1202, 824, 166, 22));
    EXPECT_EQ (c.mpeNote.getBounds(), R (350, 890, 1198, 18));

    // Home again in the same pass: the page's own places and visibility, not the workspace's.
    e.showPage (8);
    for (size_t i = 0; i < carried.size(); ++i)
    {
        EXPECT_EQ (carried[i]->getParentComponent(), performance) << "control " << i;
        EXPECT_EQ (carried[i]->getBounds(), atHome[i].bounds) << "control " << i;
        EXPECT_EQ (carried[i]->isVisible(), atHome[i].visible) << "control " << i;
    }

    // EDIT MACRO ASSIGNMENTS opens the PERFORMANCE page in its edit mode.
    e.showPage (13);
    auto* editMacros = findAs<juce::Button> ("workspace.voice.editMacros");
    ASSERT_NE (editMacros, nullptr);
    EXPECT_EQ (editMacros->getParentComponent(), voice);
    EXPECT_EQ (editMacros->getBounds(), R (1228, 426, 334, 28));
    ASSERT_FALSE (c.configureButton.getToggleState());
    editMacros->onClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30); // the mode button's click is posted
    EXPECT_EQ (e.getCurrentPage(), 8);
    EXPECT_TRUE (c.configureButton.getToggleState());
    EXPECT_EQ (c.learnButtons[5].getParentComponent(), performance);
    EXPECT_TRUE (c.learnButtons[5].isVisible()) << "the edit mode shows the cards' learn buttons";
    // The press has to set the mode rather than flip it: a plain toggle would turn editing off
    // here.
    editMacros->onClick(); // already editing: the mode stays on
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (c.configureButton.getToggleState());
}

// Page 5 keeps its routing IDs but is laid out as VECTOR / MOTION. After pinning titles and
// places, the test looks for stray controls in the pad's area, x 20 to 670 and y 110 to 625.
TEST_F (DirectWorkspaceEditorTest, RoutingBecomesTheMotionWorkspace)
{
    auto& e = openEditor();
    e.showPage (5);
    auto* background = e.getPageBackground (5);
    ASSERT_NE (background, nullptr);
    EXPECT_EQ (background->getTitle(), "VECTOR / MOTION");
    ASSERT_EQ (background->getSections().size(), 1u);
    EXPECT_EQ (background->getSections()[0].title, "MOTION / PATH TOOLS");
    auto* edges = findById ("routing.vector.edges");
    ASSERT_NE (edges, nullptr);
    EXPECT_EQ (edges->getBounds(), R (42, 676, 174, 28));
    EXPECT_TRUE (edges->isVisible());
    EXPECT_EQ (findById ("routing.vector.tools.label")->getBounds(), R (708, 633, 830, 20));
    auto* pad = findById ("routing.vector.pad");
    ASSERT_NE (pad, nullptr);
    EXPECT_EQ (pad->getBounds(), R (20, 110, 650, 515));
    EXPECT_TRUE (pad->isVisible());
    // Only the motion controls show: nothing visible on the page lies in the pad's place.
    auto* page = e.getPageComponent (5);
    // The pad fills this area itself, so the sweep tests four control types and passes over other
    // children. Hidden controls are skipped too: they may keep bounds under the pad.
    for (auto* child : page->getChildren())
        if (child->isVisible()
            && (dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr
                || dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Label*> (child) != nullptr))
            EXPECT_FALSE (child->getBounds().intersects (R (20, 110, 650, 515)))
                << child->getComponentID() << " " << child->getTitle();
}

// The visual's index 2 is not a page number: its parent is page 5. resized() follows each page
// change because a new layout pass must not bring the visual back, nor may leaving for page 0 and
// returning. It has to be hidden, not detached.
TEST_F (DirectWorkspaceEditorTest, TheMotionWorkspaceHidesTheSignalFlowVisual)
{
    auto& e = openEditor();
    auto* signalFlow = e.getModuleVisual (2);
    ASSERT_NE (signalFlow, nullptr);
    EXPECT_EQ (signalFlow->getComponentID(), "detail.visual.2.0");
    for (const int page : { 5, 0, 5 })
    {
        e.showPage (page);
        e.resized();
        EXPECT_FALSE (signalFlow->isVisible()) << "page " << page;
        EXPECT_EQ (signalFlow->getParentComponent(), e.getPageComponent (5)) << "it stays on its page";
    }
}

TEST_F (DirectWorkspaceEditorTest, SourceSetupPanelViewFollowsTheSourceView)
{
    auto& e = openEditor();
    // Collects the views of the setup panels that are direct children of pages 12 and 13. A panel
    // may change page, so the order of discovery says nothing; the list is sorted, and expected
    // lists must be in ascending order of the view values. A missing or doubled panel changes the
    // length and fails too.
    const auto views = [&e]
    {
        // SOURCE SETUP's panel, then the voice workspace's (it may visit SOURCE SETUP).
        std::vector<int> found;
        for (const int page : { 12, 13 })
            for (auto* child : e.getPageComponent (page)->getChildren())
                if (auto* panel = dynamic_cast<VelmoraInstrumentSetupPanel*> (child))
                    found.push_back (panel->getView());
        std::sort (found.begin(), found.end());
        return found;
    };
    using Views = std::vector<int>;
    EXPECT_EQ (views(), (Views{ VelmoraInstrumentSetupPanel::unisonView, VelmoraInstrumentSetupPanel::voiceView }));
    e.showSourceView (4, false);
    EXPECT_EQ (views(), (Views{ VelmoraInstrumentSetupPanel::layersView, VelmoraInstrumentSetupPanel::voiceView }));
    e.showSourceView (2, false);
    EXPECT_EQ (views(), (Views{ VelmoraInstrumentSetupPanel::layersView, VelmoraInstrumentSetupPanel::voiceView }))
        << "other source views leave the panel alone";
    e.showSourceView (3, false);
    EXPECT_EQ (views(), (Views{ VelmoraInstrumentSetupPanel::unisonView, VelmoraInstrumentSetupPanel::voiceView }));
}

// Views outside 0 to 2 go to the nearest end, both in the constructor and in setView: -4 gives 0
// and 9 gives 2.
TEST (InstrumentSetupPanel, ViewsAreClamped)
{
    VelmoraAudioProcessor processor;
    for (const auto& [asked, shown] :
         std::vector<std::pair<int, int>>{ { -4, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 9, 2 } })
    {
        VelmoraInstrumentSetupPanel panel (processor, asked);
        EXPECT_EQ (panel.getView(), shown) << asked;
        // Leaves the constructor's view first. For 9 the panel goes 2, 1, 2, so a setView that did
        // nothing would be caught.
        panel.setView (1);
        panel.setView (asked);
        EXPECT_EQ (panel.getView(), shown) << asked;
    }
}

// Source views 0 and 2 set the header of page 6, while 3 and 4 use page 12's. Asking for 2 and
// then 0 makes the second text replace the first.
TEST_F (DirectWorkspaceEditorTest, CharacterHeaderFollowsTheSourceView)
{
    auto& e = openEditor();
    e.showSourceView (2, false);
    EXPECT_EQ (e.getPageBackground (6)->getTitle(), "SOURCES");
    EXPECT_TRUE (e.getPageBackground (6)->getSubtitle().startsWith ("Four FM operators"));
    e.showSourceView (0, false);
    EXPECT_TRUE (e.getPageBackground (6)->getSubtitle().startsWith ("Independent source A-D"));
}

// A press cancels learns pending in the processor when it enters a mode, not when it leaves one.
// The three presses go from off to learning, to clearing, to off; the steps build on one another
// and can't be reordered.
TEST_F (DirectWorkspaceEditorTest, LearnPressCancelsTheOtherLearns)
{
    openEditor();
    processor->beginMacroCcLearn (2);
    processor->beginModulationCcLearn();
    findAs<juce::Button> ("midi.learn")->onClick();
    EXPECT_EQ (processor->currentLearnTarget(), -1);
    EXPECT_FALSE (processor->isModulationCcLearnActive());

    processor->beginHardwareXyLearn (0);
    // A request of 0 means none is pending, so without this check the 0 expected after the press
    // would prove nothing.
    ASSERT_NE (processor->getHardwareXyLearnRequest(), 0u);
    findAs<juce::Button> ("midi.clear")->onClick();
    EXPECT_EQ (processor->getHardwareXyLearnRequest(), 0u);
    EXPECT_FALSE (processor->isModulationCcLearnActive());
    EXPECT_TRUE (findAs<juce::Button> ("midi.clear")->getToggleState());

    processor->beginMacroCcLearn (4);
    findAs<juce::Button> ("midi.clear")->onClick(); // leaves learning: nothing else is cancelled
    EXPECT_EQ (processor->currentLearnTarget(), 4);
}

TEST_F (DirectWorkspaceEditorTest, LearnPressesAssignModeAndClosingClearTheHighlightedSource)
{
    auto& e = openEditor();
    const char* buttons[] = { "midi.learn", "midi.learn", "midi.clear", "midi.clear" }; // on, off, on, off
    for (const auto* id : buttons)
    {
        // Set anew before each press; otherwise the -1 left by the previous one would satisfy the
        // next check by itself.
        processor->exchangeHighlightedModulationSource (9);
        findAs<juce::Button> (id)->onClick();
        EXPECT_EQ (processor->highlightedModulationSource(), -1) << id;
    }
    for (const bool assign : { true, false })
    {
        processor->exchangeHighlightedModulationSource (9);
        e.setModulationAssignMode (assign);
        EXPECT_EQ (processor->highlightedModulationSource(), -1) << "assign mode " << assign;
    }
    processor->exchangeHighlightedModulationSource (9);
    // The highlight is kept in the processor, which outlives the editor, so closing has to clear
    // it. The reference e must not be used after this call.
    closeEditor();
    EXPECT_EQ (processor->highlightedModulationSource(), -1) << "the editor's end";
}

// Source numbers run across pairs: pair 1 shows source 2 on the left and 3 on the right. C alone
// gets another engine, so the left display gains a caption at the switch, while A and D stay
// without one.
TEST_F (DirectWorkspaceEditorTest, WaveDisplaysCaptionSourcesCAndDOfTheShownPair)
{
    auto& e = openEditor();
    e.showPage (2);
    processor->writeSourceEngineParameters (2, 3);
    auto* pair = findAs<juce::ComboBox> ("detail.synth.oscillatorPair");
    auto* left = findAs<WavetableDisplay> ("detail.synth.oscLeft.preview");
    auto* right = findAs<WavetableDisplay> ("detail.synth.oscRight.preview");
    ASSERT_TRUE (pair != nullptr && left != nullptr && right != nullptr);
    EXPECT_TRUE (left->currentCaption().isEmpty()) << "source A plays the plain table";
    // Combo IDs start at 1, so ID 2 is pair 1. The synchronous notification runs the handler
    // before the call returns; an asynchronous one would leave the old pair in place for the
    // checks below.
    pair->setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (e.getVisibleOscillatorPair(), 1);
    EXPECT_EQ (left->currentCaption(), processor->getSourceArchitectureName (2));
    // Without this, two empty strings would pass the comparison above.
    EXPECT_FALSE (left->currentCaption().isEmpty());
    EXPECT_TRUE (right->currentCaption().isEmpty()) << "source D plays the plain table";
}
} // namespace
