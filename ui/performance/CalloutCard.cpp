/*
 * Paints the shared frame of a call-out panel and hands back the palette it chose.
 */
#include "ui/performance/CalloutCard.h"

#include "ui/shell/drawing/PanelDrawing.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

namespace velmor::ui
{
ThemePalette drawCalloutCard (juce::Graphics& g,
                              const juce::Component& panel,
                              ThemePalette::Slot accentSlot,
                              juce::Rectangle<int> header,
                              const juce::String& title,
                              const juce::String& subtitle)
{
    auto* look = dynamic_cast<VelmoraLookAndFeel*> (&panel.getLookAndFeel());
    // The cast gives null under another look and feel, hence the fallback.
    const auto palette = look != nullptr ? look->getPalette() : themePalette (0);
    const auto accent = palette.colour (accentSlot);
    // A 640 by 400 panel gets a 638 by 395 card; the max calls stop tiny panels producing negative
    // sizes.
    const auto card = juce::Rectangle<float> (
        1.0f, 1.0f, (float) std::max (panel.getWidth() - 2, 0), (float) std::max (panel.getHeight() - 5, 0));
    drawPanelCard (g, card, palette, accent, true, false);
    drawPanelSectionHeader (g, header, palette, accent, title, subtitle);
    return palette;
}
} // namespace velmor::ui
