// The output finish page's live signal path: a signal-flow visual of its own,
// refreshed on the editor's ticks while the page shows.

#include "EditorTestSupport.h"
#include "visuals/RepaintCounter.h"

#include "ui/fx/VelmoraOutputFinishPanel.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

namespace
{
void setPlain (VelmoraAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.getParameterTree().getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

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

TEST (OutputFinishPanel, RefreshRepaintsThePathOnlyWhenItChanges)
{
    VelmoraAudioProcessor processor;
    VelmoraOutputFinishPanel panel (processor);
    panel.setSize (1600, 915);
    auto& counter = velmor::test::countRepaints (panel.getSignalFlowVisual());
    panel.refreshSignalFlow();
    counter.count = 0;
    panel.refreshSignalFlow();
    EXPECT_EQ (counter.count, 0);
    setPlain (processor, "filterRouting", 2.0f);
    panel.refreshSignalFlow();
    EXPECT_EQ (counter.count, 1);
}

class OutputFinishPageTest : public velmor::test::EditorFixture
{
};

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
    EXPECT_NE (shown, hidden);
    setPlain (*processor, "filterRouting", 2.0f);
    e.timerCallback();
    EXPECT_NE (visual.stateFingerprint, shown) << "each tick compares it with the state";
}
} // namespace
