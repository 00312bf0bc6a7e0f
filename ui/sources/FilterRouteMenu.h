#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmoraAudioProcessor;

/** The seven-item route menu of one sound source ("osc1" .. "osc4", "sub",
    "noise"): Filter 1, Filter 2, Filter 3, Filter 4, Both (1 + 2), Direct and
    Both (3 + 4), read from and written to the source's three route parameters
    (S + "FilterRoute", S + "SourceFilter", S + "BothFilters34"). While filters
    3 and 4 take the main sum ("filter34Input" on) their three items are
    disabled and refused. Message thread. */
namespace velmor::ui
{
static constexpr int numFilterRouteItems = 7;

/** Clears the menu, fills the seven items (ids 1..7), shows the source's route
    and makes a pick write it as one undo step named "Route source to filters". */
void bindFilterInput (VelmoraAudioProcessor& processor, juce::ComboBox& menu, const juce::String& sourceKey);

/** Item enables and the selected item from the parameters, without notification. */
void syncFilterRouteCombo (VelmoraAudioProcessor& processor, juce::ComboBox& menu, const juce::String& sourceKey);

/** The item that shows stored route values (any float, NaN included): always one of 1..7. */
int filterRouteItemFor (float filterRoute, float sourceFilter, float bothFilters34, bool mainSum) noexcept;

/** The parameter values a pick writes; -1 leaves a parameter alone. A refused or
    unknown pick writes nothing (every field -1). */
struct FilterRouteWrite
{
    int filterRoute = -1;
    int sourceFilter = -1;
    int bothFilters34 = -1;
    bool writesAnything() const noexcept { return filterRoute >= 0 || sourceFilter >= 0 || bothFilters34 >= 0; }
};
FilterRouteWrite filterRouteWriteFor (int itemId, bool mainSum) noexcept;
} // namespace velmor::ui
