#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

/* Text from outside the program made safe for JUCE's string and XML code.
   JUCE steps over a multi-byte UTF-8 sequence by its lead byte alone, without
   looking for the end of the text, so a string made from invalid bytes can be
   read past its end; and its XML parser expands the entities a document type
   declares. Readers of files, packages and manifests turn their bytes into
   text only here. Any thread; no state. */

namespace velmor
{

/** The bytes up to the first NUL as text, or nothing when they are not strict
    UTF-8 (no overlong forms, surrogates or values past U+10FFFF). */
std::optional<juce::String> strictUtf8Text (const void* data, size_t size);
std::optional<juce::String> strictUtf8Text (const juce::MemoryBlock& bytes);

/** True when the text holds a document type or entity declaration. Nothing
    the instrument writes has one, and entities are the classic way to make a
    small document parse into gigabytes. */
bool declaresDocumentType (const juce::String& text);

/** True when a processing instruction (`<?...?>`) stands anywhere after the
    root element has begun, comments and character data sections aside. JUCE's
    parser, meeting one among an element's children with text behind it, takes
    it for white space, steps back over it to read the text and meets it again:
    it never returns. Nothing the instrument writes has one there. */
bool holdsInstructionPastRootStart (std::string_view text) noexcept;

/** The XML document of outside text, or null when it declares a document type,
    holds an instruction past the root's start or is not XML. The parser is given the text with a line end after it: on a
    hexadecimal character reference that runs into the end of the text, JUCE's
    parser steps one character past the end. Its numbers are tamed as
    OutsideNumbers.h says. */
std::unique_ptr<juce::XmlElement> parseOutsideXmlText (const juce::String& text);

/** The same for bytes as read, which must be strict UTF-8. */
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::MemoryBlock& bytes);

} // namespace velmor
