#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor::ui
{

/** The interface font for the current language, at a height and JUCE style flags
    (plain 0, bold 1, italic 2, underlined 4). Japanese, Korean, both Chinese
    scripts, Hindi and Thai ask for their script's logical face by name ("Yu
    Gothic", "Malgun Gothic", ...); every other language uses the default
    sans-serif face. Message thread. */
juce::Font localisedFont (float height, int styleFlags = juce::Font::plain);

/** The logical face a language's texts ask for, or empty for the default sans-serif face. */
juce::String typefaceNameForLanguage (const juce::String& languageCode);

/** The logical faces every font falls back to, in order: "Segoe UI", "Nirmala UI",
    "Leelawadee UI", "Microsoft YaHei", "Microsoft JhengHei", "Yu Gothic", "Malgun Gothic". */
const juce::StringArray& fallbackTypefaceNames();

/** The installed families that draw a logical face here: the face's own Noto
    families first, then those of every fallback face in order. */
juce::StringArray installedFamiliesFor (const juce::String& logicalFace);

/** The typeface a font draws with: a logical face (or the default sans-serif
    face) becomes a fallback typeface over installed Noto families; any other
    name is left to JUCE. */
juce::Typeface::Ptr typefaceForFont (const juce::Font& font);

/** Makes every font drawn in this process resolve through typefaceForFont (the
    default look and feel is where JUCE asks for typefaces). Safe to call again. Message thread. */
void installTypefaceResolution();

} // namespace velmor::ui
