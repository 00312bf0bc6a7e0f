#include "engine/voice/VoiceFilterApartRun.h"

#include "engine/filters/FastTanh.h"
#include "engine/filters/FilterUnitSampleSteps.h"
#include "engine/voice/VoiceFilterPathSteps.h"
#include "engine/voice/VoiceSettledPairSteps.h"
#include "engine/voice/VoiceSettledTwinSteps.h"

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmor
{
namespace filterApartRun
{

namespace
{

using filterPathSteps::sumOf;
using namespace settledTwinSteps;

/** A pair over the run: settled twins (one state for both channels, in
    slot 0) or apart (each channel its own). */
struct PairRun
{
    bool apart = false;
    std::array<SettledTwinSettings, 2> settings{};
    std::array<SettledTwinStates, 2> states{};
};

/** Which encodings a lane run takes: the fastest the processor has, or the
    plain SSE2 ones (the form the others must match). */
enum class LaneForm
{
    chosen,
    portable
};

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
    if (left.model != 0 || right.model != 0 || !takesSettledDrive (route))
        return false;
    const uint8_t twins = FilterUnit::settledCleanTwinsOf (left, right);
    if (twins != filterSampleSteps::noSettledState)
    {
        run.apart = false;
        run.settings[0] = settledSettingsOf (left, twins, route.mix);
        run.states[0] = settledStatesOf (left);
        return true;
    }
    const auto apart = FilterUnit::settledCleanApartOf (left, right);
    if (apart[0] == filterSampleSteps::noSettledState)
        return false;
    run.apart = true;
    run.settings = { settledSettingsOf (left, apart[0], route.mix), settledSettingsOf (right, apart[1], route.mix) };
    run.states = { settledStatesOf (left), settledStatesOf (right) };
    return true;
}

void finishPair (std::array<FilterUnit, 4>& channels, size_t k, const PairRun& run, int frames) noexcept
{
    auto& left = channels[2 * k];
    auto& right = channels[2 * k + 1];
    storeSettledStates (left, run.states[0]);
    if (!run.apart)
    {
        FilterUnit::finishSettledCleanTwinsRun (left, right, frames, run.states[0].lastOutput);
        return;
    }
    storeSettledStates (right, run.states[1]);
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
    const PairRun& firstRun = runs[0];
    const PairRun& secondRun = runs[1];
    return runParallelSettled (
        runs[0].states,
        runs[1].states,
        route,
        filter1,
        filter2,
        direct,
        outputs,
        frames,
        [&] (std::array<SettledTwinStates, 2>& states, float a, float b, std::array<float, 2>& r) noexcept
        { return stepPair (firstRun, states, a, b, r); },
        [&] (std::array<SettledTwinStates, 2>& states, float a, float b, std::array<float, 2>& r) noexcept
        { return stepPair (secondRun, states, a, b, r); });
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
        const auto headInput = serialHeadInput<strict> (own[i], otherPair);
        auto nextFirst = first;
        std::array<float, 2> r1{};
        if (!stepPair (headRun, nextFirst, headInput[0], headInput[1], r1))
            break;
        const auto tailInput = serialTailInput<strict> (r1, otherPair);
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

#if defined(__SSE2__)
/** lanes where mask is set from b, the others from a. */
[[gnu::always_inline]] inline __m128 blendLanes (__m128 a, __m128 b, __m128 mask) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, b), _mm_andnot_ps (mask, a));
}

/** flushedFloat in each lane: +0 for a zero, subnormal, infinite or NaN value. */
[[gnu::always_inline]] inline __m128 flushedLanes (__m128 v) noexcept
{
    const __m128i bits = _mm_castps_si128 (v);
    const __m128i exponent = _mm_and_si128 (bits, _mm_set1_epi32 (0x7f800000));
    const __m128i dropped = _mm_or_si128 (_mm_cmpeq_epi32 (exponent, _mm_setzero_si128()),
                                          _mm_cmpeq_epi32 (exponent, _mm_set1_epi32 (0x7f800000)));
    return _mm_castsi128_ps (_mm_andnot_si128 (dropped, bits));
}

/** The two floats at p in lanes 0 and 1, the others 0. */
[[gnu::always_inline]] inline __m128 pairLanes (const std::array<float, 2>& p) noexcept
{
    return _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p.data()));
}

/** All ones in each lane of v that takesApartInputs refuses, pairing lanes
    0 and 1, 2 and 3: a lane that is not a normal float or has its partner's
    bits. The magnitude's bits, moved on by 2^31 less the smallest normal's,
    fall at or below the largest normal's moved on as a signed integer
    exactly when the float is normal. */
[[gnu::always_inline]] inline __m128i refusedLaneMask (__m128 v) noexcept
{
    constexpr int32_t smallestNormalBits = 0x00800000;
    constexpr int32_t largestNormalBits = 0x7f7fffff;
    constexpr uint32_t offset = 0x80000000u - smallestNormalBits;
    constexpr auto largestMoved = static_cast<int32_t> (largestNormalBits + offset);
    const __m128i bits = _mm_castps_si128 (v);
    const __m128i magnitude = _mm_and_si128 (bits, _mm_set1_epi32 (0x7fffffff));
    const __m128i notNormal = _mm_cmpgt_epi32 (_mm_add_epi32 (magnitude, _mm_set1_epi32 (static_cast<int32_t> (offset))),
                                               _mm_set1_epi32 (largestMoved));
    return _mm_or_si128 (notNormal, _mm_cmpeq_epi32 (bits, _mm_shuffle_epi32 (bits, _MM_SHUFFLE (2, 3, 0, 1))));
}

/** refusedLaneMask as movemask bits. */
[[gnu::always_inline]] inline int refusedApartLanes (__m128 v) noexcept
{
    return _mm_movemask_ps (_mm_castsi128_ps (refusedLaneMask (v)));
}

/** The head pair's input of frame i in lanes 0 and 1 (serialHeadInput). The
    lane sum is sumOf's wherever the run takes the frame: the two differ only
    on a signalling NaN in own, and a NaN frame is refused either way. */
template <bool strict>
[[gnu::always_inline]] inline __m128 headInputLanes (const std::array<float, 2>* own,
                                                     const std::array<float, 2>* other,
                                                     int i) noexcept
{
    if constexpr (strict)
        return _mm_add_ps (pairLanes (own[i]), pairLanes (other[i]));
    else
        return pairLanes (own[i]);
}

/** The head pair's inputs of frames i and i + 1, as headInputLanes gives them. */
template <bool strict>
[[gnu::always_inline]] inline __m128
headInputsOfTwo (const std::array<float, 2>* own, const std::array<float, 2>* other, int i) noexcept
{
    // The frames are pairs of floats one after the other.
    const __m128 ownTwo = _mm_loadu_ps (own[i].data());
    if constexpr (strict)
        return _mm_add_ps (ownTwo, _mm_loadu_ps (other[i].data()));
    else
        return ownTwo;
}

/** Which of the four channels a serial lane run holds in bypass (their output
    is their input): none, all or some of them. */
enum class HeldLanes
{
    none,
    all,
    some
};

/** The frames a block of the lane run takes with its flushes and input
    checks watched instead of done (see watchCleared); a block the watch does
    not clear runs again with the flushes and a check on every frame. */
constexpr int watchedBlockFrames = 32;

/** The lanes of v with their pair partner's bits (lanes 0 and 1, 2 and 3) as
    a NaN, the others as +0. */
[[gnu::always_inline]] inline __m128 samePartnerLanes (__m128 v) noexcept
{
    const __m128i bits = _mm_castps_si128 (v);
    return _mm_castsi128_ps (_mm_cmpeq_epi32 (bits, _mm_shuffle_epi32 (bits, _MM_SHUFFLE (2, 3, 0, 1))));
}

// The AVX form of the lane run below needs GCC's target pragma.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VELMOR_HAS_APART_LANES_VEX 1
#else
#define VELMOR_HAS_APART_LANES_VEX 0
#endif

/** The lane run in the plain SSE2 form: its two tanh of a frame pair take
    four lanes each. */
constexpr bool eightLaneTanh = false;
#include "engine/voice/VoiceFilterApartLaneRun.inc"

template <size_t head, bool strict, HeldLanes heldLanes>
int runSerialApartLanesPortable (std::array<PairRun, 2>& runs,
                                 const std::array<float, 2>* filter1,
                                 const std::array<float, 2>* filter2,
                                 const std::array<float, 2>* direct,
                                 std::array<float, 2>* outputs,
                                 int frames) noexcept
{
    return serialApartLanes<head, strict, heldLanes> (runs, filter1, filter2, direct, outputs, frames);
}

#if VELMOR_HAS_APART_LANES_VEX
/** The lane run built for AVX (its lambdas too, which a target attribute on
    one function would not reach): the same operations in their three-operand
    encodings, which save most of the register copies the two-operand SSE
    forms need, and the two tanh of a frame pair in the halves of one
    eight-lane register. No fused multiply-add: every value is the one the
    SSE form computes. */
namespace vex
{
#pragma GCC push_options
#pragma GCC target("avx")
constexpr bool eightLaneTanh = true;
#include "engine/voice/VoiceFilterApartLaneRun.inc"
#pragma GCC pop_options
} // namespace vex

template <size_t head, bool strict, HeldLanes heldLanes>
[[gnu::target ("avx")]] int runSerialApartLanesVex (std::array<PairRun, 2>& runs,
                                                    const std::array<float, 2>* filter1,
                                                    const std::array<float, 2>* filter2,
                                                    const std::array<float, 2>* direct,
                                                    std::array<float, 2>* outputs,
                                                    int frames) noexcept
{
    return vex::serialApartLanes<head, strict, heldLanes> (runs, filter1, filter2, direct, outputs, frames);
}

/** True where the processor and the system support AVX. */
bool detectApartLanesVex() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

const bool apartLanesVexAvailable = detectApartLanesVex();
#endif

/** The lane run in the encodings form asks for: the AVX ones where the
    processor has them, unless the plain SSE2 ones are asked for. */
template <size_t head, bool strict, HeldLanes heldLanes, LaneForm form>
int runSerialApartLanes (std::array<PairRun, 2>& runs,
                         const std::array<float, 2>* filter1,
                         const std::array<float, 2>* filter2,
                         const std::array<float, 2>* direct,
                         std::array<float, 2>* outputs,
                         int frames) noexcept
{
#if VELMOR_HAS_APART_LANES_VEX
    if (form == LaneForm::chosen && apartLanesVexAvailable)
        return runSerialApartLanesVex<head, strict, heldLanes> (runs, filter1, filter2, direct, outputs, frames);
#endif
    return runSerialApartLanesPortable<head, strict, heldLanes> (runs, filter1, filter2, direct, outputs, frames);
}
#endif

/** runSerial, in lanes where both pairs are apart and every post filter runs. */
template <size_t head, bool strict, LaneForm form>
int runSerialPlan (std::array<PairRun, 2>& runs,
                   const std::array<float, 2>* filter1,
                   const std::array<float, 2>* filter2,
                   const std::array<float, 2>* direct,
                   std::array<float, 2>* outputs,
                   int frames) noexcept
{
#if defined(__SSE2__)
    const auto running = [] (const PairRun& run) noexcept
    { return run.apart && !run.settings[0].filterBypassed && !run.settings[1].filterBypassed; };
    if (running (runs[0]) && running (runs[1]))
    {
        int heldCount = 0;
        for (const PairRun* run : { &runs[0], &runs[1] })
            for (const auto& settings : run->settings)
                heldCount += settings.heldInBypass ? 1 : 0;
        if (heldCount == 0)
            return runSerialApartLanes<head, strict, HeldLanes::none, form> (
                runs, filter1, filter2, direct, outputs, frames);
        if (heldCount == 4)
            return runSerialApartLanes<head, strict, HeldLanes::all, form> (
                runs, filter1, filter2, direct, outputs, frames);
        return runSerialApartLanes<head, strict, HeldLanes::some, form> (
            runs, filter1, filter2, direct, outputs, frames);
    }
#endif
    return runSerial<head, strict> (runs, filter1, filter2, direct, outputs, frames);
}

// ---- a pair on its per-frame step beside a settled pair ----------------------

/** A pair of channels that takes its planned path's step on every frame. */
struct SteppedPair
{
    FilterUnit* left = nullptr;
    FilterUnit* right = nullptr;
    const FilterRouteChannelSettings* route = nullptr;

    [[gnu::always_inline]] std::array<float, 2> step (std::array<float, 2> input) const noexcept
    {
        return runPlannedPair (*left, *right, input[0], input[1], *route);
    }
};

/** The settled pair's frames of a run beside a stepped pair: stepPair's
    steps, with an apart pair whose two post filters both run wet (neither
    bypassed nor held) in lanes 0 and 1 of one register. Each lane does
    advanceSettledTwins's operations in its order with fastTanhLanes's
    tanh, so the bits are stepPair's. store () hands the states back. */
class SettledPairSteps
{
public:
    explicit SettledPairSteps (PairRun& pairRun) noexcept : run (pairRun)
    {
#if defined(__SSE2__)
        const auto wet = [] (const SettledTwinSettings& x) noexcept { return !x.filterBypassed && !x.heldInBypass; };
        lanes = run.apart && wet (run.settings[0]) && wet (run.settings[1]);
        if (!lanes)
            return;
        const auto& l = run.settings[0];
        const auto& r = run.settings[1];
        a1 = _mm_setr_ps (l.a1, r.a1, 0.0f, 0.0f);
        a2 = _mm_setr_ps (l.a2, r.a2, 0.0f, 0.0f);
        a3 = _mm_setr_ps (l.a3, r.a3, 0.0f, 0.0f);
        mix = _mm_setr_ps (l.mix, r.mix, 0.0f, 0.0f);
        ic1 = _mm_setr_ps (run.states[0].ic1eq, run.states[1].ic1eq, 0.0f, 0.0f);
        ic2 = _mm_setr_ps (run.states[0].ic2eq, run.states[1].ic2eq, 0.0f, 0.0f);
        last = _mm_setr_ps (run.states[0].lastOutput, run.states[1].lastOutput, 0.0f, 0.0f);
#endif
    }

    /** stepPair on the inputs (a, b) into r; false, changing nothing, when the pair does not take them. */
    [[gnu::always_inline]] bool step (float a, float b, std::array<float, 2>& r) noexcept
    {
#if defined(__SSE2__)
        if (lanes)
        {
            const __m128 x = _mm_setr_ps (a, b, 0.0f, 0.0f);
            if ((refusedApartLanes (x) & 3) != 0)
                return false;
            const __m128 e = fastTanhLanes (x);
            const __m128 diff = _mm_sub_ps (e, ic2);
            const __m128 band = _mm_add_ps (_mm_mul_ps (a1, ic1), _mm_mul_ps (a2, diff));
            const __m128 low = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (a2, ic1)), _mm_mul_ps (a3, diff));
            const __m128 two = _mm_set1_ps (2.0f);
            ic1 = flushedLanes (_mm_sub_ps (_mm_mul_ps (two, band), ic1));
            ic2 = flushedLanes (_mm_sub_ps (_mm_mul_ps (two, low), ic2));
            last = flushedLanes (low);
            const __m128 out = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (last, x), mix), x);
            _mm_storel_pi (reinterpret_cast<__m64*> (r.data()), out);
            return true;
        }
#endif
        return stepPair (run, run.states, a, b, r);
    }

    /** The states the steps reached, into the pair's run. */
    void store() noexcept
    {
#if defined(__SSE2__)
        if (!lanes)
            return;
        alignas (16) std::array<float, 4> s1{}, s2{}, y{};
        _mm_store_ps (s1.data(), ic1);
        _mm_store_ps (s2.data(), ic2);
        _mm_store_ps (y.data(), last);
        run.states = { SettledTwinStates{ s1[0], s2[0], y[0] }, SettledTwinStates{ s1[1], s2[1], y[1] } };
#endif
    }

private:
    PairRun& run;
#if defined(__SSE2__)
    bool lanes = false;
    __m128 a1{}, a2{}, a3{}, mix{}, ic1{}, ic2{}, last{};
#endif
};

/** The serial plan's frames from the settled pair `head` into the stepped
    pair, up to the first frame the settled pair does not take (serialPath's
    steps; the stepped pair takes every frame). */
template <size_t head, bool strict>
int runSettledHeadBeside (PairRun& headRun, const SteppedPair& tail, const RunFrames& run) noexcept
{
    const std::array<float, 2>* own = head == 0 ? run.filter1 : run.filter2;
    const std::array<float, 2>* other = head == 0 ? run.filter2 : run.filter1;
    SettledPairSteps steps (headRun);
    int i = 0;
    for (; i < run.frames; ++i)
    {
        const auto otherPair = other[i];
        const auto headInput = serialHeadInput<strict> (own[i], otherPair);
        std::array<float, 2> r1{};
        if (!steps.step (headInput[0], headInput[1], r1))
            break;
        const auto r2 = tail.step (serialTailInput<strict> (r1, otherPair));
        run.outputs[i] = { sumOf (r2[0], run.direct[i][0]), sumOf (r2[1], run.direct[i][1]) };
    }
    steps.store();
    return i;
}

/** The serial plan's frames from the stepped pair into the settled pair
    `tail` (channels 2 tail and 2 tail + 1). The stepped pair's sample cannot
    be taken back: on the first frame the settled pair does not take, the
    settled pair is finished over the frames before and takes that frame on
    its per-frame step; `finished` then tells the caller so. */
template <size_t head, bool strict>
int runSettledTailBeside (const SteppedPair& headPair,
                          PairRun& tailRun,
                          std::array<FilterUnit, 4>& channels,
                          const FilterRouteChannelSettings& tailRoute,
                          const RunFrames& run,
                          bool& finished) noexcept
{
    constexpr size_t tail = 1 - head;
    const std::array<float, 2>* own = head == 0 ? run.filter1 : run.filter2;
    const std::array<float, 2>* other = head == 0 ? run.filter2 : run.filter1;
    SettledPairSteps steps (tailRun);
    for (int i = 0; i < run.frames; ++i)
    {
        const auto otherPair = other[i];
        const auto r1 = headPair.step (serialHeadInput<strict> (own[i], otherPair));
        const auto tailInput = serialTailInput<strict> (r1, otherPair);
        std::array<float, 2> r2{};
        if (!steps.step (tailInput[0], tailInput[1], r2))
        {
            steps.store();
            if (i > 0)
                finishPair (channels, tail, tailRun, i);
            finished = true;
            r2 = runPlannedPair (channels[2 * tail], channels[2 * tail + 1], tailInput[0], tailInput[1], tailRoute);
            run.outputs[i] = { sumOf (r2[0], run.direct[i][0]), sumOf (r2[1], run.direct[i][1]) };
            return i + 1;
        }
        run.outputs[i] = { sumOf (r2[0], run.direct[i][0]), sumOf (r2[1], run.direct[i][1]) };
    }
    steps.store();
    return run.frames;
}

/** The parallel plan's frames (parallelPath's steps) with the settled pair
    `settledIndex` beside the stepped pair, up to the first frame the settled
    pair does not take. The settled pair runs first, in locals; a frame with
    a NaN direct value or a NaN settled output ends the run before the
    stepped pair runs it, so that no sum meets two NaNs. */
int runParallelBeside (PairRun& settled,
                       size_t settledIndex,
                       const SteppedPair& stepped,
                       const FilterRouteSettings& route,
                       const RunFrames& run) noexcept
{
    const auto gains = filterPathSteps::balanceGains (route.balance);
    const std::array<float, 2>* settledInputs = settledIndex == 0 ? run.filter1 : run.filter2;
    const std::array<float, 2>* steppedInputs = settledIndex == 0 ? run.filter2 : run.filter1;
    int i = 0;
    for (; i < run.frames; ++i)
    {
        const auto d = run.direct[i];
        auto next = settled.states;
        std::array<float, 2> rs{};
        if (std::isnan (d[0]) || std::isnan (d[1]) ||
            !stepPair (settled, next, settledInputs[i][0], settledInputs[i][1], rs) || std::isnan (rs[0]) ||
            std::isnan (rs[1]))
            break;
        settled.states = next;
        const auto ro = stepped.step (steppedInputs[i]);
        const auto sum = filterPathSteps::sumParallel (settledIndex == 0 ? rs : ro, settledIndex == 0 ? ro : rs, gains, 0.0f);
        run.outputs[i] = { sum[0] + d[0], sum[1] + d[1] };
    }
    return i;
}

/** True when both channels of pair k run a model other than the clean one. */
[[gnu::always_inline]] inline bool neverSettles (const std::array<FilterUnit, 4>& channels, size_t k) noexcept
{
    return channels[2 * k].model != 0 && channels[2 * k + 1].model != 0;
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

namespace
{

template <LaneForm form>
int runApartMainFiltersIn (std::array<FilterUnit, 4>& channels,
                           const FilterRouteSettings& route,
                           MainRoutePlan plan,
                           const RunFrames& run) noexcept
{
    std::array<PairRun, 2> runs{};
    if (!pairOf (channels, 0, route.filters[0], runs[0]) || !pairOf (channels, 1, route.filters[1], runs[1]))
        return 0;

    const int done = runAlongPlan (
        plan,
        [&]() noexcept
        { return runParallel (runs, route, run.filter1, run.filter2, run.direct, run.outputs, run.frames); },
        [&]<size_t head, bool strict>() noexcept {
            return runSerialPlan<head, strict, form> (
                runs, run.filter1, run.filter2, run.direct, run.outputs, run.frames);
        });
    if (done == 0)
        return 0;
    finishPair (channels, 0, runs[0], done);
    finishPair (channels, 1, runs[1], done);
    return done;
}

} // namespace

int runApartMainFilters (std::array<FilterUnit, 4>& channels,
                         const FilterRouteSettings& route,
                         MainRoutePlan plan,
                         const std::array<float, 2>* filter1,
                         const std::array<float, 2>* filter2,
                         const std::array<float, 2>* direct,
                         std::array<float, 2>* outputs,
                         int frames) noexcept
{
    return runApartMainFiltersIn<LaneForm::chosen> (
        channels, route, plan, RunFrames{ filter1, filter2, direct, outputs, frames });
}

int runApartMainFiltersPortable (std::array<FilterUnit, 4>& channels,
                                 const FilterRouteSettings& route,
                                 MainRoutePlan plan,
                                 const RunFrames& run) noexcept
{
    return runApartMainFiltersIn<LaneForm::portable> (channels, route, plan, run);
}

bool pairBesideSettled (const std::array<FilterUnit, 4>& channels) noexcept
{
    return (neverSettles (channels, 0) && settledFormOf (channels, 1) != 0) ||
           (neverSettles (channels, 1) && settledFormOf (channels, 0) != 0);
}

int runBesideSettledMainFilters (std::array<FilterUnit, 4>& channels,
                                 const FilterRouteSettings& route,
                                 MainRoutePlan plan,
                                 const std::array<float, 2>* filter1,
                                 const std::array<float, 2>* filter2,
                                 const std::array<float, 2>* direct,
                                 std::array<float, 2>* outputs,
                                 int frames) noexcept
{
    const size_t steppedIndex = neverSettles (channels, 0) ? 0 : 1;
    const size_t settledIndex = 1 - steppedIndex;
    PairRun settled{};
    if (frames <= 0 || !neverSettles (channels, steppedIndex) ||
        !pairOf (channels, settledIndex, route.filters[settledIndex], settled))
        return 0;
    const SteppedPair stepped{
        &channels[2 * steppedIndex], &channels[2 * steppedIndex + 1], &route.filters[steppedIndex]
    };
    const RunFrames run{ filter1, filter2, direct, outputs, frames };

    bool finished = false;
    const int done = runAlongPlan (
        plan,
        [&] () noexcept { return route.pan == 0.0f ? runParallelBeside (settled, settledIndex, stepped, route, run) : 0; },
        [&]<size_t head, bool strict> () noexcept
        {
            if (head == settledIndex)
                return runSettledHeadBeside<head, strict> (settled, stepped, run);
            return runSettledTailBeside<head, strict> (
                stepped, settled, channels, route.filters[settledIndex], run, finished);
        });
    if (done > 0 && !finished)
        finishPair (channels, settledIndex, settled, done);
    return done;
}

} // namespace filterApartRun
} // namespace velmor
