#pragma once

#include "parameters/ParameterLayoutBuilder.h"

#include <juce_core/juce_core.h>

#include <span>

namespace velmor::catalogue::rows
{

/** Table rows of the oldest parameter families, and the loop that turns them
    into parameters.

    A row is one parameter family: its id and name are patterns in which "{N}"
    stands for the unit number (route, step, slot, LFO ...) and "{K}" for an
    index inside one unit (MSEG point, curve, segment). A table is added for
    units first..last; each unit adds all of its rows (each row all of its
    indices) before the next unit, so the layout order follows the table order.
    Message thread only, called while the layout is built. */

enum class RowKind
{
    floatValue,
    choice,
    integer,
    boolean
};

/** Float and choice rows are normally created by the adders, which record FX
    slot 1 parameters for the slot replication. The builder creates some rows
    itself and appends them directly; those are never recorded. Int and bool
    rows are always appended directly. */
enum class Creation
{
    adder,
    builder
};

using ChoiceList = const juce::StringArray& (*) ();

/** A default that depends on the unit number and the index inside the unit. */
using UnitDefault = float (*) (int unit, int index);

struct FloatRange
{
    float start = 0.0f;
    float end = 1.0f;
    float step = 0.0f;
    float centre = 0.0f;
    bool centred = false;
};

/** start..end with an interval and skew 1. */
constexpr FloatRange linear (float start, float end, float step) noexcept
{
    return { start, end, step, 0.0f, false };
}

/** start..end with an interval and the skew that puts centre at normalised 0.5. */
constexpr FloatRange centred (float start, float end, float step, float centre) noexcept
{
    return { start, end, step, centre, true };
}

struct ParameterRow
{
    const char* id = "";
    const char* name = "";
    RowKind kind = RowKind::floatValue;
    FloatRange range{};
    float defaultValue = 0.0f; // plain value, choice index, int value or 0/1 for bools
    ChoiceList choices = nullptr;
    UnitDefault unitDefault = nullptr;
    int firstIndex = 0; // {K} runs firstIndex..lastIndex; 0..0 when the row has no index
    int lastIndex = 0;
    Creation creation = Creation::adder;

    /** The same row repeated for {K} = first..last inside each unit. */
    constexpr ParameterRow indexed (int first, int last) const noexcept
    {
        auto copy = *this;
        copy.firstIndex = first;
        copy.lastIndex = last;
        return copy;
    }

    /** The same row with a default taken from a per-unit table. */
    constexpr ParameterRow withUnitDefault (UnitDefault function) const noexcept
    {
        auto copy = *this;
        copy.unitDefault = function;
        return copy;
    }

    /** The same row, created by the builder itself and appended unrecorded. */
    constexpr ParameterRow createdByBuilder() const noexcept
    {
        auto copy = *this;
        copy.creation = Creation::builder;
        return copy;
    }
};

constexpr ParameterRow floatRow (const char* id, const char* name, FloatRange range, float defaultValue) noexcept
{
    return { id, name, RowKind::floatValue, range, defaultValue };
}

constexpr ParameterRow choiceRow (const char* id, const char* name, ChoiceList choices, int defaultIndex) noexcept
{
    return { id, name, RowKind::choice, {}, static_cast<float> (defaultIndex), choices };
}

constexpr ParameterRow intRow (const char* id, const char* name, int minimum, int maximum, int defaultValue) noexcept
{
    return { id,
             name,
             RowKind::integer,
             linear (static_cast<float> (minimum), static_cast<float> (maximum), 1.0f),
             static_cast<float> (defaultValue) };
}

constexpr ParameterRow boolRow (const char* id, const char* name, bool defaultValue) noexcept
{
    return { id, name, RowKind::boolean, {}, defaultValue ? 1.0f : 0.0f };
}

/** Adds every row once, for rows without "{N}". */
void addRows (AdderContext& context, std::span<const ParameterRow> rows);

/** Adds the rows for units first..last, unit by unit. */
void addRows (AdderContext& context, std::span<const ParameterRow> rows, int firstUnit, int lastUnit);

/** "prefix" + first .. "prefix" + last, e.g. "CC 0" .. "CC 127" or "1" .. "32". */
juce::StringArray numberedChoices (const juce::String& prefix, int first, int last);

// Choice lists that both oldest families use.
const juce::StringArray& offOnChoices();
const juce::StringArray& freeSyncChoices();
const juce::StringArray& freeRetrigChoices();
const juce::StringArray& lfoWaveChoices();
const juce::StringArray& distortionModeChoices();

} // namespace velmor::catalogue::rows
