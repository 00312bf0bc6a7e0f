#include "engine/voice/VoiceFilterApartRun.h"

#include "engine/filters/FastTanh.h"
#include "engine/filters/FilterUnitSampleSteps.h"
#include "engine/voice/VoiceFilterPathSteps.h"
#include "engine/voice/VoiceSettledTwinSteps.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace velmor
{
namespace filterApartRun
{

namespace
{

using filterPathSteps::sumOf;
using namespace settledTwinSteps;

constexpr uint32_t unityBits = std::bit_cast<uint32_t> (1.0f);
constexpr int tanhDriveStyle = 2;

/** A pair over the run: settled twins (one state for both channels, in
    slot 0) or apart (each channel its own). */
struct PairRun
{
    bool apart = false;
    std::array<SettledTwinSettings, 2> settings{};
    std::array<SettledTwinStates, 2> states{};
};

/** True when processCleanPair runs the two channels apart on these inputs
    and the settled steps take them: different bits, each a normal float
    (its flush keeps it, so it is not 0). */
[[gnu::always_inline]] inline bool takesApartInputs (float a, float b) noexcept
{
    constexpr uint32_t exponentMask = 0x7f800000u;
    constexpr uint32_t smallestExponent = 0x00800000u;
    const uint32_t bitsA = std::bit_cast<uint32_t> (a);
    const uint32_t bitsB = std::bit_cast<uint32_t> (b);
    return (bitsA != bitsB) & ((bitsA & exponentMask) - smallestExponent < exponentMask - smallestExponent) &
           ((bitsB & exponentMask) - smallestExponent < exponentMask - smallestExponent);
}

/** runPair's frame of the pair on inputs (a, b) into r, advancing states;
    false, changing nothing, when the inputs do not fit the pair's form. */
[[gnu::always_inline]] inline bool stepPair (
    const PairRun& pair, std::array<SettledTwinStates, 2>& states, float a, float b, std::array<float, 2>& r) noexcept
{
    if (pair.apart)
    {
        if (!takesApartInputs (a, b))
            return false;
        r[0] = advanceSettledTwins (pair.settings[0], states[0], a, fastTanh (a));
        r[1] = advanceSettledTwins (pair.settings[1], states[1], b, fastTanh (b));
        return true;
    }
    if (!takesTwinInputs (a, b))
        return false;
    const float y = advanceSettledTwins (pair.settings[0], states[0], a, fastTanh (a));
    r = { y, y };
    return true;
}

/** A channel's settled settings (its own post filter A) with the route's mix. */
SettledTwinSettings settingsOf (const FilterUnit& unit, uint8_t state, float mix) noexcept
{
    const auto& filter = unit.postFilterA;
    return { filter.a1,
             filter.a2,
             filter.a3,
             mix,
             state == filterSampleSteps::heldInBypass,
             filter.mode == StateVariableFilter::bypass };
}

SettledTwinStates statesOf (const FilterUnit& unit) noexcept
{
    return { unit.postFilterA.ic1eq, unit.postFilterA.ic2eq, unit.lastOutput };
}

/** The settled form of pair k: 0 none, 1 twins, 2 apart. */
int settledFormOf (const std::array<FilterUnit, 4>& channels, size_t k) noexcept
{
    const FilterUnit& left = channels[2 * k];
    const FilterUnit& right = channels[2 * k + 1];
    if (FilterUnit::settledCleanTwinsOf (left, right) != filterSampleSteps::noSettledState)
        return 1;
    return FilterUnit::settledCleanApartOf (left, right)[0] != filterSampleSteps::noSettledState ? 2 : 0;
}

/** Pair k as a run, when runPair takes the settled steps for it on every
    frame whose inputs fit: the clean model on both channels, a settled form,
    unity tanh drive. */
bool pairOf (const std::array<FilterUnit, 4>& channels,
             size_t k,
             const FilterRouteChannelSettings& route,
             PairRun& run) noexcept
{
    const FilterUnit& left = channels[2 * k];
    const FilterUnit& right = channels[2 * k + 1];
    if (left.model != 0 || right.model != 0 || std::bit_cast<uint32_t> (route.drive) != unityBits ||
        route.driveStyle != tanhDriveStyle)
        return false;
    const uint8_t twins = FilterUnit::settledCleanTwinsOf (left, right);
    if (twins != filterSampleSteps::noSettledState)
    {
        run.apart = false;
        run.settings[0] = settingsOf (left, twins, route.mix);
        run.states[0] = statesOf (left);
        return true;
    }
    const auto apart = FilterUnit::settledCleanApartOf (left, right);
    if (apart[0] == filterSampleSteps::noSettledState)
        return false;
    run.apart = true;
    run.settings = { settingsOf (left, apart[0], route.mix), settingsOf (right, apart[1], route.mix) };
    run.states = { statesOf (left), statesOf (right) };
    return true;
}

void finishPair (std::array<FilterUnit, 4>& channels, size_t k, const PairRun& run, int frames) noexcept
{
    auto& left = channels[2 * k];
    auto& right = channels[2 * k + 1];
    left.postFilterA.ic1eq = run.states[0].ic1eq;
    left.postFilterA.ic2eq = run.states[0].ic2eq;
    if (!run.apart)
    {
        FilterUnit::finishSettledCleanTwinsRun (left, right, frames, run.states[0].lastOutput);
        return;
    }
    right.postFilterA.ic1eq = run.states[1].ic1eq;
    right.postFilterA.ic2eq = run.states[1].ic2eq;
    FilterUnit::finishSettledCleanApartRun (
        left, right, frames, { run.states[0].lastOutput, run.states[1].lastOutput });
}

/** The parallel plan's frames (parallelPath's steps) up to the first that
    does not fit. */
int runParallel (std::array<PairRun, 2>& runs,
                 const FilterRouteSettings& route,
                 const std::array<float, 2>* filter1,
                 const std::array<float, 2>* filter2,
                 const std::array<float, 2>* direct,
                 std::array<float, 2>* outputs,
                 int frames) noexcept
{
    const auto gains = filterPathSteps::balanceGains (route.balance);
    auto first = runs[0].states;
    auto second = runs[1].states;
    int i = 0;
    for (; i < frames; ++i)
    {
        auto nextFirst = first;
        auto nextSecond = second;
        std::array<float, 2> r1{}, r2{};
        if (!stepPair (runs[0], nextFirst, filter1[i][0], filter1[i][1], r1) ||
            !stepPair (runs[1], nextSecond, filter2[i][0], filter2[i][1], r2))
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
    runs[0].states = first;
    runs[1].states = second;
    return i;
}

/** The serial plan's frames from the filter on pair `head` into the other
    (serialPath's steps) up to the first that either pair does not take. */
template <size_t head, bool strict>
int runSerial (std::array<PairRun, 2>& runs,
               const std::array<float, 2>* filter1,
               const std::array<float, 2>* filter2,
               const std::array<float, 2>* direct,
               std::array<float, 2>* outputs,
               int frames) noexcept
{
    constexpr size_t tail = 1 - head;
    const std::array<float, 2>* own = head == 0 ? filter1 : filter2;
    const std::array<float, 2>* other = head == 0 ? filter2 : filter1;
    const PairRun& headRun = runs[head];
    const PairRun& tailRun = runs[tail];
    auto first = headRun.states;
    auto second = tailRun.states;
    int i = 0;
    for (; i < frames; ++i)
    {
        const auto otherPair = other[i];
        const std::array<float, 2> headInput =
            strict ? std::array<float, 2>{ sumOf (own[i][0], otherPair[0]), sumOf (own[i][1], otherPair[1]) } : own[i];
        auto nextFirst = first;
        std::array<float, 2> r1{};
        if (!stepPair (headRun, nextFirst, headInput[0], headInput[1], r1))
            break;
        const std::array<float, 2> tailInput{ strict ? r1[0] : sumOf (r1[0], otherPair[0]),
                                              strict ? r1[1] : sumOf (r1[1], otherPair[1]) };
        auto nextSecond = second;
        std::array<float, 2> r2{};
        if (!stepPair (tailRun, nextSecond, tailInput[0], tailInput[1], r2))
            break;
        first = nextFirst;
        second = nextSecond;
        outputs[i] = { sumOf (r2[0], direct[i][0]), sumOf (r2[1], direct[i][1]) };
    }
    runs[head].states = first;
    runs[tail].states = second;
    return i;
}

} // namespace

bool pairsSettledApart (const std::array<FilterUnit, 4>& channels) noexcept
{
    const int first = settledFormOf (channels, 0);
    if (first == 0)
        return false;
    const int second = settledFormOf (channels, 1);
    return second != 0 && (first == 2 || second == 2);
}

int runApartMainFilters (std::array<FilterUnit, 4>& channels,
                         const FilterRouteSettings& route,
                         MainRoutePlan plan,
                         const std::array<float, 2>* filter1,
                         const std::array<float, 2>* filter2,
                         const std::array<float, 2>* direct,
                         std::array<float, 2>* outputs,
                         int frames) noexcept
{
    std::array<PairRun, 2> runs{};
    if (!pairOf (channels, 0, route.filters[0], runs[0]) || !pairOf (channels, 1, route.filters[1], runs[1]))
        return 0;

    int done = 0;
    switch (plan)
    {
        case MainRoutePlan::parallel:
            done = runParallel (runs, route, filter1, filter2, direct, outputs, frames);
            break;
        case MainRoutePlan::serialFirstToSecond:
            done = runSerial<0, false> (runs, filter1, filter2, direct, outputs, frames);
            break;
        case MainRoutePlan::strictFirstToSecond:
            done = runSerial<0, true> (runs, filter1, filter2, direct, outputs, frames);
            break;
        case MainRoutePlan::serialSecondToFirst:
            done = runSerial<1, false> (runs, filter1, filter2, direct, outputs, frames);
            break;
        case MainRoutePlan::strictSecondToFirst:
            done = runSerial<1, true> (runs, filter1, filter2, direct, outputs, frames);
            break;
        case MainRoutePlan::general:
            break;
    }
    if (done == 0)
        return 0;
    finishPair (channels, 0, runs[0], done);
    finishPair (channels, 1, runs[1], done);
    return done;
}

} // namespace filterApartRun
} // namespace velmor
