#include "fx/algorithms/PitchTracker.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void PitchTracker::prepare (double fs) noexcept
{
    decimation = std::max (1, static_cast<int32_t> (fs / decimatedRateHz));
    decimatedRate = fs / decimation;
    reset();
}

void PitchTracker::reset() noexcept
{
    ring.fill (0.0f);
    position = 0;
    count = 0;
    note = initialNote;
}

void PitchTracker::push (float sample, uint64_t sampleCounter) noexcept
{
    if (sampleCounter % static_cast<uint64_t> (decimation) != 0)
        return;
    ring[static_cast<std::size_t> (position)] = std::isfinite (sample) ? sample : 0.0f;
    position = (position + 1) % ringSize;
    ++count;
    if (count >= ringSize && count % estimateInterval == 0)
        estimate();
}

void PitchTracker::estimate() noexcept
{
    // recent[n] is the sample n pushes back (1 = the newest), unrolled from the ring.
    std::array<double, ringSize + 1> recent{};
    for (int n = 1; n <= ringSize; ++n)
        recent[static_cast<std::size_t> (n)] = ring[static_cast<std::size_t> ((position - n + ringSize) % ringSize)];

    double e1 = 0.0;
    for (int n = 1; n <= correlationLength; ++n)
        e1 += recent[static_cast<std::size_t> (n)] * recent[static_cast<std::size_t> (n)];

    const int lastLag = std::min (static_cast<int> (decimatedRate / lowestTrackedHz), maximumLag);
    const auto correlation = [&] (int lag)
    {
        double c = 0.0, e2 = 0.0;
        for (int n = 1; n <= correlationLength; ++n)
        {
            const double later = recent[static_cast<std::size_t> (n + lag)];
            c += recent[static_cast<std::size_t> (n)] * later;
            e2 += later * later;
        }
        return c / std::sqrt (std::max (e1 * e2, 1.0e-16));
    };

    // A period is the first peak of r above the threshold, from lag 3 up.
    // The lag below the first candidate is measured too: a slow signal
    // correlates strongly at every short lag, and only a rise from that lag
    // shows a real peak rather than the start of a falling slope.
    double beforePrevious = correlation (minimumLag - 1);
    double previous = correlation (minimumLag);
    for (int lag = minimumLag + 1; lag <= lastLag; ++lag)
    {
        const double r = correlation (lag);
        if (previous > periodicityThreshold && previous > beforePrevious && previous >= r)
        {
            const int period = lag - 1;
            note = static_cast<float> (12.0 * std::log2 (decimatedRate / (440.0 * period)) + 69.0);
            return;
        }
        beforePrevious = previous;
        previous = r;
    }
}

namespace
{
struct HarmonyScale
{
    int degreeCount;
    std::array<int, 7> degrees;
};

constexpr std::array<HarmonyScale, 6> kHarmonyScales{ {
    { 7, { 0, 2, 4, 5, 7, 9, 11 } }, // major
    { 7, { 0, 2, 3, 5, 7, 8, 10 } }, // natural minor
    { 7, { 0, 2, 3, 5, 7, 8, 11 } }, // harmonic minor
    { 7, { 0, 2, 3, 5, 7, 9, 10 } }, // dorian
    { 7, { 0, 2, 4, 5, 7, 9, 10 } }, // mixolydian
    { 5, { 0, 2, 4, 7, 9, 0, 0 } },  // major pentatonic
} };

/** Octaves searched for the nearest scale note around the root: two below
    C0 up to the eleventh, which covers every MIDI note from any root. */
constexpr int kLowestOctave = -2, kHighestOctave = 11;

int roundedOr (float x, int fallback) noexcept
{
    return std::isfinite (x) ? static_cast<int> (std::lround (std::clamp (x, -1000.0f, 1000.0f))) : fallback;
}

int floorDivide (int a, int b) noexcept
{
    const int q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
} // namespace

float harmonyIntervalSemitones (float trackedNote, float root, float scale, float steps, int voice) noexcept
{
    const auto& s = kHarmonyScales[static_cast<std::size_t> (std::clamp (roundedOr (scale, 0), 0, 5))];
    const int h = s.degreeCount;
    const int base = roundedOr (root, 0);
    const int t = roundedOr (trackedNote, static_cast<int> (PitchTracker::initialNote));

    // The nearest scale note; scanning upwards keeps the lower one of a tie.
    int degreeIndex = 0, snapped = 0, distance = -1;
    for (int o = kLowestOctave; o <= kHighestOctave; ++o)
        for (int j = 0; j < h; ++j)
        {
            const int candidate = base + 12 * o + s.degrees[static_cast<std::size_t> (j)];
            const int d = std::abs (candidate - t);
            if (distance < 0 || d < distance)
            {
                distance = d;
                degreeIndex = o * h + j;
                snapped = candidate;
            }
        }

    const int target = degreeIndex + roundedOr (steps, 0) * (voice + 1);
    const int octave = floorDivide (target, h);
    const int note = base + 12 * octave + s.degrees[static_cast<std::size_t> (target - h * octave)];
    return static_cast<float> (note - snapped);
}

} // namespace velmor
