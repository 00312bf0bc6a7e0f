/*
 * Turns frequencies, table positions, sample positions and control values into the rows, samples
 * and gains that the renderers use. A wavetable read goes in two steps: bandLevelForFrequency
 * picks a level and locateBankFrames picks two rows and a blend fraction, which the inline readers
 * in the header then interpolate at a phase. The remaining functions are independent shaping laws.
 * The only shared state is a sine table that is never written after its construction; the feedback
 * ring belongs to its caller.
 */
#include "engine/sources/SourceReaders.h"

#include "engine/sources/DriftPhaseStep.h"
#include "engine/sources/TableRead.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace velmor
{

namespace
{

constexpr int tableSteps = WavetableFrame::length;
constexpr int highestBandLevel = WavetableFrame::levelCount - 1;
/** Harmonics are kept below 48 % of the rate. */
constexpr double bandLimitFraction = 0.48;
constexpr double levelFloor = 1.0e-6;

std::array<float, tableSteps + 1> makeSineTable() noexcept
{
    // The extra last entry repeats the start of the cycle, so interpolating from the last step can
    // read i + 1 without wrapping.
    std::array<float, tableSteps + 1> table{};
    for (int i = 0; i <= tableSteps; ++i)
        table[static_cast<size_t> (i)] = static_cast<float> (std::sin (2.0 * std::numbers::pi * i / tableSteps));
    return table;
}

const std::array<float, tableSteps + 1> sineValues = makeSineTable();

} // namespace

int32_t bandLevelForFrequency (double hz, double sampleRate) noexcept
{
    // The sign is dropped because a negative frequency needs the same band limit. The negated
    // comparisons below also catch NaN.
    const double f = std::abs (hz);
    if (!(f > 0.0) || !(sampleRate > 0.0))
        return 0;

    const double harmonics = std::trunc (bandLimitFraction * sampleRate / f);
    // Returning here keeps a huge quotient, from a frequency near 0, out of the integer cast.
    if (harmonics >= static_cast<double> (1 << highestBandLevel))
        return highestBandLevel;

    // bit_width - 1 is the floor of log2. At 48000 Hz a 1000 Hz tone gives trunc(23.04) = 23, so
    // level 4 (16 harmonics).
    const auto n = static_cast<uint32_t> (std::max (1.0, harmonics));
    return static_cast<int32_t> (std::bit_width (n)) - 1;
}

FrameSelection locateBankFrames (const WavetableBank& bank, int level, float position) noexcept
{
    FrameSelection s;
    s.bandLevel = std::clamp (level, 0, highestBandLevel);
    s.frameCount = bank.frameCount();

    // The rows stay at their defaults here; readers must test frameCount before using them.
    if (s.frameCount < 1)
        return s;

    if (s.frameCount < 2)
    {
        s.lowerRow = s.upperRow = bank.row (0, s.bandLevel);
        return s;
    }

    const int n = s.frameCount - 1;
    // NaN is replaced first, since clamp would pass it on to the integer cast.
    const float p = std::clamp (std::isnan (position) ? 0.0f : position, 0.0f, 1.0f);
    const float x = static_cast<float> (n) * p;
    // With 5 frames, position 0.6 gives x = 2.4: frames 2 and 3, fraction 0.4. Position 1 gives
    // frame 4 twice with fraction 0.
    const int k = std::clamp (static_cast<int> (x), 0, n);
    s.lowerFrame = k;
    s.upperFrame = std::min (k + 1, n);
    s.fraction = x - static_cast<float> (k);
    s.lowerRow = bank.row (s.lowerFrame, s.bandLevel);
    s.upperRow = bank.row (s.upperFrame, s.bandLevel);
    return s;
}

float readBankFrameInterpolated (const WavetableBank& bank, int level, double phase, float position) noexcept
{
    return readBankFrame (bank, locateBankFrames (bank, level, position), phase);
}

const float* sineTable() noexcept
{
    return sineValues.data();
}

float lookupSine (double phase) noexcept
{
    return readTableRow (sineValues.data(), phase);
}

float readSampleFrame (const SampleSourceData& data, int channel, double position, int limit) noexcept
{
    const auto& row = data.channels[static_cast<size_t> (std::clamp (channel, 0, 1))];
    const int n = static_cast<int> (row.size());
    const int c = (limit < 1 || limit >= n) ? n : limit;

    // Also rejects NaN and, with c = 0, an empty channel.
    if (!(position >= 0.0 && position < static_cast<double> (c)))
        return 0.0f;

    const int i = static_cast<int> (position);
    const float a = row[static_cast<size_t> (i)];
    // The neighbour stops at c - 1, so the last sample is held: with c = 4, position 3.5 returns
    // sample 3.
    const float b = row[static_cast<size_t> (std::min (i + 1, c - 1))];
    return a + (b - a) * static_cast<float> (position - i);
}

float quantizeToScale (float semitones, int32_t mask) noexcept
{
    constexpr int32_t pitchClassBits = 0xfff;
    if ((mask & pitchClassBits) == 0 || !std::isfinite (semitones))
        return semitones;

    const float x = std::clamp (semitones, -2400.0f, 2400.0f);
    const int b = static_cast<int> (std::floor (x));
    float best = x;
    float bestDistance = std::numeric_limits<float>::infinity();

    // An octave each way meets every pitch class, so a non-empty mask always yields a match.
    for (int n = b - 12; n <= b + 12; ++n)
    {
        // The second modulo makes negative semitones positive: -1 becomes 11.
        const int pitchClass = ((n % 12) + 12) % 12;
        if ((mask & (1 << pitchClass)) == 0)
            continue;

        const float distance = std::abs (x - static_cast<float> (n));
        // Strict comparison in ascending order gives ties to the lower note: with only 0 and 4
        // allowed, 2.0 becomes 0.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = static_cast<float> (n);
        }
    }

    return best;
}

// Each trait uses its own salt, so one seed gives four differing values, and the same seed always
// repeats them.
UnitRandomTraits::UnitRandomTraits (uint32_t seed) noexcept
    : trait1 (hashUnitInterval (seed, 0x68e31da4u))
    , trait2 (hashUnitInterval (seed, 0xb5297a4du))
    , trait3 (0.35 + 0.15 * hashUnitInterval (seed, 0x1b56c4e9u))
    , trait4 (0.20 + 0.10 * hashUnitInterval (seed, 0x7f4a7c15u))
{
}

float safeRatio (float a, float b) noexcept
{
    if (!std::isfinite (a) || !std::isfinite (b))
        return 0.0f;

    // For example, a = 0.25 and b = 0.1 give (0.5 + 0.1)^2 = 0.36.
    const float r = std::clamp (std::sqrt (std::clamp (a, 0.0f, 1.0f)) + b, 0.0f, 1.0f);
    return r * r;
}

double percentToGain (double percent, double curve, double rangeDb) noexcept
{
    if (percent < 0.0)
        return 1.0;
    // The formula would give -70 dB at 0 %, not silence. It also needs a non-zero curve, or it
    // divides by zero.
    if (percent == 0.0)
        return 0.0;

    const double p = std::clamp (percent / 100.0, 0.0, 1.0);
    return std::pow (10.0, (std::expm1 (curve * p) / std::expm1 (curve) * rangeDb - 70.0) / 20.0);
}

double levelLawA (double x) noexcept
{
    if (!(x > levelFloor))
        return 0.0;
    // The negative exponent makes the decibels rise fastest at the bottom: x = 0.5 gives about
    // -22.5 dB.
    return std::pow (10.0, (70.0 * std::expm1 (-1.5 * x) / std::expm1 (-1.5) - 70.0) / 20.0);
}

double levelLawB (double x) noexcept
{
    if (!(x > levelFloor))
        return 0.0;
    return std::pow (10.0, (82.0 * std::expm1 (-2.0 * x) / std::expm1 (-2.0) - 70.0) / 20.0);
}

float driftCurve (double phaseA, double phaseB, double phaseC, double phaseD, float amount) noexcept
{
    return driftCurveOn (sineValues.data(), phaseA, phaseB, phaseC, phaseD, amount);
}

double sCurve (double x, double amount) noexcept
{
    /** 1 - e^-18: makes the curve reach exactly 0.5 at the midpoint. */
    constexpr double midpointNormaliser = 0.9999999847700203;
    const double c = std::clamp (x, 0.0, 1.0);
    // Distance to the nearer end; the upper half mirrors the lower. The curve is steep at both
    // ends and almost flat around 0.5: at full amount 0.05 maps to about 0.417 and 0.25 to 0.4999.
    const double m = std::min (c, 1.0 - c);
    const double d = (1.0 - std::exp (-36.0 * m)) * 0.5 / midpointNormaliser;
    const double s = c < 0.5 ? d : 1.0 - d;
    return c + (s - c) * std::clamp (amount, 0.0, 1.0);
}

double pulseWindow (double position, double centre, double width, bool rounded) noexcept
{
    static constexpr std::array<double, 13> coefficients{ 0.34578380673,     -0.0863561072191,   -0.463480021159,
                                                          0.137010625737,    0.116900620228,     -0.0557786490126,
                                                          0.00236792848032,  0.00477511893389,   -0.00169584148734,
                                                          0.000121434644708, 0.0000449493835009, -0.000176233738295,
                                                          0.0000439405488108 };
    const double w = std::max (width, 1.0);
    const double h = w * 0.5;

    if (rounded)
    {
        // Whole-sample edges: centre 10 and width 5 cover positions 8 to 12.
        if (position < std::round (centre - h) || position >= std::round (centre + h))
            return 0.0;
    }
    else if (position - centre < -h || position - centre >= h)
        return 0.0;

    // Rounding can move an edge by up to half a sample; dividing by w + 1 still keeps x within
    // -1..1, where the series is valid.
    const double x = 2.0 * (position - centre) / (w + 1.0);
    double b1 = 0.0;
    double b2 = 0.0;

    // Clenshaw recurrence, from the highest coefficient down to 1; coefficient 0 is added at the
    // end.
    for (size_t k = coefficients.size() - 1; k >= 1; --k)
    {
        const double b0 = coefficients[k] + 2.0 * x * b1 - b2;
        b2 = b1;
        b1 = b0;
    }

    return std::clamp (coefficients[0] + x * b1 - b2, 0.0, 1.0);
}

double limitedDbGain (double scale, double base, double index, double amount, double decibels) noexcept
{
    /** ln(10) / 20: decibels to the natural exponent. */
    constexpr double decibelsToExponent = 0.11512925464970228;
    // Without a boost, base is returned as it is, even above the limit.
    if (amount <= 0.0 || decibels == 0.0)
        return base;

    // The limit stays 1 for index 1 and falls to about 0.56 at index 10.
    const double limit = std::min (1.122018454 * std::pow (index, -0.3), 1.0);
    return std::clamp (base + scale * std::expm1 (amount * decibels * decibelsToExponent), 0.0, limit);
}

void pushFeedbackSample (FeedbackRing& ring, float value) noexcept
{
    // A non-finite value becomes 0 so that it cannot circulate in the feedback path.
    ring.values[ring.index] = std::isfinite (value) ? std::clamp (value, -8.0f, 8.0f) : 0.0f;
    // Afterwards index points at the oldest value, so read before pushing. A delay above 2 would
    // overrun the ring.
    ring.index = (ring.index + 1) % std::max (ring.delay, 1);
}

} // namespace velmor
