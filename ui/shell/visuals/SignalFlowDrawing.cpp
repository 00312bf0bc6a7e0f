// The voice signal-flow picture in its two layouts: full columns with the FX
// chain underneath, or one compact row scaled to the width.

#include "ui/shell/drawing/PanelDrawing.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/visuals/ModuleVisualDrawing.h"
#include "ui/shell/visuals/SignalFlowRules.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

#include <array>
#include <map>

namespace velmor::ui::visuals
{
namespace
{
using P = ThemePalette;
using signalflow::Node;
constexpr float curveAlpha = 0.65f;

// Indexed by source number, so the order is fixed: 0 to 3 are the oscillators, and the compact
// layout takes its three small boxes from index 4 on.
const std::array<const char*, signalflow::numSources> sourceLabels{ "OSC A", "OSC B", "OSC C", "OSC D", "SUB", "NOISE", "RING" };

// Sources 4 to 6 share one colour, except that source 5 (NOISE) gets its own in the compact
// layout.
juce::Colour sourceColour (const ThemePalette& palette, int source, bool compact)
{
    if (source < 4)
        return oscillatorColour (palette, source);
    if (source == 5 && compact)
        return palette.colour (P::accent5);
    return palette.colour (P::accent2);
}

void strokeCubic (juce::Graphics& g, juce::Point<float> a, juce::Point<float> c1, juce::Point<float> c2, juce::Point<float> b, juce::Colour colour, float width)
{
    juce::Path path;
    path.startNewSubPath (a);
    path.cubicTo (c1, c2, b);
    // withAlpha replaces the alpha of the colour passed in, so every curve has the same strength
    // whatever the caller chose.
    g.setColour (colour.withAlpha (curveAlpha));
    g.strokePath (path, juce::PathStrokeType (width));
}

/** Full layout: from the right middle of one box to the left middle of another. */
void drawFlowCurve (juce::Graphics& g, juce::Rectangle<float> from, juce::Rectangle<float> to, juce::Colour colour)
{
    const juce::Point<float> a{ from.getRight(), from.getCentreY() };
    const juce::Point<float> b{ to.getX(), to.getCentreY() };
    // Both control points sit halfway across, each level with its own end, so the curve leaves and
    // arrives horizontally at any distance.
    const float midX = (a.x + b.x) / 2.0f;
    strokeCubic (g, a, { midX, a.y }, { midX, b.y }, b, colour, 1.8f);
}

/** Compact layout: a curve between two points leaving and entering horizontally. */
void drawNodeCurve (juce::Graphics& g, juce::Point<float> p, juce::Point<float> q, juce::Colour colour)
{
    // The 45 px handles do not scale with the layout. Points less than 90 px apart get handles
    // that pass each other, which bends the curve more but keeps its ends horizontal.
    strokeCubic (g, p, { p.x + 45.0f, p.y }, { q.x - 45.0f, q.y }, q, colour, 1.5f);
}

void drawCardBox (juce::Graphics& g,
                  const ThemePalette& palette,
                  juce::Rectangle<float> box,
                  const juce::String& label,
                  juce::Colour colour,
                  juce::Rectangle<float> labelArea,
                  float textHeight)
{
    drawPanelCard (g, box, palette, colour, false, false);
    drawBoldText (g, labelArea, label, colour, textHeight);
}

// Places everything as fractions of the width and of the height left between title and FX chain;
// the boxes stay 36 px high. Curves into a box are drawn before its card, so that the card covers
// their ends.
void drawFullLayout (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> a,
                     const signalflow::FlowSettings& settings)
{
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    const float lower = signalflow::fxChainShare * h;
    // The title takes up to 42 px, and less when the space above the FX strip is smaller than
    // that: 30 px left over gives a 30 px title and a column height H of 0.
    const float tH = juce::jmin (h - lower, 42.0f);
    drawBoldText (g, { x, y, w, tH }, "SIGNAL FLOW  /  SOURCES TO OUTPUT", palette.colour (P::text), 16.0f);
    const float c = y + tH, H = h - lower - tH;
    const float bw = 0.13f * w;
    const auto box = [&] (float bx, float by) { return juce::Rectangle<float> (bx, by, bw, 36.0f); };
    // The text is inset by 12 px on each side and its width is kept from going negative: a width
    // of 1000 gives boxes of 130 with 106 for text, a width of 100 gives boxes of 13 with none.
    const auto labelArea = [&] (juce::Rectangle<float> b) { return juce::Rectangle<float> (b.getX() + 12.0f, b.getY() + 3.0f, juce::jmax (bw - 24.0f, 0.0f), 30.0f); };

    // Every node a route can name needs an entry here. operator[] adds an empty rectangle for a
    // missing key, and the curve would then run to the origin.
    std::map<Node, juce::Rectangle<float>> nodes{
        { Node::filter1, box (x + 0.27f * w, c + 0.09f * H) },
        { Node::filter2, box (x + 0.31f * w, c + 0.27f * H) },
        { Node::filter3, box (x + 0.27f * w, c + 0.57f * H) },
        { Node::filter4, box (x + 0.27f * w, c + 0.75f * H) },
        { Node::amp, box (x + 0.55f * w, c + 0.39f * H) },
    };
    for (int i = 0; i < signalflow::numSources; ++i)
    {
        // The sources are 0.133 of H apart: with H = 600 the first box starts 12 px below c and
        // the seventh about 491 px below it.
        const auto b = box (x + 0.015f * w, c + (0.133f * (float) i + 0.02f) * H);
        const auto colour = sourceColour (palette, i, false);
        for (const auto target : signalflow::sourceTargets (settings, i))
            drawFlowCurve (g, b, nodes[target], colour);
        drawCardBox (g, palette, b, sourceLabels[(size_t) i], colour, labelArea (b), 14.0f);
    }
    const auto filterColour = palette.colour (P::accent1);
    const auto links = signalflow::filterLinks (settings);
    // Links between filters come first so that all four filter cards lie over them. Links to the
    // amp follow filter by filter, each just before the card it starts from.
    for (const auto& link : links)
        if (link.to != Node::amp)
            drawFlowCurve (g, nodes[link.from], nodes[link.to], filterColour);
    static constexpr std::array<Node, 4> filters{ Node::filter1, Node::filter2, Node::filter3, Node::filter4 };
    for (size_t f = 0; f < filters.size(); ++f)
    {
        for (const auto& link : links)
            if (link.from == filters[f] && link.to == Node::amp)
                drawFlowCurve (g, nodes[filters[f]], nodes[Node::amp], filterColour);
        const auto b = nodes[filters[f]];
        drawCardBox (g, palette, b, "FILTER " + juce::String ((int) f + 1), filterColour, labelArea (b), 14.0f);
    }
    const auto modeColour = palette.colour (P::textSecondary);
    // Index 0 is the text below filters 1 and 2, index 1 the one below filters 3 and 4.
    drawBoldText (g, { x + 0.27f * w, c + 0.42f * H, juce::jmax (0.22f * w, 0.0f), 36.0f }, signalflow::modeText (settings, 0), modeColour, 13.0f);
    drawBoldText (g, { x + 0.27f * w, c + 0.86f * H, juce::jmax (0.22f * w, 0.0f), 36.0f }, signalflow::modeText (settings, 1), modeColour, 13.0f);

    const float rowY = c + 0.39f * H;
    // amp repeats the rectangle of Node::amp in the map above. Change both together, or the source
    // and filter curves will end beside the card.
    const auto amp = box (x + 0.55f * w, rowY), sum = box (x + 0.72f * w, rowY), rack = box (x + 0.865f * w, rowY);
    drawFlowCurve (g, amp, sum, palette.colour (P::accent4));
    drawFlowCurve (g, sum, rack, palette.colour (P::accent));
    drawCardBox (g, palette, amp, "AMP / VCA", palette.colour (P::accent4), labelArea (amp), 14.0f);
    drawCardBox (g, palette, sum, "VOICE SUM", palette.colour (P::accent2), labelArea (sum), 14.0f);
    drawCardBox (g, palette, rack, "TO FX RACK", palette.colour (P::accent), labelArea (rack), 14.0f);

    // The strip set aside at the start is filled last, flush with the bottom edge of the area.
    drawFxChainFlow (g, visual, palette, { x, y + h - lower, w, lower });
}

// Draws one row around the centre line cy. Positions along the row and box widths are scaled by s,
// while heights, vertical offsets, disc sizes and text sizes are fixed pixels with a smaller set
// for short areas. Curves are drawn first and the main boxes last.
void drawCompactLayout (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> a,
                        const signalflow::FlowSettings& settings)
{
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    const bool isShort = h < 140.0f;
    const float tH = juce::jmin (h, isShort ? 16.0f : 22.0f);
    drawBoldText (g, { x, y, 360.0f, tH }, "SIGNAL FLOW  /  SOURCES TO OUTPUT", palette.colour (P::textSecondary), 11.0f);
    // cy is the middle of what the title leaves: a height of 120 from y = 0 has a 16 px title, so
    // cy = 16 + 52 = 68.
    const float cy = y + tH + (h - tH) / 2.0f;
    const float s = signalflow::compactScale (w);
    const float bh = isShort ? 22.0f : 30.0f;
    const auto centred = [&] (float bx, float width) { return juce::Rectangle<float> (bx, cy - bh / 2.0f, width, bh); };

    // The two filter boxes share one x and lie on either side of cy. In a short area they span cy
    // - 27 to cy - 5 and cy + 7 to cy + 29, which leaves 12 px between them.
    const juce::Rectangle<float> f1{ x + 330.0f * s, isShort ? cy - 27.0f : cy - 44.0f, 140.0f * s, bh };
    const juce::Rectangle<float> f2{ x + 330.0f * s, isShort ? cy + 7.0f : cy + 20.0f, 140.0f * s, bh };
    const auto amp = centred (x + 610.0f * s, 130.0f * s);
    const auto sum = centred (x + 780.0f * s, 120.0f * s);
    const auto rack = centred (x + 940.0f * s, 120.0f * s);
    const auto finish = centred (x + 1100.0f * s, 140.0f * s);
    // Unlike the other boxes, this one is measured from the right edge, so the gap before it takes
    // up any width the scale does not fill.
    const auto master = centred (x + w - 160.0f * s, 150.0f * s);
    const juce::Point<float> n3{ x + 478.0f * s, cy - 27.0f }, n4{ x + 536.0f * s, cy + 27.0f };
    const auto filterColour = palette.colour (P::accent1);
    const auto leftMiddle = [] (juce::Rectangle<float> b) { return juce::Point<float> (b.getX(), b.getCentreY()); };
    const auto rightMiddle = [] (juce::Rectangle<float> b) { return juce::Point<float> (b.getRight(), b.getCentreY()); };

    // Filter nodes 3 and 4 (no boxes).
    const std::array<juce::Point<float>, 2> filterNodes{ n3, n4 };
    const auto first34 = signalflow::firstFilterOf (settings, 1);
    for (int k = 0; k < 2; ++k)
    {
        const auto node = filterNodes[(size_t) k];
        // Comparing the two tests picks the node that comes first in the pair. With filter 4
        // first, k = 0 gives true == false, so no, and k = 1 gives false == false, so yes.
        const bool isFirst = (k == 0) == (first34 == Node::filter3);
        // In series only the first node feeds the other and the second goes on to the amp; in
        // parallel both go to the amp.
        if (settings.pair34.serial && isFirst)
            drawNodeCurve (g, node, filterNodes[(size_t) (1 - k)], filterColour);
        else
            drawNodeCurve (g, node, { amp.getX(), cy }, filterColour);
        drawFitted (g, k == 0 ? "F3" : "F4", { std::round (node.x - 14.0f), std::round (node.y - 12.0f), 32.0f, 14.0f }, filterColour, 11.0f,
                    true, juce::Justification::centredLeft);
    }

    // Draws the curves of one source from point p to each of its targets. It uses the boxes and
    // nodes laid out above, so those must be placed first.
    const auto routeCurves = [&] (int source, juce::Point<float> p, juce::Colour colour)
    {
        for (const auto target : signalflow::sourceTargets (settings, source))
        {
            if (target == Node::filter1)
                drawNodeCurve (g, p, leftMiddle (f1), colour);
            else if (target == Node::filter2)
                drawNodeCurve (g, p, leftMiddle (f2), colour);
            else if (target == Node::amp)
                drawNodeCurve (g, { p.x, p.y - 19.0f }, amp.getTopLeft(), colour);
            else
                drawNodeCurve (g, p, target == Node::filter3 ? n3 : n4, colour);
        }
    };
    // At scale 1 the disc centres lie at 35, 90, 145 and 200 from the left edge. The discs keep
    // their 34 px size when the spacing shrinks.
    for (int i = 0; i < 4; ++i)
    {
        const juce::Point<float> centre{ x + (35.0f + 55.0f * (float) i) * s, cy };
        const auto colour = sourceColour (palette, i, true);
        // Curves start at the disc centre and are drawn first; the fill is nearly transparent, so
        // they stay visible through it.
        routeCurves (i, centre, colour);
        const auto disc = juce::Rectangle<float> (34.0f, 34.0f).withCentre (centre);
        g.setColour (colour.withAlpha (0.12f));
        g.fillEllipse (disc);
        g.setColour (colour);
        g.drawEllipse (disc, 1.3f);
        drawBoldText (g, { std::round (centre.x - 5.0f), std::round (centre.y - 7.0f), 16.0f, 15.0f },
                      juce::String::charToString ((juce::juce_wchar) ('A' + i)), colour, 12.0f);
    }
    // The remaining sources sit below the oscillators, 80 apart and 74 wide at scale 1, and are
    // numbered 4 + k for colour, route and label alike.
    for (int k = 0; k < 3; ++k)
    {
        const juce::Rectangle<float> b{ x + (12.0f + 80.0f * (float) k) * s, isShort ? cy + 22.0f : cy + 37.0f, 74.0f * s, isShort ? 18.0f : 24.0f };
        const auto colour = sourceColour (palette, 4 + k, true);
        routeCurves (4 + k, rightMiddle (b), colour);
        drawCardBox (g, palette, b, sourceLabels[(size_t) (4 + k)], colour,
                     { b.getX() + 8.0f, b.getY() + 2.0f, juce::jmax (b.getWidth() - 16.0f, 0.0f), juce::jmax (b.getHeight() - 4.0f, 0.0f) }, 11.0f);
    }

    if (settings.pair12.serial)
    {
        const bool reversed = settings.pair12.reversed;
        // The link runs from the right side of the first filter to the left side of the second. As
        // both boxes have the same x, the curve swings back across them.
        drawNodeCurve (g, rightMiddle (reversed ? f2 : f1), leftMiddle (reversed ? f1 : f2), filterColour);
    }
    // Only filters 1 and 2 are handled here. Their link to each other is drawn just above, and
    // nodes 3 and 4 got their curves along with their labels.
    for (const auto& link : signalflow::filterLinks (settings))
        if (link.to == Node::amp && (link.from == Node::filter1 || link.from == Node::filter2))
            drawNodeCurve (g, rightMiddle (link.from == Node::filter1 ? f1 : f2), leftMiddle (amp), filterColour);

    const auto chainColour = palette.colour (P::accent);
    const std::array<juce::Rectangle<float>, 5> chain{ amp, sum, rack, finish, master };
    // Five boxes need four curves. Testing i + 1 keeps the access to the next box inside the
    // array.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        drawNodeCurve (g, { chain[i].getRight(), cy }, { chain[i + 1].getX(), cy }, chainColour);

    // This box is 140 wide against 130 for the amp, so the dashed line from its centre meets the
    // amp 5 units right of the amp's middle at scale 1.
    const juce::Rectangle<float> envelope{ amp.getX(), isShort ? cy - 40.0f : cy - 62.0f, 140.0f * s, isShort ? 18.0f : 26.0f };
    {
        juce::Path dashed;
        dashed.startNewSubPath (envelope.getCentreX(), envelope.getBottom());
        dashed.lineTo (envelope.getCentreX(), amp.getY());
        juce::Path stroked;
        const float dashes[]{ 3.0f, 3.0f };
        // The dashes become an outline, which is why the result is filled and not stroked. The 2
        // is the number of entries in the dash array: 3 px on, 3 px off.
        juce::PathStrokeType (1.0f).createDashedStroke (stroked, dashed, dashes, 2);
        g.setColour (filterColour);
        g.fillPath (stroked);
    }
    drawCardBox (g, palette, envelope, "ENV 1 / VELOCITY", filterColour,
                 { envelope.getX() + 8.0f, envelope.getY() + 2.0f, juce::jmax (envelope.getWidth() - 16.0f, 0.0f),
                   juce::jmax (envelope.getHeight() - 4.0f, 0.0f) },
                 10.0f);

    const bool finishActive = visual.parameterValue ("finishEnabled") > 0.5f;
    struct Labelled
    {
        juce::Rectangle<float> box;
        const char* label;
        juce::Colour colour;
    };
    const std::array<Labelled, 7> boxes{ {
        { f1, "FILTER 1", filterColour },
        { f2, "FILTER 2", filterColour },
        { amp, "AMP / VCA", palette.colour (P::accent4) },
        { sum, "VOICE SUM", palette.colour (P::accent2) },
        { rack, "FX RACK", palette.colour (P::accent) },
        { finish, finishActive ? "FINISH / ACTIVE" : "FINISH / BYPASS", palette.colour (finishActive ? P::accent5 : P::textMuted) },
        { master, "MASTER / OUT", palette.colour (P::accent4) },
    } };
    // The boxes come after all curves, so the curve ends disappear under the cards.
    for (const auto& b : boxes)
    {
        drawPanelCard (g, b.box, palette, b.colour, false, false);
        drawFitted (g, b.label,
                    { b.box.getX() + 10.0f, b.box.getY() + 4.0f, juce::jmax (b.box.getWidth() - 20.0f, 0.0f),
                      juce::jmax (b.box.getHeight() - 8.0f, 0.0f) },
                    b.colour, 11.0f, true, juce::Justification::centredLeft);
    }
    drawBoldText (g, { x + 505.0f * s, isShort ? cy + 22.0f : cy + 39.0f, 350.0f * s, isShort ? 16.0f : 20.0f },
                  signalflow::compactModeText (settings), palette.colour (P::textMuted), 10.0f);
}
} // namespace

void drawVoiceSignalFlow (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> a)
{
    // The settings are read once and handed to either layout, so sources, links and mode texts of
    // one paint agree.
    const auto settings = signalflow::readFlowSettings ([&visual] (const juce::String& id) { return visual.parameterValue (id); });
    // Height alone picks the layout; the width only affects scaling inside it.
    if (signalflow::usesFullLayout (a.getHeight()))
        drawFullLayout (g, visual, palette, a, settings);
    else
        drawCompactLayout (g, visual, palette, a, settings);
}
} // namespace velmor::ui::visuals
