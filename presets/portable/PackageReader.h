#pragma once

#include "presets/portable/PortablePackage.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/* The bounded readers of a portable package: the archive with its inventory
   and digests, one entry of exactly its declared size, XML without
   declarations and within depth and tag limits, and strict UTF-8. Every
   size, count and depth is checked before anything is inflated or parsed.
   Throw the package code's failure with one sentence. Any thread except the
   audio thread. */

namespace velmor::portable
{

/** Most element nesting and most tags (opening, closing and self-closing) of
    a package's XML; the default sound uses about 23,700 tags. */
inline constexpr int deepestXmlNesting = 32;
inline constexpr int mostXmlTags = 29184;

/** What a package holds once every check passed. */
struct PackageContents
{
    /** In the order of the manifest's "files"; the manifest is not among them. */
    std::vector<PackageEntry> entries;
    /** The preset document, parsed and checked by checkInventory. */
    std::unique_ptr<juce::XmlElement> preset;
    /** Sum of the declared uncompressed sizes of all entries, manifest included. */
    juce::int64 expandedBytes = 0;

    /** The content checks of the entries; keeps the parsed preset. */
    void checkInventory();
};

/** Reads and checks the package file. */
PackageContents readPackage (const juce::File& package);

/** The same for package bytes held in memory. */
PackageContents readPackage (const juce::MemoryBlock& package);

/** Exactly `declaredBytes` bytes of the stream, which must end there. */
juce::MemoryBlock readExactly (juce::InputStream& stream, juce::int64 declaredBytes, juce::int64 largestBytes);

/** The root element of XML bytes of at most `largestBytes`. Never null. */
std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::MemoryBlock& bytes, juce::int64 largestBytes);

/** The bytes up to the first NUL as text, refusing anything but strict UTF-8. */
juce::String decodeStrictUtf8 (const juce::MemoryBlock& bytes);

} // namespace velmor::portable
