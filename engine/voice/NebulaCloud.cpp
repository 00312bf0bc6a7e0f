#include "engine/voice/NebulaCloud.h"
#include "engine/voice/NebulaCloudRun.h"

#include "engine/snapshot/SynthParameterBlocks.h"
#include "engine/sources/SourceReaders.h"
#include "engine/sources/TableRead.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <immintrin.h>

namespace velmor
{

namespace
{

constexpr uint32_t lcgMultiplier = 1664525u;
constexpr uint32_t lcgIncrement = 1013904223u;
constexpr float lcgScale = 1.0f / 8388608.0f; ///< 2^-23: the top 24 bits to 0..2

constexpr float minLengthMs = 15.0f;
constexpr float maxLengthMs = 250.0f;
constexpr double lengthVariation = 0.18;     ///< a grain lasts the length +-18 %
constexpr double pitchSpreadSemitones = 0.7; ///< at full spread
constexpr float panSpread = 0.85f;
constexpr float offsetTravel = 0.35f;
constexpr float sweepTravel = 0.65f;
constexpr double maxFrequencyRatio = 0.45; ///< of the rate
constexpr double bandHeadroom = 0.48;      ///< band levels keep the partials below 0.48 of the rate
constexpr int highestBand = 10;
constexpr float panLaw = 0.70710677f;
constexpr float windowScale = 16.0f; ///< 16 (a (1 - a))^2 is 1 at mid-grain
constexpr double layerSweepShare = 0.25;

float settingOr (float value, float fallback, float low, float high) noexcept
{
    return std::isfinite (value) ? std::clamp (value, low, high) : fallback;
}

float window (double age) noexcept
{
    const auto w = static_cast<float> (age * (1.0 - age));
    return windowScale * w * w;
}

/** The bank as every grain of one cloud frame reads it: locateBankFrames and
    readBankFrame in one inline step, in their float order, with the frame
    count and the frames' base taken once a frame. */
struct GrainBankRead
{
    static constexpr int steps = WavetableFrame::length;
    static constexpr int highestLevel = WavetableFrame::levelCount - 1;

    const WavetableFrame* frames;
    int frameCount;

    explicit GrainBankRead (const WavetableBank& bank) noexcept
        : frames (bank.frames.data())
        , frameCount (bank.frameCount())
    {
    }

    const float* row (int frame, int level) const noexcept
    {
        return frames[frame].levels[static_cast<size_t> (level)].data();
    }

    float read (int bandLevel, float position, double phase) const noexcept
    {
        if (frameCount <= 0)
            return 0.0f;
        const int level = std::clamp (bandLevel, 0, highestLevel);
        const auto [i, t] = tableStepOf<steps> (wrapPhaseUnitQuick (phase));
        if (frameCount < 2)
        {
            const float* lowerRow = row (0, level);
            return lowerRow[i] + (lowerRow[i + 1] - lowerRow[i]) * t;
        }
        return readBetweenFrames (level, position, i, t);
    }

    /** read for a bank of two frames or more, a band level in 0..highestLevel
        and a phase in [0, 1): the same steps, the phase taken as it is (its
        wrap leaves it so, and its step stays inside the row). */
    float readInRange (int level, float position, double phase) const noexcept
    {
        const auto step = tableStepOfInRangePhase<steps> (phase);
        return readBetweenFrames (level, position, step.index, step.weight);
    }

    /** The two frames around a position (two frames or more), each read at step i, weight t. */
    float readBetweenFrames (int level, float position, std::ptrdiff_t i, float t) const noexcept
    {
        const int n = frameCount - 1;
        const float p = std::clamp (std::isnan (position) ? 0.0f : position, 0.0f, 1.0f);
        const float x = static_cast<float> (n) * p;
        const int k = std::clamp (static_cast<int> (x), 0, n);
        const float fraction = x - static_cast<float> (k);
        const float* lowerRow = row (k, level);
        const float* upperRow = row (std::min (k + 1, n), level);
        const float lower = lowerRow[i] + (lowerRow[i + 1] - lowerRow[i]) * t;
        const float upper = upperRow[i] + (upperRow[i + 1] - upperRow[i]) * t;
        return lower + (upper - lower) * fraction;
    }
};

/** Frames from now, up to limit, before a grain's first frame at whose
    start it is due to respawn (age >= 1), its age stepped as renderWavetable
    steps it: the exact count, however many steps that takes. */
size_t framesBeforeGrainRespawns (const NebulaGrain& grain, size_t limit) noexcept
{
    double age = grain.age;
    size_t k = 0;
    while (k < limit && age < 1.0)
    {
        age += grain.ageStep;
        ++k;
    }
    return k;
}

/** Where a grain's first respawn may fall, in frames from now: no sooner
    than earliest, no later than latest. */
struct RespawnWindow
{
    size_t earliest;
    size_t latest;
};

/** The stretches the respawn window takes at most, so that a stepped age
    drifts by under 2^-33 from its exact sum (one rounding of at most 2^-53
    a step, the sums staying below 2). */
constexpr size_t longestBoundedStretch = size_t{ 1 } << 20;

/** The shortest age step the window is worked out for: far above that
    drift, so the drift cannot move a respawn by a whole frame. */
constexpr double shortestBoundedAgeStep = 0x1p-30;

/** The respawn window of a grain from its age and step alone, for frames up
    to limit (at most longestBoundedStretch). With q = (1 - age) / step, the
    stepped age first reaches 1 between floor (q) - 1 and floor (q) + 3 frames
    on (the quotient's own rounding included). A grain outside the range the
    bounds hold for (an age outside [0, 1), NaN, a step outside
    [shortestBoundedAgeStep, 1]) gets the whole span [0, limit]. */
RespawnWindow respawnWindowOf (const NebulaGrain& grain, size_t limit) noexcept
{
    const double age = grain.age;
    const double step = grain.ageStep;
    if (!(age >= 0.0 && age < 1.0 && step >= shortestBoundedAgeStep && step <= 1.0))
        return { 0, limit };
    // Past limit + 2 the window opens after limit: the count need go no further.
    const double whole = std::floor (std::min ((1.0 - age) / step, static_cast<double> (limit + 2)));
    const auto frames = static_cast<size_t> (whole);
    return { frames > 0 ? frames - 1 : 0, frames + 3 };
}

/** Frames from now, up to limit, before the first frame at whose start a
    grain is due to respawn (age >= 1), each grain's age stepped as
    renderWavetable steps it. 0 when one is due now (or an age is NaN). The
    respawn windows bound the count first; only the grains whose window
    opens before that bound are stepped, and only as far as it. */
[[gnu::noinline]] size_t framesBeforeARespawn (const NebulaCloudState& cloud, int grains, size_t limit) noexcept
{
    limit = std::min (limit, longestBoundedStretch);
    std::array<RespawnWindow, NebulaCloudState::maxGrains> windows;
    size_t stretch = limit;
    for (int i = 0; i < grains; ++i)
    {
        windows[static_cast<size_t> (i)] = respawnWindowOf (cloud.grains[static_cast<size_t> (i)], limit);
        stretch = std::min (stretch, windows[static_cast<size_t> (i)].latest);
    }
    for (int i = 0; i < grains; ++i)
        if (windows[static_cast<size_t> (i)].earliest < stretch)
            stretch = framesBeforeGrainRespawns (cloud.grains[static_cast<size_t> (i)], stretch);
    return stretch;
}

/** One grain over frames none of which respawns it, added onto left and
    right with renderWavetable's float steps (its pan stands over them), its
    values held in registers. inRange: the phase provably stays in [0, 1)
    (it starts there and steps by 0..maxFrequencyRatio, wrapping below 1)
    and the bank has two frames or more, so the bank read is readInRange. */
template <bool inRange>
void addGrainFrames (NebulaGrain& grain,
                     const GrainBankRead& read,
                     float framePosition,
                     float basePan,
                     float* left,
                     float* right,
                     size_t frames) noexcept
{
    double phase = grain.phase;
    double age = grain.age;
    const double increment = grain.increment;
    const double ageStep = grain.ageStep;
    const float positionSweep = grain.positionSweep;
    const float positionOffset = grain.positionOffset;
    const int level = std::clamp (grain.bandLevel, 0, GrainBankRead::highestLevel);
    const float p = std::clamp (basePan + grain.panOffset, -1.0f, 1.0f);
    const float leftShare = 1.0f - p;
    const float rightShare = 1.0f + p;
    for (size_t j = 0; j < frames; ++j)
    {
        const auto sweep = static_cast<float> ((age - 0.5) * positionSweep);
        const float position = std::clamp (sweep + framePosition + positionOffset, 0.0f, 1.0f);
        const float v = inRange ? read.readInRange (level, position, phase) : read.read (level, position, phase);

        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;

        const float shaped = window (age) * v * panLaw;
        left[j] += leftShare * shaped;
        right[j] += rightShare * shaped;
        age += ageStep;
    }
    grain.phase = phase;
    grain.age = age;
}

/** A frame's floats: the step from a row to the same row of the next frame. */
constexpr int floatsPerFrame = static_cast<int> (sizeof (WavetableFrame) / sizeof (float));
static_assert (sizeof (WavetableFrame) % sizeof (float) == 0 && floatsPerFrame < 32768,
               "the lanes multiply frame numbers by the stride in 16 bits");

/** Banks up to this many frames take the lanes: frame numbers stay in 16 bits. */
constexpr int laneFrameLimit = 32767;

/** Four lanes' table rows: the first frame's row plus each lane's offset. */
struct LaneRows
{
    std::array<const float*, 4> at;
};

/** The rows at four offsets in floats (each in [0, 2^31)) from firstRow. */
[[gnu::always_inline]] inline LaneRows laneRowsOf (const float* firstRow, __m128i offsets) noexcept
{
    const auto low = static_cast<uint64_t> (_mm_cvtsi128_si64 (offsets));
    const auto high = static_cast<uint64_t> (_mm_cvtsi128_si64 (_mm_unpackhi_epi64 (offsets, offsets)));
    return { { firstRow + static_cast<uint32_t> (low),
               firstRow + (low >> 32),
               firstRow + static_cast<uint32_t> (high),
               firstRow + (high >> 32) } };
}

/** Each lane's two neighbouring table values: at its read point and the next. */
struct LanePairs
{
    __m128 at;
    __m128 next;
};

/** The pairs at each lane's row, shifted by `shift` floats: one 8-byte load a
    lane, then the values regrouped by lane. */
[[gnu::always_inline]] inline LanePairs lanePairsAt (const LaneRows& rows, std::ptrdiff_t shift = 0) noexcept
{
    const auto pairAt = [shift] (const float* row) noexcept
    { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (row + shift))); };
    const __m128 pairs01 = _mm_unpacklo_ps (pairAt (rows.at[0]), pairAt (rows.at[1])); // a0 a1 b0 b1
    const __m128 pairs23 = _mm_unpacklo_ps (pairAt (rows.at[2]), pairAt (rows.at[3])); // a2 a3 b2 b3
    return { _mm_movelh_ps (pairs01, pairs23), _mm_movehl_ps (pairs23, pairs01) };
}

/** A lane mask's bits with all four lanes set. */
constexpr int allLanes = 0xF;

/** Four frames' age terms, worked out in double then taken to float as the
    scalar steps take them: the sweep (age - 0.5) × sweep and the window's
    base age (1 - age). */
struct AgeLanes
{
    __m128 sweep;
    __m128 window;
};

/** Four frames' table steps from their phases in [0, 1): the index (the
    cast truncates) and the weight, in float. */
struct PhaseLanes
{
    __m128i steps;
    __m128 weights;
};

/** The double terms of four frames in two SSE2 halves. */
struct HalvedDoubleLanes
{
    __m128d half;
    __m128d one;
    __m128d sweepBy;
    __m128d rowSteps;

    [[gnu::always_inline]] explicit HalvedDoubleLanes (double sweep) noexcept
        : half (_mm_set1_pd (0.5))
        , one (_mm_set1_pd (1.0))
        , sweepBy (_mm_set1_pd (sweep))
        , rowSteps (_mm_set1_pd (static_cast<double> (GrainBankRead::steps)))
    {
    }

    [[gnu::always_inline]] AgeLanes ages (double a0, double a1, double a2, double a3) const noexcept
    {
        const __m128d age01 = _mm_setr_pd (a0, a1);
        const __m128d age23 = _mm_setr_pd (a2, a3);
        return { _mm_movelh_ps (_mm_cvtpd_ps (_mm_mul_pd (_mm_sub_pd (age01, half), sweepBy)),
                                _mm_cvtpd_ps (_mm_mul_pd (_mm_sub_pd (age23, half), sweepBy))),
                 _mm_movelh_ps (_mm_cvtpd_ps (_mm_mul_pd (age01, _mm_sub_pd (one, age01))),
                                _mm_cvtpd_ps (_mm_mul_pd (age23, _mm_sub_pd (one, age23)))) };
    }

    [[gnu::always_inline]] PhaseLanes phases (double p0, double p1, double p2, double p3) const noexcept
    {
        const __m128d s01 = _mm_mul_pd (_mm_setr_pd (p0, p1), rowSteps);
        const __m128d s23 = _mm_mul_pd (_mm_setr_pd (p2, p3), rowSteps);
        const __m128i i01 = _mm_cvttpd_epi32 (s01);
        const __m128i i23 = _mm_cvttpd_epi32 (s23);
        return { _mm_unpacklo_epi64 (i01, i23),
                 _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (s01, _mm_cvtepi32_pd (i01))),
                                _mm_cvtpd_ps (_mm_sub_pd (s23, _mm_cvtepi32_pd (i23)))) };
    }
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMOR_HAS_CLOUD_LANES_VEX 1

/** The same double terms, four lanes in one AVX register: each lane takes
    the same operation as in the halves, so the same bits. Only the AVX form
    of the lanes takes them. */
struct WholeDoubleLanes
{
    __m256d half;
    __m256d one;
    __m256d sweepBy;
    __m256d rowSteps;

    [[gnu::target ("avx")]] explicit WholeDoubleLanes (double sweep) noexcept
        : half (_mm256_set1_pd (0.5))
        , one (_mm256_set1_pd (1.0))
        , sweepBy (_mm256_set1_pd (sweep))
        , rowSteps (_mm256_set1_pd (static_cast<double> (GrainBankRead::steps)))
    {
    }

    [[gnu::target ("avx")]] AgeLanes ages (double a0, double a1, double a2, double a3) const noexcept
    {
        const __m256d age = _mm256_setr_pd (a0, a1, a2, a3);
        return { _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_sub_pd (age, half), sweepBy)),
                 _mm256_cvtpd_ps (_mm256_mul_pd (age, _mm256_sub_pd (one, age))) };
    }

    [[gnu::target ("avx")]] PhaseLanes phases (double p0, double p1, double p2, double p3) const noexcept
    {
        const __m256d s = _mm256_mul_pd (_mm256_setr_pd (p0, p1, p2, p3), rowSteps);
        const __m128i i = _mm256_cvttpd_epi32 (s);
        return { i, _mm256_cvtpd_ps (_mm256_sub_pd (s, _mm256_cvtepi32_pd (i))) };
    }
};
#else
#define VELMOR_HAS_CLOUD_LANES_VEX 0
#endif

/** An in-range grain (see addGrainFrames) over frames none of which respawns
    it, four frames side by side in SSE2 lanes. The age and phase recurrences
    stay sequential scalar adds; each frame then takes the same float and
    double steps as addGrainFrames<true>, in the same order, so every frame
    gives the same bits. A row read takes one 8-byte load a lane for the two
    neighbouring values (lanePairsAt). The frames past the last
    group of four go through addGrainFrames<true>. Each encoding's form
    (below) keeps it out of line, as framesBeforeARespawn is: inlined into
    the run's loop, they cost about a fifth more instructions there (the
    loop's values and the lane constants no longer fit the registers). */
template <typename DoubleLanes>
[[gnu::always_inline]] inline void addInRangeGrainFrameLanesIn (NebulaGrain& grain,
                                                                const GrainBankRead& read,
                                                                float framePosition,
                                                                float basePan,
                                                                float* left,
                                                                float* right,
                                                                size_t frames) noexcept
{
    constexpr size_t lanes = 4;
    const size_t grouped = frames - frames % lanes;
    double phase = grain.phase;
    double age = grain.age;
    const double increment = grain.increment;
    const double ageStep = grain.ageStep;
    const int level = std::clamp (grain.bandLevel, 0, GrainBankRead::highestLevel);
    const float p = std::clamp (basePan + grain.panOffset, -1.0f, 1.0f);
    const int lastFrame = read.frameCount - 1;

    const DoubleLanes terms (static_cast<double> (grain.positionSweep));
    const __m128 framePositions = _mm_set1_ps (framePosition);
    const __m128 offsets = _mm_set1_ps (grain.positionOffset);
    const __m128 zeros = _mm_setzero_ps();
    const __m128 ones = _mm_set1_ps (1.0f);
    const __m128 frameSpan = _mm_set1_ps (static_cast<float> (lastFrame));
    const __m128 windowScales = _mm_set1_ps (windowScale);
    const __m128 panLaws = _mm_set1_ps (panLaw);
    const __m128 leftShares = _mm_set1_ps (1.0f - p);
    const __m128 rightShares = _mm_set1_ps (1.0f + p);
    const float* firstRow = read.row (0, level);
    const __m128i frameStrides = _mm_set1_epi32 (floatsPerFrame); // 16-bit halves: the stride, then 0
    const __m128i lastFrames = _mm_set1_epi32 (lastFrame);

    // Lanes are put together from registers (the row offsets leave them by
    // 64-bit moves), not from small arrays: a wide load of narrow stores
    // stalls store forwarding, which costs more than the lanes save.
    const auto stepPhase = [&phase, increment]() noexcept
    {
        const double now = phase;
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
        return now;
    };
    const auto stepAge = [&age, ageStep]() noexcept
    {
        const double now = age;
        age += ageStep;
        return now;
    };

    for (size_t j = 0; j < grouped; j += lanes)
    {
        // Four unwrapped steps first: the steps only grow the phase (the
        // increment is 0 or more, and rounding keeps the order), so with the
        // fourth below 1 none of them wraps, and they are the wrapped steps.
        // Otherwise the steps again, each wrapped.
        double phase0 = phase;
        double phase1 = phase0 + increment;
        double phase2 = phase1 + increment;
        double phase3 = phase2 + increment;
        const double phase4 = phase3 + increment;
        if (phase4 < 1.0)
            phase = phase4;
        else
        {
            phase0 = stepPhase();
            phase1 = stepPhase();
            phase2 = stepPhase();
            phase3 = stepPhase();
        }
        const double age0 = stepAge();
        const double age1 = stepAge();
        const double age2 = stepAge();
        const double age3 = stepAge();
        const AgeLanes ages = terms.ages (age0, age1, age2, age3);
        const __m128 sweep = ages.sweep;
        const __m128 w = ages.window;
        const __m128 windows = _mm_mul_ps (_mm_mul_ps (windowScales, w), w);

        // The phase's table step: the phase lies in [0, 1), so truncation is the cast.
        const PhaseLanes phases = terms.phases (phase0, phase1, phase2, phase3);
        const __m128 weights = phases.weights;
        const __m128i steps = phases.steps;

        // std::clamp (v, 0, 1) is max (0, v) then min (1, v): a NaN passes, as there.
        const __m128 position =
            _mm_min_ps (ones, _mm_max_ps (zeros, _mm_add_ps (_mm_add_ps (sweep, framePositions), offsets)));
        // The read's own clamp of the NaN-mapped position to [0, 1] keeps
        // every value of [-0, 1] as it is, so it is left out.
        const __m128 known = _mm_and_ps (position, _mm_cmpord_ps (position, position));
        const __m128 x = _mm_mul_ps (frameSpan, known);
        const __m128i k = _mm_cvttps_epi32 (x);
        const __m128 fraction = _mm_sub_ps (x, _mm_cvtepi32_ps (k));

        // x lies in [0, last frame], so k needs no clamp; the upper frame is
        // k + 1 below the last frame. Offsets from the first frame's row, in floats.
        const __m128i lowerOffsets = _mm_add_epi32 (_mm_madd_epi16 (k, frameStrides), steps);
        const __m128i belowLast = _mm_cmplt_epi32 (k, lastFrames);
        const LaneRows lowerRows = laneRowsOf (firstRow, lowerOffsets);
        const LanePairs lowerPairs = lanePairsAt (lowerRows);
        // Almost always every lane's upper row is the next frame's.
        const LanePairs upperPairs =
            _mm_movemask_ps (_mm_castsi128_ps (belowLast)) == allLanes
                ? lanePairsAt (lowerRows, floatsPerFrame)
                : lanePairsAt (
                      laneRowsOf (firstRow, _mm_add_epi32 (lowerOffsets, _mm_and_si128 (belowLast, frameStrides))));
        const __m128 la = lowerPairs.at;
        const __m128 lb = lowerPairs.next;
        const __m128 ua = upperPairs.at;
        const __m128 ub = upperPairs.next;
        const __m128 lower = _mm_add_ps (la, _mm_mul_ps (_mm_sub_ps (lb, la), weights));
        const __m128 upper = _mm_add_ps (ua, _mm_mul_ps (_mm_sub_ps (ub, ua), weights));
        const __m128 v = _mm_add_ps (lower, _mm_mul_ps (_mm_sub_ps (upper, lower), fraction));

        const __m128 shaped = _mm_mul_ps (_mm_mul_ps (windows, v), panLaws);
        _mm_storeu_ps (left + j, _mm_add_ps (_mm_loadu_ps (left + j), _mm_mul_ps (leftShares, shaped)));
        _mm_storeu_ps (right + j, _mm_add_ps (_mm_loadu_ps (right + j), _mm_mul_ps (rightShares, shaped)));
    }
    grain.phase = phase;
    grain.age = age;
    addGrainFrames<true> (grain, read, framePosition, basePan, left + grouped, right + grouped, frames - grouped);
}

/** The lanes in their SSE2 encodings: the form every other must match. */
[[gnu::noinline]] void addInRangeGrainFrameLanesPortable (NebulaGrain& grain,
                                                          const GrainBankRead& read,
                                                          float framePosition,
                                                          float basePan,
                                                          float* left,
                                                          float* right,
                                                          size_t frames) noexcept
{
    addInRangeGrainFrameLanesIn<HalvedDoubleLanes> (grain, read, framePosition, basePan, left, right, frames);
}

#if VELMOR_HAS_CLOUD_LANES_VEX

/** The same operations in their three-operand AVX encodings, which save most
    of the register copies the two-operand SSE forms need. No fused
    multiply-add: every value is the one the SSE2 form computes. */
[[gnu::noinline, gnu::target ("avx")]] void addInRangeGrainFrameLanesVex (NebulaGrain& grain,
                                                                          const GrainBankRead& read,
                                                                          float framePosition,
                                                                          float basePan,
                                                                          float* left,
                                                                          float* right,
                                                                          size_t frames) noexcept
{
    addInRangeGrainFrameLanesIn<WholeDoubleLanes> (grain, read, framePosition, basePan, left, right, frames);
}

/** True where the processor and the system support AVX. */
bool detectCloudLanesVex() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

const bool cloudLanesVexAvailable = detectCloudLanesVex();
bool cloudLanesVexInUse = cloudLanesVexAvailable; ///< the tests may take the SSE2 form
#endif

/** The lanes in the AVX encodings where the processor has them (unless a
    test took the SSE2 form), else in the SSE2 ones. */
void addInRangeGrainFrameLanes (NebulaGrain& grain,
                                const GrainBankRead& read,
                                float framePosition,
                                float basePan,
                                float* left,
                                float* right,
                                size_t frames) noexcept
{
#if VELMOR_HAS_CLOUD_LANES_VEX
    if (cloudLanesVexInUse)
        return addInRangeGrainFrameLanesVex (grain, read, framePosition, basePan, left, right, frames);
#endif
    addInRangeGrainFrameLanesPortable (grain, read, framePosition, basePan, left, right, frames);
}

} // namespace

void renderWavetableCloudRun (NebulaCloudState& cloud,
                              const WavetableBank& bank,
                              double frequency,
                              float framePosition,
                              float basePan,
                              float* left,
                              float* right,
                              size_t frames) noexcept
{
    const int n = std::clamp (cloud.grainCount, 0, NebulaCloudState::maxGrains);
    const double f = std::clamp (frequency, 1.0, maxFrequencyRatio * cloud.sampleRate);
    const GrainBankRead read (bank);
    size_t k = 0;
    while (k < frames)
    {
        const bool settled = cloud.initialised && !cloud.layerMode && f == cloud.cachedBaseHz;
        const size_t stretch = settled ? framesBeforeARespawn (cloud, n, frames - k) : 0;
        if (stretch == 0)
        {
            cloud.renderWavetable (bank, frequency, framePosition, basePan, left[k], right[k]);
            ++k;
            continue;
        }

        // Each frame's sums start at +0, as renderWavetable's do.
        std::fill (left + k, left + k + stretch, 0.0f);
        std::fill (right + k, right + k + stretch, 0.0f);
        for (int i = 0; i < n; ++i)
        {
            auto& grain = cloud.grains[static_cast<size_t> (i)];
            const bool inRange = read.frameCount >= 2 && isUnitPhase (grain.phase) && grain.increment >= 0.0 &&
                                 grain.increment <= maxFrequencyRatio;
            if (inRange && read.frameCount <= laneFrameLimit)
                addInRangeGrainFrameLanes (grain, read, framePosition, basePan, left + k, right + k, stretch);
            else if (inRange)
                addGrainFrames<true> (grain, read, framePosition, basePan, left + k, right + k, stretch);
            else
                addGrainFrames<false> (grain, read, framePosition, basePan, left + k, right + k, stretch);
        }
        for (size_t j = k; j < k + stretch; ++j)
        {
            left[j] *= cloud.gain;
            right[j] *= cloud.gain;
        }
        k += stretch;
    }
}

bool takeCloudLanesVexForm ([[maybe_unused]] bool vex) noexcept
{
#if VELMOR_HAS_CLOUD_LANES_VEX
    const bool before = cloudLanesVexInUse;
    cloudLanesVexInUse = vex && cloudLanesVexAvailable;
    return before;
#else
    return false;
#endif
}

void NebulaCloudState::copySettings (const NebulaSettings& settings) noexcept
{
    amount = settingOr (settings.amount, 0.0f, 0.0f, 1.0f);
    grainLengthMs = settingOr (settings.sizeMs, defaultLengthMs, minLengthMs, maxLengthMs);
    spread = settingOr (settings.spread, defaultSpread, 0.0f, 1.0f);
    travel = settingOr (settings.travel, defaultTravel, 0.0f, 1.0f);
}

float NebulaCloudState::nextRandom() noexcept
{
    generatorState = generatorState * lcgMultiplier + lcgIncrement;
    return static_cast<float> (generatorState >> 8) * lcgScale - 1.0f;
}

void NebulaCloudState::spawnGrain (NebulaGrain& grain) noexcept
{
    grain.phase = (static_cast<double> (nextRandom()) + 1.0) * 0.5;
    grain.ageStep = 1000.0 / (grainLengthMs * sampleRate * (1.0 + lengthVariation * nextRandom()));
    grain.ratio = std::exp2 (nextRandom() * spread * pitchSpreadSemitones / 12.0);
    grain.panOffset = nextRandom() * spread * panSpread;
    grain.positionOffset = nextRandom() * travel * offsetTravel;
    grain.positionSweep = nextRandom() * travel * sweepTravel;
    grain.age = 0.0;
}

void NebulaCloudState::setBand (NebulaGrain& grain, double frequency) const noexcept
{
    const double t = frequency * grain.ratio;
    if (t <= 0.0 || sampleRate <= 0.0)
    {
        grain.bandLevel = 0;
        grain.increment = 0.0;
        return;
    }
    const double partials = std::max (1.0, std::trunc (bandHeadroom * sampleRate / t));
    int level = 0;
    while (level < highestBand && std::exp2 (level + 1) <= partials)
        ++level;
    grain.bandLevel = level;
    grain.increment = std::min (t / sampleRate, maxFrequencyRatio);
}

void NebulaCloudState::setLayerTerms (NebulaGrain& grain) const noexcept
{
    grain.rateTerm = (grain.ratio - 1.0) / grain.ageStep;
    grain.startTerm = (layerSweepShare * grain.positionSweep + grain.positionOffset) / grain.ageStep;
}

void NebulaCloudState::renderWavetable (
    const WavetableBank& bank, double frequency, float framePosition, float basePan, float& left, float& right) noexcept
{
    const int n = std::clamp (grainCount, 0, maxGrains);
    const double f = std::clamp (frequency, 1.0, maxFrequencyRatio * sampleRate);

    if (!initialised || layerMode)
    {
        for (int i = 0; i < n; ++i)
        {
            auto& grain = grains[static_cast<size_t> (i)];
            spawnGrain (grain);
            grain.age = static_cast<double> (i) / n; // staggered starts
        }
        cachedBaseHz = -1.0;
        initialised = true;
        layerMode = false;
    }

    if (f != cachedBaseHz)
    {
        for (int i = 0; i < n; ++i)
            setBand (grains[static_cast<size_t> (i)], f);
        cachedBaseHz = f;
    }

    const GrainBankRead read (bank);
    float l = 0.0f;
    float r = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        auto& grain = grains[static_cast<size_t> (i)];
        if (grain.age >= 1.0)
        {
            spawnGrain (grain);
            setBand (grain, f);
        }

        const auto sweep = static_cast<float> ((grain.age - 0.5) * grain.positionSweep);
        const float position = std::clamp (sweep + framePosition + grain.positionOffset, 0.0f, 1.0f);
        const float v = read.read (grain.bandLevel, position, grain.phase);

        grain.phase += grain.increment;
        if (grain.phase >= 1.0)
            grain.phase -= 1.0;

        const float p = std::clamp (basePan + grain.panOffset, -1.0f, 1.0f);
        const float shaped = window (grain.age) * v * panLaw;
        l += (1.0f - p) * shaped;
        r += (1.0f + p) * shaped;
        grain.age += grain.ageStep;
    }

    left = l * gain;
    right = r * gain;
}

void NebulaCloudState::renderLayers (const LayeredSetView& layers, float basePan, float& left, float& right) noexcept
{
    left = right = 0.0f;
    if (layers.empty())
        return;

    const int n = std::clamp (grainCount, 0, maxGrains);
    if (!initialised || !layerMode)
    {
        for (int i = 0; i < n; ++i)
        {
            auto& grain = grains[static_cast<size_t> (i)];
            spawnGrain (grain);
            setLayerTerms (grain);
            grain.age = static_cast<double> (i) / n;
        }
        initialised = true;
        layerMode = true;
    }

    float l = 0.0f;
    float r = 0.0f;
    float windowSum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        auto& grain = grains[static_cast<size_t> (i)];
        if (grain.age >= 1.0)
        {
            spawnGrain (grain);
            setLayerTerms (grain);
        }

        // After k frames the read position is (ratio - 1) k + the start term.
        const auto pair = layers.read (grain.rateTerm * grain.age + grain.startTerm);
        const float p = std::clamp (basePan + grain.panOffset, -1.0f, 1.0f);
        const float w = window (grain.age);
        l += pair[0] * w * (1.0f - p) * panLaw;
        r += pair[1] * w * (1.0f + p) * panLaw;
        grain.age += grain.ageStep;
        windowSum += w;
    }

    const float norm = std::max (windowSum, 1.0f);
    left = l / norm;
    right = r / norm;
}

} // namespace velmor
