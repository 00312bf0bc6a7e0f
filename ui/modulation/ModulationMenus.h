#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The matrix's long source and destination menus as category submenus. Both
    replace a combo box's root menu with one that holds the same items (ids,
    texts and enabled states, none ticked) in submenus, so that a pick selects
    the id the flat list would; the selection is left as it is. Call them after
    the items are added and again whenever they are rebuilt. Message thread. */
namespace velmor::ui
{
/** Items with id source + 1: LFO, ENV, MSEG, Macros, MIDI / expression,
    Note / keyboard and Vector; id 1 ("None" or "ALL SOURCES") stays at the top. */
void groupSourceMenu (juce::ComboBox& combo);

/** Items by their names: LFO, ENV, Oscillators / unison, Filters, Vector,
    Amp / sub / noise and Other, then the "FX Slot n" items under FX, one submenu
    a slot; id 1 ("None") stays at the top. */
void groupDestinationMenu (juce::ComboBox& combo);
} // namespace velmor::ui
