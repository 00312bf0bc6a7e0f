#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

/** libcrypto's digest context (EVP_MD_CTX), named here without its headers. */
struct evp_md_ctx_st;

namespace velmor
{

/** The SHA-256 of the bytes as 64 lower-case hexadecimal digits: the one form
    in which digests are stored and compared (exactly, as text). Any thread. */
std::string sha256Hex (const void* data, size_t size);

/** The same for a memory block. */
juce::String sha256Hex (const juce::MemoryBlock& bytes);

/** SHA-256 of data that arrives in pieces, such as a file too large to hold at once. One thread
    at a time; finishHex ends it. */
class Sha256Hasher
{
public:
    Sha256Hasher();
    ~Sha256Hasher();

    void update (const void* data, size_t size);

    /** The digest of everything given so far as 64 lower-case hex digits; empty when hashing failed. */
    std::string finishHex();

private:
    ::evp_md_ctx_st* context = nullptr;
    bool ok = false;

    JUCE_DECLARE_NON_COPYABLE (Sha256Hasher)
};

/** True for exactly 64 hexadecimal digits of either case. */
bool isSha256Hex (const juce::String& text);

} // namespace velmor
