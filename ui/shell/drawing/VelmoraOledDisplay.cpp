#include "ui/shell/drawing/VelmoraOledDisplay.h"

#include "ui/shell/drawing/WaveLayers.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include <cmath>

namespace
{
using P = velmor::ui::ThemePalette;

constexpr double figureTimeOffset = 5.2; // seconds: the figure's first frame is an open, settled one
constexpr int horizontal = 0;
constexpr int softDensity = 1, softMode = 1;   // the layers only, few of them
constexpr int sharpDensity = 2, sharpMode = 2; // the front lines only
} // namespace

VelmoraOledDisplay::VelmoraOledDisplay()
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}

void VelmoraOledDisplay::setLevel (float newLevel)
{
    level = std::isfinite (newLevel) ? juce::jlimit (0.0f, 1.0f, newLevel) : 0.0f;
}

void VelmoraOledDisplay::setPhase (float newPhase)
{
    if (std::isfinite (newPhase))
        phase = newPhase;
}

void VelmoraOledDisplay::advance (float targetLevel, double nowSeconds, int visualQuality)
{
    constexpr float easing = 0.12f;     // share of the distance to the target closed per refresh
    constexpr double longestStep = 0.1; // seconds: a stalled timer does not make the figure jump
    constexpr float loudnessSpeedUp = 3.0f;
    const auto target = std::isfinite (targetLevel) ? juce::jlimit (0.0f, 1.0f, targetLevel) : 0.0f;
    if (visualQuality <= 0)
        level = 0.0f;
    else
    {
        level += (target - level) * easing;
        if (lastRefreshSeconds > 0.0)
            phase += (float) juce::jlimit (0.0, longestStep, nowSeconds - lastRefreshSeconds) *
                     (loudnessSpeedUp * level + 1.0f);
    }
    lastRefreshSeconds = nowSeconds;
    repaint();
}

void VelmoraOledDisplay::paint (juce::Graphics& g)
{
    const auto* lf = dynamic_cast<const VelmoraLookAndFeel*> (&getLookAndFeel());
    if (lf == nullptr)
        return;
    const auto& palette = lf->getPalette();
    const auto halfWidth = juce::jmax (getWidth() / 2, 1), halfHeight = juce::jmax (getHeight() / 2, 1);
    if (!cache.isValid() || cache.getWidth() != halfWidth || cache.getHeight() != halfHeight)
    {
        cache = juce::Image (juce::Image::ARGB, halfWidth, halfHeight, true, juce::SoftwareImageType());
        cachedLevel = -1.0f;
    }
    const auto time = (double) phase + figureTimeOffset;
    if (cachedLevel != level || cachedPhase != phase || palette.colour (P::accent4) != cachedAccent4 ||
        palette.colour (P::accent7) != cachedAccent7)
    {
        cache.clear (cache.getBounds());
        juce::Graphics cg (cache);
        velmor::ui::drawWaveLayers (
            cg, cache.getBounds().toFloat(), time, palette, horizontal, softDensity, softMode, level);
        cachedLevel = level;
        cachedPhase = phase;
        cachedAccent4 = palette.colour (P::accent4);
        cachedAccent7 = palette.colour (P::accent7);
        ++imageRedraws;
    }
    g.drawImage (cache, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
    velmor::ui::drawWaveLayers (
        g, getLocalBounds().toFloat(), time, palette, horizontal, sharpDensity, sharpMode, level);
}
