/*
 * Keeps a source's route menu and its three stored route parameters in step, in both directions.
 * Binding fills the menu, shows the stored route and then installs the change handler; a pick
 * passes through filterRouteWriteFor, which decides the values, and only those are written.
 * Reading goes through filterRouteItemFor, where a stored route to filters 3 and 4 outranks the
 * FilterRoute value, so the write rules clear whatever would hide a new pick.
 */
#include "ui/sources/FilterRouteMenu.h"

#include "processor/UndoTransactions.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/shell/controls/ParameterAttachments.h"

#include <cmath>

namespace velmor::ui
{
namespace
{
// Ids are index + 1, so this order must agree with the item constants below and with the id
// arithmetic in this file.
constexpr std::array<const char*, numFilterRouteItems> itemTexts{ "Filter 1",     "Filter 2", "Filter 3",    "Filter 4",
                                                                  "Both (1 + 2)", "Direct",   "Both (3 + 4)" };
constexpr int filter3Item = 3, filter4Item = 4, both34Item = 7;
// S + "FilterRoute": 0 filter 1, 1 filter 2, 2 both filters 1 and 2, 3 direct.
constexpr int lastFilterRoute = 3, lastSourceFilter = 2;
constexpr const char* routeStepName = "Route source to filters";

float readRaw (VelmoraAudioProcessor& processor, const juce::String& id)
{
    const auto* value = processor.getParameterTree().getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

bool takesMainSum (VelmoraAudioProcessor& processor)
{
    return readRaw (processor, "filter34Input") >= 0.5f;
}

/** A stored choice as an index 0..last; a value that is not finite reads as 0. */
int storedChoice (float value, int last) noexcept
{
    // The finite test comes first because rounding NaN or infinity to an integer has no defined
    // result. With last = 3, 2.6 gives 3 and 7 also gives 3.
    return std::isfinite (value) ? juce::jlimit (0, last, (int) std::lround (value)) : 0;
}

bool isFilter34Item (int itemId) noexcept
{
    return itemId == filter3Item || itemId == filter4Item || itemId == both34Item;
}

/** The FilterRoute value of items 1, 2, 5 and 6. */
int filterRouteOfItem (int itemId) noexcept
{
    // Items 3 and 4 sit between the two ranges, hence two offsets: item 2 gives 1, item 5 gives 2
    // and item 6 gives 3.
    return itemId <= filter4Item ? itemId - 1 : itemId - 3;
}

void writeFilterRoute (VelmoraAudioProcessor& processor, juce::ComboBox& menu, const juce::String& sourceKey)
{
    const auto itemId = menu.getSelectedId();
    if (itemId < 1 || itemId > numFilterRouteItems)
        return;
    const auto write = filterRouteWriteFor (itemId, takesMainSum (processor));
    if (!write.writesAnything())
    {
        // The combo box already displays the refused pick, so it is set back to the stored route.
        syncFilterRouteCombo (processor, menu, sourceKey);
        return;
    }
    auto& tree = processor.getParameterTree();
    // Stays in scope until the function returns, so up to three parameter writes fall within the
    // same step.
    const undo::ClosedNamedStep step (tree, processor.getUndoManager(), routeStepName);
    if (write.filterRoute >= 0)
        setParameterIfChanged (tree, sourceKey + "FilterRoute", write.filterRoute);
    if (write.sourceFilter >= 0)
        setParameterIfChanged (tree, sourceKey + "SourceFilter", write.sourceFilter);
    if (write.bothFilters34 >= 0)
        setParameterIfChanged (tree, sourceKey + "BothFilters34", write.bothFilters34);
}
} // namespace

int filterRouteItemFor (float filterRoute, float sourceFilter, float bothFilters34, bool mainSum) noexcept
{
    if (!mainSum)
    {
        // Tested first, so a set flag wins over any stored source filter or route.
        if (std::isfinite (bothFilters34) && std::lround (bothFilters34) != 0)
            return both34Item;
        // Stored 1 and 2 show as items 3 and 4; 0 falls through to the FilterRoute value.
        if (const auto s = storedChoice (sourceFilter, lastSourceFilter); s != 0)
            return s + 2;
    }
    const auto r = storedChoice (filterRoute, lastFilterRoute);
    // The inverse of filterRouteOfItem: 1 gives item 2, while 2 gives item 5 and 3 gives item 6.
    return r < 2 ? r + 1 : r + 3;
}

FilterRouteWrite filterRouteWriteFor (int itemId, bool mainSum) noexcept
{
    FilterRouteWrite write;
    if (itemId < 1 || itemId > numFilterRouteItems || (mainSum && isFilter34Item (itemId)))
        return write;
    // With the main sum on, reading ignores the other two parameters, so they keep their stored
    // values and count again once it is turned off.
    if (mainSum)
    {
        write.filterRoute = filterRouteOfItem (itemId);
        return write;
    }
    // The flag alone is enough, because it outranks the other two values, which stay as they were.
    if (itemId == both34Item)
        write.bothFilters34 = 1;
    else if (itemId == filter3Item || itemId == filter4Item)
    {
        write.sourceFilter = itemId - 2;
        // Without this, a flag left at 1 would keep showing item 7 instead of the picked filter.
        write.bothFilters34 = 0;
    }
    else
    {
        // Both overriding values are zeroed too, or the menu would go on showing filter 3, filter
        // 4 or their pair.
        write.filterRoute = filterRouteOfItem (itemId);
        write.sourceFilter = 0;
        write.bothFilters34 = 0;
    }
    return write;
}

void syncFilterRouteCombo (VelmoraAudioProcessor& processor, juce::ComboBox& menu, const juce::String& sourceKey)
{
    const bool mainSum = takesMainSum (processor);
    for (const auto id : { filter3Item, filter4Item, both34Item })
        menu.setItemEnabled (id, !mainSum);
    // Silent selection keeps a refresh from running the change handler and writing parameters
    // back.
    menu.setSelectedId (filterRouteItemFor (readRaw (processor, sourceKey + "FilterRoute"),
                                            readRaw (processor, sourceKey + "SourceFilter"),
                                            readRaw (processor, sourceKey + "BothFilters34"),
                                            mainSum),
                        juce::dontSendNotification);
}

void bindFilterInput (VelmoraAudioProcessor& processor, juce::ComboBox& menu, const juce::String& sourceKey)
{
    menu.clear (juce::dontSendNotification);
    for (int i = 0; i < numFilterRouteItems; ++i)
        menu.addItem (itemTexts[(size_t) i], i + 1);
    syncFilterRouteCombo (processor, menu, sourceKey);
    // Installed after filling and syncing. The handler holds references to the processor and menu,
    // so both must be alive whenever it runs; the source key is copied.
    menu.onChange = [&processor, &menu, sourceKey] { writeFilterRoute (processor, menu, sourceKey); };
}
} // namespace velmor::ui
