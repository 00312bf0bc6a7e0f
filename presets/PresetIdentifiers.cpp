/*
 * Builds preset ids in three ways: a readable slug from a factory preset's name, a hash of a user
 * file's path, and a random id for a new user preset. The first two give the same id for the same
 * input, while the random one differs from call to call, so it has to be stored to be found again.
 */
#include "presets/PresetIdentifiers.h"

#include <cstdint>
#include <random>

namespace velmor
{

namespace
{
constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

bool isAsciiLetterOrDigit (unsigned char byte) noexcept
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

char toLowerAsciiByte (unsigned char byte) noexcept
{
    return static_cast<char> (byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
}

std::string toHex (const unsigned char* bytes, size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve (count * 2);

    for (size_t i = 0; i < count; ++i)
    {
        text.push_back (digits[bytes[i] >> 4]);
        text.push_back (digits[bytes[i] & 0x0f]);
    }

    return text;
}
} // namespace

// Each run of other bytes becomes one "-" between words, and none at the start: " Deep  Bass #2"
// gives "factory:deep-bass-2". Bytes of non-ASCII letters count as separators too. Names that
// differ only in case or punctuation therefore share an id.
std::string makeFactoryPresetId (const std::string& nameBytes)
{
    std::string slug;
    bool inSeparator = false;

    for (const auto c : nameBytes)
    {
        const auto byte = static_cast<unsigned char> (c);

        if (isAsciiLetterOrDigit (byte))
        {
            if (inSeparator && !slug.empty())
                slug.push_back ('-');

            inSeparator = false;
            slug.push_back (toLowerAsciiByte (byte));
        }
        else
        {
            inSeparator = true;
        }
    }

    // A separator is only ever written before a following letter or digit, so
    // the slug never ends in "-".
    if (slug.empty())
        slug = "preset";

    return "factory:" + slug;
}

juce::String factoryPresetIdForName (const juce::String& name)
{
    return juce::String::fromUTF8 (makeFactoryPresetId (name.toStdString()).c_str());
}

// This is 64-bit FNV-1a: XOR first, then multiply, with the product wrapping modulo 2^64. Changing
// the order or a constant would change every id. Empty input gives the offset basis itself.
std::string legacyPresetIdFromBytes (const std::string& bytes)
{
    uint64_t hash = kFnvOffsetBasis;

    for (const auto c : bytes)
    {
        hash ^= static_cast<unsigned char> (c);
        hash *= kFnvPrime;
    }

    unsigned char big[8];

    // The highest byte goes first, so the text does not depend on the machine's byte order.
    for (int i = 0; i < 8; ++i)
        big[i] = static_cast<unsigned char> (hash >> (56 - 8 * i));

    return std::string (kLegacyPresetIdPrefix) + toHex (big, sizeof (big));
}

// Separators are unified before hashing, so both slash styles give one id. The full path is
// hashed, so moving or renaming the file changes the id.
juce::String makeLegacyUserPresetId (const juce::File& file)
{
    const auto path = file.getFullPathName().replaceCharacter ('\\', '/');
    return juce::String::fromUTF8 (legacyPresetIdFromBytes (path.toStdString()).c_str());
}

juce::String makeFreshUserPresetId()
{
    static constexpr int kVersionByte = 6;
    static constexpr int kVariantByte = 8;

    std::random_device seedSource;
    // random_device yields 32-bit values, so two of them fill the 64-bit seed.
    std::mt19937_64 generator ((static_cast<uint64_t> (seedSource()) << 32) ^ seedSource());
    unsigned char bytes[16];

    for (auto& byte : bytes)
        byte = static_cast<unsigned char> (generator() & 0xff);

    // Sets the version 4 and variant bits of a random UUID and keeps the other bits: 0xab becomes
    // 0x4b here, and 0xff becomes 0xbf in the next line. The id is written as 32 hex digits
    // without hyphens.
    bytes[kVersionByte] = static_cast<unsigned char> ((bytes[kVersionByte] & 0x0f) | 0x40);
    bytes[kVariantByte] = static_cast<unsigned char> ((bytes[kVariantByte] & 0x3f) | 0x80);
    return "user:" + juce::String (toHex (bytes, sizeof (bytes)));
}

} // namespace velmor
