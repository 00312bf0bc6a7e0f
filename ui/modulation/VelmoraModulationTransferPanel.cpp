/*
 * Binds a combo box to one route's transfer parameter and shows a curve editor for the chosen
 * shape. Any change of the box, by the user or through the attachment, leads to
 * showSelectedShape(), which replaces the editor. Creating a shape first resets it and then points
 * the route at it. Shape points live in the parameter state, not in the panel, and shape 0 stands
 * for the standard curve throughout.
 */
#include "ui/modulation/VelmoraModulationTransferPanel.h"

#include "ui/modulation/VelmoraLfoCurveEditor.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/Translation.h"

#include <cmath>

namespace
{
constexpr int panelWidth = 650, panelHeight = 330;
// Route indices run from 0 to 63; parameter ids and the title show them as 1 to 64.
constexpr int numRoutes = 64;
/** Item 1 is the standard curve; shape k is item k + 1. */
constexpr int standardCurveItem = 1;
constexpr float cornerSize = 6.0f;
constexpr float titleHeightPx = 15.0f, noteHeightPx = 11.0f;
constexpr float straightTop = 100.0f; // the straight line ends at X = Y = 100 (%)
} // namespace

VelmoraModulationTransferPanel::VelmoraModulationTransferPanel (juce::AudioProcessorValueTreeState& parameters,
                                                                int route,
                                                                bool viaInput)
    : state (parameters)
    , routeIndex (juce::jlimit (0, numRoutes - 1, route))
    , via (viaInput)
{
    setComponentID ("mod.transfer.panel");
    // This already calls resized(), at a time when no curve editor exists, hence the null check
    // there.
    setSize (panelWidth, panelHeight);
    shapeChoice.setComponentID ("mod.transfer.choice");
    shapeChoice.addItem (velmor::ui::translateText ("Standard curve"), standardCurveItem);
    for (int k = 1; k <= numShapes; ++k)
        shapeChoice.addItem (velmor::ui::translateWithArgs ("Shape %1", { juce::String (k) }), k + 1);
    newShapeButton.setComponentID ("mod.transfer.new");
    straightButton.setComponentID ("mod.transfer.straight");
    for (auto* child : std::initializer_list<juce::Component*>{ &shapeChoice, &newShapeButton, &straightButton })
        addAndMakeVisible (*child);

    newShapeButton.onClick = [this] { createNewShape(); };
    straightButton.onClick = [this]
    {
        if (selectedShape > 0)
            resetShapeToStraight (selectedShape);
    };
    // Set before the attachment is made, so that the attachment's first update of the box reaches
    // it.
    shapeChoice.onChange = [this] { showSelectedShape(); };
    // The items must be in the box by now, because the attachment spreads the parameter's range
    // over the number of items.
    if (auto* parameter = state.getParameter (transferParameterId (routeIndex, via)))
        choiceAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, shapeChoice);
    // Covers the case where the attachment did not change the selection, or where there is no
    // parameter and so no attachment.
    showSelectedShape();
}

VelmoraModulationTransferPanel::~VelmoraModulationTransferPanel()
{
    // The attachment goes first, so that nothing it hears reaches a half-destroyed panel.
    choiceAttachment.reset();
    curveEditor.reset();
}

// Route 0 gives "mod1SourceTransferV89", or "mod1ViaTransferV89" for the via input.
juce::String VelmoraModulationTransferPanel::transferParameterId (int route, bool viaInput) const
{
    return "mod" + juce::String (route + 1) + (viaInput ? "ViaTransferV89" : "SourceTransferV89");
}

void VelmoraModulationTransferPanel::showSelectedShape()
{
    // Item 6 is shape 5 and item 1 is shape 0. With nothing selected the id is 0, and the
    // resulting -1 is raised to 0.
    selectedShape = juce::jlimit (0, numShapes, shapeChoice.getSelectedId() - 1);
    // The editor is built for one fixed prefix, so another shape needs a new editor.
    curveEditor.reset();
    if (selectedShape > 0)
    {
        curveEditor =
            std::make_unique<VelmoraLfoCurveEditor> (state, "modTransfer" + juce::String (selectedShape), true);
        curveEditor->setComponentID ("mod.transfer.curve");
        curveEditor->setTooltip (
            "Input runs left to right; output runs bottom to top. Click to add a point, drag to move it, Shift-click "
            "to remove an interior point. Alt-drag a segment to bend it.");
        addAndMakeVisible (*curveEditor);
    }
    straightButton.setEnabled (selectedShape > 0);
    // The panel's size has not changed, so the new editor would get no bounds without this call.
    resized();
    repaint();
}

void VelmoraModulationTransferPanel::createNewShape()
{
    // One slot more than there are shapes, so that a shape number is its own index; slot 0 stays
    // unused.
    std::array<bool, numShapes + 1> used{};
    // Both inputs of all routes count, including this panel's own, so a shape that this input
    // already uses is not picked again.
    for (int r = 0; r < numRoutes; ++r)
        for (const bool input : { false, true })
            if (const auto* value = state.getRawParameterValue (transferParameterId (r, input)))
            {
                const float v = value->load();
                const int k = std::isfinite (v) ? (int) v : 0;
                if (k >= 1 && k <= numShapes)
                    used[(size_t) k] = true;
            }
    // With shapes 1, 2 and 4 in use, this picks 3.
    for (int k = 1; k <= numShapes; ++k)
    {
        if (used[(size_t) k])
            continue;
        // Comes before the route's choice is written, so the route does not pick up the shape's
        // old points. It also begins the undo step that the choice then joins.
        resetShapeToStraight (k);
        if (auto* parameter = state.getParameter (transferParameterId (routeIndex, via)))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) k));
            parameter->endChangeGesture();
            // Into the state now, so that the pick joins the reset's undo step.
            juce::ignoreUnused (state.copyState());
        }
        // If the attachment has already moved the box to this item, no second change is sent.
        // Without the parameter, this call is what brings up the new shape.
        shapeChoice.setSelectedId (k + 1, juce::sendNotificationSync);
        return;
    }
    newShapeButton.setTooltip ("All 16 shapes are assigned. Select an existing shared shape to edit it.");
}

void VelmoraModulationTransferPanel::resetShapeToStraight (int shape)
{
    // Shape 0, the standard curve, has no points of its own to reset.
    if (shape < 1 || shape > numShapes)
        return;
    const auto prefix = "modTransfer" + juce::String (shape);
    const auto write = [this] (const juce::String& id, float plain)
    {
        if (auto* parameter = state.getParameter (id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
            parameter->endChangeGesture();
        }
    };
    // Pending values go into the state first, so that earlier edits stay out of this step.
    juce::ignoreUnused (state.copyState());
    // Without an undo manager the reset still happens, just not as an undo step.
    if (state.undoManager != nullptr)
        state.undoManager->beginNewTransaction ("Straight transfer shape");
    // The count drops to 0 while the points are rewritten and becomes 2 at the end, so a reader in
    // between finds an empty curve rather than a mix of old and new points.
    write (prefix + "CountV89", 0.0f);
    for (int point = 1; point <= 2; ++point)
    {
        // Point 1 is set to (0, 0) and point 2 to (100, 100), both with a curve value of 0. Later
        // points keep their stored values but are no longer counted.
        const float at = point == 1 ? 0.0f : straightTop;
        write (prefix + "X" + juce::String (point) + "V89", at);
        write (prefix + "Y" + juce::String (point) + "V89", at);
        write (prefix + "Curve" + juce::String (point) + "V89", 0.0f);
    }
    write (prefix + "CountV89", 2.0f);
    // Puts the new values into the tree while this undo step is current; otherwise the state
    // copies them on a timer, possibly after another step has begun.
    juce::ignoreUnused (state.copyState());
    // The editor reads its points at each paint, so a repaint is enough to show the line.
    if (curveEditor != nullptr)
        curveEditor->repaint();
}

void VelmoraModulationTransferPanel::resized()
{
    // Fixed positions for the panel's 650 x 330 size: the right edges at 634 leave a margin of 16,
    // and the editor ends at y = 288, above the note drawn at 294.
    shapeChoice.setBounds (16, 46, 290, 28);
    newShapeButton.setBounds (320, 46, 146, 28);
    straightButton.setBounds (480, 46, 154, 28);
    if (curveEditor != nullptr)
        curveEditor->setBounds (16, 110, 618, 178);
}

void VelmoraModulationTransferPanel::paint (juce::Graphics& g)
{
    const auto* lookAndFeel = dynamic_cast<const VelmoraLookAndFeel*> (&getLookAndFeel());
    // Under any other look and feel, palette 0 is used.
    const auto palette = lookAndFeel != nullptr ? lookAndFeel->getPalette() : velmor::ui::themePalette (0);
    using P = velmor::ui::ThemePalette;
    g.setColour (palette.colour (P::panel));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);
    g.setColour (palette.colour (P::accent));
    g.fillRect (14, 16, 3, 18);

    g.setColour (palette.colour (P::text));
    g.setFont (velmor::ui::localisedFont (titleHeightPx, juce::Font::bold));
    // Route index 4 on the via input reads "VIA TRANSFER / MOD 5" before translation.
    const auto title = velmor::ui::translateText (via ? "VIA" : "SOURCE") + " " +
                       velmor::ui::translateWithArgs ("TRANSFER / MOD %1", { juce::String (routeIndex + 1) });
    g.drawFittedText (title, { 26, 12, 600, 26 }, juce::Justification::centredLeft, 1);

    g.setColour (palette.colour (P::textSecondary));
    g.setFont (velmor::ui::localisedFont (noteHeightPx));
    // The note follows the selection, which is why showSelectedShape() asks for a repaint.
    g.drawFittedText (velmor::ui::translateText (selectedShape > 0
                                                     ? "Shared shape: edits affect every route using this shape."
                                                     : "Standard retains the route's saved polarity and scalar curve."),
                      { 16, 82, 618, 22 },
                      juce::Justification::centredLeft,
                      1);
    g.drawFittedText (velmor::ui::translateText ("INPUT: left to right  /  OUTPUT: bottom to top  /  Alt-drag: bend"),
                      { 16, 294, 618, 22 },
                      juce::Justification::centredLeft,
                      1);
}
