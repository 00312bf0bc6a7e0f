#include "EditorTestSupport.h"

#include "ui/home/VelmoraDashboard.h"
#include "ui/modulation/VelmoraMsegEditor.h"

namespace
{
using velmor::test::EditorFixture;

VelmoraDashboard& dashboardOf (VelmoraAudioProcessorEditor& e)
{
    return dynamic_cast<VelmoraDashboard&> (*e.getPageComponent (0));
}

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

TEST_F (EditorFixture, HomeOscillatorAndMsegHooks)
{
    auto& e = openEditor();
    dashboardOf (e).onNavigate (12);
    EXPECT_EQ (e.getFocusedOscillator(), 2);

    dashboardOf (e).onOpenMseg (7);
    EXPECT_EQ (e.getCurrentPage(), 4);
    EXPECT_EQ (dynamic_cast<VelmoraMsegEditor&> (*e.getPageComponent (4)).getSelectedMseg(), 3);

    dashboardOf (e).onFilterSelected (1);
    EXPECT_EQ (e.getCurrentPage(), 11);
}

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
    latch->setToggleState (true, juce::dontSendNotification);
    latch->onClick();
    processor->getKeyboardState().noteOn (1, 62, 1.0f);
    renderBlock();
    processor->getKeyboardState().noteOff (1, 62, 0.0f);
    renderBlock();
    ASSERT_EQ (processor->getKeyboardLatch().getHeldNoteCount(), 1);
    latch->setToggleState (false, juce::dontSendNotification);
    latch->onClick();
    renderBlock();
    EXPECT_EQ (processor->getKeyboardLatch().getHeldNoteCount(), 0);
    EXPECT_FALSE (processor->getEngine().isKeyHeld (1, 62)) << "switching the latch off releases the note";
}
} // namespace
