// The component inspector: call-outs owned by the content host, their modal
// exceptions and clean-up (also when the host goes first), the tab strip and
// the panels' close button.

#include "ControlTestTree.h"

#include "ui/shell/controls/InspectorHost.h"

#include <gtest/gtest.h>

namespace
{
namespace inspector = velmor::ui::inspector;
using velmor::test::ControlTestTree;

/** A panel that reports its own deletion. */
struct ProbePanel : juce::Component
{
    // The flag is held by reference and written in the destructor, so it has to outlive the panel.
    explicit ProbePanel (bool& deletedFlag)
        : deleted (deletedFlag)
    {
        // The call-out box is laid out around its content's size, so the panel needs one before it
        // is shown.
        setSize (120, 80);
    }
    ~ProbePanel() override { deleted = true; }
    bool& deleted;
};

class InspectorTest : public ::testing::Test
{
protected:
    // The anchor sits inside a page inside the host, so the host is an ancestor and not the direct
    // parent. The anchor covers 100 to 140 on both axes, with its centre at (120, 120).
    void SetUp() override
    {
        host = std::make_unique<inspector::Host>();
        host->setBounds (0, 0, 800, 600);
        anchor.setBounds (100, 100, 40, 40);
        page.setBounds (0, 0, 800, 600);
        page.addAndMakeVisible (anchor);
        host->addAndMakeVisible (page);
    }

    // The host goes first because members are destroyed in reverse order: left to the fixture's
    // destructor, it would outlive the flags that its panels write to. The loop then runs so that
    // messages posted during a test are handled before the next one starts.
    void TearDown() override
    {
        host.reset();
        ControlTestTree::dispatchMessages();
    }

    // Reset by some tests half-way through; TearDown's second reset of an empty pointer is
    // harmless.
    std::unique_ptr<inspector::Host> host;
    juce::Component page, anchor;
    bool firstDeleted = false, secondDeleted = false;
};

TEST_F (InspectorTest, APanelOpensInsideTheHostPointingAtItsAnchor)
{
    int shown = 0;
    // Set before the call-out opens, since the test expects the callback to have run by the time
    // showPanelCallout returns.
    host->onCalloutShown = [&shown] { ++shown; };
    auto& box = velmor::ui::showPanelCallout (anchor, std::make_unique<ProbePanel> (firstDeleted));
    EXPECT_EQ (box.getParentComponent(), host.get());
    EXPECT_EQ (box.getComponentID(), "velmor.inspector.callout");
    EXPECT_NE (dynamic_cast<inspector::Host::InspectorBox*> (&box), nullptr);
    EXPECT_TRUE (box.isCurrentlyModal());
    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (host->getNumCallouts(), 1);
    EXPECT_EQ (shown, 1);
    EXPECT_TRUE (host->getLocalBounds().contains (box.getBounds()));
    // The box may lie close to the anchor, but must not cover its centre at (120, 120).
    EXPECT_FALSE (box.getBounds().contains (anchor.getBounds().getCentre()))
        << "the box points at the anchor, beside it";
}

TEST_F (InspectorTest, AHiddenCalloutIsDeletedOnALaterMessage)
{
    auto& box = velmor::ui::showPanelCallout (anchor, std::make_unique<ProbePanel> (firstDeleted));
    // Leaving the modal state does not delete the box here; the entry is still counted after the
    // hide below.
    box.exitModalState (0);
    box.setVisible (false);
    // The box is still running its own setVisible at the moment of the hide, so deleting it there
    // would free an object in use. The removal waits for the loop, and the count drops from 1 to 0
    // after it.
    EXPECT_EQ (host->getNumCallouts(), 1) << "not inside its own hide call";
    ControlTestTree::dispatchMessages();
    EXPECT_EQ (host->getNumCallouts(), 0);
    EXPECT_TRUE (firstDeleted);
}

TEST_F (InspectorTest, HidingTheFirstOfTwoCalloutsRemovesOnlyItsEntry)
{
    auto& first = velmor::ui::showPanelCallout (anchor, std::make_unique<ProbePanel> (firstDeleted));
    // The panel inside the first box serves as the second call-out's anchor, as when one panel
    // opens another.
    juce::Component* firstPanel = first.getChildren().getFirst();
    ASSERT_NE (firstPanel, nullptr);
    auto& second = velmor::ui::showPanelCallout (*firstPanel, std::make_unique<ProbePanel> (secondDeleted));
    // The second box is a child of the host and not of the first box, so deleting the first does
    // not take the second with it.
    EXPECT_EQ (second.getParentComponent(), host.get());
    EXPECT_EQ (host->getNumCallouts(), 2);
    // The older of the two entries goes, which shows that the clean-up finds the entry by its box
    // and does not just drop the latest.
    first.setVisible (false);
    ControlTestTree::dispatchMessages();
    EXPECT_EQ (host->getNumCallouts(), 1);
    EXPECT_TRUE (firstDeleted);
    EXPECT_FALSE (secondDeleted);
    EXPECT_TRUE (second.isVisible());
}

TEST_F (InspectorTest, DeletingTheHostEndsTheModalStateAndDeletesBoxAndPanel)
{
    velmor::ui::showPanelCallout (anchor, std::make_unique<ProbePanel> (firstDeleted));
    // Without this check the final count of 0 would also pass if nothing had ever become modal.
    ASSERT_GE (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    host.reset();
    // Checked before the loop runs: the panel is deleted within the host's destruction, while the
    // modal manager's count is read after the loop has had its turn.
    EXPECT_TRUE (firstDeleted);
    ControlTestTree::dispatchMessages();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (InspectorTest, ACleanUpArrivingAfterTheHostIsGoneDoesNothing)
{
    auto& box = velmor::ui::showPanelCallout (anchor, std::make_unique<ProbePanel> (firstDeleted));
    box.exitModalState (0);
    box.setVisible (false); // posts the clean-up
    host.reset();           // and the host goes before it runs
    // The host has already deleted the panel here, so the message still in the queue has nothing
    // left to remove and must not touch the host or the box.
    EXPECT_TRUE (firstDeleted);
    ControlTestTree::dispatchMessages();
    SUCCEED() << "the late clean-up found no host";
}

TEST_F (InspectorTest, OnlyQuickModulationControlsReachThroughTheModalBox)
{
    // The cast to a reference throws if the box is of another type, which fails the test at once.
    auto& box = dynamic_cast<inspector::Host::InspectorBox&> (
        velmor::ui::showPanelCallout (anchor, std::make_unique<ProbePanel> (firstDeleted)));
    juce::Component quick, insideQuick, plain, lookalike;
    // The rule turns on the id's beginning including the dot: "quickMod.lfo1" passes, while
    // "quickModulation" shares the first eight letters and is refused.
    quick.setComponentID ("quickMod.lfo1");
    // The child has no id of its own, so it can pass just through its parent. It is not made
    // visible either; parentage is enough.
    quick.addChildComponent (insideQuick);
    plain.setComponentID ("synth.knob");
    lookalike.setComponentID ("quickModulation");
    EXPECT_TRUE (box.canModalEventBeSentToComponent (&quick));
    EXPECT_TRUE (box.canModalEventBeSentToComponent (&insideQuick)) << "through an ancestor's id";
    EXPECT_FALSE (box.canModalEventBeSentToComponent (&plain));
    EXPECT_FALSE (box.canModalEventBeSentToComponent (&lookalike));
    EXPECT_FALSE (box.canModalEventBeSentToComponent (nullptr));
}

// No inspector host is among the anchor's ancestors here, so the call-out becomes a child of the
// top component and is a plain juce::CallOutBox.
TEST (InspectorWithoutHost, AnAnchorWithoutAHostGetsJucesOwnCallout)
{
    juce::Component top, anchor;
    top.setBounds (0, 0, 400, 300);
    anchor.setBounds (20, 20, 30, 30);
    top.addAndMakeVisible (anchor);
    // Declared outside the box's life and passed by reference, so it is still valid when the panel
    // is deleted during the loop.
    bool deleted = false;
    auto& box = velmor::ui::showPanelCallout (anchor, std::make_unique<ProbePanel> (deleted));
    EXPECT_EQ (box.getParentComponent(), &top);
    EXPECT_EQ (dynamic_cast<inspector::Host::InspectorBox*> (&box), nullptr);
    box.dismiss();
    // Dismissing works through messages, so the deletion needs the loop; 50 ms leaves more time
    // than the default 20.
    ControlTestTree::dispatchMessages (50);
    EXPECT_TRUE (deleted) << "JUCE deletes its own call-out";
}

// ---------------------------------------------------------------------------------------------

TEST (InspectorPages, ConfigureMakesNumberedQuietTabsAndSelectsTheFirstSilently)
{
    inspector::Pages pages;
    pages.setSize (300, 24);
    std::vector<int> picked;
    // Attached before configure(), so a notification sent while the tabs are built would be
    // recorded and fail the empty check below.
    pages.onPageSelected = [&picked] (int index) { picked.push_back (index); };
    pages.configure ({ "OSC", "FILTER", "AMP" }, "panel.tab.", 4);
    ASSERT_EQ (pages.getNumPages(), 3);
    for (int i = 0; i < 3; ++i)
    {
        auto* button = pages.getTabButton (i);
        // Component ids count from 1 while indexes count from 0: tab 0 is "panel.tab.1" and tab 2
        // is "panel.tab.3".
        EXPECT_EQ (button->getComponentID(), "panel.tab." + juce::String (i + 1));
        EXPECT_EQ ((int) button->getProperties()["accentRole"], 4);
        EXPECT_TRUE ((bool) button->getProperties()["quiet"]);
        EXPECT_EQ (button->getToggleState(), i == 0);
    }
    EXPECT_TRUE (picked.empty());
    // triggerClick() posts the click instead of running it, so the callback has not been called
    // until the loop has run.
    pages.getTabButton (2)->triggerClick();
    ControlTestTree::dispatchMessages();
    EXPECT_EQ (picked, std::vector<int> ({ 2 }));
    EXPECT_TRUE (pages.getTabButton (2)->getToggleState());
    EXPECT_FALSE (pages.getTabButton (0)->getToggleState());
}

struct TabLayoutCase
{
    int width;
    // One rectangle for each of the three tabs, in tab order.
    std::vector<juce::Rectangle<int>> bounds;
};

class PagesLayoutTest : public ::testing::TestWithParam<TabLayoutCase>
{
};

TEST_P (PagesLayoutTest, TabsShareTheWidthWithGapsButNoneAfterTheLast)
{
    inspector::Pages pages;
    // The width is set before the tabs exist, so configure() itself has to lay them out; no later
    // resize does it.
    pages.setSize (GetParam().width, 24);
    pages.configure ({ "A", "B", "C" }, "t.", 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (pages.getTabButton (i)->getBounds(), GetParam().bounds[(size_t) i]) << i;
}

// The width is divided by three, rounded down, and a tab ends 8 pixels before the next begins. At
// 300 the steps are 100, giving widths of 92, 92 and 100. At 100 the steps are 33, giving 25 and
// 25, and the last tab runs from 66 to the edge, 34 wide, taking up the rounding remainder.
INSTANTIATE_TEST_SUITE_P (
    Widths,
    PagesLayoutTest,
    ::testing::Values (TabLayoutCase{ 300, { { 0, 0, 92, 24 }, { 100, 0, 92, 24 }, { 200, 0, 100, 24 } } },
                       TabLayoutCase{ 100, { { 0, 0, 25, 24 }, { 33, 0, 25, 24 }, { 66, 0, 34, 24 } } }));

struct SelectCase
{
    int requested, selected;
};

class PagesSelectTest : public ::testing::TestWithParam<SelectCase>
{
};

TEST_P (PagesSelectTest, ClampsToThePagesThereAre)
{
    inspector::Pages pages;
    pages.configure ({ "A", "B", "C" }, "t.", 0);
    // No page has index -1, so this start value shows whether the callback ran.
    int notified = -1;
    pages.onPageSelected = [&notified] (int index) { notified = index; };
    pages.selectPage (GetParam().requested, true);
    EXPECT_EQ (pages.getSelectedIndex(), GetParam().selected);
    // The callback receives the clamped index and not the requested one: asking for 7 reports 2.
    EXPECT_EQ (notified, GetParam().selected);
    pages.selectPage (1, false);
    EXPECT_EQ (notified, GetParam().selected) << "no notification when not asked";
}

// Three pages give the indexes 0 to 2, so 7 is brought down to 2, -1 up to 0, and 1 stays.
INSTANTIATE_TEST_SUITE_P (Indexes,
                          PagesSelectTest,
                          ::testing::Values (SelectCase{ 7, 2 }, SelectCase{ -1, 0 }, SelectCase{ 1, 1 }));

TEST (InspectorPages, SelectingWithoutPagesDoesNothing)
{
    inspector::Pages pages;
    bool called = false;
    pages.onPageSelected = [&called] (int) { called = true; };
    // With no pages there is no index to clamp to, so even a request that asks for a notification
    // sends none.
    pages.selectPage (1, true);
    EXPECT_FALSE (called);
}

// ---------------------------------------------------------------------------------------------

struct ClosablePanel : juce::Component
{
    explicit ClosablePanel (bool& deletedFlag)
        : deleted (deletedFlag)
    {
        setSize (120, 80);
        // The helper sets the text, title and tooltip and makes the button visible; the panel does
        // none of this itself.
        inspector::configureCloseButton (close, *this);
    }
    ~ClosablePanel() override { deleted = true; }
    juce::TextButton close;
    bool& deleted;
};

TEST_F (InspectorTest, TheCloseButtonDismissesItsCallout)
{
    auto panel = std::make_unique<ClosablePanel> (firstDeleted);
    // Taken before the panel is moved into the call-out. Moving a unique_ptr hands over ownership
    // without moving the object, so the address stays valid until the panel is deleted.
    auto* closeButton = &panel->close;
    EXPECT_EQ (closeButton->getButtonText(), "X");
    EXPECT_EQ (closeButton->getTitle(), "Close panel");
    EXPECT_EQ (closeButton->getTooltip(), "Close panel (Esc)");
    EXPECT_TRUE (closeButton->isVisible());
    // A SafePointer turns null when its component is deleted, so the box can be tested after its
    // own end.
    juce::Component::SafePointer<juce::CallOutBox> box (&velmor::ui::showPanelCallout (anchor, std::move (panel)));
    // Calls the handler directly, so only the dismissal, and not the click, depends on the message
    // loop.
    closeButton->onClick();
    ControlTestTree::dispatchMessages (50);
    EXPECT_EQ (box.getComponent(), nullptr) << "the dismissed callout is deleted";
    EXPECT_TRUE (firstDeleted);
    EXPECT_EQ (host->getNumCallouts(), 0);
}

TEST (InspectorCloseButton, OutsideACalloutItDoesNothing)
{
    bool deleted = false;
    juce::Component parent;
    // A JUCE parent does not own its children, so the panel is deleted by hand at the end of the
    // test.
    auto* panel = new ClosablePanel (deleted);
    parent.addAndMakeVisible (panel);
    // The handler finds no call-out around the panel and has to leave it alone, neither hiding nor
    // deleting it.
    panel->close.onClick();
    ControlTestTree::dispatchMessages();
    EXPECT_FALSE (deleted);
    EXPECT_TRUE (panel->isVisible());
    delete panel;
}
} // namespace
