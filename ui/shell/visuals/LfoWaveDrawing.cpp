// The LFO picture: two seconds of a preview LFO run from the LFO's parameters.

#include "processor/VelmoraAudioProcessor.h"
#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/drawing/PanelDrawing.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/text/Translation.h"
#include "ui/shell/visuals/LfoPictureRules.h"
#include "ui/shell/visuals/ModuleVisualDrawing.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

namespace velmor::ui::visuals
{
namespace
{
using P = ThemePalette;

// Connects the visual to the pure rules. The reader holds the visual by reference and serves only
// this call.
lfopicture::PictureSettings pictureSettings (const VelmoraModuleVisual& visual)
{
    const ParameterReader reader = [&visual] (const juce::String& id) { return visual.parameterValue (id); };
    // The LevelV47 check is passed along because an unknown id reads as 0, which could not be told
    // from a stored level of 0 and would flatten the curve.
    return lfopicture::readSettings (reader,
                                     visual.getUnitIndex(),
                                     visual.hasParameter (visual.lfoPrefix() + "LevelV47"),
                                     visual.previewAnimated,
                                     visual.previewPhase,
                                     visual.previewRate,
                                     visual.getProcessor().getTempoBpm());
}

juce::Colour lfoAccent (const VelmoraModuleVisual& visual, const ThemePalette& palette)
{
    // A negative role is raised to 0, so the palette lookup gets no negative index.
    return paletteAccentColour (palette, juce::jmax (0, accentRoleForParameter (visual.lfoPrefix())));
}

// Spreads the values over the whole width: with 128 values the divisor is 127, so the last one
// lands exactly on the right edge. The divisor is at least 1, which keeps a single value from
// dividing by zero; no values give an empty path. Positive values go up, as screen y grows
// downward.
juce::Path curvePath (const std::vector<float>& values, float x, float width, float centre, float height)
{
    juce::Path path;
    const auto last = (float) juce::jmax (1, (int) values.size() - 1);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const juce::Point<float> p{ x + (float) i * width / last, centre - values[i] * height };
        i == 0 ? path.startNewSubPath (p) : path.lineTo (p);
    }
    return path;
}
} // namespace

// Paints back to front: grid, faint fill, curve, start dot, footer and playhead. The frame has to
// be laid out first, since the title, gutter, plot and footer areas come from it.
void drawLfoWave (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> b)
{
    const auto settings = pictureSettings (visual);
    const auto accent = lfoAccent (visual, palette);
    const auto frame = layoutGraphFrame (g, b, palette, accent);
    drawBoldText (g, frame.title, "WAVE SHAPE", palette.colour (P::textSecondary), 10.0f);
    g.setColour (accent.withAlpha (0.85f));
    g.setFont (localisedFont (9.0f, juce::Font::bold));
    drawTranslatedLabel (g, settings.unipolar ? "UNIPOLAR" : "BIPOLAR", frame.title.toNearestInt(), juce::Justification::centredRight);

    const auto plot = frame.plot;
    static constexpr std::array<const char*, 5> axisTexts{ "+1", "", "0", "", "-1" };
    // Each k draws one vertical and one horizontal line, giving five each way at quarter steps.
    // The pair at k = 2 is stronger and marks level 0 and the middle of the time span.
    for (int k = 0; k <= 4; ++k)
    {
        g.setColour (palette.colour (P::backdropTint).withAlpha (k == 2 ? 0.65f : 0.32f));
        const float x = std::round (plot.getX() + (float) k * plot.getWidth() / 4.0f);
        const float y = std::round (plot.getY() + (float) k * plot.getHeight() / 4.0f);
        g.drawLine (x, plot.getY(), x, plot.getBottom());
        g.drawLine (plot.getX(), y, plot.getRight(), y);
        // Only the even rows carry a label: k = 0 is the top edge, "+1", and k = 4 the bottom
        // edge, "-1".
        if (k % 2 == 0)
            drawFitted (g, axisTexts[(size_t) k], { frame.gutter.getX(), y - 7.0f, 18.0f, 14.0f }, palette.colour (P::textMuted),
                        9.0f, false, juce::Justification::centredRight);
    }

    const auto values = lfopicture::curveValues (settings, true);
    const float c = plot.getCentreY();
    // Half the plot height per unit makes a value of 1 touch the top edge, in line with the axis
    // labels.
    const auto curve = curvePath (values, plot.getX(), plot.getWidth(), c, plot.getHeight() / 2.0f);
    // front() on an empty vector is undefined, so the dot then falls back to the centre line.
    const float y0 = values.empty() ? c : c - values.front() * plot.getHeight() / 2.0f;
    // The fill works on a copy closed along the centre line; closing the curve itself would make
    // the stroke trace that baseline too.
    auto fill = curve;
    fill.lineTo (plot.getRight(), c);
    fill.lineTo (plot.getX(), c);
    fill.closeSubPath();
    g.setColour (accent.withAlpha (0.07f));
    g.fillPath (fill);
    strokeWithGlow (g, curve, accent.withAlpha (0.95f), 1.65f);
    // A faint 8 px halo under a solid 4 px dot marks the curve's first value on the left edge.
    g.setColour (accent.withAlpha (0.2f));
    g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ plot.getX(), y0 }));
    g.setColour (accent);
    g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre ({ plot.getX(), y0 }));

    if (settings.lorenz)
        drawBoldText (g, frame.footer, lfopicture::footerLeft (settings), palette.colour (P::textSecondary), 9.0f);
    else
    {
        // The word is translated, the value after it is shown as it is.
        g.setColour (palette.colour (P::textSecondary));
        g.setFont (localisedFont (9.0f, juce::Font::bold));
        drawScaledFittedText (g, translateText ("PHASE") + "  " + lfopicture::phaseDegreesText (settings), frame.footer.toNearestInt(),
                              juce::Justification::centredLeft, 1, 1.0f);
    }
    g.setColour (palette.colour (P::textMuted));
    g.setFont (localisedFont (9.0f));
    drawTranslatedLabel (g, lfopicture::footerRight (settings), frame.footer.toNearestInt(), juce::Justification::centredRight);

    // A negative place means no playhead, while 0 is a real place on the left edge. With the plot
    // at x = 20 and 200 wide, 0.25 gives x = 70.
    if (const float pos = lfopicture::playheadPosition (settings); pos >= 0.0f)
    {
        g.setColour (accent.withAlpha (0.75f));
        g.drawVerticalLine ((int) (plot.getX() + pos * plot.getWidth()), plot.getY(), plot.getBottom());
    }
}

void drawLfoWaveCompact (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> b)
{
    const auto settings = pictureSettings (visual);
    const auto values = lfopicture::curveValues (settings, false);
    // A factor of 0.4 leaves a tenth of the height free above and below for the stroke and its
    // glow: in 50 px a full swing takes 20 px each way, with 5 px to spare.
    strokeWithGlow (g, curvePath (values, b.getX(), b.getWidth(), b.getCentreY(), b.getHeight() * 0.4f),
                    lfoAccent (visual, palette).withAlpha (0.85f), 1.1f);
}
} // namespace velmor::ui::visuals
