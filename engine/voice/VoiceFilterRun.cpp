#include "engine/filters/FilterUnitSampleSteps.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceFilterPathSteps.h"
#include "engine/voice/VoiceFilterPlan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

// The main filters over a run of frames. While the voice stands still (the
// caller writes nothing of it between the frames), what processMainFilters
// decides on each frame is decided once: the change-over length and routing,
// the route settings and plan, and for each pair of channels the settled twin
// state that lets runsSettledCleanTwins run it once for both channels. Frames
// then run through a tight loop with the pairs' post filters in locals, doing
// the same float operations in the same order; a frame whose inputs do not
// allow the shortcut (stereo, silent, subnormal or non-finite) ends the loop
// and takes the per-frame path, and the loop starts again after it.

namespace velmor
{

namespace
{

using filterPathSteps::sumOf;

constexpr uint32_t unityBits = std::bit_cast<uint32_t> (1.0f);
constexpr int tanhDriveStyle = 2;

/** What a pair of clean-model twins settled in bypass or fully wet on the
    low-pass reads over a run: the left channel's post filter coefficients
    and the pair's mix. */
struct SettledTwinSettings
{
    float a1 = 1.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float mix = 1.0f;
    bool heldInBypass = true;    ///< only the post filter's states advance
    bool filterBypassed = false; ///< the post filter itself in bypass: nothing advances
};

/** What such a pair's sample moves: the post filter's states and the last output. */
struct SettledTwinStates
{
    float ic1eq = 0.0f;
    float ic2eq = 0.0f;
    float lastOutput = 0.0f;
};

/** flushFloat without a branch: +0 for a zero, subnormal, infinite or NaN
    value, the value itself otherwise. */
[[gnu::always_inline]] inline float flushedFloat (float x) noexcept
{
    constexpr uint32_t exponentMask = 0x7f800000u;
    constexpr uint32_t smallestExponent = 0x00800000u;
    const uint32_t bits = std::bit_cast<uint32_t> (x);
    const uint32_t keep = 0u - static_cast<uint32_t> ((bits & exponentMask) - smallestExponent <
                                                      exponentMask - smallestExponent);
    return std::bit_cast<float> (bits & keep);
}

/** True when runsSettledCleanTwins takes the pair's inputs: the same bits,
    and a normal float (its flush keeps it, so it is not 0). */
[[gnu::always_inline]] inline bool takesTwinInputs (float a, float b) noexcept
{
    constexpr uint32_t exponentMask = 0x7f800000u;
    constexpr uint32_t smallestExponent = 0x00800000u;
    const uint32_t bits = std::bit_cast<uint32_t> (a);
    return (bits == std::bit_cast<uint32_t> (b)) &
           ((bits & exponentMask) - smallestExponent < exponentMask - smallestExponent);
}

/** runPair's frame of the pair (runsSettledCleanTwins, then the mix) for an
    input a that takesTwinInputs took and its tanh e (a flushes to itself),
    with the post filter's steps written out as StateVariableFilter and
    advanceUnheard take them. Returns the pair's mixed output. */
[[gnu::always_inline]] inline float
advanceSettledTwins (const SettledTwinSettings& s, SettledTwinStates& states, float a, float e) noexcept
{
    float y = a;
    if (!s.filterBypassed)
    {
        const float x = flushedFloat (e);
        const float diff = x - states.ic2eq;
        const float band = s.a1 * states.ic1eq + s.a2 * diff;
        const float low = states.ic2eq + s.a2 * states.ic1eq + s.a3 * diff;
        states.ic1eq = flushedFloat (2.0f * band - states.ic1eq);
        states.ic2eq = flushedFloat (2.0f * low - states.ic2eq);
        if (!s.heldInBypass)
            y = flushedFloat (low);
    }
    states.lastOutput = y;
    return (y - a) * s.mix + a;
}

/** advanceSettledTwins with the tanh taken here; false, changing nothing,
    when the shortcut does not take the inputs. */
[[gnu::always_inline]] inline bool
stepSettledTwins (const SettledTwinSettings& s, SettledTwinStates& states, float a, float b, float& r) noexcept
{
    if (!takesTwinInputs (a, b))
        return false;
    r = advanceSettledTwins (s, states, a, fastTanh (a));
    return true;
}

/** The frames a block of the serial loop takes at most: the first filter's
    tanh runs ahead over the block, four frames at a time. */
constexpr int aheadBlockFrames = 16;

/** A settled pair over a run: its settings and the states it has reached. */
struct SettledTwinRun
{
    SettledTwinSettings settings;
    SettledTwinStates states;
};

/** The pair of channels 2 k and 2 k + 1 as a settled twin run, when
    runPair would take runsSettledCleanTwins for it on every frame whose
    inputs allow: the clean model, a settled twin state, unity tanh drive. */
bool settledPairOf (std::array<FilterUnit, 4>& channels,
                    size_t k,
                    const FilterRouteChannelSettings& route,
                    SettledTwinRun& run) noexcept
{
    const FilterUnit& left = channels[2 * k];
    const uint8_t state = FilterUnit::settledCleanTwinsOf (left, channels[2 * k + 1]);
    if (left.model != 0 || state == filterSampleSteps::noSettledState ||
        std::bit_cast<uint32_t> (route.drive) != unityBits || route.driveStyle != tanhDriveStyle)
        return false;
    const auto& filter = left.postFilterA;
    // Fully wet runs the low-pass (the settled state says so); held in bypass
    // advances the filter in any mode but its own bypass.
    run.settings = { filter.a1,
                     filter.a2,
                     filter.a3,
                     route.mix,
                     state == filterSampleSteps::heldInBypass,
                     filter.mode == StateVariableFilter::bypass };
    run.states = { filter.ic1eq, filter.ic2eq, left.lastOutput };
    return true;
}

void finishPair (std::array<FilterUnit, 4>& channels, size_t k, const SettledTwinStates& states, int frames) noexcept
{
    auto& left = channels[2 * k];
    left.postFilterA.ic1eq = states.ic1eq;
    left.postFilterA.ic2eq = states.ic2eq;
    FilterUnit::finishSettledCleanTwinsRun (left, channels[2 * k + 1], frames, states.lastOutput);
}

/** The first filter's input of frame i of a serial plan: its own input, or
    with strict both inputs summed. */
template <bool strict>
[[gnu::always_inline]] inline std::array<float, 2> serialHeadInput (std::array<float, 2> own,
                                                                     std::array<float, 2> other) noexcept
{
    if constexpr (strict)
        return { sumOf (own[0], other[0]), sumOf (own[1], other[1]) };
    else
        return own;
}

/** The left inputs of four frames of pairs, from frame 0 on. */
[[gnu::always_inline]] inline std::array<float, 4> leftsOf (const std::array<float, 2>* pairs) noexcept
{
    return { pairs[0][0], pairs[1][0], pairs[2][0], pairs[3][0] };
}

/** fastTanh of the first filter's left input for each of the block's frames,
    four frames at a time. A frame the settled loop takes has a normal input
    (its own flush) and, with strict, the plain sum (sumOf gives it when the
    sum is normal); frames it does not take get a lane it does not read. */
template <bool strict>
void headTanhAhead (const std::array<float, 2>* own, const std::array<float, 2>* other, int block, float* out) noexcept
{
    int k = 0;
    for (; k + 4 <= block; k += 4)
    {
        auto lanes = leftsOf (own + k);
        if constexpr (strict)
        {
            const auto others = leftsOf (other + k);
            for (size_t lane = 0; lane < 4; ++lane)
                lanes[lane] += others[lane];
        }
        fastTanhQuad (lanes.data(), out + k);
    }
    for (; k < block; ++k)
        out[k] = fastTanh (strict ? own[k][0] + other[k][0] : own[k][0]);
}

/** The frames of the serial plan from the filter on pair `head` into the
    other one that the settled runs take, from the first on. Each frame runs
    on copies of the states that are kept only when the whole frame passed;
    the first filter's tanh of a block's frames is taken ahead, four lanes at
    a time (a lane whose frame does not pass is not used). */
template <size_t head, bool strict>
int runSerialFrames (std::array<SettledTwinRun, 2>& runs,
                     const std::array<float, 2>* filter1,
                     const std::array<float, 2>* filter2,
                     const std::array<float, 2>* direct,
                     std::array<float, 2>* outputs,
                     int frames) noexcept
{
    constexpr size_t tail = 1 - head;
    const std::array<float, 2>* own = head == 0 ? filter1 : filter2;
    const std::array<float, 2>* other = head == 0 ? filter2 : filter1;
    const auto firstSettings = runs[head].settings;
    const auto secondSettings = runs[tail].settings;
    auto first = runs[head].states;
    auto second = runs[tail].states;
    int i = 0;
    bool stopped = false;
    while (i < frames && !stopped)
    {
        const int block = std::min (aheadBlockFrames, frames - i);
        std::array<float, aheadBlockFrames> headTanh;
        headTanhAhead<strict> (own + i, other + i, block, headTanh.data());

        for (int k = 0; k < block; ++k, ++i)
        {
            const auto otherPair = other[i];
            const auto headInput = serialHeadInput<strict> (own[i], otherPair);
            if (!takesTwinInputs (headInput[0], headInput[1]))
            {
                stopped = true;
                break;
            }
            auto nextFirst = first;
            const float r1 = advanceSettledTwins (firstSettings, nextFirst, headInput[0], headTanh[static_cast<size_t> (k)]);
            const float left = strict ? r1 : sumOf (r1, otherPair[0]);
            const float right = strict ? r1 : sumOf (r1, otherPair[1]);
            auto nextSecond = second;
            float r2 = 0.0f;
            if (!stepSettledTwins (secondSettings, nextSecond, left, right, r2))
            {
                stopped = true;
                break;
            }
            first = nextFirst;
            second = nextSecond;
            outputs[i] = { sumOf (r2, direct[i][0]), sumOf (r2, direct[i][1]) };
        }
    }
    runs[head].states = first;
    runs[tail].states = second;
    return i;
}

/** The parallel plan's frames that the settled runs take (see runSerialFrames). */
int runParallelFrames (std::array<SettledTwinRun, 2>& runs,
                       const FilterRouteSettings& settings,
                       const std::array<float, 2>* filter1,
                       const std::array<float, 2>* filter2,
                       const std::array<float, 2>* direct,
                       std::array<float, 2>* outputs,
                       int frames) noexcept
{
    const auto gains = filterPathSteps::balanceGains (settings.balance);
    const auto firstSettings = runs[0].settings;
    const auto secondSettings = runs[1].settings;
    auto first = runs[0].states;
    auto second = runs[1].states;
    int i = 0;
    for (; i < frames; ++i)
    {
        auto nextFirst = first;
        auto nextSecond = second;
        float r1 = 0.0f, r2 = 0.0f;
        if (!stepSettledTwins (firstSettings, nextFirst, filter1[i][0], filter1[i][1], r1) ||
            !stepSettledTwins (secondSettings, nextSecond, filter2[i][0], filter2[i][1], r2))
            break;
        const auto sum = filterPathSteps::sumParallel ({ r1, r1 }, { r2, r2 }, gains, settings.pan);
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

} // namespace

int Voice::runSettledMainFilters (const std::array<float, 2>* filter1,
                                  const std::array<float, 2>* filter2,
                                  const std::array<float, 2>* direct,
                                  std::array<float, 2>* outputs,
                                  int frames) noexcept
{
    // What processMainFilters checks before its plan: nothing to size, no
    // routing change, no fade running, the route cache holding.
    auto& cache = outputState.filterCache;
    auto& fade = routingChangeOver;
    const auto& pair = params.synth.filterPair;
    if (renderRate != cache.changeOverRate || fade.lengthFrames != cache.changeOverFrames || !fade.seen ||
        pair.routing != outputState.mainRouting || fade.stepsLeft > 0 ||
        !filterPathSteps::routeCacheHolds (cache, ramps, frame.offsets.data(), pair, outputState.nodes.capture) ||
        cache.routePlan == MainRoutePlan::general)
        return 0;

    std::array<SettledTwinRun, 2> runs{};
    if (!settledPairOf (mainFilters, 0, cache.route.filters[0], runs[0]) ||
        !settledPairOf (mainFilters, 1, cache.route.filters[1], runs[1]))
        return 0;

    int done = 0;
    switch (cache.routePlan)
    {
        case MainRoutePlan::parallel:
            done = runParallelFrames (runs, cache.route, filter1, filter2, direct, outputs, frames);
            break;
        case MainRoutePlan::serialFirstToSecond:
            done = runSerialFrames<0, false> (runs, filter1, filter2, direct, outputs, frames);
            break;
        case MainRoutePlan::strictFirstToSecond:
            done = runSerialFrames<0, true> (runs, filter1, filter2, direct, outputs, frames);
            break;
        case MainRoutePlan::serialSecondToFirst:
            done = runSerialFrames<1, false> (runs, filter1, filter2, direct, outputs, frames);
            break;
        case MainRoutePlan::strictSecondToFirst:
            done = runSerialFrames<1, true> (runs, filter1, filter2, direct, outputs, frames);
            break;
        case MainRoutePlan::general:
            break;
    }
    if (done == 0)
        return 0;

    finishPair (mainFilters, 0, runs[0].states, done);
    finishPair (mainFilters, 1, runs[1].states, done);
    fade.lastPair = outputs[done - 1];
    return done;
}

void Voice::processMainFiltersRun (const std::array<float, 2>* filter1,
                                   const std::array<float, 2>* filter2,
                                   const std::array<float, 2>* direct,
                                   std::array<float, 2>* outputs,
                                   int frames) noexcept
{
    // The settled run where it holds; a frame it does not take goes the per-frame way.
    int i = 0;
    while (i < frames)
    {
        const int done = runSettledMainFilters (filter1 + i, filter2 + i, direct + i, outputs + i, frames - i);
        if (done > 0)
        {
            i += done;
            continue;
        }
        outputs[i] = processMainFilters (filter1[i], filter2[i], direct[i]);
        ++i;
    }
}

} // namespace velmor
