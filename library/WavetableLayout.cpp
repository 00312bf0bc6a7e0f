/*
 * Decides how mono samples split into wavetable frames and cuts them out. Detection first accepts
 * a length that equals a known cycle size, then scores each plausible size with candidateCost and
 * keeps the cheapest, or falls back to treating the audio as a recording. A declared layout skips
 * the scoring and is only checked. Either way the result is a WavetableLayout, which
 * extractWavetableFrames turns into equally long frames. Nothing is kept between calls.
 */
#include "library/WavetableLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace velmor
{

namespace
{

constexpr float exactSizeConfidence = 0.92f;
constexpr float exactSizeScore = 0.05f;
constexpr int32_t sampledAudioFrameSize = 2048;
/** Audio up to this length is never treated as a recording. */
constexpr int64_t longestSingleCycle = 4096;
/** A candidate with several frames may leave at most this share of a frame over. */
constexpr double maximumRemainderShare = 0.12;
// The limits from here to likenessOffsetsPerFrame bound how many samples each measure reads, so
// the cost of detection does not grow with the length of the audio.
constexpr int64_t peakScanTarget = 32768;
constexpr float minimumPeak = 1.0e-5f;
constexpr int64_t edgeFrameLimit = 64;
constexpr int64_t pairFrameLimit = 32;
constexpr int64_t pairOffsetsPerFrame = 64;
constexpr int64_t likenessFrameLimit = 12;
constexpr int64_t likenessOffsetsPerFrame = 96;
constexpr double sizePreferenceWeight = 0.012;
constexpr double remainderWeight = 0.32;
constexpr double singleFramePenalty = 0.035;
constexpr double confidenceSlope = 1.65;

float scanPeak (const std::vector<float>& x) noexcept
{
    const auto d = static_cast<int64_t> (x.size());
    // Short audio is read in full; 100000 samples give a stride of 3, about 33000 reads.
    const auto stride = std::max<int64_t> (1, d / peakScanTarget);
    float peak = 0.0f;

    for (int64_t i = 0; i < d; i += stride)
        peak = std::max (peak, std::abs (x[(size_t) i]));

    // The floor keeps the divisions by peak in the cost functions defined when the audio is
    // silent.
    return std::max (peak, minimumPeak);
}

// Mean jump between the first and last sample of a frame, relative to the peak. A frame that holds
// whole cycles closes almost without a step, so a good size scores low.
double edgeCost (const std::vector<float>& x, int64_t l, int64_t g, float peak) noexcept
{
    const auto d = static_cast<int64_t> (x.size());
    double sum = 0.0;
    int64_t count = 0;

    for (int64_t i = 0; i < std::min (g, edgeFrameLimit); ++i)
    {
        const auto last = l * i + l - 1;
        if (last >= d)
            continue;

        sum += std::abs (x[(size_t) (l * i)] - x[(size_t) last]) / peak;
        ++count;
    }

    return count > 0 ? sum / (double) count : 0.0;
}

// Mean difference between neighbouring frames at equal offsets, relative to the peak. Tables
// usually change slowly from frame to frame, so a wrong size shows as a high value. A single frame
// has no neighbour and costs 0, which singleFramePenalty offsets in candidateCost.
double frameToFrameCost (const std::vector<float>& x, int64_t l, int64_t g, float peak) noexcept
{
    if (g < 2)
        return 0.0;

    const auto d = static_cast<int64_t> (x.size());
    const auto step = std::max<int64_t> (1, l / pairOffsetsPerFrame);
    double sum = 0.0;
    int64_t count = 0;

    for (int64_t j = 0; j < std::min (g - 1, pairFrameLimit); ++j)
    {
        for (int64_t k = 0; k < l && l * j + k + l < d; k += step)
        {
            sum += std::abs (x[(size_t) (l * j + k)] - x[(size_t) (l * j + k + l)]) / peak;
            ++count;
        }
    }

    return count > 0 ? sum / (double) count : 0.0;
}

struct Candidate
{
    int64_t size = 0;
    int64_t wholeFrames = 0;
    double total = std::numeric_limits<double>::max();
};

// Sums the size preference, the leftover share and the clamped signal cost; lower is better. For
// 2048 the size term is 0, for 256 it is 3 x 0.012 = 0.036. A leftover of a tenth of a frame adds
// 0.032.
double candidateCost (const std::vector<float>& x, int64_t l, float peak) noexcept
{
    const auto d = static_cast<int64_t> (x.size());
    const auto g = d / l;
    const auto m = d % l;

    // A frame that resembles itself shifted by a half or a quarter probably holds several shorter
    // cycles, so likeness raises the cost. Without this, a multiple of the true size would fit
    // just as smoothly.
    const auto halfLikeness = l >= 256 ? lagCorrelation (x, l / 2, l, g) : 0.0f;
    const auto quarterLikeness = l >= 512 ? lagCorrelation (x, l / 4, l, g) : 0.0f;

    const auto continuity = frameToFrameCost (x, l, g, peak) * 0.75 + edgeCost (x, l, g, peak) * 0.03;
    const float cost = (float) continuity + std::max (0.75f * quarterLikeness, halfLikeness) * 0.25f;

    auto total = std::abs (std::log2 ((double) l / 2048.0)) * sizePreferenceWeight +
                 (double) m / (double) l * remainderWeight + (double) std::clamp (cost, 0.0f, 1.0f);

    if (g == 1)
        total += singleFramePenalty;

    return total;
}

} // namespace

float lagCorrelation (const std::vector<float>& x, int64_t lag, int64_t frameLength, int64_t frameCount) noexcept
{
    if (lag <= 0)
        return 0.0f;

    const auto d = static_cast<int64_t> (x.size());
    const auto step = std::max<int64_t> (1, frameLength / likenessOffsetsPerFrame);
    double uu = 0.0, uv = 0.0, vv = 0.0;
    bool anyPair = false;

    for (int64_t j = 0; j < std::min (frameCount, likenessFrameLimit); ++j)
    {
        // Both samples of a pair stay inside one frame, so neighbouring frames never mix. With a
        // frame of 2048 and a lag of 1024 the step is 21, which gives 49 pairs per frame.
        for (int64_t k = 0; lag + k < frameLength && frameLength * j + lag + k < d; k += step)
        {
            const double u = x[(size_t) (frameLength * j + lag + k)];
            const double v = x[(size_t) (frameLength * j + k)];
            uu += u * u;
            uv += u * v;
            vv += v * v;
            anyPair = true;
        }
    }

    // Near-silent audio has no meaningful correlation and would divide by almost zero; it counts
    // as unlike. Opposite phase is clamped to 0 below as well.
    if (!anyPair || uu <= 1.0e-12 || vv <= 1.0e-12)
        return 0.0f;

    return std::clamp ((float) (uv / std::sqrt (uu * vv)), 0.0f, 1.0f);
}

WavetableLayout detectWavetableLayout (const std::vector<float>& x) noexcept
{
    WavetableLayout layout;
    const auto d = static_cast<int64_t> (x.size());

    if (d == 0)
        return layout;

    // Must come before the scoring: 4096 samples could also be two frames of 2048, but an exact
    // known length is taken as one cycle.
    for (const auto size : knownSingleCycleSizes)
    {
        if (d == size)
        {
            layout.frameSize = size;
            layout.confidence = exactSizeConfidence;
            layout.score = exactSizeScore;
            layout.exactFit = true;
            return layout;
        }
    }

    const auto peak = scanPeak (x);
    Candidate best;
    bool kept = false;

    for (const auto size : knownSingleCycleSizes)
    {
        const int64_t l = size;
        if (l > d)
            continue;

        const auto g = d / l;
        // A single frame may leave any remainder. For 5000 samples, 4096 stays with 904 over, 2048
        // is dropped (904 / 2048 = 0.44) and 128 stays (8 / 128 = 0.06).
        if (g > 1 && (double) (d % l) / (double) l > maximumRemainderShare)
            continue;

        const auto total = candidateCost (x, l, peak);
        // The strict comparison gives a tie to the smaller size, as the sizes ascend.
        if (!kept || total < best.total)
        {
            best = { l, g, total };
            kept = true;
        }
    }

    // One frame plus a remainder is no convincing table for longer audio. If 4096 wins for 5000
    // samples, the result is (5000 + 2047) / 2048 = 3 frames of the default size 2048, with
    // confidence left at 0.
    if ((!kept || best.wholeFrames == 1) && d > longestSingleCycle)
    {
        layout.sourceFrames = (int32_t) ((d + sampledAudioFrameSize - 1) / sampledAudioFrameSize);
        layout.frames = std::min (layout.sourceFrames, maximumBankFrames);
        layout.sampledAudio = true;
        return layout;
    }

    // Nothing is kept here only below 128 samples: 100 samples become one frame of 100 with score
    // 1 and confidence 0.
    layout.frameSize = kept ? (int32_t) std::max<int64_t> (1, best.size) : (int32_t) std::min<int64_t> (d, 2048);
    layout.sourceFrames = kept ? (int32_t) std::max<int64_t> (1, best.wholeFrames) : 1;
    layout.frames = std::min (layout.sourceFrames, maximumBankFrames);
    layout.exactFit = d % layout.frameSize == 0;
    layout.score = kept ? std::clamp ((float) best.total, 0.0f, 1.0f) : 1.0f;
    // A score of 0.2 gives 0.67; from about 0.61 upwards the confidence is 0.
    layout.confidence = std::clamp (1.0f - (float) confidenceSlope * layout.score, 0.0f, 1.0f);
    return layout;
}

// The cheap tests run first and the scan over all samples last. On failure the layout keeps its
// defaults, so callers must look at valid before using it.
DeclaredLayoutCheck
checkDeclaredLayout (const std::vector<float>& samples, int32_t frameSize, int32_t frameCount) noexcept
{
    constexpr int32_t smallestFrame = 32;
    constexpr int32_t largestFrame = 65536;

    DeclaredLayoutCheck check;
    const bool powerOfTwo = frameSize > 0 && (frameSize & (frameSize - 1)) == 0;

    if (!powerOfTwo || frameSize < smallestFrame || frameSize > largestFrame)
        return check;

    if (frameCount < 1 || frameCount > maximumBankFrames)
        return check;

    if ((int64_t) samples.size() != (int64_t) frameSize * frameCount)
        return check;

    if (!std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); }))
        return check;

    check.layout.frameSize = frameSize;
    check.layout.sourceFrames = frameCount;
    check.layout.frames = frameCount;
    check.layout.confidence = 1.0f;
    check.layout.score = 0.0f;
    check.layout.exactFit = true;
    check.layout.sampledAudio = false;
    check.valid = true;
    return check;
}

std::vector<std::vector<float>> extractWavetableFrames (const std::vector<float>& samples,
                                                        const WavetableLayout& layout)
{
    std::vector<std::vector<float>> frames;
    const auto d = static_cast<int64_t> (samples.size());

    if (d == 0 || layout.frameSize < 1 || layout.sourceFrames < 1)
        return frames;

    const int64_t size = layout.frameSize;
    const int64_t count = std::clamp (layout.frames, 1, maximumBankFrames);
    // Keeps the divisions below defined when there is only one frame.
    const int64_t spanDivisor = std::max<int64_t> (1, count - 1);

    for (int64_t i = 0; i < count; ++i)
    {
        // When there are more source frames than a bank holds, the picks are spread evenly and
        // include both ends: of 1000 frames, i = 1 takes frame 4 and i = 255 takes frame 999.
        const auto sourceFrame =
            count < layout.sourceFrames
                ? (int64_t) std::llround ((double) (layout.sourceFrames - 1) * (double) i / (double) spanDivisor)
                : i;

        // Recordings ignore sourceFrame and may overlap: 5000 samples in three frames of 2048
        // start at 0, 1476 and 2952, so the last one ends exactly at the end.
        const auto start =
            layout.sampledAudio
                ? (int64_t) std::llround ((double) std::max<int64_t> (d - size, 0) * (double) i / (double) spanDivisor)
                : size * sourceFrame;

        // A layout that reaches past the samples yields fewer frames than it names. It also
        // guarantees at least one available sample for the padding below.
        if (start >= d)
            break;

        std::vector<float> frame ((size_t) size);
        const auto available = std::min (size, d - start);
        std::copy_n (samples.begin() + start, available, frame.begin());
        // Holding the last sample avoids a sudden drop to zero in a frame that runs out of audio.
        std::fill (frame.begin() + available, frame.end(), frame[(size_t) available - 1]);

        // The window brings both ends to zero, so a slice cut at an arbitrary place loops without
        // a step. A frame of one sample is left out because size - 1 would be 0.
        if (layout.sampledAudio && size >= 2)
            for (int64_t k = 0; k < size; ++k)
                frame[(size_t) k] *=
                    (float) (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) k / (double) (size - 1)));

        frames.push_back (std::move (frame));
    }

    return frames;
}

} // namespace velmor
