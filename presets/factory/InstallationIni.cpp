/*
 * Looks up one INI value in a single forward pass over the lines; nothing is cached, so each call
 * reads the file again.
 */
#include "presets/factory/InstallationIni.h"

#include "presets/factory/FileSafety.h"

namespace velmor
{

namespace
{

juce::String withoutEnclosingQuotes (const juce::String& value)
{
    // The length test keeps a lone quote character from serving as both opening and closing quote.
    if (value.length() >= 2 && (value.startsWithChar ('"') || value.startsWithChar ('\'')) &&
        value.getLastCharacter() == value[0])
        return value.substring (1, value.length() - 1);

    return value;
}

} // namespace

std::optional<juce::String> readIniValue (const juce::File& ini, const juce::String& section, const juce::String& key)
{
    juce::MemoryBlock bytes;
    if (readFileBounded (ini, largestInstallationIniBytes, bytes) != BoundedReadResult::ok)
        return std::nullopt;

    juce::StringArray lines;
    lines.addLines (bytes.toString());
    bool inSection = false;

    for (const auto& raw : lines)
    {
        const auto line = raw.trim();

        if (line.isEmpty() || line.startsWithChar (';'))
            continue;

        if (line.startsWithChar ('['))
        {
            // A header lacking its closing bracket also ends the current section, so keys below it
            // are skipped until the next matching header.
            inSection =
                line.endsWithChar (']') && line.substring (1, line.length() - 1).trim().equalsIgnoreCase (section);
            continue;
        }

        // Splitting at the first '=' keeps later ones in the value: "Path=a=b" gives "a=b".
        if (inSection && line.containsChar ('=') &&
            line.upToFirstOccurrenceOf ("=", false, false).trim().equalsIgnoreCase (key))
            return withoutEnclosingQuotes (line.fromFirstOccurrenceOf ("=", false, false).trim());
    }

    return std::nullopt;
}

} // namespace velmor
