/*
 * Turns table rows into registered parameters: the two walks pair rows with units, and addRow
 * picks the adder and range. Registration order comes from table order and loop nesting alone.
 */
#include "parameters/catalogue/UnitRows.h"

namespace velmor::catalogue
{

void addRow (AdderContext& context, const juce::String& id, const juce::String& name, const Row& row)
{
    // A filled choice list wins over any range settings, and the default is then an index: 4
    // selects "Note", the fifth ratio reference. Otherwise a nonzero skewCentre takes precedence
    // over skew.
    if (! row.choices.empty())
        addChoiceParameter (context,
                            id,
                            name,
                            juce::StringArray (row.choices.data(), static_cast<int> (row.choices.size())),
                            static_cast<int> (row.defaultValue));
    else if (row.skewCentre != 0.0f)
        addFloatParameter (context,
                           id,
                           name,
                           centredRange (row.minimum, row.maximum, row.interval, row.skewCentre),
                           row.defaultValue);
    else if (row.skew != 1.0f)
        addFloatParameter (
            context, id, name, skewedRange (row.minimum, row.maximum, row.interval, row.skew), row.defaultValue);
    else
        addFloatParameter (context, id, name, linearRange (row.minimum, row.maximum, row.interval), row.defaultValue);
}

void addRowForUnit (AdderContext& context, const Unit& unit, int number, const Row& row)
{
    const auto numberText = juce::String (number);
    // Only the name gets a space after the number: filter 2 yields "filter2VectorKeyCenterV88" and
    // "Filter 2 Key Center".
    addRow (
        context, unit.idPrefix + numberText + row.idSuffix, unit.namePrefix + numberText + " " + row.nameSuffix, row);
}

void addPerUnit (AdderContext& context, const Unit& unit, std::span<const Row> rows)
{
    // Finishes all rows of one unit before the next; both bounds are inclusive.
    for (int number = unit.first; number <= unit.last; ++number)
        for (const auto& row : rows)
            addRowForUnit (context, unit, number, row);
}

void addPerRow (AdderContext& context, std::span<const SeriesRow> rows)
{
    for (const auto& entry : rows)
    {
        // An empty unit range marks a single setting, whose suffixes serve as the complete id and
        // name.
        if (entry.unit.last < entry.unit.first)
        {
            addRow (context, entry.row.idSuffix, entry.row.nameSuffix, entry.row);
            continue;
        }

        for (int number = entry.unit.first; number <= entry.unit.last; ++number)
            addRowForUnit (context, entry.unit, number, entry.row);
    }
}

} // namespace velmor::catalogue
