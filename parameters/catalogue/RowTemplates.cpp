#include "parameters/catalogue/RowTemplates.h"

#include <array>
#include <charconv>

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
    // One pass over the bytes, then one string: the layout expands some
    // 25,000 patterns per processor, and three replace calls (each with its
    // own number string and search) were a twentieth of a construction. A
    // number holds no brace, so a placeholder cannot appear where another was
    // put: the result is the one the three replacements in turn give. The
    // string is made from the bytes as the pattern's own string was made.
    constexpr size_t longestNumber = 11; // "-2147483648"
    std::array<char, 512> buffer;
    size_t length = 0;
    for (const char* p = pattern; *p != 0; ++p)
    {
        if (length + longestNumber + 1 >= buffer.size())
            return juce::String (pattern)
                .replace ("{N}", juce::String (unit.n))
                .replace ("{K}", juce::String (unit.k))
                .replace ("{J}", juce::String (unit.j));

        const char letter = p[1];
        if (p[0] == '{' && (letter == 'N' || letter == 'K' || letter == 'J') && p[2] == '}')
        {
            const int value = letter == 'N' ? unit.n : letter == 'K' ? unit.k : unit.j;
            length = static_cast<size_t> (
                std::to_chars (buffer.data() + length, buffer.data() + buffer.size() - 1, value).ptr - buffer.data());
            p += 2;
            continue;
        }
        buffer[length++] = *p;
    }
    buffer[length] = 0;
    return juce::String (buffer.data());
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
