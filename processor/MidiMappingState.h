#pragma once

#include <cstdint>

namespace velmor::midimapping
{

/** A controller mapping word of the processor's mapping table: the upper 32
    bits hold the bound parameter's layout position + 1 (0 = unbound), the
    lower 32 bits the controller's newest value + 1 (0 = nothing pending). */
static constexpr int kValueBits = 32;
static constexpr uint64_t kValueMask = 0xffffffffu;

/** Controllers 0..119 may be learned, except the sustain pedal (64); 120..127
    are channel mode messages. */
static constexpr int kLastLearnableController = 119;
static constexpr int kSustainController = 64;

constexpr bool isLearnableController (int controller) noexcept
{
    return controller >= 0 && controller <= kLastLearnableController && controller != kSustainController;
}

/** The word that binds a parameter with no value seen yet. */
constexpr uint64_t boundWord (int parameterIndex) noexcept
{
    return static_cast<uint64_t> (static_cast<uint32_t> (parameterIndex) + 1u) << kValueBits;
}

/** The bound parameter's layout position, or -1 when the word binds nothing. */
constexpr int boundParameter (uint64_t word) noexcept
{
    return static_cast<int> (static_cast<int64_t> (word >> kValueBits) - 1);
}

} // namespace velmor::midimapping
