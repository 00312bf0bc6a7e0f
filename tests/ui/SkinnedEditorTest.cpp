/*
 * Opens the editor, changes its skin, language, focus or restored state, and compares painted
 * pixels and menu items with what the palette, the look and feel and the locale list give.
 * SkinnedEditorTest holds the shared steps: finding a component's place in the window, sending
 * clicks and Tab through the peer, and taking a snapshot. Snapshot pixels and window positions
 * share one coordinate system, so a position found for a component can be clicked and also
 * sampled. Two parameterised classes build on it, one for chosen skins and one for skins read from
 * saved state. Language and open menus outlive a single editor, so they are reset after each test.
 */
#include "EditorTestSupport.h"
#include "PixelProbes.h"

#include "ui/shell/lookandfeel/ControlLayout.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/TextShaping.h"
#include "ui/shell/text/Translation.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

// The real editor in a window on the virtual display, its skin chosen through the
// tools menu's handler and its controls used through the window's peer, as a user
// would: mouse presses and the Tab key arrive as the window system delivers them.
// Screenshots of HOME and SYNTH in each skin are kept as test artefacts.

namespace
{
using velmor::test::colourDistance;
using velmor::test::EditorFixture;
using P = velmor::ui::ThemePalette;

constexpr int homePage = 0, synthPage = 2;
// Skin n is the tools menu item 90 + n, so skin 8 is item 98 and the fifteen skins take 90 to 104.
constexpr int firstSkinItem = 90;
// A spot of the footer that only the window background covers: between UNASSIGN and LATCH.
const juce::Point<int> footerBackground{ 1120, 990 };
constexpr const char* artefacts = "skinned-editor";

class SkinnedEditorTest : public EditorFixture
{
protected:
    // A failed ASSERT leaves the test body early, so the clean-up sits here, where it runs in
    // either case. Without it an open menu or the Arabic language would carry over into the next
    // test. The fixture's own teardown comes last.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        velmor::ui::setPreferredLanguage ("en", false);
        EditorFixture::TearDown();
    }

    static VelmoraLookAndFeel& lookAndFeelOf (VelmoraAudioProcessorEditor& e)
    {
        // The cast is to a reference, so an editor with another look and feel throws std::bad_cast
        // here and no null can reach the tests.
        return dynamic_cast<VelmoraLookAndFeel&> (e.getLookAndFeel());
    }

    static juce::Image screenshot (VelmoraAudioProcessorEditor& e)
    {
        return e.createComponentSnapshot (e.getLocalBounds());
    }

    /** A component's bounds in the window. */
    juce::Rectangle<int> boundsInWindow (VelmoraAudioProcessorEditor& e, juce::Component& c)
    {
        // Converts through however many parents lie between, so nested controls and direct
        // children are handled alike.
        return e.getLocalArea (&c, c.getLocalBounds());
    }

    /** A left click at a point of the window, delivered through its peer. */
    static void clickThroughPeer (VelmoraAudioProcessorEditor& e, juce::Point<int> where)
    {
        // A failed ASSERT in this helper returns only from the helper, and the calling test goes
        // on. The position is handed over unconverted, which is right only while the editor's
        // origin is also the peer's origin.
        auto* peer = e.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto position = where.toFloat();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        // The first event has no button down and only brings the pointer to the spot. The press
        // and the release that follow at the same place make it a click and not a drag.
        peer->handleMouseEvent (mouse,
                                position,
                                {},
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        peer->handleMouseEvent (mouse,
                                position,
                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        // Empty modifiers after an event with the left button down are what tells JUCE that the
        // button was released.
        peer->handleMouseEvent (mouse,
                                position,
                                {},
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    static void pressTabThroughPeer (VelmoraAudioProcessorEditor& e)
    {
        auto* peer = e.getPeer();
        ASSERT_NE (peer, nullptr);
        // JUCE offers the key to the focused component and its parents first, and moves the focus
        // on if none of them uses Tab.
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    }
};

class SkinChoiceTest : public SkinnedEditorTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (SkinChoiceTest, ToolsMenuSkinPaintsTheWindowAndTheBrowseBarInTheSkinsColours)
{
    const int skin = GetParam();
    auto& e = openEditorOnDesktop();
    // The choice is checked in the editor, the processor and the look and feel before any pixel is
    // read, so a failure shows whether the selection or the painting went wrong.
    e.handleToolsMenuResult (firstSkinItem + skin);
    ASSERT_EQ (e.getCurrentSkin(), skin);
    ASSERT_EQ (processor->getUiSkin(), skin);
    auto& lf = lookAndFeelOf (e);
    ASSERT_EQ (lf.getSkinIndex(), skin);
    const auto palette = velmor::ui::themePalette (skin);

    for (const int page : { homePage, synthPage })
    {
        e.showPage (page);
        const auto image = screenshot (e);
        velmor::test::keepArtefact (
            image, artefacts, (page == homePage ? "home-skin-" : "synth-skin-") + juce::String (skin));
        // This comparison is exact, so the sampled spot must stay free of controls, text and
        // blended edges on both pages.
        EXPECT_EQ (image.getPixelAt (footerBackground.x, footerBackground.y), palette.colour (P::background))
            << "page " << page;
    }

    // BROWSE is the primary chrome button: its accent bar is the skin's accent (the
    // animated gradient where it passes the bar on the first skin).
    auto* browse = findById ("preset.browse");
    ASSERT_NE (browse, nullptr);
    const auto area = boundsInWindow (e, *browse);
    const juce::Point<int> bar (area.getX() + 2, area.getCentreY());
    // The centre of the pixel at x + 2 lies 2.5 pixels from the left edge, and the gradient takes
    // a position from 0 to 1. For a button 100 wide that is 0.025.
    const auto expected =
        skin == 0 ? lf.getAccentGradient().getColourAtPosition (2.5 / area.getWidth()) : palette.colour (P::accent);
    const auto image = screenshot (e);
    EXPECT_LT (colourDistance (image.getPixelAt (bar.x, bar.y), expected), 40.0f)
        << image.getPixelAt (bar.x, bar.y).toDisplayString (true) << " against " << expected.toDisplayString (true);
    // The second sample lies 8 pixels further right and must differ clearly. Without it, a button
    // filled entirely with the accent would pass as well.
    EXPECT_GT (colourDistance (image.getPixelAt (bar.x + 8, bar.y), expected), 60.0f)
        << "the bar is a bar, not the body";
}

// The index becomes part of the test name, as in "skin14". GoogleTest accepts only letters, digits
// and underscores there.
INSTANTIATE_TEST_SUITE_P (Skins,
                          SkinChoiceTest,
                          ::testing::Values (0, 3, 8, 14),
                          [] (const auto& info) { return "skin" + std::to_string (info.param); });

TEST_F (SkinnedEditorTest, TabShowsTheFocusRingAndTheNextMousePressHidesIt)
{
    auto& e = openEditorOnDesktop();
    e.showPage (synthPage);
    auto& lf = lookAndFeelOf (e);
    auto* compare = findAs<juce::Button> ("history.compare");
    ASSERT_NE (compare, nullptr);

    // A click on A/B gives it the focus by the mouse: no rings.
    clickThroughPeer (e, boundsInWindow (e, *compare).getCentre());
    ASSERT_FALSE (lf.isKeyboardFocusVisible());

    // Tab until the focus reaches a button (sliders draw their own rings elsewhere).
    juce::Button* focused = nullptr;
    // The cap of 80 presses ends the loop if the focus goes round without meeting a text button.
    // Other controls that take the focus on the way are passed over.
    for (int presses = 0; presses < 80 && focused == nullptr; ++presses)
    {
        pressTabThroughPeer (e);
        auto* now = juce::Component::getCurrentlyFocusedComponent();
        if (auto* button = dynamic_cast<juce::TextButton*> (now); button != nullptr && button->isShowing())
            focused = button;
    }
    ASSERT_NE (focused, nullptr) << "Tab never reached a text button";
    ASSERT_TRUE (lf.isKeyboardFocusVisible());

    // The bounds are measured now and used for both pictures, so the same pixels are compared with
    // and without the ring.
    const auto area = boundsInWindow (e, *focused);
    const auto withRing = screenshot (e);
    velmor::test::keepArtefact (withRing.getClippedImage (area.expanded (12)), artefacts, "focus-ring-shown");

    // A press on the status line, a label that takes no focus: the press reaches the
    // look and feel's own listener (not the editor's), and the focus stays where it was.
    auto* status = findById ("preset.status");
    ASSERT_NE (status, nullptr);
    clickThroughPeer (e, boundsInWindow (e, *status).getCentre());
    EXPECT_FALSE (lf.isKeyboardFocusVisible());
    // The button must keep the focus. If it moved, the two pictures would differ by more than the
    // ring and the pixel checks below would prove little.
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), focused) << "only the ring goes";
    const auto withoutRing = screenshot (e);
    velmor::test::keepArtefact (withoutRing.getClippedImage (area.expanded (12)), artefacts, "focus-ring-hidden");

    const auto accent = lf.getPalette().colour (P::accent);
    const juce::Point<int> ringEdge (area.getX() + 1, area.getCentreY());
    const auto shown = withRing.getPixelAt (ringEdge.x, ringEdge.y),
               hidden = withoutRing.getPixelAt (ringEdge.x, ringEdge.y);
    // The check is relative: the ring has to bring the edge pixel at least 40 closer to the
    // accent. If the pixel is 100 away without the ring, it must be less than 60 away with it.
    EXPECT_LT (colourDistance (shown, accent), colourDistance (hidden, accent) - 40.0f)
        << shown.toDisplayString (true) << " with the ring, " << hidden.toDisplayString (true) << " without";
    // A point on the vertical centre line, 6 pixels above the bottom edge. For a button 30 high
    // that is 24 pixels from its top.
    const juce::Point<int> inside = area.getCentre().translated (0, area.getHeight() / 2 - 6);
    EXPECT_LT (colourDistance (withRing.getPixelAt (inside.x, inside.y), withoutRing.getPixelAt (inside.x, inside.y)),
               3.0f)
        << "the ring does not touch the button's inside";
}

TEST_F (SkinnedEditorTest, ClickOnCompareLightsIt)
{
    auto& e = openEditorOnDesktop();
    auto* compare = findAs<juce::Button> ("history.compare");
    ASSERT_NE (compare, nullptr);
    const auto area = boundsInWindow (e, *compare);
    const juce::Point<int> bar (area.getX() + 2, area.getCentreY());
    // Taken before the click, as the unlit reference for the same bar pixel.
    const auto before = screenshot (e);

    clickThroughPeer (e, area.getCentre());
    ASSERT_TRUE (compare->getToggleState());
    ASSERT_TRUE (findById ("drawer.compare")->isVisible());
    const auto after = screenshot (e);
    velmor::test::keepArtefact (after.getClippedImage (area.expanded (8)), artefacts, "compare-lit");

    // The gradient is read again after the click because it is animated, so a colour kept from
    // earlier might no longer match the picture.
    const auto accent = lookAndFeelOf (e).getAccentGradient().getColourAtPosition (2.5 / area.getWidth());
    const auto lit = after.getPixelAt (bar.x, bar.y);
    // Both limits are needed. A bar 200 away from the accent before the click must come below 140
    // for the first, but only the second, below 70, shows that it has really reached the accent.
    EXPECT_LT (colourDistance (lit, accent), colourDistance (before.getPixelAt (bar.x, bar.y), accent) - 60.0f)
        << lit.toDisplayString (true);
    EXPECT_LT (colourDistance (lit, accent), 70.0f) << "the lit bar is in the accent";
}

/** The popup window JUCE opened for a menu, or null. */
juce::Component* findMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    // JUCE keeps its menu window class private, so the window is recognised by its run-time type
    // name. Dereferencing the pointer inside typeid gives the actual class and not Component.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i);
            c != nullptr && c->isShowing() && juce::String (typeid (*c).name()).contains ("MenuWindow"))
            return c;
    return nullptr;
}

TEST_F (SkinnedEditorTest, ToolsMenuUnderArabicRightAlignsItsItems)
{
    auto& e = openEditorOnDesktop();
    const auto& locales = velmor::ui::getLocaleCatalogue().locales;
    // Stays -1 if the catalogue has no Arabic, and the ASSERT below then stops the test. Language
    // items are 600 plus the position in the catalogue, so a locale at index 3 would be item 603.
    int arabicItem = -1;
    for (size_t i = 0; i < locales.size(); ++i)
        if (locales[i].code == "ar")
            arabicItem = 600 + (int) i;
    ASSERT_GT (arabicItem, 0);
    e.handleToolsMenuResult (arabicItem);
    ASSERT_EQ (velmor::ui::currentLanguageCode(), "ar");

    // OPTIONS clicked as a user clicks it: it takes the focus, so the menu stays open
    // (JUCE closes a menu once no component of the program has the focus).
    auto* options = findById ("chrome.options");
    ASSERT_NE (options, nullptr);
    clickThroughPeer (e, boundsInWindow (e, *options).getCentre());
    // A SafePointer turns null when its component is deleted, so the later check can tell that the
    // menu has closed, where a raw pointer would dangle.
    juce::Component::SafePointer<juce::Component> menu;
    // The menu opens through the message loop, so the loop has to run before the window can be
    // found. A hundred rounds of 10 ms allow about a second.
    for (int wait = 0; wait < 100 && menu == nullptr; ++wait)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        menu = findMenuWindow();
    }
    ASSERT_NE (menu, nullptr) << "the tools menu did not open";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_NE (menu, nullptr) << "the tools menu closed by itself";
    const auto image = menu->createComponentSnapshot (menu->getLocalBounds());
    velmor::test::keepArtefact (image, artefacts, "tools-menu-ar");

    // The window's item components in menu order, beside the items they draw.
    std::vector<juce::Component*> rows;
    for (auto* child : menu->getChildren())
        if (child->isVisible())
            rows.push_back (child);
    // Sorting by height gives menu order, whatever order the children were added in. This relies
    // on the menu having a single column.
    std::sort (rows.begin(), rows.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    std::vector<juce::PopupMenu::Item> items;
    // The menu is kept in a variable because the iterator refers to it while it walks. The items
    // are copied into the vector, and equal counts are required because row i is matched with item
    // i from here on.
    const auto toolsMenu = e.buildToolsMenu();
    for (juce::PopupMenu::MenuItemIterator it (toolsMenu); it.next();)
        items.push_back (it.getItem());
    ASSERT_EQ (rows.size(), items.size());

    auto& lf = lookAndFeelOf (e);
    const auto background = lf.findColour (juce::PopupMenu::backgroundColourId);
    // Only items with a submenu give up this width for their arrow. With a font ascent of 15 it is
    // 9 pixels.
    const auto arrowWidth = juce::roundToInt (0.6f * lf.getPopupMenuFont().getAscent());
    constexpr int edgeSlack = 4; // side bearing of the outermost glyph
    int checked = 0;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (items[i].isSeparator)
            continue;
        // The row's bounds are relative to the menu window, which is also the origin of the
        // snapshot, so the column can be looked up in the image without conversion.
        const auto column = velmor::ui::layout::popupItemTextColumn (
            rows[i]->getBounds(), false, items[i].subMenu != nullptr ? arrowWidth : 0, 0);
        const auto ink = velmor::test::inkColumns (image, column, background);
        ASSERT_FALSE (ink.isEmpty()) << items[i].text;
        // For a column from 10 to 200, the ink must reach at least 196 and must start beyond 18.
        // The first check puts the text at the right edge, and the second rules out text that also
        // fills the left.
        EXPECT_GE (ink.getEnd(), column.getRight() - edgeSlack) << items[i].text;
        EXPECT_GT (ink.getStart(), column.getX() + 2 * edgeSlack) << items[i].text;
        ++checked;
    }
    // Guards against a loop that skipped everything and so checked nothing.
    EXPECT_EQ (checked, 6) << "undo, redo and the four submenus";
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (SkinnedEditorTest, SkinSubmenuListsTheFifteenSkinsAsItemsNinetyOn)
{
    // The menu is only built and read here, never shown, so the editor needs no window on the
    // desktop.
    auto& e = openEditor();
    e.handleToolsMenuResult (firstSkinItem + 8);
    const auto menu = e.buildToolsMenu();
    const juce::PopupMenu* skins = nullptr;
    // Looks for "Skin" inside "Appearance" by the English titles, so the test depends on English
    // being the language. The pointer found belongs to the menu variable, which has to stay alive
    // until the last check.
    for (juce::PopupMenu::MenuItemIterator top (menu); top.next() && skins == nullptr;)
        if (top.getItem().text == "Appearance" && top.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*top.getItem().subMenu); sub.next();)
                if (sub.getItem().text == "Skin")
                    skins = sub.getItem().subMenu.get();
    ASSERT_NE (skins, nullptr);

    const auto names = velmor::ui::themeDisplayNames();
    int index = 0;
    for (juce::PopupMenu::MenuItemIterator it (*skins); it.next(); ++index)
    {
        EXPECT_EQ (it.getItem().itemID, firstSkinItem + index);
        EXPECT_EQ (it.getItem().text, names[index]);
        // Exactly the chosen skin, 8, may carry the tick. The index also counts the items for the
        // check after the loop.
        EXPECT_EQ (it.getItem().isTicked, index == 8);
    }
    EXPECT_EQ (index, 15);
    EXPECT_EQ (names[2], "Neon Violet");
    EXPECT_EQ (names[12], "Atelier");
}

/** A state block whose "uiSkin" holds a value no editor wrote. */
juce::MemoryBlock stateWithSkin (VelmoraAudioProcessor& source, const juce::String& skin)
{
    juce::MemoryBlock block;
    source.getStateInformation (block);
    // The block is turned into XML, changed and packed again, so everything but the one attribute
    // stays as a real processor wrote it. If it cannot be read as XML, an empty block comes back,
    // and the caller's size check stops the test.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr)
        return {};
    xml->setAttribute ("uiSkin", skin);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    return edited;
}

// The name becomes the test's suffix, so it uses words such as "minus_one" in place of signs and
// digits that GoogleTest would not accept.
struct RestoredSkinCase
{
    const char* name;
    const char* stored; // as the state block's XML holds it
    int expectedSkin;
};

class RestoredSkinTest : public SkinnedEditorTest, public ::testing::WithParamInterface<RestoredSkinCase>
{
};

TEST_P (RestoredSkinTest, RestoredStateWithABrokenSkinOpensAValidOne)
{
    {
        // The state comes from a second processor, which is gone by the end of this block. It is
        // restored into the fixture's processor before the editor opens, so the editor starts with
        // the broken value already in place.
        VelmoraAudioProcessor source;
        const auto block = stateWithSkin (source, GetParam().stored);
        ASSERT_GT (block.getSize(), 0u);
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }
    auto& e = openEditorOnDesktop();
    EXPECT_EQ (e.getCurrentSkin(), GetParam().expectedSkin);
    EXPECT_EQ (lookAndFeelOf (e).getSkinIndex(), GetParam().expectedSkin);
    const auto image = screenshot (e);
    EXPECT_EQ (image.getPixelAt (footerBackground.x, footerBackground.y),
               velmor::ui::themePalette (GetParam().expectedSkin).colour (P::background));
}

// Whole numbers outside 0 to 14 go to the nearer end: -1 to 0, and both 15 and 1000000000 to 14.
// Text that is not a plain whole number gives 0, and "1e9" counts as such text, so it does not end
// at 14 like the same value written out.
INSTANTIATE_TEST_SUITE_P (Values,
                          RestoredSkinTest,
                          ::testing::Values (RestoredSkinCase{ "minus_one", "-1", 0 },
                                             RestoredSkinCase{ "fifteen", "15", 14 },
                                             RestoredSkinCase{ "one_e_nine", "1e9", 0 },
                                             RestoredSkinCase{ "a_billion", "1000000000", 14 },
                                             RestoredSkinCase{ "text", "purple", 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
