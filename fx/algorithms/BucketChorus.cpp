/*
 * Delays two channels by a time that a triangle wave sweeps, and filters the delayed signal. Each
 * sample passes two DC-blocking stages, enters a circular line, is read back between samples with
 * 12 interpolated weights and runs through a low-pass cascade. Call prepare first, since it fixes
 * the line length by which attach splits the caller's storage; processSample then drives both
 * channels from one phase and one write position.
 */
#include "fx/algorithms/BucketChorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kMinRateHz = 8000.0;
constexpr double kMaxRateHz = 384000.0;
constexpr double kLineSeconds = 0.05;
constexpr int32_t kReadMargin = 8; ///< the longest delay stays this far inside the line
constexpr double kStateFloor = 1.0e-28;
constexpr double kLineBound = 32.0; ///< the bound of every value written into a line

/** The pole frequencies of the two DC-blocking stages, as 2 pi f (7.265 Hz and 14.274 Hz). */
constexpr double kFirstPoleRadians = 45.647956579448596;
constexpr double kSecondPoleRadians = 89.68731316507262;

/** The output level that makes up for the filters' loss in the pass band. */
constexpr double kOutputGain = 1.0181318978994898;

/** The low-pass cascade: corner frequency (Hz) and D = 2Q of each section, in order. */
struct LowpassDesign
{
    double frequencyHz;
    double d;
};
constexpr std::array<LowpassDesign, BucketChorus::kLowpassSections> kLowpassDesigns{ {
    { 3473.110553966372, 1.0540410673337894 },
    { 5588.477484697908, 1.488455549791323 },
    { 9924.500954618512, 3.7120158112258443 },
    { 12361.781492954728, 3.954728379961934 },
    { 8180.61276416722, 2.4265106988775003 },
} };

double clampRate (double rate) noexcept
{
    return std::isfinite (rate) ? std::clamp (rate, kMinRateHz, kMaxRateHz) : 48000.0;
}

// Sets tiny values to exact zero, so a decaying filter state ends instead of sinking into slow
// subnormal numbers.
double flushed (double v) noexcept
{
    return std::fabs (v) < kStateFloor ? 0.0 : v;
}

BucketChorus::Section lowpassSection (const LowpassDesign& design, double fs) noexcept
{
    // The cap keeps a corner below half the sample rate. At 8 kHz it is 3600 Hz, so the 3473 Hz
    // section keeps its corner and the other four move down to 3600 Hz.
    const double w = 2.0 * std::numbers::pi * std::min (0.45 * fs, design.frequencyHz) / fs;
    const double alpha = std::sin (w) / design.d;
    const double a0 = 1.0 + alpha;
    const double c = std::cos (w);
    BucketChorus::Section s;
    // With b1 twice b0 and b2, the gain at 0 Hz is exactly 1, whatever d is.
    s.b0 = s.b2 = (1.0 - c) / 2.0 / a0;
    s.b1 = (1.0 - c) / a0;
    s.a1 = -2.0 * c / a0;
    s.a2 = (1.0 - alpha) / a0;
    return s;
}

/** The triangle of a phase in cycles: -1 at whole cycles, +1 at half cycles. */
double triangleOf (double t) noexcept
{
    return 1.0 - 4.0 * std::fabs (t - std::floor (t) - 0.5);
}
} // namespace

int32_t BucketChorus::lineLengthFor (double rate) noexcept
{
    return static_cast<int32_t> (std::ceil (kLineSeconds * clampRate (rate))) + kLineMargin;
}

// Counts floats for both lines, which lie one after the other in a single block.
std::size_t BucketChorus::floatsNeeded (double rate) noexcept
{
    return 2u * static_cast<std::size_t> (lineLengthFor (rate));
}

void BucketChorus::prepare (double rate) noexcept
{
    sampleRate = clampRate (rate);
    lineLength = lineLengthFor (sampleRate);

    // The 12-point Lagrange weights for the nodes -5..6 at x = r / 512.
    table.resize (static_cast<std::size_t> ((kTableRows + 1) * kTaps));
    // One row beyond kTableRows holds the weights for x = 1, so the last interval also has an
    // upper row to blend with. Row 0 is 1 at the centre tap and 0 elsewhere.
    for (int r = 0; r <= kTableRows; ++r)
    {
        const double x = r * (1.0 / kTableRows);
        for (int j = 0; j < kTaps; ++j)
        {
            double w = 1.0;
            for (int m = 0; m < kTaps; ++m)
                if (m != j)
                    w *= (x - (m - kCentreTap)) / static_cast<double> (j - m);
            table[static_cast<std::size_t> (r * kTaps + j)] = w;
        }
    }

    for (std::size_t i = 0; i < sections.size(); ++i)
        sections[i] = lowpassSection (kLowpassDesigns[i], sampleRate);
    firstPole = std::exp (-kFirstPoleRadians / sampleRate);
    secondPole = std::exp (-kSecondPoleRadians / sampleRate);
    reset();
}

// The storage stays the caller's and must hold floatsNeeded() floats for the prepared rate. Null
// detaches the lines, after which processSample gives silence.
void BucketChorus::attach (float* storage) noexcept
{
    if (storage == nullptr)
    {
        lines = {};
        return;
    }
    lines = { storage, storage + lineLength };
    reset();
}

void BucketChorus::reset() noexcept
{
    for (float* line : lines)
        if (line != nullptr)
            std::fill (line, line + lineLength, 0.0f);
    channels = {};
    writePosition = 0;
    phase = 0.0;
    lastDelaySamples = {};
}

double BucketChorus::delayAt (double t, const BucketChorusControls& controls, int channel) const noexcept
{
    // The sum may exceed one cycle, since triangleOf uses only its fractional part. At phase 0
    // without offsets the delay is the centre minus the half depth.
    const double cycles = t + controls.startPhase + (channel == 1 ? controls.stereoPhase : 0.0);
    const double ms = triangleOf (cycles) * controls.halfDepthMs + kCentreDelayMs;
    // The max keeps the upper bound from falling below the lower one, which std::clamp requires.
    const double longest = std::max (kMinimumDelaySamples, static_cast<double> (lineLength - kReadMargin));
    return std::clamp (ms * sampleRate * 0.001, kMinimumDelaySamples, longest);
}

float BucketChorus::processChannel (int c, float input, double delay) noexcept
{
    auto& s = channels[static_cast<std::size_t> (c)];
    const double x = std::isfinite (input) ? static_cast<double> (input) : 0.0;

    // A constant input makes the difference 0, so the output decays by the pole alone. The factor
    // (pole + 1) / 2 sets the gain at half the sample rate to 1.
    s.firstOutput = flushed ((x - s.previousInput) * (firstPole + 1.0) * 0.5 + firstPole * s.firstOutput);
    s.previousInput = x;
    s.secondOutput =
        flushed ((s.firstOutput - s.previousFirst) * (secondPole + 1.0) * 0.5 + secondPole * s.secondOutput);
    s.previousFirst = s.firstOutput;

    float* const line = lines[static_cast<std::size_t> (c)];
    line[writePosition] = static_cast<float> (std::clamp (s.secondOutput, -kLineBound, kLineBound));

    // Delay 0 is the sample just written; the taps read the delays E - 5 .. E + 6.
    const auto whole = static_cast<int32_t> (delay);
    // With 512 rows, a delay of 100.25 gives whole 100, g 128 and q 0, so row 128 is used
    // unblended.
    const double g = (delay - whole) * kTableRows;
    const int row = std::min (static_cast<int> (g), kTableRows - 1);
    const double q = g - row;
    const double* lower = table.data() + row * kTaps;
    const double* upper = lower + kTaps;
    // Starts at the newest tap and walks back in time: a whole delay of 100 reads the delays 95 to
    // 106. The longest delay, lineLength - 8, puts the oldest tap at lineLength - 2, so a single
    // wrap is enough.
    int32_t read = writePosition - (whole - kCentreTap);
    if (read < 0)
        read += lineLength;
    double y = 0.0;
    for (int k = 0; k < kTaps; ++k)
    {
        const double w = lower[k] + (upper[k] - lower[k]) * q;
        y += w * line[read];
        if (--read < 0)
            read += lineLength;
    }

    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        const auto& f = sections[i];
        auto& z = s.lowpass[i];
        const double out = f.b0 * y + z[0];
        z[0] = f.b1 * y - f.a1 * out + z[1];
        z[1] = f.b2 * y - f.a2 * out;
        // Both states go to 0 together: flushing one alone while the other
        // rings disturbs the section every sample and its tail never ends.
        if (std::fabs (z[0]) < kStateFloor && std::fabs (z[1]) < kStateFloor)
            z = {};
        y = out;
    }
    const auto out = static_cast<float> (y * kOutputGain);
    return std::isfinite (out) ? out : 0.0f;
}

void BucketChorus::processSample (float& left, float& right, const BucketChorusControls& controls) noexcept
{
    // Without lines the output is silence and the phase stands still.
    if (lines[0] == nullptr || lines[1] == nullptr || lineLength <= 0)
    {
        left = right = 0.0f;
        return;
    }
    for (int c = 0; c < 2; ++c)
        lastDelaySamples[static_cast<std::size_t> (c)] = delayAt (phase, controls, c);
    left = processChannel (0, left, lastDelaySamples[0]);
    right = processChannel (1, right, lastDelaySamples[1]);

    // Moves only after both channels have written and read at this position.
    if (++writePosition >= lineLength)
        writePosition = 0;
    phase += controls.rateHz / sampleRate;
    // Brings the phase back into 0..1, so it keeps its precision however long the effect runs.
    phase -= std::floor (phase);
}

} // namespace velmor
