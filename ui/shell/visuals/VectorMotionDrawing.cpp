// The vector position and motion trajectory pictures.

#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/LfoPreview.h"
#include "ui/shell/drawing/PanelDrawing.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/visuals/ModuleVisualDrawing.h"
#include "ui/shell/visuals/VectorMotionRules.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

#include <array>

namespace velmor::ui::visuals
{
namespace
{
using P = ThemePalette;
// Turns a depth in percent into a distance in the picture's coordinates: 100 becomes 0.5 and 40
// becomes 0.2.
constexpr float depthPerPercent = 0.005f;
// Colours and letters are matched to the anchors by index, so both arrays must keep the same order
// and length.
constexpr std::array<P::Slot, 4> anchorColours{ P::accent, P::accent4, P::accent1, P::accent2 };
constexpr std::array<const char*, 4> anchorLetters{ "A", "B", "C", "D" };
} // namespace

void drawVectorMotion (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> a)
{
    namespace vp = vectorpicture;
    const ParameterReader reader = [&visual] (const juce::String& id) { return visual.parameterValue (id); };
    auto& processor = visual.getProcessor();
    const int kind = visual.getKind();
    const int shape = processor.effectiveVectorMotionShape();

    const float th = juce::jmin (a.getHeight(), 18.0f);
    drawBoldText (g, a.withHeight (th), vp::title (kind, shape), palette.colour (P::textSecondary), 9.0f);
    // Insets the plot by 22 at each side and 7 above and below, so an area 200 wide leaves 156. A
    // small area gives an empty plot, not a negative size.
    const juce::Rectangle<float> plot{ a.getX() + 22.0f, a.getY() + th + 7.0f, juce::jmax (a.getWidth() - 44.0f, 0.0f),
                                       juce::jmax (a.getHeight() - th - 14.0f, 0.0f) };
    drawPlotGrid (g, palette, plot);

    // The outline belongs to the trajectory picture alone; the anchors and marker below are drawn
    // for both kinds.
    if (kind == VelmoraModuleVisual::motionTrajectory)
    {
        vp::MotionSettings settings;
        settings.shape = shape;
        settings.stepped = processor.isVectorMotionStepped();
        settings.steps = processor.vectorMotionStepCount();
        settings.base = currentVectorPosition (reader);
        // The two axes are scaled separately, so the path can be wider than it is high.
        settings.depth = { reader ("vectorMotionDepthX") * depthPerPercent, reader ("vectorMotionDepthY") * depthPerPercent };
        const auto outline = vp::motionOutline (settings);
        juce::Path path;
        // A rectangle comes as two opposite corners in the first two points; any other shape is a
        // list of points joined in order.
        if (outline.isRectangle)
            path.addRectangle (juce::Rectangle<float> (vp::mapClamped (plot, outline.points[0]), vp::mapClamped (plot, outline.points[1])));
        else
            for (size_t i = 0; i < outline.points.size(); ++i)
            {
                const auto p = vp::mapClamped (plot, outline.points[i]);
                i == 0 ? path.startNewSubPath (p) : path.lineTo (p);
            }
        // With motion switched off the path stays visible but fainter, so its shape can still be
        // judged.
        const bool motionOn = reader ("vectorMotionEnabled") > 0.5f;
        strokeWithGlow (g, path, palette.colour (P::accent1).withAlpha (motionOn ? 0.8f : 0.3f), 1.6f);
    }

    // The marker is clamped to the plot while the anchors are mapped without clamping, so an
    // anchor may lie outside and its line then leads out of the plot.
    const auto marker = vp::mapClamped (plot, visual.shownVectorPosition);
    const auto corners = vp::anchors (reader, vp::anchorBank (reader));
    for (size_t c = 0; c < corners.size(); ++c)
    {
        const auto colour = palette.colour (anchorColours[c]);
        const auto anchor = vp::mapUnclamped (plot, corners[c]);
        g.setColour (colour.withAlpha (0.25f));
        g.drawLine ({ anchor, marker }, 1.0f);
        g.setColour (colour);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (anchor));
        drawFitted (g, anchorLetters[c], { std::round (anchor.x - 7.0f), std::round (anchor.y - 13.0f), 22.0f, 12.0f }, colour, 9.0f,
                    true, juce::Justification::centredLeft);
    }
    // Halo and ring come last, so they cover the ends of the four lines that meet at the marker.
    g.setColour (palette.colour (P::accent).withAlpha (0.12f));
    g.fillEllipse (juce::Rectangle<float> (24.0f, 24.0f).withCentre (marker));
    g.setColour (palette.colour (P::text));
    g.drawEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (marker), 2.0f);
}
} // namespace velmor::ui::visuals
