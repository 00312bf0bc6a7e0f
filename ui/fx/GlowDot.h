#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor::ui
{
/** A soft round glow at a point of an FX picture: the colour at the alpha
    (held to 0..1) at the centre, 0.56 of it at 24 % of the radius, 0.12 at
    66 % and nothing at the radius. Keeps no state; the caller's thread. */
void drawGlowDot (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float alpha);
} // namespace velmor::ui
