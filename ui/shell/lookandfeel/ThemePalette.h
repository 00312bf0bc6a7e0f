#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmor::ui
{

/** The colours and knob settings of one skin. A plain value; painting code reads
    it from the editor's look and feel at paint time. */
struct ThemePalette
{
    static constexpr int numColourSlots = 20;

    enum Slot
    {
        background,
        backgroundAlt,
        panel,
        raised,
        well,
        outline,
        outlineAccent,
        text,
        textSecondary,
        textMuted,
        accent,
        accent1,
        accent2,
        accent3,
        accent4,
        accent5,
        accent6,
        accent7,
        track,
        backdropTint
    };

    juce::String id;
    juce::String displayName;
    std::array<juce::Colour, numColourSlots> colours{};
    juce::Colour shadow;
    int knobStyle = 0;
    juce::Colour knobTop{ 0xff223746 };
    juce::Colour knobBottom{ 0xff080f16 };
    juce::Colour knobRim{ 0xffedf8fc };
    float glowStrength = 1.0f;
    float shadowAlpha = 0.92f;
    bool decorFlag = false;
    std::array<juce::Colour, 4> decorColours{
        juce::Colour (0xff268cd3), juce::Colour (0xff35c7ed), juce::Colour (0xffca78ed), juce::Colour (0xffff5268)
    };

    juce::Colour colour (Slot slot) const noexcept { return colours[(size_t) slot]; }
    bool operator== (const ThemePalette& other) const;
};

static constexpr int numSkins = 15;

/** Builds the palette of a skin; indexes outside 0..14 give the first skin. Pure. */
ThemePalette themePalette (int skinIndex);
juce::StringArray themeDisplayNames();
/** True for the skins that draw dark text on light surfaces. */
bool isLightSkin (int skinIndex) noexcept;
/** The index when it is 0..14, else 0. */
int sanitizeSkinIndex (int skinIndex) noexcept;
juce::Colour paletteAccentColour (const ThemePalette& palette, int role);

} // namespace velmor::ui
