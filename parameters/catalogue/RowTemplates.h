#pragma once

#include "parameters/ParameterLayoutBuilder.h"

#include <array>
#include <span>

namespace velmor::catalogue
{

/** Catalogue rows written as templates: an id and a name with the unit
    placeholders "{N}", "{K}" and "{J}", a float range or a choice list, and a
    default. A family is then a list of such rows and the loops over units
    that expand them, so every row stays data.

    Message thread only; used while the parameter layout is built. */

enum class RangeShape
{
    linear,  // start, end, interval, skew 1
    centred, // skew set for a centre value
    skewed   // explicit skew factor, not symmetric
};

struct FloatRange
{
    float minimum;
    float maximum;
    float interval;
    RangeShape shape = RangeShape::linear;
    float skewValue = 1.0f; // the centre for centred ranges, the factor for skewed ones
};

constexpr FloatRange linear (float minimum, float maximum, float interval)
{
    return { minimum, maximum, interval };
}

constexpr FloatRange centred (float minimum, float maximum, float interval, float centre)
{
    return { minimum, maximum, interval, RangeShape::centred, centre };
}

constexpr FloatRange skewed (float minimum, float maximum, float interval, float skew)
{
    return { minimum, maximum, interval, RangeShape::skewed, skew };
}

/** A choice list: either fixed texts or a shared list made by a function. */
struct ChoiceList
{
    const char* const* texts = nullptr;
    int count = 0;
    const juce::StringArray& (*shared)() = nullptr;

    juce::StringArray toStringArray() const;
};

template <size_t count>
constexpr ChoiceList choiceList (const std::array<const char*, count>& texts)
{
    return { texts.data(), static_cast<int> (count), nullptr };
}

constexpr ChoiceList sharedChoiceList (const juce::StringArray& (*shared)())
{
    return { nullptr, 0, shared };
}

struct RowTemplate
{
    const char* id;
    const char* name;
    bool isChoice;
    FloatRange range;
    float defaultValue; // plain value of a float row, index of a choice row
    ChoiceList choices;
};

constexpr RowTemplate floatRow (const char* id, const char* name, FloatRange range, float defaultValue)
{
    return { id, name, false, range, defaultValue, {} };
}

constexpr RowTemplate choiceRow (const char* id, const char* name, ChoiceList choices, int defaultIndex)
{
    return { id, name, true, {}, static_cast<float> (defaultIndex), choices };
}

/** The unit numbers a row is expanded for; 0 leaves a placeholder unused. */
struct Unit
{
    int n = 0;
    int k = 0;
    int j = 0;
};

/** The pattern with "{N}", "{K}" and "{J}" replaced by the unit's numbers. */
juce::String expandPattern (const char* pattern, Unit unit);

juce::NormalisableRange<float> makeRange (const FloatRange& range);

/** Adds one row through the float or choice adder; a float row may override
    its default (for defaults computed per unit). */
void addRow (AdderContext& context, const RowTemplate& row, Unit unit);
void addRow (AdderContext& context, const RowTemplate& row, Unit unit, float defaultValue);

/** Adds one row under an id made elsewhere (the row's id pattern is unused). */
void addRowAs (AdderContext& context, const RowTemplate& row, const juce::String& id, Unit unit);

/** Adds the rows in order for one unit. */
void addRows (AdderContext& context, std::span<const RowTemplate> rows, Unit unit = {});

/** For N = first..last, all rows of unit N before those of the next N. */
void addRowsPerUnit (AdderContext& context, std::span<const RowTemplate> rows, int first, int last);

} // namespace velmor::catalogue
