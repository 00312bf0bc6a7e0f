/*
 * Shifts a stereo signal by up to an octave either way by writing it into a circular history and
 * reading it back through two or four overlapping grains whose delays slide. The caller provides
 * the storage, sized for the same rate, and must keep it alive while the shifter runs. Each sample
 * is filtered and written first, then read by the grains, and only then do the phase and the write
 * position advance. When a grain wraps, a correlation search moves its new start to where the
 * waveform matches its neighbour.
 */
#include "fx/algorithms/GranularPitchShifter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kMinRateHz = 8000.0;
constexpr double kMaxRateHz = 384000.0;
constexpr double kDefaultRateHz = 48000.0;
// Covers the longest read: a 0.1 s grain, 0.025 s of base delay and up to 0.025 s of alignment
// offset, plus a few samples.
constexpr double kHistorySeconds = 0.175;
constexpr int kHistoryPadding = 16;
constexpr int kPrefilterInterval = 32;
constexpr double kPrefilterCornerFraction = 0.43; ///< of fs, divided by the ratio when shifting up
constexpr float kUnshiftedBelowSemitones = 0.001f;
constexpr float kFullMixSemitones = 0.05f;
constexpr double kBaseDelaySeconds = 0.025;
constexpr double kBaseDelayPadding = 4.0;
constexpr double kSearchSeconds = 0.025;
constexpr int kReferenceLength = 24;

float bounded (float x) noexcept
{
    // Non-finite values become 0, so they can't lodge in the recursive prefilter states or the
    // history.
    return std::isfinite (x) ? std::clamp (x, -32.0f, 32.0f) : 0.0f;
}

double fraction (double x) noexcept
{
    return x - std::floor (x);
}
} // namespace

namespace
{
double clampedRate (double fs) noexcept
{
    return std::isfinite (fs) ? std::clamp (fs, kMinRateHz, kMaxRateHz) : kDefaultRateHz;
}

int32_t historyLength (double fs) noexcept
{
    // Clamping here gives the size query and the preparation the same length, whether they pass a
    // raw or a clamped rate.
    return static_cast<int32_t> (std::ceil (kHistorySeconds * clampedRate (fs))) + kHistoryPadding;
}
} // namespace

std::size_t GranularPitchShifter::floatsNeeded (double fs) noexcept
{
    return 2 * static_cast<std::size_t> (historyLength (fs));
}

void GranularPitchShifter::prepare (double fs, float* storage) noexcept
{
    sampleRate = clampedRate (fs);
    // Size 0 marks a shifter without storage; processing then returns at once and leaves the
    // signal as it came.
    historySize = storage != nullptr ? historyLength (sampleRate) : 0;
    left = storage;
    right = storage != nullptr ? storage + historySize : nullptr;
    if (storage != nullptr)
        std::fill (storage, storage + 2 * historySize, 0.0f);
    reset();
}

void GranularPitchShifter::reset() noexcept
{
    writePosition = 0;
    writtenCount = 0;
    countdown = 0;
    grainPhase = 0.0;
    ratio = 1.0;
    // Lies outside the -12..12 range, so the first processed sample computes the ratio.
    lastSemitones = 99.0f;
    prefilterCoefficient = 1.0f;
    prefilterStates = {};
    grainOffsets = {};
    lastGrainPhases = {};
}

float GranularPitchShifter::readInterpolated (int channel, double d, bool quality) const noexcept
{
    const float* x = channel == 0 ? left : right;
    const int32_t size = historySize;
    // Positions not yet written read as 0, which is why a reset need not zero the history.
    if (size == 0 || !std::isfinite (d) || d + 2.0 > writtenCount)
        return 0.0f;
    // The write position still points at the newest sample during the reads, so d = 0 is the
    // current one.
    const double position = writePosition - d + size;
    const double whole = std::floor (position);
    const auto f = static_cast<float> (position - whole);
    const auto wrap = [size] (int64_t i) { return static_cast<std::size_t> (((i % size) + size) % size); };
    const auto c = static_cast<int64_t> (whole);
    const float x0 = x[wrap (c)];
    const float x1 = x[wrap (c + 1)];
    // The cubic needs one more neighbour on each side; near the newest or oldest sample the read
    // falls back to linear.
    if (quality && d >= 2.0 && writtenCount >= d + 3.0)
    {
        const float xm = x[wrap (c - 1)];
        const float x2 = x[wrap (c + 2)];
        return x0 +
               0.5f * f * (x1 - xm + f * (2.0f * xm - 5.0f * x0 + 4.0f * x1 - x2 + f * (3.0f * (x0 - x1) + x2 - xm)));
    }
    return x0 + f * (x1 - x0);
}

// Returns the whole-sample shift of delay a at which 24 samples per channel best match those at
// delay b. The correlation is normalised, so a louder stretch gains no advantage, and both
// channels share one shift to keep the stereo image.
double GranularPitchShifter::findAlignment (double a, double b) const noexcept
{
    std::array<std::array<float, kReferenceLength>, 2> reference{};
    double energy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < kReferenceLength; ++j)
        {
            const float v = readInterpolated (c, b + j, false);
            reference[static_cast<std::size_t> (c)][static_cast<std::size_t> (j)] = v;
            energy += static_cast<double> (v) * v;
        }
    // A silent reference has nothing to match, so the grain keeps its nominal delay.
    if (energy < 1.0e-12)
        return 0.0;

    const int range = std::max (4, static_cast<int> (kSearchSeconds * sampleRate));
    const auto score = [&] (int k)
    {
        const double g = a + k;
        // Rejected candidates score -2, below any correlation. As a new best must be strictly
        // greater, the shift stays 0 if none fits.
        if (g < 3.0 || g + 27.0 > writtenCount)
            return -2.0;
        double dot = 0.0, candidateEnergy = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < kReferenceLength; ++j)
            {
                const double v = readInterpolated (c, g + j, false);
                dot += reference[static_cast<std::size_t> (c)][static_cast<std::size_t> (j)] * v;
                candidateEnergy += v * v;
            }
        return dot / std::sqrt (std::max (candidateEnergy * energy, 1.0e-24));
    };

    int best = 0;
    double bestScore = -2.0;
    const auto consider = [&] (int k)
    {
        const double s = score (k);
        if (s > bestScore)
        {
            bestScore = s;
            best = k;
        }
    };
    // Steps of 4 keep the search short: at 48000 Hz the range is 1200, so 601 candidates instead
    // of 2401.
    for (int k = -range; k <= range; k += 4)
        consider (k);
    // Copied because the second pass changes best while its bounds still depend on the coarse
    // result; 3 samples either way fill the gaps between the coarse steps.
    const int centre = best;
    for (int k = std::max (-range, centre - 3); k <= std::min (centre + 3, range); ++k)
        consider (k);
    return best;
}

void GranularPitchShifter::process (float& inLeft, float& inRight, float semitones, float mix, bool quality) noexcept
{
    if (historySize == 0)
        return;

    semitones = std::isfinite (semitones) ? std::clamp (semitones, -12.0f, 12.0f) : 0.0f;
    mix = std::isfinite (mix) ? std::clamp (mix, 0.0f, 1.0f) : 0.0f;
    const std::array<float, 2> input{ bounded (inLeft), bounded (inRight) };
    if (semitones != lastSemitones)
    {
        ratio = std::exp2 (semitones / 12.0);
        lastSemitones = semitones;
    }

    if (countdown-- <= 0)
    {
        // Shifting up raises the content by the ratio, so the corner drops by it to limit
        // aliasing. An octave up at 48000 Hz gives 10320 Hz, which lands at 20640 Hz.
        const double cornerHz = kPrefilterCornerFraction * sampleRate / std::max (ratio, 1.0);
        prefilterCoefficient = static_cast<float> (1.0 - std::exp (-2.0 * std::numbers::pi * cornerHz / sampleRate));
        countdown = kPrefilterInterval - 1;
    }

    const int32_t size = historySize;
    for (std::size_t c = 0; c < 2; ++c)
    {
        float x = input[c];
        // The filters run even when the plain input is stored, so their states are current once an
        // upward shift begins.
        for (auto& state : prefilterStates[c])
        {
            state = bounded (state + (x - state) * prefilterCoefficient);
            x = state;
        }
        (c == 0 ? left : right)[writePosition] = semitones > kUnshiftedBelowSemitones ? x : input[c];
    }
    writtenCount = std::min (writtenCount + 1, size - 1);

    const double grainLength = sampleRate * (quality ? 0.1 : 0.08);
    const int grains = quality ? 4 : 2;
    const double baseDelay = kBaseDelaySeconds * sampleRate + kBaseDelayPadding;
    // Fades the effect in over the first 0.05 semitones, so 0.025 at full mix gives half and
    // crossing zero doesn't click.
    const float m = std::min (std::fabs (semitones) / kFullMixSemitones, 1.0f) * mix;

    if (m == 0.0f)
    {
        inLeft = input[0];
        inRight = input[1];
    }
    else
    {
        // Enough written history for a search around the longest grain delay; until then grains
        // keep their old offsets.
        const double alignAfter = kBaseDelaySeconds * sampleRate + baseDelay + grainLength + 32.0;
        double sumLeft = 0.0, sumRight = 0.0;
        for (int i = 0; i < grains; ++i)
        {
            const auto g = static_cast<std::size_t> (i);
            const double p = fraction (static_cast<double> (i) / grains + grainPhase);
            // The phase moves by a tiny step per sample, so a jump above 0.5 means the grain
            // wrapped. Its window is near 0 there, which hides the change of delay.
            if (std::fabs (p - lastGrainPhases[g]) > 0.5 && writtenCount > alignAfter)
            {
                const auto next = static_cast<std::size_t> ((i + 1) % grains);
                const double pNext = fraction (static_cast<double> (next) / grains + grainPhase);
                grainOffsets[g] =
                    findAlignment (p * grainLength + baseDelay, pNext * grainLength + baseDelay + grainOffsets[next]);
            }
            lastGrainPhases[g] = p;
            const double s = std::sin (std::numbers::pi * p);
            // The squared sines of evenly spaced grains add up to grains / 2, so these weights sum
            // to 1 for two grains and for four.
            const double w = s * s * 2.0 / grains;
            const double delay = p * grainLength + baseDelay + grainOffsets[g];
            sumLeft += readInterpolated (0, delay, quality) * w;
            sumRight += readInterpolated (1, delay, quality) * w;
        }
        inLeft = bounded (static_cast<float> (input[0] + (sumLeft - input[0]) * m));
        inRight = bounded (static_cast<float> (input[1] + (sumRight - input[1]) * m));
    }

    // Each grain's delay changes by 1 - ratio per sample, so it reads at ratio times normal speed.
    // An octave up shortens the delay by 1 per sample; the fraction wraps negative phases back
    // into 0..1.
    grainPhase = fraction (grainPhase + (1.0 - ratio) / grainLength);
    if (++writePosition >= size)
        writePosition = 0;
}

} // namespace velmor
