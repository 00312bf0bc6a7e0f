#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor::ui
{

/** The justification to draw a text with: under Arabic, a left-justified text
    holding Arabic letters is right-justified (its vertical placement kept);
    anything else is returned as it is. */
juce::Justification justificationForText (const juce::String& text, juce::Justification justification);

/** The one place where the editor's texts become glyphs. Shapes the text for
    display (joined Arabic, visual order, see shapeForDisplay) and draws it with
    the context's font fitted into the area. A right-to-left text is broken into
    lines and shortened in reading order, so what is cut off is its end. Message thread. */
void drawDisplayText (juce::Graphics& g,
                      const juce::String& text,
                      juce::Rectangle<int> area,
                      juce::Justification justification,
                      int maximumLines,
                      float minimumHorizontalScale);

/** A text shaped for a layout that wraps it at a width (a tooltip's): right-to-left
    text is broken into lines in reading order first, each line shaped; other text
    is only shaped and left for the layout to wrap. */
juce::String shapeForWrapping (const juce::Font& font, const juce::String& text, float width);

/** The width of a text as drawDisplayText draws it in one line. */
float displayTextWidth (const juce::Font& font, const juce::String& text);

/** Draws the text untranslated, in the context's font enlarged by the text-size
    factor; the context's font is restored afterwards. */
void drawScaledFittedText (juce::Graphics& g,
                           const juce::String& text,
                           juce::Rectangle<int> area,
                           juce::Justification justification,
                           int maximumLines,
                           float minimumHorizontalScale);

/** Translates the text, takes the font of the language's script at the
    context's height and style, right-justifies right-to-left text and draws it
    enlarged by the text-size factor. Panels draw every text of their own with it. */
void drawTranslatedFittedText (juce::Graphics& g,
                               const juce::String& text,
                               juce::Rectangle<int> area,
                               juce::Justification justification,
                               int maximumLines,
                               float minimumHorizontalScale);

/** drawTranslatedFittedText in one line with a minimum horizontal scale of 0.72. */
void drawTranslatedLabel (juce::Graphics& g,
                          const juce::String& text,
                          juce::Rectangle<int> area,
                          juce::Justification justification);

/** A one-line bold caption in a colour, left-justified and vertically centred. */
void drawBoldText (
    juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, juce::Colour colour, float height);

} // namespace velmor::ui
