/*
 * Turns a skin number into a complete ThemePalette, built afresh on each call from constant
 * tables, so no state is shared between calls. themePalette chooses the route: a record with all
 * twenty slots is copied across, a shorter record has its remaining slots mixed or fixed by rule,
 * and skin 14 is skin 0 with a few values replaced. Skin numbers are tied to positions in the
 * table and to number tests in isLightSkin and fromTableSkin, so reordering skins means changing
 * all of these together. paletteAccentColour then reads a finished palette to answer for one
 * accent role.
 */
#include "ui/shell/lookandfeel/ThemePalette.h"

namespace velmor::ui
{
namespace
{
using Argb = juce::uint32;

// Skins 0, 1 and 13 are stored in full, colour slots 0..19 in slot order.
struct FullSkin
{
    // Records are filled by position, so the order of these fields must match the initialisers
    // below. Text is held as plain character pointers and colours as integers, which lets the
    // records be constexpr; the juce types are made when a palette is built.
    const char* id;
    const char* displayName;
    std::array<Argb, ThemePalette::numColourSlots> colours;
    // Colours are written as alpha, red, green, blue, and here the alpha matters: 0xa0000000 is
    // black at 160 of 255, about 63 % opaque. shadowAlpha is a separate number and is not derived
    // from it.
    Argb shadow;
    int knobStyle;
    Argb knobTop, knobBottom, knobRim;
    float glowStrength, shadowAlpha;
    std::array<Argb, 4> decor;
};

// Serves three cases: skin 0, the base that skin 14 modifies, and the fallback for an index out of
// range. A change here therefore shows in skin 14 too, except in the values it replaces.
constexpr FullSkin spectralSkin{ "spectral",
                                 "Spectral",
                                 { 0xff040b13, 0xff07121d, 0xff0a141d, 0xff121e29, 0xff030a11, 0xff2e4e60, 0xff738fff,
                                   0xffedf8fc, 0xffa8c0cc, 0xff647a88, 0xff3c9df7, 0xffbd7df0, 0xffffb647, 0xffff76a6,
                                   0xff45acff, 0xff52da97, 0xffffdd5c, 0xff9770ff, 0xff1a4d63, 0xff143242 },
                                 0xa0000000,
                                 0,
                                 0xff223746,
                                 0xff080f16,
                                 0xffedf8fc,
                                 1.0f,
                                 0.92f,
                                 { 0xff268cd3, 0xff35c7ed, 0xffca78ed, 0xffff5268 } };

constexpr FullSkin graphiteSkin{ "graphite",
                                 "Graphite",
                                 { 0xff131313, 0xff1a1a1a, 0xff202020, 0xff292929, 0xff181818, 0xff484848, 0xff777777,
                                   0xffeeeeee, 0xffafafaf, 0xff757575, 0xffe0e0e0, 0xffababab, 0xff838383, 0xffcacaca,
                                   0xffbebebe, 0xff979797, 0xffd6d6d6, 0xffa4a4a4, 0xff4c4c4c, 0xff373737 },
                                 0x78000000,
                                 0,
                                 0xff343434,
                                 0xff101010,
                                 0xffeeeeee,
                                 1.0f,
                                 0.92f,
                                 { 0xff757575, 0xffb8b8b8, 0xffdddddd, 0xffffffff } };

constexpr FullSkin nightlineSkin{ "nightline",
                                  "Nightline",
                                  { 0xff100c1c, 0xff171121, 0xff1b1525, 0xff2a2135, 0xff0d0914, 0xff4b3a55, 0xff74586f,
                                    0xfff3edf5, 0xffbdb0c5, 0xff8b7c9b, 0xffe75da8, 0xffaf95dd, 0xfff4bb71, 0xffff8f9b,
                                    0xff58bddb, 0xff82c4b3, 0xffe7cf8b, 0xffb69bdd, 0xff4b3a55, 0xff3a2c43 },
                                  0x70000000,
                                  9,
                                  0xff3c3046,
                                  0xff17111f,
                                  0xfff3edf5,
                                  0.28f,
                                  0.44f,
                                  { 0xff3d8ba6, 0xff58bddb, 0xfff4bb71, 0xffff6f83 } };

// Skins 2..12: fourteen source colours each, then knob and meter settings.
struct TableSkin
{
    const char* id;
    const char* displayName;
    // Source colours are not in slot order. Entries 0 to 3 feed the surfaces, 4 to 6 the texts, 7
    // to 9 slots 10 to 12, and 10 to 13 slots 14 to 17; fromTableSkin does the mapping.
    std::array<Argb, 14> t;
    int knobStyle;
    Argb knobTop, knobBottom, knobRim;
    float glowStrength;
    bool decorFlag;
    std::array<Argb, 3> decor;
};

// An entry's position plus 2 is its skin number, so "synthwave" is skin 2 and "vip" is skin 12.
// Inserting an entry in the middle would renumber those after it and move the light-skin and skin
// 12 rules onto the wrong entries.
constexpr std::array<TableSkin, 11> tableSkins{ {
    { "synthwave",
      "Neon Violet",
      { 0xff10081d,
        0xff1c1032,
        0xff302044,
        0xff0d0718,
        0xfff9edff,
        0xffcbb6dc,
        0xff9682ac,
        0xfff576de,
        0xff9f95ff,
        0xffffc57b,
        0xff53daed,
        0xff7ce1ba,
        0xffffde8a,
        0xffc496ff },
      1,
      0xff362151,
      0xff10091f,
      0xffffe9fb,
      1.35f,
      false,
      { 0xff8d5ae8, 0xfff576de, 0xffffd28a } },
    { "classic",
      "Classic",
      { 0xffe6dfd0,
        0xffeee9df,
        0xfffaf5eb,
        0xffddd6c8,
        0xff272c32,
        0xff4e5356,
        0xff6e706e,
        0xff255d85,
        0xff805885,
        0xff925d25,
        0xff306ea3,
        0xff38715c,
        0xff86651c,
        0xff6b558c },
      2,
      0xff434c56,
      0xff141d27,
      0xfffff3dd,
      0.12f,
      true,
      { 0xff255d85, 0xff28796d, 0xff9b6e13 } },
    { "gold",
      "Gold",
      { 0xff120f0b,
        0xff221b13,
        0xff33291b,
        0xff100c08,
        0xfffff2d8,
        0xffd3c2a0,
        0xffa48f6b,
        0xffe8c06c,
        0xffd8a184,
        0xffcde0b0,
        0xffaacddd,
        0xffb4d4a1,
        0xffffd681,
        0xffc3aedc },
      3,
      0xffb29359,
      0xff332516,
      0xfffff8da,
      0.35f,
      false,
      { 0xff947143, 0xffe8c06c, 0xffffedb4 } },
    { "premium",
      "Pearl",
      { 0xffe9edf0,
        0xfff3f5f7,
        0xffffffff,
        0xffdfe5e9,
        0xff202b38,
        0xff46576a,
        0xff667585,
        0xff086d7a,
        0xff655397,
        0xff856428,
        0xff245c9a,
        0xff22725b,
        0xff80671d,
        0xff655397 },
      4,
      0xff536575,
      0xff1d2e3b,
      0xffe4fdff,
      0.2f,
      false,
      { 0xff246ba1, 0xff08796f, 0xff8c681b } },
    { "ultimate",
      "Ultimate",
      { 0xff050b10,
        0xff0c1720,
        0xff172633,
        0xff04090e,
        0xffe6f6ff,
        0xffa9c2d1,
        0xff7b96aa,
        0xff8edcff,
        0xffb4b9ff,
        0xffa8e9d1,
        0xff73baf4,
        0xff8dd7b7,
        0xffe8da9f,
        0xffc5aaf5 },
      5,
      0xff263f51,
      0xff0a111c,
      0xffe2f8ff,
      0.3f,
      true,
      { 0xff3e90c3, 0xff8edcff, 0xffb8b6ff } },
    { "red",
      "Red",
      { 0xff16080e,
        0xff251219,
        0xff3a202a,
        0xff10070c,
        0xffffedf1,
        0xffd9b5bf,
        0xffa7808e,
        0xffff7c89,
        0xffd2a1f5,
        0xffffcb8b,
        0xff9dbeec,
        0xffa1d9b7,
        0xffffd68a,
        0xffcb9ee8 },
      6,
      0xff522a35,
      0xff1d0b14,
      0xfffff1ee,
      0.6f,
      true,
      { 0xffab436a, 0xffff929c, 0xffffd58d } },
    { "green",
      "Green",
      { 0xff06110e,
        0xff10221b,
        0xff1b3428,
        0xff040c08,
        0xffe6ffef,
        0xffb0d6c0,
        0xff7da890,
        0xff80ef9c,
        0xff75d8d0,
        0xffe3d780,
        0xff8bbfeb,
        0xff87e6b0,
        0xffe6eb8c,
        0xffc4b0ec },
      7,
      0xff224431,
      0xff07190e,
      0xffc8ffd5,
      0.5f,
      true,
      { 0xff369269, 0xff80ef9c, 0xffe6eb8c } },
    { "yellow",
      "Yellow",
      { 0xff141309,
        0xff252315,
        0xff393521,
        0xff0e0d06,
        0xfffffbdc,
        0xffd9d1a1,
        0xffa59c67,
        0xffffe471,
        0xffbad796,
        0xffe9b297,
        0xffa2c9e7,
        0xffb0dfa4,
        0xffffe993,
        0xffd0b7ef },
      4,
      0xff4b4530,
      0xff19160c,
      0xfffff3b0,
      0.18f,
      true,
      { 0xff8c803b, 0xffffe471, 0xffffb967 } },
    { "orange",
      "Orange",
      { 0xff1c100b,
        0xff2d1e14,
        0xff443124,
        0xff140b07,
        0xfffff0e1,
        0xffd8bda6,
        0xffaa886d,
        0xffffb477,
        0xffffd899,
        0xffd2b0a2,
        0xffa0c6cf,
        0xffb9d3a2,
        0xffffdf91,
        0xffc6b4e5 },
      8,
      0xff794a30,
      0xff241209,
      0xffffe7c1,
      0.28f,
      true,
      { 0xffab642f, 0xffffb477, 0xffffe19d } },
    { "pink",
      "Pink",
      { 0xff190e19,
        0xff2a192a,
        0xff3e2a3f,
        0xff120913,
        0xffffeff9,
        0xffd7b8d1,
        0xffa887a3,
        0xffffa4dd,
        0xffc0aeff,
        0xffffd0b4,
        0xff9dcff3,
        0xffb5e9ce,
        0xffffe3a2,
        0xffd3b5f6 },
      4,
      0xff684561,
      0xff261326,
      0xfffff0fb,
      0.85f,
      false,
      { 0xffa05dab, 0xffffa4dd, 0xffffd0b4 } },
    { "vip",
      "Atelier",
      { 0xff101114,
        0xff1b1d22,
        0xff2c2f36,
        0xff0b0c0f,
        0xfff5f0e7,
        0xffc2bdb4,
        0xff97938d,
        0xffdec89b,
        0xffaaa9ce,
        0xffd0a899,
        0xffa0becd,
        0xffaec4b0,
        0xffd7c58c,
        0xffbbb0cd },
      9,
      0xffa5a39d,
      0xff32363c,
      0xfff8e4b7,
      0.14f,
      false,
      { 0xff668fa8, 0xffb8cbd3, 0xffd9b887 } },
} };

// Copies a full record without deriving anything. decorFlag has no counterpart in FullSkin, so it
// keeps the palette's default of false.
ThemePalette fromFullSkin (const FullSkin& skin)
{
    ThemePalette p;
    p.id = skin.id;
    p.displayName = skin.displayName;
    for (size_t i = 0; i < p.colours.size(); ++i)
        p.colours[i] = juce::Colour (skin.colours[i]);
    p.shadow = juce::Colour (skin.shadow);
    p.knobStyle = skin.knobStyle;
    p.knobTop = juce::Colour (skin.knobTop);
    p.knobBottom = juce::Colour (skin.knobBottom);
    p.knobRim = juce::Colour (skin.knobRim);
    p.glowStrength = skin.glowStrength;
    p.shadowAlpha = skin.shadowAlpha;
    for (size_t i = 0; i < 4; ++i)
        p.decorColours[i] = juce::Colour (skin.decor[i]);
    return p;
}

// Expands a short record to twenty slots. The index must be 2..12, because it is turned into an
// array position unchecked; themePalette guarantees that range. The order of the assignments
// matters, since later slots are mixed or copied from earlier ones.
ThemePalette fromTableSkin (int index)
{
    const auto& record = tableSkins[(size_t) (index - 2)];
    const auto t = [&record] (int i) { return juce::Colour (record.t[(size_t) i]); };
    const bool light = isLightSkin (index);

    ThemePalette p;
    p.id = record.id;
    p.displayName = record.displayName;
    auto& c = p.colours;
    c[0] = t (0);
    c[1] = t (1);
    // Panel and backgroundAlt share one source colour, and slot 2 is also the colour that the
    // outlines below are mixed towards, so it must be set before them.
    c[2] = t (1);
    c[3] = t (2);
    c[4] = t (3);
    c[7] = t (4);
    c[8] = t (5);
    c[9] = t (6);
    c[10] = t (7);
    c[11] = t (8);
    c[12] = t (9);
    c[14] = t (10);
    c[15] = t (11);
    c[16] = t (12);
    c[17] = t (13);
    // The proportion says how far the mix moves towards the panel colour. A dark skin takes its
    // accent 68 % of the way: in skin 2, red 245 mixed with the panel's red 28 ends just under
    // 100, a dim tint of the accent. A light skin starts from its secondary text colour instead,
    // which gives a more neutral line.
    c[5] = light ? t (5).interpolatedWith (c[2], 0.6f) : t (7).interpolatedWith (c[2], 0.68f);
    c[6] = t (7).interpolatedWith (c[2], 0.2f);
    // The records carry no source for accent3, so all table skins share one of two fixed reds, the
    // darker one for light surfaces.
    c[13] = juce::Colour (light ? 0xffa33139 : 0xffff8793);
    // On dark skins the track copies the outline at this point. The later replacement of slot 5
    // for skin 12 does not reach it, so that skin's track keeps the mixed colour.
    c[18] = light ? juce::Colour (0xff9ba4a9) : c[5];
    p.shadow = juce::Colours::black.withAlpha (light ? 0.16f : 0.65f);
    c[19] = c[5];
    p.knobStyle = record.knobStyle;
    p.knobTop = juce::Colour (record.knobTop);
    p.knobBottom = juce::Colour (record.knobBottom);
    p.knobRim = juce::Colour (record.knobRim);
    p.glowStrength = record.glowStrength;
    p.decorFlag = record.decorFlag;
    for (size_t i = 0; i < 3; ++i)
        p.decorColours[i] = juce::Colour (record.decor[i]);
    p.shadowAlpha = light ? 0.12f : 0.7f;
    // Skin 12 replaces derived values, so this block has to come after they are computed; placed
    // earlier, the mixes and the general shadowAlpha would overwrite it.
    if (index == 12)
    {
        c[5] = juce::Colour (0xff46474d);
        c[6] = juce::Colour (0xffb8a686);
        c[19] = juce::Colour (0xff373a41);
        p.shadowAlpha = 0.52f;
    }
    // A table record holds three decor colours while the palette has four. The last one depends
    // only on whether the skin is light.
    p.decorColours[3] = juce::Colour (light ? 0xffc32943 : 0xffff5268);
    return p;
}
} // namespace

// Works on the number alone, so fromTableSkin can ask before a palette exists and the look and
// feel can ask without one. Both must get the same answer, or colours mixed for light surfaces
// would be paired with the dark skins' colour id rules.
bool isLightSkin (int skinIndex) noexcept
{
    // Classic and Pearl: dark text on light surfaces.
    return skinIndex == 3 || skinIndex == 5;
}

// Compares each field, with the floats compared exactly. That works for palettes of the same skin
// because they are built from the same constants by the same steps. A field added to ThemePalette
// must be added here too, or palettes that differ only in it would count as equal.
bool ThemePalette::operator== (const ThemePalette& o) const
{
    return id == o.id && displayName == o.displayName && colours == o.colours && shadow == o.shadow &&
           knobStyle == o.knobStyle && knobTop == o.knobTop && knobBottom == o.knobBottom && knobRim == o.knobRim &&
           glowStrength == o.glowStrength && shadowAlpha == o.shadowAlpha && decorFlag == o.decorFlag &&
           decorColours == o.decorColours;
}

ThemePalette themePalette (int skinIndex)
{
    if (skinIndex == 1)
        return fromFullSkin (graphiteSkin);
    if (skinIndex >= 2 && skinIndex <= 12)
        return fromTableSkin (skinIndex);
    if (skinIndex == 13)
        return fromFullSkin (nightlineSkin);
    // Reached by skin 0, skin 14 and any number out of range, such as -1 or 15, so the function
    // has a usable result for every int.
    auto palette = fromFullSkin (spectralSkin);
    if (skinIndex == 14)
    {
        // The id and the display name change along with three accent slots; knob, shadow, glow and
        // decor values stay those of skin 0.
        palette.id = "protytype";
        palette.displayName = "Protytype";
        palette.colours[ThemePalette::outlineAccent] = juce::Colour (0xff43d1ff);
        palette.colours[ThemePalette::accent] = juce::Colour (0xff19e8ff);
        palette.colours[ThemePalette::accent1] = juce::Colour (0xffce60ff);
    }
    return palette;
}

juce::StringArray themeDisplayNames()
{
    juce::StringArray names;
    // A name's position in the list equals its skin number, so a position picked from the list can
    // be passed straight to themePalette. Each name comes from a fully built palette, which keeps
    // the list in step with the skins.
    for (int index = 0; index < numSkins; ++index)
        names.add (themePalette (index).displayName);
    return names;
}

int sanitizeSkinIndex (int skinIndex) noexcept
{
    // Falls back to 0 just as themePalette does, so a stored number and the palette drawn for it
    // agree: 15 becomes 0, and 14 stays 14.
    return (skinIndex >= 0 && skinIndex < numSkins) ? skinIndex : 0;
}

juce::Colour paletteAccentColour (const ThemePalette& palette, int role)
{
    // Relies on accent1 to accent7 being consecutive in the Slot enum: role 3 gives slot 11 + 3 -
    // 1 = 13, which is accent3. Inserting a slot between them would shift the roles after it.
    if (role >= 1 && role <= 7)
        return palette.colours[(size_t) (ThemePalette::accent1 + role - 1)];
    // Roles 8 and 9 have no slot of their own and are mixed on request, so they follow the skin.
    // This one lies about two thirds of the way from accent4 to accent5.
    if (role == 8)
        return palette.colour (ThemePalette::accent4).interpolatedWith (palette.colour (ThemePalette::accent5), 0.67f);
    if (role == 9)
        return palette.colour (ThemePalette::accent7).interpolatedWith (palette.colour (ThemePalette::text), 0.3f);
    // Role 0 and any unknown role end here, so a component without a valid role still gets the
    // skin's main accent.
    return palette.colour (ThemePalette::accent);
}

} // namespace velmor::ui
