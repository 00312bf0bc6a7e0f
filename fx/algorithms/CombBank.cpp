/*
 * Sums eight parallel feedback combs whose delays sit close to one cutoff period. prepare fixes
 * the rate, attach then sizes the ring buffers from that rate, and configure turns the controls
 * into the delays, gains and feedbacks that process uses, so they must run in that order. The
 * combs share one write index, one written count and one mask, while each keeps its own buffer and
 * colour states.
 */
#include "fx/algorithms/CombBank.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace velmor
{

namespace
{
constexpr double kMinRate = 8000.0;
constexpr double kMaxRate = 384000.0;
// Sits just above the largest ratio in kTuning (1.1736), so the longest delay at the lowest cutoff
// still fits: 6891 samples in a buffer of 8192 at 48 kHz.
constexpr double kLongestRatio = 1.18;
constexpr int32_t kBufferRoom = 4;
constexpr int32_t kShortestDelay = 2;
constexpr float kColourPole = 0.99f;
/** Loop samples below this magnitude are written as 0, so tails end in exact silence. */
constexpr float kLoopFloor = 1.0e-25f;
constexpr float kStateFloor = 1.0e-25f;

float clamp01 (float x) noexcept
{
    return std::clamp (std::isfinite (x) ? x : 0.0f, 0.0f, 1.0f);
}

/** The level-evening gain of a comb of delay d (0..0.25). */
float combGain (int32_t d) noexcept
{
    // Delays up to 5 come out negative and are clamped to 0, so those combs are silent; a delay of
    // 6 gives about 0.075 and 40 about 0.24.
    const double u = static_cast<double> (d) - 0.90904645;
    return static_cast<float> (std::clamp (0.2501007 - 0.34274035 / u - 2.78575756 / (u * u), 0.0, 0.25));
}

/** The feedback of a comb of delay d at resonance r (0..0.999). */
float combFeedback (int32_t d, float r) noexcept
{
    // The curve exceeds 1 at some delays (about 1.014 at 40), so the clamp keeps the factor below
    // 1 even at full resonance.
    const double u = static_cast<double> (d) - 3.75446367;
    return static_cast<float> (std::clamp ((0.71373104 / u + 0.98984802 + 5.9137737 / (u * u)) * r, 0.0, 0.999));
}
} // namespace

const std::array<CombBank::Tuning, CombBank::kCombs> CombBank::kTuning { {
    { 0.8098712446351929, 1.383261802575151 },
    { 0.8620129870129871, 1.3636363636363622 },
    { 0.9266342756183745, 1.4540636042402877 },
    { 0.983974358974359, 1.4487179487179487 },
    { 1.031798245614035, 1.5614035087719664 },
    { 1.082236842105263, 1.4473684210526863 },
    { 1.1298076923076925, 1.6153846153846037 },
    { 1.173611111111111, 1.5555555555555562 },
} };

int32_t CombBank::bufferSamplesFor (double rate) noexcept
{
    const double fs = std::clamp (std::isfinite (rate) ? rate : 48000.0, kMinRate, kMaxRate);
    const auto needed = static_cast<uint32_t> (std::ceil (fs / static_cast<double> (kMinimumCutoffHz) * kLongestRatio)) + kBufferRoom;
    return static_cast<int32_t> (std::bit_ceil (needed));
}

void CombBank::prepare (double rate) noexcept
{
    sampleRate = std::clamp (std::isfinite (rate) ? rate : 48000.0, kMinRate, kMaxRate);
    cachedCutoff = cachedResonance = cachedColour = cachedDrive = -1.0f;
}

void CombBank::attach (float* storage) noexcept
{
    // Relies on the rate set by prepare; the length is a power of two, so length - 1 wraps indices
    // as a bit mask.
    const int32_t length = bufferSamplesFor (sampleRate);
    mask = storage == nullptr ? 0 : length - 1;
    for (int i = 0; i < kCombs; ++i)
        combs[static_cast<std::size_t> (i)].buffer = storage == nullptr ? nullptr : storage + i * length;
    cachedCutoff = -1.0f; // the delays are limited by the mask
    restart();
}

void CombBank::restart() noexcept
{
    writeIndex = 0;
    written = 0;
    for (auto& c : combs)
        c.previousDelayed = c.colour1 = c.colour2 = 0.0f;
}

void CombBank::configure (float cutoffHz, float resonance, float newColour, float newDrive) noexcept
{
    const float c = std::clamp (std::isfinite (cutoffHz) ? cutoffHz : 1000.0f, kMinimumCutoffHz,
                                static_cast<float> (0.44 * sampleRate));
    const float r = clamp01 (resonance);
    const float u = clamp01 (newColour);
    const float w = clamp01 (newDrive);
    if (c == cachedCutoff && r == cachedResonance && u == cachedColour && w == cachedDrive)
        return;
    cachedCutoff = c;
    cachedResonance = r;
    cachedColour = u;
    cachedDrive = w;

    colour = u;
    drive = w;
    const float lifted = 1.0f + w;
    driveGain = lifted * lifted * lifted * lifted;
    colourCoefficients = { 1.0f - u, -kColourPole * (1.0f - u), kColourPole * (1.0f + u), kColourPole * u };

    const int32_t longest = std::max (mask, kShortestDelay);
    for (int i = 0; i < kCombs; ++i)
    {
        auto& comb = combs[static_cast<std::size_t> (i)];
        const auto& t = kTuning[static_cast<std::size_t> (i)];
        // At 48 kHz and 1000 Hz the period is 48 samples: the first comb gets floor(48 x 0.80987 +
        // 1.38326) = 40, the last 57.
        const auto d = static_cast<int32_t> (std::floor (sampleRate / c * t.ratio + t.offset));
        comb.delay = std::min (std::max (d, kShortestDelay), longest);
        comb.gain = combGain (comb.delay);
        comb.feedback = combFeedback (comb.delay, r);
    }
}

float CombBank::process (float x) noexcept
{
    if (mask <= 0)
        return 0.0f;
    if (drive > 0.0f)
        x = 3.0f * std::tanh (driveGain * x / 3.0f);

    const auto& k = colourCoefficients;
    float sum = 0.0f;
    for (auto& comb : combs)
    {
        // Slots not written since restart may hold old samples, so they count as 0: with a delay
        // of 3, three calls give 0 and the fourth reads the first sample.
        const float y = written < comb.delay ? 0.0f : comb.buffer[(writeIndex - comb.delay) & mask];
        float e = y;
        if (colour > 0.0f)
        {
            e = k[0] * y + k[1] * comb.previousDelayed + k[2] * comb.colour1 - k[3] * comb.colour2;
            comb.colour2 = comb.colour1;
            comb.colour1 = std::fabs (e) < kStateFloor ? 0.0f : e;
        }
        comb.previousDelayed = y;
        float v = e * comb.feedback + x;
        // The finite test must come before the clamp, which would let a NaN through to circulate
        // in the loop.
        if (!std::isfinite (v) || std::fabs (v) < kLoopFloor)
            v = 0.0f;
        comb.buffer[writeIndex] = std::clamp (v, -kWriteLimit, kWriteLimit);
        sum += y * comb.gain;
    }
    writeIndex = (writeIndex + 1) & mask;
    // Stops at mask, the longest delay configure allows, so the count cannot overflow yet still
    // reaches every delay.
    written = std::min (mask, written + 1);
    return std::isfinite (sum) ? sum : 0.0f;
}

} // namespace velmor
