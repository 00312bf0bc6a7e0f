#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace velmor::ui
{

/** A typeface made of several installed font families: each character is drawn
    from the first family that has a glyph for it, so one font covers Latin,
    Cyrillic, Arabic, Devanagari, Thai and the CJK scripts together. The families
    are found through fontconfig and read with FreeType, which also reaches the
    faces inside font collections (.ttc) that JUCE's own font list skips; each
    face is opened once per process and shared. Glyphs are loaded on first use
    and scaled so that every family's em is the same size. Glyph numbers are character codes, as for JUCE's own
   typefaces. Drawing code uses it on the message thread; loading is serialised. */
class FallbackTypeface : public juce::CustomTypeface
{
public:
    /** name: the name the typeface reports (the logical face); families in order of preference. */
    FallbackTypeface (const juce::String& name, bool bold, const juce::StringArray& families);
    ~FallbackTypeface() override;

    /** The families that were found installed, in order. */
    juce::StringArray getMemberFamilies() const;
    /** The family whose glyph draws the character, or empty when none has one. */
    juce::String familyForCharacter (juce::juce_wchar character) const;

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override;

private:
    struct Members;
    std::unique_ptr<Members> members;
};

/** True when fontconfig knows an installed face of this family. */
bool isFontFamilyInstalled (const juce::String& family);

} // namespace velmor::ui
