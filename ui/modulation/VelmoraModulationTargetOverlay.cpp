/*
 * Turns a dropped source or a click into a call of onAssign, and outlines the control to show its
 * state. The overlay does not hold the links: setModes() and setScopeCompatible() tell it what to
 * show. Drags carry the source as text, which modSourceDescription() builds and
 * parseModSourceDescription() checks. Clicks take the source from selectedSource instead, and both
 * ways end with afterAssign.
 */
#include "ui/modulation/VelmoraModulationTargetOverlay.h"

#include "ui/modulation/ModulationRouteScope.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/Translation.h"

namespace
{
const juce::String modSourcePrefix ("velmor-mod-source:");
// The highest source id the parser accepts.
constexpr int maximumModSource = 48;
/** The outline of an assigned destination when the instrument's look is not in use. */
const juce::Colour fallbackAssignedColour (0xff49dda3);
} // namespace

VelmoraModulationTargetOverlay::VelmoraModulationTargetOverlay (juce::Component& targetControl)
    : target (&targetControl)
{
    // Mouse clicks pass through a new overlay to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
    getProperties().set (velmor::ui::modDestinationProperty, destination);
    getProperties().set (velmor::ui::fxModDestinationProperty, fxDestination);
}

VelmoraModulationTargetOverlay::~VelmoraModulationTargetOverlay() = default;

// The tooltip contains the display name but is not rebuilt here; the next setScopeCompatible()
// call does that.
void VelmoraModulationTargetOverlay::setDestination (int newDestination, const juce::String& newDisplayName)
{
    destination = newDestination;
    displayName = newDisplayName;
    getProperties().set (velmor::ui::modDestinationProperty, destination);
}

void VelmoraModulationTargetOverlay::setFxDestination (int newFxDestination)
{
    fxDestination = newFxDestination;
    getProperties().set (velmor::ui::fxModDestinationProperty, fxDestination);
}

void VelmoraModulationTargetOverlay::setModes (bool shouldAssign, bool isAssignedNow, bool shouldRemove)
{
    // Compared before the fields are overwritten, so that a call with the same modes causes no
    // repaint.
    const bool changed = shouldAssign != assignMode || isAssignedNow != assigned || shouldRemove != removeMode;
    assignMode = shouldAssign;
    assigned = isAssignedNow;
    removeMode = shouldRemove;
    setMouseCursor (assignMode ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    getProperties().set (velmor::ui::modAssignedFromSourceProperty, assigned);
    getProperties().set (velmor::ui::modRemoveModeProperty, removeMode);
    if (changed)
        repaint();
}

// The text depends on the assigned and remove flags, so setModes() must run first for the same
// selection. It also reads the destination ids and display name.
void VelmoraModulationTargetOverlay::setScopeCompatible (const juce::String& sourceLabel, bool compatible)
{
    using velmor::ui::translateText;
    // Only a slider updates this. For another kind of control, or one that has been deleted, the
    // last value stays.
    bool nowUsable = usable;
    if (auto* slider = dynamic_cast<juce::Slider*> (getTarget()))
        nowUsable = slider->isEnabled();
    // The repaint happens later, on the message loop, so paint() already sees the values stored
    // below.
    if (nowUsable != usable || compatible != scopeCompatible)
        repaint();
    usable = nowUsable;
    scopeCompatible = compatible;
    getProperties().set (velmor::ui::scopeCompatibleProperty, compatible);

    const auto head = sourceLabel + " > " + displayName;
    // The first matching case wins. An assigned destination offers unassigning even when its scope
    // does not fit, and the last three cases explain why an incompatible one cannot be used.
    if (assigned)
        setTooltip (head + ". " +
                    translateText ("Assigned. Click to unassign this destination from this source. Hold Ctrl to edit "
                                   "several links; release Ctrl to finish."));
    else if (removeMode)
        setTooltip (head + ". " + translateText ("No link from this source. Select a green destination to unassign it."));
    else if (compatible)
        setTooltip (head + ". " +
                    (usable ? translateText ("Release here to assign, or click. Hold Ctrl to add more targets; "
                                             "release Ctrl to finish.")
                            : translateText ("This control is inactive in the current mode.")));
    else if (fxDestination != 0)
        setTooltip (head + ". " +
                    translateText ("FX requires a Global source. Set the LFO/MSEG Scope to Global in MOD, or select "
                                   "a Macro/Mod Wheel."));
    else if (velmor::ui::lfoIndexOfDestination (destination) >= 0)
        setTooltip (head + " / " + velmor::ui::lfoScopeHint (destination));
    else
        setTooltip (head + ". " +
                    translateText ("This shared target needs a Global source. For LFO rate, set the destination LFO "
                                   "to Poly in MOD."));
}

void VelmoraModulationTargetOverlay::clickAssign (bool ctrl)
{
    // Without assign mode, a source callback and an assignment callback, a click does nothing.
    if (!assignMode || !selectedSource || !onAssign)
        return;
    const int source = selectedSource();
    if (source <= 0)
        return;
    // The call is the same whether or not the destination is already assigned, so telling linking
    // from unlinking is up to the callback. The final true marks a click; a drop passes false.
    onAssign (source, destination, fxDestination, true);
    if (afterAssign)
        afterAssign (ctrl);
}

void VelmoraModulationTargetOverlay::mouseDown (const juce::MouseEvent& event)
{
    clickHandled = false;
    // Ctrl + click assigns at once, so that several targets can be clicked in a row.
    if (assignMode && event.mods.isCtrlDown() && event.mods.isLeftButtonDown())
    {
        // Set so that the mouseUp() of this same click does not assign a second time.
        clickHandled = true;
        clickAssign (true);
    }
}

void VelmoraModulationTargetOverlay::mouseUp (const juce::MouseEvent& event)
{
    // A click without Ctrl is carried out here, on release, with the Ctrl state of that moment.
    if (!clickHandled)
        clickAssign (event.mods.isCtrlDown());
    clickHandled = false;
}

void VelmoraModulationTargetOverlay::paint (juce::Graphics& g)
{
    // Only sliders get an outline. A deleted control gives a null target, which fails the cast as
    // well.
    if (dynamic_cast<juce::Slider*> (getTarget()) == nullptr)
        return;
    juce::Colour colour;
    // Assigned takes precedence over the other states. The slider's thumb colour marks a possible
    // target; in remove mode, or when unusable or incompatible, the text colour is used.
    if (assigned)
    {
        const auto* look = dynamic_cast<const VelmoraLookAndFeel*> (&getLookAndFeel());
        colour = look != nullptr ? look->getPalette().colour (velmor::ui::ThemePalette::accent) : fallbackAssignedColour;
    }
    else if (usable && scopeCompatible && !removeMode)
        colour = findColour (juce::Slider::thumbColourId);
    else
        colour = findColour (juce::Label::textColourId);
    const bool strong = dragHover || assignMode;
    const auto inset = 2.0f;
    auto area = getLocalBounds().toFloat();
    // Takes 2 pixels off each side, so 30 x 20 becomes 26 x 16. The lower bound of 0 keeps a very
    // small overlay from getting a negative size.
    area = area.withSizeKeepingCentre (juce::jmax (0.0f, area.getWidth() - 2.0f * inset),
                                       juce::jmax (0.0f, area.getHeight() - 2.0f * inset));
    g.setColour (colour.withAlpha (strong ? 0.95f : 0.55f));
    g.drawRoundedRectangle (area, 6.0f, strong ? 2.0f : 1.0f);
}

// Any valid source id is accepted, whatever the scope or usable flags say; in this class those
// affect just the outline and tooltip.
bool VelmoraModulationTargetOverlay::isInterestedInDragSource (const SourceDetails& details)
{
    return velmor::ui::parseModSourceDescription (details.description.toString()) > 0;
}

void VelmoraModulationTargetOverlay::itemDragEnter (const SourceDetails& details)
{
    dragHover = isInterestedInDragSource (details);
    repaint();
}

void VelmoraModulationTargetOverlay::itemDragExit (const SourceDetails&)
{
    dragHover = false;
    repaint();
}

void VelmoraModulationTargetOverlay::itemDropped (const SourceDetails& details)
{
    // Cleared here because JUCE may not call itemDragExit() after a drop, and the strong outline
    // would then remain.
    dragHover = false;
    const int source = velmor::ui::parseModSourceDescription (details.description.toString());
    // The description is parsed again, and a drop without a valid source changes nothing but the
    // hover state.
    if (source > 0 && onAssign)
    {
        onAssign (source, destination, fxDestination, false);
        if (afterAssign)
            afterAssign (juce::ModifierKeys::getCurrentModifiers().isCtrlDown());
    }
    repaint();
}

namespace velmor::ui
{
// The id is not range-checked here: 0 gives a text that the parser rejects.
juce::String modSourceDescription (int source)
{
    return modSourcePrefix + juce::String (source);
}

int parseModSourceDescription (const juce::String& description)
{
    if (!description.startsWith (modSourcePrefix))
        return -1;
    const auto digits = description.substring (modSourcePrefix.length());
    // Digits only, so a sign or space is refused, and at most three of them, so the conversion
    // cannot overflow.
    if (digits.isEmpty() || !digits.containsOnly ("0123456789") || digits.length() > 3)
        return -1;
    const int source = digits.getIntValue();
    // "velmor-mod-source:12" gives 12, while ids 0 and 49 give -1.
    return source >= 1 && source <= maximumModSource ? source : -1;
}

int retargetModulationOverlays (const std::vector<std::unique_ptr<VelmoraModulationTargetOverlay>>& overlays,
                                const juce::Component& target,
                                int destination,
                                const juce::String& displayName)
{
    int changed = 0;
    // Empty entries are skipped, and an overlay whose control is gone matches nothing. The count
    // includes overlays that already had this destination; their FX destination is left as it was.
    for (const auto& overlay : overlays)
        if (overlay != nullptr && overlay->getTarget() == &target)
        {
            overlay->setDestination (destination, displayName);
            ++changed;
        }
    return changed;
}
} // namespace velmor::ui
