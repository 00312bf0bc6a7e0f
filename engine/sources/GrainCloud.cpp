#include "engine/sources/GrainCloud.h"

#include "engine/sources/FloatFlush.h"
#include "engine/sources/FloatFlushLanes.h"
#include "engine/sources/GrainFrameLanes.h"
#include "engine/sources/GrainHeadSteps.h"
#include "engine/sources/GrainRunSlots.h"
#include "engine/sources/GrainWindowRow.h"
#include "engine/sources/SampleRowReader.h"
#include "engine/sources/SampleScanMath.h"
#include "engine/sources/SourceReaders.h"
#include "engine/sources/TableRead.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <type_traits>

namespace velmor
{

namespace
{
/** The shared sine table, read inline by the grain windows (lookupSine's
    own read, without the call for every grain and sample). */
const float* const grainSineRow = sineTable();

using samplescan::bipolar;
using samplescan::clamp01;
using samplescan::finiteOr;

constexpr int grainCount = GrainCloudState::grainCount;
constexpr int pingPongMode = 2;
constexpr int triangleWindow = 1;
/** The skew percent's share of the triangle's peak position. */
constexpr double skewPerPercent = 0.005;
/** Grain lengths stay far inside int32 whatever the rate. */
constexpr double longestGrainSamples = 1.0 * (1 << 30);
constexpr double maximumLengthRandom = 0.999;

double grainLength (const GrainCloudSettings& g) noexcept
{
    return std::isfinite (g.grainLength)
               ? std::clamp<double> (g.grainLength, GrainCloud::minimumLengthSeconds, GrainCloud::maximumLengthSeconds)
               : GrainCloud::defaultLengthSeconds;
}

double density (const GrainCloudSettings& g) noexcept
{
    return std::isfinite (g.density)
               ? std::clamp<double> (g.density, GrainCloud::minimumDensity, GrainCloud::maximumDensity)
               : GrainCloud::defaultDensity;
}

double scanRate (const SampleSourceSettings& s) noexcept
{
    return std::clamp (finiteOr (s.scanRate, 0.0), -GrainCloud::maximumScanRate, GrainCloud::maximumScanRate);
}

int32_t samplesOf (double seconds, double renderRate) noexcept
{
    return static_cast<int32_t> (std::clamp (std::trunc (seconds * renderRate), 1.0, longestGrainSamples));
}

/** The first call after a reset: the scan origin and, for a filled Overlap
    start, grains 1 .. n-1 as if born k birth intervals earlier. */
void primeCloud (GrainCloudState& st,
                 const GrainCloudSettings& g,
                 const SampleSourceSettings& s,
                 double last,
                 double p01,
                 double step,
                 double increment,
                 double renderRate) noexcept
{
    st.primed = true;
    st.scanPosition = last * p01;
    if (!g.prime || g.densityInHz)
        return;

    const double lengthSeconds = grainLength (g);
    const double d = density (g);
    const double births = d / lengthSeconds;
    const double drift = s.freeze ? 0.0 : scanRate (s);
    const int n = static_cast<int> (std::min (std::ceil (d), static_cast<double> (grainCount)));
    if (n < 2)
        return;

    const int32_t length = samplesOf (lengthSeconds, renderRate);
    for (int k = 1; k < n; ++k)
    {
        auto& grain = st.grains[static_cast<size_t> (k)];
        const double age = std::min (std::trunc (k * renderRate / births), static_cast<double> (length - 1));
        grain.length = length;
        grain.remaining = length - static_cast<int32_t> (age);
        grain.position = st.scanPosition + (step - increment * drift) * age;
        grain.ratio = 1.0;
        grain.pan = 0.0f;
    }
    st.liveLimit = std::max (st.liveLimit, n);
}

/** The scan origin folded into the loop region once it has passed it in the scan direction. */
double scanOrigin (const GrainCloudState& st, const SampleSourceSettings& s, double last) noexcept
{
    double v = st.scanPosition;
    if (s.loopMode <= 0)
        return v;

    const double lo = last * clamp01 (s.loopStart, 0.0);
    const double hi = last * clamp01 (s.loopEnd, 1.0);
    const double len = hi - lo;
    if (!(len > 1.0))
        return v;

    const bool passed = finiteOr (s.scanRate, 0.0) < 0.0 ? v < lo : v >= hi;
    if (passed)
    {
        const double period = s.loopMode == pingPongMode ? 2.0 * len : len;
        double u = std::fmod (v - lo, period);
        if (u < 0.0)
            u += period;
        v = lo + (u <= len ? u : period - u);
    }
    return v;
}

/** The first grain that busy does not call taken, or grainCount. */
template <typename Busy>
int firstFreeGrain (Busy busy) noexcept
{
    int free = 0;
    while (free < grainCount && busy (free))
        ++free;
    return free;
}

/** A birth's draws into grain, in their order. */
void drawGrain (GrainCloudState& st,
                const SamplePlaybackData& data,
                const GrainCloudSettings& g,
                double origin,
                double last,
                double renderRate,
                CloudGrain& grain) noexcept
{
    const auto& saved = data.settings;
    const double lengthRandom = std::clamp (finiteOr (saved.grainLengthRandom, 0.0), 0.0, maximumLengthRandom);
    grain.length = samplesOf ((1.0 + bipolar (st.randomState) * lengthRandom) * grainLength (g), renderRate);
    grain.remaining = grain.length;
    const double offset = bipolar (st.randomState) * finiteOr (saved.grainOffsetRandom, 0.0) * last;
    grain.position = std::clamp (finiteOr (origin + offset, origin), 0.0, last);
    grain.pan =
        static_cast<float> (bipolar (st.randomState) * std::clamp (finiteOr (saved.grainPanRandom, 0.0), 0.0, 1.0));
    const double pitch = std::clamp (finiteOr (g.pitchRandom, 0.0), 0.0, GrainCloud::maximumPitchRandom);
    grain.ratio = std::exp2 (pitch * bipolar (st.randomState) / 12.0);
    if ((bipolar (st.randomState) + 1.0) * 0.5 < saved.grainReverseChance)
        grain.ratio = -grain.ratio;
}

void birthGrain (GrainCloudState& st,
                 const SamplePlaybackData& data,
                 const GrainCloudSettings& g,
                 double origin,
                 double last,
                 double renderRate) noexcept
{
    const int free =
        firstFreeGrain ([&st] (int i) noexcept { return st.grains[static_cast<size_t> (i)].remaining >= 1; });
    if (free == grainCount)
        return;
    drawGrain (st, data, g, origin, last, renderRate, st.grains[static_cast<size_t> (free)]);
    st.liveLimit = std::max (st.liveLimit, free + 1);
}

/** The triangle's peak position 0..1 from the skew. */
double trianglePeak (const GrainCloudSettings& g) noexcept
{
    return std::clamp (finiteOr (g.skew, 0.0), -100.0, 100.0) * skewPerPercent + 0.5;
}

/** The window at t in one form, the triangle's peak a given. */
template <bool triangle>
[[gnu::always_inline]] inline double windowOf (double t, double a) noexcept
{
    if constexpr (triangle)
    {
        if (t < a)
            return t / a;
        return a < 1.0 ? (1.0 - t) / (1.0 - a) : t;
    }
    else
    {
        // 0.5 - 0.5 cos(2 pi t), the cosine read from the shared sine table a quarter cycle on.
        constexpr double quarterCycle = 0.25;
        return 0.5 - 0.5 * static_cast<double> (readTableRow (grainSineRow, t + quarterCycle));
    }
}

double windowAt (const GrainCloudSettings& g, double t) noexcept
{
    return g.window == triangleWindow ? windowOf<true> (t, trianglePeak (g)) : windowOf<false> (t, 0.0);
}

/** The point of a grain's count along its length, 0..1. */
[[gnu::always_inline]] inline double grainPoint (int32_t remaining, double length) noexcept
{
    return std::clamp (finiteOr (1.0 - static_cast<double> (remaining) / length, 0.0), 0.0, 1.0);
}

float silent (GrainCloudState& st) noexcept
{
    st.sideOutput = 0.0f;
    return 0.0f;
}

/** What every call with the same arguments shares: the step, the last
    sample, the birth rate, the scan increment, the read offset and the
    normaliser. */
struct CloudCall
{
    double step = 0.0;
    double last = 0.0;
    double births = 0.0;
    double increment = 0.0;
    double offset = 0.0;
    double normaliser = 1.0;
};

/** A call's set-up, the cloud primed on its first call: false for the
    calls that are silent (unusable data, rate or pitch). */
bool prepareCall (GrainCloudState& st,
                  const SamplePlaybackData& data,
                  const GrainCloudSettings& g,
                  const SampleSourceSettings& s,
                  double frequency,
                  double renderRate,
                  float position,
                  double phaseOffset,
                  CloudCall& c) noexcept
{
    if (!samplescan::playableRows (data) || !(renderRate > 0.0) || !std::isfinite (renderRate) ||
        !std::isfinite (frequency))
        return false;
    c.step = samplescan::playbackStep (data, frequency, renderRate);
    if (!std::isfinite (c.step))
        return false;

    c.last = static_cast<double> (data.sampleCount() - 1);
    c.births = GrainCloud::birthRate (g);
    const double p01 = clamp01 (position, 0.0);
    c.increment = g.keyTrack ? c.step : data.sampleRate / renderRate;
    if (!st.primed)
        primeCloud (st, g, s, c.last, p01, c.step, c.increment, renderRate);
    c.offset = finiteOr (phaseOffset * data.sampleRate / data.rootFrequency, 0.0);
    c.normaliser = GrainCloud::normaliser (g);
    return true;
}

/** A call's clock: a birth at the scan origin when the countdown has run
    out (handed to bear), then the countdown and the scan's steps. The
    countdown and the scan live here, in registers across a run's frames,
    and go back to the cloud before a birth reads them and at the end;
    each step's operations are those of a call, on the same values. */
struct CloudClock
{
    double countdown;
    double scan;
    double interval; ///< samples between births
    double frozen;   ///< the origin a frozen scan holds
    double drift;    ///< the scan's step a sample
    double last;
    bool freeze;
    bool pinned; ///< One Shot: the scan stays inside the sample

    CloudClock (const GrainCloudState& st,
                const SampleSourceSettings& s,
                const CloudCall& c,
                double renderRate,
                float position) noexcept
        : countdown (st.countdown)
        , scan (st.scanPosition)
        , interval (renderRate / std::min (c.births, renderRate))
        , frozen (c.last * clamp01 (position, 0.0))
        , drift (c.increment * scanRate (s))
        , last (c.last)
        , freeze (s.freeze)
        , pinned (s.loopMode == 0)
    {
    }

    template <typename Bear>
    [[gnu::always_inline]] void step (GrainCloudState& st, const SampleSourceSettings& s, Bear bear) noexcept
    {
        if (freeze)
            stepAs<true, false> (st, s, bear);
        else if (pinned)
            stepAs<false, true> (st, s, bear);
        else
            stepAs<false, false> (st, s, bear);
    }

    /** frames steps, bear handed each birth's frame and origin. */
    template <typename Bear>
    [[gnu::always_inline]] void
    steps (GrainCloudState& st, const SampleSourceSettings& s, int frames, Bear bear) noexcept
    {
        // The scan's form is taken once, not every frame.
        if (freeze)
            stepsAs<true, false> (st, s, frames, bear);
        else if (pinned)
            stepsAs<false, true> (st, s, frames, bear);
        else
            stepsAs<false, false> (st, s, frames, bear);
    }

    template <bool frozenScan, bool pinnedScan, typename Bear>
    [[gnu::always_inline]] void stepAs (GrainCloudState& st, const SampleSourceSettings& s, Bear bear) noexcept
    {
        if (countdown <= 0.0)
        {
            st.scanPosition = scan;
            bear (scanOrigin (st, s, last));
            countdown += interval;
        }
        countdown -= 1.0;

        if constexpr (frozenScan)
            scan = frozen;
        else
        {
            scan += drift;
            if constexpr (pinnedScan)
                scan = std::clamp (scan, 0.0, last);
        }
    }

    /** How many of the next most frames bear no birth and step the
        countdown and the scan by amounts known in closed form, each exact:
        taking 1 off a countdown from 0.5 up (below 2^52) is exact, so n
        frames take n off; the scan moves as grainheads::exactHeadSteps finds
        (a pinned scan only while it stays at or below the last sample, where
        its clamp keeps every value). scanAmount gets the scan's step. */
    template <bool frozenScan, bool pinnedScan>
    [[gnu::always_inline]] int quietFrames (int most, double& scanAmount) const noexcept
    {
        constexpr double exactFrom = 0.5;
        constexpr double exactBelow = 0x1p52;
        if (!(countdown >= exactFrom && countdown < exactBelow))
            return 0;
        // Frames j = 0 .. quiet - 1 start from countdown - j >= 0.5, so none bears a birth.
        const int quiet =
            static_cast<int> (std::min (std::floor (countdown - exactFrom) + 1.0, static_cast<double> (most)));
        if constexpr (frozenScan)
            return quiet;
        else
        {
            const auto stretch = grainheads::exactHeadSteps (scan, drift, quiet);
            scanAmount = stretch.amount;
            if constexpr (pinnedScan)
            {
                // The stretch moves one way, so its ends show whether every value stays in 0 .. last.
                const double end = scan + static_cast<double> (stretch.steps) * stretch.amount;
                if (!(std::min (scan, end) >= 0.0 && std::max (scan, end) <= last))
                    return 0;
            }
            return stretch.steps;
        }
    }

    template <bool frozenScan, bool pinnedScan, typename Bear>
    void stepsAs (GrainCloudState& st, const SampleSourceSettings& s, int frames, Bear bear) noexcept
    {
        int k = 0;
        while (k < frames)
        {
            double scanAmount = 0.0;
            if (const int quiet = quietFrames<frozenScan, pinnedScan> (frames - k, scanAmount); quiet > 0)
            {
                countdown -= static_cast<double> (quiet);
                if constexpr (frozenScan)
                    scan = frozen;
                else
                    scan += static_cast<double> (quiet) * scanAmount;
                k += quiet;
                continue;
            }
            stepAs<frozenScan, pinnedScan> (st, s, [&bear, k] (double origin) noexcept { bear (k, origin); });
            ++k;
        }
    }

    void store (GrainCloudState& st) const noexcept
    {
        st.countdown = countdown;
        st.scanPosition = scan;
    }
};

/** One sounding grain's term added to left and right, then its count and head stepped. */
[[gnu::always_inline]] inline void addGrainTerm (CloudGrain& grain,
                                                 const GrainCloudSettings& g,
                                                 const CloudCall& c,
                                                 const SampleRowReader& leftRow,
                                                 const SampleRowReader& rightRow,
                                                 double& left,
                                                 double& right) noexcept
{
    const double w = windowAt (g, grainPoint (grain.remaining, grain.length));
    const double at = grain.position + c.offset;
    left += (1.0 - std::max (grain.pan, 0.0f)) * w * leftRow.at (at, 0);
    right += (1.0 + std::min (grain.pan, 0.0f)) * w * rightRow.at (at, 0);
    grain.remaining -= 1;
    grain.position += c.step * grain.ratio;
}

/** The frames a run takes at a time: at most one birth a frame, so its
    births and sums live on the stack (about 17 KiB at this size). Each
    sounding grain's set-up (its gains, read points and window row) is paid
    once a chunk, so longer chunks spread it over more frames; a slot may
    end and be born again inside one (playSlotOverChunk). */
constexpr int runChunkFrames = 256;

/** The read points of a grain's next count frames (count a multiple of
    four): each its head plus the call's offset, the head stepped by
    advance after each frame, as frame by frame; returns the head after
    them. */
[[gnu::always_inline]] inline double
readPoints (double position, double offset, double advance, double* ats, int count) noexcept
{
    constexpr int lanes = 4;
    for (int f = 0; f < count; f += lanes)
        for (int n = 0; n < lanes; ++n)
        {
            ats[f + n] = position + offset;
            position += advance;
        }
    return position;
}

#if VELMOR_SPECTRAL_LANES
/** readPoints in AVX's three-operand forms (no copies for the sums): the same adds. */
[[gnu::target ("avx")]] double
readPointsAvx (double position, double offset, double advance, double* ats, int count) noexcept
{
    return readPoints (position, offset, advance, ats, count);
}
#endif

#if defined(__SSE2__)
/** windowOf<false> at grainPoint for a grain's next two frames (counts
    remaining and remaining - 1) in double lanes, each lane's operations
    those of the scalar steps: the point lies in [0, 1], so its phase in
    [0.25, 1.25] wraps by taking 1 off from 1 on (exact) and its table step
    needs no clamp. */
[[gnu::always_inline]] inline __m128d hannWindowPair (int32_t remaining, double length) noexcept
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d counts = _mm_cvtepi32_pd (_mm_setr_epi32 (remaining, remaining - 1, 0, 0));
    __m128d x = _mm_sub_pd (one, _mm_div_pd (counts, _mm_set1_pd (length)));
    x = _mm_and_pd (x, _mm_cmpeq_pd (_mm_sub_pd (x, x), zero)); // not finite: 0
    x = _mm_andnot_pd (_mm_cmplt_pd (x, zero), x);              // below 0: 0
    const __m128d over = _mm_cmplt_pd (one, x);
    x = _mm_or_pd (_mm_and_pd (over, one), _mm_andnot_pd (over, x)); // above 1: 1
    constexpr double quarterCycle = 0.25;
    const __m128d phase = _mm_add_pd (x, _mm_set1_pd (quarterCycle));
    const __m128d wrapped = _mm_sub_pd (phase, _mm_and_pd (_mm_cmpge_pd (phase, one), one));
    const __m128 read = grainlanes::sineRowPair (grainSineRow, wrapped);
    const __m128d half = _mm_set1_pd (0.5);
    return _mm_sub_pd (half, _mm_mul_pd (half, _mm_cvtps_pd (read)));
}

/** lefts[k] += (gain x w) x the read, for two frames' double lanes. */
[[gnu::always_inline]] inline void addTermPair (double* sums, __m128d gain, __m128d w, __m128 reads) noexcept
{
    _mm_storeu_pd (sums, _mm_add_pd (_mm_loadu_pd (sums), _mm_mul_pd (_mm_mul_pd (gain, w), _mm_cvtps_pd (reads))));
}
#endif

#if VELMOR_SPECTRAL_LANES
/** The frames' AVX forms below: hannWindowPair's and addTermPair's
    operations four frames wide in 256-bit double lanes, and the finish's.
    No fused multiply-add, so every lane is the scalar frame's value. */
bool detectCloudLanes() noexcept
{
    // Asked here rather than of another file's start-up constant, whose
    // initialisation may come after this one's.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

const bool cloudLanesAvailable = detectCloudLanes();

/** windowOf<false> at grainPoint for a grain's next four frames, whose
    counts are the lanes of counts (remaining down to remaining - 3),
    hannWindowPair's steps in each lane. Counts inside 1 .. length put the
    point in [0, 1), where grainPoint's clamps change nothing: countsInside
    leaves them out. */
template <bool countsInside>
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d hannWindowQuad (__m256d counts, __m256d length) noexcept
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd (1.0);
    __m256d x = _mm256_sub_pd (one, _mm256_div_pd (counts, length));
    if constexpr (!countsInside)
    {
        x = _mm256_and_pd (x, _mm256_cmp_pd (_mm256_sub_pd (x, x), zero, _CMP_EQ_OQ)); // not finite: 0
        x = _mm256_andnot_pd (_mm256_cmp_pd (x, zero, _CMP_LT_OQ), x);                 // below 0: 0
        const __m256d over = _mm256_cmp_pd (one, x, _CMP_LT_OQ);
        x = _mm256_or_pd (_mm256_and_pd (over, one), _mm256_andnot_pd (over, x)); // above 1: 1
    }
    constexpr double quarterCycle = 0.25;
    const __m256d phase = _mm256_add_pd (x, _mm256_set1_pd (quarterCycle));
    const __m256d wrapped = _mm256_sub_pd (phase, _mm256_and_pd (_mm256_cmp_pd (phase, one, _CMP_GE_OQ), one));
    constexpr double sineSteps = 2048.0;
    const __m256d steps = _mm256_mul_pd (wrapped, _mm256_set1_pd (sineSteps));
    const __m128i whole = _mm256_cvttpd_epi32 (steps);
    const __m128 along = _mm256_cvtpd_ps (_mm256_sub_pd (steps, _mm256_cvtepi32_pd (whole)));
    // The steps lie in 0 .. 2047: taken unsigned, they widen to addresses without a sign extension.
    const auto pairAt = [](uint32_t i) noexcept __attribute__ ((always_inline))
    {
        return _mm_castsi128_pd (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (grainSineRow + i)));
    };
    const __m128d q01 = _mm_unpacklo_pd (pairAt (static_cast<uint32_t> (_mm_cvtsi128_si32 (whole))),
                                         pairAt (static_cast<uint32_t> (_mm_extract_epi32 (whole, 1))));
    const __m128d q23 = _mm_unpacklo_pd (pairAt (static_cast<uint32_t> (_mm_extract_epi32 (whole, 2))),
                                         pairAt (static_cast<uint32_t> (_mm_extract_epi32 (whole, 3))));
    const __m128 a = _mm_shuffle_ps (_mm_castpd_ps (q01), _mm_castpd_ps (q23), _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps (_mm_castpd_ps (q01), _mm_castpd_ps (q23), _MM_SHUFFLE (3, 1, 3, 1));
    const __m128 read = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), along));
    const __m256d half = _mm256_set1_pd (0.5);
    return _mm256_sub_pd (half, _mm256_mul_pd (half, _mm256_cvtps_pd (read)));
}

/** grainlanes::readRowLanes at four heads with their points (the bounds,
    the index and the fraction) found in 256-bit lanes, each lane's
    operations those of the pairs' lanes; where a point lies at the rows'
    last sample, the four take readRowLanes itself. */
[[gnu::target ("avx"), gnu::always_inline]] inline void readRowQuad (const SampleRowReader& leftRow,
                                                                     const SampleRowReader& rightRow,
                                                                     bool oneRow,
                                                                     const double* heads,
                                                                     __m128& left,
                                                                     __m128& right) noexcept
{
    const __m256d p = _mm256_loadu_pd (heads);
    const __m256d inside =
        _mm256_and_pd (_mm256_cmp_pd (p, _mm256_setzero_pd(), _CMP_GE_OQ),
                       _mm256_cmp_pd (p, _mm256_set1_pd (static_cast<double> (leftRow.length)), _CMP_LT_OQ));
    const __m256d safe = _mm256_and_pd (p, inside);
    const __m128i i = _mm256_cvttpd_epi32 (safe);
    if (_mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (_mm_set1_epi32 (leftRow.length - 1), i))) != 15)
    {
        grainlanes::readRowLanes (leftRow, rightRow, oneRow, heads, left, right);
        return;
    }
    const __m128 t = _mm256_cvtpd_ps (_mm256_sub_pd (safe, _mm256_cvtepi32_pd (i)));
    const __m128 in = _mm_shuffle_ps (_mm256_castps256_ps128 (_mm256_castpd_ps (inside)),
                                      _mm256_extractf128_ps (_mm256_castpd_ps (inside), 1),
                                      _MM_SHUFFLE (2, 0, 2, 0));
    alignas (16) int32_t is[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (is), i);
    __m128 la, lb;
    grainlanes::loadPairs (leftRow.samples, is, la, lb);
    left = _mm_and_ps (_mm_add_ps (la, _mm_mul_ps (_mm_sub_ps (lb, la), t)), in);
    if (oneRow)
    {
        right = left;
        return;
    }
    __m128 ra, rb;
    grainlanes::loadPairs (rightRow.samples, is, ra, rb);
    right = _mm_and_ps (_mm_add_ps (ra, _mm_mul_ps (_mm_sub_ps (rb, ra), t)), in);
}

/** The shared window row a Hann grain of h's length reads and fills, or
    null where it has none: a grain in its first frame takes the row over
    for its length (the row's entries start again from none), so a row
    follows the length its newest grains have. */
GrainWindowRow* windowRowFor (GrainWindowRow* row, const CloudGrain& h) noexcept
{
    if (row == nullptr || h.length > GrainWindowRow::capacity)
        return nullptr;
    if (row->length != h.length)
    {
        if (h.remaining != h.length)
            return nullptr;
        row->length = h.length;
        row->filled = 0;
    }
    return row;
}

/** A Hann grain's frames at heads ats[0 .. count - 1] (count a multiple of
    four, remaining its count at the first) added to the sums: the SSE2
    pass's reads, windows and sums, four frames a step. With a row (of the
    grain's length; counts inside 1 .. length) each step's four windows come
    from its entries at their ages where it holds them; otherwise they are
    worked out and, where they join the row's held ages, stored there. */
template <bool countsInside, bool withRow>
[[gnu::target ("avx")]] void hannTermsAvx (const SampleRowReader& leftRow,
                                           const SampleRowReader& rightRow,
                                           bool oneRow,
                                           const double* ats,
                                           int32_t remaining,
                                           double length,
                                           double leftGain,
                                           double rightGain,
                                           double* lefts,
                                           double* rights,
                                           int count,
                                           GrainWindowRow* row) noexcept
{
    static_assert (countsInside || !withRow, "a row holds the windows of counts inside the length");
    // Copies nothing else reaches, so that the rows' fields stay in registers.
    const SampleRowReader leftRows = leftRow;
    const SampleRowReader rightRows = rightRow;
    const __m256d lengths = _mm256_set1_pd (length);
    const __m256d leftGains = _mm256_set1_pd (leftGain);
    const __m256d rightGains = _mm256_set1_pd (rightGain);
    // The frames' counts, four lanes a step: whole numbers, so taking four off is exact.
    __m256d counts = _mm256_cvtepi32_pd (_mm_sub_epi32 (_mm_set1_epi32 (remaining), _mm_setr_epi32 (0, 1, 2, 3)));
    const __m256d four = _mm256_set1_pd (4.0);
    // The row's held ages and entries in locals, written back at the end.
    double* const windows = withRow ? row->windows.data() : nullptr;
    int32_t filled = withRow ? row->filled : 0;
    int32_t age = static_cast<int32_t> (length) - remaining;
    for (int f = 0; f < count; f += 4, age += 4)
    {
        __m128 l;
        __m128 r;
        readRowQuad (leftRows, rightRows, oneRow, ats + f, l, r);
        __m256d w;
        if (withRow && age + 4 <= filled)
            w = _mm256_loadu_pd (windows + age);
        else
        {
            w = hannWindowQuad<countsInside> (counts, lengths);
            if (withRow && age <= filled)
            {
                _mm256_storeu_pd (windows + age, w);
                filled = age + 4;
            }
        }
        counts = _mm256_sub_pd (counts, four);
        _mm256_storeu_pd (lefts + f,
                          _mm256_add_pd (_mm256_loadu_pd (lefts + f),
                                         _mm256_mul_pd (_mm256_mul_pd (leftGains, w), _mm256_cvtps_pd (l))));
        _mm256_storeu_pd (rights + f,
                          _mm256_add_pd (_mm256_loadu_pd (rights + f),
                                         _mm256_mul_pd (_mm256_mul_pd (rightGains, w), _mm256_cvtps_pd (r))));
    }
    if constexpr (withRow)
        row->filled = filled;
}

/** readRowQuad at four heads held in a register, the rows known to be one
    (oneRow) or not: the same bounds, index, fraction and blend in each lane.
    The indices are never negative (a head outside the rows reads index 0),
    so they widen to addresses as unsigned. */
template <bool oneRow, bool within>
[[gnu::target ("avx"), gnu::always_inline]] inline void readRowQuadAt (
    const SampleRowReader& leftRow, const SampleRowReader& rightRow, __m256d p, __m128& left, __m128& right) noexcept
{
    // With within every head lies in [0, length - 1): each inside mask is all
    // ones, the safe point is the head, and each point has its next sample.
    __m256d safe = p;
    __m128 in = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    if constexpr (!within)
    {
        const __m256d inside =
            _mm256_and_pd (_mm256_cmp_pd (p, _mm256_setzero_pd(), _CMP_GE_OQ),
                           _mm256_cmp_pd (p, _mm256_set1_pd (static_cast<double> (leftRow.length)), _CMP_LT_OQ));
        safe = _mm256_and_pd (p, inside);
        in = _mm_shuffle_ps (_mm256_castps256_ps128 (_mm256_castpd_ps (inside)),
                             _mm256_extractf128_ps (_mm256_castpd_ps (inside), 1),
                             _MM_SHUFFLE (2, 0, 2, 0));
    }
    const __m128i i = _mm256_cvttpd_epi32 (safe);
    if constexpr (!within)
        if (_mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (_mm_set1_epi32 (leftRow.length - 1), i))) != 15)
        {
            alignas (32) std::array<double, 4> heads;
            _mm256_store_pd (heads.data(), p);
            grainlanes::readRowLanes (leftRow, rightRow, oneRow, heads.data(), left, right);
            return;
        }
    const __m128 t = _mm256_cvtpd_ps (_mm256_sub_pd (safe, _mm256_cvtepi32_pd (i)));
    const std::array<uint32_t, 4> at{ static_cast<uint32_t> (_mm_cvtsi128_si32 (i)),
                                      static_cast<uint32_t> (_mm_extract_epi32 (i, 1)),
                                      static_cast<uint32_t> (_mm_extract_epi32 (i, 2)),
                                      static_cast<uint32_t> (_mm_extract_epi32 (i, 3)) };
    const auto interpolated = [&](const float* row) noexcept __attribute__ ((always_inline))
    {
        const auto pairAt = [row](uint32_t k) noexcept __attribute__ ((always_inline))
        {
            return _mm_castsi128_pd (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (row + k)));
        };
        const __m128 q01 = _mm_castpd_ps (_mm_unpacklo_pd (pairAt (at[0]), pairAt (at[1])));
        const __m128 q23 = _mm_castpd_ps (_mm_unpacklo_pd (pairAt (at[2]), pairAt (at[3])));
        const __m128 a = _mm_shuffle_ps (q01, q23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 b = _mm_shuffle_ps (q01, q23, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 blend = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), t));
        if constexpr (within)
            return blend;
        else
            return _mm_and_ps (blend, in);
    };
    left = interpolated (leftRow.samples);
    right = oneRow ? left : interpolated (rightRow.samples);
}

/** hannTermsAvx<true, true>'s frames where the row holds every window and
    the heads move by one exact amount a frame (grainheads::exactHeadSteps):
    the heads are made in lanes (the first plus 0 .. 3 amounts, then four
    amounts a step, each exact) instead of read from the chain of adds, and
    the windows are read straight from windows (the row at the first frame's
    age). count is a multiple of four; the same values frame by frame. With
    within every head lies in [0, length - 1), so the reads need no bounds. */
template <bool oneRow, bool within>
[[gnu::target ("avx")]] void hannStretchTermsAvx (const SampleRowReader& leftRow,
                                                  const SampleRowReader& rightRow,
                                                  double position,
                                                  double amount,
                                                  double offset,
                                                  const double* windows,
                                                  double leftGain,
                                                  double rightGain,
                                                  double* lefts,
                                                  double* rights,
                                                  int count) noexcept
{
    // Copies nothing else reaches, so that the rows' fields stay in registers.
    const SampleRowReader leftRows = leftRow;
    const SampleRowReader rightRows = rightRow;
    const __m256d leftGains = _mm256_set1_pd (leftGain);
    const __m256d rightGains = _mm256_set1_pd (rightGain);
    const __m256d offsets = _mm256_set1_pd (offset);
    const __m256d stride = _mm256_set1_pd (4.0 * amount);
    __m256d heads = _mm256_add_pd (_mm256_set1_pd (position),
                                   _mm256_mul_pd (_mm256_setr_pd (0.0, 1.0, 2.0, 3.0), _mm256_set1_pd (amount)));
    for (int f = 0; f < count; f += 4)
    {
        __m128 l;
        __m128 r;
        readRowQuadAt<oneRow, within> (leftRows, rightRows, _mm256_add_pd (heads, offsets), l, r);
        heads = _mm256_add_pd (heads, stride);
        const __m256d w = _mm256_loadu_pd (windows + f);
        const __m256d leftReads = _mm256_cvtps_pd (l);
        const __m256d rightReads = oneRow ? leftReads : _mm256_cvtps_pd (r);
        _mm256_storeu_pd (
            lefts + f,
            _mm256_add_pd (_mm256_loadu_pd (lefts + f), _mm256_mul_pd (_mm256_mul_pd (leftGains, w), leftReads)));
        _mm256_storeu_pd (
            rights + f,
            _mm256_add_pd (_mm256_loadu_pd (rights + f), _mm256_mul_pd (_mm256_mul_pd (rightGains, w), rightReads)));
    }
}

/** The first frames of a Hann grain h's next count (a multiple of four,
    its counts inside its length) that the row (of h's length) holds the
    windows of and whose heads move by one exact amount, played into the
    sums by hannStretchTermsAvx; h's head and count are moved on past them.
    Returns how many it played (a multiple of four, maybe 0). */
int playHeldStretch (const SampleRowReader& leftRow,
                     const SampleRowReader& rightRow,
                     bool oneRow,
                     double offset,
                     double advance,
                     const GrainWindowRow& row,
                     double leftGain,
                     double rightGain,
                     CloudGrain& h,
                     double* lefts,
                     double* rights,
                     int count) noexcept
{
    constexpr int lanes = 4;
    const int32_t age = h.length - h.remaining;
    const int held = std::min (count, row.filled - age);
    if (held < lanes)
        return 0;
    const auto stretch = grainheads::exactHeadSteps (h.position, advance, held);
    const int quick = stretch.steps / lanes * lanes;
    if (quick == 0)
        return 0;
    // The heads and so their read points move one way, so the first and
    // the last show whether all lie in [0, length - 1).
    const double first = h.position + offset;
    const double last = h.position + static_cast<double> (quick - 1) * stretch.amount + offset;
    const double end = static_cast<double> (leftRow.length - 1);
    const bool within = std::min (first, last) >= 0.0 && std::max (first, last) < end;
    const auto play = within ? (oneRow ? hannStretchTermsAvx<true, true> : hannStretchTermsAvx<false, true>)
                             : (oneRow ? hannStretchTermsAvx<true, false> : hannStretchTermsAvx<false, false>);
    play (leftRow,
          rightRow,
          h.position,
          stretch.amount,
          offset,
          row.windows.data() + age,
          leftGain,
          rightGain,
          lefts,
          rights,
          quick);
    h.position += static_cast<double> (quick) * stretch.amount;
    h.remaining -= quick;
    return quick;
}

/** finishCloud's scaling, flush, mid and side for the first frames - frames
    % 4 frames, four a step; returns how many it finished. With divide each
    sum is divided by scale (the normaliser), else multiplied by it. */
[[gnu::target ("avx")]] int finishFramesAvx (
    const double* lefts, const double* rights, bool divide, double scale, float* mid, float* side, int frames) noexcept
{
    const __m256d scales = _mm256_set1_pd (scale);
    const __m128 half = _mm_set1_ps (0.5f);
    int k = 0;
    for (; k + 4 <= frames; k += 4)
    {
        const __m256d left = _mm256_loadu_pd (lefts + k);
        const __m256d right = _mm256_loadu_pd (rights + k);
        const __m128 l =
            flushFloats4 (_mm256_cvtpd_ps (divide ? _mm256_div_pd (left, scales) : _mm256_mul_pd (left, scales)));
        const __m128 r =
            flushFloats4 (_mm256_cvtpd_ps (divide ? _mm256_div_pd (right, scales) : _mm256_mul_pd (right, scales)));
        _mm_storeu_ps (side + k, _mm_mul_ps (_mm_sub_ps (l, r), half));
        _mm_storeu_ps (mid + k, _mm_mul_ps (_mm_add_ps (l, r), half));
    }
    return k;
}
#endif

/** addGrainTerm over frames from .. sounding - 1 of one grain, its window's
    form, pan gains and step taken once. Each frame's operations are
    addGrainTerm's; with oneRow (rows of the same samples and length) the
    left read serves the right: the same operations on equal floats. */
template <bool triangle>
[[gnu::always_inline]] inline void grainTerms (CloudGrain& grain,
                                               const GrainCloudSettings& g,
                                               const CloudCall& c,
                                               const SampleRowReader& leftRow,
                                               const SampleRowReader& rightRow,
                                               bool oneRow,
                                               [[maybe_unused]] GrainWindowRow* windowRow,
                                               double* lefts,
                                               double* rights,
                                               int from,
                                               int sounding) noexcept
{
    // A copy nothing else reaches, so that its fields stay in registers.
    CloudGrain h = grain;
    const double leftGain = 1.0 - std::max (h.pan, 0.0f);
    const double rightGain = 1.0 + std::min (h.pan, 0.0f);
    const double advance = c.step * h.ratio;
    const double a = triangle ? trianglePeak (g) : 0.0;
    int k = from;
#if defined(__SSE2__)
    if constexpr (!triangle)
        if (leftRow.length == rightRow.length)
        {
            // Hann's frames four at a time in two passes: the read points
            // (a chain of adds), then the windows, reads and sums in lanes.
            // With AVX, the first frames whose windows the row holds and
            // whose heads move by one exact amount go first in one pass
            // (playHeldStretch). Each frame's values are its own, and this
            // grain's terms still land on the sums after the earlier grains'.
            constexpr int lanes = 4;
            const int count = (sounding - k) / lanes * lanes;
            alignas (16) std::array<double, runChunkFrames> ats;
            const auto length = static_cast<double> (h.length);
            int f = 0;
#if VELMOR_SPECTRAL_LANES
            if (cloudLanesAvailable)
            {
                // A grain counts from its length down to 1, and these frames
                // are ones it sounds in, so only its count at the first needs a look.
                const bool inside = h.remaining <= h.length && count <= h.remaining;
                GrainWindowRow* const row = inside && count > 0 ? windowRowFor (windowRow, h) : nullptr;
                const int quick = row != nullptr ? playHeldStretch (leftRow,
                                                                    rightRow,
                                                                    oneRow,
                                                                    c.offset,
                                                                    advance,
                                                                    *row,
                                                                    leftGain,
                                                                    rightGain,
                                                                    h,
                                                                    lefts + k,
                                                                    rights + k,
                                                                    count)
                                                 : 0;
                k += quick;
                const int rest = count - quick;
                h.position = readPointsAvx (h.position, c.offset, advance, ats.data(), rest);
                const auto terms = row != nullptr ? hannTermsAvx<true, true>
                                   : inside       ? hannTermsAvx<true, false>
                                                  : hannTermsAvx<false, false>;
                if (rest > 0)
                    terms (leftRow,
                           rightRow,
                           oneRow,
                           ats.data(),
                           h.remaining,
                           length,
                           leftGain,
                           rightGain,
                           lefts + k,
                           rights + k,
                           rest,
                           row);
                h.remaining -= rest;
                k += rest;
                f = count;
            }
            else
#endif
                h.position = readPoints (h.position, c.offset, advance, ats.data(), count);
            const __m128d leftGains = _mm_set1_pd (leftGain);
            const __m128d rightGains = _mm_set1_pd (rightGain);
            for (; f < count; f += lanes, k += lanes)
            {
                __m128 l;
                __m128 r;
                grainlanes::readRowLanes (leftRow, rightRow, oneRow, ats.data() + f, l, r);
                const __m128d w01 = hannWindowPair (h.remaining, length);
                const __m128d w23 = hannWindowPair (h.remaining - 2, length);
                h.remaining -= lanes;
                addTermPair (lefts + k, leftGains, w01, l);
                addTermPair (lefts + k + 2, leftGains, w23, _mm_movehl_ps (l, l));
                addTermPair (rights + k, rightGains, w01, r);
                addTermPair (rights + k + 2, rightGains, w23, _mm_movehl_ps (r, r));
            }
        }
#endif
    for (; k < sounding; ++k)
    {
        const double w = windowOf<triangle> (grainPoint (h.remaining, h.length), a);
        const double at = h.position + c.offset;
        const float l = leftRow.at (at, 0);
        const float r = oneRow ? l : rightRow.at (at, 0);
        lefts[k] += leftGain * w * l;
        rights[k] += rightGain * w * r;
        h.remaining -= 1;
        h.position += advance;
    }
    grain = h;
}

/** A call's finish of the cloud's sums: the normaliser and gain, the mid
    returned and the side kept. */
float finishCloud (
    GrainCloudState& st, const GrainCloudSettings& g, const CloudCall& c, double left, double right) noexcept
{
    const double k = c.normaliser;
    if (g.gain == 1.0f)
    {
        left /= k;
        right /= k;
    }
    else
    {
        const double gain = std::clamp (finiteOr (g.gain, 1.0), 0.0, GrainCloud::maximumGain);
        left *= gain / k;
        right *= gain / k;
    }
    const float l = flushFloat (static_cast<float> (left));
    const float r = flushFloat (static_cast<float> (right));
    st.sideOutput = (l - r) * 0.5f;
    return (l + r) * 0.5f;
}

struct CloudBirth
{
    int frame = 0;
    int slot = 0;
    CloudGrain grain;
};

/** frames (at most runChunkFrames) calls into mid and side: the clock and
    its births first, then each grain over the frames it sounds in, in the
    cloud's order, so that every frame's sums take the grains as a call
    takes them, then each frame's finish. */
void renderCloudChunk (GrainCloudState& st,
                       const SamplePlaybackData& data,
                       const GrainCloudSettings& g,
                       const SampleSourceSettings& s,
                       const CloudCall& c,
                       double renderRate,
                       float position,
                       float* mid,
                       float* side,
                       int frames) noexcept
{
    // A birth takes the first grain whose count has run out by its frame:
    // a grain with r to go at frame f has r - (k - f) at frame k (a grain
    // stops counting at 0). The counts are taken at the chunk's first birth
    // (the grains stay as they are until the clock has run), as most chunks
    // have none.
    std::array<int32_t, grainCount> remainingFrom;
    std::array<int, grainCount> countedFrom;
    bool countsTaken = false;
    std::array<CloudBirth, runChunkFrames> births;
    int birthCount = 0;
    int reach = st.liveLimit;
    CloudClock clock (st, s, c, renderRate, position);
    clock.steps (st,
                 s,
                 frames,
                 [&] (int k, double origin) noexcept
                 {
                     if (!countsTaken)
                     {
                         for (size_t i = 0; i < remainingFrom.size(); ++i)
                             remainingFrom[i] = st.grains[i].remaining;
                         countedFrom.fill (0);
                         countsTaken = true;
                     }
                     const int free = firstFreeGrain (
                         [&] (int i) noexcept
                         {
                             const auto slot = static_cast<size_t> (i);
                             return remainingFrom[slot] - (k - countedFrom[slot]) >= 1;
                         });
                     if (free == grainCount)
                         return;
                     auto& birth = births[static_cast<size_t> (birthCount++)];
                     birth.frame = k;
                     birth.slot = free;
                     drawGrain (st, data, g, origin, c.last, renderRate, birth.grain);
                     remainingFrom[static_cast<size_t> (free)] = birth.grain.remaining;
                     countedFrom[static_cast<size_t> (free)] = k;
                     reach = std::max (reach, free + 1);
                 });
    clock.store (st);

    // Grains at or past the live limit have ended, so only those below it
    // and the newborn sound.
    std::array<double, runChunkFrames> lefts{};
    std::array<double, runChunkFrames> rights{};
    const SampleRowReader leftRow (data, 0);
    const SampleRowReader rightRow (data, 1);
    const bool oneRow = data.identicalChannels && leftRow.length == rightRow.length;
    int live = 0;
    for (int i = 0; i < reach; ++i)
    {
        CloudGrain grain = st.grains[static_cast<size_t> (i)];
        const auto sound = [&] (int from, int sounding) noexcept
        {
            if (sounding == frames)
                live = i + 1;
            const auto play = [&] (auto triangle) noexcept
            {
                grainTerms<decltype (triangle)::value> (
                    grain, g, c, leftRow, rightRow, oneRow, st.windowRow, lefts.data(), rights.data(), from, sounding);
            };
            if (g.window == triangleWindow)
                play (std::true_type{});
            else
                play (std::false_type{});
        };
        playSlotOverChunk (grain, i, births, birthCount, frames, sound);
        st.grains[static_cast<size_t> (i)] = grain;
    }
    st.liveLimit = live;

    int k = 0;
#if VELMOR_SPECTRAL_LANES
    if (cloudLanesAvailable)
    {
        // finishCloud's two forms: the normaliser alone divides, any other gain multiplies by gain / k.
        const bool unity = g.gain == 1.0f;
        const double scale =
            unity ? c.normaliser : std::clamp (finiteOr (g.gain, 1.0), 0.0, GrainCloud::maximumGain) / c.normaliser;
        k = finishFramesAvx (lefts.data(), rights.data(), unity, scale, mid, side, frames);
        if (k > 0)
            st.sideOutput = side[k - 1];
    }
#endif
    for (; k < frames; ++k)
    {
        const auto f = static_cast<size_t> (k);
        mid[k] = finishCloud (st, g, c, lefts[f], rights[f]);
        side[k] = st.sideOutput;
    }
}

} // namespace

double GrainCloud::birthRate (const GrainCloudSettings& g) noexcept
{
    const double d = density (g);
    return g.densityInHz ? d : d / grainLength (g);
}

double GrainCloud::normaliser (const GrainCloudSettings& g) noexcept
{
    return std::max (std::min (birthRate (g) * grainLength (g), static_cast<double> (grainCount)) * 0.5, 1.0);
}

float GrainCloud::render (GrainCloudState& st,
                          const SamplePlaybackData& data,
                          const GrainCloudSettings& g,
                          const SampleSourceSettings& s,
                          double frequency,
                          double renderRate,
                          float position,
                          double phaseOffset) noexcept
{
    CloudCall c;
    if (!prepareCall (st, data, g, s, frequency, renderRate, position, phaseOffset, c))
        return silent (st);

    CloudClock clock (st, s, c, renderRate, position);
    clock.step (st, s, [&] (double origin) noexcept { birthGrain (st, data, g, origin, c.last, renderRate); });
    clock.store (st);

    double left = 0.0;
    double right = 0.0;
    int live = 0;
    const SampleRowReader leftRow (data, 0);
    const SampleRowReader rightRow (data, 1);
    for (int k = 0; k < st.liveLimit; ++k)
    {
        auto& grain = st.grains[static_cast<size_t> (k)];
        if (grain.remaining <= 0)
            continue;
        live = k + 1;
        addGrainTerm (grain, g, c, leftRow, rightRow, left, right);
    }
    st.liveLimit = live;
    return finishCloud (st, g, c, left, right);
}

void GrainCloud::renderRun (GrainCloudState& st,
                            const SamplePlaybackData& data,
                            const GrainCloudSettings& g,
                            const SampleSourceSettings& s,
                            double frequency,
                            double renderRate,
                            float position,
                            double phaseOffset,
                            float* mid,
                            float* side,
                            int frames) noexcept
{
    if (frames <= 0)
        return;
    CloudCall c;
    if (!prepareCall (st, data, g, s, frequency, renderRate, position, phaseOffset, c))
    {
        silent (st);
        samplescan::fillSilence (mid, side, frames);
        return;
    }
    for (int k = 0; k < frames; k += runChunkFrames)
        renderCloudChunk (
            st, data, g, s, c, renderRate, position, mid + k, side + k, std::min (runChunkFrames, frames - k));
}

} // namespace velmor
