/*
 * Turns the embedded JSON document into a list of locales and one translation table per locale,
 * and looks texts up in them. Table keys and looked-up texts both go through translationKey, so
 * differences in outer whitespace or line breaks do not prevent a match. The shared catalogue is
 * built on first use and is const from then on.
 */
#include "ui/shell/text/LocaleCatalogue.h"

// The catalogue document is assembled into the library by LocaleCatalogueData.S.
extern "C" const char velmoraLocaleCatalogueBegin[];
extern "C" const char velmoraLocaleCatalogueEnd[];

namespace velmor::ui
{
namespace
{
bool isKeySeparator (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void addTranslations (LocaleCatalogue::Table& table, juce::DynamicObject& entries)
{
    // Two entries can share a key once normalised, such as "Save As" and "Save As" with a trailing
    // space; try_emplace keeps the first.
    for (const auto& entry : entries.getProperties())
        table.try_emplace (translationKey (entry.name.toString()), entry.value.toString());
}
} // namespace

const LocaleCatalogue& LocaleCatalogue::instance()
{
    static const LocaleCatalogue catalogue = fromDocument (builtInCatalogueDocument());
    return catalogue;
}

LocaleCatalogue LocaleCatalogue::fromDocument (std::string_view utf8Json)
{
    LocaleCatalogue catalogue;
    juce::var document;
    // Built from a begin and end pointer, since a string_view need not end in a zero.
    const juce::String text (juce::CharPointer_UTF8 (utf8Json.data()),
                             juce::CharPointer_UTF8 (utf8Json.data() + utf8Json.size()));
    if (juce::JSON::parse (text, document).failed() || !document.isObject())
        return catalogue;

    // A missing or mistyped member gives a null pointer and leaves that part empty. A locale
    // without "rtl" reads as false.
    if (const auto* locales = document["locales"].getArray())
        for (const auto& locale : *locales)
            catalogue.locales.push_back (
                { locale["code"].toString(), locale["name"].toString(), (bool) locale["rtl"] });

    if (auto* tables = document["translations"].getDynamicObject())
        for (const auto& table : tables->getProperties())
            if (auto* entries = table.value.getDynamicObject())
                addTranslations (catalogue.translations[table.name.toString().toStdString()], *entries);
    return catalogue;
}

// The match is exact, including case. Null means the document has no table for the code, which can
// also happen for a code that hasLocale accepts. The pointer lives as long as this catalogue.
const LocaleCatalogue::Table* LocaleCatalogue::tableFor (const juce::String& code) const
{
    const auto found = translations.find (code.toStdString());
    return found != translations.end() ? &found->second : nullptr;
}

bool LocaleCatalogue::hasLocale (const juce::String& code) const
{
    // Asks the locale list and not the tables, so a language can be chosen even if it has no
    // translations.
    for (const auto& locale : locales)
        if (locale.code == code)
            return true;
    return false;
}

const LocaleCatalogue& getLocaleCatalogue()
{
    return LocaleCatalogue::instance();
}

std::string_view builtInCatalogueDocument() noexcept
{
    return { velmoraLocaleCatalogueBegin, (size_t) (velmoraLocaleCatalogueEnd - velmoraLocaleCatalogueBegin) };
}

std::string translationKey (const juce::String& text)
{
    const auto trimmed = text.trim();
    std::string key;
    // The UTF-8 size of the trimmed text is enough, because each separator is one byte and is
    // replaced by one byte.
    key.reserve ((size_t) trimmed.getNumBytesAsUTF8());
    for (auto p = trimmed.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isKeySeparator (c))
        {
            key.push_back (' ');
            continue;
        }
        // Four bytes hold any UTF-8 character; write adds no terminator, so the pointer's advance
        // is the encoded length.
        char bytes[4];
        juce::CharPointer_UTF8 out (bytes);
        out.write (c);
        key.append (bytes, (size_t) (out.getAddress() - bytes));
    }
    return key;
}

juce::String lookUpTranslation (const LocaleCatalogue::Table& table, const juce::String& text)
{
    // The text as written takes precedence. "Save as" then falls back to an entry stored as "SAVE
    // AS", but "SAVE AS" does not find one stored as "Save as".
    if (const auto found = table.find (translationKey (text)); found != table.end())
        return found->second;
    if (const auto found = table.find (translationKey (text.toUpperCase())); found != table.end())
        return found->second;
    return {};
}

} // namespace velmor::ui
