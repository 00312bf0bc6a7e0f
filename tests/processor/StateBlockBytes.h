#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

/** Builders of raw host state blocks for tests: well-formed ones around a given
    XML text, and deliberately broken ones. */
namespace stateblock
{

inline void appendLittleEndian32 (juce::MemoryBlock& block, uint32_t value)
{
    const uint8_t bytes[4]{ uint8_t (value), uint8_t (value >> 8), uint8_t (value >> 16), uint8_t (value >> 24) };
    block.append (bytes, sizeof (bytes));
}

/** A block in the binary XML layout: magic, declared length, text, zero. */
inline juce::MemoryBlock wrapText (const std::string& text, uint32_t magic = 0x21324356u, int64_t declaredLength = -1)
{
    juce::MemoryBlock block;
    appendLittleEndian32 (block, magic);
    appendLittleEndian32 (block, declaredLength < 0 ? (uint32_t) text.size() : (uint32_t) declaredLength);
    block.append (text.data(), text.size());
    const char zero = 0;
    block.append (&zero, 1);
    return block;
}

/** The first `bytes` bytes of a block, as a host that lost the rest would pass them. */
inline juce::MemoryBlock truncated (const juce::MemoryBlock& block, size_t bytes)
{
    return juce::MemoryBlock (block.getData(), std::min (bytes, block.getSize()));
}

} // namespace stateblock
