/*
 * Paints three families of wavy lines, each a stack of layers drawn from the farthest to the
 * nearest so that closer ones cover deeper ones. The mode and density numbers first become a layer
 * and segment count, and the area becomes a frame with an along and an across size. Each layer's
 * points come from sums of sines placed in that frame, and one path through them serves the band,
 * the strokes and the front line. The point list of the layer behind is carried over within a
 * family, because a band needs both edges. No state outlives a call, so equal arguments give an
 * equal picture.
 */
#include "ui/shell/drawing/WaveLayers.h"

#include <array>
#include <cmath>
#include <vector>

namespace velmor::ui
{
namespace
{
using P = ThemePalette;

constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

constexpr int numFamilies = 3;
constexpr float deepestLayer = 4.6f;    // depth of the farthest layer
constexpr float fadePerDepth = 3.8f;    // exp(-3.8 d / 4.6): the farthest layer keeps about 2 %
constexpr float timeRate = 0.66f;       // the figure's own clock against the caller's seconds
constexpr float loudnessLift = 0.32f;   // a full level raises the amplitude by a third
constexpr float alongAxisShare = 0.86f; // the amplitude never exceeds this share of the line's length
constexpr float waveAmplitudeShare = 0.224f;
constexpr float envelopeExponent = 0.77f; // pins the line at both ends, softly
// Close to a third of a full turn (2.094), so the three families are spread almost evenly around
// the phase.
constexpr float familyPhaseStep = 2.08f;

constexpr float bandAlpha = 0.014f;
constexpr float glowAlpha = 0.012f, glowWidth = 7.0f, glowWidthPerDepth = 0.45f;
constexpr float thinAlpha = 0.05f, thinWidth = 1.1f, thinWidthPerDepth = 0.32f;
constexpr int glowEveryLayers = 3;

constexpr float frontEndAlpha = 0.02f;
constexpr float frontFirstStop = 0.22f, frontSecondStop = 0.68f, frontSecondStopShare = 0.8f;

struct LayerCounts
{
    int layers;
    int segments;
};

// Densities below 1 fall through to the middle setting, 20 layers of 64 segments. The front line
// alone needs one layer, which then sits at depth 0.
LayerCounts countsFor (int density, WaveLayerMode mode)
{
    const auto segments = density == 1 ? 40 : 64;
    if (mode == WaveLayerMode::frontOnly)
        return { 1, segments };
    return { density == 1 ? 10 : (density > 2 ? 28 : 20), segments };
}

WaveLayerMode modeFrom (int mode)
{
    if (mode == 1)
        return WaveLayerMode::layersOnly;
    if (mode == 2)
        return WaveLayerMode::frontOnly;
    return WaveLayerMode::layersAndFront;
}

/** Where the figure sits: along-axis length and cross-axis size. */
struct Frame
{
    juce::Rectangle<float> area;
    bool vertical;
    float along, across;
};

// Maps u from 0 to 1 onto the line and adds the wave across it. With a height of 200, a vertical
// line runs from y 182 up to y 20. Both branches also raise deeper layers by a share of the area's
// height, about 3 % at depth 4.6; the envelope makes that lift zero at the two ends.
juce::Point<float> placePoint (const Frame& f, float u, float displacement, float depth, float envelope)
{
    const auto& a = f.area;
    if (f.vertical)
        return { a.getX() + a.getWidth() / 2.0f + displacement,
                 a.getY() + (0.91f - 0.81f * u) * f.along - 0.007f * depth * f.along * envelope };
    return { a.getX() + (0.04f + 0.92f * u) * f.along,
             a.getY() + a.getHeight() / 2.0f + displacement - 0.007f * depth * f.across * envelope };
}

// The gradient's end points are those of placePoint at u = 0 and u = 1 (0.91 and 0.10, or 0.04 and
// 0.96), so a change to one has to be made in the other. Family 0 peaks at alpha 0.55 and falls to
// 0.44 at the second stop.
juce::ColourGradient frontGradient (const Frame& f, juce::Colour colour, int family)
{
    const auto& a = f.area;
    const auto peak = family == 0 ? 0.55f : 0.29f;
    const auto start = f.vertical ? juce::Point<float> (a.getCentreX(), a.getY() + 0.91f * f.along)
                                  : juce::Point<float> (a.getX() + 0.04f * f.along, a.getCentreY());
    const auto end = f.vertical ? juce::Point<float> (a.getCentreX(), a.getY() + 0.10f * f.along)
                                : juce::Point<float> (a.getX() + 0.96f * f.along, a.getCentreY());
    juce::ColourGradient gradient (
        colour.withAlpha (frontEndAlpha), start, colour.withAlpha (frontEndAlpha), end, false);
    gradient.addColour (frontFirstStop, colour.withAlpha (peak));
    gradient.addColour (frontSecondStop, colour.withAlpha (frontSecondStopShare * peak));
    return gradient;
}

// Needs at least one point, since front() is read unconditionally. A line segment takes three
// floats in a JUCE path, a marker and two coordinates, hence the factor 3.
juce::Path pathThrough (const std::vector<juce::Point<float>>& points)
{
    juce::Path path;
    path.preallocateSpace ((int) points.size() * 3);
    path.startNewSubPath (points.front());
    for (size_t k = 1; k < points.size(); ++k)
        path.lineTo (points[k]);
    return path;
}
} // namespace

void drawWaveLayers (juce::Graphics& g,
                     juce::Rectangle<float> area,
                     double timeSeconds,
                     const ThemePalette& palette,
                     int orientation,
                     int density,
                     int modeNumber,
                     float level)
{
    // Written as a negated comparison so that a NaN width or height returns here as well.
    if (!(area.getWidth() > 0.0f) || !(area.getHeight() > 0.0f))
        return;
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (juce::Rectangle<int> (juce::roundToInt (area.getX()),
                                              juce::roundToInt (area.getY()),
                                              juce::roundToInt (area.getWidth()),
                                              juce::roundToInt (area.getHeight())));

    const bool vertical = orientation == 1;
    const Frame frame{
        area, vertical, vertical ? area.getHeight() : area.getWidth(), vertical ? area.getWidth() : area.getHeight()
    };
    // jlimit would let a NaN through, because each of its comparisons is false, and the NaN would
    // then reach every point.
    const auto lv = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
    // A level of 1 in a 400 by 100 horizontal area gives 1.32 * min (344, 100) = 132, and a wave
    // amplitude of about 29.6.
    const auto baseAmplitude = (1.0f + loudnessLift * lv) * juce::jmin (alongAxisShare * frame.along, frame.across);
    const auto amplitude = waveAmplitudeShare * baseAmplitude;
    const auto mode = modeFrom (modeNumber);
    const auto counts = countsFor (density, mode);
    const auto accent = palette.colour (P::accent);
    const std::array<juce::Colour, numFamilies> colours{ accent,
                                                         accent.interpolatedWith (palette.colour (P::accent4), 0.65f),
                                                         palette.colour (P::accent1) };
    const auto time = (float) timeSeconds;

    std::vector<juce::Point<float>> line ((size_t) counts.segments + 1), previous;
    for (int j = 0; j < numFamilies; ++j)
    {
        const auto colour = colours[(size_t) j];
        const auto family = (float) j;
        // Without this the first band of a family would join it to the front layer of the family
        // before.
        previous.clear();
        for (int i = counts.layers - 1; i >= 0; --i)
        {
            // The test avoids 0 / 0 when there is a single layer.
            const auto depth = counts.layers > 1 ? deepestLayer * (float) i / (float) (counts.layers - 1) : 0.0f;
            const auto fade = std::exp (-fadePerDepth * depth / deepestLayer);
            // A layer shows the motion the front layer had depth seconds earlier, so movement
            // appears to travel backwards through the stack, 4.6 seconds to the farthest layer.
            const auto tt = (time - depth) * timeRate;
            const auto breathing = std::sin (0.47f * tt);
            const auto layerAmplitude = (1.0f + 0.052f * depth) * amplitude;
            const auto phase = familyPhaseStep * family + 0.52f * tt;
            for (int k = 0; k <= counts.segments; ++k)
            {
                const auto u = (float) k / (float) counts.segments;
                // The float pi lies slightly above the true value, so the sine at u = 1 comes out
                // just below zero, and pow of a negative base with a fractional exponent is NaN.
                const auto e = std::pow (juce::jmax (std::sin (pi * u), 0.0f), envelopeExponent);
                const auto s1 = std::sin (twoPi * 2.15f * u + 0.72f * phase + 0.6f * family);
                const auto s2 = std::sin (twoPi * 1.16f * u - phase);
                const auto s3 = std::sin (0.29f * tt + 4.4f * u + family);
                // The slow drift of s3 has no envelope, so the ends of deeper layers move a little
                // while those of the front layer stay fixed. The whole sum stays below about 0.48
                // of the across size, even at full level.
                const auto displacement = 0.004f * depth * baseAmplitude * s3 +
                                          (0.92f + 0.08f * breathing) * layerAmplitude * e * (0.25f * s1 + s2);
                line[(size_t) k] = placePoint (frame, u, displacement, depth, e);
            }
            const auto path = pathThrough (line);

            if (!previous.empty())
            {
                // The band runs forward along this layer and back along the one behind it, which
                // gives a closed outline that does not cross over at the ends.
                auto band = path;
                for (auto p = previous.rbegin(); p != previous.rend(); ++p)
                    band.lineTo (*p);
                band.closeSubPath();
                g.setColour (colour.withAlpha (bandAlpha * fade));
                g.fillPath (band);
            }
            if (mode != WaveLayerMode::frontOnly)
            {
                // Counting from the front puts layer 0 among the glowing ones at each density; 20
                // layers glow at 18, 15 and so on down to 0.
                if (i % glowEveryLayers == 0)
                {
                    g.setColour (colour.withAlpha (glowAlpha * fade));
                    g.strokePath (path,
                                  juce::PathStrokeType (glowWidth + glowWidthPerDepth * depth,
                                                        juce::PathStrokeType::curved,
                                                        juce::PathStrokeType::rounded));
                }
                g.setColour (colour.withAlpha (thinAlpha * fade));
                g.strokePath (path,
                              juce::PathStrokeType (thinWidth + thinWidthPerDepth * depth,
                                                    juce::PathStrokeType::curved,
                                                    juce::PathStrokeType::rounded));
            }
            // A copy rather than a move, because line must keep its size for the indexed writes of
            // the next layer.
            previous = line;

            if (i == 0 && mode != WaveLayerMode::layersOnly)
            {
                g.setGradientFill (frontGradient (frame, colour, j));
                g.strokePath (path,
                              juce::PathStrokeType (
                                  j == 0 ? 1.1f : 0.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
        }
    }
}
} // namespace velmor::ui
