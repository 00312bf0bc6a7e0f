/*
 * Builds the accent gradient by sampling the animated accent colour at even steps, and walks a
 * component tree to repaint the controls that draw with it.
 */
#include "ui/shell/drawing/AccentHelpers.h"

#include "ui/shell/lookandfeel/ColourRamps.h"

namespace velmor::ui
{
namespace
{
constexpr int cyclingStops = 24;
constexpr int plainStops = 8;
} // namespace

juce::ColourGradient
makeAccentGradient (juce::Rectangle<float> area, double phaseSeconds, bool vertical, bool cycling, float alpha)
{
    // The line runs through the middle of the area, from edge to edge along the chosen axis.
    const auto start = vertical ? juce::Point<float> (area.getCentreX(), area.getY())
                                : juce::Point<float> (area.getX(), area.getCentreY());
    const auto end = vertical ? juce::Point<float> (area.getCentreX(), area.getBottom())
                              : juce::Point<float> (area.getRight(), area.getCentreY());
    juce::ColourGradient gradient (animatedAccentColour (0.0f, phaseSeconds, cycling).withAlpha (alpha),
                                   start,
                                   animatedAccentColour (1.0f, phaseSeconds, cycling).withAlpha (alpha),
                                   end,
                                   false);
    const int n = cycling ? cyclingStops : plainStops;
    // Starts at 1 and stops before n because the constructor has already set both ends: with 8
    // steps the added stops lie at 1/8 to 7/8.
    for (int i = 1; i < n; ++i)
    {
        const auto position = (float) i / (float) n;
        gradient.addColour (position, animatedAccentColour (position, phaseSeconds, cycling).withAlpha (alpha));
    }
    return gradient;
}

void repaintInteractiveControls (juce::Component& component)
{
    // A hidden component ends the walk for its whole subtree.
    if (!component.isVisible())
        return;
    if (dynamic_cast<juce::Slider*> (&component) != nullptr || dynamic_cast<juce::Button*> (&component) != nullptr ||
        dynamic_cast<juce::ScrollBar*> (&component) != nullptr || dynamic_cast<juce::ComboBox*> (&component) != nullptr)
        component.repaint();
    // Goes on below a matching control too, so a button inside a combo box or slider is also
    // reached.
    for (auto* child : component.getChildren())
        repaintInteractiveControls (*child);
}
} // namespace velmor::ui
