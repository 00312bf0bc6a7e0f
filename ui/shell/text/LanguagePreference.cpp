/*
 * Keeps the interface language as a stored choice and the effective code derived from it. Codes
 * from the settings file, from callers and from the environment all pass through
 * normaliseLanguageCode, and resolveLanguageChoice then turns "system" into a real language. The
 * free functions forward to the single LanguagePreference, whose counter rises on each reload or
 * accepted change.
 */
#include "ui/shell/text/LanguagePreference.h"

#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/PreferenceStore.h"
#include "presets/factory/OutsideJson.h"

#include <cstdlib>

namespace velmor::ui
{
namespace
{
constexpr const char* languageFileName = "language.json";
constexpr const char* systemChoice = "system";

juce::File languageFile()
{
    return preferences::preferencesFolder().getChildFile (languageFileName);
}

juce::String environmentValue (const char* name)
{
    // An unset variable and an empty one both come back as an empty string, so callers treat them
    // alike.
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String (juce::CharPointer_UTF8 (value)) : juce::String();
}

bool isNeutralLocale (const juce::String& locale)
{
    return locale == "C" || locale == "POSIX" || locale.startsWith ("C.");
}

/** "sv_SE.UTF-8@euro" -> "sv_SE". */
juce::String withoutCodesetAndModifier (const juce::String& locale)
{
    return locale.upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("@", false, false);
}
} // namespace

LanguagePreference& LanguagePreference::instance()
{
    static LanguagePreference preference;
    return preference;
}

LanguagePreference::LanguagePreference()
{
    load();
}

void LanguagePreference::load()
{
    // Starting from "system" means that a file that is missing, unparsable or names an unusable
    // language ends in the system language and not in the previous choice.
    choice = systemChoice;
    if (const auto text = preferences::readSmallFile (languageFile()))
    {
        juce::var parsed;
        if (velmor::parseOutsideJson (*text, parsed).wasOk() && parsed.isObject() && parsed["language"].isString())
            if (const auto code = normaliseLanguageCode (parsed["language"].toString()); code.isNotEmpty())
                choice = code;
    }
    // Resolved once and stored, so a later change to the environment has no effect until the next
    // load or setPreferred.
    effective = resolveLanguageChoice (choice);
}

void LanguagePreference::reload()
{
    load();
    ++counter;
}

bool LanguagePreference::setPreferred (const juce::String& code, bool save)
{
    // Checked before any member is touched, so a rejected code leaves choice, effective and
    // counter as they were.
    const auto normalised = normaliseLanguageCode (code);
    if (normalised.isEmpty())
        return false;
    choice = normalised;
    effective = resolveLanguageChoice (choice);
    ++counter;
    if (!save)
        return true;

    // The object is reference counted; the juce::var made from it below takes ownership and
    // deletes it.
    auto* document = new juce::DynamicObject();
    document->setProperty ("version", preferences::formatVersion);
    document->setProperty ("language", normalised);
    return preferences::writeFileAtomically (languageFile(), juce::JSON::toString (juce::var (document), false));
}

juce::String currentLanguageCode()
{
    return LanguagePreference::instance().effectiveCode();
}

juce::String preferredLanguageSetting()
{
    return LanguagePreference::instance().storedChoice();
}

int languageRevision()
{
    return LanguagePreference::instance().changeCounter();
}

bool setPreferredLanguage (const juce::String& code, bool save)
{
    return LanguagePreference::instance().setPreferred (code, save);
}

juce::String normaliseLanguageCode (const juce::String& code)
{
    // One separator lets the tests below handle both spellings: "de_AT" becomes "de-AT" and then
    // "de", which counts only if the catalogue lists it.
    const auto dashed = code.replaceCharacter ('_', '-');
    if (dashed.equalsIgnoreCase (systemChoice))
        return systemChoice;
    if (dashed.startsWithIgnoreCase ("zh"))
    {
        // Script or region decides: "zh-Hant-HK" and "zh_MO" are traditional, while plain "zh" and
        // "zh_SG" fall through to simplified.
        const bool traditional = dashed.containsIgnoreCase ("Hant") || dashed.endsWithIgnoreCase ("TW") ||
                                 dashed.endsWithIgnoreCase ("HK") || dashed.endsWithIgnoreCase ("MO");
        return traditional ? "zh-Hant" : "zh-Hans";
    }
    const auto primary = dashed.upToFirstOccurrenceOf ("-", false, false).toLowerCase();
    return getLocaleCatalogue().hasLocale (primary) ? primary : juce::String();
}

juce::String systemDisplayLanguage()
{
    juce::String locale;
    for (const auto* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (locale = environmentValue (name); locale.isNotEmpty())
            break;
    // Tested before LANGUAGE is read, because gettext ignores that list in the C locale.
    if (locale.isEmpty() || isNeutralLocale (locale))
        return "en";

    // LANGUAGE is a colon-separated priority list that gettext honours over the locale.
    juce::StringArray priorities;
    priorities.addTokens (environmentValue ("LANGUAGE"), ":", "");
    // Without this, a list such as ":de" would offer an empty first entry instead of "de".
    priorities.removeEmptyStrings();
    // The codeset has to go before normalising: "zh_TW.UTF-8" does not end in "TW" and would be
    // taken for simplified Chinese.
    return withoutCodesetAndModifier (priorities.isEmpty() ? locale : priorities[0]);
}

juce::String resolveLanguageChoice (const juce::String& choice)
{
    if (choice != systemChoice)
        return choice;
    const auto system = normaliseLanguageCode (systemDisplayLanguage());
    // The second test covers an environment that literally names "system", which must not become
    // an effective code.
    return (system.isEmpty() || system == systemChoice) ? juce::String ("en") : system;
}

} // namespace velmor::ui
