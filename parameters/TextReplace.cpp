/*
 * Copies the text between matches and the replacement into one byte string in a single forward
 * pass, returning the input text when nothing matches.
 */
#include "parameters/TextReplace.h"

#include <cstring>
#include <string>

namespace velmor
{

juce::String replaceEvery (const juce::String& text, const char* target, const juce::String& replacement)
{
    const auto targetBytes = std::strlen (target);
    const char* from = text.toRawUTF8();
    // strstr matches an empty target at its starting position, so without this test the loop would
    // append forever.
    const char* found = targetBytes == 0 ? nullptr : std::strstr (from, target);
    if (found == nullptr)
        return text;

    const char* inserted = replacement.toRawUTF8();
    const auto insertedBytes = std::strlen (inserted);
    std::string joined;
    // Room for two insertions; more matches just grow the string.
    joined.reserve (std::strlen (from) + 2 * insertedBytes);
    while (found != nullptr)
    {
        joined.append (from, found);
        joined.append (inserted, insertedBytes);
        from = found + targetBytes;
        found = std::strstr (from, target);
    }
    joined.append (from);
    return juce::String (juce::CharPointer_UTF8 (joined.data()),
                         juce::CharPointer_UTF8 (joined.data() + joined.size()));
}

} // namespace velmor
