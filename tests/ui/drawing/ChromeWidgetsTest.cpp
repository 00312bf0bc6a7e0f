/*
 * Draws the chrome widgets into off-screen images and checks chosen pixels, and drives the ones
 * that react to input. Most drawing tests render twice with one setting changed and compare the
 * same area, so they depend on positions in the layout but hardly on exact colours. The fixtures
 * share one look and feel between tests' steps and detach it before it is destroyed. The logo
 * needs a real window because its mouse events go through the window's peer, and the last test
 * opens the whole editor to follow the logo menu's result.
 */
#include "../EditorTestSupport.h"
#include "../PixelProbes.h"

#include "ui/modulation/VelmoraPerformanceOptionsPanel.h"
#include "ui/services/VelmoraUpdatesPanel.h"
#include "ui/shell/drawing/StatusBubble.h"
#include "ui/shell/drawing/VelmoraDrawerBackground.h"
#include "ui/shell/drawing/VelmoraLogoButton.h"
#include "ui/shell/drawing/VelmoraOledDisplay.h"
#include "ui/shell/drawing/VelmoraPageBackground.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include <gtest/gtest.h>

#include <limits>

// The chrome widgets: page and drawer backgrounds, the logo, the header display and the status bubble.

namespace
{
using velmor::test::colourDistance;
using velmor::test::EditorFixture;
using P = velmor::ui::ThemePalette;

constexpr int graphiteSkin = 1;

/** A component drawn whole into an image over transparent black. */
juce::Image render (juce::Component& c)
{
    // The image starts cleared, so alpha 0 means that nothing was painted there. The test with a
    // foreign look and feel relies on this.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

bool regionDiffers (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // A colour distance of up to 8 counts as equal. The first pixel beyond it settles the answer,
    // and an empty area never differs.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 8.0f)
                return true;
    return false;
}

class PageBackgroundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lf.applyTheme (graphiteSkin);
        background.setLookAndFeel (&lf);
        background.setSize (1600, 300);
    }
    // A JUCE component does not own its look and feel, and a look and feel must not be destroyed
    // while still in use, so it is detached first.
    void TearDown() override { background.setLookAndFeel (nullptr); }

    juce::Image withWave (const juce::String& title, bool wave)
    {
        // Title and wave are both set on each call, so nothing from an earlier call decides the
        // result.
        background.setTitles (title, "");
        background.setWaveShown (wave);
        return render (background);
    }

    VelmoraLookAndFeel lf;
    VelmoraPageBackground background;
};

TEST_F (PageBackgroundTest, FxAndMacroPagesDrawTheShortHeaderWave)
{
    // The long wave runs from x 1170 for 405 pixels, the short one for 95.
    const juce::Rectangle<int> farPart (1300, 14, 260, 34), nearPart (1175, 14, 80, 34);
    for (const auto* title : { "FX RACK", "MACROS / MIDI", "SYNTH / VOICE" })
    {
        // The near area spans x 1175 to 1255, inside both waves, as the short one ends at 1265.
        // The far area spans 1300 to 1560, which just the long wave, ending at 1575, can reach.
        const auto plain = withWave (title, false), waved = withWave (title, true);
        const bool compact = juce::String (title) != "SYNTH / VOICE";
        EXPECT_TRUE (regionDiffers (plain, waved, nearPart)) << title;
        EXPECT_EQ (regionDiffers (plain, waved, farPart), !compact) << title;
    }
}

TEST_F (PageBackgroundTest, LaterSectionsDrawOverEarlierOnes)
{
    using Section = VelmoraPageBackground::Section;
    background.setTitles ("SYNTH / VOICE", "");
    background.setSections (
        { Section{ { 100, 100, 300, 150 }, "A", "", 1, false }, Section{ { 250, 120, 300, 150 }, "B", "", 3, true } });
    const auto both = render (background);
    background.setSections ({ Section{ { 250, 120, 300, 150 }, "B", "", 3, true } });
    const auto secondOnly = render (background);
    background.setSections ({});
    const auto none = render (background);
    // Card A covers x 100 to 400 and card B x 250 to 550, so (330, 200) lies in both, while (150,
    // 200) lies in A alone. If the overlap looks the same with and without A, B was drawn last and
    // hides it.
    const juce::Point<int> overlap (330, 200);
    EXPECT_EQ (both.getPixelAt (overlap.x, overlap.y), secondOnly.getPixelAt (overlap.x, overlap.y));
    EXPECT_GT (colourDistance (both.getPixelAt (150, 200), none.getPixelAt (150, 200)), 4.0f) << "the first card";
    EXPECT_EQ (none.getPixelAt (150, 200), none.getPixelAt (150, 201)) << "no sections: backdrop only";
}

TEST_F (PageBackgroundTest, ForeignLookAndFeelPaintsNothing)
{
    juce::LookAndFeel_V4 stock;
    background.setLookAndFeel (&stock);
    background.setTitles ("SYNTH / VOICE", "subtitle");
    const auto image = render (background);
    // The stock look and feel lives on this test's stack, so the background lets go of it before
    // the function returns.
    background.setLookAndFeel (nullptr);
    for (const auto& p : { juce::Point<int> (10, 10), juce::Point<int> (200, 58), juce::Point<int> (800, 200) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0);
}

TEST (DrawerBackground, PaintsWithTheDefaultSkinUnderAForeignLookAndFeelAndSurvivesTinySizes)
{
    VelmoraDrawerBackground drawer;
    // Both flags start as true, so the check fails if the call leaves either of them untouched.
    bool self = true, children = true;
    drawer.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "clicks go to the drawer's controls";
    drawer.setSize (300, 200);
    const auto image = render (drawer);
    EXPECT_EQ (image.getPixelAt (150, 100).getAlpha(), 255) << "skin 0's body";
    // Painting the same state twice must give the same pixel; otherwise the difference after
    // setGlow below would prove nothing.
    EXPECT_EQ (image.getPixelAt (150, 100), render (drawer).getPixelAt (150, 100));
    drawer.setGlow (true);
    EXPECT_NE (render (drawer).getPixelAt (260, 190), image.getPixelAt (260, 190)) << "the glow wash";
    drawer.setSize (2, 2);
    const auto tiny = render (drawer);
    EXPECT_GT (tiny.getPixelAt (1, 1).getAlpha(), 0) << "the shadow margins stay";
}

class LogoButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velmor::test::tolerateXErrorsOnce();
        window.setSize (200, 50);
        window.setLookAndFeel (&lf);
        window.addAndMakeVisible (logo);
        logo.setBounds (0, 0, 188, 42);
        // Creates the native window and with it the peer that press() sends its events through.
        window.addToDesktop (0);
        window.setVisible (true);
        logo.onContextMenu = [this] { ++menuRequests; };
    }
    void TearDown() override
    {
        // The window leaves the desktop while the look and feel is still set and alive, so nothing
        // can be painted with a dangling pointer.
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    void press (juce::ModifierKeys buttons)
    {
        auto* peer = window.getPeer();
        // A failed ASSERT leaves press() alone; the calling test goes on to its own checks.
        ASSERT_NE (peer, nullptr);
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        const juce::Point<float> where (60.0f, 20.0f);
        const auto send = [&] (juce::ModifierKeys mods)
        {
            peer->handleMouseEvent (mouse,
                                    where,
                                    mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        };
        // The first event, without buttons, brings the pointer over the logo, the second presses
        // and the last releases. The state is read before the release, which would end a held-down
        // state and hide it.
        send ({});
        send (buttons);
        stateWhilePressed = logo.getState();
        send ({});
    }

    VelmoraLookAndFeel lf;
    juce::Component window;
    VelmoraLogoButton logo;
    int menuRequests = 0;
    juce::Button::ButtonState stateWhilePressed = juce::Button::buttonNormal;
};

TEST_F (LogoButtonTest, RightClickAsksForTheMenuAndALeftPressNeverHoldsItDown)
{
    int clicks = 0;
    // The count must stay at 0: a full left press and release on the logo does not reach onClick.
    logo.onClick = [&clicks] { ++clicks; };
    press (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (menuRequests, 0);
    EXPECT_NE (stateWhilePressed, juce::Button::buttonDown);
    EXPECT_EQ (clicks, 0);
    press (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (menuRequests, 1);
    EXPECT_NE (stateWhilePressed, juce::Button::buttonDown);
}

TEST_F (LogoButtonTest, ShiftF10AsksForTheMenuAndF10AloneDoesNot)
{
    // The handler is called directly, so the test needs no keyboard focus. The last argument is
    // the typed character, which is 0 because F10 types none.
    EXPECT_TRUE (logo.keyPressed (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (menuRequests, 1);
    logo.keyPressed (juce::KeyPress (juce::KeyPress::F10Key));
    EXPECT_EQ (menuRequests, 1);
}

TEST_F (LogoButtonTest, WordmarkIsDrawnInTheTextColourWithTheLastGlyphInTheAccent)
{
    lf.applyTheme (graphiteSkin);
    const auto image = render (logo);
    const auto& palette = lf.getPalette();
    int textPixels = 0, accentPixels = 0;
    // The seven glyphs fill 6..180 across; the last cell starts at 6 + 6 x 174 / 7.1.
    const int lastCell = 6 + (int) (6.0f * 174.0f / 7.1f);
    // One cell is 174 / 7.1, about 24.5 pixels wide, so six of them place lastCell at 6 + 147 =
    // 153.
    for (int y = 12; y < 31; ++y)
        for (int x = 6; x < 180; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Smoothed glyph edges are partly transparent over the cleared image, so just the
            // solid inside of the strokes is compared.
            if (c.getAlpha() < 250)
                continue;
            if (x < lastCell && colourDistance (c, palette.colour (P::text)) < 10.0f)
                ++textPixels;
            if (x >= lastCell && colourDistance (c, palette.colour (P::accent)) < 10.0f)
                ++accentPixels;
        }
    EXPECT_GT (textPixels, 100);
    EXPECT_GT (accentPixels, 15);
}

class OledDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lf.applyTheme (graphiteSkin);
        display.setLookAndFeel (&lf);
        display.setSize (336, 46);
    }
    void TearDown() override { display.setLookAndFeel (nullptr); }

    VelmoraLookAndFeel lf;
    VelmoraOledDisplay display;
};

TEST_F (OledDisplayTest, CacheImageIsReusedWhileItsInputsStay)
{
    render (display);
    // The counter follows redraws of the cached image, not paints of the component: the renders
    // below leave it alone until level, phase, skin colour or size changes.
    ASSERT_EQ (display.getImageRedrawCount(), 1);
    // The cached image has half the component's size each way: 336 x 46 becomes 168 x 23.
    EXPECT_EQ (display.getCacheImage().getWidth(), 168);
    EXPECT_EQ (display.getCacheImage().getHeight(), 23);
    render (display);
    render (display);
    EXPECT_EQ (display.getImageRedrawCount(), 1);
    display.setLevel (0.5f);
    render (display);
    EXPECT_EQ (display.getImageRedrawCount(), 2);
    display.setPhase (1.5f);
    render (display);
    EXPECT_EQ (display.getImageRedrawCount(), 3);

    // A skin whose accent4 differs redraws; the same skin again does not.
    int other = 0;
    // Searches upward from skin 0 for one with another accent4, so the test names no skin number
    // that a palette change could spoil.
    while (velmor::ui::themePalette (other).colour (P::accent4) == lf.getPalette().colour (P::accent4))
        ++other;
    lf.applyTheme (other);
    render (display);
    EXPECT_EQ (display.getImageRedrawCount(), 4);
    render (display);
    EXPECT_EQ (display.getImageRedrawCount(), 4);
    display.setSize (200, 46);
    render (display);
    EXPECT_EQ (display.getImageRedrawCount(), 5) << "a new size makes a new image";
}

TEST_F (OledDisplayTest, TinyDisplayUsesAOnePixelImage)
{
    display.setSize (3, 1);
    render (display);
    // Half of 3 x 1 in whole pixels is 1 x 0, so the height has to be raised to 1 to have an image
    // at all.
    EXPECT_EQ (display.getCacheImage().getWidth(), 1);
    EXPECT_EQ (display.getCacheImage().getHeight(), 1);
}

TEST_F (OledDisplayTest, LevelAndPhaseAreClampedAndStandStillWithoutVisuals)
{
    // The two setters treat bad input differently: a NaN level becomes 0, while an infinite phase
    // is ignored and the old phase stays.
    display.setLevel (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (display.getLevel(), 0.0f);
    display.setLevel (3.0f);
    EXPECT_EQ (display.getLevel(), 1.0f);
    display.setPhase (2.0f);
    display.setPhase (std::numeric_limits<float>::infinity());
    EXPECT_EQ (display.getPhase(), 2.0f);

    display.setLevel (0.0f);
    display.advance (1.0f, 10.0, 2);
    // One refresh covers 12 percent of the way to the target, so from 0 towards 1 the level lands
    // on 0.12.
    EXPECT_NEAR (display.getLevel(), 0.12f, 1e-6f);
    EXPECT_EQ (display.getPhase(), 2.0f) << "the first refresh only notes the time";
    display.advance (1.0f, 10.05, 2);
    // The phase advances by elapsed time times (3 x level + 1), using the level as it stands after
    // this refresh. Silence therefore runs at 1 per second and full level at 4.
    EXPECT_NEAR (display.getPhase(), 2.0f + 0.05f * (3.0f * display.getLevel() + 1.0f), 1e-4f);
    const auto phase = display.getPhase();
    display.advance (std::numeric_limits<float>::quiet_NaN(), 30.0, 2);
    // Almost 20 s have passed since the last refresh. With the step held to 0.1 s, even the
    // fastest rate of 4 per second adds no more than 0.4. The NaN level must not spoil the phase
    // either.
    EXPECT_LE (display.getPhase() - phase, 0.1f * 4.0f + 1e-4f) << "a long stall steps at most 0.1 s";
    // With 0 as the last argument the level drops straight to 0 instead of easing down, and the
    // phase stands still.
    display.advance (1.0f, 30.1, 0);
    EXPECT_EQ (display.getLevel(), 0.0f) << "no visuals: silent at once";
    const auto still = display.getPhase();
    display.advance (1.0f, 30.2, 0);
    EXPECT_EQ (display.getPhase(), still);
}

TEST (StatusBubble, SameContentTwiceRepaintsOnce)
{
    velmor::ui::StatusBubble bubble;
    static const char* const icon = "M 0 0 L 10 0 L 10 10 Z";
    velmor::ui::showStatusBubble (bubble, 'i', "Loaded", "Wavetable ready", icon);
    velmor::ui::showStatusBubble (bubble, 'i', "Loaded", "Wavetable ready", icon);
    EXPECT_EQ (bubble.getRepaintRequests(), 1);
    EXPECT_TRUE (bubble.shown);
    EXPECT_FALSE (bubble.iconPath.isEmpty());
    EXPECT_FALSE (bubble.isTimerRunning()) << "not on screen: no animation";
    // A null icon is valid and removes the earlier path; changed text alone is enough for a new
    // repaint.
    velmor::ui::showStatusBubble (bubble, 'i', "Loaded", "Another text", nullptr);
    EXPECT_EQ (bubble.getRepaintRequests(), 2);
    EXPECT_TRUE (bubble.iconPath.isEmpty());
}

TEST_F (EditorFixture, LogoMenuTakesABreakOnTheHomePageWithThePanelsClosed)
{
    auto& e = openEditor();
    const auto menu = e.buildLogoMenu();
    // The iterator gives true once and then false, so the menu holds exactly one item.
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().itemID, 1);
    EXPECT_EQ (items.getItem().text, "Take a little break");
    EXPECT_FALSE (items.next());

    // Starting away from page 0 with both panels open makes the later return and closing visible;
    // on the home page the test could pass without any effect.
    e.showPage (2);
    auto* performanceButton = findAs<juce::Button> ("performance.open");
    auto* updatesButton = findAs<juce::Button> ("updates.open");
    ASSERT_NE (performanceButton, nullptr);
    ASSERT_NE (updatesButton, nullptr);
    performanceButton->triggerClick();
    updatesButton->triggerClick();
    // triggerClick posts the click as a message, so the panels do not open until the message loop
    // has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    juce::Component* performancePanel = nullptr;
    juce::Component* updatesPanel = nullptr;
    // The panels are recognised by type among the direct children of the content host; a panel
    // nested deeper would not be found.
    for (auto* child : e.getContentHost().getChildren())
    {
        if (dynamic_cast<VelmoraPerformanceOptionsPanel*> (child) != nullptr)
            performancePanel = child;
        if (dynamic_cast<VelmoraUpdatesPanel*> (child) != nullptr)
            updatesPanel = child;
    }
    ASSERT_NE (performancePanel, nullptr);
    ASSERT_NE (updatesPanel, nullptr);
    ASSERT_TRUE (performancePanel->isVisible());
    ASSERT_TRUE (updatesPanel->isVisible());

    // JUCE reports 0 when a popup menu closes without a choice, while 1 is the id of the item
    // checked above.
    e.handleLogoMenuResult (0);
    EXPECT_EQ (e.getCurrentPage(), 2) << "a dismissed menu changes nothing";
    EXPECT_TRUE (performancePanel->isVisible());
    e.handleLogoMenuResult (1);
    EXPECT_EQ (e.getCurrentPage(), 0);
    EXPECT_FALSE (performancePanel->isVisible());
    EXPECT_FALSE (updatesPanel->isVisible());
}
} // namespace
