#include "engine/sources/SpectralPlayback.h"

#include "engine/sources/FloatFlush.h"
#include "engine/sources/FloatFlushLanes.h"
#include "engine/sources/SpectralBinPhasors.h"
#include "engine/sources/SpectralSpectrumPacking.h"
#include "engine/sources/SpectralTransformTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

namespace velmor
{

namespace
{

constexpr int bins = SpectralFrameData::binCount;
constexpr int transformSize = SpectralFrameData::transformSize;
constexpr int ringMask = OscillatorSpectralState::ringSize - 1;
constexpr int ringBits = 12;
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr int pingPongMode = 2;

/** The mask's log-frequency axis: p = log2(f / 5.47963492 + 1) / 12.09402392
    puts 20 Hz near 0.16 and 20 kHz at 0.99 of the 16 points' span. */
constexpr double maskFrequencyScale = 5.47963492;
constexpr double maskOctaveSpan = 12.09402392;
constexpr double maskShiftPerPercent = 0.005;
/** The mask level's gain (2 (1 - level))^3: 8 (+18 dB) at 0, 1 at 0.5, 0 at 1. */
constexpr double maskGainBase = 2.0;

static_assert (OscillatorSpectralState::ringSize == 1 << ringBits, "the ring indexes by mask");

double finiteOr (double x, double fallback) noexcept
{
    return std::isfinite (x) ? x : fallback;
}

/** xorshift32 and its unipolar draw in [0, 1) from the top 24 bits. */
double drawUnipolar (uint32_t& x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<double> (x >> 8) * (1.0 / 16777216.0);
}

SpectralWeightCache::Key weightKey (double rate, const SampleSourceSettings& s) noexcept
{
    SpectralWeightCache::Key key;
    key.analysisRate = rate;
    key.lowEdge = s.lowEdge;
    key.highEdge = s.highEdge;
    key.filterMix = s.filterMix;
    key.maskOn = s.maskOn ? 1 : 0;
    key.maskShift = s.maskShift;
    key.maskMix = s.maskMix;
    key.maskPoints = s.maskPoints;
    return key;
}

static_assert (sizeof (SpectralWeightCache::Key) == 96, "the key has no padding, so memcmp compares its values");

void refreshWeights (SpectralWeightCache& cache, double rate, const SampleSourceSettings& s) noexcept
{
    const auto key = weightKey (rate, s);
    if (std::memcmp (&key, &cache.key, sizeof (key)) == 0)
        return;

    for (int j = 0; j < bins; ++j)
        cache.weights[static_cast<size_t> (j)] =
            SpectralPlayback::binWeight (static_cast<double> (j) * rate / transformSize, s);
    cache.runs.build (cache.weights.data());
    cache.key = key;
}

/** out[n] += window[n] x values[n] for n < count. */
void addWindowed (float* __restrict out, const float* window, const float* values, int count) noexcept
{
    for (int n = 0; n < count; ++n)
        out[n] += window[n] * values[n];
}

#if VELMOR_SPECTRAL_LANES
/** addWindowed eight at a time: the same product and sum per entry (no fused multiply-add). */
[[gnu::target ("avx")]] void
addWindowedLanes (float* __restrict out, const float* window, const float* values, int count) noexcept
{
    int n = 0;
    for (; n + 8 <= count; n += 8)
        _mm256_storeu_ps (out + n,
                          _mm256_add_ps (_mm256_loadu_ps (out + n),
                                         _mm256_mul_ps (_mm256_loadu_ps (window + n), _mm256_loadu_ps (values + n))));
    addWindowed (out + n, window + n, values + n, count - n);
}
#endif

/** ring[(c + n) mod size] += w[n] x values[n] for n = 0..2047, in two straight runs. */
void overlapAdd (float* ring, const float* window, const float* values, uint64_t cursor) noexcept
{
    const int start = static_cast<int> (cursor & ringMask);
    const int first = std::min (transformSize, OscillatorSpectralState::ringSize - start);
#if VELMOR_SPECTRAL_LANES
    if (spectralLanesAvailable())
    {
        addWindowedLanes (ring + start, window, values, first);
        addWindowedLanes (ring, window + first, values + first, transformSize - first);
        return;
    }
#endif
    addWindowed (ring + start, window, values, first);
    addWindowed (ring, window + first, values + first, transformSize - first);
}

/** Clears ring entries [from, to) (all of them where that spans the ring): the
    samples the read has passed, as render clears them one by one. A
    mirrored right ring is left as it is. */
void clearPassed (OscillatorSpectralState& st, uint64_t from, uint64_t to) noexcept
{
    const auto passed = std::min<uint64_t> (to - from, OscillatorSpectralState::ringSize);
    const auto start = static_cast<int> (from & ringMask);
    const int first = std::min (static_cast<int> (passed), OscillatorSpectralState::ringSize - start);
    const int rest = static_cast<int> (passed) - first;
    std::fill_n (st.ringLeft.data() + start, first, 0.0f);
    std::fill_n (st.ringLeft.data(), rest, 0.0f);
    if (st.rightMirrorsLeft)
        return;
    std::fill_n (st.ringRight.data() + start, first, 0.0f);
    std::fill_n (st.ringRight.data(), rest, 0.0f);
}

/** The ring the read takes right entries from. */
const float* rightRingRead (const OscillatorSpectralState& st) noexcept
{
    return st.rightMirrorsLeft ? st.ringLeft.data() : st.ringRight.data();
}

/** Before a frame is added: a frame of two channels ends the right ring's
    mirroring, the left ring copied into the right first. A mono frame
    starts it where the rings are equal entry for entry, looked at once the
    cursor is a lap past the entries last marked unequal (an unequal
    finding moves that mark a lap on, so the rings are not compared again
    frame after frame). */
void settleRightRing (OscillatorSpectralState& st, bool monoFrame, uint64_t cursor) noexcept
{
    if (!monoFrame)
    {
        if (st.rightMirrorsLeft)
        {
            st.ringRight = st.ringLeft;
            st.rightMirrorsLeft = false;
        }
        return;
    }
    constexpr auto lap = static_cast<uint64_t> (OscillatorSpectralState::ringSize);
    if (st.rightMirrorsLeft || cursor < st.ringsEqualFrom + lap)
        return;
    if (std::memcmp (st.ringLeft.data(), st.ringRight.data(), sizeof (st.ringLeft)) == 0)
        st.rightMirrorsLeft = true;
    else
        st.ringsEqualFrom = cursor + static_cast<uint64_t> (transformSize) + lap;
}

/** The read between frame events: what one sample of render reads at read,
    without its frame checks. */
struct QuietRead
{
    const float* ringLeft;
    const float* ringRight;
    double readStep;
    uint64_t quietRead; ///< the read index stays below this
    uint64_t quietNext; ///< and so does each sample's next index
    uint64_t equalFrom; ///< the rings' entries are equal from this index on
};

#if VELMOR_SPECTRAL_LANES
/** Four read indices taken modulo the ring. */
using RingEntries = std::array<int, 4>;

/** The entries of both rings at four places (base: left in the low half,
    right in the high) and one on (next), where no place is the ring's last
    entry: each pair from one 64-bit load. */
[[gnu::target ("avx"), gnu::always_inline]] inline void
entryPairs (const float* ringLeft, const float* ringRight, const RingEntries& at, __m256& base, __m256& next) noexcept
{
    const auto pairs = [&at] (const float* ring, size_t first) noexcept
    {
        const auto pair = [&] (size_t lane) noexcept { return reinterpret_cast<const __m64*> (ring + at[lane]); };
        return _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pair (first)), pair (first + 1));
    };
    const __m256 p01 = _mm256_set_m128 (pairs (ringRight, 0), pairs (ringLeft, 0));
    const __m256 p23 = _mm256_set_m128 (pairs (ringRight, 2), pairs (ringLeft, 2));
    base = _mm256_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0));
    next = _mm256_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1));
}

/** The fraction of each of four read positions past its index, exactly
    (a position less its truncation), as floats. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m128 fractionsOf (__m256d positions) noexcept
{
    const __m256d whole = _mm256_round_pd (positions, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return _mm256_cvtpd_ps (_mm256_sub_pd (positions, whole));
}

/** Where a step's read stands: the position and its index. */
struct QuietCursor
{
    double read;
    uint64_t index;
};

/** Below 2^53 every integer is a double, so a position below an integer
    bound held as a double truncates to an index below that bound: one
    compare of a position stands for the check of its index. Bounds above
    it are taken as 2^53, which only ends a stretch of steps early. */
constexpr uint64_t exactIndexLimit = uint64_t{ 1 } << 53;

double indexBound (uint64_t limit) noexcept
{
    return static_cast<double> (std::min (limit, exactIndexLimit));
}

/** The bound of a step's last read position with the read at index i: it
    stays quiet, and its pair of entries ends within i's lap of the ring
    (an index below i | (size - 1), the lap's last entry). */
double lastReadBound (const QuietRead& q, uint64_t i) noexcept
{
    return indexBound (std::min (q.quietRead, i | ringMask));
}

/** A ring's address less the entries before i's lap, so that an index of
    that lap finds its entry without the modulo. */
uintptr_t lapBase (const float* ring, uint64_t i) noexcept
{
    return reinterpret_cast<uintptr_t> (ring) - (i & ~static_cast<uint64_t> (ringMask)) * sizeof (float);
}

/** The pair of entries at index of the lap whose base this is. */
[[gnu::always_inline]] inline const __m64* pairAt (uintptr_t base, uint64_t index) noexcept
{
    return reinterpret_cast<const __m64*> (base + index * sizeof (float));
}

/** One ring's entries at the eight indices of a step (all in the lap of
    base) and one on, each pair from one 64-bit load, interpolated at its
    fraction t and flushed. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256
lapRead8 (uintptr_t base, const uint64_t (&at)[8], __m256 t) noexcept
{
    const auto pairs = [base, &at] (int first) noexcept
    { return _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pairAt (base, at[first])), pairAt (base, at[first + 1])); };
    // Places 0, 1 | 4, 5 and 2, 3 | 6, 7, so that one shuffle a half puts the lanes in order.
    const __m256 low = _mm256_set_m128 (pairs (4), pairs (0));
    const __m256 high = _mm256_set_m128 (pairs (6), pairs (2));
    const __m256 base8 = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
    const __m256 next8 = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
    return flushFloats8 (_mm256_add_ps (base8, _mm256_mul_ps (_mm256_sub_ps (next8, base8), t)));
}

/** Eight samples a step while each step stays quiet and within its lap,
    from c (moved to the first sample not read); returns how many were
    read. With equalRings the rings are equal from the first step on, so
    the right read is the left one: its mid is the same sum, and its side
    is +0 (the flushed reads are finite, and x - x is +0). Without it the
    steps stop where the read reaches the equal entries. */
template <bool equalRings>
[[gnu::target ("avx"), gnu::always_inline]] inline int
readEights (const QuietRead& q, QuietCursor& c, float* mid, float* side, int count) noexcept
{
    const double step = q.readStep;
    const double nextBound = indexBound (q.quietNext);
    double read = c.read;
    uint64_t i = c.index;
    // Taken once, the bound keeps the read in the lap it starts in. Quiet
    // stretches mostly end on a frame's hop, so by that lap's end; one that
    // runs on past it goes back through the caller's one-sample step there.
    const double lastBound = lastReadBound (q, i);
    const uintptr_t left = lapBase (q.ringLeft, i);
    const uintptr_t right = lapBase (q.ringRight, i);
    const __m256 halves = _mm256_set1_ps (0.5f);
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        if (!equalRings && i >= q.equalFrom)
            break;
        double r[8];
        r[0] = read + step;
        for (int n = 1; n < 8; ++n)
            r[n] = r[n - 1] + step;
        if (!(r[6] < lastBound && r[7] < nextBound))
            break;

        const auto indexOf = [] (double x) noexcept { return static_cast<uint64_t> (static_cast<int64_t> (x)); };
        const uint64_t at[8] = { i,
                                 indexOf (r[0]),
                                 indexOf (r[1]),
                                 indexOf (r[2]),
                                 indexOf (r[3]),
                                 indexOf (r[4]),
                                 indexOf (r[5]),
                                 indexOf (r[6]) };
        const __m128 t0 = fractionsOf (_mm256_setr_pd (read, r[0], r[1], r[2]));
        const __m128 t1 = fractionsOf (_mm256_setr_pd (r[3], r[4], r[5], r[6]));
        const __m256 t = _mm256_set_m128 (t1, t0);
        const __m256 l = lapRead8 (left, at, t);
        if constexpr (equalRings)
        {
            _mm256_storeu_ps (mid + k, _mm256_mul_ps (_mm256_add_ps (l, l), halves));
            _mm256_storeu_ps (side + k, _mm256_setzero_ps());
        }
        else
        {
            const __m256 rr = lapRead8 (right, at, t);
            _mm256_storeu_ps (mid + k, _mm256_mul_ps (_mm256_add_ps (l, rr), halves));
            _mm256_storeu_ps (side + k, _mm256_mul_ps (_mm256_sub_ps (l, rr), halves));
        }
        read = r[7];
        i = indexOf (r[7]);
    }
    c = { read, i };
    return k;
}

/** Reads eight, then four, samples at a time while the last of them (and
    so every one before it) stays within the quiet limits and no sample's
    entries cross the ring's end, leaving the read position and its index
    at the first sample not read; returns how many were read (a multiple of
    four, at most count). Each sample's read position is the scalar chain
    of adds, and its interpolation, flush and mid/side take the scalar
    operations lane for lane. */
[[gnu::target ("avx")]] int readQuietLanes (
    const QuietRead& q, double& readPosition, uint64_t& readIndex, float* mid, float* side, int count) noexcept
{
    // Below 2^63 a position truncates to the same index as a signed integer.
    constexpr double signedLimit = 9223372036854775808.0;
    const auto indexOf = [] (double r) noexcept { return static_cast<uint64_t> (static_cast<int64_t> (r)); };
    const auto placeOf = [] (uint64_t index) noexcept { return static_cast<int> (index & ringMask); };
    const __m128 half = _mm_set1_ps (0.5f);
    const double step = q.readStep;
    const uint64_t quietRead = q.quietRead;
    const uint64_t quietNext = q.quietNext;
    const float* ringLeft = q.ringLeft;
    const float* ringRight = q.ringRight;
    QuietCursor c{ readPosition, readIndex };
    int k = 0;
    if (c.index < q.equalFrom)
        k = readEights<false> (q, c, mid, side, count);
    if (c.index >= q.equalFrom)
        k += readEights<true> (q, c, mid + k, side + k, count - k);
    double read = c.read;
    uint64_t i = c.index;
    for (; k + 4 <= count; k += 4)
    {
        const double r1 = read + step;
        const double r2 = r1 + step;
        const double r3 = r2 + step;
        const double r4 = r3 + step;
        if (!(r4 < signedLimit))
            break;
        const uint64_t i1 = indexOf (r1);
        const uint64_t i2 = indexOf (r2);
        const uint64_t i3 = indexOf (r3);
        const uint64_t i4 = indexOf (r4);
        if (!(i3 < quietRead && i4 < quietNext))
            break;

        const __m128 t = fractionsOf (_mm256_setr_pd (read, r1, r2, r3));

        // A pair of entries would cross the ring's end only where a multiple
        // of the ring's size lies in i + 1 .. i3 + 1, the indices rising;
        // those four samples are left to the caller's one-sample path.
        if (((i3 + 1) >> ringBits) != (i >> ringBits))
            break;
        const RingEntries at{ placeOf (i), placeOf (i1), placeOf (i2), placeOf (i3) };
        __m256 base, next;
        entryPairs (ringLeft, ringRight, at, base, next);
        const __m256 both =
            flushFloats8 (_mm256_add_ps (base, _mm256_mul_ps (_mm256_sub_ps (next, base), _mm256_set_m128 (t, t))));
        const __m128 left = _mm256_castps256_ps128 (both);
        const __m128 right = _mm256_extractf128_ps (both, 1);
        _mm_storeu_ps (mid + k, _mm_mul_ps (_mm_add_ps (left, right), half));
        _mm_storeu_ps (side + k, _mm_mul_ps (_mm_sub_ps (left, right), half));
        read = r4;
        i = i4;
    }
    readPosition = read;
    readIndex = i;
    return k;
}
#endif

struct LoopRegion
{
    double lo = 0.0;
    double hi = 0.0;
};

LoopRegion loopRegion (const SampleSourceSettings& s, double last) noexcept
{
    const double lo = last * std::clamp (finiteOr (s.loopStart, 0.0), 0.0, 1.0);
    const double hi = std::max (last * std::clamp (finiteOr (s.loopEnd, 1.0), 0.0, 1.0), lo);
    return { lo, hi };
}

/** Step 4 b to d of a render: moves the scan one hop and queues the frame, unless a one-shot scan has run out. */
void advanceScanAndQueue (
    OscillatorSpectralState& st, const SampleSourceSettings& s, double last, double ratio, float position) noexcept
{
    const double scanRate = finiteOr (s.scanRate, 0.0);
    if (s.freeze)
        st.framePosition = last * std::clamp (finiteOr (position, 0.0), 0.0, 1.0);
    else
        st.framePosition += scanRate * SpectralPlayback::frameHop / ratio;

    st.frameUsed = std::clamp (st.framePosition, 0.0, last);
    const int loopMode = s.loopMode;
    if (loopMode >= 1)
    {
        const auto [lo, hi] = loopRegion (s, last);
        const double len = hi - lo;
        if (len > 1.0 && !s.freeze)
        {
            const bool inside = scanRate < 0.0 ? st.framePosition > lo : st.framePosition < hi;
            if (!inside)
                st.looped = true;
            if (st.looped)
            {
                const double period = loopMode == pingPongMode ? 2.0 * len : len;
                double u = std::fmod (st.framePosition - lo, period);
                if (u < 0.0)
                    u += period;
                if (u > len)
                    u = 2.0 * len - u;
                st.frameUsed = lo + u;
            }
        }
    }

    const bool ranOut = loopMode == 0 && !s.freeze &&
                        ((scanRate > 0.0 && st.framePosition > last) || (scanRate < 0.0 && st.framePosition < 0.0));
    if (!ranOut)
    {
        auto& p = st.pendingFrame;
        p.settings = s;
        p.framePosition = st.frameUsed;
        p.writeCursor = st.writeCursor;
        p.pending = true;
    }
}

bool usable (const OscillatorSpectralState& st,
             const SamplePlaybackData& data,
             double frequency,
             double renderRate) noexcept
{
    if (!carriesSpectralFrames (data) || st.synthesis == nullptr || st.tables == nullptr)
        return false;
    const auto& frames = *data.spectralData;
    if (frames.hopSize < 1 || !(frames.sampleRate > 0.0) || !std::isfinite (frames.sampleRate))
        return false;
    if (!(renderRate > 0.0) || !std::isfinite (renderRate) || !std::isfinite (frequency))
        return false;
    if (!(data.rootFrequency > 0.0) || !std::isfinite (data.rootFrequency))
        return false;
    return data.channels[0].size() >= 2 && data.channels[1].size() == data.channels[0].size();
}

/** The first render after a reset: the start, the first frame's phases and four frames ahead. */
void prime (OscillatorSpectralState& st,
            const SpectralFrameData& frames,
            const SampleSourceSettings& s,
            double last,
            float position) noexcept
{
    const double u = drawUnipolar (st.randomState);
    const double random = std::clamp (finiteOr (s.randomStart, 0.0), 0.0, 1.0);
    const double start = last * std::clamp (finiteOr (position, 0.0) + random * u, 0.0, 1.0);
    st.framePosition = st.frameUsed = start;

    const int count = static_cast<int> (frames.frames.size());
    const int first = std::clamp (static_cast<int> (start / frames.hopSize), 0, count - 1);
    const auto& frame = frames.frames[static_cast<size_t> (first)];
    std::copy_n (frame.begin() + SpectralFrameData::phaseOffset, bins, st.phaseLeft.begin());
    std::copy_n (frame.begin() + SpectralFrameData::phaseOffset + bins, bins, st.phaseRight.begin());
    for (auto* phases : { &st.phaseLeft, &st.phaseRight })
        for (auto& p : *phases)
            p = wrapPhase (p);

    for (int k = 0; k < SpectralPlayback::primedFrames; ++k)
        SpectralPlayback::synthesizeFrame (
            st, frames, s, start, st.writeCursor + static_cast<uint64_t> (k * SpectralPlayback::frameHop));
    // The frames ahead also fill the entries behind the first read, which no
    // read passes: cleared now, they are not added into the output a lap later.
    const auto firstRead =
        st.writeCursor + static_cast<uint64_t> ((SpectralPlayback::primedFrames - 1) * SpectralPlayback::frameHop);
    clearPassed (st, st.writeCursor, firstRead);
    st.writeCursor += static_cast<uint64_t> (transformSize);
    st.readPosition = static_cast<double> ((SpectralPlayback::primedFrames - 1) * SpectralPlayback::frameHop);
    st.primed = true;
}

/** What a render or a run takes from its inputs once. */
struct RenderStart
{
    const SpectralFrameData* frames = nullptr;
    struct Steps
    {
        double last = 0.0;     ///< the sample's last index
        double ratio = 1.0;    ///< the clamped pitch ratio
        double readStep = 0.0; ///< ring samples a rendered sample
    } steps;
};

/** Checks the data and the pitch (refused: side 0, false) and primes a fresh state. */
bool startRender (OscillatorSpectralState& st,
                  const SamplePlaybackData& data,
                  const SampleSourceSettings& s,
                  double frequency,
                  double renderRate,
                  float position,
                  RenderStart& start) noexcept
{
    if (!usable (st, data, frequency, renderRate))
    {
        st.sideOutput = 0.0f;
        return false;
    }

    start.frames = data.spectralData.get();
    auto& steps = start.steps;
    steps.last = static_cast<double> (data.channels[0].size() - 1);
    steps.ratio =
        std::clamp (frequency / data.rootFrequency, SpectralPlayback::minimumRatio, SpectralPlayback::maximumRatio);
    steps.readStep = start.frames->sampleRate / renderRate * steps.ratio;

    if (!st.primed)
        prime (st, *start.frames, s, steps.last, position);
    return true;
}

} // namespace

float SpectralPlayback::binWeight (double binHz, const SampleSourceSettings& s) noexcept
{
    const double band = (binHz >= s.lowEdge && binHz <= s.highEdge) ? 1.0 : 0.0;
    const double bandGain = 1.0 + static_cast<double> (s.filterMix) * (band - 1.0);

    double maskGain = 1.0;
    if (s.maskOn)
    {
        const double shift = std::clamp (finiteOr (s.maskShift, 0.0), -100.0, 100.0) * maskShiftPerPercent;
        double p = std::log2 (std::max (binHz, 0.001) / maskFrequencyScale + 1.0) / maskOctaveSpan - shift;
        p = std::clamp (p, 0.0, 1.0) * (SampleSourceSettings::maskPointCount - 1);
        const int k = std::min (static_cast<int> (p), SampleSourceSettings::maskPointCount - 2);
        const double a = s.maskPoints[static_cast<size_t> (k)];
        const double b = s.maskPoints[static_cast<size_t> (k + 1)];
        const double level = std::clamp (finiteOr (a + (p - k) * (b - a), 0.5), 0.0, 1.0);
        const double m = std::clamp (finiteOr (s.maskMix, 0.0), 0.0, 1.0);
        const double g = maskGainBase * (1.0 - level);
        maskGain = 1.0 + m * (g * g * g - 1.0);
    }

    return static_cast<float> (finiteOr (bandGain * maskGain, 1.0));
}

void SpectralPlayback::synthesizeFrame (OscillatorSpectralState& st,
                                        const SpectralFrameData& frames,
                                        const SampleSourceSettings& s,
                                        double position,
                                        uint64_t cursor) noexcept
{
    const int count = static_cast<int> (frames.frames.size());
    if (count == 0 || frames.hopSize < 1 || st.synthesis == nullptr || st.tables == nullptr)
        return;

    const double q = std::clamp (finiteOr (position, 0.0) / frames.hopSize, 0.0, static_cast<double> (count - 1));
    const int idx = static_cast<int> (q);
    const auto f = static_cast<float> (q - idx);
    const int idx2 = std::min (idx + 1, count - 1);
    const float* a = frames.frames[static_cast<size_t> (idx)].data();
    const float* b = frames.frames[static_cast<size_t> (idx2)].data();

    settleRightRing (st, frames.identicalChannels, cursor);
    // A frame of two channels leaves the rings unequal over its span, and over
    // the entries a first render's frames write behind its read until the
    // read clears them a lap later: a lap past its span's end covers both.
    if (!frames.identicalChannels)
        st.ringsEqualFrom = std::max (
            st.ringsEqualFrom, cursor + static_cast<uint64_t> (transformSize + OscillatorSpectralState::ringSize));
    float* const ringRight = st.rightMirrorsLeft ? nullptr : st.ringRight.data();
    refreshWeights (st.weightCache, frames.sampleRate, s);
    const float* weights = st.weightCache.weights.data();
    const auto& t = *st.tables;
    const double phaseStepPerHz = twoPi * frameHop / frames.sampleRate;

    auto& x = *st.synthesis;
    constexpr int mag = SpectralFrameData::magnitudeOffset;
    constexpr int hz = SpectralFrameData::frequencyOffset;
    const auto* runs = &st.weightCache.runs;
    const BinPhasorRows left{ a + mag, b + mag, a + hz, b + hz, f, weights, phaseStepPerHz, runs };
    channelPhasors (left, st.phaseLeft.data(), t, x.leftReal.data(), x.leftImaginary.data());
    // Mono data: the right phasors are 0.
    const bool rightSilent = frames.identicalChannels;
    if (!rightSilent)
    {
        const BinPhasorRows right{ a + mag + bins, b + mag + bins, a + hz + bins, b + hz + bins, f,
                                   weights,        phaseStepPerHz, runs };
        channelPhasors (right, st.phaseRight.data(), t, x.rightReal.data(), x.rightImaginary.data());
    }
#if VELMOR_SPECTRAL_LANES
    // Cursors on a quarter of the transform (every cursor playback makes, a
    // hop apart) take the first stages in the packing's registers and the
    // last stages straight into the rings.
    const int start = static_cast<int> (cursor & ringMask);
    if (spectralLanesAvailable() && start % (transformSize / 4) == 0)
    {
        packSpectraWithSmallStagesLanes (x, t, rightSilent);
        const RingAdd add{ st.ringLeft.data(), ringRight, t.window.data(), start, OscillatorSpectralState::ringSize,
                           rightSilent };
        transformWideStagesIntoRingsLanes (x.real.data(), x.imaginary.data(), t, add);
        return;
    }
#endif
    if (rightSilent)
        packSpectraRightSilent (x, t);
    else
        packSpectra (x, t);
    transformButterflies2048 (x.real.data(), x.imaginary.data(), t);

    overlapAdd (st.ringLeft.data(), t.window.data(), x.real.data(), cursor);
    if (ringRight != nullptr)
        overlapAdd (ringRight, t.window.data(), frames.identicalChannels ? x.real.data() : x.imaginary.data(), cursor);
}

void SpectralPlayback::flushPending (OscillatorSpectralState& st, const SpectralFrameData& frames) noexcept
{
    auto& p = st.pendingFrame;
    if (!p.pending)
        return;
    p.pending = false;
    synthesizeFrame (st, frames, p.settings, p.framePosition, p.writeCursor);
}

void SpectralPlayback::renderRun (OscillatorSpectralState& st,
                                  const SamplePlaybackData& data,
                                  const SampleSourceSettings& s,
                                  double frequency,
                                  double renderRate,
                                  float position,
                                  float* mid,
                                  float* side,
                                  int count) noexcept
{
    if (count <= 0)
        return;
    RenderStart start;
    if (!startRender (st, data, s, frequency, renderRate, position, start))
    {
        std::fill_n (mid, count, 0.0f);
        std::fill_n (side, count, 0.0f);
        return;
    }
    const auto& frames = *start.frames;
    const auto [last, ratio, readStep] = start.steps;

    const float* ringLeft = st.ringLeft.data();
    // Frames may start or end the right ring's mirroring: taken again after each.
    const float* ringRight = rightRingRead (st);
    auto& pending = st.pendingFrame;
    double read = st.readPosition;
    // The ring index of the read position; each sample's next one serves
    // its pending check, its clear and the following sample's read.
    auto i = static_cast<uint64_t> (read);
    // The ring entries the read has passed, [cleared, i), are cleared together
    // before the next frame event and at the run's end: no read between
    // reaches them (they lie behind it), and no frame is added in between.
    uint64_t cleared = i;
    // While i stays below quietRead and the next index below quietNext, a
    // sample queues no frame and flushes none: the checks of render hold
    // false, so only the read is left.
    uint64_t quietRead = 0;
    uint64_t quietNext = 0;
#if VELMOR_SPECTRAL_LANES
    const bool lanes = spectralLanesAvailable();
#endif
    for (int k = 0; k < count; ++k)
    {
#if VELMOR_SPECTRAL_LANES
        if (lanes && i < quietRead)
        {
            k += readQuietLanes ({ ringLeft, ringRight, readStep, quietRead, quietNext, st.ringsEqualFrom },
                                 read,
                                 i,
                                 mid + k,
                                 side + k,
                                 count - k);
            if (k == count)
                break;
        }
#endif
        const double next = read + readStep;
        const auto j = static_cast<uint64_t> (next);
        if (!(i < quietRead && j < quietNext))
        {
            clearPassed (st, cleared, i);
            cleared = i;
            if (st.writeCursor <= i + frameHop)
            {
                do
                {
                    flushPending (st, frames);
                    advanceScanAndQueue (st, s, last, ratio, position);
                    st.writeCursor += frameHop;
                } while (st.writeCursor <= i + frameHop);
            }
            if (pending.pending && j + pending.synthesisLead >= pending.writeCursor)
                flushPending (st, frames);
            ringRight = rightRingRead (st);

            // writeCursor > i + frameHop here, so the first limit lies above i. Stretches
            // also stay under half the ring, so the deferred clears never reach the read.
            quietRead = std::min (st.writeCursor - frameHop, i + OscillatorSpectralState::ringSize / 2);
            quietNext = !pending.pending                               ? std::numeric_limits<uint64_t>::max()
                        : pending.writeCursor >= pending.synthesisLead ? pending.writeCursor - pending.synthesisLead
                                                                       : 0;
        }

        const auto t = static_cast<float> (read - static_cast<double> (i));
        const auto a = static_cast<size_t> (i & ringMask);
        const auto b = static_cast<size_t> ((i + 1) & ringMask);
        const float l0 = ringLeft[a];
        const float r0 = ringRight[a];
        const float left = flushFloat (l0 + (ringLeft[b] - l0) * t);
        const float right = flushFloat (r0 + (ringRight[b] - r0) * t);

        mid[k] = (left + right) * 0.5f;
        side[k] = (left - right) * 0.5f;
        read = next;
        i = j;
    }
    clearPassed (st, cleared, i);
    st.readPosition = read;
    st.sideOutput = side[count - 1];
}

float SpectralPlayback::render (OscillatorSpectralState& st,
                                const SamplePlaybackData& data,
                                const SampleSourceSettings& s,
                                double frequency,
                                double renderRate,
                                float position) noexcept
{
    RenderStart start;
    if (!startRender (st, data, s, frequency, renderRate, position, start))
        return 0.0f;
    const auto& frames = *start.frames;
    const auto [last, ratio, readStep] = start.steps;

    while (st.writeCursor <= static_cast<uint64_t> (st.readPosition) + frameHop)
    {
        flushPending (st, frames);
        advanceScanAndQueue (st, s, last, ratio, position);
        st.writeCursor += frameHop;
    }

    auto& pending = st.pendingFrame;
    if (pending.pending &&
        static_cast<uint64_t> (st.readPosition + readStep) + pending.synthesisLead >= pending.writeCursor)
        flushPending (st, frames);

    const auto i = static_cast<uint64_t> (st.readPosition);
    const auto t = static_cast<float> (st.readPosition - static_cast<double> (i));
    const auto at = [] (const std::array<float, OscillatorSpectralState::ringSize>& ring, uint64_t k)
    { return ring[static_cast<size_t> (k & ringMask)]; };
    const auto& ringRight = st.rightMirrorsLeft ? st.ringLeft : st.ringRight;
    const float l0 = at (st.ringLeft, i);
    const float r0 = at (ringRight, i);
    const float left = flushFloat (l0 + (at (st.ringLeft, i + 1) - l0) * t);
    const float right = flushFloat (r0 + (at (ringRight, i + 1) - r0) * t);

    st.readPosition += readStep;
    const auto passed =
        std::min<uint64_t> (static_cast<uint64_t> (st.readPosition) - i, OscillatorSpectralState::ringSize);
    for (uint64_t k = 0; k < passed; ++k)
    {
        st.ringLeft[static_cast<size_t> ((i + k) & ringMask)] = 0.0f;
        if (!st.rightMirrorsLeft)
            st.ringRight[static_cast<size_t> ((i + k) & ringMask)] = 0.0f;
    }

    st.sideOutput = (left - right) * 0.5f;
    return (left + right) * 0.5f;
}

} // namespace velmor
