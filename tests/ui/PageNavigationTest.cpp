/*
 * Drives a complete editor through its page selector, navigation buttons, view buttons and direct
 * calls, then reads back the current page, the lit button and which drawers show. Three numberings
 * meet here: the page index, the selector id, which is the page plus one, and a button's position
 * in navigationButtonGroups(). Triggered clicks arrive through the message loop, so it has to turn
 * before the result is read, whereas synchronous selections and direct onClick() calls take effect
 * at once. Several checks depend on the path taken, because the MOD and SOURCES buttons return to
 * the view used last.
 */
#include "EditorTestSupport.h"

#include "ui/modulation/VelmoraMsegEditor.h"

namespace
{
using velmor::test::EditorFixture;

// Selector id 7 opens page 6 and id 2 opens page 1. The lit value is a position in the button row,
// not a page; for page 1 the two happen to be equal.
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

// Rows follow the display order while ids keep the page number plus one: row 1 is page 2 with id
// 3, and page 1 appears only at row 8 with id 2. Code that maps a row to a page has to go through
// the id.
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
        // A button's component id carries the page its group opens, while the lit index is its
        // place in the row, so the two checks below compare against different numbers.
        auto* button = findAs<juce::Button> ("nav.detail." + juce::String (groups[(size_t) i]));
        ASSERT_NE (button, nullptr) << i;
        button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        EXPECT_EQ (e.getCurrentPage(), groups[(size_t) i]) << i;
        EXPECT_EQ (e.getLitNavigationButton(), i) << i;
    }
}

// An index outside the table leaves the current page as it was, here page 0, where the editor
// starts. Coming back to a page must yield the same component, since other code may hold a pointer
// to it.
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

// The FM button only changes the view inside page 6, but the filters button leaves it for page 11,
// where the filters have a workspace of their own.
TEST_F (EditorFixture, ToneViewButtonsSwitchTheCharacterView)
{
    auto& e = openEditor();
    e.showPage (6);
    auto* fm = findAs<juce::Button> ("tone.view.fm");
    ASSERT_NE (fm, nullptr);
    fm->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (e.getCurrentPage(), 6);
    EXPECT_EQ (e.getToneView(), 2);
    EXPECT_TRUE (fm->getToggleState());

    auto* filters = findAs<juce::Button> ("tone.view.filters");
    ASSERT_NE (filters, nullptr);
    filters->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (e.getCurrentPage(), 11);
}
/** Visible with every parent: the editor itself is never put on a desktop here. */
bool visibleInEditor (const juce::Component& component)
{
    // Stops before the topmost component, whose own flag is not looked at. isShowing() would not
    // do here, as it also asks for a window on the desktop.
    for (auto* c = &component; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return true;
}

// The click is only posted by triggerClick(), so the loop runs briefly to deliver it before the
// caller checks anything.
void clickAndWait (juce::Button& button)
{
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

// The ring follows the groups, not the page numbers: page 10 is the last group although higher
// pages exist, and stepping on from it leads to page 0.
TEST_F (EditorFixture, PreviousAndNextWrapAroundTheNineGroups)
{
    auto& e = openEditor();
    auto* previous = findAs<juce::Button> ("nav.previousPage");
    auto* next = findAs<juce::Button> ("nav.nextPage");
    ASSERT_NE (previous, nullptr);
    ASSERT_NE (next, nullptr);
    clickAndWait (*previous);
    EXPECT_EQ (e.getCurrentPage(), 10) << "HOME steps back to OUTPUT";
    clickAndWait (*next);
    EXPECT_EQ (e.getCurrentPage(), 0) << "OUTPUT steps on to HOME";
}

// MSEG is page 4 without a button of its own, so it lights position 2, which belongs to MOD and
// page 3. The detour over page 7 shows that the memory outlives leaving the group.
TEST_F (EditorFixture, MsegPageLightsModAndModReturnsToMseg)
{
    auto& e = openEditor();
    e.showPage (4);
    EXPECT_EQ (e.getLitNavigationButton(), 2);
    auto* lfo = findAs<juce::Button> ("mod.mseg.0");
    ASSERT_NE (lfo, nullptr);
    EXPECT_TRUE (visibleInEditor (*lfo));
    clickAndWait (*lfo);
    EXPECT_EQ (e.getCurrentPage(), 3);
    e.showPage (4);
    e.showPage (7);
    clickAndWait (*findAs<juce::Button> ("nav.detail.3"));
    EXPECT_EQ (e.getCurrentPage(), 4) << "MOD reopens MSEG after MSEG was used";
}

// The row's own flag may stay set while a parent is hidden, so visibility is checked through the
// whole parent chain.
TEST_F (EditorFixture, SourceViewRowIsHiddenOnTheSynthPage)
{
    auto& e = openEditor();
    e.showPage (2);
    auto* engine = findAs<juce::Button> ("source.view.engine");
    ASSERT_NE (engine, nullptr);
    EXPECT_FALSE (visibleInEditor (*engine));
    e.showPage (1);
    EXPECT_TRUE (visibleInEditor (*engine));
}

// Source view 3 lives on page 12 and view 1 on page 1. The button is always nav.detail.6, yet it
// opens whichever of them was used last.
TEST_F (EditorFixture, SourcesReturnsToTheLastSourceView)
{
    auto& e = openEditor();
    clickAndWait (*findAs<juce::Button> ("source.view.engine"));
    e.showSourceView (3, false);
    EXPECT_EQ (e.getCurrentPage(), 12);
    e.showPage (7);
    clickAndWait (*findAs<juce::Button> ("nav.detail.6"));
    EXPECT_EQ (e.getCurrentPage(), 12);
    e.showSourceView (1, false);
    e.showPage (7);
    clickAndWait (*findAs<juce::Button> ("nav.detail.6"));
    EXPECT_EQ (e.getCurrentPage(), 1);
}

// Valid oscillators are 0 to 3. Unlike a page index out of range, which is ignored, a value here
// moves to the nearest end: 7 gives 3 and -2 gives 0.
TEST_F (EditorFixture, FocusedOscillatorIsClamped)
{
    auto& e = openEditor();
    e.focusOscillator (7);
    EXPECT_EQ (e.getFocusedOscillator(), 3);
    e.focusOscillator (-2);
    EXPECT_EQ (e.getFocusedOscillator(), 0);
}

TEST_F (EditorFixture, FilterFocusRetitlesTheFiltersWorkspace)
{
    auto& e = openEditor();
    e.showFilterFocus (1);
    ASSERT_NE (e.getPageBackground (11), nullptr);
    // The focus index counts from zero, the title from one.
    EXPECT_EQ (e.getPageBackground (11)->getTitle(), "FILTER 2 / CHARACTER");
}
} // namespace

namespace
{
using velmor::test::EditorFixture;

// Opening one drawer closes whichever was open. The compare button's toggle must follow its drawer
// even when another drawer closes it, or it would stay lit with nothing open.
TEST_F (EditorFixture, DrawersExcludeEachOther)
{
    auto& e = openEditor();
    auto* browser = findById ("preset.browser");
    auto* save = findById ("preset.save.drawer");
    auto* compare = findById ("drawer.compare");
    ASSERT_TRUE (browser != nullptr && save != nullptr && compare != nullptr);

    e.setPresetBrowserVisible (true);
    e.setSaveDrawerVisible (true);
    EXPECT_FALSE (browser->isVisible());
    EXPECT_TRUE (save->isVisible());

    e.setCompareDrawerVisible (true);
    EXPECT_FALSE (save->isVisible());
    EXPECT_TRUE (compare->isVisible());
    EXPECT_TRUE (findAs<juce::Button> ("history.compare")->getToggleState());

    e.setPresetBrowserVisible (true);
    EXPECT_FALSE (compare->isVisible());
    EXPECT_FALSE (findAs<juce::Button> ("history.compare")->getToggleState());
    EXPECT_TRUE (browser->isVisible());
}

// Parking is a state apart from closed: it survives the page change that closes the save drawer,
// and only asking for the browser again ends it.
TEST_F (EditorFixture, ParkedBrowserSurvivesAPageChangeAndReturnsOnBrowse)
{
    auto& e = openEditor();
    e.setPresetBrowserVisible (true);
    auto* hide = findAs<juce::Button> ("preset.browser.hide");
    ASSERT_NE (hide, nullptr);
    // Calls the handler directly, so it has finished when the call returns and no loop turn is
    // needed.
    hide->onClick();
    EXPECT_TRUE (e.isPresetBrowserParked());
    e.showPage (7);
    EXPECT_TRUE (e.isPresetBrowserParked()) << "a page change leaves the browser parked";
    e.setPresetBrowserVisible (true);
    EXPECT_FALSE (e.isPresetBrowserParked());
    EXPECT_TRUE (findById ("preset.browser")->isVisible());
}

// The drawer must open for a new preset, with no managed id left over, since saving could
// otherwise apply to an existing one. A second press closes it again.
TEST_F (EditorFixture, SaveAlwaysStartsANewPresetAndSelectsTheName)
{
    auto& e = openEditor();
    auto* save = findAs<juce::Button> ("preset.save");
    ASSERT_NE (save, nullptr);
    save->onClick();
    EXPECT_TRUE (findById ("preset.save.drawer")->isVisible());
    EXPECT_FALSE (e.isManagingPreset());
    EXPECT_TRUE (e.getManagedPresetId().isEmpty());
    save->onClick();
    EXPECT_FALSE (findById ("preset.save.drawer")->isVisible());
}
} // namespace
