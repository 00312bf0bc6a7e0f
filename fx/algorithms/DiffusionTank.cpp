/*
 * Replaces a stereo pair with reverb alone, one sample at a time. prepare cuts a single block of
 * storage into lines, and configure then turns the settings into read delays and filter
 * coefficients limited by those line sizes, so the lines have to be attached first. processSample
 * uses these stored results: it filters and diffuses the mono input, runs each half of the tank
 * once through runHalf, and sums signed taps from both halves. Filter states, motion phases and
 * line contents carry over from sample to sample until reset.
 */
#include "fx/algorithms/DiffusionTank.h"

#include "fx/algorithms/FxSharedRoutines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kMinRateHz = 8000.0;
constexpr double kMaxRateHz = 384000.0;
// Matches the upper clamp of size in configure. Raising that clamp alone would let wholeDelay cut
// the longest delays short.
constexpr double kLargestSize = 1.9;
constexpr double kPredelaySeconds = 0.205;
constexpr int32_t kLinePadding = 32;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kStateFloor = 1.0e-30f;

// Indices into the lines, and below predelay into kLines too. Left and right entries are
// neighbours because runHalf picks its side by adding half (0 or 1) to the left index.
enum Line
{
    inputDiffuser1 = 0,
    modulatedLeft = 4,
    modulatedRight = 5,
    delay1Left = 6,
    delay1Right = 7,
    allpass2Left = 8,
    allpass2Right = 9,
    delay2Left = 10,
    delay2Right = 11,
    predelay = 12
};

struct LineDesign
{
    int length;           ///< samples at 29761 Hz
    double marginSeconds; ///< room for modulation and rounding
};

// The modulated pair has the wider margin: an offset of 32 design samples at size 1.9 adds 2.04 ms
// and the deepest motion 2 ms, together 4.04 ms of the 5 ms.
constexpr std::array<LineDesign, DiffusionTank::lineCount - 1> kLines{ {
    { 142, 0.002 },
    { 407, 0.002 },
    { 379, 0.002 },
    { 277, 0.002 },
    { 672, 0.005 },
    { 908, 0.005 },
    { 4453, 0.002 },
    { 4217, 0.002 },
    { 1800, 0.002 },
    { 2656, 0.002 },
    { 3720, 0.002 },
    { 3163, 0.002 },
} };

constexpr std::array<float, 4> kInputDiffusion{ 0.75f, 0.75f, 0.625f, 0.625f };
constexpr float kModulatedAllpassGain = 0.7f;
constexpr float kSecondAllpassGain = 0.5f;
constexpr float kOutputGain = 0.27f;

/** One output tap: a line, its design position and its sign. */
struct Tap
{
    int line;
    int position;
    float sign;
};

// Each output adds taps from the opposite half and subtracts those from its own, except that the
// opposite second allpass is subtracted as well.
constexpr std::array<Tap, 7> kLeftTaps{ {
    { delay1Right, 266, 1.0f },
    { delay1Right, 2974, 1.0f },
    { allpass2Right, 1913, -1.0f },
    { delay2Right, 1996, 1.0f },
    { delay1Left, 1990, -1.0f },
    { allpass2Left, 187, -1.0f },
    { delay2Left, 1066, -1.0f },
} };
constexpr std::array<Tap, 7> kRightTaps{ {
    { delay1Left, 353, 1.0f },
    { delay1Left, 3627, 1.0f },
    { allpass2Left, 1228, -1.0f },
    { delay2Left, 2673, 1.0f },
    { delay1Right, 2111, -1.0f },
    { allpass2Right, 335, -1.0f },
    { delay2Right, 121, -1.0f },
} };

// Sized for the largest size setting, so configure can change the size without new storage. For
// delay1Left at 48000 Hz: 4453 x 1.9 / 29761 s plus 0.002 s is 13741 whole samples, plus 32 of
// padding gives 13773.
int32_t lineCapacity (int line, double fs) noexcept
{
    if (line == predelay)
        return static_cast<int32_t> (kPredelaySeconds * fs) + kLinePadding;
    const auto& d = kLines[static_cast<std::size_t> (line)];
    return static_cast<int32_t> (fs * (d.length * kLargestSize / DiffusionTank::designRateHz + d.marginSeconds)) +
           kLinePadding;
}

// The finite test comes first because std::clamp would hand a NaN straight back.
float clampOr (float v, float low, float high, float fallback) noexcept
{
    return std::isfinite (v) ? std::clamp (v, low, high) : fallback;
}

// One subtraction is enough: the fastest motion, 5 Hz at a right rate of 2 and a sample rate of
// 8000 Hz, advances only 1/800 of a turn per sample.
double wrapPhase (double phase) noexcept
{
    return phase >= kTwoPi ? phase - kTwoPi : phase;
}
} // namespace

// For a finite rate this sums the same capacities that prepare hands out, so the two must keep the
// same clamp and the same lineCapacity.
std::size_t DiffusionTank::floatsNeeded (double rate) noexcept
{
    const double fs = std::clamp (rate, kMinRateHz, kMaxRateHz);
    std::size_t total = 0;
    for (int i = 0; i < lineCount; ++i)
        total += static_cast<std::size_t> (lineCapacity (i, fs));
    return total;
}

void DiffusionTank::prepare (double rate, float* storage) noexcept
{
    sampleRate = std::isfinite (rate) ? std::clamp (rate, kMinRateHz, kMaxRateHz) : 48000.0;
    float* cursor = storage;
    for (int i = 0; i < lineCount; ++i)
    {
        // Null storage gives every line size 0 and leaves the cursor null.
        const int32_t size = storage != nullptr ? lineCapacity (i, sampleRate) : 0;
        lines[static_cast<std::size_t> (i)].attach (cursor, size);
        if (cursor != nullptr)
            cursor += size;
    }
    // Runs after the attach loop because wholeDelay limits each delay by its line's size. Passing
    // the stored settings to themselves makes the copy inside configure a harmless
    // self-assignment.
    configure (settings);
    reset();
}

void DiffusionTank::reset() noexcept
{
    for (auto& line : lines)
        line.clear();
    dampingStates = {};
    highCutState = lowCutState = 0.0f;
    motionPhases = {};
}

void DiffusionTank::configure (DiffusionTankSettings& s) noexcept
{
    const DiffusionTankSettings d{};
    const auto twoPi = static_cast<float> (kTwoPi);
    s.predelayMs = clampOr (s.predelayMs, 0.0f, 200.0f, d.predelayMs);
    s.decay = clampOr (s.decay, 0.0f, 0.925f, d.decay);
    s.damping = clampOr (s.damping, 0.0f, 0.9995f, d.damping);
    s.highCutHz = clampOr (s.highCutHz, 100.0f, 20000.0f, d.highCutHz);
    s.lowCutHz = clampOr (s.lowCutHz, 0.0f, 10000.0f, d.lowCutHz);
    s.size = clampOr (s.size, 0.1f, 1.9f, d.size);
    s.width = clampOr (s.width, 0.0f, 1.0f, d.width);
    s.motionDepthSeconds = clampOr (s.motionDepthSeconds, 0.0f, 0.002f, d.motionDepthSeconds);
    s.motionRateHz = clampOr (s.motionRateHz, 0.0f, 5.0f, d.motionRateHz);
    s.motionOffset = clampOr (s.motionOffset, -32.0f, 32.0f, d.motionOffset);
    s.motionPhase = clampOr (s.motionPhase, 0.0f, twoPi, d.motionPhase);
    s.stereoPhase = clampOr (s.stereoPhase, 0.0f, twoPi, d.stereoPhase);
    s.rightRate = clampOr (s.rightRate, 0.5f, 2.0f, d.rightRate);
    settings = s;

    const double fs = sampleRate;
    // Has to be set before the delays below, which read it through delayFor. At 48000 Hz and size
    // 1 it is about 1.6128, so a design length of 142 becomes 229 samples.
    timeScale = fs / designRateHz * s.size;
    lowCutCoefficient = static_cast<float> (std::exp (-kTwoPi * s.lowCutHz / fs));
    // The cap keeps the cutoff below half the sample rate: at 8000 Hz a setting of 15000 Hz acts
    // as 3600 Hz.
    highCutCoefficient =
        static_cast<float> (std::exp (-kTwoPi * std::min (static_cast<double> (s.highCutHz), 0.45 * fs) / fs));

    // The predelay, the last line, is left out because processSample works out its delay from
    // milliseconds.
    for (int i = 0; i < lineCount - 1; ++i)
        lineDelays[static_cast<std::size_t> (i)] = wholeDelay (i, kLines[static_cast<std::size_t> (i)].length);
    for (int half = 0; half < 2; ++half)
    {
        const auto& design = kLines[static_cast<std::size_t> (modulatedLeft + half)];
        modulatedCentres[static_cast<std::size_t> (half)] = std::floor ((design.length + s.motionOffset) * timeScale);
    }
    for (std::size_t t = 0; t < kLeftTaps.size(); ++t)
    {
        leftTapDelays[t] = wholeDelay (kLeftTaps[t].line, kLeftTaps[t].position);
        rightTapDelays[t] = wholeDelay (kRightTaps[t].line, kRightTaps[t].position);
    }
}

// The inner max keeps the clamp's upper bound at 1 for a detached line, where size - 3 is negative
// and std::clamp would be undefined.
int32_t DiffusionTank::wholeDelay (int line, int designLength) const noexcept
{
    // The delay as a linear read of the line would take it: 1..size - 3 samples.
    const auto limit = static_cast<double> (std::max (1, lines[static_cast<std::size_t> (line)].size - 3));
    return static_cast<int32_t> (std::clamp (delayFor (designLength), 1.0, limit));
}

double DiffusionTank::delayFor (int designLength) const noexcept
{
    return std::max (1.0, std::floor (designLength * timeScale));
}

// Runs one half up to the input of its second delay, which the caller writes. Each line is read
// before it is written, so its output comes from earlier samples.
float DiffusionTank::runHalf (int half, float x, float crossFeed) noexcept
{
    const auto h = static_cast<std::size_t> (half);
    const auto& s = settings;
    const float u = x + s.decay * crossFeed;

    const double theta = motionPhases[h] + s.motionPhase + (half == 1 ? s.stereoPhase : 0.0f);
    auto& ap1 = lines[static_cast<std::size_t> (modulatedLeft + half)];
    // The read swings around the centre: at 48000 Hz with default settings, 12.96 samples either
    // side of 1083.
    const float d = ap1.readLinear (std::sin (theta) * s.motionDepthSeconds * sampleRate + modulatedCentres[h]);
    const float v = u + kModulatedAllpassGain * d;
    ap1.write (fxLineValue (v));
    const float y = d - kModulatedAllpassGain * v;

    auto& delay1 = lines[static_cast<std::size_t> (delay1Left + half)];
    const float early = delay1.read (lineDelays[static_cast<std::size_t> (delay1Left + half)]);
    delay1.write (fxLineValue (y));

    auto& damped = dampingStates[h];
    // One-pole low-pass with unity gain for steady input: damping 0 passes the signal unchanged,
    // while 0.6 keeps 60 % of the old state and takes 40 % of the new sample.
    damped = flushFxState (s.damping * damped + (1.0f - s.damping) * early, kStateFloor);

    auto& ap2 = lines[static_cast<std::size_t> (allpass2Left + half)];
    const float a = ap2.read (lineDelays[static_cast<std::size_t> (allpass2Left + half)]);
    // The gain signs are the reverse of the modulated allpass above. Both forms are allpasses only
    // while the two signs within each stay opposite.
    const float w = damped - kSecondAllpassGain * a;
    ap2.write (fxLineValue (w));
    return kSecondAllpassGain * w + a;
}

void DiffusionTank::processSample (float& left, float& right) noexcept
{
    const auto& s = settings;
    const float mono = (left + right) * 0.5f;

    auto& pre = lines[predelay];
    float x = s.predelayMs > 0.0f ? pre.readLinear (s.predelayMs * sampleRate * 0.001) : mono;
    // Written even when the predelay is 0 and the line is bypassed, so a later increase finds
    // recent input there.
    pre.write (fxLineValue (mono));

    // Subtracting the low-passed signal leaves the highs. At 0 Hz the coefficient is 1 and the
    // state could not follow the input, hence the skip.
    if (s.lowCutHz > 0.0f)
    {
        lowCutState = flushFxState (lowCutCoefficient * lowCutState + (1.0f - lowCutCoefficient) * x, kStateFloor);
        x -= lowCutState;
    }
    highCutState = flushFxState (highCutCoefficient * highCutState + (1.0f - highCutCoefficient) * x, kStateFloor);
    x = highCutState;

    for (int i = 0; i < 4; ++i)
    {
        auto& line = lines[static_cast<std::size_t> (inputDiffuser1 + i)];
        const float g = kInputDiffusion[static_cast<std::size_t> (i)];
        const float d = line.read (lineDelays[static_cast<std::size_t> (inputDiffuser1 + i)]);
        const float v = x - g * d;
        line.write (fxLineValue (v));
        x = g * v + d;
    }

    // Both ends are read before either half writes, so the two cross-feeds see the same moment and
    // the halves stay symmetric.
    const float endLeft = lines[delay2Left].read (lineDelays[delay2Left]);
    const float endRight = lines[delay2Right].read (lineDelays[delay2Right]);
    lines[delay2Left].write (fxLineValue (runHalf (0, x, endRight)));
    lines[delay2Right].write (fxLineValue (runHalf (1, x, endLeft)));

    const auto sumTaps = [this] (const std::array<Tap, 7>& taps, const std::array<int32_t, 7>& delays)
    {
        float sum = 0.0f;
        for (std::size_t t = 0; t < taps.size(); ++t)
            sum += taps[t].sign * lines[static_cast<std::size_t> (taps[t].line)].read (delays[t]);
        return kOutputGain * sum;
    };
    const float yL = sumTaps (kLeftTaps, leftTapDelays);
    const float yR = sumTaps (kRightTaps, rightTapDelays);

    // Width 0 removes the side and gives two equal outputs. With midSideLaw, width 0.5 scales the
    // side by 0.5 and the mid by 1.5; at width 1 both laws return yL and yR unchanged.
    const float side = (yL - yR) * 0.5f * s.width;
    const float mid = (yL + yR) * 0.5f * (s.midSideLaw ? 2.0f - s.width : 1.0f);
    left = mid + side;
    right = mid - side;

    const double step = kTwoPi * s.motionRateHz / sampleRate;
    motionPhases[0] = wrapPhase (motionPhases[0] + step);
    // A right rate other than 1 makes the two motions drift apart, so stereoPhase then sets only
    // their starting offset.
    motionPhases[1] = wrapPhase (motionPhases[1] + step * s.rightRate);
}

} // namespace velmor
