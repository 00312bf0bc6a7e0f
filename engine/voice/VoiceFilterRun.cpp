#include "engine/filters/FilterUnitSampleSteps.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceFilterPathSteps.h"
#include "engine/voice/VoiceFilterPlan.h"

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

/** A pair of clean-model twins settled in bypass or fully wet on the
    low-pass, over a run: the left channel's post filter in a local copy. */
struct SettledTwinRun
{
    StateVariableFilter filter;
    float mix = 1.0f;
    bool heldInBypass = true;
    float lastOutput = 0.0f;

    /** runPair's frame of the pair (runsSettledCleanTwins, then the mix) into
        r; false, changing nothing, when the shortcut does not take the inputs. */
    [[gnu::always_inline]] bool step (float a, float b, float& r) noexcept
    {
        const float x = flushFloat (a);
        if ((std::bit_cast<uint32_t> (a) != std::bit_cast<uint32_t> (b)) | (x == 0.0f))
            return false;
        const float e = fastTanh (x);
        float y = x;
        if (heldInBypass)
            filterSampleSteps::advanceUnheard (filter, e);
        else
            y = filter.processSample (e);
        lastOutput = y;
        r = (y - a) * mix + a;
        return true;
    }
};

/** The pair of channels 2 k and 2 k + 1 as a settled twin run, when
    runPair would take runsSettledCleanTwins for it on every frame whose
    inputs allow: the clean model, a settled twin state, unity tanh drive. */
bool settledPairOf (std::array<FilterUnit, 4>& channels,
                    size_t k,
                    const FilterRouteChannelSettings& settings,
                    SettledTwinRun& run) noexcept
{
    const FilterUnit& left = channels[2 * k];
    const uint8_t state = FilterUnit::settledCleanTwinsOf (left, channels[2 * k + 1]);
    if (left.model != 0 || state == filterSampleSteps::noSettledState ||
        std::bit_cast<uint32_t> (settings.drive) != unityBits || settings.driveStyle != tanhDriveStyle)
        return false;
    run.filter = left.postFilterA;
    run.mix = settings.mix;
    run.heldInBypass = state == filterSampleSteps::heldInBypass;
    run.lastOutput = left.lastOutput;
    return true;
}

void finishPair (std::array<FilterUnit, 4>& channels, size_t k, const SettledTwinRun& run, int frames) noexcept
{
    auto& left = channels[2 * k];
    left.postFilterA.ic1eq = run.filter.ic1eq;
    left.postFilterA.ic2eq = run.filter.ic2eq;
    FilterUnit::finishSettledCleanTwinsRun (left, channels[2 * k + 1], frames, run.lastOutput);
}

/** The frames of the serial plan from the filter on pair `head` into the
    other one that the settled runs take, from the first on; each frame runs
    on copies of the runs that are kept only when the whole frame passed. */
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
    auto first = runs[head];
    auto second = runs[tail];
    int i = 0;
    for (; i < frames; ++i)
    {
        const auto ownPair = own[i];
        const auto otherPair = other[i];
        auto nextFirst = first;
        float r1 = 0.0f;
        const bool firstRan = strict ? nextFirst.step (sumOf (ownPair[0], otherPair[0]),
                                                       sumOf (ownPair[1], otherPair[1]),
                                                       r1)
                                     : nextFirst.step (ownPair[0], ownPair[1], r1);
        if (!firstRan)
            break;
        const float left = strict ? r1 : sumOf (r1, otherPair[0]);
        const float right = strict ? r1 : sumOf (r1, otherPair[1]);
        auto nextSecond = second;
        float r2 = 0.0f;
        if (!nextSecond.step (left, right, r2))
            break;
        first = nextFirst;
        second = nextSecond;
        outputs[i] = { sumOf (r2, direct[i][0]), sumOf (r2, direct[i][1]) };
    }
    runs[head] = first;
    runs[tail] = second;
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
    auto first = runs[0];
    auto second = runs[1];
    int i = 0;
    for (; i < frames; ++i)
    {
        auto nextFirst = first;
        auto nextSecond = second;
        float r1 = 0.0f, r2 = 0.0f;
        if (!nextFirst.step (filter1[i][0], filter1[i][1], r1) || !nextSecond.step (filter2[i][0], filter2[i][1], r2))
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
    runs[0] = first;
    runs[1] = second;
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

    finishPair (mainFilters, 0, runs[0], done);
    finishPair (mainFilters, 1, runs[1], done);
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
