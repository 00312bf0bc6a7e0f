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

/** Line i's interpolated read (first-order all-pass on the sample at its read cursor). */
inline double readLine (DiffuserLines& lines, std::size_t i) noexcept
{
    const double d = *lines.readSlot (i);
    const double a = lines.interpolation[i];
    const double r = a * d + lines.previousRead[i] - a * lines.previousOutput[i];
    lines.previousRead[i] = d;
    lines.previousOutput[i] = std::abs (r) < stateFloor ? 0.0 : r;
    return lines.previousOutput[i];
}

#if defined(__SSE2__)
/** The eight feedback lines of one network two at a time, lines 2k and
    2k + 1 in the two lanes: read through their interpolation, damped, mixed
    by the Walsh-Hadamard transform and written back with the diffused input
    u; the cursors stay where they are (the caller advances them). Each lane
    takes the same operations in the same order as one line at a time, so
    every value rounds alike. Returns the normalised sum of the reads. */
double processLongLinesInPairs (DiffuserStage& stage, double u) noexcept
{
    constexpr int pairCount = DiffuserStage::longLineCount / 2;
    auto& lines = stage.lines;
    const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    const __m128d floorLevel = _mm_set1_pd (stateFloor);

    __m128d reads[pairCount];
    for (int p = 0; p < pairCount; ++p)
    {
        const auto i = static_cast<std::size_t> (2 * p);
        const __m128d d =
            _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (lines.readSlot (i)), _mm_load_ss (lines.readSlot (i + 1))));
        const __m128d k = _mm_load_pd (lines.interpolation.data() + i);
        const __m128d r = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (k, d), _mm_load_pd (lines.previousRead.data() + i)),
                                      _mm_mul_pd (k, _mm_load_pd (lines.previousOutput.data() + i)));
        const __m128d kept = _mm_andnot_pd (_mm_cmplt_pd (_mm_and_pd (r, magnitudeMask), floorLevel), r);
        _mm_store_pd (lines.previousRead.data() + i, d);
        _mm_store_pd (lines.previousOutput.data() + i, kept);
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
        *lines.writeSlot (i) = values[i];
    return sum;
}

/** The four short all-pass lines of two channels' networks in the two
    lanes, the left network's values in the low lane and the right one's in
    the high lane: each lane takes the operations process takes, in the same
    order, so both round as they do one at a time. Returns both diffused
    inputs; the cursors stay where they are. */
__m128d diffuseSideBySide (DiffuserLines& left, DiffuserLines& right, __m128d u) noexcept
{
    const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    const __m128d gain = _mm_set1_pd (allPassGain);
    const __m128i exponentMask = _mm_set1_epi32 (0x7f800000);
    for (int n = 0; n < DiffuserStage::shortLineCount; ++n)
    {
        const auto i = static_cast<std::size_t> (DiffuserStage::longLineCount + n);

        // Both lines' interpolated reads (readLine).
        const __m128d d =
            _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left.readSlot (i)), _mm_load_ss (right.readSlot (i))));
        const __m128d k = _mm_set_pd (right.interpolation[i], left.interpolation[i]);
        const __m128d raw =
            _mm_sub_pd (_mm_add_pd (_mm_mul_pd (k, d), _mm_set_pd (right.previousRead[i], left.previousRead[i])),
                        _mm_mul_pd (k, _mm_set_pd (right.previousOutput[i], left.previousOutput[i])));
        const __m128d r = _mm_andnot_pd (_mm_cmplt_pd (_mm_and_pd (raw, magnitudeMask), _mm_set1_pd (stateFloor)), raw);
        _mm_storel_pd (&left.previousRead[i], d);
        _mm_storeh_pd (&right.previousRead[i], d);
        _mm_storel_pd (&left.previousOutput[i], r);
        _mm_storeh_pd (&right.previousOutput[i], r);

        // clampToLine and the float narrowing: non-finite values become 0,
        // the rest is held to the line limit; then flushFloat for the store.
        const __m128d sum = _mm_add_pd (u, _mm_mul_pd (gain, r));
        const __m128d finite =
            _mm_cmplt_pd (_mm_and_pd (sum, magnitudeMask), _mm_set1_pd (std::numeric_limits<double>::infinity()));
        const __m128 v = _mm_cvtpd_ps (
            _mm_and_pd (finite, _mm_max_pd (_mm_min_pd (sum, _mm_set1_pd (lineLimit)), _mm_set1_pd (-lineLimit))));
        const __m128i bits = _mm_castps_si128 (v);
        const __m128i exponent = _mm_and_si128 (bits, exponentMask);
        const __m128i gone =
            _mm_or_si128 (_mm_cmpeq_epi32 (exponent, _mm_setzero_si128()), _mm_cmpeq_epi32 (exponent, exponentMask));
        const __m128 stored = _mm_castsi128_ps (_mm_andnot_si128 (gone, bits));
        _mm_store_ss (left.writeSlot (i), stored);
        _mm_store_ss (right.writeSlot (i), _mm_shuffle_ps (stored, stored, 1));

        u = _mm_sub_pd (r, _mm_mul_pd (gain, _mm_cvtps_pd (v)));
    }
    return u;
}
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

DiffuserLines::DiffuserLines() noexcept
{
    interpolation.fill (1.0 / 3.0); // the coefficient of the 2-sample delay a line starts with
    previousRead.fill (0.0);
    previousOutput.fill (0.0);
    delaySamples.fill (2.0);
    readAge.fill (1);
    writeCursor.fill (nullptr);
    readCursor.fill (nullptr);
}

void DiffuserLines::setDelay (int i, double samplesBehind) noexcept
{
    const auto n = static_cast<std::size_t> (i);
    delaySamples[n] = samplesBehind;
    const double delay = std::max (samplesBehind, minimumReadDelay);
    readAge[n] = static_cast<uint64_t> (std::floor (delay - 0.5));
    const double fraction = delay - static_cast<double> (readAge[n]);
    interpolation[n] = (1.0 - fraction) / (1.0 + fraction);
    placeReadCursor (i);
}

void DiffuserLines::placeReadCursor (int i) noexcept
{
    settle();
    const auto n = static_cast<std::size_t> (i);
    const auto ring = samples[n];
    const auto size = static_cast<uint64_t> (ring.size());
    if (size == 0)
    {
        readCursor[n] = ring.data();
        return;
    }
    const uint64_t age = std::min (readAge[n], size - 1);
    const uint64_t w = writePosition (i);
    const uint64_t r = w >= age ? w - age : w + size - age;
    readCursor[n] = ring.data() + r;
    stepsToWrap = std::min (stepsToWrap, size - r);
}

void DiffuserLines::attach (int i, std::span<float> ring) noexcept
{
    // The cursors step on in the rings they point into.
    settle();
    samples[static_cast<std::size_t> (i)] = ring;
    clear (i);
}

void DiffuserLines::clear (int i) noexcept
{
    settle();
    const auto n = static_cast<std::size_t> (i);
    const auto ring = samples[n];
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeCursor[n] = ring.data();
    previousRead[n] = 0.0;
    previousOutput[n] = 0.0;
    if (!ring.empty())
        stepsToWrap = std::min (stepsToWrap, static_cast<uint64_t> (ring.size()));
    placeReadCursor (i);
}

void DiffuserLines::settle() noexcept
{
    if (stepsTaken == 0)
        return;
    for (std::size_t n = 0; n < samples.size(); ++n)
        if (!samples[n].empty())
        {
            writeCursor[n] += stepsTaken;
            readCursor[n] += stepsTaken;
        }
    stepsToWrap -= stepsTaken;
    stepsTaken = 0;
}

void DiffuserLines::wrapCursors() noexcept
{
    settle();
    uint64_t nearest = std::numeric_limits<uint64_t>::max();
    for (std::size_t n = 0; n < samples.size(); ++n)
    {
        const auto ring = samples[n];
        if (ring.empty())
            continue;
        float* const end = ring.data() + ring.size();
        if (writeCursor[n] == end)
            writeCursor[n] = ring.data();
        if (readCursor[n] == end)
            readCursor[n] = ring.data();
        nearest = std::min (
            { nearest, static_cast<uint64_t> (end - writeCursor[n]), static_cast<uint64_t> (end - readCursor[n]) });
    }
    stepsToWrap = nearest;
}

uint64_t DiffuserLines::writePosition (int i) const noexcept
{
    const auto n = static_cast<std::size_t> (i);
    return samples[n].empty() ? 0 : static_cast<uint64_t> (writeSlot (n) - samples[n].data());
}

uint64_t DiffuserLines::readPosition (int i) const noexcept
{
    const auto n = static_cast<std::size_t> (i);
    return samples[n].empty() ? 0 : static_cast<uint64_t> (readSlot (n) - samples[n].data());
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
    for (std::size_t i = 0; i < capacityLengths.size(); ++i)
    {
        const auto capacity = static_cast<std::size_t> (std::max (capacityLengths[i], 0));
        const auto view = std::min (static_cast<std::size_t> (std::max (viewLengths[i], 0)), capacity);
        lines.attach (static_cast<int> (i),
                      storage != nullptr ? std::span<float> (storage + offset, view) : std::span<float>{});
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
        lines.setDelay (static_cast<int> (i),
                        std::clamp (sampleRate * longDelayPeriods[i] / cutoff,
                                    minimumLongDelay,
                                    maximumLongDelayShare * sampleRate));
    for (std::size_t i = 0; i < shortDelayPeriods.size(); ++i)
        lines.setDelay (longLineCount + static_cast<int> (i),
                        std::max (sampleRate * shortDelayPeriods[i] / cutoff, minimumShortDelay));
}

float DiffuserStage::process (float x) noexcept
{
    if (!hasLines() && !(lineMemory != nullptr && lineMemory->attachServedDiffuser()))
        return x;

    double u = drivenInput (*this, x);

    // Four all-pass lines in series diffuse the input.
    for (std::size_t i = longLineCount; i < lineCount; ++i)
    {
        const double r = readLine (lines, i);
        const auto v = static_cast<float> (clampToLine (u + allPassGain * r));
        *lines.writeSlot (i) = flushFloat (v);
        u = r - allPassGain * static_cast<double> (v);
    }

    // Eight feedback lines: their sum is the output; damped and mixed, they are fed back.
#if defined(__SSE2__)
    const double sum = processLongLinesInPairs (*this, u);
#else
    std::array<double, longLineCount> reads;
    for (std::size_t i = 0; i < reads.size(); ++i)
        reads[i] = readLine (lines, i);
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
        *lines.writeSlot (i) = flushFloat (static_cast<float> (clampToLine (feedback * mixed[i] + feedIn)));
        *lines.writeSlot (i + 1) = flushFloat (static_cast<float> (clampToLine (feedback * mixed[i + 1] + -feedIn)));
    }
#endif

    lines.advance();
    return networkOutput (*this, sum);
}

std::array<float, 2> DiffuserStage::processPair (DiffuserStage& left, DiffuserStage& right, float a, float b) noexcept
{
#if defined(__SSE2__)
    // The short lines run in series, so the two networks share their lanes;
    // the long lines are independent, so each network takes them two at a time.
    const __m128d u =
        diffuseSideBySide (left.lines, right.lines, _mm_set_pd (drivenInput (right, b), drivenInput (left, a)));
    const double leftSum = processLongLinesInPairs (left, _mm_cvtsd_f64 (u));
    const double rightSum = processLongLinesInPairs (right, _mm_cvtsd_f64 (_mm_unpackhi_pd (u, u)));
    left.lines.advance();
    right.lines.advance();
    return { networkOutput (left, leftSum), networkOutput (right, rightSum) };
#else
    return { left.process (a), right.process (b) };
#endif
}

void DiffuserStage::clear() noexcept
{
    for (int i = 0; i < lineCount; ++i)
        lines.clear (i);
    dampingStates.fill (0.0);
}

} // namespace velmor
