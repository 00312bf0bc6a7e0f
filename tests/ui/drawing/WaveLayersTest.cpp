#include "../CountingGraphicsContext.h"

#include "ui/shell/drawing/WaveLayers.h"

#include <gtest/gtest.h>

#include <map>

// The wave figure, counted through a graphics context that records each fill:
// a stroke reaches the context as the fill of its outline.

namespace
{
using velmor::test::CountingGraphicsContext;
using P = velmor::ui::ThemePalette;

/** A palette whose three family colours differ, so fills can be told apart by family. */
P familyPalette()
{
    auto p = velmor::ui::themePalette (1);
    p.colours[(size_t) P::accent] = juce::Colour (0xffff0000);
    p.colours[(size_t) P::accent4] = juce::Colour (0xff0000ff);
    p.colours[(size_t) P::accent1] = juce::Colour (0xff00ff00);
    return p;
}

CountingGraphicsContext draw (juce::Rectangle<float> area, int density, int mode, float level = 0.5f, double time = 3.0)
{
    CountingGraphicsContext context;
    juce::Graphics g (context);
    velmor::ui::drawWaveLayers (g, area, time, familyPalette(), 0, density, mode, level);
    return context;
}

TEST (WaveLayers, EmptyAreaDrawsNothingAndLeavesTheStateAlone)
{
    for (const auto area : { juce::Rectangle<float> (0, 0, 0, 50),
                             juce::Rectangle<float> (0, 0, 50, 0),
                             juce::Rectangle<float> (0, 0, -5, 10) })
    {
        const auto context = draw (area, 1, 0);
        EXPECT_TRUE (context.fills.empty());
        EXPECT_EQ (context.saves, 0);
    }
}

TEST (WaveLayers, ModeTwoDrawsOneGradientFrontLinePerFamily)
{
    const auto context = draw ({ 0, 0, 300, 60 }, 2, 2);
    ASSERT_EQ (context.fills.size(), 3u);
    for (const auto& fill : context.fills)
        EXPECT_TRUE (fill.gradient);
    EXPECT_EQ (context.saves, context.restores);
}

TEST (WaveLayers, DensityOneModeOneDrawsTenLinesNineBandsAndFourGlowsPerFamily)
{
    // In a figure one pixel high the lines are nearly flat, so a fill's height tells
    // a band (the thin gap between two lines) from a thin stroke (1.1 to 2.6 wide)
    // and a glow stroke (7 and more).
    const auto context = draw ({ 0, 0, 1000, 1 }, 1, 1, 0.0f);
    struct Counts
    {
        int bands = 0, thin = 0, glows = 0;
    };
    std::map<juce::uint32, Counts> families;
    for (const auto& fill : context.fills)
    {
        ASSERT_FALSE (fill.gradient) << "no front line in mode 1";
        auto& counts = families[fill.colour.withAlpha ((juce::uint8) 255).getARGB()];
        const auto h = fill.bounds.getHeight();
        if (h < 1.0f)
            ++counts.bands;
        else if (h < 4.0f)
            ++counts.thin;
        else
            ++counts.glows;
    }
    ASSERT_EQ (families.size(), 3u);
    for (const auto& [colour, counts] : families)
    {
        EXPECT_EQ (counts.bands, 9) << juce::String::toHexString ((int) colour);
        EXPECT_EQ (counts.thin, 10);
        EXPECT_EQ (counts.glows, 4) << "layers 9, 6, 3 and 0";
    }
}

TEST (WaveLayers, LayerCountsFollowTheDensity)
{
    // Without the front line every layer strokes once thin, every third once more,
    // and every layer but the farthest fills a band: 3 x (N + ceil(N / 3) + N - 1).
    const auto expected = [] (int n) { return (size_t) (3 * (n + (n + 2) / 3 + n - 1)); };
    EXPECT_EQ (draw ({ 0, 0, 400, 80 }, 1, 1).fills.size(), expected (10));
    EXPECT_EQ (draw ({ 0, 0, 400, 80 }, 2, 1).fills.size(), expected (20));
    EXPECT_EQ (draw ({ 0, 0, 400, 80 }, 3, 1).fills.size(), expected (28));
    EXPECT_EQ (draw ({ 0, 0, 400, 80 }, 2, 0).fills.size(), expected (20) + 3) << "both: plus three front lines";
}

/** All fill bounds of a drawing, for comparing two drawings. */
std::vector<juce::Rectangle<float>> boundsOf (const CountingGraphicsContext& context)
{
    std::vector<juce::Rectangle<float>> bounds;
    for (const auto& fill : context.fills)
        bounds.push_back (fill.bounds);
    return bounds;
}

TEST (WaveLayers, LevelIsClampedToZeroToOne)
{
    const juce::Rectangle<float> area (0, 0, 400, 80);
    EXPECT_EQ (boundsOf (draw (area, 2, 0, 2.0f)), boundsOf (draw (area, 2, 0, 1.0f)));
    EXPECT_EQ (boundsOf (draw (area, 2, 0, -1.0f)), boundsOf (draw (area, 2, 0, 0.0f)));
    EXPECT_EQ (boundsOf (draw (area, 2, 0, std::numeric_limits<float>::quiet_NaN())),
               boundsOf (draw (area, 2, 0, 0.0f)));
    EXPECT_NE (boundsOf (draw (area, 2, 0, 1.0f)), boundsOf (draw (area, 2, 0, 0.0f))) << "a louder figure is taller";
}

TEST (WaveLayers, FrontLineEndsStayPutWhileTheFigureMoves)
{
    // The envelope pins both ends: the front line of family 0 starts and ends at the
    // same points whatever the time and level.
    const juce::Rectangle<float> area (10, 20, 400, 80);
    const auto a = draw (area, 2, 2, 0.0f, 1.0), b = draw (area, 2, 2, 1.0f, 7.5);
    ASSERT_EQ (a.fills.size(), 3u);
    ASSERT_EQ (b.fills.size(), 3u);
    // Horizontally the ends are 0.04 and 0.96 of the length, less half the 1.1 stroke.
    for (const auto* context : { &a, &b })
    {
        EXPECT_NEAR (context->fills[0].bounds.getX(), 10.0f + 16.0f - 0.55f, 0.2f);
        EXPECT_NEAR (context->fills[0].bounds.getRight(), 10.0f + 384.0f + 0.55f, 0.2f);
    }
    EXPECT_NE (a.fills[0].bounds.getHeight(), b.fills[0].bounds.getHeight()) << "the middle does move";
}
} // namespace
