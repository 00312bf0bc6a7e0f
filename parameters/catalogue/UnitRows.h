#pragma once

#include "parameters/ParameterLayoutBuilder.h"

#include <span>

namespace velmor::catalogue
{

using ChoiceTexts = std::span<const char* const>;

/** One parameter of a module kind. A row with choices is a choice parameter
    whose default is the index `defaultValue`; a row without is a float
    parameter over minimum..maximum in steps of `interval`. A non-zero
    `skewCentre` gives the range the skew that puts that value at the middle of
    the normalised range; otherwise a `skew` other than 1 skews it by that plain
    factor (not the symmetric form). */
struct Row
{
    const char* idSuffix;
    const char* nameSuffix;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    float interval = 0.0f;
    ChoiceTexts choices {};
    float skew = 1.0f;
    float skewCentre = 0.0f;
};

constexpr Row floatRow (const char* idSuffix,
                        const char* nameSuffix,
                        float minimum,
                        float maximum,
                        float defaultValue,
                        float interval,
                        float skew = 1.0f)
{
    return { idSuffix, nameSuffix, minimum, maximum, defaultValue, interval, {}, skew };
}

constexpr Row centredRow (const char* idSuffix,
                         const char* nameSuffix,
                         float minimum,
                         float maximum,
                         float defaultValue,
                         float interval,
                         float skewCentre)
{
    return { idSuffix, nameSuffix, minimum, maximum, defaultValue, interval, {}, 1.0f, skewCentre };
}

constexpr Row choiceRow (const char* idSuffix, const char* nameSuffix, ChoiceTexts choices, int defaultIndex = 0)
{
    return { idSuffix, nameSuffix, 0.0f, 0.0f, static_cast<float> (defaultIndex), 0.0f, choices };
}

/** The numbered units a row repeats over ("filter1", "Filter 1 ", ...). A unit
    whose last number is below its first stands for a single parameter whose
    row carries its full id and name. */
struct Unit
{
    const char* idPrefix;
    const char* namePrefix;
    int first;
    int last;
};

constexpr Unit kNoUnit { "", "", 0, -1 };

/** Units 1..count. */
constexpr Unit numberedUnits (const char* idPrefix, const char* namePrefix, int count)
{
    return { idPrefix, namePrefix, 1, count };
}

/** Adds one row with the given full id and name. */
void addRow (AdderContext& context, const juce::String& id, const juce::String& name, const Row& row);

/** Adds one row for unit `number`: id prefix + number + suffix, name prefix + number + " " + suffix. */
void addRowForUnit (AdderContext& context, const Unit& unit, int number, const Row& row);

/** All rows of the first unit, then all rows of the next, and so on. */
void addPerUnit (AdderContext& context, const Unit& unit, std::span<const Row> rows);

/** One row after another, each over all its units before the next row. */
struct SeriesRow
{
    Unit unit;
    Row row;
};

void addPerRow (AdderContext& context, std::span<const SeriesRow> rows);

} // namespace velmor::catalogue
