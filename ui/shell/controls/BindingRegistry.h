#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace juce
{
class AudioProcessorValueTreeState;
}

namespace velmor::ui
{
/** One bound control: who bound it (an attachment or a panel; compared, never
    dereferenced), the parameter tree it writes and the control itself (null once
    the control is deleted). */
struct BindingRecord
{
    const void* owner = nullptr;
    juce::AudioProcessorValueTreeState* state = nullptr;
    juce::WeakReference<juce::Component> component;
};

/** The process-wide list of bound controls, in the order they were bound, shared by
    every editor of the process; the effective-state refresh walks it. One owner may
    hold several records and one control may appear under several owners.
    Message thread only: it has no lock. */
std::vector<BindingRecord>& bindingRegistry();

/** Appends a record. Call after the control's binding properties are set. */
void registerBinding (const void* owner, juce::AudioProcessorValueTreeState& state, juce::Component& control);

/** Drops every record of an owner. A control whose last record goes loses the nine
    binding keys (the parameter id, the effective values and positions, the scene
    lock, the stable-id flag and the two source ids); a control that another owner
    still binds keeps them. Other keys (accent role, fallbacks, observed choice)
    stay. An owner without records changes nothing. */
void unregisterBinding (const void* owner);

/** The value a slider should show: its own while the mouse is down on it (the user
    sees what they drag), else its effective value, else its own. */
double effectiveSliderValue (const juce::Slider& slider);

/** A parameter's value from the nearest frame published on the start component or
    one of its ancestors (the static frame when `staticFrame`, else the effective
    one); a frame without the key passes the search on to the parent. The fallback
    when no frame up the chain has the key, or the start is null. */
double frameValue (const juce::Component* start, const juce::String& key, double fallback, bool staticFrame);

/** Shows an item a panel observed elsewhere, without notification and without
    touching the parameter. The text, when given, is shown in place of the item's
    own. A repeat of what the combo already shows, or a call after the user picked
    another item under the same stored id, changes nothing. */
void showObservedChoice (juce::ComboBox& combo, int itemId, const juce::String& text);
void clearObservedChoice (juce::ComboBox& combo);

/** The accent colour a parameter family draws its controls in: 0 the amplitude
    envelope, 1..9 the LFO, envelope and MSEG families, -1 none (set no role). */
int accentRoleForParameter (const juce::String& parameterId);
} // namespace velmor::ui
