/*
 * Paints a framed plot for one effect type from the values the panel currently displays and from a
 * live record. The drawing function works out a layout that shrinks with the area, paints the
 * ambient ribbon, lays a clipped grid over it and ends with the captions outside the plot. The
 * caption at the bottom takes its mode index from the variant function, which reads the same
 * panel. Nothing is kept between calls, so each paint reflects the values of that moment.
 */
#include "ui/fx/FxResponseGraph.h"

#include "fx/rack/FxTypeCatalogue.h"
#include "ui/fx/AmbientRibbon.h"
#include "ui/fx/FxPerformancePanel.h"
#include "ui/fx/FxTypeNames.h"
#include "ui/shell/lookandfeel/ThemePalette.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"

#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr int characterDelay = 15, spectralFormant = 22, tapField = 31;
constexpr int firstCatalogued = 14;

juce::Rectangle<int> rounded (float x, float y, float w, float h)
{
    return { (int) std::lround (x), (int) std::lround (y), (int) std::lround (w), (int) std::lround (h) };
}
} // namespace

int fxResponseGraphVariant (int type, const FxPerformancePanel& panel)
{
    // The catalogue is not consulted below type 14, and the echo and mode parameters are not read
    // either.
    if (type < firstCatalogued)
        return 0;
    const auto& info = getFxTypeInfo (type);
    // The echo engine takes precedence over the Mode value: 1 gives 8, and 2 or more gives 9.
    // Below 1 the type falls through to its ordinary mode.
    if (type == characterDelay)
        if (const float echo = panel.displayedValue ("EchoVariant"); echo >= 1.0f)
            return 7 + juce::jlimit (1, 2, (int) echo);
    const int m = (int) panel.displayedValue (juce::String (info.key) + "Mode");
    // A negative value becomes 0 and a high one the last mode: with 7 modes, 9 gives 6. The inner
    // max keeps the result at 0 when the catalogue lists no modes.
    return m < 0 ? 0 : std::min (m, std::max (info.modeCount - 1, 0));
}

void drawFxResponseGraph (juce::Graphics& g,
                          juce::Rectangle<float> area,
                          const ThemePalette& palette,
                          int type,
                          const FxPerformancePanel& panel,
                          const FxLiveRecord& record,
                          double /*tempoBpm: the tap field picture's*/)
{
    const auto accent = paletteAccentColour (palette, fxFamilyColourIndex (type, -1));
    const auto primary = fxPicturePrimary (accent);
    const auto secondary = fxPictureSecondary (primary, palette.colours[ThemePalette::accent1]);

    const float ax = area.getX(), ay = area.getY(), aw = area.getWidth();
    const float inner = std::max (area.getHeight() - 16.0f, 0.0f);
    // The title takes its height first, then the footer, and the plot gets what is left. An area
    // 100 high leaves 84, of which title and footer take 18 each and the plot 38 after two gaps of
    // 5.
    const float titleHeight = std::min (inner, 18.0f), rest = inner - titleHeight;
    const float footerHeight = std::min (rest, 18.0f);
    const juce::Rectangle<float> plot (ax + 16.0f,
                                       ay + 8.0f + titleHeight + 5.0f,
                                       aw < 28.0f ? 0.0f : std::max (aw - 32.0f, 0.0f),
                                       std::max (rest - footerHeight - 10.0f, 0.0f));
    // An area too small for a plot draws nothing at all, captions included.
    if (plot.getWidth() < 1.0f || plot.getHeight() < 1.0f)
        return;

    const auto control = [&] (int i)
    { return panel.displayedValue (juce::String (getFxTypeInfo (type).key) + "P" + juce::String (i)); };
    float thickness = 0.55f, focus = 0.5f;
    if (type == tapField)
    {
        thickness = control (4) * 0.01f;
        // Maps 0..1000 to a focus of 0.32..0.64.
        focus = control (10) * 0.32f / 1000.0f + 0.32f;
    }
    else if (type == spectralFormant)
    {
        thickness = control (2) * 0.01f;
    }
    drawAmbientRibbon (g, plot, palette, primary, secondary, record, thickness, focus);

    {
        // The clip is restored at the end of this block; otherwise the captions, which lie outside
        // the plot, would be cut away.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (plot.getSmallestIntegerContainer());
        const auto outline = palette.colours[ThemePalette::outline];
        g.setColour (outline.withAlpha (0.28f));
        for (int i = 1; i <= 3; ++i)
        {
            const float y = plot.getY() + plot.getHeight() * (float) i / 4.0f;
            g.drawLine (plot.getX(), y, plot.getRight(), y, 1.0f);
        }
        g.setColour (outline.withAlpha (0.12f));
        for (int i = 1; i <= 7; ++i)
        {
            const float x = plot.getX() + plot.getWidth() * (float) i / 8.0f;
            g.drawLine (x, plot.getY(), x, plot.getBottom(), 1.0f);
        }
        // The type's own picture draws here, with its title and subtitle, once it exists.
    }

    const float bandWidth = std::max (aw - 28.0f, 0.0f);
    const auto title = rounded (ax + 14.0f, ay + 8.0f, bandWidth, titleHeight);
    const auto footer = rounded (ax + 14.0f, ay + 8.0f + titleHeight + rest - footerHeight, bandWidth, footerHeight);
    g.setColour (palette.colours[ThemePalette::textSecondary]);
    g.setFont (localisedFont (10.0f));
    drawTranslatedLabel (g, "CONTROL RESPONSE", title, juce::Justification::centredRight);
    if (type >= firstCatalogued)
    {
        const auto& info = getFxTypeInfo (type);
        // The echo variants 8 and 9 are not held to the mode count, so the index is checked
        // against the name array, and an empty slot draws no name.
        const int variant = fxResponseGraphVariant (type, panel);
        // The mode names are the effect catalogue's own; the text catalogue holds none of them.
        if (variant < (int) info.modeNames.size() && info.modeNames[(size_t) variant] != nullptr)
            drawScaledFittedText (
                g, info.modeNames[(size_t) variant], footer, juce::Justification::centredRight, 1, 0.72f);
    }
}
} // namespace velmor::ui
