#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmor::ui
{

/** The translations of every text the editor shows, in 25 locales. English is
    the key language: each locale's table maps a normalised English text to its
    translation. Built once from the document compiled into the program, then
    only read. Message thread (construction is guarded by the static's
    thread-safe initialisation). */
class LocaleCatalogue
{
public:
    struct Locale
    {
        juce::String code;
        juce::String name;
        bool rtl = false;
    };

    /** Normalised key (UTF-8 bytes) -> translated text. */
    using Table = std::unordered_map<std::string, juce::String>;

    std::vector<Locale> locales;
    /** Locale code (UTF-8 bytes) -> that locale's table. */
    std::unordered_map<std::string, Table> translations;

    /** The process-wide catalogue, built from the built-in document on first use. */
    static const LocaleCatalogue& instance();

    /** Builds a catalogue from a JSON document of the built-in format. Members
        other than "locales" and "translations" are not read; a document that is
        not a JSON object gives an empty catalogue. */
    static LocaleCatalogue fromDocument (std::string_view utf8Json);

    const Table* tableFor (const juce::String& code) const;
    bool hasLocale (const juce::String& code) const;
};

/** The same object as LocaleCatalogue::instance. */
const LocaleCatalogue& getLocaleCatalogue();

/** The built-in catalogue document, as compiled into the program (no terminating zero). */
std::string_view builtInCatalogueDocument() noexcept;

/** The lookup key of a text: trimmed at both ends, every inner space, tab,
    carriage return or line feed made one space (runs are kept, not collapsed). */
std::string translationKey (const juce::String& text);

/** The translation of a text in one table: its key, else its upper-case key;
    an empty string when neither is present. */
juce::String lookUpTranslation (const LocaleCatalogue::Table& table, const juce::String& text);

} // namespace velmor::ui
