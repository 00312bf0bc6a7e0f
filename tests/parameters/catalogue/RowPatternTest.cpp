// Expansion of a row's id and name pattern: every placeholder takes its unit
// number, text around it stays byte for byte, and whatever only looks like a
// placeholder stays as it is. The reference is the three replacements in turn.

#include "parameters/catalogue/RowTemplates.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{

using velmor::catalogue::Unit;

juce::String replacedInTurn (const char* pattern, Unit unit)
{
    return juce::String (pattern)
        .replace ("{N}", juce::String (unit.n))
        .replace ("{K}", juce::String (unit.k))
        .replace ("{J}", juce::String (unit.j));
}

struct PatternCase
{
    const char* pattern;
    Unit unit;
    const char* expected;
};

TEST (RowPattern, ExpandsAsTheReplacementsInTurn)
{
    const PatternCase cases[] = {
        { "", { 1, 2, 3 }, "" },
        { "filterCutoff", { 1, 2, 3 }, "filterCutoff" },
        { "osc{N}Level", { 4, 0, 0 }, "osc4Level" },
        { "lfo{N}Step{K}V{J}", { 2, 16, 7 }, "lfo2Step16V7" },
        { "{J}{K}{N}", { 1, 22, 333 }, "333221" },
        { "{N}{N}x{N}", { 12, 0, 0 }, "1212x12" },
        { "mod{N}", { -3, 0, 0 }, "mod-3" },
        { "{N}:{K}", { INT_MIN, INT_MAX, 0 }, "-2147483648:2147483647" },
        { "{{N}}", { 5, 0, 0 }, "{5}" },
        { "{N{K}}", { 1, 2, 0 }, "{N2}" },
        { "{n}{N }{ N}{X}{}", { 9, 9, 9 }, "{n}{N }{ N}{X}{}" },
        { "ends{", { 1, 0, 0 }, "ends{" },
        { "ends{N", { 1, 0, 0 }, "ends{N" },
        { "Osc {N} Level", { 3, 0, 0 }, "Osc 3 Level" },
    };
    for (const auto& c : cases)
    {
        const auto expanded = velmor::catalogue::expandPattern (c.pattern, c.unit);
        EXPECT_EQ (expanded, replacedInTurn (c.pattern, c.unit)) << c.pattern;
        EXPECT_EQ (expanded, juce::String (c.expected)) << c.pattern;
    }
}

TEST (RowPattern, APatternLongerThanTheWorkingBufferExpandsAlike)
{
    std::string pattern;
    for (int k = 0; k < 200; ++k)
        pattern += "ab{N}c{K}";
    const Unit unit{ 1234567, -89, 0 };
    const auto expanded = velmor::catalogue::expandPattern (pattern.c_str(), unit);
    EXPECT_EQ (expanded, replacedInTurn (pattern.c_str(), unit));
    EXPECT_EQ (expanded.length(), 200 * (2 + 7 + 1 + 3));
}

} // namespace
