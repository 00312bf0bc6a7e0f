// The output finish page's live signal path: a signal-flow visual of its own,
// refreshed on the editor's ticks while the page shows.

#include "EditorTestSupport.h"
#include "PixelProbes.h"
#include "visuals/RepaintCounter.h"

#include "ui/fx/VelmoraOutputFinishPanel.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

namespace
{
// Takes the value in the parameter's own units and normalises it, as setValueNotifyingHost()
// expects 0..1. An unknown id fails the test, but the assertion returns only from this helper and
// the caller carries on.
void setPlain (VelmoraAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.getParameterTree().getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// In a 1600 x 915 panel the visual spans 20 to 1580 across and 749 to 905 down, which leaves
// margins of 20 at the sides and 10 at the bottom.
TEST (OutputFinishPanel, HoldsTheSignalFlowVisualAcrossItsFoot)
{
    VelmoraAudioProcessor processor;
    VelmoraOutputFinishPanel panel (processor);
    panel.setSize (1600, 915);
    auto* visual = dynamic_cast<VelmoraModuleVisual*> (panel.findChildWithID ("output.signalFlow"));
    ASSERT_NE (visual, nullptr);
    EXPECT_EQ (visual, &panel.getSignalFlowVisual());
    EXPECT_EQ (visual->getKind(), VelmoraModuleVisual::signalFlow);
    EXPECT_TRUE (visual->isVisible());
    EXPECT_EQ (visual->getBounds(), juce::Rectangle<int> (20, 749, 1560, 156));
}

// The refresh is called on every editor tick while the page shows, so it must cost no repaint
// unless the drawn state differs.
TEST (OutputFinishPanel, RefreshRepaintsThePathOnlyWhenItChanges)
{
    VelmoraAudioProcessor processor;
    VelmoraOutputFinishPanel panel (processor);
    panel.setSize (1600, 915);
    auto& counter = velmor::test::countRepaints (panel.getSignalFlowVisual());
    panel.refreshSignalFlow();
    // The first refresh may repaint while it brings the visual up to the current state; counting
    // starts after it.
    counter.count = 0;
    panel.refreshSignalFlow();
    EXPECT_EQ (counter.count, 0);
    setPlain (processor, "filterRouting", 2.0f);
    panel.refreshSignalFlow();
    EXPECT_EQ (counter.count, 1);
}

// Empty on purpose: GoogleTest does not allow TEST and TEST_F in one suite, so the tests that need
// an editor get a suite of their own.
class OutputFinishPageTest : public velmor::test::EditorFixture
{
};

// Ticks are made by calling timerCallback() directly, and no message loop runs between the steps,
// so each fingerprint can be tied to one known tick.
TEST_F (OutputFinishPageTest, TheEditorTicksRefreshThePathWhileThePageShows)
{
    auto& e = openEditorOnDesktop();
    auto* panel = dynamic_cast<VelmoraOutputFinishPanel*> (e.getPageComponent (10));
    ASSERT_NE (panel, nullptr);
    auto& visual = panel->getSignalFlowVisual();
    e.showPage (0);
    e.timerCallback();
    const auto hidden = visual.stateFingerprint;
    setPlain (*processor, "filterRouting", 1.0f);
    e.timerCallback();
    EXPECT_EQ (visual.stateFingerprint, hidden) << "not refreshed while another page shows";
    e.showPage (10);
    e.timerCallback();
    const auto shown = visual.stateFingerprint;
    // The routing was changed while page 0 showed, so this also proves that the change is caught
    // up with once the page returns.
    EXPECT_NE (shown, hidden);
    setPlain (*processor, "filterRouting", 2.0f);
    e.timerCallback();
    EXPECT_NE (visual.stateFingerprint, shown) << "each tick compares it with the state";
}
} // namespace

namespace
{
// Walks through folded, expanded and folded again. The third row repeats the first, so a layout
// that does not return exactly is noticed.
TEST (OutputFinishPanel, ShowMoreExpandsTheSignalPathAndShowLessFoldsItBack)
{
    VelmoraAudioProcessor processor;
    VelmoraOutputFinishPanel panel (processor);
    panel.setSize (1600, 915);
    auto* button = dynamic_cast<juce::TextButton*> (panel.findChildWithID ("output.flow.expand"));
    ASSERT_EQ (button, &panel.getExpandButton());
    auto& visual = panel.getSignalFlowVisual();
    // A higher child index lies further in front. The button sits inside the visual's bounds in
    // both states, so behind it the button would be painted over and miss its clicks.
    const auto inFront = [&panel, button, &visual]
    { return panel.getIndexOfChildComponent (button) > panel.getIndexOfChildComponent (&visual); };

    // Both states share the bottom edge at 905 (749 + 156 and 72 + 833), and the button keeps 8
    // pixels below the visual's top, so it moves up with it.
    const struct
    {
        bool expanded;
        const char* text;
        juce::Rectangle<int> visual, button;
    } states[] = { { false, "SHOW MORE", { 20, 749, 1560, 156 }, { 1425, 757, 138, 26 } },
                   { true, "SHOW LESS", { 20, 72, 1560, 833 }, { 1425, 80, 138, 26 } },
                   { false, "SHOW MORE", { 20, 749, 1560, 156 }, { 1425, 757, 138, 26 } } };
    for (size_t i = 0; i < std::size (states); ++i)
    {
        // Row 0 is the state after construction, so it is checked without a click; each later row
        // is reached by one click.
        if (i > 0)
            button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        const auto& s = states[i];
        EXPECT_EQ (panel.isExpanded(), s.expanded) << i;
        EXPECT_EQ (button->getButtonText(), s.text) << i;
        EXPECT_EQ (visual.getBounds(), s.visual) << i;
        EXPECT_EQ (button->getBounds(), s.button) << i;
        EXPECT_TRUE (inFront()) << i;
        EXPECT_FALSE (button->getToggleState()) << "SHOW MORE never stays lit";
        EXPECT_EQ (button->getTooltip(), "Expand the live signal path.") << "the tooltip does not change";
    }
}

class OutputFinishWindowTest : public velmor::test::EditorFixture
{
protected:
    void TearDown() override
    {
        // JUCE requires an editor to be deleted before its processor, so it is closed before the
        // base class tears down anything.
        closeEditor();
        EditorFixture::TearDown();
    }
};

TEST_F (OutputFinishWindowTest, ShowMoreClickedThroughTheWindowFillsThePage)
{
    auto& e = openEditorOnDesktop();
    e.showPage (10);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    auto* panel = dynamic_cast<VelmoraOutputFinishPanel*> (e.getPageComponent (10));
    ASSERT_NE (panel, nullptr);
    auto& button = panel->getExpandButton();
    ASSERT_TRUE (button.isShowing());
    // The peer helper gets its position in editor coordinates, so the button's centre is converted
    // from its own space first.
    const auto at = e.getLocalArea (&button, button.getLocalBounds()).getCentre().toFloat();
    // Three events make one click: a move without buttons, the press, and the release. The same
    // position is used for all, so the release still lands on the button.
    for (const auto mods :
         { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
    {
        velmor::test::sendMouseThroughPeer (e, at, mods);
        juce::Thread::sleep (5);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (panel->isExpanded());
    EXPECT_EQ (panel->getSignalFlowVisual().getBounds(), juce::Rectangle<int> (20, 72, 1560, 833));
    EXPECT_TRUE (panel->getSignalFlowVisual().isShowing());
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "output-finish", "expanded");
}
} // namespace
