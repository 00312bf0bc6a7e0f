/*
 * Pins the control geometry of velmor::ui::layout as literal pixel values: text areas, arrow
 * zones, line counts, toggle boxes and popup columns. The calls take plain sizes and give back a
 * rectangle or a number, so no component is built and the tests share no state. Buttons run as a
 * table of cases. Several tests also try controls too small for their insets, where the width has
 * to stop at zero.
 */
#include "ui/shell/lookandfeel/ControlLayout.h"

#include <gtest/gtest.h>

namespace
{
namespace layout = velmor::ui::layout;
using R = juce::Rectangle<int>;

struct TextAreaCase
{
    const char* name;
    int width;
    bool row;
    R expected;
};

class ButtonTextAreaTest : public ::testing::TestWithParam<TextAreaCase>
{
};

TEST_P (ButtonTextAreaTest, InsetsTheCaptionAndNeverGoesNegative)
{
    EXPECT_EQ (layout::buttonTextArea ({ 0, 0, GetParam().width, 26 }, GetParam().row), GetParam().expected);
}

// A plain button loses 5 pixels on each side, so 100 leaves 90. A row button loses 21 on the left
// and 5 on the right, so 100 leaves 74. When nothing is left the width becomes 0 while x keeps its
// inset, even past the button's own edge.
INSTANTIATE_TEST_SUITE_P (Buttons,
                          ButtonTextAreaTest,
                          ::testing::Values (TextAreaCase{ "plain", 100, false, { 5, 0, 90, 26 } },
                                             TextAreaCase{ "plain_ten_pixels", 10, false, { 5, 0, 0, 26 } },
                                             TextAreaCase{ "row", 100, true, { 21, 0, 74, 26 } },
                                             TextAreaCase{ "row_forty_pixels", 40, true, { 21, 0, 14, 26 } },
                                             TextAreaCase{ "row_narrower_than_eleven", 10, true, { 21, 0, 0, 26 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ControlLayout, EffectsRowStateLabelTakesAtMostThirtyOnePixels)
{
    EXPECT_EQ (layout::fxRowStateLabelWidth (74), 31);
    EXPECT_EQ (layout::fxRowStateLabelWidth (14), 14) << "a 40-pixel row gives the label its whole text area";
    EXPECT_EQ (layout::fxRowStateLabelWidth (0), 0);
}

TEST (ControlLayout, ComboArrowZoneIsClampedBetweenTwentyTwoAndThirtyTwo)
{
    EXPECT_FLOAT_EQ (layout::comboArrowZoneWidth (20), 22.0f);
    EXPECT_FLOAT_EQ (layout::comboArrowZoneWidth (30), 27.6f);
    EXPECT_FLOAT_EQ (layout::comboArrowZoneWidth (40), 32.0f);
    EXPECT_FLOAT_EQ (layout::comboArrowZoneWidth (0), 22.0f);
}

TEST (ControlLayout, ComboTextSitsLeftOfTheArrowZone)
{
    // The text ends 4 pixels before the arrow zone: 200 - 22 - 4 = 174, which is 6 + 168 and also
    // 10 + 164.
    EXPECT_EQ (layout::comboTextBounds (200, 20, false), R (6, 1, 168, 18));
    EXPECT_EQ (layout::comboTextBounds (200, 20, true), R (10, 1, 164, 18)) << "the page selector's wider inset";
    EXPECT_EQ (layout::comboTextBounds (200, 40, false), R (6, 1, 158, 38));
    EXPECT_EQ (layout::comboTextBounds (30, 2, false), R (6, 1, 0, 0)) << "too small for any text";
}

TEST (ControlLayout, LabelLinesAreWholeMultiplesOfTheLineHeight)
{
    EXPECT_EQ (layout::labelLineCount (40, 11.5f), 3) << "40 / (1.15 x 11.5) = 3.02";
    EXPECT_EQ (layout::labelLineCount (27, 11.5f), 2);
    EXPECT_EQ (layout::labelLineCount (10, 11.5f), 1) << "lower than its font still gets one line";
    EXPECT_EQ (layout::labelLineCount (40, 0.0f), 1);
}

TEST (ControlLayout, ToggleBoxIsCentredInItsColumnWithTheCaptionBeside)
{
    EXPECT_EQ (layout::toggleBox ({ 0, 0, 120, 24 }), juce::Rectangle<float> (4.5f, 4.0f, 16.0f, 16.0f));
    // The box keeps its 16 pixels in an 11-pixel column, so it starts at -2, left of the control.
    EXPECT_EQ (layout::toggleBox ({ 0, 0, 12, 24 }).getX(), 0.5f + (11.0f - 16.0f) / 2.0f) << "a narrow column";
    EXPECT_EQ (layout::toggleTextArea ({ 0, 0, 120, 24 }), R (26, 0, 91, 23));
    EXPECT_EQ (layout::toggleTextArea ({ 0, 0, 20, 24 }).getWidth(), 0);
}

TEST (ControlLayout, PopupTextColumnLeavesRoomForTickArrowAndShortcut)
{
    const R item{ 0, 0, 200, 28 };
    // The column ends at 191 with or without an icon; a 7-pixel arrow takes 7 from it, a 30-pixel
    // shortcut 42.
    EXPECT_EQ (layout::popupItemTextColumn (item, false, 0, 0), R (26, 1, 165, 26));
    EXPECT_EQ (layout::popupItemTextColumn (item, false, 7, 0), R (26, 1, 158, 26));
    EXPECT_EQ (layout::popupItemTextColumn (item, false, 0, 30), R (26, 1, 123, 26));
    EXPECT_EQ (layout::popupItemTextColumn (item, true, 0, 0), R (36, 1, 155, 26)) << "an icon is half as wide again";
    EXPECT_EQ (layout::popupItemTextColumn ({ 0, 0, 12, 28 }, false, 7, 30).getWidth(), 0);
    EXPECT_FLOAT_EQ (layout::popupItemFontHeight (item, 12.0f), 12.0f);
    EXPECT_FLOAT_EQ (layout::popupItemFontHeight ({ 0, 0, 200, 14 }, 12.0f), 12.0f / 1.3f);
}
} // namespace
