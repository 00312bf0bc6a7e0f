#pragma once

#include "engine/modulation/ModOffsetBlock.h"
#include "engine/snapshot/SynthParameterBlocks.h"
#include "engine/voice/VoiceFilterKeys.h"
#include "engine/voice/VoiceFilterRoutes.h"
#include "engine/voice/VoiceFilterSetup.h"
#include "engine/voice/VoiceRamps.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The steps of the main filters' frame that the per-frame routing and the
// run of frames share, inline so that both compile them into their loops.

namespace velmor
{
namespace filterPathSteps
{

/** a + b, with a's NaN when both are NaN. x86 hands on the NaN of the
    operand the compiler happens to put first, and the compiler may swap the
    operands of a float sum; the planned paths and the general routing sum
    two signals that may both be NaN through this, so they agree bit for bit. */
[[gnu::always_inline]] inline float sumOf (float a, float b) noexcept
{
    const float sum = a + b;
    return std::isnan (a) ? a : sum;
}

struct BalanceGains
{
    float first;
    float second;
};

inline BalanceGains balanceGains (float balance) noexcept
{
    return { balance <= 0.5f ? 1.0f : 2.0f * (1.0f - balance), balance < 0.5f ? 2.0f * balance : 1.0f };
}

/** Sums the two filters' pairs with the balance gains, after the branch pan. */
[[gnu::always_inline]] inline std::array<float, 2>
sumParallel (std::array<float, 2> first, std::array<float, 2> second, BalanceGains gains, float pan) noexcept
{
    if (pan != 0.0f)
    {
        first = shiftStereoBalance (first[0], first[1], -pan);
        second = shiftStereoBalance (second[0], second[1], pan);
    }
    return { second[0] * gains.second + first[0] * gains.first, second[1] * gains.second + first[1] * gains.first };
}

// The offset slots of the named destinations the per-frame routing reads
// start at filter 1's drive; the route key compares the eight from there.
inline constexpr int filter1DriveDestination = 38;
inline constexpr size_t firstRouteOffsetSlot = namedOffsetSlot<filter1DriveDestination>;

/** True when the cached route settings and plan were built from values equal
    to the ramps, offsets and switches as they stand. Inline: every frame asks. */
[[gnu::always_inline]] inline bool routeCacheHolds (const FilterConfigCache& cache,
                                                    const VoiceRamps& r,
                                                    const float* offsets,
                                                    const FilterPairBlock& pair,
                                                    bool capture) noexcept
{
    filterKeys::Verdict verdict;
    const float* held = cache.routeRamps.data();
    verdict.add (r.drives[0].current, r.drives[1].current, r.mixes[0].current, r.mixes[1].current, held);
    verdict.add (r.balance.current, r.branchPan.current, 0.0f, 0.0f, held + 4);
    verdict.addRange<8> (offsets + firstRouteOffsetSlot, cache.routeOffsets.data());
    const auto& switches = cache.routeSwitches;
    return cache.routeValid & verdict.holds() & (pair.routing == switches[0]) &
           ((pair.strictSerial ? 1 : 0) == switches[1]) & (pair.filter1.driveStyle == switches[2]) &
           (pair.filter2.driveStyle == switches[3]) & ((capture ? 1 : 0) == switches[4]);
}

} // namespace filterPathSteps
} // namespace velmor
