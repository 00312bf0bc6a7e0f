/*
 * Handles both ends of reordering effects by drag: the dragged row puts its slot number into a
 * text description, and the row under the pointer reads it back, marks the edge where the drop
 * would land and reports the move through onSlotDropped. The row reorders nothing itself.
 * mouseDrag decides whether a press is a click or a drag, and dragStarted remembers that until the
 * next press. Painting reads the public fields and the component properties afresh, so a change to
 * them shows only after a repaint.
 */
#include "ui/fx/VelmoraFxSlotRow.h"

#include "ui/shell/lookandfeel/KeyboardFocus.h"
#include "ui/shell/lookandfeel/ThemePalette.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"

namespace velmor::ui
{
namespace
{
const juce::String dragPrefix ("velmor-fx-slot:");
constexpr int numSlots = 16;
} // namespace

int parseFxSlotDragDescription (const juce::var& description)
{
    const auto text = description.toString();
    if (!text.startsWith (dragPrefix))
        return -1;
    const auto digits = text.substring (dragPrefix.length());
    // A bare prefix must be refused here, since the empty rest would read as slot 0 below. The
    // digit test also turns away a sign, so a description made for slot -1 parses to -1.
    if (digits.isEmpty() || !digits.containsOnly ("0123456789"))
        return -1;
    // Leading zeros are cut first, so that a long run of digits cannot overflow.
    const auto significant = digits.trimCharactersAtStart ("0");
    if (significant.length() > 2)
        return -1;
    // Slot 0 arrives as an empty string, its only digit having been trimmed, and getIntValue reads
    // that as 0. "07" gives 7, 15 passes, and 16..99 give -1.
    const int slot = significant.getIntValue();
    return slot < numSlots ? slot : -1;
}

juce::var fxSlotDragDescription (int slot)
{
    return dragPrefix + juce::String (slot);
}
} // namespace velmor::ui

namespace
{
// A press that moves no further than this stays a click.
constexpr float dragThresholdPx = 5.0f;
constexpr float cornerRadius = 6.0f;
constexpr int surfaceSlot = 4;

bool inLowerHalf (const juce::Component& row, int y) noexcept
{
    // Integer halving: in a row 51 px high, y 24 is in the upper half and y 25 in the lower.
    return y >= row.getHeight() / 2;
}
} // namespace

VelmoraFxSlotRow::VelmoraFxSlotRow (int slotIndex)
    : slot (slotIndex)
{
    setComponentID ("fx.row." + juce::String (slot + 1));
    // The toggle state is what paintButton shows as selected, so a click must not flip it by
    // itself.
    setClickingTogglesState (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void VelmoraFxSlotRow::mouseDown (const juce::MouseEvent& event)
{
    dragStarted = false;
    juce::TextButton::mouseDown (event);
}

void VelmoraFxSlotRow::mouseDrag (const juce::MouseEvent& event)
{
    // A move of 5 px is still a click, 6 px starts the drag. Later moves of the same press are
    // ignored, so one press starts one drag.
    if (dragStarted || event.getDistanceFromDragStart() <= dragThresholdPx)
        return;
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        // Set only once a container is found: without one the press stays a click, and mouseUp
        // passes it on to the button.
        dragStarted = true;
        container->startDragging (
            velmor::ui::fxSlotDragDescription (slot), this, juce::ScaledImage(), false, nullptr, &event.source);
    }
}

void VelmoraFxSlotRow::mouseUp (const juce::MouseEvent& event)
{
    if (dragStarted)
    {
        // A drag never clicks: only give the button its normal look back.
        setState (juce::Button::buttonNormal);
        return;
    }
    juce::TextButton::mouseUp (event);
}

void VelmoraFxSlotRow::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto palette = velmor::ui::paletteFor (*this);
    const auto accent =
        velmor::ui::paletteAccentColour (palette, (int) getProperties().getWithDefault ("accentRole", 0));
    const auto text = findColour (juce::Label::textColourId, true);
    const auto surface = palette.colours[(size_t) surfaceSlot].withAlpha (0.8f);
    const bool selected = getToggleState();
    const bool focus = velmor::ui::style::hasVisibleKeyboardFocus (*this, false);

    const auto area = getLocalBounds().reduced (2).toFloat();
    // The first match wins: a selected row keeps 0.22 even while pressed, and effectOn counts only
    // for a row that is neither selected, pressed nor hovered.
    const float fillAlpha = selected ? 0.22f : down ? 0.20f : highlighted ? 0.16f : effectOn ? 0.11f : 0.035f;
    g.setGradientFill (
        juce::ColourGradient (accent.withAlpha (fillAlpha), area.getTopLeft(), surface, area.getBottomRight(), false));
    g.fillRoundedRectangle (area, cornerRadius);

    const bool strong = selected || focus;
    g.setColour (accent.withAlpha (strong ? 0.95f : effectOn ? 0.48f : 0.2f));
    g.drawRoundedRectangle (area, cornerRadius, strong ? 1.5f : 1.0f);

    g.setColour (accent.withAlpha (effectOn ? 0.9f : 0.3f));
    g.fillRoundedRectangle (3.0f, 8.0f, 3.0f, (float) juce::jmax (0, getHeight() - 16), 1.5f);

    g.setColour (text.withAlpha (effectOn ? 0.94f : 0.48f));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    velmor::ui::drawTranslatedFittedText (
        g, getButtonText(), { 70, 4, occupied ? 132 : 204, 23 }, juce::Justification::centredLeft, 1, 0.72f);

    g.setColour (text.withAlpha (effectOn ? 0.85f : 0.35f));
    g.setFont (velmor::ui::localisedFont (9.0f, juce::Font::bold));
    velmor::ui::drawTranslatedLabel (g,
                                     getProperties().getWithDefault ("fxFamily", "FX").toString().toUpperCase(),
                                     { 70, 27, 130, 17 },
                                     juce::Justification::centredLeft);

    // The grip: three by three dots at the right.
    g.setColour (text.withAlpha (0.42f));
    constexpr float dot = 2.8f;
    const float w = (float) getWidth();
    for (float x : { w - 29.6f, w - 24.0f, w - 18.4f })
        for (float dy : { -6.0f, 0.0f, 6.0f })
            g.fillEllipse (x - dot / 2, area.getCentreY() + dy - dot / 2, dot, dot);

    if (dropHover)
    {
        g.setColour (accent);
        const float y = dropAfter ? (float) getHeight() - 2.0f : 2.0f;
        g.drawLine (5.0f, y, w - 5.0f, y, 3.0f);
        g.fillEllipse (5.0f - 3.0f, y - 3.0f, 6.0f, 6.0f);
    }
}

bool VelmoraFxSlotRow::isInterestedInDragSource (const SourceDetails& details)
{
    return acceptsSlot (velmor::ui::parseFxSlotDragDescription (details.description));
}

void VelmoraFxSlotRow::itemDragEnter (const SourceDetails& details)
{
    dropHover = acceptsSlot (velmor::ui::parseFxSlotDragDescription (details.description));
    dropAfter = inLowerHalf (*this, details.localPosition.y);
    repaint();
}

void VelmoraFxSlotRow::itemDragMove (const SourceDetails& details)
{
    // The pointer can cross the row's middle while hovering, so the insertion edge is worked out
    // again on each move.
    itemDragEnter (details);
}

void VelmoraFxSlotRow::itemDragExit (const SourceDetails&)
{
    dropHover = false;
    repaint();
}

void VelmoraFxSlotRow::itemDropped (const SourceDetails& details)
{
    // JUCE may not call itemDragExit after a drop, so the insertion mark has to be cleared here.
    dropHover = false;
    const int dragged = velmor::ui::parseFxSlotDragDescription (details.description);
    // The half is taken from the drop position itself, not from the last hover. A row not yet
    // placed (rackPosition -1) reports nothing.
    if (acceptsSlot (dragged) && onSlotDropped && rackPosition >= 0)
        onSlotDropped (dragged, slot, inLowerHalf (*this, details.localPosition.y));
    repaint();
}
