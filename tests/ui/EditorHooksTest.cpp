/*
 * Calls the callbacks that the dashboard and the shell's buttons expose, such as onNavigate or
 * onClick, and then reads the resulting page, mode or selection back from the editor or the
 * processor. The last group of tests compares the waveform drawn for a sound source with values
 * read straight from that source's wavetable bank. Processor and editor come from the fixture; a
 * test opens the editor before it touches pages or buttons, while the pure waveform tests work on
 * the processor alone. Settings and parameters are written to the processor's parameter tree.
 */
#include "EditorTestSupport.h"

#include "ParameterValues.h"

#include <algorithm>

#include "engine/sources/WavetableBank.h"
#include "ui/home/VelmoraDashboard.h"
#include "ui/library/WavetableDisplay.h"
#include "ui/modulation/VelmoraMsegEditor.h"
#include "ui/shell/drawing/VelmoraTooltipWindow.h"
#include "ui/shell/editor/EditorSettings.h"
#include "ui/sources/SourceReferenceWave.h"

namespace
{
using velmor::test::EditorFixture;

VelmoraDashboard& dashboardOf (VelmoraAudioProcessorEditor& e)
{
    // A cast to a reference throws std::bad_cast when page 0 holds another type, so the test stops
    // here instead of going on with a null pointer.
    return dynamic_cast<VelmoraDashboard&> (*e.getPageComponent (0));
}

// One code handed to the dashboard's onNavigate, with the page that must be showing afterwards.
struct NavigationCase
{
    int code;
    int expectedPage;
};

class HomeNavigationTest : public EditorFixture, public ::testing::WithParamInterface<NavigationCase>
{
};

TEST_P (HomeNavigationTest, CodesOpenTheirPages)
{
    auto& e = openEditor();
    // Starting on page 7 means that the codes expected to end on page 0, 4 and 99, have to move
    // the editor to pass.
    e.showPage (7);
    dashboardOf (e).onNavigate (GetParam().code);
    EXPECT_EQ (e.getCurrentPage(), GetParam().expectedPage) << "code " << GetParam().code;
}

// 11: oscillator B plays the factory table, so the table library opens; 1: engine details on CHARACTER.
INSTANTIATE_TEST_SUITE_P (Codes,
                          HomeNavigationTest,
                          ::testing::Values (NavigationCase{ 4, 0 },
                                             NavigationCase{ 99, 0 },
                                             NavigationCase{ 2, 3 },
                                             NavigationCase{ 5, 7 },
                                             NavigationCase{ 11, 1 },
                                             NavigationCase{ 1, 6 }));

// Three dashboard hooks in a row on one editor: each is checked before the next one moves the
// editor on.
TEST_F (EditorFixture, HomeOscillatorAndMsegHooks)
{
    auto& e = openEditor();
    dashboardOf (e).onNavigate (12);
    EXPECT_EQ (e.getFocusedOscillator(), 2);

    dashboardOf (e).onOpenMseg (7);
    EXPECT_EQ (e.getCurrentPage(), 4);
    // The hook was given 7, but the editor on page 4 must have 3 selected, so the number is not
    // passed through as it stands.
    EXPECT_EQ (dynamic_cast<VelmoraMsegEditor&> (*e.getPageComponent (4)).getSelectedMseg(), 3);

    dashboardOf (e).onFilterSelected (1);
    EXPECT_EQ (e.getCurrentPage(), 11);
}

// The two buttons show one mode with three states: none, learn and clear. Calling onClick directly
// runs the handler without JUCE's own click handling, so the toggle states read here are those the
// editor has set. Pressing the lit button returns to none; pressing the other one moves the light
// across, so both are never lit together.
TEST_F (EditorFixture, MidiLearnAndClearToggleAsOneMode)
{
    openEditor();
    auto* learn = findAs<juce::Button> ("midi.learn");
    auto* clear = findAs<juce::Button> ("midi.clear");
    ASSERT_TRUE (learn != nullptr && clear != nullptr);

    learn->onClick();
    EXPECT_TRUE (learn->getToggleState());
    learn->onClick();
    EXPECT_FALSE (learn->getToggleState()) << "pressed twice returns to no learn";

    learn->onClick();
    clear->onClick();
    EXPECT_FALSE (learn->getToggleState());
    EXPECT_TRUE (clear->getToggleState()) << "clear while learning switches to clear mode";
    learn->onClick();
    EXPECT_TRUE (learn->getToggleState());
    EXPECT_FALSE (clear->getToggleState()) << "learn in clear mode goes back to plain learn";
}

TEST_F (EditorFixture, GlobalLatchOffReleasesLatchedNotes)
{
    openEditor();
    auto* latch = findAs<juce::Button> ("global.latch");
    ASSERT_NE (latch, nullptr);
    // A real click flips the toggle before the handler runs. Here the state is set silently first
    // and onClick is called after it, so the handler sees the new state and runs once.
    latch->setToggleState (true, juce::dontSendNotification);
    latch->onClick();
    processor->getKeyboardState().noteOn (1, 62, 1.0f);
    // Each key change is followed by a block, so that the processor has taken in the press before
    // the release arrives. With the latch on, the release leaves one held note.
    renderBlock();
    processor->getKeyboardState().noteOff (1, 62, 0.0f);
    renderBlock();
    ASSERT_EQ (processor->getKeyboardLatch().getHeldNoteCount(), 1);
    latch->setToggleState (false, juce::dontSendNotification);
    latch->onClick();
    // Another block lets the processor carry the release through before the latch and the engine
    // are asked about the key.
    renderBlock();
    EXPECT_EQ (processor->getKeyboardLatch().getHeldNoteCount(), 0);
    EXPECT_FALSE (processor->getEngine().isKeyHeld (1, 62)) << "switching the latch off releases the note";
}

TEST_F (EditorFixture, HomeCodeTwoOpensTheMatrixView)
{
    auto& e = openEditor();
    e.showPage (3);
    // View 0 is chosen first, so that finding view 2 at the end proves that the code changed the
    // view and not just the page.
    e.showModulationView (0);
    e.showPage (7);
    dashboardOf (e).onNavigate (2);
    EXPECT_EQ (e.getCurrentPage(), 3);
    EXPECT_EQ (e.getModulationView(), 2);
}

// Slots run from 0 to 15: -4 becomes 0 and 40 becomes 15, while 3 and 15 pass unchanged.
TEST_F (EditorFixture, HomeSlotChoiceSelectsTheClampedSlotOnTheFxPage)
{
    auto& e = openEditor();
    for (const auto& [chosen, selected] : { std::pair{ 3, 3 }, std::pair{ 15, 15 }, std::pair{ -4, 0 }, std::pair{ 40, 15 } })
    {
        // Going back to page 0 in each round makes the page check count for every slot, since the
        // round before ended on page 7.
        e.showPage (0);
        dashboardOf (e).onFxSlotSelected (chosen);
        EXPECT_EQ (e.getSelectedFxSlot(), selected) << "slot " << chosen;
        EXPECT_EQ (e.getCurrentPage(), 7) << "slot " << chosen;
    }
}

TEST_F (EditorFixture, OpenVectorMotionFocusesTheMotionRow)
{
    // JUCE gives keyboard focus to a component only while it is showing, so this test needs the
    // editor on the desktop and not just created.
    auto& e = openEditorOnDesktop();
    e.showPage (0);
    dashboardOf (e).onOpenVectorMotion();
    EXPECT_EQ (e.getCurrentPage(), 5);
    auto* focused = dynamic_cast<juce::ComboBox*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (focused, nullptr) << "a menu has the keyboard focus";
    EXPECT_EQ (focused->getParentComponent(), e.getPageComponent (5));
    // The row is recognised by its place: the bounds are relative to the parent, which the line
    // before has shown to be page 5.
    EXPECT_EQ (focused->getBounds(), juce::Rectangle<int> (716, 180, 252, 28)) << "the MOTION row";
}

TEST_F (EditorFixture, TooltipWindowAsksTheTooltipPreference)
{
    auto& e = openEditor();
    VelmoraTooltipWindow* window = nullptr;
    // The tooltip window is looked up among the editor's direct children, where it has to stay for
    // this test to find it.
    for (auto* child : e.getChildren())
        if (auto* w = dynamic_cast<VelmoraTooltipWindow*> (child))
            window = w;
    ASSERT_TRUE (window != nullptr && window->enabledQuery != nullptr);
    auto& state = processor->getParameterTree().state;
    // Removing the property tests the default. The query is called again after each change without
    // reopening the editor, so it must read the state at the time of the call.
    state.removeProperty (velmor::ui::settings::tooltipsEnabled, nullptr);
    EXPECT_TRUE (window->enabledQuery()) << "absent reads as on";
    state.setProperty (velmor::ui::settings::tooltipsEnabled, false, nullptr);
    EXPECT_FALSE (window->enabledQuery());
    state.setProperty (velmor::ui::settings::tooltipsEnabled, true, nullptr);
    EXPECT_TRUE (window->enabledQuery());
}

TEST_F (EditorFixture, MidiLearnEndsTheModulationAssignMode)
{
    auto& e = openEditor();
    auto* learn = findAs<juce::Button> ("midi.learn");
    auto* clear = findAs<juce::Button> ("midi.clear");
    ASSERT_TRUE (learn != nullptr && clear != nullptr);
    // Both buttons must end the assign mode, so each is pressed with that mode freshly switched
    // on.
    for (auto* press : { learn, clear })
    {
        e.setModulationAssignMode (true);
        ASSERT_TRUE (e.isModulationAssignMode());
        press->onClick();
        EXPECT_FALSE (e.isModulationAssignMode()) << press->getComponentID().toStdString();
        EXPECT_TRUE (press->getToggleState());
        // The second press also clears the learn mode for the next round, which would otherwise
        // start with a button lit.
        press->onClick(); // back to no learn
        EXPECT_FALSE (learn->getToggleState() || clear->getToggleState());
    }
}

// Works out the expected waveform from the bank and the wave position, independently of the
// function under test, and sets the parameters that function reads.
class ReferenceWaveTest : public EditorFixture
{
protected:
    /** The finest band of the frame the source's wave position picks. */
    const float* frameRow (int source)
    {
        const auto bank = processor->getSourceBank (source);
        const auto& tree = processor->getParameterTree();
        const float position = velmor::test::plainValue (
                                   const_cast<juce::AudioProcessorValueTreeState&> (tree),
                                   processor->getSourceControlParameterId (source, "Wave"))
                               / 100.0f;
        // The position is a fraction from 0 to 1 here and is spread over the frame indexes. With 5
        // frames, 40 % gives 0.4 * 4 = 1.6, which rounds to frame 2; 100 % gives the last frame,
        // never one past it.
        const int frame = juce::roundToInt (position * (float) (bank->frameCount() - 1));
        return bank->row (frame, velmor::WavetableFrame::levelCount - 1);
    }
    // ASSERT macros need a function that returns void. A failure ends this helper but not the test
    // that called it.
    void setWave (int source, float percent)
    {
        ASSERT_TRUE (velmor::test::setPlainValue (
            processor->getParameterTree(), processor->getSourceControlParameterId (source, "Wave"), percent));
    }
    void setWarp (int source, float mode, float amount)
    {
        // Sources count from 0 but the parameter names from 1, so source 0 uses osc1WarpMode and
        // osc1WarpAmount.
        const auto prefix = "osc" + juce::String (source + 1);
        ASSERT_TRUE (velmor::test::setPlainValue (processor->getParameterTree(), prefix + "WarpMode", mode));
        ASSERT_TRUE (velmor::test::setPlainValue (processor->getParameterTree(), prefix + "WarpAmount", amount));
    }
};

TEST_F (ReferenceWaveTest, IsTheTableFrameAtTheWavePosition)
{
    auto bank = processor->getSourceBank (0);
    // More than one frame is needed, or 0 % and 100 % would pick the same one and the last check
    // could not hold.
    ASSERT_TRUE (bank != nullptr && bank->isValid() && bank->frameCount() > 1);
    for (const float percent : { 0.0f, 40.0f, 100.0f })
    {
        setWave (0, percent);
        const auto wave = velmorSourceReferenceWave (*processor, 0, nullptr, true);
        const float* row = frameRow (0);
        // 256 points over a 2048-sample cycle fall on every eighth sample.
        for (size_t i = 0; i < wave.size(); ++i)
            ASSERT_FLOAT_EQ (wave[i], row[i * 8]) << percent << " % at " << i;
    }
    setWave (0, 0.0f);
    const auto first = velmorSourceReferenceWave (*processor, 0, nullptr, true);
    setWave (0, 100.0f);
    EXPECT_NE (first, velmorSourceReferenceWave (*processor, 0, nullptr, true)) << "the position picks another frame";
}

TEST_F (ReferenceWaveTest, WarpsOnlyWhenAskedAndNeverAnFmOperatorSource)
{
    setWave (0, 50.0f);
    const auto plain = velmorSourceReferenceWave (*processor, 0, nullptr, true);
    setWarp (0, 2.0f, 70.0f);
    const auto warped = velmorSourceReferenceWave (*processor, 0, nullptr, true);
    EXPECT_NE (warped, plain);
    EXPECT_EQ (velmorSourceReferenceWave (*processor, 0, nullptr, false), plain) << "not asked: no warp";
    const float* row = frameRow (0);
    // Warping moves the point at which the frame is read and does not scale the samples. Its
    // values must therefore stay between the frame's lowest and highest sample, with 1e-6 allowed
    // for rounding.
    const auto [lowest, highest] = std::minmax_element (row, row + velmor::WavetableFrame::length);
    for (const float v : warped)
        ASSERT_TRUE (v >= *lowest - 1.0e-6f && v <= *highest + 1.0e-6f) << "a warped wave reads the same frame";
    setWarp (0, 2.0f, 0.0f);
    EXPECT_EQ (velmorSourceReferenceWave (*processor, 0, nullptr, true), plain) << "amount 0 leaves the phase";

    // The amount goes back to 70 before the engine changes. Left at 0, the warped and unwarped
    // waves would be equal anyway and the last check would prove nothing.
    setWarp (0, 2.0f, 70.0f);
    processor->writeSourceEngineParameters (0, 4);
    ASSERT_EQ (processor->getSourceEngine (0), 4);
    EXPECT_EQ (velmorSourceReferenceWave (*processor, 0, nullptr, true),
               velmorSourceReferenceWave (*processor, 0, nullptr, false))
        << "an FM operator source is never warped";
}

TEST_F (ReferenceWaveTest, WaveDisplaysDrawTheSourcesOfTheShownPair)
{
    auto& e = openEditor();
    e.showPage (2);
    // Sources 0 and 2 are put at opposite ends of their tables, so that their waves can be told
    // apart when the display switches between them.
    setWave (0, 0.0f);
    setWave (2, 100.0f);
    auto* pair = findAs<juce::ComboBox> ("detail.synth.oscillatorPair");
    auto* left = findAs<WavetableDisplay> ("detail.synth.oscLeft.preview");
    ASSERT_TRUE (pair != nullptr && left != nullptr && left->referenceWaveProvider != nullptr);
    EXPECT_EQ (left->referenceWaveProvider(), velmorSourceReferenceWave (*processor, 0, nullptr, true));
    // ComboBox ids start at 1 because 0 means no selection, so id 2 is pair 1, whose left source
    // is 2. The synchronous notification has the editor switched before the next line reads it.
    pair->setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (e.getVisibleOscillatorPair(), 1);
    EXPECT_EQ (left->referenceWaveProvider(), velmorSourceReferenceWave (*processor, 2, nullptr, true));
    EXPECT_NE (left->referenceWaveProvider(), velmorSourceReferenceWave (*processor, 0, nullptr, true));
}
} // namespace
