/*
 * Paints a reverb's settings as a picture: an animated schematic on the left, a decay plot on the
 * right, and a title and footer with the values. The draw function derives the layout, the phase
 * and a few shape factors from the state and the live record, then hands them to the schematic
 * painter, which chooses a shape by mode and leaves the room-like ones to its helper. The plot
 * samples the decay function for three curves over a span that grows with the decay time. All
 * drawing uses the arguments alone, so motion comes only from the record's time and levels.
 */
#include "ui/fx/SpaceVisual.h"

#include "ui/fx/AmbientRibbon.h"
#include "ui/fx/FxPerformancePanel.h"
#include "ui/fx/GlowDot.h"
#include "ui/shell/lookandfeel/ThemePalette.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/text/Translation.h"

#include <array>
#include <cmath>

namespace velmor::ui
{
namespace
{
// The values are the mode numbers 0..11 of the state and the indices of modeNames, so both lists
// must keep the same order.
enum SpaceMode
{
    room,
    hall,
    plate,
    spring,
    cave,
    cosmic,
    shimmer,
    reverse,
    gated,
    dual,
    ducked,
    distorted
};

const std::array<const char*, 12> modeNames{ "ROOM",    "HALL",    "PLATE", "SPRING", "CAVE",   "COSMIC",
                                             "SHIMMER", "REVERSE", "GATED", "DUAL",   "DUCKED", "DISTORTED" };

constexpr float pi = juce::MathConstants<float>::pi;

// The part above the floor, which lies in 0..1 for negative input too: -0.25 gives 0.75. It makes
// the animations wrap around.
float fraction (float x) noexcept
{
    return x - std::floor (x);
}

int rounded (float v)
{
    return (int) std::lround (v);
}

/** A line stroked three times, widest and faintest first: the schematic's glowing wire. */
void strokeGlowing (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    // withAlpha replaces the alpha of the colour passed in, so the two halo strokes keep their
    // strength and only the core follows the caller's alpha.
    g.setColour (colour.withAlpha (0.07f));
    g.strokePath (path, juce::PathStrokeType (width + 7.0f));
    g.setColour (colour.withAlpha (0.18f));
    g.strokePath (path, juce::PathStrokeType (width + 3.0f));
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** The schematic's frame: a point (u, v) of it lies at (left + width u, top + height v). */
struct Box
{
    float left, top, width, height;
    juce::Point<float> at (float u, float v) const { return { left + width * u, top + height * v }; }
};

// Draws the outline, the reflected rays and the moving dots for the modes that the schematic
// painter does not handle itself. It needs at least two lines, because the spread divides by lines
// - 1.
void paintRooms (juce::Graphics& g,
                 const Box& box,
                 int m,
                 const SpaceVisualState& s,
                 float phase,
                 float inner,
                 int lines,
                 juce::Colour c1,
                 juce::Colour c2,
                 juce::Colour text)
{
    const int rooms = m == dual ? 2 : 1;
    for (int p = 0; p < rooms; ++p)
    {
        // The two rooms move apart with the stereo width: their centres are at 0.38 and 0.62 for
        // width 0, and at 0.25 and 0.75 for width 1.
        const float apart = 0.13f * s.width + 0.12f;
        const float cu = m == dual ? (p == 0 ? 0.5f - apart : 0.5f + apart) : 0.5f;
        const float hw = m == dual ? 0.47f * inner : inner;
        juce::Path outline;
        if (m == cave)
        {
            for (int q = 0; q <= 12; ++q)
            {
                const float a = 2.0f * pi * (float) q / 12.0f;
                // Alternating radii make the jagged cave wall; point 12 falls on point 0 again
                // before the path is closed.
                const float r = q % 2 == 0 ? 1.0f : 0.78f;
                const auto pt = box.at (cu + std::cos (a) * hw * r, 0.5f + 0.39f * std::sin (a) * r);
                if (q == 0)
                    outline.startNewSubPath (pt);
                else
                    outline.lineTo (pt);
            }
            outline.closeSubPath();
        }
        else
        {
            outline.addRectangle (juce::Rectangle<float> (box.at (cu - hw, 0.18f), box.at (cu + hw, 0.82f)));
        }
        g.setColour (c1.withAlpha (0.055f));
        g.fillPath (outline);
        g.setColour (c1.withAlpha (0.7f));
        g.strokePath (outline, juce::PathStrokeType (1.3f));

        if (m == hall)
            for (int k = 1; k <= 4; ++k)
            {
                const float f = (float) k / 5.0f;
                // The nested frames narrow from 0.86 to 0.44 of the half width as f goes from 0.2
                // to 0.8, which gives the view depth.
                const float span = (1.0f - 0.7f * f) * hw;
                g.setColour (c1.withAlpha (0.35f));
                g.drawRoundedRectangle (juce::Rectangle<float> (box.at (cu - span, 0.18f + 0.19f * f),
                                                                box.at (cu + span, 0.82f - 0.19f * f)),
                                        3.0f,
                                        1.0f);
            }

        for (int k = 0; k < lines; ++k)
        {
            // Runs from 0 for the first ray to 1 for the last and sets both the bounce heights and
            // the fading.
            const float b = (float) k / (float) (lines - 1);
            juce::Path ray;
            // Each ray leaves the left side, meets the right wall and then the left one at
            // mirrored heights, and ends right of the centre.
            ray.startNewSubPath (box.at (cu - 0.7f * hw, 0.5f));
            ray.lineTo (box.at (cu + hw, 0.2f + 0.6f * b));
            ray.lineTo (box.at (cu - hw, 0.8f - 0.6f * b));
            ray.lineTo (box.at (cu + 0.65f * hw, 0.5f));
            // More damping means fainter rays: the factor falls from 0.45 to 0.15, and the last
            // ray keeps 0.35 of it.
            g.setColour ((k % 2 == 0 ? c1 : c2).withAlpha (((1.0f - s.damping) * 0.3f + 0.15f) * (1.0f - 0.65f * b)));
            g.strokePath (ray, juce::PathStrokeType (0.8f));
            // Adding b staggers the dots along the way. At a frozen phase of 0 they stand still at
            // these offsets.
            const float travelled = fraction (0.06f * phase + b);
            const auto dot = box.at (cu - 0.7f * hw + 1.7f * travelled * hw, 0.5f + (b - 0.5f) * travelled * 0.6f);
            g.setColour (c1.withAlpha (0.7f));
            g.fillEllipse (dot.x - 1.7f, dot.y - 1.7f, 3.4f, 3.4f);
        }

        if (m == gated || m == ducked)
        {
            // The gate's lines have a fixed place, while the ducking lines move from the centre at
            // 0 to the walls at 1.
            const float f = m == gated ? 0.62f : s.duck;
            g.setColour (text);
            for (const float u : { cu - f * hw, cu + f * hw })
                g.drawLine (juce::Line<float> (box.at (u, 0.14f), box.at (u, 0.86f)), 2.0f);
        }
    }
}

void paintSchematic (juce::Graphics& g,
                     const Box& box,
                     int m,
                     const SpaceVisualState& s,
                     float phase,
                     float inner,
                     float motion,
                     int lines,
                     juce::Colour c1,
                     juce::Colour c2,
                     juce::Colour text)
{
    if (m == plate || m == distorted)
    {
        // The number of ripples along each wire; the distorted mode uses a denser wave than the
        // plate.
        const float k = m == distorted ? 29.0f : 13.0f;
        for (int j = 0; j < lines; ++j)
        {
            juce::Path line;
            for (int r = 0; r <= 120; ++r)
            {
                const float t = (float) r / 120.0f;
                // Spreads the wires from 0.22 to 0.77 of the height. The sin (pi t) factor holds
                // the wave at zero at both ends, as if the wires were clamped, and full damping
                // takes away 55 % of the swing.
                float v = 0.22f + 0.55f * (float) j / (float) (lines - 1) +
                          std::sin (k * t + phase + 0.48f * (float) j) * motion * std::sin (pi * t) *
                              (1.0f - 0.55f * s.damping);
                // A fine ripple without the phase, so it stays in place while the main wave moves
                // through it.
                if (m == distorted)
                    v += 0.025f * std::sin (77.0f * t + (float) j);
                const auto pt = box.at (0.5f + (t - 0.5f) * 2.0f * inner, v);
                if (r == 0)
                    line.startNewSubPath (pt);
                else
                    line.lineTo (pt);
            }
            strokeGlowing (g, line, c1.withAlpha (0.25f + 0.55f * (float) j / (float) lines), 1.25f);
        }
    }
    else if (m == spring)
    {
        for (int i = 0; i < 2; ++i)
        {
            juce::Path coil;
            // 260 steps leave about nine points per turn at the largest size, where the coil has
            // 29 turns; far fewer would make it look angular.
            for (int q = 0; q <= 260; ++q)
            {
                const float t = (float) q / 260.0f;
                // The first sine is the coil itself, with 12 turns at size 0 and 29 at size 1. The
                // second is a slow sway that follows the phase and vanishes at full damping.
                const float v = 0.33f + 0.34f * (float) i +
                                std::sin ((17.0f * s.size + 12.0f) * 2.0f * pi * t) * (0.25f * motion + 0.1f) +
                                0.04f * std::sin (15.0f * t + phase) * (1.0f - s.damping);
                const auto pt = box.at (0.5f + (t - 0.5f) * 2.0f * inner, v);
                if (q == 0)
                    coil.startNewSubPath (pt);
                else
                    coil.lineTo (pt);
            }
            strokeGlowing (g, coil, i == 0 ? c1 : c2, 1.6f);
        }
    }
    else if (m == cosmic || m == reverse)
    {
        for (int j = 0; j < 6; ++j)
        {
            // Six rings evenly spaced in one cycle; a ring that reaches 1 starts again at 0, so
            // the flow has no end.
            const float o = fraction ((float) j / 6.0f + 0.025f * phase);
            // Cosmic rings grow outwards and reverse rings shrink inwards from the same cycle
            // value.
            const float scale = (m == cosmic ? o : 1.0f - o) * inner;
            juce::Path ring;
            for (int q = 0; q <= 100; ++q)
            {
                const float a = 2.0f * pi * (float) q / 100.0f;
                // The wobble has a whole number of waves per turn, so the last point meets the
                // first without a step.
                const float r = scale * (1.0f + 0.045f * s.diffusion * std::sin (8.0f * a + phase));
                const auto pt = box.at (0.5f + std::cos (a) * r, 0.52f + 0.75f * std::sin (a) * r);
                if (q == 0)
                    ring.startNewSubPath (pt);
                else
                    ring.lineTo (pt);
            }
            // A ring starts its cycle at alpha 0.8 and fades to 0.22 before it wraps, which
            // softens the jump.
            g.setColour ((j % 2 == 0 ? c1 : c2).withAlpha (0.22f + 0.58f * (1.0f - o)));
            g.strokePath (ring, juce::PathStrokeType (1.4f));
        }
        const auto centre = box.at (0.5f, 0.52f);
        g.setColour (text);
        g.fillEllipse (centre.x - 3.0f, centre.y - 3.0f, 6.0f, 6.0f);
    }
    else
    {
        paintRooms (g, box, m, s, phase, inner, lines, c1, c2, text);
    }
}

/** Level 0..1 of decay curve p at plot share t (0..1 of the span). */
float decayLevel (const SpaceVisualState& s, int m, int p, float t, float preShare, float span)
{
    // The pre-delay is silent in all modes, and this test comes first so that a frozen tail starts
    // after it too.
    if (t < preShare)
        return 0.0f;
    if (s.frozen)
        return 0.8f;
    const float after = std::max (t - preShare, 0.0f) * span;
    // A triangle that rises from 0 to 1 at the decay time and falls back to 0 at twice that. With
    // a decay of 2 s, the level after 1 s is 0.5.
    if (m == reverse)
        return std::max (1.0f - std::abs (after / std::max (s.decaySeconds, 0.1f) - 1.0f), 0.0f);
    // The gate cuts the tail at 35 % of the decay time; before that it follows the ordinary curve.
    if (m == gated && after > 0.35f * s.decaySeconds)
        return 0.0f;
    // The level reaches 0.001, or -60 dB, at the decay time. Damping shortens the later curves: at
    // full damping curve 2 uses 0.46 of the time. The floor of 0.1 s avoids dividing by zero.
    return std::pow (0.001f, after / ((1.0f - 0.27f * (float) p * s.damping) * std::max (s.decaySeconds, 0.1f)));
}
} // namespace

juce::String spaceVisualTitle (const SpaceVisualState& state)
{
    if (state.classic)
        return "CLASSIC / DIFFUSE SPACE";
    // The clamp keeps an out-of-range mode inside the name table, and the drawing clamps it in the
    // same way.
    return juce::String (modeNames[(size_t) juce::jlimit (0, 11, state.mode)]) + " / SPACE";
}

// Rounds up to the next multiple of 5 with a minimum of 6: decays of 2 s and 5 s both give 6, and
// 7 s gives 10. The axis therefore stays put during small changes.
float spaceVisualSpanSeconds (float decaySeconds)
{
    return std::max (5.0f * std::ceil (decaySeconds / 5.0f), 6.0f);
}

void drawSpaceVisual (juce::Graphics& g,
                      juce::Rectangle<float> area,
                      const ThemePalette& palette,
                      const SpaceVisualState& s,
                      const FxLiveRecord& record)
{
    // The classic reverb has no modes of its own and uses the plain room picture, whatever the
    // mode field holds.
    const int m = s.classic ? room : juce::jlimit (0, 11, s.mode);
    // Freezing stops all phase-driven motion at once by holding the phase at 0.
    const float phase = s.frozen ? 0.0f : record.timeSeconds * 0.48f;
    const float energy = record.energy();
    const auto c1 = fxPicturePrimary (palette.colours[ThemePalette::accent1]);
    const auto c2 = fxPicturePrimary (palette.colours[ThemePalette::accent]);
    const auto outline = palette.colours[ThemePalette::outline];
    const auto text = palette.colours[ThemePalette::text];
    const auto label = palette.colours[ThemePalette::textSecondary];

    const float x1 = area.getX() + 14.0f, y1 = area.getY() + 10.0f;
    // The heights are handed out in turn to title, footer and body, each limited to what is left,
    // so a small area gives zero sizes instead of negative ones. An area 200 high leaves 180, with
    // 20 for the title, 30 for the footer and 130 for the body.
    const float w = std::max (area.getWidth() - 28.0f, 0.0f), rows = std::max (area.getHeight() - 20.0f, 0.0f);
    const float titleHeight = std::min (rows, 20.0f);
    const float y2 = y1 + titleHeight, rest = rows - titleHeight;
    const float footerHeight = std::min (rest, 30.0f);
    const float footerTop = y2 + rest - footerHeight, body = rest - footerHeight;
    const float split = 0.57f * w;
    const Box box{ x1 + 10.0f, y2 + 3.0f, std::max (split - 20.0f, 0.0f), std::max (body - 6.0f, 0.0f) };
    const float gx = x1 + split + 22.0f, gy = y2 + 4.0f;
    const float gw = std::max (w - split - 44.0f, 0.0f), gh = std::max (body - 8.0f, 0.0f);
    // Half the width of the schematic's shape as a share of the box: 0.3 at size 0 and 0.46 at
    // size 1, so it stays inside the frame.
    const float inner = juce::jlimit (0.0f, 1.0f, s.size) * 0.16f + 0.3f;
    // Longer decays swing wider, from about 0.1 up to 0.21, and the live energy adds a little on
    // top.
    const float motion = juce::jlimit (0.1f, 30.0f, s.decaySeconds) * 0.11f / 30.0f + 0.1f + energy * 0.048f;
    // Gives 6 lines without diffusion and 18 at full, which keeps the painters' lines - 1 divisor
    // above zero.
    const int lines = rounded (s.diffusion * 12.0f) + 6;

    const juce::Rectangle<int> title (rounded (x1), rounded (y1), rounded (w), rounded (titleHeight));
    g.setColour (text);
    g.setFont (localisedFont (13.0f, juce::Font::bold));
    drawTranslatedLabel (g, spaceVisualTitle (s), title, juce::Justification::centredLeft);
    g.setColour (s.frozen ? text : label);
    g.setFont (localisedFont (11.0f));
    drawTranslatedLabel (g, s.frozen ? "FROZEN" : "REFLECTIONS / TAIL", title, juce::Justification::centredRight);

    // Painted before the divider, schematic and plot so that it lies behind them.
    drawAmbientRibbon (g, { x1, y2, w, body }, palette, c1, c2, record, s.diffusion, s.size * 0.1f + 0.32f);

    g.setColour (outline.withAlpha (0.55f));
    const float divider = (float) (int) (x1 + split);
    g.drawLine (divider, y2, divider, y2 + body, 1.0f);

    paintSchematic (g, box, m, s, phase, inner, motion, lines, c1, c2, text);

    // The flash fades exponentially and has about 2 % left at 0.65 s, so ending it there is barely
    // visible.
    if (record.sinceTransientSeconds < 0.65f && record.transientFlash > 0.01f)
        drawGlowDot (g,
                     box.at (0.42f, 0.5f),
                     13.0f + 30.0f * energy,
                     c2,
                     0.72f * std::exp (-6.0f * record.sinceTransientSeconds) * std::sqrt (record.mix) *
                         record.transientFlash);

    // The decay plot: reflections and tail over the span.
    const float span = spaceVisualSpanSeconds (s.decaySeconds);
    // Converts milliseconds to a share of the span: 100 ms over 6 s is about 0.017. The limit of
    // 0.3 keeps most of the plot for the tail.
    const float preShare = juce::jlimit (0.0f, 0.3f, s.preDelayMs * 0.001f / span);
    // Leaves 6 pixels above the plot and 18 below it for the axis labels, which are drawn in the
    // full height gh.
    const float pt = gy + 6.0f, ph = std::max (std::max (gh - 18.0f, 0.0f) - 6.0f, 0.0f);
    g.setColour (palette.colours[ThemePalette::backdropTint].withAlpha (0.5f));
    for (int i = 0; i <= 4; ++i)
    {
        const float x = (float) (int) (gx + gw * (float) i / 4.0f);
        g.drawLine (x, pt, x, pt + ph, 1.0f);
    }
    {
        juce::Graphics::ScopedSaveState saved (g);
        // One extra pixel on each side leaves room for strokes that run along the plot's edge.
        g.reduceClipRegion (juce::Rectangle<float> (gx, pt, gw, ph).getSmallestIntegerContainer().expanded (1));
        const std::array<juce::Colour, 3> curveColours{ c1.withAlpha (0.85f),
                                                        c2.withAlpha (0.62f),
                                                        c2.withAlpha (0.39f) };
        for (int p = 0; p < 3; ++p)
        {
            juce::Path curve;
            for (int r = 0; r <= 150; ++r)
            {
                const float t = (float) r / 150.0f;
                // The y axis points down, so the level is subtracted from the bottom edge. Each
                // later curve peaks 13 % lower, at 1, 0.87 and 0.74, which keeps the three apart.
                const juce::Point<float> at (
                    gx + gw * t, pt + ph - (1.0f - 0.13f * (float) p) * decayLevel (s, m, p, t, preShare, span) * ph);
                if (r == 0)
                    curve.startNewSubPath (at);
                else
                    curve.lineTo (at);
            }
            // Until the shared curve plot exists: a plain stroke, the first curve over a light fill.
            if (p == 0)
            {
                // The fill closes a copy along the baseline; closing the curve itself would also
                // stroke the sides and the bottom.
                auto filled = curve;
                filled.lineTo (gx + gw, pt + ph);
                filled.lineTo (gx, pt + ph);
                filled.closeSubPath();
                g.setColour (curveColours[0].withMultipliedAlpha (0.2f));
                g.fillPath (filled);
            }
            g.setColour (curveColours[(size_t) p]);
            g.strokePath (curve, juce::PathStrokeType (p == 0 ? 1.8f : 1.0f));
        }
    }
    const juce::Rectangle<int> axes (rounded (gx), rounded (gy), rounded (gw), rounded (gh));
    g.setColour (label);
    g.setFont (localisedFont (11.0f));
    drawTranslatedLabel (g, "0 s", axes, juce::Justification::bottomLeft);
    drawTranslatedLabel (g, juce::String (rounded (span)) + " s", axes, juce::Justification::bottomRight);

    // The footer's two rows of settings and the mix bar. The rows are made of
    // translated words and plain numbers, drawn as they are.
    const auto word = [] (const char* text) { return translateText (text) + " "; };
    const auto row = [&g] (const juce::String& line, juce::Rectangle<int> box, juce::Justification justification)
    { drawScaledFittedText (g, line, box, justificationForText (line, justification), 1, 0.72f); };
    // The first row has priority: a footer of 20 gives it 15 and leaves 5 for the second.
    const float firstHeight = std::min (footerHeight, 15.0f);
    juce::String first = word (s.classic ? "TAIL ~" : "DECAY") + juce::String (s.decaySeconds, 2) + " s    " +
                         word ("SIZE") + juce::String (rounded (s.size * 100.0f)) + "%    " + word ("PRE") +
                         juce::String (rounded (s.preDelayMs)) + " ms";
    // The classic picture leaves out diffusion here, and below it gives damping as a percentage
    // instead of a frequency.
    if (!s.classic)
        first << "    " << word ("DIFF") << rounded (s.diffusion * 100.0f) << "%";
    g.setColour (text);
    g.setFont (localisedFont (11.5f));
    row (first,
         { rounded (x1), rounded (footerTop), rounded (w), rounded (firstHeight) },
         juce::Justification::centredLeft);
    const float secondTop = footerTop + firstHeight, secondHeight = footerHeight - firstHeight;
    const juce::String second = s.classic ? word ("DAMP") + juce::String (rounded (s.damping * 100.0f)) + "%"
                                          : word ("DAMP") + juce::String (rounded (s.dampingHz)) + " Hz    " +
                                                word ("LOW CUT") + juce::String (rounded (s.lowCutHz)) + " Hz    " +
                                                word ("DUCK") + juce::String (rounded (s.duck * 100.0f)) + "%";
    g.setColour (label);
    g.setFont (localisedFont (11.0f));
    row (second,
         { rounded (x1), rounded (secondTop), rounded (w), rounded (secondHeight) },
         juce::Justification::centredLeft);
    g.setColour (text);
    const juce::String levels = word ("WIDTH") + juce::String (rounded (s.width * 100.0f)) + "%   " + word ("MIX") +
                                juce::String (rounded (s.mix * 100.0f)) + "%";
    // The text box ends 20 pixels from the right edge, as the mix bar does, so the two line up.
    row (levels,
         { rounded (area.getRight() - 175.0f), rounded (secondTop), 155, rounded (secondHeight) },
         juce::Justification::centredRight);
    const float barX = area.getRight() - 78.0f, barY = secondTop - 4.0f;
    g.setColour (outline);
    g.fillRoundedRectangle (barX, barY, 58.0f, 2.0f, 1.0f);
    g.setColour (c1);
    // The bar is clamped to its track, whereas the percentage in the text is printed from the
    // value as it is.
    g.fillRoundedRectangle (barX, barY, 58.0f * juce::jlimit (0.0f, 1.0f, s.mix), 2.0f, 1.0f);

    // The width marker under the schematic.
    const float markY = box.top + 0.92f * box.height, mid = box.left + box.width / 2.0f;
    // Width 1 reaches 30 pixels to each side; at width 0 both end dots meet in the middle.
    const float reach = 30.0f * s.width;
    g.setColour (c2.withAlpha (0.6f));
    g.drawLine (mid - reach, markY, mid + reach, markY, 2.0f);
    for (const float x : { mid - reach, mid + reach })
        g.fillEllipse (x - 2.0f, markY - 2.0f, 4.0f, 4.0f);
}
} // namespace velmor::ui
