/*
 * Holds a tip back by returning an empty one until the pointer has rested long enough, tracking
 * component, position and start time between calls.
 */
#include "ui/shell/drawing/VelmoraTooltipWindow.h"

VelmoraTooltipWindow::VelmoraTooltipWindow (juce::Component* parent, int juceDelayMs)
    : juce::TooltipWindow (parent, juceDelayMs)
{
}

juce::String VelmoraTooltipWindow::getTipFor (juce::Component& component)
{
    if (enabledQuery != nullptr && !enabledQuery())
    {
        cachedTip.clear();
        tracked = nullptr;
        return {};
    }

    const auto now = juce::Time::getMillisecondCounter();
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto position = mouse.getScreenPosition();
    const auto* slider = dynamic_cast<juce::Slider*> (&component);
    const bool busy = mouse.isDragging() || (slider != nullptr && slider->getCurrentPopupDisplay() != nullptr);

    // A new component, a move beyond the radius or a busy pointer restarts the wait.
    if (tracked.getComponent() != &component || position.getDistanceFrom (trackedPosition) > restRadius || busy)
    {
        tracked = &component;
        trackedPosition = position;
        trackedTime = now;
        cachedTip.clear();
        if (busy)
            return {};
    }
    // Unsigned subtraction stays right when the millisecond counter wraps round.
    if (now - trackedTime < restTimeMs)
        return {};
    // A visible tip is asked for afresh, so its text can change.
    if (isVisible())
        return juce::TooltipWindow::getTipFor (component);
    if (cachedTip.isEmpty())
        cachedTip = juce::TooltipWindow::getTipFor (component);
    return cachedTip;
}
