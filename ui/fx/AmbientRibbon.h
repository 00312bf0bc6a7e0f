#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor::ui
{
struct ThemePalette;
struct FxLiveRecord;

/** An FX picture's primary colour: the accent 18 % more saturated, 8 % towards white. */
juce::Colour fxPicturePrimary (juce::Colour accent);
/** Its secondary: the primary turned in hue (0.2 of a turn for hues strictly
    between 0.44 and 0.72, else 0.12), 22 % towards the palette's second accent. */
juce::Colour fxPictureSecondary (juce::Colour primary, juce::Colour secondAccent);

/** The moving backdrop behind an FX picture: a card tinted from the widget
    background towards a and b, translucent ribbons flowing across it (three
    at visual level 1, else five) and, while the record carries energy, a
    drifting glow and, above visual level 1, twelve sparks. Thickness widens
    the ribbons; focus (0..1 of the width) is where they swell and the glow
    drifts. Clipped to the area; an empty area draws nothing. A still record
    gives a still backdrop. Keeps no state; the caller's thread. */
void drawAmbientRibbon (juce::Graphics& g,
                        juce::Rectangle<float> area,
                        const ThemePalette& palette,
                        juce::Colour a,
                        juce::Colour b,
                        const FxLiveRecord& record,
                        float thickness,
                        float focus);
} // namespace velmor::ui
