// The FX chain picture: the occupied rack slots on their lanes in chain order.

#include "processor/VelmoraAudioProcessor.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/visuals/FxChainRules.h"
#include "ui/shell/visuals/ModuleVisualDrawing.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

namespace velmor::ui::visuals
{
namespace
{
using P = ThemePalette;
// The routing mode that gets two input lanes; any other value is drawn as a single lane.
constexpr int parallelMode = 1;

void drawFlowArrow (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, juce::Colour colour)
{
    g.setColour (colour.withAlpha (0.7f));
    g.drawArrow ({ from, to }, 1.3f, 6.0f, 5.0f);
}

void drawBox (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour, float fillAlpha, float outlineAlpha)
{
    g.setColour (colour.withAlpha (fillAlpha));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (colour.withAlpha (outlineAlpha));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
}

// Reads the chain afresh from the processor on each call, so the picture holds no copy that could
// go stale.
std::vector<fxchain::ChainEntry> readChain (const VelmoraModuleVisual& visual)
{
    auto& processor = visual.getProcessor();
    std::vector<fxchain::ChainEntry> entries;
    const int count = juce::jlimit (0, 16, processor.countActiveFxSlots());
    for (int p = 0; p < count; ++p)
    {
        const int slot = processor.getActiveFxSlotAt (p);
        // A skipped position leaves a gap: if position 1 has no slot, the entries keep positions 0
        // and 2.
        if (slot < 0)
            continue;
        fxchain::ChainEntry entry;
        entry.position = p;
        entry.slot = slot;
        entry.branch = processor.getFxSlotBranch (slot);
        entry.type = processor.getFxSlotType (slot);
        // Slots count from 0 but the parameter names from 1, so slot 0 reads "fxSlot1Enabled".
        entry.enabled = visual.parameterValue ("fxSlot" + juce::String (slot + 1) + "Enabled") > 0.5f;
        entries.push_back (entry);
    }
    return entries;
}

// The x range that the lanes share, so that their boxes start and end in line.
struct LaneGeometry
{
    float left, right;
};

void drawLane (juce::Graphics& g,
               const ThemePalette& palette,
               const std::vector<fxchain::ChainEntry>& lane,
               LaneGeometry ends,
               float x,
               float yL,
               const juce::String& label,
               juce::Colour colour)
{
    drawBoldText (g, { x, yL - 14.0f, 60.0f, 28.0f }, label, colour, 10.0f);
    const float L = ends.left, R = ends.right;
    // An empty lane is one straight arrow marked "DRY". Returning here also keeps the lane size
    // from being a zero divisor below.
    if (lane.empty())
    {
        drawFlowArrow (g, { L, yL }, { R, yL }, colour);
        drawBoldText (g, { L, yL - 23.0f, R - L, 17.0f }, "DRY", palette.colour (P::textMuted), 9.0f);
        return;
    }
    const auto c = (float) lane.size();
    // Each entry gets an equal share of the width, 12 pixels of it left free for the arrow to the
    // next box. Four entries on 563 pixels give a step of 140.75 and boxes 128.75 wide. In a
    // crowded lane the width could fall below zero, hence the clamping of the text and box widths.
    const float step = (R - L) / c;
    const float bw = step - 12.0f;
    const float tw = juce::jmax (bw - 6.0f, 0.0f);
    // Gives the first arrow 8 pixels of length before the first box.
    float previousEnd = L - 8.0f;
    for (size_t k = 0; k < lane.size(); ++k)
    {
        const auto& entry = lane[k];
        const float boxX = L + (float) k * step;
        drawFlowArrow (g, { previousEnd, yL }, { boxX, yL }, colour);
        const juce::Rectangle<float> box{ boxX, yL - 16.0f, juce::jmax (bw, 0.0f), 32.0f };
        drawBox (g, box, colour, entry.enabled ? 0.14f : 0.04f, entry.enabled ? 0.8f : 0.2f);
        // Effect names are product names: shown as written.
        g.setColour (palette.colour (entry.enabled ? P::text : P::textMuted));
        g.setFont (localisedFont (10.0f, juce::Font::bold));
        drawScaledFittedText (g, fxchain::boxText (entry, (int) lane.size()), juce::Rectangle<float> (box.getX() + 3.0f, yL - 13.0f, tw, 26.0f).toNearestInt(),
                              juce::Justification::centredLeft, 1, 0.72f);
        previousEnd = box.getRight();
    }
    // The last box ends 12 pixels before R, so this arrow is 17 pixels long and stops 5 short of
    // the line that joins the parallel lanes.
    drawFlowArrow (g, { previousEnd, yL }, { R + 5.0f, yL }, colour);
}
} // namespace

void drawFxChainFlow (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> a)
{
    const bool parallel = visual.getProcessor().getFxRoutingMode() == parallelMode;
    const auto lanes = fxchain::sortIntoLanes (readChain (visual), parallel);
    const float x = a.getX(), w = a.getWidth(), h = a.getHeight();
    const float th = juce::jmin (h, 24.0f);
    drawBoldText (g, a.withHeight (th), fxchain::titleText (parallel), palette.colour (P::text), 12.0f);
    const float top = a.getY() + th;
    // The left margin leaves room for the 60-pixel lane label. The right one holds the sum and
    // finish boxes, which both end at R + 165, 7 pixels inside the area.
    const LaneGeometry ends{ x + 65.0f, x + w - 172.0f };
    const float R = ends.right;

    const float yA = top + 38.0f;
    drawLane (g, palette, lanes[0], ends, x, yA, parallel ? "IN / A" : "IN", palette.colour (P::accent));
    // The height of the sum box: level with the single lane or, in parallel mode, halfway between
    // the two, 25.5 pixels below the first.
    float ys = yA;
    if (parallel)
    {
        const float yB = yA + 51.0f;
        drawLane (g, palette, lanes[1], ends, x, yB, "IN / B", palette.colour (P::accent1));
        g.setColour (palette.colour (P::outline));
        g.drawLine (R + 10.0f, yA, R + 10.0f, yB, 1.3f);
        ys = (yA + yB) / 2.0f;
        drawFlowArrow (g, { R + 10.0f, ys }, { R + 30.0f, ys }, palette.colour (P::accent));
    }
    drawBox (g, { R + 30.0f, ys - 16.0f, 135.0f, 32.0f }, palette.colour (P::accent), 0.14f, 0.8f);
    drawBoldText (g, { R + 33.0f, ys - 13.0f, 129.0f, 26.0f }, parallel ? "A + B / SUM" : "TO POST", palette.colour (P::text), 10.0f);

    // The vertical offsets are fixed and do not follow the height of the area. Lane B's boxes end
    // at top + 105, the return line runs at top + 125 and the POST boxes start at top + 142, so
    // moving one means checking the others.
    const float yP = top + 158.0f;
    // Leads from the bottom of the sum box down, back to the left between the lanes, and down to
    // the start of the POST lane.
    juce::Path back;
    back.startNewSubPath (R + 95.0f, ys + 16.0f);
    back.lineTo (R + 95.0f, yP - 33.0f);
    back.lineTo (ends.left - 15.0f, yP - 33.0f);
    back.lineTo (ends.left - 15.0f, yP);
    g.setColour (palette.colour (P::outline));
    g.strokePath (back, juce::PathStrokeType (1.3f));
    drawLane (g, palette, lanes[(size_t) fxchain::postLane], ends, x, yP, "POST", palette.colour (P::accent2));
    drawBox (g, { R + 12.0f, yP - 16.0f, 153.0f, 32.0f }, palette.colour (P::accent2), 0.14f, 0.8f);
    drawBoldText (g, { R + 15.0f, yP - 13.0f, 147.0f, 26.0f }, "FINISH > MASTER > OUT", palette.colour (P::text), 10.0f);

    // Placed from the bottom edge, unlike the lanes. With the full 24-pixel title the POST boxes
    // end 198 pixels down, so the note stays clear of them from a height of 215.
    drawBoldText (g, { x, a.getY() + h - 17.0f, w, 17.0f },
                  visual.getKind() == VelmoraModuleVisual::signalFlow
                      ? "Dimmed effects are bypassed."
                      : "Numbers follow the chain order. Dimmed effects are bypassed. Click outside or press Escape to close.",
                  palette.colour (P::textSecondary), 9.0f);
}
} // namespace velmor::ui::visuals
