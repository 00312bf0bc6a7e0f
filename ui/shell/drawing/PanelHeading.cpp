/*
 * Paints a panel's background, border and heading with the palette found for that component. The
 * fill covers the whole clip region, so this must run before the panel's other drawing.
 */
#include "ui/shell/drawing/PanelHeading.h"

#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"

namespace velmor::ui
{
namespace
{
constexpr float headingHeight = 22.0f;
constexpr int headingInset = 24;
} // namespace

void drawPanelHeading (juce::Graphics& g, juce::Component& panel, const juce::String& heading)
{
    const auto palette = paletteFor (panel);
    g.fillAll (palette.colour (ThemePalette::panel));
    g.setColour (palette.colour (ThemePalette::outline));
    g.drawRect (panel.getLocalBounds(), 1);
    g.setColour (palette.colour (ThemePalette::text));
    g.setFont (localisedFont (headingHeight, juce::Font::bold));
    // A 400 by 200 panel gives the heading a box at (24, 12), 352 wide and 30 high.
    drawTranslatedLabel (g,
                         heading,
                         panel.getLocalBounds().reduced (headingInset, 12).removeFromTop (30),
                         juce::Justification::centredLeft);
}
} // namespace velmor::ui
