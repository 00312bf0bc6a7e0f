/*
 * Turns drawn components into numbers that tests can compare. paintOver() renders a component into
 * an image, inkColumns() and inkBands() scan an area of such an image with isInk() as their shared
 * test, and colourDistance() compares two colours directly. The scans need the background that was
 * painted, since ink is defined by its contrast to it. No state is kept between calls, apart from
 * the PNG files that keepArtefact() writes.
 */
#include "PixelProbes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmor::test
{
namespace
{
constexpr float inkBrightnessStep = 0.25f; // anti-aliased edges of glyphs stay below this
}

// The absolute difference lets dark ink on light and light ink on dark both count. Hue plays no
// part: pure red on white is not ink, as both have full brightness.
bool isInk (juce::Colour pixel, juce::Colour background)
{
    return std::abs (pixel.getBrightness() - background.getBrightness()) > inkBrightnessStep;
}

// The end is exclusive, and gaps are not reported: ink in columns 3 and 7 alone gives 3 to 8.
juce::Range<int> inkColumns (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    int first = -1, last = -1;
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (isInk (image.getPixelAt (x, y), background))
            {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

// Counts the changes from an empty row to an inked one, so rows of empty, ink, ink, empty, ink
// make 2 bands.
int inkBands (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    int bands = 0;
    bool inBand = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        bool rowHasInk = false;
        for (int x = area.getX(); x < area.getRight() && !rowHasInk; ++x)
            rowHasInk = isInk (image.getPixelAt (x, y), background);
        if (rowHasInk && !inBand)
            ++bands;
        inBand = rowHasInk;
    }
    return bands;
}

float colourDistance (juce::Colour a, juce::Colour b)
{
    const auto d = [] (juce::uint8 p, juce::uint8 q) { return (float) p - (float) q; };
    const auto r = d (a.getRed(), b.getRed()), g = d (a.getGreen(), b.getGreen()), bl = d (a.getBlue(), b.getBlue());
    return std::sqrt (r * r + g * g + bl * bl);
}

juce::Image paintOver (juce::Component& component, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return image;
}

void keepArtefact (const juce::Image& image, const juce::String& folder, const juce::String& name)
{
    const auto directory = juce::File (VELMORA_TEST_ARTEFACT_DIR).getChildFile (folder);
    directory.createDirectory();
    const auto file = directory.getChildFile (name + ".png");
    // An existing file must go first, because FileOutputStream would append to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace velmor::test
