// A module visual that the editor shows in a call-out (the FX chain) is
// refreshed by the editor's ticks like the visuals on its pages.

#include "../EditorTestSupport.h"

#include "ui/shell/controls/InspectorHost.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

namespace
{
class CalloutVisualRefreshTest : public velmor::test::EditorFixture
{
};

TEST_F (CalloutVisualRefreshTest, TheOpenCalloutsVisualFollowsTheRack)
{
    auto& e = openEditorOnDesktop();
    e.showPage (2);
    auto* anchor = e.getPageComponent (2);
    ASSERT_NE (anchor, nullptr);
    auto owned = std::make_unique<VelmoraModuleVisual> (*processor, VelmoraModuleVisual::fxChain, 0);
    owned->setComponentID ("fx.signalFlow.diagram");
    owned->setSize (930, 270);
    auto* visual = owned.get();
    velmor::ui::showPanelCallout (*anchor, std::move (owned));
    ASSERT_EQ (visual->getParentComponent()->getComponentID(), velmor::ui::inspector::Host::calloutComponentId);

    e.timerCallback();
    const auto first = visual->stateFingerprint;
    EXPECT_NE (first, 0u) << "refreshed by the tick";
    auto* enabled = processor->getParameterTree().getParameter ("fxSlot2Enabled");
    ASSERT_NE (enabled, nullptr);
    enabled->setValueNotifyingHost (enabled->getValue() > 0.5f ? 0.0f : 1.0f);
    e.timerCallback();
    EXPECT_NE (visual->stateFingerprint, first) << "a rack change reaches the call-out's visual";
}
} // namespace
