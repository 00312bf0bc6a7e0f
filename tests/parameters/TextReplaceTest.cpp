/*
 * Holds replaceEvery to the results of juce::String::replace, used as the reference over a table
 * of edge cases. A second test checks that the source string stays unchanged.
 */
#include "parameters/TextReplace.h"

#include <gtest/gtest.h>

namespace
{

// The label only names the row in failure output; the other three are UTF-8 bytes.
struct ReplaceCase
{
    const char* label;
    const char* text;
    const char* target;
    const char* replacement;
};

// Each case against juce::String::replace, whose results the layout's names
// and ids were made with: byte for byte, and the same length in characters.
constexpr ReplaceCase replaceCases[] = {
    { "no match", "Filter 2 Drive", "{N}", "7" },
    { "empty text", "", "{N}", "7" },
    { "empty target", "osc{N}Level", "", "7" },
    { "whole text", "{N}", "{N}", "12" },
    { "at the start", "{N} Level", "{N}", "3" },
    { "at the end", "Level {N}", "{N}", "3" },
    { "several", "lfo{N}To{N}Depth{N}", "{N}", "16" },
    { "side by side", "{K}{K}{K}", "{K}", "9" },
    { "overlapping", "aaaaa", "aa", "b" },
    { "the replacement holds the target", "FX Slot 1 Mix FX Slot 1 ", "FX Slot 1 ", "FX Slot 1 FX Slot 1 " },
    { "empty replacement", "#Gain#", "#", "" },
    { "a partial match before the match", "FX Slot FX Slot 1 Send", "FX Slot 1 ", "FX Slot 12 " },
    { "a partial match at the end", "Mix FX Slot 1", "FX Slot 1 ", "FX Slot 9 " },
    { "other case is no match", "fx slot 1 Mix", "FX Slot 1 ", "FX Slot 9 " },
    { "text beyond ASCII", "Sub\xc3\xa9{P}\xe2\x86\x92{P}", "{P}", "osc\xc3\xb6" },
    { "a target beyond ASCII", "\xc3\xa9t\xc3\xa9", "\xc3\xa9", "e" },
};

TEST (TextReplace, GivesTheStringsReplaceGives)
{
    for (const auto& c : replaceCases)
    {
        SCOPED_TRACE (c.label);
        // Decoded explicitly because the plain const char* constructor of juce::String is meant
        // for ASCII, and some rows go beyond it.
        const auto text = juce::String::fromUTF8 (c.text);
        const auto replacement = juce::String::fromUTF8 (c.replacement);
        const auto expected = text.replace (juce::String::fromUTF8 (c.target), replacement);
        // The target goes in as raw bytes, so a target beyond ASCII must be matched as UTF-8.
        const auto replaced = velmor::replaceEvery (text, c.target, replacement);

        EXPECT_STREQ (replaced.toRawUTF8(), expected.toRawUTF8());
        // Counts characters, not bytes.
        EXPECT_EQ (replaced.length(), expected.length());
    }
}

TEST (TextReplace, LeavesTheTextItReplacesInAlone)
{
    // Copies of a juce::String share one buffer, so writing in place would alter this one too.
    const juce::String text ("osc{N}Level{N}");
    const auto replaced = velmor::replaceEvery (text, "{N}", "2");

    EXPECT_EQ (replaced, "osc2Level2");
    EXPECT_EQ (text, "osc{N}Level{N}");
}

} // namespace
