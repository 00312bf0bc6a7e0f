#pragma once

#include "engine/filters/FilterUnit.h"
#include "engine/filters/FilterUnitSampleSteps.h"
#include "engine/voice/VoiceFilterPathSteps.h"
#include "engine/voice/VoiceFilterPlan.h"
#include "engine/voice/VoiceFilterRoutes.h"
#include "engine/voice/VoiceSettledTwinSteps.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

// What the two loops over settled clean-model pairs share (the twins' loop
// in VoiceFilterRun.cpp and the apart pairs' in VoiceFilterApartRun.cpp):
// a channel's settings and states as the settled steps read them, the
// route's drive check, the parallel plan's frame loop and the choice of loop
// along the route plan.

namespace velmor
{
namespace settledTwinSteps
{

/** True when the route channel's drive lets the settled steps stand for
    runPair's: unity gain in the tanh style. */
[[gnu::always_inline]] inline bool takesSettledDrive (const FilterRouteChannelSettings& route) noexcept
{
    constexpr uint32_t unityBits = std::bit_cast<uint32_t> (1.0f);
    constexpr int tanhDriveStyle = 2;
    return std::bit_cast<uint32_t> (route.drive) == unityBits && route.driveStyle == tanhDriveStyle;
}

/** A channel's settled settings (its own post filter A) with the route's mix.
    Fully wet runs the low-pass (the settled state says so); held in bypass
    advances the filter in any mode but its own bypass. */
inline SettledTwinSettings settledSettingsOf (const FilterUnit& unit, uint8_t state, float mix) noexcept
{
    const auto& filter = unit.postFilterA;
    return { filter.a1,
             filter.a2,
             filter.a3,
             mix,
             state == filterSampleSteps::heldInBypass,
             filter.mode == StateVariableFilter::bypass };
}

/** A channel's post filter states and last output as the settled steps move them. */
inline SettledTwinStates settledStatesOf (const FilterUnit& unit) noexcept
{
    return { unit.postFilterA.ic1eq, unit.postFilterA.ic2eq, unit.lastOutput };
}

/** Puts the post filter states of a run back into the channel (the last
    output goes back through FilterUnit's finish of the run). */
inline void storeSettledStates (FilterUnit& unit, const SettledTwinStates& states) noexcept
{
    unit.postFilterA.ic1eq = states.ic1eq;
    unit.postFilterA.ic2eq = states.ic2eq;
}

/** The first filter's input of a serial plan's frame: its own input, or
    with strict both inputs summed. */
template <bool strict>
[[gnu::always_inline]] inline std::array<float, 2> serialHeadInput (std::array<float, 2> own,
                                                                    std::array<float, 2> other) noexcept
{
    if constexpr (strict)
        return { filterPathSteps::sumOf (own[0], other[0]), filterPathSteps::sumOf (own[1], other[1]) };
    else
        return own;
}

/** The second filter's input of a serial plan's frame from the first
    filter's output: that output, or without strict summed with the other
    input. */
template <bool strict>
[[gnu::always_inline]] inline std::array<float, 2> serialTailInput (std::array<float, 2> head,
                                                                    std::array<float, 2> other) noexcept
{
    if constexpr (strict)
        return head;
    else
        return { filterPathSteps::sumOf (head[0], other[0]), filterPathSteps::sumOf (head[1], other[1]) };
}

/** The parallel plan's frames (parallelPath's steps) up to the first that a
    pair does not take or whose direct sum meets two NaNs. stepFirst and
    stepSecond advance a pair's states on a frame's inputs into its two
    outputs, or return false changing nothing. */
template <typename States, typename StepFirst, typename StepSecond>
[[gnu::always_inline]] inline int runParallelSettled (States& firstStates,
                                                      States& secondStates,
                                                      const FilterRouteSettings& route,
                                                      const std::array<float, 2>* filter1,
                                                      const std::array<float, 2>* filter2,
                                                      const std::array<float, 2>* direct,
                                                      std::array<float, 2>* outputs,
                                                      int frames,
                                                      StepFirst stepFirst,
                                                      StepSecond stepSecond) noexcept
{
    const auto gains = filterPathSteps::balanceGains (route.balance);
    auto first = firstStates;
    auto second = secondStates;
    int i = 0;
    for (; i < frames; ++i)
    {
        auto nextFirst = first;
        auto nextSecond = second;
        std::array<float, 2> r1{}, r2{};
        if (!stepFirst (nextFirst, filter1[i][0], filter1[i][1], r1) ||
            !stepSecond (nextSecond, filter2[i][0], filter2[i][1], r2))
            break;
        const auto sum = filterPathSteps::sumParallel (r1, r2, gains, route.pan);
        // Two NaNs meeting in the direct sum give the NaN of the operand the
        // compiler puts first: such a frame takes the per-frame path.
        const std::array<float, 2> d = direct[i];
        if ((std::isnan (sum[0]) & std::isnan (d[0])) | (std::isnan (sum[1]) & std::isnan (d[1])))
            break;
        first = nextFirst;
        second = nextSecond;
        outputs[i] = { sum[0] + d[0], sum[1] + d[1] };
    }
    firstStates = first;
    secondStates = second;
    return i;
}

/** The frames that runParallel () or serial.template operator()<head, strict> ()
    takes along plan; 0 for the general plan. */
template <typename Parallel, typename Serial>
[[gnu::always_inline]] inline int runAlongPlan (MainRoutePlan plan, Parallel runParallel, Serial serial) noexcept
{
    switch (plan)
    {
        case MainRoutePlan::parallel:
            return runParallel();
        case MainRoutePlan::serialFirstToSecond:
            return serial.template operator()<0, false>();
        case MainRoutePlan::strictFirstToSecond:
            return serial.template operator()<0, true>();
        case MainRoutePlan::serialSecondToFirst:
            return serial.template operator()<1, false>();
        case MainRoutePlan::strictSecondToFirst:
            return serial.template operator()<1, true>();
        case MainRoutePlan::general:
            break;
    }
    return 0;
}

} // namespace settledTwinSteps
} // namespace velmor
