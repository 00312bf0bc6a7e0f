/*
 * Checks the colour tables of the skins and the colour ramps against literal values and against
 * the same blends worked out anew. Single tests pin down index fallback, overrides and defaults.
 * Then skinRows builds an expected row for each skin, with tableSkin deriving the blended colours,
 * and SkinTableTest compares each row with the palette of that index. A second parameterised suite
 * walks the spectrum ramp, including positions outside 0 to 1. The last tests cover colours that
 * move with a phase in seconds and compare them with the ramp or with blends of fixed colours.
 */
#include "ui/shell/lookandfeel/ThemePalette.h"
#include "ui/shell/lookandfeel/ColourRamps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace velmor::ui;
using P = ThemePalette;

// Gives the colour as hex digits with alpha, so a failed comparison prints readable ARGB text and
// a difference in alpha alone still counts.
std::string hex (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}

// The proportion weighs the second colour: 0 gives a, 1 gives b, and 0.2 is four fifths a.
// Swapping the colours without turning the proportion round gives another result.
juce::Colour mix (juce::uint32 a, juce::uint32 b, float proportionOfB)
{
    return juce::Colour (a).interpolatedWith (juce::Colour (b), proportionOfB);
}

TEST (ThemePalette, OutOfRangeIndexesGiveTheFirstSkin)
{
    // Both sides of the valid range are tried; 15 is the first index past the last skin. The
    // fallback is index 0 and not the nearest valid index, so 15 does not become 14.
    for (int index : { -1, 15, 1000 })
        EXPECT_EQ (themePalette (index).id, "spectral") << index;
    EXPECT_EQ (sanitizeSkinIndex (-3), 0);
    EXPECT_EQ (sanitizeSkinIndex (15), 0);
    EXPECT_EQ (sanitizeSkinIndex (14), 14);
}

TEST (ThemePalette, LightAndDarkTableSkinsDeriveTrackAndShadow)
{
    const auto light = themePalette (5);
    // A light skin has a fixed track colour that does not come from its outline, while the dark
    // skin below reuses its outline.
    EXPECT_EQ (light.colour (P::track), juce::Colour (0xff9ba4a9));
    // The tolerance leaves room for an alpha kept in eight bits: 0.16 becomes 41 / 255, about
    // 0.161.
    EXPECT_NEAR (light.shadow.getFloatAlpha(), 0.16f, 0.01f);
    const auto dark = themePalette (4);
    EXPECT_EQ (dark.colour (P::track), dark.colour (P::outline));
    EXPECT_NEAR (dark.shadow.getFloatAlpha(), 0.65f, 0.01f);
}

TEST (ThemePalette, SkinTwelveOverridesOutlineButKeepsTrack)
{
    // The track is the accent moved 68 percent towards the panel, not a copy of the replaced
    // outline. In red that is 222 * 0.32 + 27 * 0.68, about 89, against 70 (0x46) in the outline.
    // Taking the track from the outline after its override would fail here.
    const auto p = themePalette (12);
    EXPECT_EQ (p.colour (P::outline), juce::Colour (0xff46474d));
    EXPECT_NE (p.colour (P::track), p.colour (P::outline));
    EXPECT_EQ (p.colour (P::track), juce::Colour (0xffdec89b).interpolatedWith (juce::Colour (0xff1b1d22), 0.68f));
}

TEST (ThemePalette, ProtytypeIsSpectralWithThreeAccentsReplaced)
{
    // Background and accent2 stand for the slots that must stay as in skin 0. Comparing them with
    // the live base palette keeps the test valid when the colours of skin 0 change.
    const auto base = themePalette (0);
    const auto p = themePalette (14);
    EXPECT_EQ (p.colour (P::accent), juce::Colour (0xff19e8ff));
    EXPECT_EQ (p.colour (P::accent1), juce::Colour (0xffce60ff));
    EXPECT_EQ (p.colour (P::outlineAccent), juce::Colour (0xff43d1ff));
    EXPECT_EQ (p.colour (P::background), base.colour (P::background));
    EXPECT_EQ (p.colour (P::accent2), base.colour (P::accent2));
}

TEST (ThemePalette, AccentRolesAndRepeatability)
{
    const auto p = themePalette (0);
    EXPECT_EQ (paletteAccentColour (p, 3), p.colour (P::accent3));
    // 13 and -1 both give the main accent, so even a negative role yields a colour.
    EXPECT_EQ (paletteAccentColour (p, 13), p.colour (P::accent));
    EXPECT_EQ (paletteAccentColour (p, -1), p.colour (P::accent));
    // Roles 8 and 9 are blends: role 8 lies 67 percent of the way to its second colour, role 9
    // only 30 percent.
    EXPECT_EQ (paletteAccentColour (p, 8), mix (0xff45acff, 0xff52da97, 0.67f));
    EXPECT_EQ (paletteAccentColour (p, 9), mix (0xff9770ff, 0xffedf8fc, 0.3f));
    // The two sides come from separate calls, so a palette that depended on anything besides the
    // index could differ here.
    EXPECT_TRUE (themePalette (7) == themePalette (7));
    EXPECT_EQ (themeDisplayNames().size(), numSkins);
}

TEST (ThemePalette, DefaultPaletteIsTransparentWithTheFirstSkinsKnobAndMeterSettings)
{
    // A default palette has no id and zero ARGB in each slot, yet knobTop and the last decor
    // colour are already set. Code that starts from one has to fill in the slots itself.
    const ThemePalette p;
    EXPECT_TRUE (p.id.isEmpty());
    for (const auto& c : p.colours)
        EXPECT_EQ (c.getARGB(), 0u);
    EXPECT_EQ (p.shadow.getARGB(), 0u);
    EXPECT_EQ (p.knobTop, juce::Colour (0xff223746));
    EXPECT_EQ (p.decorColours[3], juce::Colour (0xffff5268));
}

/** Sampled slots of one skin, with the derived ones written from the source
    colours they come from. */
struct SkinRow
{
    // Rows are filled by position, so a new or moved field needs the same change in tableSkin and
    // in the rows written out in skinRows.
    int index;
    const char* id;
    const char* displayName;
    juce::Colour background, panel, outline, outlineAccent, accent, accent3, track, backdropTint;
    // Compared with the alpha of the palette's shadow colour. It is a separate number from
    // cardShadowAlpha: a dark table skin has 0.65 here and 0.7 there.
    float shadowAlpha; // alpha of the drop-shadow colour
    int knobStyle;
    float glowStrength;
    float cardShadowAlpha; // the palette's shadowAlpha field
    bool decorFlag;
    juce::Colour lastDecor;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SkinRow. Failure messages then name the skin instead of dumping the bytes of the row.
void PrintTo (const SkinRow& row, std::ostream* os)
{
    *os << row.index << " " << row.id;
}

/** A table skin from its background, panel and accent source colours (t0, t1,
    t7); a light skin's outline comes from its secondary text colour (t5). */
SkinRow tableSkin (int index,
                   const char* id,
                   const char* name,
                   juce::uint32 t0,
                   juce::uint32 t1,
                   juce::uint32 t7,
                   int knobStyle,
                   float glow,
                   bool decorFlag,
                   juce::uint32 lightT5 = 0)
{
    // Zero stands for "no secondary text colour given" and so for a dark skin; an opaque colour is
    // never zero.
    const bool light = lightT5 != 0;
    // A dark outline is the accent moved 68 percent towards the panel; a light one is the
    // secondary text moved 60 percent. For Gold the red channel is 232 * 0.32 + 34 * 0.68, about
    // 97.
    const auto outline = light ? mix (lightT5, t1, 0.6f) : mix (t7, t1, 0.68f);
    // The outline value serves as outline, as backdrop tint and, in dark skins, as track. Each
    // field holds its own copy, so a caller can change one afterwards without touching the others.
    return { index,
             id,
             name,
             juce::Colour (t0),
             juce::Colour (t1),
             outline,
             mix (t7, t1, 0.2f),
             juce::Colour (t7),
             juce::Colour (light ? 0xffa33139 : 0xffff8793),
             light ? juce::Colour (0xff9ba4a9) : outline,
             outline,
             light ? 0.16f : 0.65f,
             knobStyle,
             glow,
             light ? 0.12f : 0.7f,
             decorFlag,
             juce::Colour (light ? 0xffc32943 : 0xffff5268) };
}

std::vector<SkinRow> skinRows()
{
    using C = juce::Colour;
    // Atelier starts from the table formulas and then replaces four values. The track is left
    // alone and so keeps the blend made before the outline is changed.
    auto atelier = tableSkin (12, "vip", "Atelier", 0xff101114, 0xff1b1d22, 0xffdec89b, 9, 0.14f, false);
    atelier.outline = C (0xff46474d);
    atelier.outlineAccent = C (0xffb8a686);
    atelier.backdropTint = C (0xff373a41);
    atelier.cardShadowAlpha = 0.52f;
    // Spectral is written out in full because its outline, track and backdrop tint are three
    // different colours, which tableSkin would make equal for a dark skin.
    const SkinRow spectral{ 0,
                            "spectral",
                            "Spectral",
                            C (0xff040b13),
                            C (0xff0a141d),
                            C (0xff2e4e60),
                            C (0xff738fff),
                            C (0xff3c9df7),
                            C (0xffff76a6),
                            C (0xff1a4d63),
                            C (0xff143242),
                            0xa0 / 255.0f,
                            0,
                            1.0f,
                            0.92f,
                            false,
                            C (0xffff5268) };
    // The last skin is the first with three accent colours replaced; two of them are sampled here.
    auto protytype = spectral;
    // The copy also carries the index, id and display name of skin 0, so these must be replaced:
    // the index picks the palette to compare, and the id becomes a test name, which has to be
    // unique in the suite.
    protytype.index = 14;
    protytype.id = "protytype";
    protytype.displayName = "Protytype";
    protytype.outlineAccent = C (0xff43d1ff);
    protytype.accent = C (0xff19e8ff);
    return {
        spectral,
        { 1,
          "graphite",
          "Graphite",
          C (0xff131313),
          C (0xff202020),
          C (0xff484848),
          C (0xff777777),
          C (0xffe0e0e0),
          C (0xffcacaca),
          C (0xff4c4c4c),
          C (0xff373737),
          0x78 / 255.0f,
          0,
          1.0f,
          0.92f,
          false,
          C (0xffffffff) },
        tableSkin (2, "synthwave", "Neon Violet", 0xff10081d, 0xff1c1032, 0xfff576de, 1, 1.35f, false),
        tableSkin (3, "classic", "Classic", 0xffe6dfd0, 0xffeee9df, 0xff255d85, 2, 0.12f, true, 0xff4e5356),
        tableSkin (4, "gold", "Gold", 0xff120f0b, 0xff221b13, 0xffe8c06c, 3, 0.35f, false),
        tableSkin (5, "premium", "Pearl", 0xffe9edf0, 0xfff3f5f7, 0xff086d7a, 4, 0.2f, false, 0xff46576a),
        tableSkin (6, "ultimate", "Ultimate", 0xff050b10, 0xff0c1720, 0xff8edcff, 5, 0.3f, true),
        tableSkin (7, "red", "Red", 0xff16080e, 0xff251219, 0xffff7c89, 6, 0.6f, true),
        tableSkin (8, "green", "Green", 0xff06110e, 0xff10221b, 0xff80ef9c, 7, 0.5f, true),
        tableSkin (9, "yellow", "Yellow", 0xff141309, 0xff252315, 0xffffe471, 4, 0.18f, true),
        tableSkin (10, "orange", "Orange", 0xff1c100b, 0xff2d1e14, 0xffffb477, 8, 0.28f, true),
        tableSkin (11, "pink", "Pink", 0xff190e19, 0xff2a192a, 0xffffa4dd, 4, 0.85f, false),
        atelier,
        { 13,
          "nightline",
          "Nightline",
          C (0xff100c1c),
          C (0xff1b1525),
          C (0xff4b3a55),
          C (0xff74586f),
          C (0xffe75da8),
          C (0xffff8f9b),
          C (0xff4b3a55),
          C (0xff3a2c43),
          0x70 / 255.0f,
          9,
          0.28f,
          0.44f,
          false,
          C (0xffff6f83) },
        protytype,
    };
}

class SkinTableTest : public ::testing::TestWithParam<SkinRow>
{
};

TEST_P (SkinTableTest, SampledAndDerivedSlotsMatchTheSkinsValues)
{
    const auto& row = GetParam();
    // The row's own index picks the palette, so the order of the rows does not matter.
    const auto p = themePalette (row.index);
    EXPECT_EQ (p.id, row.id);
    EXPECT_EQ (p.displayName, row.displayName);
    EXPECT_EQ (themeDisplayNames()[row.index], row.displayName);
    // Skins 3 and 5 are the rows that pass a lightT5 to tableSkin, so another light skin has to be
    // added in both places.
    EXPECT_EQ (isLightSkin (row.index), row.index == 3 || row.index == 5);
    EXPECT_EQ (hex (p.colour (P::background)), hex (row.background));
    EXPECT_EQ (hex (p.colour (P::panel)), hex (row.panel));
    EXPECT_EQ (hex (p.colour (P::outline)), hex (row.outline));
    EXPECT_EQ (hex (p.colour (P::outlineAccent)), hex (row.outlineAccent));
    EXPECT_EQ (hex (p.colour (P::accent)), hex (row.accent));
    EXPECT_EQ (hex (p.colour (P::accent3)), hex (row.accent3));
    EXPECT_EQ (hex (p.colour (P::track)), hex (row.track));
    EXPECT_EQ (hex (p.colour (P::backdropTint)), hex (row.backdropTint));
    // Half an 8-bit step is the largest error that rounding an alpha can cause: 0.65 * 255 is
    // 165.75, stored as 166, which is off by about 0.001.
    EXPECT_NEAR (p.shadow.getFloatAlpha(), row.shadowAlpha, 0.5f / 255.0f);
    // Raising the alpha to 1 leaves just the colour to compare, so the shadow must be black
    // whatever its strength.
    EXPECT_EQ (p.shadow.withAlpha (1.0f), juce::Colours::black);
    EXPECT_EQ (p.knobStyle, row.knobStyle);
    EXPECT_FLOAT_EQ (p.glowStrength, row.glowStrength);
    EXPECT_FLOAT_EQ (p.shadowAlpha, row.cardShadowAlpha);
    EXPECT_EQ (p.decorFlag, row.decorFlag);
    EXPECT_EQ (hex (p.decorColours[3]), hex (row.lastDecor));
}

// The id becomes the last part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (Skins,
                          SkinTableTest,
                          ::testing::ValuesIn (skinRows()),
                          [] (const auto& info) { return std::string (info.param.id); });

TEST (ThemePalette, TableSkinsTakeTheirStoredSlotsFromTheSourceColours)
{
    // Skin 4 (Gold): t1 is both the second background and the panel, t2 raised,
    // t3 the well, t4..t6 the three text colours, t8..t13 the accents but accent3.
    const auto p = themePalette (4);
    // SkinRow does not sample these slots, so for a dark skin a swap of two of them would pass the
    // table test and fail here.
    const std::array<std::pair<P::Slot, juce::uint32>, 12> expected{ {
        { P::backgroundAlt, 0xff221b13 },
        { P::raised, 0xff33291b },
        { P::well, 0xff100c08 },
        { P::text, 0xfffff2d8 },
        { P::textSecondary, 0xffd3c2a0 },
        { P::textMuted, 0xffa48f6b },
        { P::accent1, 0xffd8a184 },
        { P::accent2, 0xffcde0b0 },
        { P::accent4, 0xffaacddd },
        { P::accent5, 0xffb4d4a1 },
        { P::accent6, 0xffffd681 },
        { P::accent7, 0xffc3aedc },
    } };
    for (const auto& [slot, argb] : expected)
        EXPECT_EQ (hex (p.colour (slot)), hex (juce::Colour (argb))) << "slot " << (int) slot;
    EXPECT_EQ (hex (p.knobTop), hex (juce::Colour (0xffb29359)));
    EXPECT_EQ (hex (p.knobRim), hex (juce::Colour (0xfffff8da)));
    // This decor colour equals the accent t7 that skinRows passes for Gold.
    EXPECT_EQ (hex (p.decorColours[1]), hex (juce::Colour (0xffe8c06c)));
}

struct RampCase
{
    const char* name;
    // May lie outside 0 to 1 or be not a number; the expected colour is then one of the two ends
    // of the ramp.
    float position;
    juce::Colour expected;
};

class SpectrumRampTest : public ::testing::TestWithParam<RampCase>
{
};

TEST_P (SpectrumRampTest, GivesTheStopsAndBlendsBetweenThem)
{
    EXPECT_EQ (hex (spectrumColour (GetParam().position)), hex (GetParam().expected));
}

// The "half" case lies between the stops at 0.43 and 0.59, so its share of the second colour is
// 0.07 / 0.16, about 0.44. Positions past an end stay at that end, and not a number gives the
// start colour.
INSTANTIATE_TEST_SUITE_P (
    Positions,
    SpectrumRampTest,
    ::testing::Values (RampCase{ "below", -0.5f, juce::Colour (0xff25d2c6) },
                       RampCase{ "start", 0.0f, juce::Colour (0xff25d2c6) },
                       RampCase{ "second_stop", 0.24f, juce::Colour (0xff27dceb) },
                       RampCase{ "half", 0.5f, mix (0xff34d7f7, 0xff3c9df7, (0.5f - 0.43f) / 0.16f) },
                       RampCase{ "blue_stop", 0.59f, juce::Colour (0xff3c9df7) },
                       RampCase{ "between_violet_and_pink", 0.75f, mix (0xffbd7df0, 0xfff092c9, 0.5f) },
                       RampCase{ "end", 1.0f, juce::Colour (0xffffbc76) },
                       RampCase{ "above", 1.5f, juce::Colour (0xffffbc76) },
                       RampCase{ "not_a_number", std::nanf (""), juce::Colour (0xff25d2c6) }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (AnimatedAccent, BlendsBlueIntoVioletAcrossThePositionAndSwaysWithThePhase)
{
    // The blend runs from 0.04 to 0.96 across the positions, so neither end shows a pure colour,
    // and the sway of 0.018 fits in without leaving 0 to 1.
    EXPECT_EQ (hex (animatedAccentColour (0.0f, 0.0, false)), hex (mix (0xff4b86d1, 0xffa177cf, 0.04f)));
    EXPECT_EQ (hex (animatedAccentColour (1.0f, 0.0, false)), hex (mix (0xff4b86d1, 0xffa177cf, 0.96f)));
    // A quarter of the 48-second sway moves the blend by its full depth.
    EXPECT_EQ (hex (animatedAccentColour (0.5f, 12.0, false)), hex (mix (0xff4b86d1, 0xffa177cf, 0.5f + 0.018f)));
    EXPECT_EQ (hex (animatedAccentColour (0.5f, 48.0, false)), hex (animatedAccentColour (0.5f, 0.0, false)));
}

TEST (AnimatedAccent, SpectrumAccentTravelsAlongTheRampOnceIn42Seconds)
{
    EXPECT_EQ (hex (animatedAccentColour (0.5f, 0.0, true)), hex (spectrumColour (0.5f)));
    EXPECT_EQ (hex (animatedAccentColour (0.0f, 0.0, true)), hex (juce::Colour (0xff25d2c6)));
    // Half a period on, the start of a control shows the far end of the ramp.
    EXPECT_EQ (hex (animatedAccentColour (0.0f, 21.0, true)), hex (juce::Colour (0xffffbc76)));
    EXPECT_EQ (hex (animatedAccentColour (0.3f, 42.0, true)), hex (animatedAccentColour (0.3f, 0.0, true)));
}

// The expected blends fit the ease 3t^2 - 2t^3, where t is the share of a step: t = 0.5 gives 0.5,
// and t = 0.25 gives 0.1875 - 0.03125 = 0.15625.
TEST (AccentCycle, StartsLightCyanAndEasesThroughTheSpectrumStopsIn42Seconds)
{
    // Eight equal steps of 5.25 seconds fill the period, so a whole multiple of step lands on a
    // stop and a fraction lies between two.
    constexpr double period = 42.0, step = period / 8.0;
    EXPECT_EQ (hex (accentCycleColour (0.0)), hex (juce::Colour (0xff56d9ff)));
    EXPECT_EQ (hex (accentCycleColour (period)), hex (juce::Colour (0xff56d9ff)));
    EXPECT_EQ (hex (accentCycleColour (step)), hex (juce::Colour (0xff3c9df7)));
    EXPECT_EQ (hex (accentCycleColour (2.0 * step)), hex (spectrumColour (0.7f)));
    // Half-way between stops the eased blend is exactly half.
    EXPECT_EQ (hex (accentCycleColour (1.5 * step)),
               hex (juce::Colour (0xff3c9df7).interpolatedWith (spectrumColour (0.7f), 0.5f)));
    // The last stop closes the loop back to the first.
    EXPECT_EQ (hex (accentCycleColour (7.5 * step)),
               hex (spectrumColour (0.24f).interpolatedWith (juce::Colour (0xff56d9ff), 0.5f)));
    // A quarter of the way the ease is slower than linear.
    EXPECT_EQ (hex (accentCycleColour (1.25 * step)),
               hex (juce::Colour (0xff3c9df7).interpolatedWith (spectrumColour (0.7f), 0.15625f)));
}

TEST (AccentGradient, NineOpaqueStopsOfThePlainAnimatedAccentAcrossTheUnitSquare)
{
    // Phase 12 is the peak of the sway, so the middle stop blends at 0.518 instead of 0.5, and a
    // gradient that ignored the phase would fail.
    const auto gradient = accentGradientForPhase (12.0);
    // Asserted, since the loop below reads nine stops by index.
    ASSERT_EQ (gradient.getNumColours(), 9);
    EXPECT_FALSE (gradient.isRadial);
    EXPECT_EQ (gradient.point1, juce::Point<float> (0.0f, 0.5f));
    EXPECT_EQ (gradient.point2, juce::Point<float> (1.0f, 0.5f));
    for (int k = 0; k < 9; ++k)
    {
        // Eighths are exact in binary, so the positions need no wider tolerance.
        EXPECT_DOUBLE_EQ (gradient.getColourPosition (k), k / 8.0);
        EXPECT_EQ (hex (gradient.getColour (k)), hex (animatedAccentColour ((float) k / 8.0f, 12.0, false))) << k;
    }
}
} // namespace
