/*
 * Turns a text into glyphs in stages that call one another: translation, the language's font and
 * the justification first, then the text-size factor, then shaping and fitting into the area. Each
 * stage that changes the context's font for the next one puts it back afterwards. Right-to-left
 * text is broken and shortened while still in reading order, and shaped only when its lines are
 * final. Widths are measured on shaped text, so they match what is drawn.
 */
#include "ui/shell/text/TextDrawing.h"

#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextShaping.h"
#include "ui/shell/text/TextSizePreference.h"
#include "ui/shell/text/Translation.h"

#include <limits>

namespace velmor::ui
{
namespace
{
constexpr float labelMinimumHorizontalScale = 0.72f;
constexpr const char* ellipsis = "\xe2\x80\xa6"; // U+2026, added at the logical end of a shortened text

// Tests whole Unicode blocks, so Arabic digits and punctuation count as well; Hebrew does not.
bool holdsArabicLetters (const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F))
            return true;
    }
    return false;
}

/** The longest start of the text, in reading order, that fits the width once an ellipsis follows it. */
juce::String shortenedToFit (const juce::Font& font, const juce::String& text, float width)
{
    const auto mark = juce::String (juce::CharPointer_UTF8 (ellipsis));
    // Callers pass only text that is too wide, so the search starts one character short. Each
    // candidate is shaped and measured afresh, because a cut can change the joined form of the
    // letter before it. When no candidate fits, the ellipsis alone is returned, whatever its
    // width.
    for (int length = text.length() - 1; length > 0; --length)
    {
        const auto candidate = text.substring (0, length).trimEnd() + mark;
        if (displayTextWidth (font, candidate) <= width)
            return candidate;
    }
    return mark;
}

/** Breaks a right-to-left text into lines in reading order at spaces, each line
    fitting the width when squeezed to the minimum scale; the last allowed line is shortened. */
juce::StringArray
breakIntoLines (const juce::Font& font, const juce::String& text, float width, int maximumLines, float minimumScale)
{
    // With a width of 100 and a minimum scale of 0.72, a line measuring up to about 138 unsqueezed
    // still fits.
    const auto fits = [&] (const juce::String& line) { return displayTextWidth (font, line) * minimumScale <= width; };
    juce::StringArray words;
    words.addTokens (text, " ", {});
    words.removeEmptyStrings();

    juce::StringArray lines;
    juce::String current;
    for (const auto& word : words)
    {
        const auto extended = current.isEmpty() ? word : current + " " + word;
        // The first word of a line is taken whatever its width: words are not split here, and no
        // empty line is added before a long one.
        if (current.isEmpty() || fits (extended))
        {
            current = extended;
            continue;
        }
        lines.add (current);
        current = word;
    }
    if (current.isNotEmpty())
        lines.add (current);

    // With five lines and a maximum of three, the first two are kept and the other three are
    // joined again and shortened as one, so the ellipsis stands where the reading stops.
    if (lines.size() > maximumLines)
    {
        juce::StringArray kept;
        for (int i = 0; i < maximumLines - 1; ++i)
            kept.add (lines[i]);
        juce::StringArray rest;
        for (int i = maximumLines - 1; i < lines.size(); ++i)
            rest.add (lines[i]);
        // Dividing the width by the scale gives the same limit as fits, because shortenedToFit
        // compares unsqueezed widths.
        kept.add (shortenedToFit (font, rest.joinIntoString (" "), width / minimumScale));
        lines = kept;
    }
    else if (!lines.isEmpty() && !fits (lines[lines.size() - 1]))
    {
        // Reached when the last line is a single word too wide even at the minimum scale.
        lines.set (lines.size() - 1, shortenedToFit (font, lines[lines.size() - 1], width / minimumScale));
    }
    return lines;
}

/** The lines of a text, paragraph by paragraph, each broken in reading order; at most maximumLines. */
juce::StringArray linesInReadingOrder (
    const juce::Font& font, const juce::String& text, float width, int maximumLines, float minimumScale)
{
    juce::StringArray paragraphs;
    paragraphs.addTokens (text.trim(), "\n", {});
    juce::StringArray lines;
    for (const auto& paragraph : paragraphs)
    {
        if (lines.size() >= maximumLines)
            break;
        // A paragraph gets only the lines still left: after two of three it may use one. The check
        // above keeps this number at least 1, which breakIntoLines relies on to place its
        // shortened line. A blank paragraph has no words and adds no line.
        lines.addArray (breakIntoLines (font, paragraph, width, maximumLines - lines.size(), minimumScale));
    }
    return lines;
}

// The result is in drawing order, so it must not be broken or shortened in reading order again.
juce::String shapedLines (const juce::StringArray& lines)
{
    juce::StringArray shaped;
    for (const auto& line : lines)
        shaped.add (shapeForDisplay (line));
    return shaped.joinIntoString ("\n");
}

/** Scales a font's height, keeping its typeface, style and horizontal scale. */
juce::Font scaledFont (const juce::Font& font, float factor)
{
    return font.withHeight (font.getHeight() * factor);
}

/** The context's font made again from the localised font at its height and style. */
juce::Font localisedVersionOf (const juce::Font& font)
{
    // localisedFont takes only height and style, so the horizontal scale has to be carried over
    // separately.
    return localisedFont (font.getHeight(), font.getStyleFlags()).withHorizontalScale (font.getHorizontalScale());
}
} // namespace

juce::Justification justificationForText (const juce::String& text, juce::Justification justification)
{
    if (currentLanguageCode() != "ar" || !justification.testFlags (juce::Justification::left) ||
        !holdsArabicLetters (text))
        return justification;
    // Only the horizontal flag is swapped: centredLeft, 33, becomes 34, which is centredRight.
    const auto flags = (justification.getFlags() & ~juce::Justification::left) | juce::Justification::right;
    return juce::Justification (flags);
}

float displayTextWidth (const juce::Font& font, const juce::String& text)
{
    // Shaping can change the width, as when lam and alef become one ligature.
    return font.getStringWidthFloat (shapeForDisplay (text));
}

void drawDisplayText (juce::Graphics& g,
                      const juce::String& text,
                      juce::Rectangle<int> area,
                      juce::Justification justification,
                      int maximumLines,
                      float minimumHorizontalScale)
{
    if (text.isEmpty() || area.isEmpty())
        return;
    if (!containsRightToLeftLetters (text))
    {
        g.drawFittedText (shapeForDisplay (text), area, justification, maximumLines, minimumHorizontalScale);
        return;
    }

    // JUCE breaks and shortens a line in drawing order, which for right-to-left
    // text is backwards: break and shorten in reading order here, then shape each line.
    const auto minimumScale = juce::jlimit (0.1f, 1.0f, minimumHorizontalScale > 0.0f ? minimumHorizontalScale : 1.0f);
    // The scale is at least 0.1 here, so dividing by it is defined.
    const auto lines = linesInReadingOrder (
        g.getCurrentFont(), text, (float) area.getWidth(), juce::jmax (1, maximumLines), minimumScale);
    if (lines.size() <= 1)
    {
        g.drawFittedText (shapeForDisplay (lines[0]), area, justification, 1, minimumScale);
        return;
    }
    g.drawFittedText (shapedLines (lines), area, justification, lines.size(), minimumScale);
}

juce::String shapeForWrapping (const juce::Font& font, const juce::String& text, float width)
{
    if (!containsRightToLeftLetters (text))
        return shapeForDisplay (text);
    // There is no line limit and no squeezing, but a last word wider than the width is still
    // shortened.
    return shapedLines (linesInReadingOrder (font, text, width, std::numeric_limits<int>::max(), 1.0f));
}

void drawScaledFittedText (juce::Graphics& g,
                           const juce::String& text,
                           juce::Rectangle<int> area,
                           juce::Justification justification,
                           int maximumLines,
                           float minimumHorizontalScale)
{
    const auto remembered = g.getCurrentFont();
    // The area does not grow with the font, so larger text is squeezed or broken sooner.
    g.setFont (scaledFont (remembered, textScale()));
    drawDisplayText (g, text, area, justification, maximumLines, minimumHorizontalScale);
    g.setFont (remembered);
}

void drawTranslatedFittedText (juce::Graphics& g,
                               const juce::String& text,
                               juce::Rectangle<int> area,
                               juce::Justification justification,
                               int maximumLines,
                               float minimumHorizontalScale)
{
    const auto translated = translateText (text);
    const auto remembered = g.getCurrentFont();
    if (currentLanguageCode() != "en")
        g.setFont (localisedVersionOf (remembered));
    // Justification is judged on the translated text: under Arabic, a text whose translation has
    // no Arabic characters stays on the left.
    drawScaledFittedText (
        g, translated, area, justificationForText (translated, justification), maximumLines, minimumHorizontalScale);
    // drawScaledFittedText puts back the localised font it found, so the caller's own font is
    // restored here.
    g.setFont (remembered);
}

void drawTranslatedLabel (juce::Graphics& g,
                          const juce::String& text,
                          juce::Rectangle<int> area,
                          juce::Justification justification)
{
    drawTranslatedFittedText (g, text, area, justification, 1, labelMinimumHorizontalScale);
}

// Unlike the functions above, this leaves its colour and font set on the context. Position and
// size are rounded separately: x 10.4 and width 20.4 become 10 and 20, so the right edge falls at
// 30 although 30.8 would round to 31.
void drawBoldText (
    juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, juce::Colour colour, float height)
{
    g.setColour (colour);
    // The height is given without the text-size factor, which is applied further down the chain.
    g.setFont (localisedFont (height, juce::Font::bold));
    const juce::Rectangle<int> rounded (juce::roundToInt (area.getX()),
                                        juce::roundToInt (area.getY()),
                                        juce::roundToInt (area.getWidth()),
                                        juce::roundToInt (area.getHeight()));
    drawTranslatedFittedText (g, text, rounded, juce::Justification::centredLeft, 1, labelMinimumHorizontalScale);
}

} // namespace velmor::ui
