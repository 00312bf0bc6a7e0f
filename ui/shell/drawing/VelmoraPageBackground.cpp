#include "ui/shell/drawing/VelmoraPageBackground.h"

#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"

namespace
{
constexpr int titleX = 24;
constexpr int titleY = 10;
constexpr float titleHeight = 22.0f;
constexpr float subtitleHeight = 13.0f;
constexpr float cardCorner = 6.0f;
constexpr float sectionTitleHeight = 12.0f;
constexpr float minimumHorizontalScale = 0.72f;
} // namespace

VelmoraPageBackground::VelmoraPageBackground()
{
    setInterceptsMouseClicks (false, false);
}

void VelmoraPageBackground::setTitles (const juce::String& newTitle, const juce::String& newSubtitle)
{
    title = newTitle;
    subtitle = newSubtitle;
    repaint();
}

void VelmoraPageBackground::setSections (std::vector<velmor::ui::PageSection> newSections)
{
    sections = std::move (newSections);
    repaint();
}

void VelmoraPageBackground::paint (juce::Graphics& g)
{
    using P = velmor::ui::ThemePalette;
    const auto palette = velmor::ui::paletteFor (*this);
    g.fillAll (palette.colour (P::background));
    g.setColour (palette.colour (P::backdropTint).withAlpha (0.35f));
    g.fillRect (getLocalBounds().removeFromTop (64));

    for (const auto& section : sections)
    {
        const auto area = section.area.toFloat();
        g.setColour (palette.colour (P::panel));
        g.fillRoundedRectangle (area, cardCorner);
        g.setColour (section.emphasis ? velmor::ui::paletteAccentColour (palette, section.accent)
                                      : palette.colour (P::outline));
        g.drawRoundedRectangle (area.reduced (0.5f), cardCorner, 1.0f);
        g.setColour (velmor::ui::paletteAccentColour (palette, section.accent));
        g.setFont (velmor::ui::localisedFont (sectionTitleHeight, juce::Font::bold));
        velmor::ui::drawTranslatedLabel (
            g, section.title, section.area.reduced (10, 4).removeFromTop (16), juce::Justification::centredLeft);
    }

    g.setColour (palette.colour (P::text));
    g.setFont (velmor::ui::localisedFont (titleHeight, juce::Font::bold));
    velmor::ui::drawTranslatedLabel (
        g, title, { titleX, titleY, getWidth() - 2 * titleX, 26 }, juce::Justification::centredLeft);
    g.setColour (palette.colour (P::textSecondary));
    g.setFont (velmor::ui::localisedFont (subtitleHeight));
    velmor::ui::drawTranslatedFittedText (g,
                                          subtitle,
                                          { titleX, titleY + 28, getWidth() - 2 * titleX, 18 },
                                          juce::Justification::centredLeft,
                                          1,
                                          minimumHorizontalScale);
}
