/*
 * Converts the number text of parameter records and edits a record list that stands beside a tree
 * holding only the other children. A record's place is a count of tree children, so removing a
 * child or putting the records back has to adjust for the shift. Limiting changes a record's
 * number but not its text, so only the asNumber form carries it into the tree.
 */
#include "processor/StateParameterValues.h"

#include "processor/ParameterIndexMap.h"
#include "processor/StateTreeNames.h"

#include <charconv>

namespace velmor::state
{

std::optional<double> plainDecimalNumberOf (std::string_view text)
{
    // Up to 17 significant digits, both readers round correctly.
    constexpr int kPlainSignificantDigits = 17;

    int digits = 0;

    for (const char c : text)
    {
        if (c == 'e' || c == 'E')
            break;
        if (c >= '0' && c <= '9')
            ++digits;
    }

    // The zero test comes first, so front() never sees empty text; it also turns away "inf" and
    // "nan", which from_chars would accept.
    if (digits == 0 || digits > kPlainSignificantDigits || text.front() == '+')
        return std::nullopt;

    double number = 0.0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars (text.data(), end, number, std::chars_format::general);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

void removeChildKeepingRecordsInPlace (juce::ValueTree& tree, ParameterValueRecords& records, int childIndex)
{
    // With childIndex 2, a record with childrenBefore 2 preceded the removed child and stays; one
    // with 3 becomes 2.
    tree.removeChild (childIndex, nullptr);

    // A record that followed the removed child now follows one child fewer.
    for (auto& record : records)
        if (record.childrenBefore > childIndex)
            --record.childrenBefore;
}

void insertRecordsAsChildren (juce::ValueTree& tree,
                              ParameterValueRecords& records,
                              const ParameterIndexMap& layout,
                              RecordValue form)
{
    int inserted = 0;

    for (const auto& record : records)
    {
        juce::ValueTree child (kParamType);
        child.setProperty (kIdProperty, layout.parameters.getUnchecked (record.position)->paramID, nullptr);
        if (form == RecordValue::asWritten)
            child.setProperty (kValueProperty, juce::String (record.text.data(), record.text.size()), nullptr);
        else
            child.setProperty (kValueProperty, record.value, nullptr);
        // Earlier insertions shift later places, so block order matters: childrenBefore 0, 0, 2
        // land at 0, 1, 4.
        tree.addChild (child, record.childrenBefore + inserted, nullptr);
        ++inserted;
    }

    records.clear();
}

void sanitiseRecordValues (ParameterValueRecords& records, const ParameterIndexMap& layout)
{
    for (auto& record : records)
    {
        const auto& range = layout.parameters.getUnchecked (record.position)->getNormalisableRange();
        // Compared as float, the range's own type; a number inside keeps its full double.
        const auto number = static_cast<float> (record.value);

        if (number < range.start || number > range.end)
            record.value = juce::jlimit (range.start, range.end, number);
    }
}

} // namespace velmor::state
