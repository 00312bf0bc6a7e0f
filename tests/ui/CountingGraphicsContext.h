#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace velmor::test
{
/** A graphics context that draws nothing and records what reaches it: every
    filled path (a stroke arrives as the fill of its outline) with its bounds and
    whether it was filled with a gradient, and the state saves and restores. Its
    clip is never empty, so drawing code runs all its steps. Message thread. */
class CountingGraphicsContext : public juce::LowLevelGraphicsContext
{
public:
    struct Fill
    {
        juce::Rectangle<float> bounds;
        bool gradient;
        juce::Colour colour;
    };

    std::vector<Fill> fills;
    int saves = 0, restores = 0, otherDrawing = 0;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override { transform = transform.translated ((float) o.x, (float) o.y); }
    void addTransform (const juce::AffineTransform& t) override { transform = t.followedBy (transform); }
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override { return { -100000, -100000, 200000, 200000 }; }
    bool isClipEmpty() const override { return false; }
    void saveState() override { ++saves; }
    void restoreState() override { ++restores; }
    void beginTransparencyLayer (float) override {}
    void endTransparencyLayer() override {}
    void setFill (const juce::FillType& f) override { fill = f; }
    void setOpacity (float) override {}
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>&, bool) override { ++otherDrawing; }
    void fillRect (const juce::Rectangle<float>&) override { ++otherDrawing; }
    void fillRectList (const juce::RectangleList<float>&) override { ++otherDrawing; }
    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        fills.push_back ({ path.getBoundsTransformed (t.followedBy (transform)), fill.isGradient(), fill.colour });
    }
    void drawImage (const juce::Image&, const juce::AffineTransform&) override { ++otherDrawing; }
    void drawLine (const juce::Line<float>&) override { ++otherDrawing; }
    void setFont (const juce::Font& f) override { font = f; }
    const juce::Font& getFont() override { return font; }
    void drawGlyph (int, const juce::AffineTransform&) override { ++otherDrawing; }

private:
    juce::FillType fill;
    juce::Font font;
    juce::AffineTransform transform;
};
} // namespace velmor::test
