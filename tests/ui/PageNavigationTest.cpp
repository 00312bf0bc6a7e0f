#include "EditorTestSupport.h"

#include "ui/modulation/VelmoraMsegEditor.h"

namespace
{
using velmor::test::EditorFixture;

TEST_F (EditorFixture, SelectorItemsSwitchPagesAndLightTheirGroup)
{
    auto& e = openEditor();
    auto* selector = findAs<juce::ComboBox> ("nav.editors");
    ASSERT_NE (selector, nullptr);

    selector->setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (e.getCurrentPage(), 6);

    selector->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (e.getCurrentPage(), 1);
    EXPECT_EQ (e.getLitNavigationButton(), 1);
}

TEST_F (EditorFixture, SelectorListsEveryPageOnceInDisplayOrder)
{
    openEditor();
    auto* selector = findAs<juce::ComboBox> ("nav.editors");
    ASSERT_NE (selector, nullptr);
    ASSERT_EQ (selector->getNumItems(), velmor::ui::numPages);
    EXPECT_EQ (selector->getItemText (1), "Synth / Voice");
    EXPECT_EQ (selector->getItemId (1), 3);
    EXPECT_EQ (selector->getItemText (8), "Wavetable");
    EXPECT_EQ (selector->getItemId (8), 2);
}

TEST_F (EditorFixture, NavigationButtonsOpenTheirGroupsPage)
{
    auto& e = openEditor();
    const auto& groups = velmor::ui::navigationButtonGroups();
    for (int i = 0; i < velmor::ui::numNavigationButtons; ++i)
    {
        auto* button = findAs<juce::Button> ("nav.detail." + juce::String (i));
        ASSERT_NE (button, nullptr) << i;
        button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        EXPECT_EQ (e.getCurrentPage(), groups[(size_t) i]) << i;
        EXPECT_EQ (e.getLitNavigationButton(), i) << i;
    }
}

TEST_F (EditorFixture, OutOfRangePagesAreIgnoredAndPagesDoNotMove)
{
    auto& e = openEditor();
    auto* synth = e.getPageComponent (2);
    e.showPage (14);
    e.showPage (-1);
    EXPECT_EQ (e.getCurrentPage(), 0);
    e.showPage (2);
    EXPECT_EQ (e.getPageComponent (2), synth);
}

TEST_F (EditorFixture, OpeningAFilterFocusShowsTheFiltersWorkspace)
{
    auto& e = openEditor();
    e.showFilterFocus (1);
    EXPECT_EQ (e.getCurrentPage(), 11);
    EXPECT_EQ (e.getPageComponent (11)->getComponentID(), "workspace.filters");
}

TEST_F (EditorFixture, DrawersCloseWhenThePageChanges)
{
    auto& e = openEditor();
    e.setSaveDrawerVisible (true);
    auto* drawer = findById ("preset.save.drawer");
    ASSERT_NE (drawer, nullptr);
    EXPECT_TRUE (drawer->isVisible());
    e.showPage (7);
    EXPECT_FALSE (drawer->isVisible());
}

TEST_F (EditorFixture, ToneViewButtonsSwitchTheCharacterView)
{
    auto& e = openEditor();
    e.showPage (6);
    auto* fm = findAs<juce::Button> ("tone.view.fm");
    ASSERT_NE (fm, nullptr);
    fm->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (e.getCurrentPage(), 6);

    auto* filters = findAs<juce::Button> ("tone.view.filters");
    ASSERT_NE (filters, nullptr);
    filters->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (e.getCurrentPage(), 11);
}
} // namespace
