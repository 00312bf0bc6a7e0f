#pragma once

#include "ui/shell/text/LocaleCatalogue.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace velmor::ui
{

/** Every visible text passes through here when it is drawn or set: the text in
    the current user-interface language. English is the key language; a text the
    catalogue lacks comes back unchanged. Composite texts (a label and its value,
    slash-separated lists, lines, counts) are translated piece by piece. Message thread. */
juce::String translateText (const juce::String& englishText);

/** translateText for a given catalogue and language code (the code must be one
    the catalogue has a table for, or "en"). */
juce::String
translateTextIn (const LocaleCatalogue& catalogue, const juce::String& languageCode, const juce::String& englishText);

/** The translated pattern with "%1", "%2", ... replaced by the arguments, in one
    pass over the pattern: an argument's own text is never searched again, so an
    argument holding "%2" is inserted as it is. Arguments are not translated. */
juce::String translateWithArgs (const juce::String& pattern, const juce::StringArray& arguments);

/** A text with a number in it ("Stored bank 3") translated through the
    catalogue's pattern with "%1" in the number's place ("Stored bank %1"), the
    number put back; empty when the text has no number or the table no such
    pattern. Only the first run of digits is the number. */
juce::String lookUpNumberedTranslation (const LocaleCatalogue::Table& table, const juce::String& text);

/** Fills the placeholders of an already translated pattern (the second step of translateWithArgs). */
juce::String fillPlaceholders (const juce::String& pattern, const juce::StringArray& arguments);

/** True when the rules keep a text as it is in every language: an empty text, a
    language's own name, a token that is never translated (units, names, "MIDI",
    ...), a number with such a unit, or an oscillator name such as "OSC A". */
bool isKeptUntranslated (const LocaleCatalogue& catalogue, const juce::String& text);

/** Builds the catalogue and the language preference up front, so that neither is
    built later inside a paint call, and makes drawn fonts resolve to installed
    families. The editor's constructor calls it first. Message thread. */
void initialiseLocalisation();

/** Test support: called with every text that reaches translateText (null stops it). */
void setTranslationObserverForTesting (std::function<void (const juce::String&)> observer);

} // namespace velmor::ui
