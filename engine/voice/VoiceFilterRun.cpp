#include "engine/filters/FastTanhRuns.h"
#include "engine/filters/FilterKernelPairs.h"
#include "engine/filters/FilterStagePairs.h"
#include "engine/filters/FilterUnitSampleSteps.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceFilterApartRun.h"
#include "engine/voice/VoiceFilterLaneSteps.h"
#include "engine/voice/VoiceFilterPathSteps.h"
#include "engine/voice/VoiceFilterPipelinePair.h"
#include "engine/voice/VoiceFilterPipelineSteps.h"
#include "engine/voice/VoiceFilterPlan.h"
#include "engine/voice/VoiceKernelTailLanes.h"
#include "engine/voice/VoiceMainFiltersPair.h"
#include "engine/voice/VoiceSettledPairSteps.h"
#include "engine/voice/VoiceSettledTwinPairLanes.h"
#include "engine/voice/VoiceSettledTwinSteps.h"
#include "engine/voice/VoiceTwinInputLanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The main filters over a run of frames. While the voice stands still (the
// caller writes nothing of it between the frames), what processMainFilters
// decides on each frame is decided once: the change-over length and routing,
// the route settings and plan, and for each pair of channels the settled twin
// state that lets runsSettledCleanTwins run it once for both channels. Frames
// then run through a tight loop with the pairs' post filters in locals, doing
// the same float operations in the same order; a frame whose inputs do not
// allow the shortcut (stereo, silent, subnormal or non-finite) ends the loop
// and takes the per-frame path, and the loop starts again after it. Pairs
// whose channels run apart on a stereo signal take the loop of
// VoiceFilterApartRun.cpp instead. In the
// serial plans both filters' state chains run side by side in two lanes of
// one register (VoiceFilterLaneSteps.h with the first filter held in bypass,
// VoiceFilterPipelineSteps.h with it fully wet), so that their latencies
// overlap; the scalar blocks take what the lanes hand back.

namespace velmor
{

namespace
{

using filterPathSteps::sumOf;
using namespace settledTwinSteps;

/** The frames a block of the serial loop takes at most: the first filter's
    tanh runs ahead over the block, four frames at a time. */
constexpr int aheadBlockFrames = 16;

/** The frames a block of two voices' paired kernel runs takes at most. */
constexpr int pairedBlockFrames = 64;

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
    if (left.model != 0 || state == filterSampleSteps::noSettledState || !takesSettledDrive (route))
        return false;
    run.settings = settledSettingsOf (left, state, route.mix);
    run.states = settledStatesOf (left);
    return true;
}

void finishPair (std::array<FilterUnit, 4>& channels, size_t k, const SettledTwinStates& states, int frames) noexcept
{
    auto& left = channels[2 * k];
    storeSettledStates (left, states);
    FilterUnit::finishSettledCleanTwinsRun (left, channels[2 * k + 1], frames, states.lastOutput);
}

/** fastTanh of leftOf (k) for k < count into out, four at a time: each lane
    gives the scalar bits. */
template <typename LeftOf>
[[gnu::always_inline]] inline void tanhAhead (int count, float* out, LeftOf leftOf) noexcept
{
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const std::array<float, 4> lanes{ leftOf (k), leftOf (k + 1), leftOf (k + 2), leftOf (k + 3) };
        fastTanhQuad (lanes.data(), out + k);
    }
    for (; k < count; ++k)
        out[k] = fastTanh (leftOf (k));
}

/** The first filter's states after the first `count` frames of a block,
    from its states before the block: the head loop's steps again over frames
    it took (the same operations, so the same bits). A block pays this only
    when the second filter stops before the first did, instead of every
    frame keeping its states. */
template <bool strict>
SettledTwinStates replayedStates (const SettledTwinSettings& settings,
                                  SettledTwinStates states,
                                  const std::array<float, 2>* ownBlock,
                                  const std::array<float, 2>* otherBlock,
                                  const float* headTanh,
                                  int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const auto headInput = serialHeadInput<strict> (ownBlock[k], otherBlock[k]);
        advanceSettledTwins (settings, states, headInput[0], headTanh[k]);
    }
    return states;
}

/** The first filter's frames of a block up to the first it does not take
    (at most count), each frame's output into the second filter's inputs. */
template <bool strict, bool watched>
[[gnu::always_inline]] inline int headFrames (const SettledTwinSettings& settings,
                                              SettledTwinStates& states,
                                              const std::array<float, 2>* ownBlock,
                                              const std::array<float, 2>* otherBlock,
                                              const float* headTanh,
                                              std::array<float, 2>* tailInputs,
                                              int count,
                                              FlushWatch& watch) noexcept
{
    int k = 0;
    for (; k < count; ++k)
    {
        const auto otherPair = otherBlock[k];
        const auto headInput = serialHeadInput<strict> (ownBlock[k], otherPair);
        if (!takesTwinInputs (headInput[0], headInput[1]))
            break;
        const float r1 = advanceSettledTwins<watched> (settings, states, headInput[0], headTanh[k], &watch);
        tailInputs[k] = serialTailInput<strict> ({ r1, r1 }, otherPair);
    }
    return k;
}

/** The second filter's frames of a block up to the first it does not take
    (at most count), each frame's output summed with the direct pair. */
template <bool watched>
[[gnu::always_inline]] inline int tailFrames (const SettledTwinSettings& settings,
                                              SettledTwinStates& states,
                                              const std::array<float, 2>* tailInputs,
                                              const float* tailTanh,
                                              const std::array<float, 2>* direct,
                                              std::array<float, 2>* outputs,
                                              int count,
                                              FlushWatch& watch) noexcept
{
    int k = 0;
    for (; k < count; ++k)
    {
        const auto input = tailInputs[k];
        if (!takesTwinInputs (input[0], input[1]))
            break;
        const float r2 = advanceSettledTwins<watched> (settings, states, input[0], tailTanh[k], &watch);
        const auto d = direct[k];
        outputs[k] = { sumOf (r2, d[0]), sumOf (r2, d[1]) };
    }
    return k;
}

/** The frames of the serial plan from the filter on pair `head` into the
    other one that the settled runs take, from the first on, in blocks: the
    first filter's tanh over the block (four frames at a time), its
    recurrence up to the first frame it does not take (keeping the second
    filter's inputs), the second filter's tanh, then its recurrence up to the
    first frame it does not take; the first filter's states are those after
    the last frame both took (replayed when the second stopped first). A frame
    the loop takes has normal inputs (their own flush) and, with strict, the
    plain sum (sumOf gives it when the sum is normal): a lane of a frame it
    does not take is never read. */
template <size_t head, bool strict>
int runSerialBlocks (std::array<SettledTwinRun, 2>& runs,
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
    while (i < frames)
    {
        const int block = std::min (aheadBlockFrames, frames - i);
        const auto* ownBlock = own + i;
        const auto* otherBlock = other + i;
        std::array<float, aheadBlockFrames> headTanh;
        tanhAhead (block,
                   headTanh.data(),
                   [&] (int k) noexcept { return strict ? ownBlock[k][0] + otherBlock[k][0] : ownBlock[k][0]; });

        // Each filter's frames run first without their flushes; where a
        // value was not a normal float they run again with them.
        std::array<std::array<float, 2>, aheadBlockFrames> tailInputs;
        auto firstNow = first;
        FlushWatch headWatch;
        const int firstTaken = headFrames<strict, true> (
            firstSettings, firstNow, ownBlock, otherBlock, headTanh.data(), tailInputs.data(), block, headWatch);
        if (!headWatch.allKept (firstNow))
        {
            firstNow = first;
            headFrames<strict, false> (firstSettings,
                                       firstNow,
                                       ownBlock,
                                       otherBlock,
                                       headTanh.data(),
                                       tailInputs.data(),
                                       firstTaken,
                                       headWatch);
        }

        std::array<float, aheadBlockFrames> tailTanh;
        tanhAhead (
            firstTaken, tailTanh.data(), [&] (int k) noexcept { return tailInputs[static_cast<size_t> (k)][0]; });
        const auto secondBefore = second;
        FlushWatch tailWatch;
        const int taken = tailFrames<true> (
            secondSettings, second, tailInputs.data(), tailTanh.data(), direct + i, outputs + i, firstTaken, tailWatch);
        if (!tailWatch.allKept (second))
        {
            second = secondBefore;
            tailFrames<false> (
                secondSettings, second, tailInputs.data(), tailTanh.data(), direct + i, outputs + i, taken, tailWatch);
        }
        if (taken == firstTaken)
            first = firstNow;
        else
            first = replayedStates<strict> (firstSettings, first, ownBlock, otherBlock, headTanh.data(), taken);
        i += taken;
        if (taken < block)
            break;
    }
    runs[head].states = first;
    runs[tail].states = second;
    return i;
}

/** One frame of the serial plan (see runSerialBlocks) in the scalar steps
    with their flushes: 1, or 0 changing nothing when either filter does not
    take it. */
template <size_t head, bool strict>
int runSerialFrame (std::array<SettledTwinRun, 2>& runs,
                    std::array<float, 2> filter1,
                    std::array<float, 2> filter2,
                    std::array<float, 2> direct,
                    std::array<float, 2>& output) noexcept
{
    constexpr size_t tail = 1 - head;
    const auto own = head == 0 ? filter1 : filter2;
    const auto other = head == 0 ? filter2 : filter1;
    const auto headInput = serialHeadInput<strict> (own, other);
    if (!takesTwinInputs (headInput[0], headInput[1]))
        return 0;
    auto first = runs[head].states;
    const float r1 = advanceSettledTwins (runs[head].settings, first, headInput[0], fastTanh (headInput[0]));
    const auto tailInput = serialTailInput<strict> ({ r1, r1 }, other);
    if (!takesTwinInputs (tailInput[0], tailInput[1]))
        return 0;
    const float r2 =
        advanceSettledTwins (runs[tail].settings, runs[tail].states, tailInput[0], fastTanh (tailInput[0]));
    runs[head].states = first;
    output = { sumOf (r2, direct[0]), sumOf (r2, direct[1]) };
    return 1;
}

/** A lane block (a held first filter) or a pipelined run (a wet one): see
    runHeldHeadLanes and runWetHeadPipeline. */
template <bool strict, bool headHeld, bool wide = false>
[[gnu::always_inline]] inline int laneRunBody (const SettledTwinRun& first,
                                               const SettledTwinRun& second,
                                               SettledTwinStates& head,
                                               SettledTwinStates& tail,
                                               const std::array<float, 2>* own,
                                               const std::array<float, 2>* other,
                                               const std::array<float, 2>* direct,
                                               std::array<float, 2>* outputs,
                                               int count) noexcept
{
    if constexpr (headHeld)
        return filterLaneSteps::runHeldHeadLanes<strict> (
            first.settings, second.settings, head, tail, own, other, direct, outputs, count);
    else
        return filterLaneSteps::runWetHeadPipeline<strict, wide> (
            first.settings, second.settings, head, tail, own, other, direct, outputs, count);
}

template <bool strict, bool headHeld>
int laneRunPortable (const SettledTwinRun& first,
                     const SettledTwinRun& second,
                     SettledTwinStates& head,
                     SettledTwinStates& tail,
                     const std::array<float, 2>* own,
                     const std::array<float, 2>* other,
                     const std::array<float, 2>* direct,
                     std::array<float, 2>* outputs,
                     int count) noexcept
{
    return laneRunBody<strict, headHeld> (first, second, head, tail, own, other, direct, outputs, count);
}

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMOR_HAS_LANE_VEX_CLONE 1

/** The same operations in their three-operand AVX encodings, which save the
    register copies the two-operand SSE forms need, with the first filter's
    tanh ahead eight lanes at a time. No fused multiply-add: every value is
    the one the SSE form computes. */
template <bool strict, bool headHeld>
[[gnu::target ("avx")]] int laneRunVex (const SettledTwinRun& first,
                                        const SettledTwinRun& second,
                                        SettledTwinStates& head,
                                        SettledTwinStates& tail,
                                        const std::array<float, 2>* own,
                                        const std::array<float, 2>* other,
                                        const std::array<float, 2>* direct,
                                        std::array<float, 2>* outputs,
                                        int count) noexcept
{
    return laneRunBody<strict, headHeld, true> (first, second, head, tail, own, other, direct, outputs, count);
}

/** True where the processor and the system support AVX. */
bool detectLaneVexForm() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

const bool laneVexFormAvailable = detectLaneVexForm();
#else
#define VELMOR_HAS_LANE_VEX_CLONE 0
#endif

template <bool strict, bool headHeld>
int laneRun (const SettledTwinRun& first,
             const SettledTwinRun& second,
             SettledTwinStates& head,
             SettledTwinStates& tail,
             const std::array<float, 2>* own,
             const std::array<float, 2>* other,
             const std::array<float, 2>* direct,
             std::array<float, 2>* outputs,
             int count) noexcept
{
#if VELMOR_HAS_LANE_VEX_CLONE
    if (laneVexFormAvailable)
        return laneRunVex<strict, headHeld> (first, second, head, tail, own, other, direct, outputs, count);
#endif
    return laneRunPortable<strict, headHeld> (first, second, head, tail, own, other, direct, outputs, count);
}

/** The serial plan's frames that the settled runs take (see runSerialBlocks),
    with both filters' chains side by side: with the first filter held in
    bypass (its outputs do not depend on its states) in lane blocks, with it
    fully wet pipelined. A block handed back runs the scalar steps. */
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
    // A run of one frame costs least in the plain scalar steps.
    if (frames == 1)
        return runSerialFrame<head, strict> (runs, filter1[0], filter2[0], direct[0], outputs[0]);
    const bool headHeld = runs[head].settings.heldInBypass;
    int i = 0;
    while (i < frames)
    {
        const int block =
            std::min (headHeld ? filterLaneSteps::laneBlockFrames : filterLaneSteps::pipelineFrames, frames - i);
        int taken = (headHeld ? laneRun<strict, true> : laneRun<strict, false>) (runs[head],
                                                                                 runs[tail],
                                                                                 runs[head].states,
                                                                                 runs[tail].states,
                                                                                 own + i,
                                                                                 other + i,
                                                                                 direct + i,
                                                                                 outputs + i,
                                                                                 block);
        if (taken == filterLaneSteps::laneBlockHandedBack)
            taken = runSerialBlocks<head, strict> (runs, filter1 + i, filter2 + i, direct + i, outputs + i, block);
        i += taken;
        if (taken < block)
            break;
    }
    return i;
}

/** The parallel plan's frames that the settled runs take (see runSerialBlocks). */
int runParallelFrames (std::array<SettledTwinRun, 2>& runs,
                       const FilterRouteSettings& settings,
                       const std::array<float, 2>* filter1,
                       const std::array<float, 2>* filter2,
                       const std::array<float, 2>* direct,
                       std::array<float, 2>* outputs,
                       int frames) noexcept
{
    const auto firstSettings = runs[0].settings;
    const auto secondSettings = runs[1].settings;
    const auto step = [] (const SettledTwinSettings& pair)
    {
        return [pair] (SettledTwinStates& states, float a, float b, std::array<float, 2>& r) noexcept
        {
            float y = 0.0f;
            if (!stepSettledTwins (pair, states, a, b, y))
                return false;
            r = { y, y };
            return true;
        };
    };
    return runParallelSettled (runs[0].states,
                               runs[1].states,
                               settings,
                               filter1,
                               filter2,
                               direct,
                               outputs,
                               frames,
                               step (firstSettings),
                               step (secondSettings));
}

// ---- a twin path pair beside a settled pair ----------------------------------
// A pair on a twin path: a kernel of the clean model, one of its response
// stages or a solved circuit (FilterUnit::runsTwinPath), whose channels are
// twins. What follows names it the kernel pair for short.

/** The frames a block of the kernel pair's runs takes at most: the kernel
    pair runs them in one go (FilterUnit::runPathFrames), whose cost each
    call and each run of its path a longer block spreads over more frames. */
constexpr int kernelBlockFrames = 64;

/** A pair of channels on a twin path whose right channel follows the left
    one as its twin: over a run only the left channel runs its samples, and
    the right one takes over its states at the end (FilterUnit::finishPathTwinsRun). */
struct KernelTwinRun
{
    FilterUnit* left = nullptr;
    FilterUnit* right = nullptr;
    float drive = 1.0f;
    int driveStyle = 0; ///< the kernels shape their input themselves; the stages and circuits take the shaper
    float mix = 1.0f;

    /** runPair's frame of the pair for an input that takesTwinInputs took:
        the left channel's sample, which followsTwin runs for both, then the mix. */
    [[gnu::always_inline]] float step (float x) const noexcept
    {
        return (left->runPathSample (x, drive, driveStyle) - x) * mix + x;
    }

    /** step on `frames` inputs in turn: the left channel runs its path over
        them in one go (FilterUnit::runPathFrames), then each takes the mix. */
    void run (const float* x, float* y, int frames) const noexcept
    {
        left->runPathFrames (x, y, frames, drive, driveStyle);
        mixFrames (x, y, frames);
    }

    /** run on two voices' kernel pairs at once without the mix, where their
        kernels or response stages have a paired run (FilterUnit::runKernelFramesPair,
        runStageFramesPair): each as its own run leaves it before its mix
        (mixFrames). False, running nothing, for any other two. */
    static bool runPathsPair (const KernelTwinRun& a,
                              const float* xa,
                              float* ya,
                              const KernelTwinRun& b,
                              const float* xb,
                              float* yb,
                              int frames) noexcept
    {
        return FilterUnit::runKernelFramesPair (*a.left, xa, ya, a.drive, *b.left, xb, yb, b.drive, frames) ||
               FilterUnit::runStageFramesPair (
                   *a.left, xa, ya, a.drive, a.driveStyle, *b.left, xb, yb, b.drive, b.driveStyle, frames);
    }

    /** The mix of a frame's input x and the path's sample y. */
    [[gnu::always_inline]] float mixed (float x, float y) const noexcept { return (y - x) * mix + x; }

    /** The mix of each frame after the path's samples. */
    void mixFrames (const float* x, float* y, int frames) const noexcept
    {
        for (int i = 0; i < frames; ++i)
            y[i] = mixed (x[i], y[i]);
    }
};

/** The pair of channels 2 k and 2 k + 1 as a twin path run, when runPair
    would take followsTwin for it on every frame whose inputs allow. */
bool kernelPairOf (std::array<FilterUnit, 4>& channels,
                   size_t k,
                   const FilterRouteChannelSettings& route,
                   KernelTwinRun& run) noexcept
{
    FilterUnit& left = channels[2 * k];
    FilterUnit& right = channels[2 * k + 1];
    if (!left.runsTwinPath() || !right.runsTwinPath() || !right.followsAsPathTwin (left))
        return false;
    run = { &left, &right, route.drive, route.driveStyle, route.mix };
    return true;
}

using filterApartRun::RunFrames;

/** The parallel plan's frames with the kernel pair `kernelPair` and the
    settled pair beside it, up to the first frame either pair or a NaN direct
    value does not allow (see runParallelFrames). The settled pair's tanh
    runs ahead over blocks of frames, four at a time; a tanh of a frame the
    loop does not take is never read. */
int runParallelKernelFrames (KernelTwinRun& kernel,
                             size_t kernelPair,
                             SettledTwinRun& settled,
                             const FilterRouteSettings& settings,
                             const RunFrames& run) noexcept
{
    const auto gains = filterPathSteps::balanceGains (settings.balance);
    const std::array<float, 2>* kernelInputs = kernelPair == 0 ? run.filter1 : run.filter2;
    const std::array<float, 2>* settledInputs = kernelPair == 0 ? run.filter2 : run.filter1;
    auto states = settled.states;
    int i = 0;
    while (i < run.frames)
    {
        const int block = std::min (kernelBlockFrames, run.frames - i);
        // The frames of the block that both pairs take; the kernel pair runs them in one go.
        int taken = 0;
        std::array<float, kernelBlockFrames> kernelIn;
        for (; taken < block; ++taken)
        {
            const auto a = kernelInputs[i + taken];
            const auto b = settledInputs[i + taken];
            const auto d = run.direct[i + taken];
            if (!takesTwinInputs (a[0], a[1]) || !takesTwinInputs (b[0], b[1]) || std::isnan (d[0]) ||
                std::isnan (d[1]))
                break;
            kernelIn[static_cast<size_t> (taken)] = a[0];
        }
        std::array<float, kernelBlockFrames> kernelOut;
        kernel.run (kernelIn.data(), kernelOut.data(), taken);
        std::array<float, kernelBlockFrames> settledTanh;
        tanhAhead (taken, settledTanh.data(), [&] (int k) noexcept { return settledInputs[i + k][0]; });
        for (int k = 0; k < taken; ++k)
        {
            const auto b = settledInputs[i + k];
            const auto d = run.direct[i + k];
            const float settledOutput = advanceSettledTwins (settled.settings, states, b[0], settledTanh[k]);
            const float kernelOutput = kernelOut[static_cast<size_t> (k)];
            const std::array<float, 2> kernelPairOutput{ kernelOutput, kernelOutput };
            const std::array<float, 2> settledPairOutput{ settledOutput, settledOutput };
            const auto sum = filterPathSteps::sumParallel (kernelPair == 0 ? kernelPairOutput : settledPairOutput,
                                                           kernelPair == 0 ? settledPairOutput : kernelPairOutput,
                                                           gains,
                                                           settings.pan);
            run.outputs[i + k] = { sum[0] + d[0], sum[1] + d[1] };
        }
        i += taken;
        if (taken < block)
            break;
    }
    settled.states = states;
    return i;
}

/** The serial plan's frames from the settled pair `head` into the kernel
    pair, up to the first frame either does not take. The settled pair's
    tanh runs ahead over blocks of frames, four at a time. */
template <size_t head, bool strict>
int runSettledHeadKernelFrames (SettledTwinRun& headRun, KernelTwinRun& kernel, const RunFrames& run) noexcept
{
    const std::array<float, 2>* own = head == 0 ? run.filter1 : run.filter2;
    const std::array<float, 2>* other = head == 0 ? run.filter2 : run.filter1;
    auto states = headRun.states;
    int i = 0;
    while (i < run.frames)
    {
        const int block = std::min (kernelBlockFrames, run.frames - i);
        std::array<float, kernelBlockFrames> headTanh;
        tanhAhead (block,
                   headTanh.data(),
                   [&] (int k) noexcept { return serialHeadInput<strict> (own[i + k], other[i + k])[0]; });
        // The settled pair's frames up to the first that either pair does not
        // take; the kernel pair then runs their outputs in one go.
        std::array<float, kernelBlockFrames> tails;
        int taken = 0;
        for (; taken < block; ++taken)
        {
            const auto otherPair = other[i + taken];
            const auto headInput = serialHeadInput<strict> (own[i + taken], otherPair);
            if (!takesTwinInputs (headInput[0], headInput[1]))
                break;
            auto next = states;
            const float r1 = advanceSettledTwins (headRun.settings, next, headInput[0], headTanh[taken]);
            const auto tailPair = serialTailInput<strict> ({ r1, r1 }, otherPair);
            if (!takesTwinInputs (tailPair[0], tailPair[1]))
                break;
            states = next;
            tails[static_cast<size_t> (taken)] = tailPair[0];
        }
        std::array<float, kernelBlockFrames> r2;
        kernel.run (tails.data(), r2.data(), taken);
        for (int k = 0; k < taken; ++k)
        {
            const float out = r2[static_cast<size_t> (k)];
            run.outputs[i + k] = { sumOf (out, run.direct[i + k][0]), sumOf (out, run.direct[i + k][1]) };
        }
        i += taken;
        if (taken < block)
            break;
    }
    headRun.states = states;
    return i;
}

/** The kernel pair's inputs of the serial plan's frames from the first on,
    up to the first frame the pair does not take (at most count), into
    inputs: the head inputs (summed with the other filter's with strict)
    whose channels have the same bits, a normal float. Four frames a step in
    AVX lanes where AVX is there, then two a step in the lanes of one
    register where SSE2 is there: a frame that takes its inputs has no NaN,
    so the plain sum is sumOf's. */
template <bool strict>
[[gnu::always_inline]] inline int takenKernelHeadInputs (const std::array<float, 2>* own,
                                                         const std::array<float, 2>* other,
                                                         int count,
                                                         float* inputs) noexcept
{
    int k = takenTwinInputsInFours<strict> (own, other, count, inputs);
#if defined(__SSE2__)
    const __m128i step = _mm_set1_epi32 (0x00800000);
    const __m128i exponentMask = _mm_set1_epi32 (0x7f800000);
    for (; k + 2 <= count; k += 2)
    {
        __m128 pairs = _mm_loadu_ps (own[k].data()); // left, right, left, right
        if constexpr (strict)
            pairs = _mm_add_ps (pairs, _mm_loadu_ps (other[k].data()));
        const __m128i bits = _mm_castps_si128 (pairs);
        const __m128i twins = _mm_cmpeq_epi32 (bits, _mm_shuffle_epi32 (bits, 0xb1));
        const __m128i normal = _mm_cmpgt_epi32 (_mm_add_epi32 (_mm_and_si128 (bits, exponentMask), step), step);
        if (_mm_movemask_ps (_mm_castsi128_ps (_mm_and_si128 (twins, normal))) != 0xf)
            break;
        _mm_storel_pi (reinterpret_cast<__m64*> (inputs + k), _mm_shuffle_ps (pairs, pairs, 0x08));
    }
#endif
    for (; k < count; ++k)
    {
        const auto headInput = serialHeadInput<strict> (own[k], other[k]);
        if (!takesTwinInputs (headInput[0], headInput[1]))
            break;
        inputs[k] = headInput[0];
    }
    return k;
}

/** takenKernelHeadInputs for a caller that takes the frames whole or not
    at all: the same count, with the whole groups of eight first taken in
    one pass that checks them all at its end (wholeTwinInputsInEights).
    Where one of them does not hold, the frames are taken again as
    takenKernelHeadInputs takes them, which finds it. */
template <bool strict>
[[gnu::always_inline]] inline int wholeKernelHeadInputs (const std::array<float, 2>* own,
                                                         const std::array<float, 2>* other,
                                                         int count,
                                                         float* inputs) noexcept
{
    const int wide = wholeTwinInputsInEights<strict> (own, other, count, inputs);
    return wide + takenKernelHeadInputs<strict> (own + wide, other + wide, count - wide, inputs + wide);
}

/** How many of the first `count` values are normal floats, up to the first
    that is not: what takesTwinInputs takes of a pair of equal values. Four
    at a time where SSE2 is there. */
[[gnu::always_inline]] inline int leadingNormalFloats (const float* values, int count) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 smallestNormal = _mm_set1_ps (std::numeric_limits<float>::min());
    const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
    for (; k + 4 <= count; k += 4)
    {
        const __m128 magnitude = _mm_and_ps (_mm_loadu_ps (values + k), magnitudeMask);
        const __m128 normal = _mm_and_ps (_mm_cmpge_ps (magnitude, smallestNormal), _mm_cmple_ps (magnitude, largest));
        if (_mm_movemask_ps (normal) != 0xf)
            break;
    }
#endif
    while (k < count && takesTwinInputs (values[k], values[k]))
        ++k;
    return k;
}

/** Frames whose kernel sample has run but whose settled pair has not: the
    settled pair's inputs, for the per-frame path. */
struct PendingTailFrames
{
    std::array<std::array<float, 2>, std::max (kernelBlockFrames, pairedBlockFrames)> inputs;
    int count = 0;
};

/** The settled pair's inputs of a block of the serial plan from the kernel
    pair into it (see runKernelHeadSettledFrames), up to the first it does
    not take, and their tanh. With strict, inputs holds the kernel pair's
    mixed outputs of every frame of the block (those it does not take too). */
struct KernelTailBlock
{
    std::array<float, pairedBlockFrames> inputs;
    std::array<float, pairedBlockFrames> tanhs;
    int taken = 0;
};

/** The settled pair's inputs and their tanh from the kernel pair's inputs x
    and its path's samples r1 of the block's `count` frames from frame n on,
    each mixed first (KernelTwinRun::mixFrames). With strict they are the
    mixed outputs as they are, as far as they are normal floats: the mix,
    the check and the tanh eight frames a step where AVX is there, the rest
    frame by frame, their tanh four at a time. Without strict, r1 takes the
    mix, and the inputs are its sums with the other filter's. */
template <bool strict>
[[gnu::always_inline]] inline void kernelTailInputs (const KernelTwinRun& kernel,
                                                     const float* x,
                                                     float* r1,
                                                     const std::array<float, 2>* other,
                                                     int n,
                                                     int count,
                                                     KernelTailBlock& t) noexcept
{
    int k = 0;
    int wide = 0;
    if constexpr (strict)
    {
        wide = mixedTailInputsInEights (x, r1, kernel.mix, count, t.inputs.data(), t.tanhs.data());
        for (int i = wide; i < count; ++i)
            t.inputs[static_cast<size_t> (i)] = kernel.mixed (x[i], r1[i]);
        k = wide + leadingNormalFloats (t.inputs.data() + wide, count - wide);
    }
    else
    {
        kernel.mixFrames (x, r1, count);
        for (; k < count; ++k)
        {
            const float r = r1[k];
            const auto otherPair = other[n + k];
            const std::array<float, 2> next{ sumOf (r, otherPair[0]), sumOf (r, otherPair[1]) };
            if (!takesTwinInputs (next[0], next[1]))
                break;
            t.inputs[static_cast<size_t> (k)] = next[0];
        }
        // Their tanh eight at a time where AVX is there.
        wide = fastTanhInEights (t.inputs.data(), t.tanhs.data(), k);
    }
    t.taken = k;
    // The rest of their tanh four at a time.
    tanhAhead (
        k - wide, t.tanhs.data() + wide, [&] (int i) noexcept { return t.inputs[static_cast<size_t> (wide + i)]; });
}

/** The settled pair's step of frame k of the block into the outputs (frame n + k). */
template <bool watched>
[[gnu::always_inline]] inline void kernelTailStep (const SettledTwinSettings& settings,
                                                   SettledTwinStates& states,
                                                   const KernelTailBlock& t,
                                                   const RunFrames& run,
                                                   int n,
                                                   int k,
                                                   FlushWatch& watch) noexcept
{
    const auto i = static_cast<size_t> (k);
    const float r2 = advanceSettledTwins<watched> (settings, states, t.inputs[i], t.tanhs[i], &watch);
    const auto d = run.direct[n + k];
    run.outputs[n + k] = { sumOf (r2, d[0]), sumOf (r2, d[1]) };
}

/** The settled pair's frames of the block from states: with watched their
    flushes left to the watch, else taken. */
template <bool watched>
[[gnu::always_inline]] inline void kernelTailSteps (const SettledTwinSettings& tailSettings,
                                                    SettledTwinStates& states,
                                                    const KernelTailBlock& t,
                                                    const RunFrames& run,
                                                    int n,
                                                    FlushWatch& watch) noexcept
{
    const SettledTwinSettings settings = tailSettings;
    const int count = t.taken;
    for (int k = 0; k < count; ++k)
        kernelTailStep<watched> (settings, states, t, run, n, k, watch);
}

/** The settled pair's frames of the block: first without their flushes;
    where a value was not a normal float they run again with them. */
[[gnu::always_inline]] inline void kernelTailFrames (const SettledTwinSettings& settings,
                                                     SettledTwinStates& states,
                                                     const KernelTailBlock& t,
                                                     const RunFrames& run,
                                                     int n) noexcept
{
    const auto before = states;
    FlushWatch watch;
    kernelTailSteps<true> (settings, states, t, run, n, watch);
    if (!watch.allKept (states))
    {
        states = before;
        kernelTailSteps<false> (settings, states, t, run, n, watch);
    }
}

/** The inputs of the block's frames from `from` to `taken` that the kernel
    has run but the settled pair has not, into pending. */
template <bool strict>
[[gnu::always_inline]] inline void pendingTailInputs (
    const float* r1, const std::array<float, 2>* other, int n, int from, int taken, PendingTailFrames& pending) noexcept
{
    for (int k = from; k < taken; ++k)
    {
        const float r = r1[k];
        const auto otherPair = other[n + k];
        pending.inputs[static_cast<size_t> (pending.count++)] = { strict ? r : sumOf (r, otherPair[0]),
                                                                  strict ? r : sumOf (r, otherPair[1]) };
    }
}

/** The serial plan's frames from the kernel pair into the settled pair, up
    to the first frame either does not take. The kernel pair runs a block of
    frames in one go (its inputs do not wait for the settled pair); the
    settled pair then takes the block's frames, their tanh four at a time.
    A kernel's sample cannot be taken back: when the settled pair does not
    take a frame the kernel has run, that frame's input and those of the
    block's later frames the kernel has run go to `pending`, and the frames
    before it are returned; the caller finishes the pending frames. */
template <size_t head, bool strict>
int runKernelHeadSettledFrames (KernelTwinRun& kernel,
                                SettledTwinRun& tailRun,
                                const RunFrames& run,
                                PendingTailFrames& pending) noexcept
{
    const std::array<float, 2>* own = head == 0 ? run.filter1 : run.filter2;
    const std::array<float, 2>* other = head == 0 ? run.filter2 : run.filter1;
    const SettledTwinSettings tailSettings = tailRun.settings;
    SettledTwinStates tailStates = tailRun.states;
    // The settled pair's frames of a block from its inputs and their tanh.
    const auto tailBlock =
        [&]<bool watched> (int count, const float* inputs, const float* tanhs, int at, FlushWatch& watch) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            const float r2 = advanceSettledTwins<watched> (tailSettings, tailStates, inputs[k], tanhs[k], &watch);
            run.outputs[at + k] = { sumOf (r2, run.direct[at + k][0]), sumOf (r2, run.direct[at + k][1]) };
        }
    };
    pending.count = 0;
    int n = 0;
    while (n < run.frames)
    {
        const int block = std::min (kernelBlockFrames, run.frames - n);
        std::array<float, kernelBlockFrames> headIn;
        const int taken = takenKernelHeadInputs<strict> (own + n, other + n, block, headIn.data());
        std::array<float, kernelBlockFrames> r1;
        kernel.run (headIn.data(), r1.data(), taken);

        // With strict the settled pair takes the kernel pair's outputs as
        // they are, as far as they are normal floats.
        std::array<float, kernelBlockFrames> tailIn;
        int tailTaken = 0;
        if constexpr (strict)
        {
            tailTaken = leadingNormalFloats (r1.data(), taken);
        }
        else
        {
            for (; tailTaken < taken; ++tailTaken)
            {
                const float r = r1[static_cast<size_t> (tailTaken)];
                const auto otherPair = other[n + tailTaken];
                const std::array<float, 2> next{ sumOf (r, otherPair[0]), sumOf (r, otherPair[1]) };
                if (!takesTwinInputs (next[0], next[1]))
                    break;
                tailIn[static_cast<size_t> (tailTaken)] = next[0];
            }
        }
        const float* tailInputs = strict ? r1.data() : tailIn.data();
        std::array<float, kernelBlockFrames> tailTanh;
        tanhAhead (tailTaken, tailTanh.data(), [&] (int k) noexcept { return tailInputs[k]; });
        // The settled pair's frames run first without their flushes; where a
        // value was not a normal float they run again with them.
        const auto tailBefore = tailStates;
        FlushWatch watch;
        tailBlock.template operator()<true> (tailTaken, tailInputs, tailTanh.data(), n, watch);
        if (!watch.allKept (tailStates))
        {
            tailStates = tailBefore;
            tailBlock.template operator()<false> (tailTaken, tailInputs, tailTanh.data(), n, watch);
        }
        if (tailTaken < taken)
        {
            for (int k = tailTaken; k < taken; ++k)
            {
                const float r = r1[static_cast<size_t> (k)];
                const auto otherPair = other[n + k];
                pending.inputs[static_cast<size_t> (pending.count++)] = { strict ? r : sumOf (r, otherPair[0]),
                                                                          strict ? r : sumOf (r, otherPair[1]) };
            }
            tailRun.states = tailStates;
            return n + tailTaken;
        }
        n += taken;
        if (taken < block)
            break;
    }
    tailRun.states = tailStates;
    return n;
}

/** runPair's frame of a settled clean pair on inputs its shortcut did not
    take: processCleanPair, which takes every frame of two clean-model
    channels that are not suspended (as a settled pair's are), then the mix. */
std::array<float, 2> cleanPairFrame (FilterUnit& left,
                                     FilterUnit& right,
                                     std::array<float, 2> input,
                                     const FilterRouteChannelSettings& route) noexcept
{
    std::array<float, 2> clean{};
    if (!FilterUnit::processCleanPair (left, right, input[0], input[1], route.drive, route.driveStyle, clean))
        clean = { left.processSample (input[0], route.drive, route.driveStyle),
                  right.processSample (input[1], route.drive, route.driveStyle) };
    return { (clean[0] - input[0]) * route.mix + input[0], (clean[1] - input[1]) * route.mix + input[1] };
}

/** A run from the kernel pair into the settled pair (runKernelHeadSettledFrames)
    that left pending frames after its first `done`: the kernel pair
    finished after all of them, the settled pair after `done`, which then
    takes the pending ones on the per-frame path. Returns the frames run. */
int finishPendingTailFrames (std::array<FilterUnit, 4>& channels,
                             const FilterRouteSettings& route,
                             KernelTwinRun& kernel,
                             const SettledTwinRun& settled,
                             const RunFrames& run,
                             int done,
                             const PendingTailFrames& pending) noexcept
{
    const size_t settledPair = kernel.left == &channels[0] ? 1 : 0;
    FilterUnit::finishPathTwinsRun (*kernel.left, *kernel.right, done + pending.count);
    finishPair (channels, settledPair, settled.states, done);
    for (int p = 0; p < pending.count; ++p)
    {
        const int frame = done + p;
        const auto r = cleanPairFrame (channels[2 * settledPair],
                                       channels[2 * settledPair + 1],
                                       pending.inputs[static_cast<size_t> (p)],
                                       route.filters[settledPair]);
        run.outputs[frame] = { sumOf (r[0], run.direct[frame][0]), sumOf (r[1], run.direct[frame][1]) };
    }
    return done + pending.count;
}

/** True when one pair of channels runs a twin path and the other is a settled clean twin pair. */
[[gnu::always_inline]] inline bool kernelPairBesideSettled (const std::array<FilterUnit, 4>& channels) noexcept
{
    return (channels[0].runsTwinPath() &&
            FilterUnit::settledCleanTwinsOf (channels[2], channels[3]) != filterSampleSteps::noSettledState) ||
           (channels[2].runsTwinPath() &&
            FilterUnit::settledCleanTwinsOf (channels[0], channels[1]) != filterSampleSteps::noSettledState);
}

/** The frames of a plan whose kernel pair runs beside a settled pair (see
    kernelPairBesideSettled), both pairs finished as the per-frame path
    leaves them; 0 when either pair does not hold as it must. */
int runKernelBesideSettled (std::array<FilterUnit, 4>& channels,
                            const FilterRouteSettings& route,
                            MainRoutePlan plan,
                            const RunFrames& run) noexcept
{
    const size_t kernelPair = channels[0].runsTwinPath() ? 0 : 1;
    const size_t settledPair = 1 - kernelPair;
    KernelTwinRun kernel;
    SettledTwinRun settled{};
    if (!kernelPairOf (channels, kernelPair, route.filters[kernelPair], kernel) ||
        !settledPairOf (channels, settledPair, route.filters[settledPair], settled))
        return 0;

    bool finished = false;
    const auto serial = [&]<size_t head, bool strict>() noexcept
    {
        if (kernelPair != head)
            return runSettledHeadKernelFrames<head, strict> (settled, kernel, run);

        PendingTailFrames pending;
        const int done = runKernelHeadSettledFrames<head, strict> (kernel, settled, run, pending);
        if (pending.count == 0)
            return done;
        finished = true;
        return finishPendingTailFrames (channels, route, kernel, settled, run, done, pending);
    };

    int done = 0;
    switch (plan)
    {
        case MainRoutePlan::parallel:
            done = runParallelKernelFrames (kernel, kernelPair, settled, route, run);
            break;
        case MainRoutePlan::serialFirstToSecond:
            done = serial.operator()<0, false>();
            break;
        case MainRoutePlan::strictFirstToSecond:
            done = serial.operator()<0, true>();
            break;
        case MainRoutePlan::serialSecondToFirst:
            done = serial.operator()<1, false>();
            break;
        case MainRoutePlan::strictSecondToFirst:
            done = serial.operator()<1, true>();
            break;
        case MainRoutePlan::general:
            break;
    }
    if (done > 0 && !finished)
    {
        FilterUnit::finishPathTwinsRun (*kernel.left, *kernel.right, done);
        finishPair (channels, settledPair, settled.states, done);
    }
    return done;
}

/** True when both pairs of channels are clean twins settled in bypass or fully wet. */
[[gnu::always_inline]] inline bool bothPairsSettled (const std::array<FilterUnit, 4>& channels) noexcept
{
    return (FilterUnit::settledCleanTwinsOf (channels[0], channels[1]) != filterSampleSteps::noSettledState) &
           (FilterUnit::settledCleanTwinsOf (channels[2], channels[3]) != filterSampleSteps::noSettledState);
}

/** What processMainFilters checks before its plan holds: nothing to size,
    no routing change, no fade running, the route cache holding and a plan
    other than the general one. */
bool settledRouteHolds (const Voice& voice) noexcept
{
    const auto& cache = voice.outputState.filterCache;
    const auto& fade = voice.routingChangeOver;
    const auto& pair = voice.params.synth.filterPair;
    return voice.renderRate == cache.changeOverRate && fade.lengthFrames == cache.changeOverFrames && fade.seen &&
           pair.routing == voice.outputState.mainRouting && fade.stepsLeft <= 0 &&
           filterPathSteps::routeCacheHolds (
               cache, voice.ramps, voice.frame.offsets.data(), pair, voice.outputState.nodes.capture) &&
           cache.routePlan != MainRoutePlan::general;
}

} // namespace

int Voice::runSettledMainFilters (const std::array<float, 2>* filter1,
                                  const std::array<float, 2>* filter2,
                                  const std::array<float, 2>* direct,
                                  std::array<float, 2>* outputs,
                                  int frames) noexcept
{
    // Both pairs settled twins first (the cheap check that fails for good on
    // a stereo signal or a model without twins), then what processMainFilters
    // checks before its plan: nothing to size, no routing change, no fade
    // running, the route cache holding.
    const bool bothSettled = bothPairsSettled (mainFilters);
    const bool apart = !bothSettled && filterApartRun::pairsSettledApart (mainFilters);
    const bool kernelBeside = !bothSettled && !apart && kernelPairBesideSettled (mainFilters);
    const bool steppedBeside = !bothSettled && !apart && filterApartRun::pairBesideSettled (mainFilters);
    if (!bothSettled && !apart && !kernelBeside && !steppedBeside)
        return 0;
    auto& cache = outputState.filterCache;
    auto& fade = routingChangeOver;
    if (!settledRouteHolds (*this))
        return 0;

    if (apart)
    {
        const int apartDone = filterApartRun::runApartMainFilters (
            mainFilters, cache.route, cache.routePlan, filter1, filter2, direct, outputs, frames);
        if (apartDone > 0)
            fade.lastPair = outputs[apartDone - 1];
        return apartDone;
    }

    if (!bothSettled)
    {
        // A twin path pair beside settled twins first; on a stereo signal
        // (its channels apart) the pair takes its per-frame step instead.
        int besideDone =
            kernelBeside ? runKernelBesideSettled (
                               mainFilters, cache.route, cache.routePlan, { filter1, filter2, direct, outputs, frames })
                         : 0;
        if (besideDone == 0 && steppedBeside)
            besideDone = filterApartRun::runBesideSettledMainFilters (
                mainFilters, cache.route, cache.routePlan, filter1, filter2, direct, outputs, frames);
        if (besideDone > 0)
            fade.lastPair = outputs[besideDone - 1];
        return besideDone;
    }

    std::array<SettledTwinRun, 2> runs{};
    if (!settledPairOf (mainFilters, 0, cache.route.filters[0], runs[0]) ||
        !settledPairOf (mainFilters, 1, cache.route.filters[1], runs[1]))
        return 0;

    const int done = runAlongPlan (
        cache.routePlan,
        [&]() noexcept { return runParallelFrames (runs, cache.route, filter1, filter2, direct, outputs, frames); },
        [&]<size_t head, bool strict>() noexcept
        { return runSerialFrames<head, strict> (runs, filter1, filter2, direct, outputs, frames); });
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
    // The settled run where it holds; a frame it does not take goes the per-frame
    // way. The pairs' settled states are asked here first, so that a voice
    // whose filters rest in no settled form pays a few compares per frame for
    // asking.
    int i = 0;
    while (i < frames)
    {
        const int done = bothPairsSettled (mainFilters) || kernelPairBesideSettled (mainFilters) ||
                                 filterApartRun::pairsSettledApart (mainFilters) ||
                                 filterApartRun::pairBesideSettled (mainFilters)
                             ? runSettledMainFilters (filter1 + i, filter2 + i, direct + i, outputs + i, frames - i)
                             : 0;
        if (done > 0)
        {
            i += done;
            continue;
        }
        outputs[i] = processMainFilters (filter1[i], filter2[i], direct[i]);
        ++i;
    }
}

// ---- two voices' serial runs side by side ------------------------------------

namespace
{

/** A voice's settled serial run as the pair takes it: both pairs' runs and the plan's order. */
struct PairedVoiceRun
{
    std::array<SettledTwinRun, 2> runs{};
    size_t head = 0;
    bool strict = false;
};

/** The first filter of a serial plan (head) and its strict switch; false for the other plans. */
bool serialPlanOf (MainRoutePlan plan, size_t& head, bool& strict) noexcept
{
    switch (plan)
    {
        case MainRoutePlan::serialFirstToSecond:
            head = 0;
            strict = false;
            return true;
        case MainRoutePlan::strictFirstToSecond:
            head = 0;
            strict = true;
            return true;
        case MainRoutePlan::serialSecondToFirst:
            head = 1;
            strict = false;
            return true;
        case MainRoutePlan::strictSecondToFirst:
            head = 1;
            strict = true;
            return true;
        default:
            return false;
    }
}

/** The voice's settled serial run, when runSettledMainFilters would take its
    frames with a first filter fully wet, the form the pair runs: false for
    any other, which the voice runs alone. */
bool pairedRunOf (Voice& voice, int frames, PairedVoiceRun& run) noexcept
{
    auto& channels = voice.mainFilters;
    if (frames < filterLaneSteps::pairedRunMinFrames || !bothPairsSettled (channels) || !settledRouteHolds (voice))
        return false;
    const auto& cache = voice.outputState.filterCache;
    if (!serialPlanOf (cache.routePlan, run.head, run.strict))
        return false;
    if (!settledPairOf (channels, 0, cache.route.filters[0], run.runs[0]) ||
        !settledPairOf (channels, 1, cache.route.filters[1], run.runs[1]))
        return false;
    return !run.runs[run.head].settings.heldInBypass;
}

#if defined(__SSE2__)
/** The voice's part of the paired run of the block from frame `first`. */
filterLaneSteps::PipelineVoice
pipelineVoiceOf (PairedVoiceRun& run, const MainFilterRunFrames& frames, int first) noexcept
{
    const size_t tail = 1 - run.head;
    const auto* own = run.head == 0 ? frames.filter1 : frames.filter2;
    const auto* other = run.head == 0 ? frames.filter2 : frames.filter1;
    return { &run.runs[run.head].settings,
             &run.runs[tail].settings,
             &run.runs[run.head].states,
             &run.runs[tail].states,
             own + first,
             other + first,
             frames.direct + first,
             frames.outputs + first };
}

template <bool strict>
bool runPipelinePairPortable (const filterLaneSteps::PipelineVoice& a,
                              const filterLaneSteps::PipelineVoice& b,
                              int count) noexcept
{
    return filterLaneSteps::runWetHeadPipelinePair<strict, false> (a, b, count);
}

#if VELMOR_HAS_LANE_VEX_CLONE
/** The paired run in the AVX encodings, as laneRunVex runs a voice alone. */
template <bool strict>
[[gnu::target ("avx")]] bool runPipelinePairVex (const filterLaneSteps::PipelineVoice& a,
                                                 const filterLaneSteps::PipelineVoice& b,
                                                 int count) noexcept
{
    return filterLaneSteps::runWetHeadPipelinePair<strict, true> (a, b, count);
}
#endif

/** The paired run in the form laneRun would take for each voice alone. */
bool runPipelinePair (bool strict,
                      const filterLaneSteps::PipelineVoice& a,
                      const filterLaneSteps::PipelineVoice& b,
                      int count) noexcept
{
#if VELMOR_HAS_LANE_VEX_CLONE
    if (laneVexFormAvailable)
        return strict ? runPipelinePairVex<true> (a, b, count) : runPipelinePairVex<false> (a, b, count);
#endif
    return strict ? runPipelinePairPortable<true> (a, b, count) : runPipelinePairPortable<false> (a, b, count);
}
#endif

/** What runSettledMainFilters leaves after the frames a voice's run took. */
void finishPairedRun (Voice& voice, const PairedVoiceRun& run, const std::array<float, 2>* outputs, int done) noexcept
{
    finishPair (voice.mainFilters, 0, run.runs[0].states, done);
    finishPair (voice.mainFilters, 1, run.runs[1].states, done);
    voice.routingChangeOver.lastPair = outputs[done - 1];
}

/** A voice's run in the serial plan from its kernel pair into its settled
    pair, as runKernelBesideSettled takes it: the form in which two voices'
    kernels run paired. */
struct KernelHeadVoiceRun
{
    KernelTwinRun kernel;
    SettledTwinRun settled{};
    size_t head = 0;
    bool strict = false;
};

/** The voice's kernel head run, when runSettledMainFilters would take its
    frames by runKernelBesideSettled from a kernel pair into a settled pair:
    false for any other form, which the voice runs alone. */
bool kernelHeadRunOf (Voice& voice, int frames, KernelHeadVoiceRun& run) noexcept
{
    auto& channels = voice.mainFilters;
    if (frames < mainFiltersPairMinFrames || bothPairsSettled (channels) ||
        filterApartRun::pairsSettledApart (channels) || !kernelPairBesideSettled (channels) ||
        !settledRouteHolds (voice))
        return false;
    const auto& cache = voice.outputState.filterCache;
    const size_t kernelPair = channels[0].runsTwinPath() ? 0 : 1;
    return serialPlanOf (cache.routePlan, run.head, run.strict) && run.head == kernelPair &&
           kernelPairOf (channels, kernelPair, cache.route.filters[kernelPair], run.kernel) &&
           settledPairOf (channels, 1 - kernelPair, cache.route.filters[1 - kernelPair], run.settled) &&
           (run.kernel.left->runsKernel() || isStagePath (run.kernel.left->recordPath()));
}

/** The first channel of a voice's main filters that runs a kernel, or null. */
const FilterUnit* kernelChannelOf (const Voice& voice) noexcept
{
    for (const size_t k : { size_t{ 0 }, size_t{ 2 } })
        if (voice.mainFilters[k].runsKernel())
            return &voice.mainFilters[k];
    return nullptr;
}

/** True when the two voices' filters run the same kernel with a paired run
    that takes their records: the cheap check before kernelHeadRunOf. */
bool kernelsRunPaired (const Voice& first, const Voice& second) noexcept
{
    const FilterUnit* a = kernelChannelOf (first);
    const FilterUnit* b = kernelChannelOf (second);
    return a != nullptr && b != nullptr && a->kernel == b->kernel &&
           filterKernelsRunPaired (a->kernel, a->kernels, b->kernels);
}

/** True when a filter of the first voice runs a response stage and the
    same filter of the second voice (the left channels) runs it too, with a
    paired run that takes their records: the cheap check before kernelHeadRunOf. */
bool stagesRunPaired (const Voice& first, const Voice& second) noexcept
{
    for (const size_t k : { size_t{ 0 }, size_t{ 2 } })
        if (isStagePath (first.mainFilters[k].recordPath()))
            return filterStagesRunPaired (first.mainFilters[k], second.mainFilters[k]);
    return false;
}

/** One voice of a paired kernel head run: where it has got to. */
struct KernelHeadPairVoice
{
    Voice& voice;
    KernelHeadVoiceRun& run;
    RunFrames frames;
    SettledTwinStates tailStates;
    PendingTailFrames pending{};
    int done = 0; ///< frames both of its pairs have taken

    const std::array<float, 2>* own() const noexcept { return run.head == 0 ? frames.filter1 : frames.filter2; }
    const std::array<float, 2>* other() const noexcept { return run.head == 0 ? frames.filter2 : frames.filter1; }
};

/** runSettledTailLanes in the encoding the processor takes best: the
    three-operand AVX encodings where it has them (no fused multiply-add,
    so every value is the SSE form's), which save the register copies of
    the two-operand forms in each step. */
#if VELMOR_HAS_LANE_VEX_CLONE
template <bool heldInBypass>
[[gnu::target ("avx")]] void
settledTailLanesVex (const SettledTailLane& a, const SettledTailLane& b, int count) noexcept
{
    runSettledTailLanes<heldInBypass> (a, b, count);
}
#endif

template <bool heldInBypass>
void settledTailLanes (const SettledTailLane& a, const SettledTailLane& b, int count) noexcept
{
#if VELMOR_HAS_LANE_VEX_CLONE
    if (laneVexFormAvailable)
    {
        settledTailLanesVex<heldInBypass> (a, b, count);
        return;
    }
#endif
    runSettledTailLanes<heldInBypass> (a, b, count);
}

/** Both voices' settled pairs over their blocks (kernelTailFrames for each):
    where both take every frame of the block, their steps in one loop, so
    that the two recurrences overlap, each voice's watch its own. */
void kernelTailPair (KernelHeadPairVoice& a,
                     const KernelTailBlock& tA,
                     KernelHeadPairVoice& b,
                     const KernelTailBlock& tB,
                     int n) noexcept
{
    if (tA.taken != tB.taken)
    {
        kernelTailFrames (a.run.settled.settings, a.tailStates, tA, a.frames, n);
        kernelTailFrames (b.run.settled.settings, b.tailStates, tB, b.frames, n);
        return;
    }
    const SettledTwinSettings settingsA = a.run.settled.settings, settingsB = b.run.settled.settings;
    SettledTwinStates statesA = a.tailStates, statesB = b.tailStates;
    FlushWatch watchA, watchB;
    if (settledTailsStepInLanes (settingsA, settingsB))
    {
        // Both voices' steps in the lanes of one register.
        const SettledTailLane laneA{
            settingsA, statesA, watchA, tA.inputs.data(), tA.tanhs.data(), a.frames.direct + n, a.frames.outputs + n
        };
        const SettledTailLane laneB{
            settingsB, statesB, watchB, tB.inputs.data(), tB.tanhs.data(), b.frames.direct + n, b.frames.outputs + n
        };
        if (settingsA.heldInBypass)
            settledTailLanes<true> (laneA, laneB, tA.taken);
        else
            settledTailLanes<false> (laneA, laneB, tA.taken);
    }
    else
    {
        for (int k = 0; k < tA.taken; ++k)
        {
            kernelTailStep<true> (settingsA, statesA, tA, a.frames, n, k, watchA);
            kernelTailStep<true> (settingsB, statesB, tB, b.frames, n, k, watchB);
        }
    }
    const auto settle = [n] (KernelHeadPairVoice& v,
                             const KernelTailBlock& t,
                             const FlushWatch& watch,
                             SettledTwinStates states) noexcept
    {
        FlushWatch unused;
        if (watch.allKept (states))
            v.tailStates = states;
        else
            kernelTailSteps<false> (v.run.settled.settings, v.tailStates, t, v.frames, n, unused);
    };
    settle (a, tA, watchA, statesA);
    settle (b, tB, watchB, statesB);
}

/** Both voices' runKernelHeadSettledFrames in blocks whose head inputs both
    voices take whole: the two kernels' samples paired, then each voice's
    settled pair. Ends at the first block either voice does not take whole
    (nothing of it run) or where either settled pair stops (its pending
    frames kept). */
template <bool strict>
void runKernelHeadPairBlocks (KernelHeadPairVoice& a, KernelHeadPairVoice& b, int frames) noexcept
{
    int n = 0;
    while (n < frames)
    {
        a.done = b.done = n;
        const int block = std::min (pairedBlockFrames, frames - n);
        std::array<float, pairedBlockFrames> inA, inB, r1A, r1B;
        if (wholeKernelHeadInputs<strict> (a.own() + n, a.other() + n, block, inA.data()) < block ||
            wholeKernelHeadInputs<strict> (b.own() + n, b.other() + n, block, inB.data()) < block ||
            !KernelTwinRun::runPathsPair (
                a.run.kernel, inA.data(), r1A.data(), b.run.kernel, inB.data(), r1B.data(), block))
            return;
        KernelTailBlock tA, tB;
        kernelTailInputs<strict> (a.run.kernel, inA.data(), r1A.data(), a.other(), n, block, tA);
        kernelTailInputs<strict> (b.run.kernel, inB.data(), r1B.data(), b.other(), n, block, tB);
        kernelTailPair (a, tA, b, tB, n);
        // The kernel pairs' mixed outputs: with strict the tail blocks hold them.
        const float* mixedA = strict ? tA.inputs.data() : r1A.data();
        const float* mixedB = strict ? tB.inputs.data() : r1B.data();
        pendingTailInputs<strict> (mixedA, a.other(), n, tA.taken, block, a.pending);
        pendingTailInputs<strict> (mixedB, b.other(), n, tB.taken, block, b.pending);
        const int tailA = tA.taken;
        const int tailB = tB.taken;
        a.done = n + tailA;
        b.done = n + tailB;
        if (tailA < block || tailB < block)
            return;
        n += block;
    }
}

/** What runSettledMainFilters leaves after a voice's part of a paired kernel head run; returns the frames it ran. */
int finishKernelHeadPairVoice (KernelHeadPairVoice& v) noexcept
{
    auto& channels = v.voice.mainFilters;
    auto& settled = v.run.settled;
    settled.states = v.tailStates;
    int done = v.done;
    if (v.pending.count > 0)
        done = finishPendingTailFrames (
            channels, v.voice.outputState.filterCache.route, v.run.kernel, settled, v.frames, v.done, v.pending);
    else if (done > 0)
    {
        FilterUnit::finishPathTwinsRun (*v.run.kernel.left, *v.run.kernel.right, done);
        finishPair (channels, 1 - v.run.head, settled.states, done);
    }
    if (done > 0)
        v.voice.routingChangeOver.lastPair = v.frames.outputs[done - 1];
    return done;
}

/** Two voices' kernel head runs side by side over `frames`: the frames each
    voice ran into done; returns those both ran paired. */
int runKernelHeadPair (Voice& first,
                       KernelHeadVoiceRun& firstRun,
                       const MainFilterRunFrames& firstFrames,
                       Voice& second,
                       KernelHeadVoiceRun& secondRun,
                       const MainFilterRunFrames& secondFrames,
                       int frames,
                       std::array<int, 2>& done) noexcept
{
    const auto runFramesOf = [frames] (const MainFilterRunFrames& f) noexcept {
        return RunFrames{ f.filter1, f.filter2, f.direct, f.outputs, frames };
    };
    KernelHeadPairVoice a{ first, firstRun, runFramesOf (firstFrames), firstRun.settled.states };
    KernelHeadPairVoice b{ second, secondRun, runFramesOf (secondFrames), secondRun.settled.states };
    if (firstRun.strict)
        runKernelHeadPairBlocks<true> (a, b, frames);
    else
        runKernelHeadPairBlocks<false> (a, b, frames);
    const int paired = std::min (a.done, b.done);
    done = { finishKernelHeadPairVoice (a), finishKernelHeadPairVoice (b) };
    return paired;
}

} // namespace

int processMainFiltersRunPair (Voice& first,
                               const MainFilterRunFrames& firstFrames,
                               Voice& second,
                               const MainFilterRunFrames& secondFrames,
                               int frames) noexcept
{
    // Each voice alone would run its frames in blocks of the pipeline's
    // length; a block both voices' runs take whole runs paired, and from the
    // first that either does not, each voice runs the rest alone, from the
    // states the paired blocks left (the same a run of its own reaches there).
    int done = 0;
    std::array<int, 2> ran{}; ///< frames each voice has run
#if defined(__SSE2__)
    PairedVoiceRun a, b;
    KernelHeadVoiceRun firstKernel, secondKernel;
    if (pairedRunOf (first, frames, a) && pairedRunOf (second, frames, b) && a.strict == b.strict)
    {
        while (done < frames)
        {
            const int block = std::min (filterLaneSteps::pipelineFrames, frames - done);
            const auto firstVoice = pipelineVoiceOf (a, firstFrames, done);
            const auto secondVoice = pipelineVoiceOf (b, secondFrames, done);
            if (!filterLaneSteps::pipelinePairTakes (firstVoice) || !filterLaneSteps::pipelinePairTakes (secondVoice) ||
                !runPipelinePair (a.strict, firstVoice, secondVoice, block))
                break;
            done += block;
        }
        if (done > 0)
        {
            finishPairedRun (first, a, firstFrames.outputs, done);
            finishPairedRun (second, b, secondFrames.outputs, done);
        }
        ran = { done, done };
    }
    else if ((kernelsRunPaired (first, second) || stagesRunPaired (first, second)) &&
             kernelHeadRunOf (first, frames, firstKernel) && kernelHeadRunOf (second, frames, secondKernel) &&
             firstKernel.head == secondKernel.head && firstKernel.strict == secondKernel.strict)
    {
        // Two voices' kernel pairs into their settled pairs: the kernels' samples paired.
        done = runKernelHeadPair (first, firstKernel, firstFrames, second, secondKernel, secondFrames, frames, ran);
    }
#endif
    const auto rest = [frames] (Voice& voice, const MainFilterRunFrames& f, int from) noexcept
    {
        if (from < frames)
            voice.processMainFiltersRun (
                f.filter1 + from, f.filter2 + from, f.direct + from, f.outputs + from, frames - from);
    };
    rest (first, firstFrames, ran[0]);
    rest (second, secondFrames, ran[1]);
    return done;
}

} // namespace velmor
