/*
 * Computes positions, sizes and colour blends for the unison, step and macro pictures, leaving the
 * painting to the caller. Each geometry function reads its parameters through the reader it is
 * given, replaces values that are not finite, and returns a list in index order that holds
 * everything needed to draw the items. No state is kept between calls, so a changed parameter or
 * area needs a new call.
 */
#include "ui/shell/visuals/SmallPictureRules.h"

#include "ui/shell/lookandfeel/ThemePalette.h"

#include <array>
#include <cmath>

namespace velmor::ui::smallpictures
{
namespace
{
float finiteOr (float value, float fallback)
{
    return std::isfinite (value) ? value : fallback;
}

int truncated (float value)
{
    return std::isfinite (value) ? (int) value : 0;
}

// How far the outermost voices reach across and up the plot at full spread and detune.
constexpr float spreadReach = 0.42f;
constexpr float detuneReach = 0.36f;
constexpr float fullDetuneCents = 40.0f;
// A curve of 50 raises the exponent from 1 to 2, and 100 raises it to 3.
constexpr float curveForOneMoreExponent = 50.0f;
// haloMinimum is added to both radii, so a voice keeps a small halo when the random amounts are
// zero.
constexpr float haloPanReach = 0.15f, haloDetuneReach = 0.3f, haloMinimum = 4.0f;
} // namespace

std::vector<UnisonVoice> unisonVoices (const ParameterReader& value, juce::Rectangle<float> plot)
{
    const int voices = juce::jlimit (1, maximumUnisonVoices, truncated (value ("unisonVoices")));
    const float exponent = 1.0f + juce::jmax (0.0f, finiteOr (value ("unisonCurve"), 0.0f)) / curveForOneMoreExponent;
    const float spread = finiteOr (value ("stereoSpread"), 0.0f) / 100.0f;
    // Detune counts in full at 40 cents and is held there, so larger amounts do not push voices
    // further up the plot.
    const float detune = juce::jlimit (0.0f, 1.0f, finiteOr (value ("detuneCents"), 0.0f) / fullDetuneCents);
    const float randomPan = juce::jmax (0.0f, finiteOr (value ("unisonRandomPan"), 0.0f)) / 100.0f;
    const float randomDetune = juce::jmax (0.0f, finiteOr (value ("unisonRandomDetune"), 0.0f)) / 50.0f;
    const auto centre = plot.getCentre();

    std::vector<UnisonVoice> result;
    for (int i = 0; i < voices; ++i)
    {
        // Spaces the voices evenly from -1 to 1: four voices give -1, -1/3, 1/3 and 1. A single
        // voice is handled apart, because voices - 1 would divide by zero.
        const float p = voices == 1 ? 0.0f : 2.0f * (float) i / (float) (voices - 1) - 1.0f;
        // The power is taken of the absolute value and the sign put back, since a negative base
        // with a fractional exponent gives NaN. With exponent 2, -1/3 becomes -1/9, drawing the
        // inner voices towards the centre while the outermost stay put.
        const float m = std::copysign (std::pow (std::abs (p), exponent), p);
        UnisonVoice v;
        // Screen y grows downwards, so the term is subtracted and voices right of the centre rise
        // as detune grows.
        v.centre = { centre.x + plot.getWidth() * m * spreadReach * spread,
                     centre.y - plot.getHeight() * m * detuneReach * detune };
        v.blend = (m + 1.0f) * 0.5f;
        v.haloRadiusX = randomPan * plot.getWidth() * haloPanReach + haloMinimum;
        v.haloRadiusY = randomDetune * plot.getHeight() * haloDetuneReach + haloMinimum;
        result.push_back (v);
    }
    return result;
}

std::vector<StepBar> stepBars (const ParameterReader& value, juce::Rectangle<float> area)
{
    const float a = area.getWidth() / (float) numSteps;
    const int length = truncated (value ("seqLength"));
    std::vector<StepBar> bars;
    for (int i = 0; i < numSteps; ++i)
    {
        const auto step = "seq" + juce::String (i + 1);
        const float velocity = juce::jlimit (0.0f, 100.0f, finiteOr (value (step + "Velocity"), 0.0f));
        const float gate = juce::jlimit (0.0f, 100.0f, finiteOr (value (step + "Gate"), 0.0f));
        const float pitch = finiteOr (value (step + "Pitch"), 0.0f);
        const float h = area.getHeight();
        // A velocity of 0 still leaves a bar 2 high, so the step can be seen.
        const float barHeight = juce::jmax (h * velocity / 100.0f, 2.0f);
        StepBar bar;
        // With cells 32 wide, gate 100 gives 28 and gate 50 gives 12. Starting 3 into the cell, a
        // full gate ends 1 short of the next cell; the floor of 1 covers very short gates.
        bar.bar = { area.getX() + i * a + 3.0f, area.getBottom() - barHeight, juce::jmax (gate * a / 100.0f - 4.0f, 1.0f), barHeight };
        // Pitch 0 sits at mid height, 25 reaches the top edge and -25 the bottom; anything beyond
        // is held at the edge.
        bar.pitchDot = { area.getX() + i * a + a / 2.0f, juce::jlimit (area.getY(), area.getBottom(), area.getY() + h / 2.0f - h * pitch / 50.0f) };
        bar.inSequence = i < length;
        bar.blend = (float) i / (float) (numSteps - 1);
        bars.push_back (bar);
    }
    return bars;
}

std::vector<MacroRow> macroRows (const ParameterReader& value, juce::Rectangle<float> area, float titleHeight)
{
    const float rowHeight = (area.getHeight() - titleHeight) / (float) numMacros;
    const float nameWidth = juce::jmin (area.getWidth(), 118.0f);
    // The 10 taken off is a gap of 5 on each side of the track.
    const float barWidth = juce::jmax (area.getWidth() - nameWidth - 10.0f, 0.0f);
    float y = area.getY() + titleHeight;
    std::vector<MacroRow> rows;
    for (int i = 0; i < numMacros; ++i)
    {
        // Limited to the space left, so rows end at the bottom of the area, and to zero when the
        // title uses up the height.
        const float h = juce::jmax (0.0f, juce::jmin (rowHeight, area.getBottom() - y));
        const float v = juce::jlimit (0.0f, 1.0f, finiteOr (value ("macro" + juce::String (i + 1)), 0.0f) / 100.0f);
        MacroRow row;
        row.name = { area.getX(), y, nameWidth, h };
        row.track = { area.getX() + nameWidth + 5.0f, y + 8.0f, barWidth, juce::jmax (h - 16.0f, 0.0f) };
        // The level shares the track's origin and height and differs in width alone: a track 172
        // wide at 50 percent fills 86.
        row.level = row.track.withWidth (juce::jmax (barWidth * v, 2.0f));
        rows.push_back (row);
        y += h;
    }
    return rows;
}

int macroColourSlot (int colourIndex)
{
    using P = ThemePalette;
    static constexpr std::array<int, 8> slots{ P::accent,  P::accent1, P::accent2, P::accent4,
                                               P::accent5, P::accent6, P::accent7, P::text };
    return slots[(size_t) juce::jlimit (0, 7, colourIndex)];
}
} // namespace velmor::ui::smallpictures
