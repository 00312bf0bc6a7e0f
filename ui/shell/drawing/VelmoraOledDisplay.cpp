#include "ui/shell/drawing/VelmoraOledDisplay.h"

#include "ui/shell/drawing/WaveLayers.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include <cmath>
#include <vector>

namespace
{
using P = velmor::ui::ThemePalette;

constexpr double figureTimeOffset = 5.2; // seconds: the figure's first frame is an open, settled one
constexpr int horizontal = 0;
constexpr int softDensity = 1, softMode = 1;   // the layers only, few of them
constexpr int sharpDensity = 2, sharpMode = 2; // the front lines only

/** One axis of a bilinear stretch: for each target index the two source indices and
    the weight of the second, in 1/256, pixel centres aligned. */
struct StretchTap
{
    int first, second;
    juce::uint32 weight;
};

StretchTap stretchTap (int i, int targetSize, int sourceSize)
{
    constexpr float weightScale = 256.0f;
    const auto position = juce::jlimit (
        0.0f, (float) (sourceSize - 1), ((float) i + 0.5f) * (float) sourceSize / (float) targetSize - 0.5f);
    const auto first = (int) position;
    return { first, juce::jmin (first + 1, sourceSize - 1), (juce::uint32) ((position - (float) first) * weightScale) };
}

/** a + (b - a) x weight / 256 on two 8-bit channels held in the low bytes of 16-bit lanes. */
inline juce::uint32 lerpLanes (juce::uint32 a, juce::uint32 b, juce::uint32 weight)
{
    constexpr juce::uint32 lanes = 0x00ff00ffu;
    return (((a & lanes) * (256u - weight) + (b & lanes) * weight) >> 8) & lanes;
}

inline juce::uint32 lerpPixel (juce::uint32 a, juce::uint32 b, juce::uint32 weight)
{
    return lerpLanes (a, b, weight) | (lerpLanes (a >> 8, b >> 8, weight) << 8);
}

/** Stretches a premultiplied ARGB image over another with bilinear filtering: the
    smoothing JUCE's own stretched drawing gives, at a fraction of its cost for this
    one fixed job. */
void stretchBilinear (const juce::Image& source, juce::Image& target)
{
    std::vector<StretchTap> columns;
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (target, juce::Image::BitmapData::writeOnly);
    columns.resize ((size_t) to.width);
    for (int x = 0; x < to.width; ++x)
        columns[(size_t) x] = stretchTap (x, to.width, from.width);
    for (int y = 0; y < to.height; ++y)
    {
        const auto row = stretchTap (y, to.height, from.height);
        const auto* top = reinterpret_cast<const juce::uint32*> (from.getLinePointer (row.first));
        const auto* bottom = reinterpret_cast<const juce::uint32*> (from.getLinePointer (row.second));
        auto* out = reinterpret_cast<juce::uint32*> (to.getLinePointer (y));
        for (int x = 0; x < to.width; ++x)
        {
            const auto& c = columns[(size_t) x];
            out[x] = lerpPixel (lerpPixel (top[c.first], top[c.second], c.weight),
                                lerpPixel (bottom[c.first], bottom[c.second], c.weight),
                                row.weight);
        }
    }
}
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
    if (!cache.isValid() || cache.getWidth() != halfWidth || cache.getHeight() != halfHeight ||
        stretched.getBounds() != getLocalBounds())
    {
        cache = juce::Image (juce::Image::ARGB, halfWidth, halfHeight, true, juce::SoftwareImageType());
        stretched = juce::Image (juce::Image::ARGB,
                                 juce::jmax (getWidth(), 1),
                                 juce::jmax (getHeight(), 1),
                                 true,
                                 juce::SoftwareImageType());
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
        stretchBilinear (cache, stretched);
        cachedLevel = level;
        cachedPhase = phase;
        cachedAccent4 = palette.colour (P::accent4);
        cachedAccent7 = palette.colour (P::accent7);
        ++imageRedraws;
    }
    g.drawImageAt (stretched, 0, 0);
    velmor::ui::drawWaveLayers (
        g, getLocalBounds().toFloat(), time, palette, horizontal, sharpDensity, sharpMode, level);
}
