/*
 * Opens the whole editor on a desktop and judges it by screenshots, mouse events sent through its
 * peer and the state of its widgets. Knob checks first work out where the look and feel places the
 * arc and then sample pixels along that circle, so they must follow changes in the knob's
 * geometry. Skins are chosen through the tools menu's result handler, as a menu choice would be.
 * The tooltip test runs in real time: its waits add up, so changing one shifts the checks that
 * follow.
 */
#include "../EditorTestSupport.h"
#include "../PixelProbes.h"

#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/drawing/PanelDrawing.h"
#include "ui/shell/lookandfeel/KnobGeometry.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/TextSizePreference.h"

#include <cmath>

// The real editor in a window on the virtual display: its SYNTH page in three
// skins (kept as artefacts), a knob dragged through the window's peer, the page
// header's accent rule and the tooltip's wait, as a user meets them.

namespace
{
using velmor::test::colourDistance;
using velmor::test::EditorFixture;
using P = velmor::ui::ThemePalette;

constexpr int synthPage = 2, modulationPage = 3;
// Tools menu ids for skins count up from here, so skin 8 is item 98.
constexpr int firstSkinItem = 90;
constexpr const char* artefacts = "editor-look";
constexpr int pageTop = 60; // pages sit below the 60-high header

/** Where a rotary slider's knob sits in the window, as the look and feel draws it. */
struct KnobPlace
{
    juce::Point<float> centre;
    float trackRadius;
    // Radians clockwise from the top, as JUCE's rotary parameters give them.
    float start, end;
};

/** The pixel of an image at an angle and radius around a knob's centre. */
juce::Colour at (const juce::Image& image, const KnobPlace& k, float angle, float radius)
{
    // Angle 0 points straight up, so x follows the sine and y, which grows downwards, the negated
    // cosine. An angle of pi / 2 lands to the right of the centre.
    return image.getPixelAt ((int) std::floor (k.centre.x + radius * std::sin (angle)),
                             (int) std::floor (k.centre.y - radius * std::cos (angle)));
}

class EditorLookTest : public EditorFixture
{
protected:
    void TearDown() override
    {
        // The tooltip test raises the text size through a free function that is tied to no editor.
        // Restoring step 0 here also covers a test that stops at a failed ASSERT.
        velmor::ui::setTextSizeStep (0, false);
        EditorFixture::TearDown();
    }

    static juce::Image screenshot (VelmoraAudioProcessorEditor& e)
    {
        return e.createComponentSnapshot (e.getLocalBounds());
    }

    static KnobPlace placeOf (VelmoraAudioProcessorEditor& e, juce::Slider& knob)
    {
        const auto layout = knob.getLookAndFeel().getSliderLayout (knob);
        const auto area = e.getLocalArea (&knob, layout.sliderBounds).toFloat();
        // The radius must match the drawn arc: a 44 pixel square area gives d = 40 and a track
        // radius of 20 - 0.9 = 19.1.
        const auto d = juce::jmin (area.getWidth(), area.getHeight()) - 4.0f;
        const auto params = knob.getRotaryParameters();
        return { area.getCentre(), d / 2.0f - 0.9f, params.startAngleRadians, params.endAngleRadians };
    }

    static void mouse (VelmoraAudioProcessorEditor& e, juce::Point<float> where, juce::ModifierKeys buttons)
    {
        velmor::test::sendMouseThroughPeer (e, where, buttons);
    }

    static void wait (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** The first enabled unipolar knob of the SYNTH page that sits at its minimum. */
    juce::Slider* knobAtMinimum()
    {
        // A knob at its minimum leaves the whole track free for an upward drag, and a range that
        // starts at 0 or above rules out knobs with negative values. Hidden and disabled knobs
        // could not be dragged.
        for (int slot = 0; slot < 40; ++slot)
            if (auto* knob = findAs<juce::Slider> ("detail.synth.control." + juce::String (slot)))
                if (knob->isShowing() && knob->isEnabled() && knob->getMinimum() >= 0.0 &&
                    knob->valueToProportionOfLength (knob->getValue()) < 0.001)
                    return knob;
        return nullptr;
    }

    /** The first knob on screen that carries a tooltip. */
    static juce::Slider* showingKnobWithTooltip (juce::Component& root)
    {
        // Depth first: a child is tested itself before its own children are searched, and null
        // means that the whole tree has none.
        for (auto* child : root.getChildren())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (child);
                slider != nullptr && slider->isShowing() && slider->getTooltip().isNotEmpty())
                return slider;
            if (auto* found = showingKnobWithTooltip (*child))
                return found;
        }
        return nullptr;
    }

    juce::TooltipWindow* tooltipWindow (VelmoraAudioProcessorEditor& e)
    {
        for (auto* child : e.getChildren())
            if (auto* window = dynamic_cast<juce::TooltipWindow*> (child))
                return window;
        return nullptr;
    }
};

/** Separate lit runs along a knob's track, lit meaning near the segment colour of the step. */
int segmentRuns (const juce::Image& image, const KnobPlace& k, const P& palette, float accentMix)
{
    // The 2001 samples give about 83 per step on an arc of 24 segments, so a break of fewer than
    // 12 unlit samples is taken for noise and does not split a run.
    constexpr int samples = 2000, shortestGap = 12;
    const auto step = (k.end - k.start) / (float) velmor::ui::knobArcSegments;
    // Starting with a full gap makes the very first lit sample count as a run.
    int runs = 0, unlit = shortestGap;
    for (int i = 0; i <= samples; ++i)
    {
        const auto a = k.start + (k.end - k.start) * (float) i / (float) samples;
        // The last sample lies on the end angle, where the division gives one index too many, so
        // the index is clamped.
        const auto seg = juce::jlimit (0, velmor::ui::knobArcSegments - 1, (int) ((a - k.start) / step));
        const auto colour = palette.colour (P::accent)
                                .interpolatedWith (palette.colour (P::accent6), (float) seg / 46.0f)
                                .interpolatedWith (palette.colour (P::accent), accentMix);
        // The distance of 55 is wide enough to accept pixels whose colour is softened at the edge
        // of the arc.
        if (colourDistance (at (image, k, a, k.trackRadius), colour) < 55.0f)
        {
            runs += unlit >= shortestGap ? 1 : 0;
            unlit = 0;
        }
        else
            ++unlit;
    }
    return runs;
}

TEST_F (EditorLookTest, SynthPageInThreeSkinsWithSegmentedArcsOnTheSegmentedSkin)
{
    auto& e = openEditorOnDesktop();
    e.showPage (synthPage);
    auto* knob = findAs<juce::Slider> ("detail.synth.control.0");
    ASSERT_NE (knob, nullptr);
    // At the maximum the whole track is lit, so the number of runs equals the number of segments.
    knob->setValue (knob->getMaximum());
    for (const int skin : { 0, 8, 13 })
    {
        e.handleToolsMenuResult (firstSkinItem + skin);
        ASSERT_EQ (e.getCurrentSkin(), skin);
        const auto image = screenshot (e);
        velmor::test::keepArtefact (image, artefacts, "synth-skin-" + juce::String (skin));
        const auto palette = velmor::ui::themePalette (skin);
        const auto runs = segmentRuns (image, placeOf (e, *knob), palette, 0.0f);
        if (palette.knobStyle == (int) velmor::ui::KnobStyle::segmentedArc)
            EXPECT_EQ (runs, 24) << "skin " << skin;
        else
            EXPECT_LE (runs, 1) << "skin " << skin << " draws one continuous arc";
    }
    // Keeps the loop honest: if skin 8 lost its segmented style, the loop alone would still pass
    // without counting any segments.
    EXPECT_EQ (velmor::ui::themePalette (8).knobStyle, (int) velmor::ui::KnobStyle::segmentedArc);
}

TEST_F (EditorLookTest, KnobDraggedThroughThePeerMovesItsParameterAndItsArcEndsAtTheNewAngle)
{
    auto& e = openEditorOnDesktop();
    e.handleToolsMenuResult (firstSkinItem + 1);
    e.showPage (synthPage);
    auto* knob = knobAtMinimum();
    ASSERT_NE (knob, nullptr);
    auto* parameter =
        processor->getParameterTree().getParameter (knob->getProperties()[velmor::ui::parameterIdProperty].toString());
    const auto before = screenshot (e);
    const auto k = placeOf (e, *knob);
    // A knob without a matching parameter is allowed; the test then checks just the arc.
    const auto parameterBefore = parameter != nullptr ? parameter->getValue() : -1.0f;

    const auto grab = k.centre;
    // The pointer hovers before it presses, then climbs 60 pixels in steps of 4 as a hand would,
    // and is released where it stopped.
    mouse (e, grab, {});
    mouse (e, grab, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    for (int dy = 4; dy <= 60; dy += 4)
        mouse (e, grab.translated (0.0f, (float) -dy), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    mouse (e, grab.translated (0.0f, -60.0f), {});
    wait (30);

    const auto proportion = (float) knob->valueToProportionOfLength (knob->getValue());
    // The arc must end well inside the track, because the samples below lie 0.12 radians before
    // the end of the value and 0.15 after it.
    ASSERT_GT (proportion, 0.1f) << "the drag turned the knob";
    ASSERT_LT (proportion, 0.9f);
    if (parameter != nullptr)
        EXPECT_GT (parameter->getValue(), parameterBefore + 0.05f) << "the parameter follows";
    const auto after = screenshot (e);
    const auto valueAngle = k.start + (k.end - k.start) * proportion;
    const auto differs = [&] (float angle)
    { return colourDistance (at (after, k, angle, k.trackRadius), at (before, k, angle, k.trackRadius)) > 40.0f; };
    // Both images are read at the same pixel, so whatever the drag did not change cancels out.
    // Just before the value's angle the arc is new; just after it the track looks as it did.
    EXPECT_TRUE (differs (valueAngle - 0.12f)) << "the arc reaches the new angle";
    EXPECT_TRUE (differs ((k.start + valueAngle) / 2.0f));
    EXPECT_FALSE (differs (valueAngle + 0.15f)) << "and ends there";
    EXPECT_FALSE (differs (k.end - 0.1f));
}

TEST_F (EditorLookTest, HeaderRuleAtFiftyEightIsInThePageAccent)
{
    auto& e = openEditorOnDesktop();
    e.handleToolsMenuResult (firstSkinItem + 1);
    const auto palette = velmor::ui::themePalette (1);
    for (const int page : { synthPage, modulationPage })
    {
        e.showPage (page);
        auto* background = e.getPageBackground (page);
        ASSERT_NE (background, nullptr);
        // The accent is looked up by the page's title, so a renamed page can change the expected
        // colour.
        const auto accent = velmor::ui::pageAccentColour (palette, background->getTitle());
        const auto image = screenshot (e);
        // The rule is at y 58 within the page, which is 60 + 58 = 118 in the window.
        const auto rule = image.getPixelAt (200, pageTop + 58);
        EXPECT_LT (colourDistance (rule, accent), 50.0f)
            << "page " << page << ": " << rule.toDisplayString (true) << " against " << accent.toDisplayString (true);
        EXPECT_GT (colourDistance (image.getPixelAt (200, pageTop + 61), accent), 80.0f) << "one pixel high";
    }
    EXPECT_NE (velmor::ui::pageAccentColour (palette, e.getPageBackground (modulationPage)->getTitle()),
               palette.colour (P::accent))
        << "the modulation page has an accent of its own";
}

TEST_F (EditorLookTest, ThemedTooltipAppearsAfterTheRestAndAMoveOfFourPixelsRestartsTheWait)
{
    // A text size other than the default also lets the width check below tell the themed layout
    // from the stock one.
    velmor::ui::setTextSizeStep (1, false); // 110 %
    auto& e = openEditorOnDesktop();
    e.showPage (synthPage);
    auto* knob = showingKnobWithTooltip (e);
    ASSERT_NE (knob, nullptr) << "the SYNTH page has a knob with a tooltip";
    auto* tip = tooltipWindow (e);
    ASSERT_NE (tip, nullptr);
    const auto point = e.getLocalPoint (knob, knob->getLocalBounds().getCentre());
    // A host's window has the focus (tips show only for the foreground program), and
    // the pointer moves on the display itself: the tip's wait reads where it really is.
    e.getPeer()->grabFocus();
    const auto moveTo = [&] (juce::Point<int> local)
    {
        juce::Desktop::setMousePosition (e.localPointToGlobal (local));
        // Sends the move to the editor at once; a repeated event at the same place does not count
        // as movement.
        mouse (e, local.toFloat(), {}); // the window system's own motion event may come later
        wait (60);
    };
    moveTo (point);
    // Together with the 60 ms inside moveTo this makes about 600 ms at rest, half of the wait.
    wait (540);
    EXPECT_FALSE (tip->isVisible()) << "not before 1.2 s";
    // Brings the rest to about 1.3 s, just past the 1.2 s limit.
    wait (700);
    // JUCE's tooltip timer ticks every 123 ms and shows a tip on the tick after the one
    // that first finds it: up to two ticks after the 1.2 s rest.
    const auto shownWithin = [&] (int ms)
    {
        // Polls in 10 ms slices and stops as soon as the tip shows, so the limit is paid in full
        // only on failure.
        for (int waited = 0; waited < ms && !tip->isVisible(); waited += 10)
            wait (10);
        return tip->isVisible();
    };
    ASSERT_TRUE (shownWithin (400)) << "after 1.3 s at rest";
    EXPECT_TRUE (velmor::ui::themedTooltipsActive());
    const auto shown = tip->createComponentSnapshot (tip->getLocalBounds());
    velmor::test::keepArtefact (shown, artefacts, "tooltip-110");
    auto& lf = dynamic_cast<VelmoraLookAndFeel&> (e.getLookAndFeel());
    const auto text = knob->getTooltip();
    // Both layouts get the same text, position and screen, so a difference in width can come from
    // the look and feel alone.
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    EXPECT_EQ (tip->getWidth(), lf.getTooltipBounds (text, { 100, 100 }, screen).getWidth()) << "laid out themed";
    EXPECT_NE (tip->getWidth(), juce::LookAndFeel_V2().getTooltipBounds (text, { 100, 100 }, screen).getWidth())
        << "not as JUCE lays it out";
    // The middle of the top row lies on the outline, clear of the corners.
    EXPECT_LT (colourDistance (shown.getPixelAt (shown.getWidth() / 2, 0), lf.getPalette().colour (P::outlineAccent)),
               60.0f)
        << "outlined in the skin's accent outline";

    moveTo (point.translated (3, 0));
    // With the 60 ms in moveTo this is 300 ms, longer than two timer ticks of 123 ms, so the timer
    // has had the chance to hide the tip.
    wait (240);
    EXPECT_TRUE (tip->isVisible()) << "3 pixels keep the tip";
    moveTo (point.translated (7, 0));
    wait (240);
    EXPECT_FALSE (tip->isVisible()) << "4 more pixels restart the wait";
    // 60 + 240 + 1000 ms again make 1.3 s since the last move.
    wait (1000);
    EXPECT_TRUE (shownWithin (400)) << "and the tip returns after another rest";

    mouse (e, point.translated (7, 0).toFloat(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    // Longer than the 1.2 s rest, so a tip would have had time to appear if the held button did
    // not prevent it.
    wait (1400);
    EXPECT_FALSE (tip->isVisible()) << "never while a button is held";
    // JUCE keeps the button state for the whole process, so the release stops it from reaching
    // into later tests.
    mouse (e, point.translated (7, 0).toFloat(), {});
}
} // namespace
