/*
 * Splits a stereo sample into up to three bands, follows each band's peak, lifts levels under a
 * lower threshold, cuts those over an upper one and sums the results. configure clamps the
 * settings and derives the crossover, time and gain coefficients that processSample reads, so
 * prepare, which calls it, has to run first. Filter sections and envelopes carry over from sample
 * to sample, while the meter is rebuilt on each one.
 */
#include "fx/algorithms/UpDownBands.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor
{

namespace
{
constexpr double kMinRateHz = 8000.0;
constexpr double kMaxRateHz = 384000.0;

/** The crossover's bandwidth divisor: sqrt 2 as a 32-bit float. */
constexpr double kSqrtTwoAsFloat = 1.4142135381698608;

/** The mid/high split stays at least this factor above the low/mid split. */
constexpr float kSplitSpacing = 1.05f;

/** The followers track a tenth of the band's peak. */
constexpr float kDetectorScale = 0.1f;
/** A band whose follower and input are both below this is silent. */
constexpr float kSilentLevel = 1.0e-20f;
constexpr float kLevelFloor = 1.0e-12f;
/** The parallel topology reads no level under -100 dB. */
constexpr float kParallelLevelFloorDb = -100.0f;
/** The parallel topology lifts a band by at most this much (dB). */
constexpr float kParallelMaximumLiftDb = 36.15f;
constexpr float kMinimumGainDb = -80.0f, kMaximumGainDb = 60.0f;
/** A ratio from here on acts as infinite. */
constexpr float kInfiniteRatio = 100.0f;
// Knees narrower than this take the hard branch, because the parabola divides by 2 k and the knee
// may be 0.
constexpr float kHardKneeBelowDb = 1.0e-6f;

// Section roles, as in the curve block: split 1 low and high pairs, split 2
// low and high pairs, and split 2's allpass pair for the low band.
constexpr int kLowSplit1 = 0, kHighSplit1 = 2, kLowSplit2 = 4, kHighSplit2 = 6, kAllpassLow = 8, kAllpassHigh = 10;

float clampOr (float v, float low, float high, float fallback) noexcept
{
    // An infinite value takes the fallback too, not the nearer limit.
    return std::isfinite (v) ? std::clamp (v, low, high) : fallback;
}

float inverseRatio (float r) noexcept
{
    // Needs a nonzero ratio, which configure ensures by clamping ratios to at least 0.25 (up) and
    // 0.75 (down).
    return r >= kInfiniteRatio ? 0.0f : 1.0f / r;
}

float timeCoefficient (float ms, double fs) noexcept
{
    // The gap to the target shrinks to 1/e in the given time: 2 ms at 48 kHz is 96 samples and
    // gives 0.9896 per sample. The time must be above 0.
    const auto samples = static_cast<float> (ms * fs * 0.001);
    return std::exp (-1.0f / samples);
}
} // namespace

float fxKneeCurve (float z, float k, bool hard) noexcept
{
    if (hard)
        return std::max (z, 0.0f);
    if (z <= -0.5f * k)
        return 0.0f;
    if (z >= 0.5f * k)
        return z;
    // The parabola meets both straight parts without a step. With k = 20, z = 0 gives 100 / 40 =
    // 2.5 dB and z = 10 gives 400 / 40 = 10 dB, which is z itself.
    const float t = z + 0.5f * k;
    return t * t / (2.0f * k);
}

void UpDownBands::prepare (double rate) noexcept
{
    sampleRate = std::isfinite (rate) ? std::clamp (rate, kMinRateHz, kMaxRateHz) : 48000.0;
    // NaN compares unequal to everything, so the negated equality tests in configure see a change
    // and redesign the sections for the new rate even when both frequencies are the same.
    cachedLowMidHz = cachedMidHighHz = std::numeric_limits<float>::quiet_NaN();
    configure (settings);
    reset();
}

void UpDownBands::reset() noexcept
{
    for (auto& s : sections)
        s.clear();
    envelopes = {};
    meterDb = 0.0f;
}

void UpDownBands::configure (UpDownBandsSettings& s) noexcept
{
    const UpDownBand d{};
    for (auto& b : s.bands)
    {
        b.belowDb = clampOr (b.belowDb, -80.0f, 0.0f, d.belowDb);
        b.aboveDb = clampOr (b.aboveDb, -80.0f, 0.0f, d.aboveDb);
        b.upRatio = clampOr (b.upRatio, 0.25f, 101.0f, d.upRatio);
        b.downRatio = clampOr (b.downRatio, 0.75f, 101.0f, d.downRatio);
        b.outputDb = clampOr (b.outputDb, -24.0f, 24.0f, d.outputDb);
    }
    const UpDownBandsSettings defaults{};
    s.amount = clampOr (s.amount, 0.0f, 1.0f, defaults.amount);
    s.lowMidHz = clampOr (s.lowMidHz, 30.0f, 3000.0f, defaults.lowMidHz);
    // Uses the low/mid split after its own clamp, so the order of these two lines matters: with
    // lowMidHz at 3000, a request of 300 becomes 3150.
    s.midHighHz = std::max (clampOr (s.midHighHz, 300.0f, 15000.0f, defaults.midHighHz), kSplitSpacing * s.lowMidHz);
    s.attackMs = clampOr (s.attackMs, 0.02f, 200.0f, defaults.attackMs);
    s.releaseMs = clampOr (s.releaseMs, 1.0f, 5000.0f, defaults.releaseMs);
    s.inputDb = clampOr (s.inputDb, -24.0f, 24.0f, defaults.inputDb);
    s.outputDb = clampOr (s.outputDb, -24.0f, 24.0f, defaults.outputDb);
    s.kneeDb = clampOr (s.kneeDb, 0.0f, 40.0f, defaults.kneeDb);
    settings = s;

    if (!(s.lowMidHz == cachedLowMidHz) || !(s.midHighHz == cachedMidHighHz))
    {
        cachedLowMidHz = s.lowMidHz;
        cachedMidHighHz = s.midHighHz;
        // Two identical sections in series make up each fourth-order filter.
        const auto designPair = [this] (int first, bool lowpass, float frequencyHz)
        {
            sections[static_cast<std::size_t> (first)].design (lowpass, frequencyHz, sampleRate, kSqrtTwoAsFloat);
            sections[static_cast<std::size_t> (first + 1)].design (lowpass, frequencyHz, sampleRate, kSqrtTwoAsFloat);
        };
        designPair (kLowSplit1, true, s.lowMidHz);
        designPair (kHighSplit1, false, s.lowMidHz);
        designPair (kLowSplit2, true, s.midHighHz);
        designPair (kHighSplit2, false, s.midHighHz);
        // Same designs as the split 2 pairs, but in sections of their own, because the low band
        // runs through them with its own filter state.
        designPair (kAllpassLow, true, s.midHighHz);
        designPair (kAllpassHigh, false, s.midHighHz);
    }

    attack = timeCoefficient (s.attackMs, sampleRate);
    release = timeCoefficient (s.releaseMs, sampleRate);
    // The amount scales the decibels, not the linear gain: 12 dB at amount 0.5 is 6 dB, a factor
    // of 1.995.
    inputGain = std::pow (10.0f, s.amount * s.inputDb / 20.0f);
    outputGain = std::pow (10.0f, s.amount * s.outputDb / 20.0f);
}

void UpDownBands::processSample (float& left, float& right) noexcept
{
    const auto& s = settings;
    auto* sections = this->sections.data();
    const FxStereoPair x = inputGain * FxStereoPair{ left, right };
    std::array<FxStereoPair, 3> bands{};
    FxStereoPair rest = x;
    if (s.lowBand)
    {
        bands[0] = processCrossoverPair (sections + kLowSplit1, x);
        rest = processCrossoverPair (sections + kHighSplit1, x);
        // In the cascade, mid and high together carry the phase shift of split 2. Summing the low
        // band's own low and high parts gives it the same shift; without it the bands would partly
        // cancel around split 1.
        if (s.highBand && !s.parallel)
            bands[0] = processCrossoverPair (sections + kAllpassLow, bands[0]) +
                       processCrossoverPair (sections + kAllpassHigh, bands[0]);
    }
    if (s.highBand)
    {
        bands[1] = processCrossoverPair (sections + kLowSplit2, rest);
        // In parallel the high band is cut straight from the input and so skips split 1's
        // high-pass, while the mid band still takes what split 1 leaves.
        bands[2] = processCrossoverPair (sections + kHighSplit2, s.parallel ? x : rest);
    }
    else
        bands[1] = rest;

    const bool hardKnee = s.kneeDb < kHardKneeBelowDb;
    FxStereoPair out{};
    meterDb = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // A band that is switched off keeps its envelope where it was and resumes from there when
        // switched on again.
        if ((i == 0 && !s.lowBand) || (i == 2 && !s.highBand))
            continue;
        const auto k = static_cast<std::size_t> (i);
        const FxStereoPair sample = bands[k];
        // One level for both channels gives them the same gain, so the stereo balance holds. The
        // scale of 0.1 makes a peak of 1.0 read as -20 dB, and the thresholds are compared on that
        // scale.
        const float v = kDetectorScale * std::max (std::fabs (sample[0]), std::fabs (sample[1]));
        auto& e = envelopes[k];
        const float coefficient = v > e ? attack : release;
        e = coefficient * e + (1.0f - coefficient) * v;
        // Both must be low: a loud band that stops abruptly keeps its release until the follower
        // has died away as well.
        if (v < kSilentLevel && e < kSilentLevel)
        {
            e = 0.0f;
            continue;
        }

        float level = 20.0f * std::log10 (std::max (e, kLevelFloor));
        if (s.parallel)
            level = std::max (level, kParallelLevelFloorDb);
        const auto& band = s.bands[k];
        // Above the knee a ratio of 1.5 takes off a third of the overshoot, so 12 dB over gives -4
        // dB. A ratio below 1 turns the sign and boosts instead.
        const float down =
            (inverseRatio (band.downRatio) - 1.0f) * fxKneeCurve (level - band.aboveDb, s.kneeDb, hardKnee);
        const float up = (1.0f - inverseRatio (band.upRatio)) * fxKneeCurve (band.belowDb - level, s.kneeDb, hardKnee);
        // The parallel cap applies to the lift alone, after the amount has scaled it; in the
        // cascade only the clamp below limits the lift.
        float g = s.parallel ? s.amount * (band.outputDb + down) + std::min (s.amount * up, kParallelMaximumLiftDb)
                             : s.amount * (band.outputDb + down + up);
        g = std::clamp (g, kMinimumGainDb, kMaximumGainDb);
        meterDb = std::max (meterDb, std::max (band.outputDb - g, 0.0f));
        out = out + std::pow (10.0f, g / 20.0f) * outputGain * sample;
    }
    out = zeroUnlessNormal (out);
    left = out[0];
    right = out[1];
}

} // namespace velmor
