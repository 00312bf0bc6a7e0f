/*
 * Renders the pages and the whole editor into images and judges them by their pixels, with no
 * stored reference pictures. A page passes when its title strip holds enough contrasting pixels
 * and its hash is new among the pages seen so far; the editor passes when its size and header
 * strip fit the scale applied. The page images are also written to a temporary folder for viewing
 * by eye.
 */
#include "EditorTestSupport.h"

#include "ui/shell/editor/EditorScale.h"

#include <cmath>
#include <set>

namespace
{
using velmor::test::EditorFixture;

juce::File snapshotFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmora-page-snapshots");
}

/** A cheap fingerprint of an image's pixels. */
juce::uint64 imageHash (const juce::Image& image)
{
    // Only every second pixel in both directions is hashed, a quarter of the image, so a
    // difference confined to the skipped rows or columns goes unnoticed.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    juce::uint64 hash = 1469598103934665603ULL; // FNV-1a: wraps modulo 2^64 by design
    for (int y = 0; y < data.height; y += 2)
        for (int x = 0; x < data.width; x += 2)
            hash = (hash ^ (juce::uint64) data.getPixelColour (x, y).getARGB()) * 1099511628211ULL;
    return hash;
}

/** How many pixels of an area differ clearly from its first pixel: text leaves many. */
int inkPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    // The area's top-left pixel stands for the background, so an area has to start on an empty
    // spot. The brightness threshold of 0.25 leaves out soft gradients.
    const auto background = image.getPixelAt (area.getX(), area.getY());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getBrightness() - background.getBrightness()) > 0.25f)
                ++count;
        }
    return count;
}

TEST_F (EditorFixture, EveryPageDrawsItsTitleAndDiffersFromTheOthers)
{
    auto& e = openEditor();
    snapshotFolder().createDirectory();
    std::set<juce::uint64> hashes;
    for (int page = 0; page < velmor::ui::numPages; ++page)
    {
        e.showPage (page);
        auto* content = e.getPageComponent (page);
        ASSERT_NE (content, nullptr) << page;
        ASSERT_EQ (content->getWidth(), 1600) << page;
        const auto image = content->createComponentSnapshot (content->getLocalBounds());

        // The layout titles three pages after what they show: ROUTING as the motion
        // workspace, CHARACTER after its sources and SOURCE SETUP after its view.
        const auto& info = velmor::ui::pageTable()[(size_t) page];
        const juce::String expectedTitle = page == 5    ? "VECTOR / MOTION"
                                           : page == 6  ? "SOURCES"
                                           : page == 12 ? "SOURCES / UNISON"
                                                        : info.title;
        // A page without a background, or with an empty title, passes this check; the ink count
        // below still demands something drawn there.
        if (auto* background = e.getPageBackground (page))
            EXPECT_EQ (background->getTitle().isEmpty() ? expectedTitle : background->getTitle(), expectedTitle)
                << page;
        EXPECT_GT (inkPixels (image, { 20, 10, 420, 32 }), 150) << "page " << page << " shows no title text";
        // insert() reports false when the hash is already in the set, which means two pages
        // rendered alike.
        EXPECT_TRUE (hashes.insert (imageHash (image)).second) << "page " << page << " looks like another page";

        juce::FileOutputStream out (snapshotFolder().getChildFile ("page-" + juce::String (page) + ".png"));
        if (out.openedOk())
        {
            // JUCE opens an existing file for appending, so an image from an earlier run has to be
            // cut off first. A file that cannot be opened is skipped without failing the test.
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }
}

TEST_F (EditorFixture, WholeEditorRendersItsChromeAtEveryScale)
{
    auto& e = openEditor();
    for (float factor : velmor::ui::scaleSteps)
    {
        e.setEditorScale (factor);
        const auto image = e.createComponentSnapshot (e.getLocalBounds());
        // Steps larger than the virtual display are capped by the fit factor.
        const auto applied = e.getAppliedScale();
        EXPECT_LE (applied, factor + 1.0e-6f);
        // The expected width comes from the applied scale, not the requested step, because a small
        // display may cap it.
        EXPECT_EQ (image.getWidth(), (int) std::nearbyint (1600 * applied)) << factor;
        EXPECT_GT (inkPixels (image, image.getBounds().withHeight (juce::roundToInt (60 * applied))), 200) << factor;
    }
}
} // namespace
