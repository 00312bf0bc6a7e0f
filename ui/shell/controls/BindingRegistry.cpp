/*
 * Keeps one list of bound controls and works on the component properties through which their state
 * is published. Unregistering an owner also strips the binding keys from controls that nobody else
 * binds. The slider, frame and combo helpers use component properties alone and never consult the
 * list, so they also work on unregistered controls. The accent lookup is a plain table search.
 */
#include "ui/shell/controls/BindingRegistry.h"

#include "ui/shell/controls/PropertyKeys.h"

#include <algorithm>
#include <array>

namespace velmor::ui
{
namespace
{
const std::array<const juce::Identifier*, 9>& bindingKeys()
{
    static const std::array<const juce::Identifier*, 9> keys{
        &property::parameterId,         &property::effectiveValue,      &property::effectivePosition,
        &property::modLivePosition,     &property::effectiveChoiceText, &property::sceneLocked,
        &property::choiceUsesStableIds, &property::extraSourceId,       &property::expandedSourceId
    };
    return keys;
}

// A deleted control reads as null through its weak reference, so its leftover record cannot match
// a live control.
bool stillBound (const std::vector<BindingRecord>& registry, const juce::Component* control)
{
    return std::any_of (
        registry.begin(), registry.end(), [control] (const BindingRecord& r) { return r.component.get() == control; });
}

struct AccentRule
{
    const char* text;
    bool prefix; // matched as a prefix, else by equality
    int role;
};

// First match wins: the amplitude envelope's plain names match whole, so that
// "env2AttackMs" reaches its own family below.
constexpr std::array<AccentRule, 20> accentRules{ {
    { "ampEnv", true, 0 },     { "attackMs", false, 0 },
    { "decayMs", false, 0 },   { "sustainPercent", false, 0 },
    { "releaseMs", false, 0 }, { "velocityAmount", false, 0 },
    { "lfo1", true, 1 },       { "lfo5", true, 1 },
    { "lfo2", true, 3 },       { "lfo6", true, 3 },
    { "lfo3", true, 7 },       { "lfo7", true, 7 },
    { "lfo4", true, 9 },       { "lfo8", true, 9 },
    { "env2", true, 4 },       { "env3", true, 5 },
    { "env4", true, 8 },       { "mseg1", true, 6 },
    { "mseg2", true, 2 },      { "", false, -1 },
} };
} // namespace

std::vector<BindingRecord>& bindingRegistry()
{
    // Being local to the function, the list is built on first use, whichever caller comes first.
    static std::vector<BindingRecord> registry;
    return registry;
}

void registerBinding (const void* owner, juce::AudioProcessorValueTreeState& state, juce::Component& control)
{
    bindingRegistry().push_back ({ owner, &state, &control });
}

void unregisterBinding (const void* owner)
{
    auto& registry = bindingRegistry();
    // Take the owner's records out first, then clear each of its controls that no
    // other record still binds.
    std::vector<juce::Component*> released;
    // Moves the owner's records to the tail and keeps the rest in bound order: owners A B A C
    // become B C, then A A, when A leaves.
    const auto firstRemoved = std::stable_partition (
        registry.begin(), registry.end(), [owner] (const BindingRecord& r) { return r.owner != owner; });
    for (auto it = firstRemoved; it != registry.end(); ++it)
        if (auto* control = it->component.get())
            released.push_back (control);
    // Erasing has to precede the stillBound test, or the owner's own records would keep its
    // controls bound. A control listed twice is cleared twice, which does no harm.
    registry.erase (firstRemoved, registry.end());

    for (auto* control : released)
        if (!stillBound (registry, control))
            for (const auto* key : bindingKeys())
                control->getProperties().remove (*key);
}

double effectiveSliderValue (const juce::Slider& slider)
{
    if (slider.isMouseButtonDown (false))
        return slider.getValue();
    return (double) slider.getProperties().getWithDefault (property::effectiveValue, slider.getValue());
}

double frameValue (const juce::Component* start, const juce::String& key, double fallback, bool staticFrame)
{
    const auto& frameKey = staticFrame ? property::staticFrame : property::effectiveFrame;
    const juce::Identifier name (key);
    // An absent or non-object property gives a null frame, and the walk goes on to the parent.
    for (auto* level = start; level != nullptr; level = level->getParentComponent())
        if (auto* frame = level->getProperties()[frameKey].getDynamicObject())
            if (frame->hasProperty (name))
                return (double) frame->getProperty (name);
    return fallback;
}

void showObservedChoice (juce::ComboBox& combo, int itemId, const juce::String& text)
{
    const auto displayText = text.isNotEmpty() ? text : combo.getItemText (combo.indexOfItemId (itemId));
    auto& properties = combo.getProperties();
    const auto shownId = combo.getSelectedId();
    if (properties.contains (property::observedChoice) && (int) properties[property::observedChoice] == itemId)
    {
        // The user has picked another item since this one was observed.
        if (shownId != itemId && shownId != 0)
            return;
        if (properties[property::observedChoiceText].toString() == displayText && (shownId != 0 || itemId == 0))
            return;
    }
    properties.set (property::observedChoice, itemId);
    properties.set (property::observedChoiceText, displayText);
    combo.setSelectedId (itemId, juce::dontSendNotification);
    // The text goes in after the selection, which would otherwise replace it with the item's own.
    if (text.isNotEmpty())
        combo.setText (text, juce::dontSendNotification);
}

void clearObservedChoice (juce::ComboBox& combo)
{
    // With the record gone, the next showObservedChoice overwrites even an item the user picked.
    combo.getProperties().remove (property::observedChoice);
    combo.getProperties().remove (property::observedChoiceText);
}

// Walks the table in order: "env2AttackMs" passes the whole-name rule "attackMs" and gets 4 from
// the "env2" prefix, while plain "attackMs" gets 0. An id that no rule matches reaches the empty
// text and gets -1.
int accentRoleForParameter (const juce::String& parameterId)
{
    for (const auto& rule : accentRules)
    {
        if (rule.text[0] == '\0')
            return rule.role;
        if (rule.prefix ? parameterId.startsWith (rule.text) : parameterId == rule.text)
            return rule.role;
    }
    return -1;
}
} // namespace velmor::ui
