/*
 * Stores what a page wants behind its controls and repaints on each change. Painting goes from
 * back to front: backdrop, header, then one card and its heading per section. The title does more
 * than show as text, since it also picks the page accent and the header's compact form.
 */
#include "ui/shell/drawing/VelmoraPageBackground.h"

#include "ui/shell/drawing/PanelDrawing.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

namespace velmor::ui
{
// Matches anywhere in the title and in either case, so "Macros" is compact too, as is any word
// that merely contains "fx".
bool isCompactPageTitle (const juce::String& title)
{
    return title.containsIgnoreCase ("FX") || title.containsIgnoreCase ("MACRO");
}
} // namespace velmor::ui

VelmoraPageBackground::VelmoraPageBackground()
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}

void VelmoraPageBackground::setTitles (const juce::String& newTitle, const juce::String& newSubtitle)
{
    title = newTitle;
    subtitle = newSubtitle;
    repaint();
}

void VelmoraPageBackground::setSections (std::vector<Section> newSections)
{
    sections = std::move (newSections);
    repaint();
}

void VelmoraPageBackground::setWaveShown (bool shown)
{
    wave = shown;
    repaint();
}

void VelmoraPageBackground::paint (juce::Graphics& g)
{
    const auto* lf = dynamic_cast<const VelmoraLookAndFeel*> (&getLookAndFeel());
    if (lf == nullptr)
        return;
    const auto& palette = lf->getPalette();
    velmor::ui::paintPageBackdrop (g, getLocalBounds(), palette, velmor::ui::pageAccentColour (palette, title));
    velmor::ui::paintPageHeader (
        g, getLocalBounds(), palette, title, subtitle, velmor::ui::isCompactPageTitle (title), wave);
    for (const auto& section : sections)
    {
        const auto accent = velmor::ui::paletteAccentColour (palette, section.accent);
        const auto& a = section.area;
        // The half-pixel inset puts the card's edges on pixel centres, so a one-pixel stroke along
        // them stays crisp. An area at 10, 20 of 200 x 100 becomes a card at 10.5, 20.5 of 199 x
        // 99.
        const juce::Rectangle<float> card ((float) a.getX() + 0.5f,
                                           (float) a.getY() + 0.5f,
                                           (float) juce::jmax (a.getWidth() - 1, 0),
                                           (float) juce::jmax (a.getHeight() - 1, 0));
        velmor::ui::drawPanelCard (g, card, palette, accent, section.emphasis, true);
        velmor::ui::drawSectionHeader (g, card, palette, accent, section.title, section.subtitle, section.emphasis);
    }
}
