#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

namespace velmor
{

/** The SHA-256 of the bytes as 64 lower-case hexadecimal digits: the one form
    in which digests are stored and compared (exactly, as text). Any thread. */
std::string sha256Hex (const void* data, size_t size);

/** The same for a memory block. */
juce::String sha256Hex (const juce::MemoryBlock& bytes);

/** True for exactly 64 hexadecimal digits of either case. */
bool isSha256Hex (const juce::String& text);

} // namespace velmor
