#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace velmor::services::distribution
{

/** Decodes base64 of the RFC 4648 section 4 alphabet ("+" and "/", "=" as the pad) strictly, so
    that one byte sequence has exactly one accepted spelling: the length must be a non-zero multiple
    of 4, "=" may only end the last group (one or two of them), the bits a pad leaves unused must be
    0, and no character outside the alphabet (white space included) is allowed. Nothing on failure.
    Any thread; no state. */
std::optional<juce::MemoryBlock> decodeBase64 (std::string_view text);

} // namespace velmor::services::distribution
