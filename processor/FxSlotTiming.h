#pragma once

#include <array>

/** Tail and latency of the FX rack as the host sees them. Both depend only on
    the slots' effect type codes (type + 1), their branches and the routing
    mode, never on effect settings. Pure; callable on any thread. */
namespace velmor::fxtiming
{

constexpr int numSlots = 16;
using TypeCodes = std::array<int, numSlots>;
using Branches = std::array<int, numSlots>;

/** A code is valid when it is 1 (empty) or names a type 11..56. */
bool isValidTypeCode (int code) noexcept;

/** The tail in seconds: 30 s unless a slot's effect rings longer. */
double tailSeconds (const TypeCodes& codes) noexcept;

/** Latency in samples: the sum over the slots, or in parallel routing (mode 1)
    the longer of branches 0 and 1 plus branch 2. */
int latencySamples (const TypeCodes& codes, const Branches& branches, int routingMode, double sampleRate) noexcept;

} // namespace velmor::fxtiming
