/*
 * Wraps libcrypto's SHA-256 for data in one piece and for data in pieces, both ending in the same
 * lower-case hex text. Failure shows as an empty string, never as an exception from the digest
 * calls.
 */
#include "presets/factory/Sha256Text.h"

#include <openssl/evp.h>

namespace velmor
{

namespace
{
constexpr int digestHexDigits = 64;

std::string toHex (const unsigned char* digest, unsigned int length)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve ((size_t) length * 2);

    for (unsigned int i = 0; i < length; ++i)
    {
        // High half first: byte 0xa7 becomes "a7".
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }

    return text;
}
} // namespace

std::string sha256Hex (const void* data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;

    // An empty span may come with a null pointer; the digest function wants a valid one.
    static const unsigned char none = 0;
    if (EVP_Digest (size > 0 ? data : &none, size, digest, &length, EVP_sha256(), nullptr) != 1)
        return {};

    return toHex (digest, length);
}

Sha256Hasher::Sha256Hasher()
    : context (EVP_MD_CTX_new())
{
    // From here on `ok` gates every step: after one failure, updates do nothing and finishHex
    // returns an empty string.
    ok = context != nullptr && EVP_DigestInit_ex (context, EVP_sha256(), nullptr) == 1;
}

Sha256Hasher::~Sha256Hasher()
{
    EVP_MD_CTX_free (context);
}

void Sha256Hasher::update (const void* data, size_t size)
{
    if (ok && size > 0)
        ok = EVP_DigestUpdate (context, data, size) == 1;
}

std::string Sha256Hasher::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;

    if (!ok || EVP_DigestFinal_ex (context, digest, &length) != 1)
        return {};

    // The context is finalised, so later updates are ignored and a second finishHex returns an
    // empty string.
    ok = false;
    return toHex (digest, length);
}

juce::String sha256Hex (const juce::MemoryBlock& bytes)
{
    return juce::String (sha256Hex (bytes.getData(), bytes.getSize()));
}

// Upper case passes too, so a caller that compares digests as text has to check the case itself.
bool isSha256Hex (const juce::String& text)
{
    return text.length() == digestHexDigits && text.containsOnly ("0123456789abcdefABCDEF");
}

} // namespace velmor
