#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::test
{
/** Small readings of rendered pixels for the drawing tests. Message thread. */

/** A pixel that stands out from the background by its brightness. */
bool isInk (juce::Colour pixel, juce::Colour background);

/** The columns of an area that hold ink against a background, or an empty range. */
juce::Range<int> inkColumns (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background);

/** The number of separate bands of rows that hold ink: lines of text. */
int inkBands (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background);

/** The distance of two opaque colours in RGB, 0..441. */
float colourDistance (juce::Colour a, juce::Colour b);

/** A component painted whole (children included) over an opaque background. */
juce::Image paintOver (juce::Component& component, juce::Colour background);

/** Keeps an image as a PNG test artefact under a folder of the test-artefact directory. */
void keepArtefact (const juce::Image& image, const juce::String& folder, const juce::String& name);
} // namespace velmor::test
