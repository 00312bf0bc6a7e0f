#include "parameters/catalogue/RowTemplates.h"

namespace velmor::catalogue
{

juce::StringArray ChoiceList::toStringArray() const
{
    if (shared != nullptr)
        return shared();

    return juce::StringArray (texts, count);
}

juce::String expandPattern (const char* pattern, Unit unit)
{
    return juce::String (pattern)
        .replace ("{N}", juce::String (unit.n))
        .replace ("{K}", juce::String (unit.k))
        .replace ("{J}", juce::String (unit.j));
}

juce::NormalisableRange<float> makeRange (const FloatRange& range)
{
    switch (range.shape)
    {
        case RangeShape::centred:
            return centredRange (range.minimum, range.maximum, range.interval, range.skewValue);
        case RangeShape::skewed:
            return skewedRange (range.minimum, range.maximum, range.interval, range.skewValue);
        case RangeShape::linear:
            break;
    }

    return linearRange (range.minimum, range.maximum, range.interval);
}

namespace
{

void addExpandedRow (
    AdderContext& context, const RowTemplate& row, const juce::String& id, Unit unit, float defaultValue)
{
    const auto name = expandPattern (row.name, unit);

    if (row.isChoice)
        addChoiceParameter (context, id, name, row.choices.toStringArray(), static_cast<int> (defaultValue));
    else
        addFloatParameter (context, id, name, makeRange (row.range), defaultValue);
}

} // namespace

void addRow (AdderContext& context, const RowTemplate& row, Unit unit, float defaultValue)
{
    addExpandedRow (context, row, expandPattern (row.id, unit), unit, defaultValue);
}

void addRowAs (AdderContext& context, const RowTemplate& row, const juce::String& id, Unit unit)
{
    addExpandedRow (context, row, id, unit, row.defaultValue);
}

void addRow (AdderContext& context, const RowTemplate& row, Unit unit)
{
    addRow (context, row, unit, row.defaultValue);
}

void addRows (AdderContext& context, std::span<const RowTemplate> rows, Unit unit)
{
    for (const auto& row : rows)
        addRow (context, row, unit);
}

void addRowsPerUnit (AdderContext& context, std::span<const RowTemplate> rows, int first, int last)
{
    for (int n = first; n <= last; ++n)
        addRows (context, rows, { n });
}

} // namespace velmor::catalogue
