/*
 * Sorts the entries of a combo box's menu into submenus and puts the result in place of its root
 * menu. Both public functions first copy the entries out with itemsOf, then choose a group for
 * each, by id for sources and by displayed name for destinations, and join the non-empty groups in
 * title order. Because itemsOf also walks submenus, running them on an already grouped menu gives
 * the same groups again.
 */
#include "ui/modulation/ModulationMenus.h"

#include "ui/shell/text/Translation.h"

#include <array>
#include <vector>

namespace velmor::ui
{
namespace
{
struct Item
{
    int id;
    juce::String text;
    bool enabled;
};

/** The combo's items in item order, submenus included (one pass over its menu:
    asking the combo item by item walks the menu again for each). */
std::vector<Item> itemsOf (juce::ComboBox& combo)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (*combo.getRootMenu(), true); it.next();)
    {
        const auto& item = it.getItem();
        // Rows that open a submenu, separators and headers are no choices of their own, and id 0
        // means "nothing selected" to a combo box, so none of these are kept.
        if (item.itemID != 0 && item.subMenu == nullptr && !item.isSeparator && !item.isSectionHeader)
            items.push_back ({ item.itemID, item.text, item.isEnabled });
    }
    return items;
}

void addItem (juce::PopupMenu& menu, const Item& item)
{
    // The tick stays off because ComboBox sets the ticks from its selected id when it opens the
    // popup.
    menu.addItem (item.id, item.text, item.enabled, false);
}

/** The submenu of source item id c (source c - 1). */
int sourceGroup (int c)
{
    // These values index the groups and titles in groupSourceMenu, so both must keep the same
    // order.
    enum
    {
        lfo,
        envelope,
        mseg,
        macros,
        midi,
        note,
        vector
    };
    // Ids run one above the source: 35..38 here are sources 34..37, the four that a route's V6
    // fields encode.
    if (c == 2 || c == 3 || c == 29 || c == 30 || (c >= 35 && c <= 38))
        return lfo;
    if (c == 4 || c == 5 || c == 19 || c == 31 || (c >= 39 && c <= 42))
        return envelope;
    if (c == 17 || c == 18 || c == 43 || c == 44)
        return mseg;
    if (c >= 9 && c <= 16)
        return macros;
    if (c >= 20 && c <= 22)
        return note;
    if (c == 26 || c == 27)
        return vector;
    return midi;
}

/** The category of a destination name, the first matching word deciding. */
int destinationGroup (const juce::String& text)
{
    // The order of the tests matters: a name holding both "filter" and "env" lands in group 1,
    // because "env" is tried first.
    const auto t = text.toLowerCase();
    if (t.contains ("lfo"))
        return 0;
    if (t.contains ("env"))
        return 1;
    if (t.contains ("osc") || t.contains ("unison") || t.contains ("detune"))
        return 2;
    if (t.contains ("filter"))
        return 3;
    if (t.contains ("vector"))
        return 4;
    if (t.contains ("sub") || t.contains ("noise") || t.contains ("amp"))
        return 5;
    return 6;
}

template <size_t N>
void appendGroups (juce::PopupMenu& root,
                   std::array<juce::PopupMenu, N>& groups,
                   const std::array<const char*, N>& titles)
{
    for (size_t g = 0; g < N; ++g)
        if (groups[g].getNumItems() > 0)
            root.addSubMenu (translateText (titles[g]), groups[g]);
}
} // namespace

void groupSourceMenu (juce::ComboBox& combo)
{
    static constexpr std::array<const char*, 7> titles{
        "LFO", "ENV", "MSEG", "Macros", "MIDI / expression", "Note / keyboard", "Vector"
    };
    std::array<juce::PopupMenu, titles.size()> groups;
    juce::PopupMenu root;
    for (const auto& item : itemsOf (combo))
    {
        // Id 1 has to be caught here, since sourceGroup would put it under MIDI with the other ids
        // it does not list.
        if (item.id == 1)
            root.addItem (item.id, item.text, true, false);
        else
            addItem (groups[(size_t) sourceGroup (item.id)], item);
    }
    appendGroups (root, groups, titles);
    *combo.getRootMenu() = root;
}

void groupDestinationMenu (juce::ComboBox& combo)
{
    // The position of each title is the number destinationGroup returns for it.
    static constexpr std::array<const char*, 7> titles{ "LFO",     "ENV",    "Oscillators / unison",
                                                        "Filters", "Vector", "Amp / sub / noise",
                                                        "Other" };
    static constexpr int numSlots = 16;
    static const juce::String fxSlotPrefix ("fx slot ");
    std::array<juce::PopupMenu, titles.size()> groups;
    std::array<juce::PopupMenu, numSlots> slots;
    juce::PopupMenu root;
    for (const auto& item : itemsOf (combo))
    {
        if (item.id == 1)
            root.addItem (item.id, item.text, true, false);
        else if (item.text.toLowerCase().startsWith (fxSlotPrefix))
        {
            // The slot number leads the rest of the name; numbers outside 1..16 go to the nearest slot.
            const int slot = item.text.substring (fxSlotPrefix.length()).getIntValue();
            // "FX Slot 3 Mix" gives 3 and goes to slots[2]; a name without a number gives 0 and
            // goes to slots[0]. The prefix is tested before destinationGroup, which would
            // otherwise file an FX item under a word such as "filter".
            addItem (slots[(size_t) juce::jlimit (1, numSlots, slot) - 1], item);
        }
        else
            addItem (groups[(size_t) destinationGroup (item.text)], item);
    }
    appendGroups (root, groups, titles);
    juce::PopupMenu fx;
    for (int s = 0; s < numSlots; ++s)
        if (slots[(size_t) s].getNumItems() > 0)
            fx.addSubMenu (translateWithArgs ("Slot %1", { juce::String (s + 1) }), slots[(size_t) s]);
    if (fx.getNumItems() > 0)
        root.addSubMenu (translateText ("FX"), fx);
    *combo.getRootMenu() = root;
}
} // namespace velmor::ui
