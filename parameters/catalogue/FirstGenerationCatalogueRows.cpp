/*
 * Walks constant tables of parameter rows and issues one add or append call for each combination
 * of unit, row and index. Both addRows overloads feed addUnit, which steps through the rows and
 * their indices; addOne then expands the patterns, picks the default and dispatches on the row
 * kind. No state is kept here between parameters, so the order of the calls is the order in which
 * they reach the context. The choice lists at the end are function-local statics, built on first
 * use and handed out by reference.
 */
#include "parameters/catalogue/FirstGenerationCatalogueRows.h"

#include "parameters/TextReplace.h"

namespace velmor::catalogue::rows
{

namespace
{

// Units count from 1, which leaves 0 free to mean a table without units; an "{N}" in such a row
// would stay in the text.
constexpr int noUnit = 0;

juce::String expand (const char* pattern, int unit, int index)
{
    juce::String text (pattern);

    if (unit != noUnit)
        text = replaceEvery (text, "{N}", juce::String (unit));

    // Index 0 marks a row without indices. With unit 2 and index 3, "mseg{N}Point{K}" becomes
    // "mseg2Point3".
    if (index != 0)
        text = replaceEvery (text, "{K}", juce::String (index));

    return text;
}

juce::NormalisableRange<float> makeRange (const FloatRange& range)
{
    return range.centred ? centredRange (range.start, range.end, range.step, range.centre)
                         : linearRange (range.start, range.end, range.step);
}

void addOne (AdderContext& context, const ParameterRow& row, int unit, int index)
{
    const auto id = expand (row.id, unit, index);
    const auto name = expand (row.name, unit, index);
    // A default function takes precedence over the value stored in the row.
    const float defaultValue = row.unitDefault != nullptr ? row.unitDefault (unit, index) : row.defaultValue;
    const bool byAdder = row.creation == Creation::adder;

    switch (row.kind)
    {
        case RowKind::floatValue:
            if (byAdder)
                addFloatParameter (context, id, name, makeRange (row.range), defaultValue);
            else
                appendFloatParameter (context, id, name, makeRange (row.range), defaultValue);
            break;

        case RowKind::choice:
        {
            // Rows hold each default as a float, so rounding recovers the whole index.
            const auto choiceIndex = juce::roundToInt (defaultValue);

            if (byAdder)
                addChoiceParameter (context, id, name, row.choices(), choiceIndex);
            else
                appendChoiceParameter (context, id, name, row.choices(), choiceIndex);
            break;
        }

        // The creation flag has no effect on integer and boolean rows.
        case RowKind::integer:
            addIntParameter (context,
                             id,
                             name,
                             juce::roundToInt (row.range.start),
                             juce::roundToInt (row.range.end),
                             juce::roundToInt (defaultValue));
            break;

        case RowKind::boolean:
            addBoolParameter (context, id, name, defaultValue >= 0.5f);
            break;
    }
}

void addUnit (AdderContext& context, std::span<const ParameterRow> rows, int unit)
{
    // Both ends are included: the default 0..0 adds a row once, and a last index below the first
    // adds nothing.
    for (const auto& row : rows)
        for (int index = row.firstIndex; index <= row.lastIndex; ++index)
            addOne (context, row, unit, index);
}

} // namespace

void addRows (AdderContext& context, std::span<const ParameterRow> rows)
{
    addUnit (context, rows, noUnit);
}

void addRows (AdderContext& context, std::span<const ParameterRow> rows, int firstUnit, int lastUnit)
{
    for (int unit = firstUnit; unit <= lastUnit; ++unit)
        addUnit (context, rows, unit);
}

juce::StringArray numberedChoices (const juce::String& prefix, int first, int last)
{
    juce::StringArray choices;

    for (int number = first; number <= last; ++number)
        choices.add (prefix + juce::String (number));

    return choices;
}

const juce::StringArray& offOnChoices()
{
    static const juce::StringArray choices{ "Off", "On" };
    return choices;
}

const juce::StringArray& freeSyncChoices()
{
    static const juce::StringArray choices{ "Free", "Sync" };
    return choices;
}

const juce::StringArray& freeRetrigChoices()
{
    static const juce::StringArray choices{ "Free", "Retrig" };
    return choices;
}

const juce::StringArray& lfoWaveChoices()
{
    static const juce::StringArray choices{ "Sine", "Triangle", "Saw", "Square" };
    return choices;
}

const juce::StringArray& distortionModeChoices()
{
    static const juce::StringArray choices{ "Soft Clip", "Tanh", "Asymmetric", "Fold" };
    return choices;
}

} // namespace velmor::catalogue::rows
