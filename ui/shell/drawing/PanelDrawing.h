#pragma once

#include "ui/shell/lookandfeel/ThemePalette.h"

#include <juce_graphics/juce_graphics.h>

namespace velmor::ui
{
/** The shared visual vocabulary of the editor's pages and panels: backdrop and
    header of a page, panel cards, section headers, graph frames and the glow
    stroke. Free functions of a graphics context, an area, the current palette
    and the colours to use; they keep no state and restore the graphics state
    wherever they clip. Every caption is translated and enlarged by the text-size
    step when drawn. Message thread. */

/** The areas a graph frame leaves its caller to draw into. */
struct GraphFrameLayout
{
    juce::Rectangle<float> title;
    juce::Rectangle<float> plot;
    juce::Rectangle<float> footer;
    juce::Rectangle<float> gutter;
};

/** The accent a page is drawn in, chosen by words of its title. Pure. */
juce::Colour pageAccentColour (const ThemePalette& palette, const juce::String& title);

/** Background, two soft colour washes and a dot grid. */
void paintPageBackdrop (juce::Graphics& g,
                        juce::Rectangle<int> bounds,
                        const ThemePalette& palette,
                        juce::Colour accent);

/** Brand line, title, subtitle and the accent rule at y 58; with the wave flag a
    decorative wave at the right (short when compact). */
void paintPageHeader (juce::Graphics& g,
                      juce::Rectangle<int> bounds,
                      const ThemePalette& palette,
                      const juce::String& title,
                      const juce::String& subtitle,
                      bool compact,
                      bool wave);

/** The strip a panel section header takes from the top of an area: at most 27 high. */
int panelSectionStripHeight (juce::Rectangle<int> area);

/** A section header at the top of a panel's area: accent bar, title and an
    optional two-line subtitle. The area is left below the strip (and indented
    by up to 12 when a subtitle was drawn). */
void drawPanelSectionHeader (juce::Graphics& g,
                             juce::Rectangle<int>& area,
                             const ThemePalette& palette,
                             juce::Colour accent,
                             const juce::String& title,
                             const juce::String& subtitle);

/** Shadow, gradient surface, outline, accent edge and the optional header band of a card. */
void drawPanelCardBase (juce::Graphics& g,
                        juce::Rectangle<float> card,
                        const ThemePalette& palette,
                        juce::Colour accent,
                        bool emphasised,
                        bool headerBand);

/** The card base with an accent wash, an inner accent outline and a top accent line. */
void drawPanelCard (juce::Graphics& g,
                    juce::Rectangle<float> card,
                    const ThemePalette& palette,
                    juce::Colour accent,
                    bool emphasised,
                    bool headerBand);

/** Whether a section header strip of this width puts a subtitle on the right of
    the title row (true) or under the title (false). Pure. */
bool sectionHeaderIsWide (float stripWidth, const juce::String& subtitle);

/** The 31-high title row of a card: a round accent marker, the title and the subtitle. */
void drawSectionHeader (juce::Graphics& g,
                        juce::Rectangle<float> strip,
                        const ThemePalette& palette,
                        juce::Colour accent,
                        const juce::String& title,
                        const juce::String& subtitle,
                        bool emphasised);

/** Two soft wide strokes under a sharp one of the given width. */
void strokeWithGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width);

/** The frame's inner areas, without drawing. Pure. */
GraphFrameLayout graphFrameAreas (juce::Rectangle<float> frame);

/** Draws a graph's well and outline and returns the areas inside it; draws no text. */
GraphFrameLayout
layoutGraphFrame (juce::Graphics& g, juce::Rectangle<float> frame, const ThemePalette& palette, juce::Colour accent);

/** log(1 + 15 x) / log(16) of x clamped to 0..1: a horizontal axis dense at its start. Pure. */
float logDisplayPosition (float x);
} // namespace velmor::ui
