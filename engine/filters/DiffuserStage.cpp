#include "engine/filters/DiffuserStage.h"

#include "engine/filters/CombLineMemory.h"
#include "engine/filters/FastTanh.h"
#include "engine/sources/FloatFlush.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor
{
namespace
{

constexpr double minimumRate = 8000.0;
constexpr double maximumRate = 768000.0;

// Line storage: 83 ms for a long line, the 20 Hz delay of a short one, eight samples of headroom each.
constexpr double longLineSeconds = 0.083;
constexpr double lowestCutoffHz = 20.0;
constexpr int headroomSamples = 8;

// Delays as multiples of the cutoff's period: mutually prime-ish ratios so the echoes do not pile up.
constexpr std::array<double, DiffuserStage::longLineCount> longDelayPeriods{ 0.8135, 0.862, 0.921, 1.018,
                                                                             1.121,  1.233, 1.397, 1.619 };
constexpr std::array<double, DiffuserStage::shortLineCount> shortDelayPeriods{ 0.031, 0.047, 0.073, 0.113 };
constexpr double minimumLongDelay = 2.0;
constexpr double maximumLongDelayShare = 0.082; ///< of the rate: inside the 83 ms a long line holds
constexpr double minimumShortDelay = 1.0;

// Design ranges and the values a non-finite input takes.
constexpr double defaultCutoffHz = 160.0;
constexpr double maximumCutoffHz = 20000.0;
constexpr double maximumLevelDb = 48.0;

// Decay: the feedback gain squared runs from 0.29 (resonance 0) to nearly 1 (resonance 1).
constexpr double baseFeedbackSquare = 0.29;
constexpr double minimumFeedbackExponent = 0.003;
constexpr double normalisationBase = 0.93;
constexpr double normalisationResonanceGain = 0.37;

// Damping corner: 20 kHz at amount 0 down to 400 Hz at amount 1, below 0.45 of the rate.
constexpr double openDampingHz = 20000.0;
constexpr double dampingSpan = 0.02;
constexpr double maximumDampingShare = 0.45;

constexpr double drivenLevelExponent = 0.3;
constexpr double allPassGain = 0.6;
constexpr double lineLimit = 32.0;
constexpr double stateFloor = 1.0e-30;               ///< damping states below it are 0, so a tail never turns subnormal
constexpr double mixNormaliser = 0.3535533905932738; // 1 / sqrt(8): keeps the eight-line mix lossless

/** A feedback line cannot be shorter than one sample; below 1.5 samples the
    all-pass interpolation would leave its well-behaved range (coefficients
    in [-1/3, 1/3]), so shorter delays are read as 1.5 samples. */
constexpr double minimumReadDelay = 1.5;

double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

double clampToLine (double value) noexcept
{
    return std::isfinite (value) ? std::clamp (value, -lineLimit, lineLimit) : 0.0;
}

double clampedRate (double rate) noexcept
{
    return std::isnan (rate) ? minimumRate : std::clamp (rate, minimumRate, maximumRate);
}

/** Stores an already flushed sample at the write position and moves both the
    write position and the read slot on by one, wrapping at the ring's end. */
inline void storeAndAdvance (DiffuserLine& line, float flushed) noexcept
{
    const auto size = line.samples.size();
    line.samples[static_cast<std::size_t> (line.writePosition)] = flushed;
    ++line.writePosition;
    if (line.writePosition == size)
        line.writePosition = 0;
    ++line.readPosition;
    if (line.readPosition == size)
        line.readPosition = 0;
}

#if defined(__SSE2__)
/** The eight feedback lines two at a time, lines 2k and 2k + 1 in the two
    lanes: read through their interpolation, damped, mixed by the
    Walsh-Hadamard transform and written back with the diffused input u.
    Each lane takes the same operations in the same order as one line at a
    time, so every value rounds alike. Returns the normalised sum of the reads. */
double processLongLinesInPairs (DiffuserStage& stage, double u) noexcept
{
    constexpr int pairCount = DiffuserStage::longLineCount / 2;
    auto& lines = stage.lines;
    const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    const __m128d floorLevel = _mm_set1_pd (stateFloor);

    __m128d reads[pairCount];
    for (int p = 0; p < pairCount; ++p)
    {
        auto& a = lines[static_cast<std::size_t> (2 * p)];
        auto& b = lines[static_cast<std::size_t> (2 * p + 1)];
        const __m128d d = _mm_set_pd (static_cast<double> (b.samples[static_cast<std::size_t> (b.readPosition)]),
                                      static_cast<double> (a.samples[static_cast<std::size_t> (a.readPosition)]));
        const __m128d k = _mm_set_pd (b.interpolation, a.interpolation);
        const __m128d r = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (k, d), _mm_set_pd (b.previousRead, a.previousRead)),
                                      _mm_mul_pd (k, _mm_set_pd (b.previousOutput, a.previousOutput)));
        const __m128d kept = _mm_andnot_pd (_mm_cmplt_pd (_mm_and_pd (r, magnitudeMask), floorLevel), r);
        _mm_storel_pd (&a.previousRead, d);
        _mm_storeh_pd (&b.previousRead, d);
        _mm_storel_pd (&a.previousOutput, kept);
        _mm_storeh_pd (&b.previousOutput, kept);
        reads[static_cast<std::size_t> (p)] = kept;
    }

    alignas (16) std::array<double, DiffuserStage::longLineCount> r;
    for (int p = 0; p < pairCount; ++p)
        _mm_store_pd (r.data() + 2 * p, reads[static_cast<std::size_t> (p)]);
    const double sum = mixNormaliser * (r[0] + r[1] - r[2] - r[3] + r[4] + r[5] - r[6] - r[7]);

    const __m128d c = _mm_set1_pd (stage.dampingCoefficient);
    const __m128d rest = _mm_set1_pd (1.0 - stage.dampingCoefficient);
    __m128d m[pairCount];
    for (int p = 0; p < pairCount; ++p)
    {
        double* state = stage.dampingStates.data() + 2 * p;
        const __m128d damped =
            _mm_add_pd (_mm_mul_pd (c, _mm_loadu_pd (state)), _mm_mul_pd (rest, reads[static_cast<std::size_t> (p)]));
        const __m128d kept = _mm_andnot_pd (_mm_cmplt_pd (_mm_and_pd (damped, magnitudeMask), floorLevel), damped);
        _mm_storeu_pd (state, kept);
        m[static_cast<std::size_t> (p)] = kept;
    }

    // The transform's first round pairs the two lanes, its other two rounds whole pairs.
    for (auto& pair : m)
    {
        const __m128d swapped = _mm_shuffle_pd (pair, pair, 1);
        pair = _mm_unpacklo_pd (_mm_add_pd (pair, swapped), _mm_sub_pd (pair, swapped));
    }
    const auto butterfly = [&m] (std::size_t k, std::size_t distance) noexcept
    {
        const __m128d a = m[k];
        const __m128d b = m[k + distance];
        m[k] = _mm_add_pd (a, b);
        m[k + distance] = _mm_sub_pd (a, b);
    };
    butterfly (0, 1);
    butterfly (2, 1);
    butterfly (0, 2);
    butterfly (1, 2);

    // Written back as clampToLine and flushFloat do it: non-finite values
    // become 0, the rest is held to the line limit, and a float whose
    // exponent bits are all zero or all one is stored as +0.
    const double feedIn = mixNormaliser * u;
    const __m128d feed = _mm_set_pd (-feedIn, feedIn);
    const __m128d feedback = _mm_set1_pd (stage.diffusionGain * mixNormaliser);
    const __m128d infinity = _mm_set1_pd (std::numeric_limits<double>::infinity());
    const __m128d upper = _mm_set1_pd (lineLimit);
    const __m128d lower = _mm_set1_pd (-lineLimit);
    __m128 narrowed[pairCount];
    for (int p = 0; p < pairCount; ++p)
    {
        const __m128d v = _mm_add_pd (_mm_mul_pd (feedback, m[static_cast<std::size_t> (p)]), feed);
        const __m128d finite = _mm_cmplt_pd (_mm_and_pd (v, magnitudeMask), infinity);
        const __m128d held = _mm_and_pd (finite, _mm_max_pd (_mm_min_pd (v, upper), lower));
        narrowed[static_cast<std::size_t> (p)] = _mm_cvtpd_ps (held);
    }
    const __m128i exponentMask = _mm_set1_epi32 (0x7f800000);
    alignas (16) std::array<float, DiffuserStage::longLineCount> values;
    for (int q = 0; q < 2; ++q)
    {
        const __m128i bits = _mm_castps_si128 (
            _mm_movelh_ps (narrowed[static_cast<std::size_t> (2 * q)], narrowed[static_cast<std::size_t> (2 * q + 1)]));
        const __m128i exponent = _mm_and_si128 (bits, exponentMask);
        const __m128i flushed =
            _mm_or_si128 (_mm_cmpeq_epi32 (exponent, _mm_setzero_si128()), _mm_cmpeq_epi32 (exponent, exponentMask));
        _mm_store_si128 (reinterpret_cast<__m128i*> (values.data() + 4 * q), _mm_andnot_si128 (flushed, bits));
    }
    for (std::size_t i = 0; i < values.size(); ++i)
        storeAndAdvance (lines[i], values[i]);
    return sum;
}

/** Two channels' networks in the two lanes: the left network's values in the
    low lane, the right one's in the high lane. Every line, state and gain is
    the channel's own; each lane takes the operations process takes, in the
    same order, so both channels round as they do one at a time. */
struct LanePair
{
    DiffuserStage& left;
    DiffuserStage& right;

    static constexpr std::size_t shortLine (int i) noexcept
    {
        return static_cast<std::size_t> (DiffuserStage::longLineCount + i);
    }

    /** Line i's interpolated read in both lanes (DiffuserLine::read). */
    __m128d read (std::size_t i) const noexcept
    {
        auto& a = left.lines[i];
        auto& b = right.lines[i];
        const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
        const __m128d d = _mm_set_pd (static_cast<double> (b.samples[static_cast<std::size_t> (b.readPosition)]),
                                      static_cast<double> (a.samples[static_cast<std::size_t> (a.readPosition)]));
        const __m128d k = _mm_set_pd (b.interpolation, a.interpolation);
        const __m128d r = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (k, d), _mm_set_pd (b.previousRead, a.previousRead)),
                                      _mm_mul_pd (k, _mm_set_pd (b.previousOutput, a.previousOutput)));
        const __m128d kept = _mm_andnot_pd (_mm_cmplt_pd (_mm_and_pd (r, magnitudeMask), _mm_set1_pd (stateFloor)), r);
        _mm_storel_pd (&a.previousRead, d);
        _mm_storeh_pd (&b.previousRead, d);
        _mm_storel_pd (&a.previousOutput, kept);
        _mm_storeh_pd (&b.previousOutput, kept);
        return kept;
    }

    /** Both channels' values through clampToLine and the float narrowing, in
        the low two lanes: non-finite values become 0, the rest is held to
        the line limit. */
    static __m128 narrowed (__m128d v) noexcept
    {
        const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
        const __m128d finite =
            _mm_cmplt_pd (_mm_and_pd (v, magnitudeMask), _mm_set1_pd (std::numeric_limits<double>::infinity()));
        const __m128d held =
            _mm_and_pd (finite, _mm_max_pd (_mm_min_pd (v, _mm_set1_pd (lineLimit)), _mm_set1_pd (-lineLimit)));
        return _mm_cvtpd_ps (held);
    }

    /** flushFloat on four floats: exponent bits all zero or all one give +0. */
    static __m128i flushed (__m128 values) noexcept
    {
        const __m128i exponentMask = _mm_set1_epi32 (0x7f800000);
        const __m128i bits = _mm_castps_si128 (values);
        const __m128i exponent = _mm_and_si128 (bits, exponentMask);
        const __m128i gone =
            _mm_or_si128 (_mm_cmpeq_epi32 (exponent, _mm_setzero_si128()), _mm_cmpeq_epi32 (exponent, exponentMask));
        return _mm_andnot_si128 (gone, bits);
    }

    /** Stores line i's flushed values: the left one's from lane 2 x slot, the right one's from the next. */
    void store (std::size_t i, const std::array<float, 16>& values, std::size_t slot) noexcept
    {
        storeAndAdvance (left.lines[i], values[2 * slot]);
        storeAndAdvance (right.lines[i], values[2 * slot + 1]);
    }

    /** The four short all-pass lines in series on the diffused inputs u. */
    __m128d diffuse (__m128d u) noexcept
    {
        const __m128d gain = _mm_set1_pd (allPassGain);
        for (int i = 0; i < DiffuserStage::shortLineCount; ++i)
        {
            const std::size_t line = shortLine (i);
            const __m128d r = read (line);
            const __m128 v = narrowed (_mm_add_pd (u, _mm_mul_pd (gain, r)));
            alignas (16) std::array<float, 16> values;
            _mm_store_si128 (reinterpret_cast<__m128i*> (values.data()), flushed (v));
            store (line, values, 0);
            u = _mm_sub_pd (r, _mm_mul_pd (gain, _mm_cvtps_pd (v)));
        }
        return u;
    }

    /** The eight feedback lines on u; returns both channels' normalised sums of the reads. */
    __m128d feedBack (__m128d u) noexcept
    {
        constexpr std::size_t count = DiffuserStage::longLineCount;
        __m128d r[count];
        for (std::size_t i = 0; i < count; ++i)
            r[i] = read (i);
        const __m128d normaliser = _mm_set1_pd (mixNormaliser);
        __m128d sum = _mm_add_pd (r[0], r[1]);
        sum = _mm_sub_pd (sum, r[2]);
        sum = _mm_sub_pd (sum, r[3]);
        sum = _mm_add_pd (sum, r[4]);
        sum = _mm_add_pd (sum, r[5]);
        sum = _mm_sub_pd (sum, r[6]);
        sum = _mm_sub_pd (sum, r[7]);
        sum = _mm_mul_pd (normaliser, sum);

        const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
        const __m128d floorLevel = _mm_set1_pd (stateFloor);
        const __m128d c = _mm_set_pd (right.dampingCoefficient, left.dampingCoefficient);
        const __m128d rest = _mm_set_pd (1.0 - right.dampingCoefficient, 1.0 - left.dampingCoefficient);
        __m128d m[count];
        for (std::size_t i = 0; i < count; ++i)
        {
            const __m128d state = _mm_set_pd (right.dampingStates[i], left.dampingStates[i]);
            const __m128d damped = _mm_add_pd (_mm_mul_pd (c, state), _mm_mul_pd (rest, r[i]));
            m[i] = _mm_andnot_pd (_mm_cmplt_pd (_mm_and_pd (damped, magnitudeMask), floorLevel), damped);
            _mm_storel_pd (&left.dampingStates[i], m[i]);
            _mm_storeh_pd (&right.dampingStates[i], m[i]);
        }

        // The Walsh-Hadamard transform's three rounds, each channel in its own lane.
        for (std::size_t distance = 1; distance < count; distance *= 2)
            for (std::size_t k = 0; k < count; ++k)
                if ((k & distance) == 0)
                {
                    const __m128d a = m[k];
                    const __m128d b = m[k + distance];
                    m[k] = _mm_add_pd (a, b);
                    m[k + distance] = _mm_sub_pd (a, b);
                }

        const __m128d feedIn = _mm_mul_pd (normaliser, u);
        const __m128d negatedFeedIn = _mm_xor_pd (feedIn, _mm_set1_pd (-0.0));
        const __m128d feedback = _mm_set_pd (right.diffusionGain * mixNormaliser, left.diffusionGain * mixNormaliser);
        alignas (16) std::array<float, 16> values;
        for (std::size_t q = 0; q < count; q += 2)
        {
            const __m128 even = narrowed (_mm_add_pd (_mm_mul_pd (feedback, m[q]), feedIn));
            const __m128 odd = narrowed (_mm_add_pd (_mm_mul_pd (feedback, m[q + 1]), negatedFeedIn));
            _mm_store_si128 (reinterpret_cast<__m128i*> (values.data() + 2 * q), flushed (_mm_movelh_ps (even, odd)));
        }
        for (std::size_t i = 0; i < count; ++i)
            store (i, values, i);
        return sum;
    }
};
#endif

/** The network's output from the normalised sum of its reads. */
float networkOutput (const DiffuserStage& stage, double sum) noexcept
{
    if (!std::isfinite (sum))
        return 0.0f;
    return static_cast<float> (std::clamp (sum * stage.feedbackNormalisation, -lineLimit, lineLimit));
}

/** The diffused input: above 0 dB the level drives it into the soft clip. */
double drivenInput (const DiffuserStage& stage, float x) noexcept
{
    if (stage.outputLevel > 1.0)
        return fastTanh (static_cast<float> (stage.outputLevel * x)) / stage.drivenLevelNormaliser;
    return x;
}

} // namespace

void DiffuserLine::setDelay (double samplesBehind) noexcept
{
    delaySamples = samplesBehind;
    const double delay = std::max (samplesBehind, minimumReadDelay);
    readAge = static_cast<uint64_t> (std::floor (delay - 0.5));
    const double fraction = delay - static_cast<double> (readAge);
    interpolation = (1.0 - fraction) / (1.0 + fraction);
    placeReadPosition();
}

void DiffuserLine::placeReadPosition() noexcept
{
    const auto size = static_cast<uint64_t> (samples.size());
    if (size == 0)
    {
        readPosition = 0;
        return;
    }
    const uint64_t age = std::min (readAge, size - 1);
    readPosition = writePosition >= age ? writePosition - age : writePosition + size - age;
}

double DiffuserLine::read() noexcept
{
    const double d = samples[static_cast<std::size_t> (readPosition)];
    const double a = interpolation;
    const double r = a * d + previousRead - a * previousOutput;
    previousRead = d;
    previousOutput = std::abs (r) < stateFloor ? 0.0 : r;
    return previousOutput;
}

void DiffuserLine::write (float value) noexcept
{
    storeAndAdvance (*this, flushFloat (value));
}

void DiffuserLine::clear() noexcept
{
    std::fill (samples.begin(), samples.end(), 0.0f);
    writePosition = 0;
    previousRead = 0.0;
    previousOutput = 0.0;
    placeReadPosition();
}

std::array<int, DiffuserStage::lineCount> DiffuserStage::lineLengthsFor (double rate) noexcept
{
    const double r = clampedRate (rate);
    std::array<int, lineCount> lengths{};
    // A long line's delay never exceeds its period ratio at the lowest cutoff
    // (the longest, 1.619 periods of 20 Hz, is 81 ms): each holds that much,
    // within the 83 ms a feedback line may take.
    for (int i = 0; i < longLineCount; ++i)
    {
        const double longest =
            std::min (longDelayPeriods[static_cast<std::size_t> (i)] / lowestCutoffHz, longLineSeconds);
        lengths[static_cast<std::size_t> (i)] = static_cast<int> (std::ceil (longest * r)) + headroomSamples;
    }
    for (int i = 0; i < shortLineCount; ++i)
        lengths[static_cast<std::size_t> (longLineCount + i)] =
            static_cast<int> (std::ceil (shortDelayPeriods[static_cast<std::size_t> (i)] * r / lowestCutoffHz)) +
            headroomSamples;
    return lengths;
}

void DiffuserStage::setRate (double rate) noexcept
{
    sampleRate = clampedRate (rate);
    designed = false;
}

void DiffuserStage::attachLines (float* storage,
                                 const std::array<int, lineCount>& capacityLengths,
                                 const std::array<int, lineCount>& viewLengths) noexcept
{
    std::size_t offset = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        auto& line = lines[i];
        const auto capacity = static_cast<std::size_t> (std::max (capacityLengths[i], 0));
        const auto view = std::min (static_cast<std::size_t> (std::max (viewLengths[i], 0)), capacity);
        line.samples = storage != nullptr ? std::span<float> (storage + offset, view) : std::span<float>{};
        line.clear();
        offset += capacity;
    }
    dampingStates.fill (0.0);
}

void DiffuserStage::design (double cutoffHz, double resonance, double dampingAmount, double levelDb) noexcept
{
    // The channel designs on every sample: the same arguments, bit for bit, give the same design.
    const std::array<double, 4> arguments{ cutoffHz, resonance, dampingAmount, levelDb };
    if (designed && std::memcmp (arguments.data(), lastArguments.data(), sizeof (arguments)) == 0)
        return;
    lastArguments = arguments;

    const double cutoff = std::clamp (finiteOr (cutoffHz, defaultCutoffHz), lowestCutoffHz, maximumCutoffHz);
    const double r = std::clamp (finiteOr (resonance, 0.0), 0.0, 1.0);
    const double amount = std::clamp (finiteOr (dampingAmount, 0.0), 0.0, 1.0);
    const double level = std::clamp (finiteOr (levelDb, 0.0), 0.0, maximumLevelDb);
    const std::array<double, 4> inputs{ cutoff, r, amount, level };
    if (designed && inputs == cachedInputs)
        return;
    cachedInputs = inputs;
    designed = true;

    const double m = std::pow (baseFeedbackSquare, std::max (1.0 - r * r, minimumFeedbackExponent));
    diffusionGain = std::sqrt (m);
    feedbackNormalisation = (normalisationResonanceGain * r * r + normalisationBase) / std::sqrt (m + 1.0);

    outputLevel = std::pow (10.0, level / 20.0);
    drivenLevelNormaliser = std::pow (outputLevel, drivenLevelExponent);

    const double corner = std::min (openDampingHz * std::pow (dampingSpan, amount), maximumDampingShare * sampleRate);
    dampingCoefficient = std::exp (-2.0 * std::numbers::pi * corner / sampleRate);

    for (std::size_t i = 0; i < longDelayPeriods.size(); ++i)
        lines[i].setDelay (std::clamp (
            sampleRate * longDelayPeriods[i] / cutoff, minimumLongDelay, maximumLongDelayShare * sampleRate));
    for (std::size_t i = 0; i < shortDelayPeriods.size(); ++i)
        lines[longLineCount + i].setDelay (std::max (sampleRate * shortDelayPeriods[i] / cutoff, minimumShortDelay));
}

float DiffuserStage::process (float x) noexcept
{
    if (!hasLines() && !(lineMemory != nullptr && lineMemory->attachServedDiffuser()))
        return x;

    double u = drivenInput (*this, x);

    // Four all-pass lines in series diffuse the input.
    for (int i = longLineCount; i < lineCount; ++i)
    {
        auto& line = lines[static_cast<std::size_t> (i)];
        const double r = line.read();
        const auto v = static_cast<float> (clampToLine (u + allPassGain * r));
        line.write (v);
        u = r - allPassGain * static_cast<double> (v);
    }

    // Eight feedback lines: their sum is the output; damped and mixed, they are fed back.
#if defined(__SSE2__)
    const double sum = processLongLinesInPairs (*this, u);
#else
    std::array<double, longLineCount> reads;
    for (std::size_t i = 0; i < reads.size(); ++i)
        reads[i] = lines[i].read();
    const double sum =
        mixNormaliser * (reads[0] + reads[1] - reads[2] - reads[3] + reads[4] + reads[5] - reads[6] - reads[7]);

    const double c = dampingCoefficient;
    std::array<double, longLineCount> mixed;
    for (std::size_t i = 0; i < mixed.size(); ++i)
    {
        const double damped = c * dampingStates[i] + (1.0 - c) * reads[i];
        dampingStates[i] = std::abs (damped) < stateFloor ? 0.0 : damped;
        mixed[i] = dampingStates[i];
    }

    // The Walsh-Hadamard transform, its three rounds of butterflies written
    // out: the generic loop took about a third of the sample's instructions.
    const auto butterfly = [&mixed] (std::size_t k, std::size_t distance) noexcept
    {
        const double a = mixed[k];
        const double b = mixed[k + distance];
        mixed[k] = a + b;
        mixed[k + distance] = a - b;
    };
    butterfly (0, 1);
    butterfly (2, 1);
    butterfly (4, 1);
    butterfly (6, 1);
    butterfly (0, 2);
    butterfly (1, 2);
    butterfly (4, 2);
    butterfly (5, 2);
    butterfly (0, 4);
    butterfly (1, 4);
    butterfly (2, 4);
    butterfly (3, 4);

    const double feedIn = mixNormaliser * u;
    const double feedback = diffusionGain * mixNormaliser;
    for (std::size_t i = 0; i < mixed.size(); i += 2)
    {
        lines[i].write (static_cast<float> (clampToLine (feedback * mixed[i] + feedIn)));
        lines[i + 1].write (static_cast<float> (clampToLine (feedback * mixed[i + 1] + -feedIn)));
    }
#endif

    return networkOutput (*this, sum);
}

std::array<float, 2> DiffuserStage::processPair (DiffuserStage& left, DiffuserStage& right, float a, float b) noexcept
{
#if defined(__SSE2__)
    LanePair lanes{ left, right };
    const __m128d u = lanes.diffuse (_mm_set_pd (drivenInput (right, b), drivenInput (left, a)));
    alignas (16) std::array<double, 2> sums;
    _mm_store_pd (sums.data(), lanes.feedBack (u));
    return { networkOutput (left, sums[0]), networkOutput (right, sums[1]) };
#else
    return { left.process (a), right.process (b) };
#endif
}

void DiffuserStage::clear() noexcept
{
    for (auto& line : lines)
        line.clear();
    dampingStates.fill (0.0);
}

} // namespace velmor
