#include "ui/shell/lookandfeel/ThemePalette.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmor::ui;
using P = ThemePalette;

TEST (ThemePalette, OutOfRangeIndexesGiveTheFirstSkin)
{
    for (int index : { -1, 15, 1000 })
        EXPECT_EQ (themePalette (index).id, "spectral") << index;
    EXPECT_EQ (sanitizeSkinIndex (-3), 0);
    EXPECT_EQ (sanitizeSkinIndex (15), 0);
    EXPECT_EQ (sanitizeSkinIndex (14), 14);
}

TEST (ThemePalette, LightAndDarkTableSkinsDeriveTrackAndShadow)
{
    const auto light = themePalette (5);
    EXPECT_EQ (light.colour (P::track), juce::Colour (0xff9ba4a9));
    EXPECT_NEAR (light.shadow.getFloatAlpha(), 0.16f, 0.01f);
    const auto dark = themePalette (4);
    EXPECT_EQ (dark.colour (P::track), dark.colour (P::outline));
    EXPECT_NEAR (dark.shadow.getFloatAlpha(), 0.65f, 0.01f);
}

TEST (ThemePalette, SkinTwelveOverridesOutlineButKeepsTrack)
{
    const auto p = themePalette (12);
    EXPECT_EQ (p.colour (P::outline), juce::Colour (0xff46474d));
    EXPECT_NE (p.colour (P::track), p.colour (P::outline));
    EXPECT_EQ (p.colour (P::track), juce::Colour (0xffdec89b).interpolatedWith (juce::Colour (0xff1b1d22), 0.68f));
}

TEST (ThemePalette, ProtytypeIsSpectralWithThreeAccentsReplaced)
{
    const auto base = themePalette (0);
    const auto p = themePalette (14);
    EXPECT_EQ (p.colour (P::accent), juce::Colour (0xff19e8ff));
    EXPECT_EQ (p.colour (P::background), base.colour (P::background));
    EXPECT_EQ (p.colour (P::accent2), base.colour (P::accent2));
}

TEST (ThemePalette, AccentRolesAndRepeatability)
{
    const auto p = themePalette (0);
    EXPECT_EQ (paletteAccentColour (p, 3), p.colour (P::accent3));
    EXPECT_EQ (paletteAccentColour (p, 13), p.colour (P::accent));
    EXPECT_EQ (paletteAccentColour (p, -1), p.colour (P::accent));
    EXPECT_TRUE (themePalette (7) == themePalette (7));
    EXPECT_EQ (themeDisplayNames().size(), numSkins);
}
} // namespace
