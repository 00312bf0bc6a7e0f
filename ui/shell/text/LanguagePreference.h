#pragma once

#include <juce_core/juce_core.h>

namespace velmor::ui
{

/** The user-interface language: the stored choice ("system" or a catalogue code,
    kept in language.json in the preferences folder), the effective code that
    translation uses, and a change counter that open editors compare to notice a
    change. One per process, shared by every editor. Message thread only. */
class LanguagePreference
{
public:
    /** The process-wide preference, loaded from language.json on first use. */
    static LanguagePreference& instance();

    const juce::String& storedChoice() const noexcept { return choice; }
    /** "en", "pl", "zh-Hans", ...; never empty. */
    const juce::String& effectiveCode() const noexcept { return effective; }
    int changeCounter() const noexcept { return counter; }

    /** See setPreferredLanguage. */
    bool setPreferred (const juce::String& code, bool save);

    /** Reads language.json again (the preferences folder moved) and counts a change. */
    void reload();

private:
    LanguagePreference();
    void load();

    juce::String choice{ "system" };
    juce::String effective{ "en" };
    int counter = 1;
};

/** A copy of the effective language code. */
juce::String currentLanguageCode();
/** A copy of the stored choice: "system" or a code. */
juce::String preferredLanguageSetting();
int languageRevision();

/** Changes the language. An unusable code returns false and changes nothing.
    Otherwise the choice takes effect and the counter counts it (also when it is
    the language already in force); with save set, language.json is written and
    the result says whether that worked (the language holds for the session either way). */
bool setPreferredLanguage (const juce::String& code, bool save);

/** "system", a catalogue code, or empty when the code cannot be used: en-GB -> en,
    pt_BR -> pt, ZH_tw -> zh-Hant, zh-CN -> zh-Hans, System -> system. */
juce::String normaliseLanguageCode (const juce::String& code);

/** The language the desktop asks programs to use for their messages, read the
    way gettext reads it: the first entry of LANGUAGE, else the first of LC_ALL,
    LC_MESSAGES and LANG that is set, without codeset or modifier ("sv_SE");
    "en" when that locale is C or POSIX or nothing is set. (JUCE's display
    language on Linux gives the language's English name, which no code matches.) */
juce::String systemDisplayLanguage();

/** The effective code of a stored choice: the system language for "system"
    (or "en" when the catalogue lacks it), else the choice itself. */
juce::String resolveLanguageChoice (const juce::String& choice);

} // namespace velmor::ui
