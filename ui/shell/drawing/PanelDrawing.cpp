/*
 * Draws the common parts of pages and panels by layering fills, strokes and translated captions,
 * later layers covering earlier ones. The card, header and graph functions work out their geometry
 * from the rectangle they are given, and several clamp sizes at zero so that a tiny area gives
 * empty shapes rather than negative ones. Small pure helpers hold the decisions a caller may need
 * before painting, and the drawing functions call the same helpers, so layout and painting agree.
 * Most functions leave their last colour, gradient or font set in the graphics context, so a
 * caller must choose its own before drawing on.
 */
#include "ui/shell/drawing/PanelDrawing.h"

#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"

#include <cmath>

namespace velmor::ui
{
namespace
{
using P = ThemePalette;

constexpr float captionMinimumScale = 0.72f;

/** One caption: one line, left-justified and vertically centred unless told, translated. */
void caption (juce::Graphics& g,
              const juce::String& text,
              juce::Rectangle<int> area,
              juce::Colour colour,
              float height,
              bool bold,
              juce::Justification justification = juce::Justification::centredLeft,
              int lines = 1)
{
    g.setColour (colour);
    g.setFont (localisedFont (height, bold ? juce::Font::bold : juce::Font::plain));
    drawTranslatedFittedText (g, text, area, justification, lines, captionMinimumScale);
}

// Uses whatever colour or gradient is current, so the caller sets that first. An end at or left of
// the start draws nothing, which lets callers pass ends computed from narrow bounds.
void horizontalLine (juce::Graphics& g, float y, float x0, float x1)
{
    if (x1 > x0)
        g.fillRect (juce::Rectangle<float> (x0, y, x1 - x0, 1.0f));
}

// Backdrop washes and dot grid.
constexpr float backdropWashAlpha = 0.095f, backdropSecondWashAlpha = 0.045f;
constexpr float dotAlpha = 0.08f;
constexpr int dotPitch = 32, firstDotX = 24, firstDotY = 72;

// Header: the text block is laid out for a fixed 1050-wide column.
constexpr int headerTitleWidth = 280, headerSubtitleWidth = 990;
constexpr float headerRuleY = 58.0f, headerRuleX = 22.0f;
// The wave starts at a fixed x, so it ends at 1265 when compact and at 1575 otherwise, whatever
// the width of the page.
constexpr float waveStartX = 1170.0f, waveCentreY = 30.0f, waveAmplitude = 12.0f;
constexpr float compactWaveLength = 95.0f, fullWaveLength = 405.0f;
constexpr int wavePoints = 160, waveTicks = 16;

// Cards.
constexpr float cardCorner = 7.0f;
constexpr float headerBandHeight = 31.0f;

// Section header row.
constexpr float sectionRowHeight = 31.0f;
constexpr float wideSectionMinimumWidth = 500.0f;
constexpr int maximumSubtitleWidth = 360;
} // namespace

// The words are looked for anywhere in the title, ignoring case, and the first match wins. The
// order therefore matters: a title holding both "Mod" and "Macro" gets accent1, not accent5. It
// must see the untranslated title, since the words are English.
juce::Colour pageAccentColour (const ThemePalette& palette, const juce::String& title)
{
    const auto has = [&title] (const char* word) { return title.containsIgnoreCase (word); };
    if (has ("CHARACTER") || has ("ARP"))
        return palette.colour (P::accent3);
    if (has ("MSEG"))
        return palette.colour (P::accent6);
    if (has ("MOD"))
        return palette.colour (P::accent1);
    if (has ("MACRO"))
        return palette.colour (P::accent5);
    return palette.colour (P::accent);
}

void paintPageBackdrop (juce::Graphics& g,
                        juce::Rectangle<int> bounds,
                        const ThemePalette& palette,
                        juce::Colour accent)
{
    const auto x = (float) bounds.getX();
    const auto w = (float) bounds.getWidth(), h = (float) bounds.getHeight();
    g.setColour (palette.colour (P::background));
    g.fillRect (bounds);

    // The gradient is radial: the accent is strongest at the first point and has faded out at the
    // distance of the second. For bounds of 1000 by 800 at the origin the second point is (720,
    // 800), a radius of about 998.
    g.setGradientFill (juce::ColourGradient (
        accent.withAlpha (backdropWashAlpha), 40.0f, 70.0f, juce::Colours::transparentBlack, 0.72f * w, h, true));
    g.fillRect (bounds);
    g.setGradientFill (juce::ColourGradient (palette.colour (P::accent1).withAlpha (backdropSecondWashAlpha),
                                             x + w,
                                             190.0f,
                                             juce::Colours::transparentBlack,
                                             0.5f * w,
                                             700.0f,
                                             true));
    g.fillRect (bounds);

    g.setColour (palette.colour (P::backdropTint).withAlpha (dotAlpha));
    const auto right = bounds.getRight(), bottom = bounds.getBottom();
    // Dots start at fixed coordinates and stop before the right and bottom edges. With a right
    // edge of 100 the columns are 24, 56 and 88.
    for (int py = firstDotY; py < bottom; py += dotPitch)
        for (int px = firstDotX; px < right; px += dotPitch)
            g.fillRect (px, py, 1, 1);
}

void paintPageHeader (juce::Graphics& g,
                      juce::Rectangle<int> bounds,
                      const ThemePalette& palette,
                      const juce::String& title,
                      const juce::String& subtitle,
                      bool compact,
                      bool wave)
{
    const auto x = (float) bounds.getX(), w = (float) bounds.getWidth();
    const auto pageAccent = pageAccentColour (palette, title);

    g.setColour (palette.colour (P::accent).withAlpha (0.72f));
    g.fillRoundedRectangle (24.0f, 14.0f, 3.0f, 20.0f, 1.5f);
    caption (g, "VELMORA / SOUND DESIGN", { 36, 11, 118, 10 }, palette.colour (P::textMuted), 9.0f, true);
    caption (g, title, { 36, 19, headerTitleWidth, 24 }, palette.colour (P::text), 19.0f, true);
    caption (g, subtitle, { 36, 39, headerSubtitleWidth, 16 }, palette.colour (P::textSecondary), 11.0f, false);

    g.setColour (palette.colour (P::outline).withAlpha (0.46f));
    horizontalLine (g, headerRuleY, headerRuleX, x + 1028.0f);
    g.setColour (palette.colour (P::accent).withAlpha (0.42f));
    horizontalLine (g, headerRuleY, headerRuleX, 120.0f);
    g.setColour (pageAccent.withAlpha (0.8f));
    g.fillRoundedRectangle (24.0f, 14.0f, 3.0f, 30.0f, 1.5f);
    g.setColour (palette.colour (P::outline).withAlpha (0.45f));
    horizontalLine (g, headerRuleY, headerRuleX, x + w - headerRuleX);
    // The last rule fades from the page accent to nothing along its length, so the
    // outline-coloured rule beneath it shows more and more towards the right.
    g.setGradientFill (juce::ColourGradient (pageAccent.withAlpha (0.95f),
                                             headerRuleX,
                                             headerRuleY,
                                             pageAccent.withAlpha (0.0f),
                                             x + w,
                                             headerRuleY,
                                             false));
    // Both ends are inset by 22, so a width below 44 would turn negative without the clamp.
    g.fillRect (juce::Rectangle<float> (headerRuleX, headerRuleY, juce::jmax (0.0f, w - 2.0f * headerRuleX), 1.0f));

    if (!wave)
        return;
    const auto length = compact ? compactWaveLength : fullWaveLength;
    juce::Path path;
    for (int i = 0; i < wavePoints; ++i)
    {
        // Dividing by one less than the point count makes the last point land exactly on t = 1,
        // the full length of the wave.
        const auto t = (float) i / (float) (wavePoints - 1);
        const auto envelope = std::sin (juce::MathConstants<float>::pi * t);
        // The sine makes three full cycles, and the squared envelope brings the wave smoothly to
        // the centre line at both ends. At t = 0.25 the sine is -1 and the squared envelope 0.5,
        // so y is 30 - 6 = 24.
        const juce::Point<float> p (waveStartX + t * length,
                                    waveCentreY + waveAmplitude * std::sin (6.0f * juce::MathConstants<float>::pi * t) *
                                                      envelope * envelope);
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    // The same path is stroked from widest and faintest to narrowest and strongest; the reverse
    // order would lay the haze over the sharp line.
    const juce::PathStrokeType soft (12.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (pageAccent.withAlpha (0.08f));
    g.strokePath (path, soft);
    g.setColour (pageAccent.withAlpha (0.2f));
    g.strokePath (path, juce::PathStrokeType (5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setGradientFill (juce::ColourGradient (pageAccent.withAlpha (0.85f),
                                             waveStartX,
                                             waveCentreY,
                                             palette.colour (P::accent1).withAlpha (0.55f),
                                             waveStartX + length,
                                             waveCentreY,
                                             false));
    g.strokePath (path, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (pageAccent.withAlpha (0.4f));
    // Ticks divide the wave's length into 16 steps, about 25.3 apart at full length and 5.9 when
    // compact. Every fourth one, from the first, is 5 high instead of 3, and the last stands one
    // step before the wave's end.
    for (int j = 0; j < waveTicks; ++j)
        g.fillRoundedRectangle (
            waveStartX + (float) j * length / (float) waveTicks, 49.0f, 2.0f, j % 4 == 0 ? 5.0f : 3.0f, 1.0f);
}

// Callers can use this to reserve the same height that drawPanelSectionHeader will take. An area
// only 20 high gives 20, never more than it has.
int panelSectionStripHeight (juce::Rectangle<int> area)
{
    return juce::jmin (area.getHeight(), 27);
}

void drawPanelSectionHeader (juce::Graphics& g,
                             juce::Rectangle<int>& area,
                             const ThemePalette& palette,
                             juce::Colour accent,
                             const juce::String& title,
                             const juce::String& subtitle)
{
    // This shortens the caller's own rectangle, so what remains afterwards is the space below the
    // title strip.
    const auto strip = area.removeFromTop (panelSectionStripHeight (area));
    const auto w = strip.getWidth(), s = strip.getHeight();
    g.setColour (accent);
    g.fillRoundedRectangle ((float) strip.getX(),
                            (float) strip.getY() + 4.0f,
                            (float) juce::jmax (juce::jmin (w, 3), 0),
                            (float) juce::jmax (s - 8, 0),
                            1.5f);
    // Bar and gap give way in turn when the strip is narrow. At a width of 8 the bar keeps 3, the
    // gap gets 5 and the title is left with a width of 0, not a negative one.
    const auto bar = juce::jmin (w, 3), gap = juce::jmin (w - bar, 9);
    caption (
        g, title, { strip.getX() + bar + gap, strip.getY(), w - bar - gap, s }, palette.colour (P::text), 15.0f, true);
    if (subtitle.isEmpty())
        return;
    // Only the left edge moves here. The subtitle is centred in all of the remaining area and its
    // height is not taken off, so the caller gets that whole height back.
    area.removeFromLeft (juce::jmin (area.getWidth(), 12));
    caption (g, subtitle, area, palette.colour (P::textSecondary), 11.0f, false, juce::Justification::centredLeft, 2);
}

void drawPanelCardBase (juce::Graphics& g,
                        juce::Rectangle<float> card,
                        const ThemePalette& palette,
                        juce::Colour accent,
                        bool emphasised,
                        bool headerBand)
{
    const auto x = card.getX(), y = card.getY(), w = card.getWidth(), h = card.getHeight();
    // The shadow goes first, 3 lower than the card, so that the surface drawn next covers all but
    // its lower rim.
    g.setColour (palette.shadow.withAlpha (palette.shadowAlpha));
    g.fillRoundedRectangle (card.translated (0.0f, 3.0f), cardCorner);
    g.setGradientFill (juce::ColourGradient (palette.colour (P::raised).brighter (emphasised ? 0.075f : 0.035f),
                                             x,
                                             y,
                                             palette.colour (P::panel),
                                             x + w,
                                             y + h,
                                             false));
    g.fillRoundedRectangle (card, cardCorner);
    g.setColour (palette.colour (P::outline).withAlpha (emphasised ? 0.95f : 0.78f));
    g.drawRoundedRectangle (card, cardCorner, 1.0f);
    g.setColour (accent.withAlpha (emphasised ? 0.18f : 0.09f));
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, 3.0f, h - 2.0f, 1.5f);
    if (!headerBand)
        return;
    // The gradient runs straight down from y + 1 to y + 32, the same 31 as the band's height, so
    // the band blends into the card at its lower edge.
    g.setGradientFill (juce::ColourGradient (palette.colour (P::raised).brighter (emphasised ? 0.13f : 0.075f),
                                             x + 1.0f,
                                             y + 1.0f,
                                             juce::Colours::transparentBlack,
                                             x + 1.0f,
                                             y + 32.0f,
                                             false));
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, w - 2.0f, headerBandHeight, 6.0f);
    g.setColour (palette.colour (P::outline).withAlpha (0.42f));
    // Rounding y puts this one-high rule on a whole coordinate even when the card sits between
    // two: a card at y = 10.4 gets its rule at 42.
    horizontalLine (g, (float) juce::roundToInt (y) + 32.0f, x + 1.0f, x + w - 1.0f);
}

void drawPanelCard (juce::Graphics& g,
                    juce::Rectangle<float> card,
                    const ThemePalette& palette,
                    juce::Colour accent,
                    bool emphasised,
                    bool headerBand)
{
    // The base has to come first because its surface fill would cover the accent layers added
    // below.
    drawPanelCardBase (g, card, palette, accent, emphasised, headerBand);
    const auto x = card.getX(), y = card.getY(), w = card.getWidth(), h = card.getHeight();
    // Restores the caller's clip region when the function returns; without it, later drawing would
    // stay confined to this card.
    const juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    // The clip follows the rounded shape one unit inside the card, so the rectangular wash fill
    // cannot spill past the corners or tint the outline.
    clip.addRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), cardCorner);
    g.reduceClipRegion (clip);
    g.setGradientFill (juce::ColourGradient (
        accent.withAlpha (emphasised ? 0.072f : 0.038f), x, y, juce::Colours::transparentBlack, x + w, y + h, false));
    g.fillRect (card);
    g.setColour (accent.withAlpha (emphasised ? 0.24f : 0.12f));
    g.drawRoundedRectangle (
        x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), cardCorner, 1.0f);
    g.setGradientFill (juce::ColourGradient (
        accent.withAlpha (0.42f), x + 12.0f, y, accent.withAlpha (0.03f), x + w - 12.0f, y, false));
    g.fillRect (juce::Rectangle<float> (x + 10.0f, y, juce::jmax (0.0f, w - 20.0f), 1.0f));
}

// An empty subtitle always gives false, whatever the width. A strip of exactly 500 counts as wide.
bool sectionHeaderIsWide (float stripWidth, const juce::String& subtitle)
{
    return subtitle.isNotEmpty() && stripWidth >= wideSectionMinimumWidth;
}

void drawSectionHeader (juce::Graphics& g,
                        juce::Rectangle<float> strip,
                        const ThemePalette& palette,
                        juce::Colour accent,
                        const juce::String& title,
                        const juce::String& subtitle,
                        bool emphasised)
{
    const auto x = strip.getX(), w = strip.getWidth();
    // The halo and the dot share one centre, 18 from the strip's left edge and halfway down the
    // 31-high row.
    const auto y1 = strip.getY() + 1.0f, centre = y1 + sectionRowHeight / 2.0f;
    g.setColour (accent.withAlpha (emphasised ? 0.18f : 0.1f));
    g.fillEllipse (x + 12.0f, centre - 6.0f, 12.0f, 12.0f);
    g.setColour (accent.withAlpha (emphasised ? 1.0f : 0.72f));
    g.fillEllipse (x + 16.0f, centre - 2.0f, 4.0f, 4.0f);

    const auto tx = juce::roundToInt (x + 31.0f), ty = juce::roundToInt (y1);
    const auto row = (int) sectionRowHeight;
    const auto titleColour = palette.colour (emphasised ? P::text : P::textSecondary);
    if (sectionHeaderIsWide (w, subtitle))
    {
        // The subtitle takes 45 % of the strip until the cap of 360 is reached at a width of 800.
        // In a 600-wide strip it gets 270 and starts at 318, while the title runs from 31 to 313,
        // so the two do not meet.
        const auto sw = juce::jmin ((int) (0.45f * w), maximumSubtitleWidth);
        caption (g,
                 subtitle,
                 { (int) (x + w) - sw - 12, ty, sw, row },
                 palette.colour (P::textMuted),
                 9.0f,
                 true,
                 juce::Justification::centredRight);
        caption (g, title, { tx, ty, juce::jmax ((int) w - sw - 48, 80), row }, titleColour, 13.0f, true);
        return;
    }
    // The title starts 31 in and leaves 15 at the right. The minimum of 80 keeps some of it
    // readable, so in a very narrow strip its box can reach past the strip's edge.
    const auto width = juce::jmax ((int) w - 46, 80);
    if (subtitle.isEmpty())
    {
        caption (g, title, { tx, ty, width, row }, titleColour, 13.0f, true);
        return;
    }
    // In the narrow layout both captions share the one row: the title takes the upper part and the
    // subtitle ends 28 down, within the 31.
    caption (g, title, { tx, ty + 1, width, 17 }, titleColour, 13.0f, true);
    caption (g, subtitle, { tx, ty + 17, width, 11 }, palette.colour (P::textMuted), 9.0f, false);
}

// A width of 2 gives strokes of 9, 5 and 2. The two soft ones replace the colour's own alpha with
// a fixed value, so a translucent colour thins only the sharp line, not its glow.
void strokeWithGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    const auto soft = [width] (float extra)
    { return juce::PathStrokeType (width + extra, juce::PathStrokeType::mitered, juce::PathStrokeType::butt); };
    g.setColour (colour.withAlpha (0.07f));
    g.strokePath (path, soft (7.0f));
    g.setColour (colour.withAlpha (0.18f));
    g.strokePath (path, soft (3.0f));
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

GraphFrameLayout graphFrameAreas (juce::Rectangle<float> frame)
{
    constexpr float inset = 8.0f, titleRow = 18.0f, footerRow = 16.0f, gutterWidth = 24.0f;
    const auto x = frame.getX() + inset, y = frame.getY() + inset;
    const auto w = juce::jmax (frame.getWidth() - 2.0f * inset, 0.0f);
    const auto h = juce::jmax (frame.getHeight() - 2.0f * inset, 0.0f);
    // Height is granted in order: title row, then footer, then the rest. With 30 available the
    // title gets 18, the footer 12 and the plot nothing.
    const auto t = juce::jmin (h, titleRow), f = juce::jmin (h - t, footerRow), gw = juce::jmin (w, gutterWidth);
    // A 200 by 100 frame at the origin leaves 184 by 84 inside the inset. The plot then starts at
    // (34, 31) and measures 156 by 40, while the gutter beside it is 24 by 50.
    return { { x, y, w, t },
             { x + gw + 2.0f, y + t + 5.0f, juce::jmax (w - gw - 4.0f, 0.0f), juce::jmax (h - t - f - 10.0f, 0.0f) },
             { x, y + h - f, w, f },
             { x, y + t, gw, h - t - f } };
}

GraphFrameLayout
layoutGraphFrame (juce::Graphics& g, juce::Rectangle<float> frame, const ThemePalette& palette, juce::Colour accent)
{
    constexpr float corner = 5.0f;
    // The half-unit inset keeps the one-wide outline, which is centred on its rectangle, entirely
    // within the frame.
    const juce::Rectangle<float> well (frame.getX() + 0.5f,
                                       frame.getY() + 0.5f,
                                       juce::jmax (frame.getWidth() - 1.0f, 0.0f),
                                       juce::jmax (frame.getHeight() - 1.0f, 0.0f));
    g.setColour (palette.colour (P::well));
    g.fillRoundedRectangle (well, corner);
    g.setColour (accent.withAlpha (0.28f));
    g.drawRoundedRectangle (well, corner, 1.0f);
    // The areas derive from the frame itself, not the inset well, so they equal what
    // graphFrameAreas gives a caller that is not painting.
    return graphFrameAreas (frame);
}

// Low inputs get most of the axis: 0.2 becomes log 4 / log 16 = 0.5. Non-finite input, including
// positive infinity, maps to 0.
float logDisplayPosition (float x)
{
    constexpr float span = 15.0f; // 1 + 15 x runs 1..16 over the axis
    const auto clamped = juce::jlimit (0.0f, 1.0f, std::isfinite (x) ? x : 0.0f);
    return std::log (1.0f + span * clamped) / std::log (1.0f + span);
}
} // namespace velmor::ui
