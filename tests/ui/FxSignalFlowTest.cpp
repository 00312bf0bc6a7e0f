// The FX page's SIGNAL FLOW button: shown while the rack holds an effect, it
// opens the rack's signal-flow diagram in a call-out beside it and closes it
// again, and its toggle follows whether that call-out is open.

#include "EditorTestSupport.h"
#include "PixelProbes.h"

#include "ui/shell/controls/InspectorHost.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

namespace
{
constexpr int fxPage = 7;

class FxSignalFlowTest : public velmor::test::EditorFixture
{
protected:
    void TearDown() override
    {
        closeEditor();
        EditorFixture::TearDown();
    }
    static void turnMessageLoop (int times)
    {
        for (int i = 0; i < times; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    void clickThroughPeer (juce::Component& c)
    {
        const auto at = editor->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
        for (const auto buttons : { juce::ModifierKeys(),
                                    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                    juce::ModifierKeys() })
        {
            velmor::test::sendMouseThroughPeer (*editor, at, buttons);
            juce::Thread::sleep (5);
        }
        turnMessageLoop (3);
    }
};

TEST_F (FxSignalFlowTest, OpensTheDiagramBesideTheButtonAndClosesIt)
{
    auto& e = openEditorOnDesktop();
    ASSERT_GE (processor->addFxEffect (20, 0), 0);
    e.showPage (fxPage);
    e.refreshFxRackPage(); // as the timer's slower block does at most 125 ms later
    turnMessageLoop (2);
    auto* button = findAs<juce::Button> ("fx.signalFlow");
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getParentComponent(), e.getPageComponent (fxPage));
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (1408, 72, 172, 28));
    ASSERT_TRUE (button->isShowing());
    EXPECT_FALSE (button->getToggleState());

    clickThroughPeer (*button);
    auto* box = e.getFxSignalFlowCallout();
    ASSERT_NE (box, nullptr) << "the click opens the call-out";
    EXPECT_TRUE (box->isVisible());
    EXPECT_EQ (box->getComponentID(), velmor::ui::inspector::Host::calloutComponentId);
    auto* diagram = dynamic_cast<VelmoraModuleVisual*> (findById ("fx.signalFlow.diagram"));
    ASSERT_NE (diagram, nullptr);
    EXPECT_EQ (diagram->getParentComponent(), box);
    EXPECT_EQ (diagram->getKind(), VelmoraModuleVisual::fxChain);
    EXPECT_EQ (diagram->getWidth(), 930);
    EXPECT_EQ (diagram->getHeight(), 270);
    EXPECT_TRUE (button->getToggleState());
    e.timerCallback();
    EXPECT_NE (diagram->stateFingerprint, 0u) << "the editor's tick refreshes the diagram";
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "fx-signal-flow", "open");

    // The button closes the call-out it opened.
    e.toggleFxSignalFlow();
    turnMessageLoop (3);
    EXPECT_EQ (e.getFxSignalFlowCallout(), nullptr);
    EXPECT_EQ (findById ("fx.signalFlow.diagram"), nullptr) << "the diagram went with its call-out";
    EXPECT_FALSE (button->getToggleState());
}

TEST_F (FxSignalFlowTest, ClosedElsewhereTheButtonIsOffAtTheNextRefresh)
{
    auto& e = openEditorOnDesktop();
    ASSERT_GE (processor->addFxEffect (20, 0), 0);
    e.showPage (fxPage);
    e.refreshFxRackPage(); // as the timer's slower block does at most 125 ms later
    turnMessageLoop (2);
    auto* button = findAs<juce::Button> ("fx.signalFlow");
    ASSERT_NE (button, nullptr);
    e.stopTimer(); // only the refreshes below, none from the editor's ticks
    e.toggleFxSignalFlow();
    ASSERT_NE (e.getFxSignalFlowCallout(), nullptr);
    ASSERT_TRUE (button->getToggleState());

    // The call-out closes itself (a click outside it, Escape): the button stays
    // on only until the page's next refresh.
    e.getFxSignalFlowCallout()->dismiss();
    turnMessageLoop (3);
    EXPECT_TRUE (button->getToggleState());
    e.refreshFxRackPage();
    EXPECT_FALSE (button->getToggleState());
    e.toggleFxSignalFlow();
    EXPECT_NE (e.getFxSignalFlowCallout(), nullptr) << "the next click opens a new one";
    EXPECT_TRUE (button->getToggleState());
}

TEST_F (FxSignalFlowTest, HiddenWhileTheRackIsEmpty)
{
    auto& e = openEditor();
    e.showPage (fxPage);
    auto* button = findAs<juce::Button> ("fx.signalFlow");
    ASSERT_NE (button, nullptr);
    ASSERT_EQ (processor->countActiveFxSlots(), 0) << "the default sound's rack is empty";
    EXPECT_FALSE (button->isVisible());
    ASSERT_GE (processor->addFxEffect (20, 0), 0);
    e.refreshFxRackPage();
    EXPECT_TRUE (button->isVisible());
    processor->clearFxRack();
    e.refreshFxRackPage();
    EXPECT_FALSE (button->isVisible());
}
} // namespace
