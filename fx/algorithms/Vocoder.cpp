#include "fx/algorithms/Vocoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
using namespace vocoderControl;

namespace
{

constexpr double kMinRateHz = 8000.0;
constexpr float kUnsetControl = -1.0e20f; ///< no control vector matches it

/** The band layout ends just below the Nyquist frequency: 0.455 x rate. */
constexpr double kTopShare = 0.455;
/** The lowest band edge stays at least this ratio below the top. */
constexpr double kMinSpanRatio = 1.05;
constexpr double kLowestBoundHz = 20.0;
/** ln 2 / 2: with it, k = 2 sinh (ln 2 / 2 x octaves) is 1/Q of a band that many octaves wide. */
constexpr double kHalfLn2 = 0.34657359027997264;
constexpr double kMinDamping = 0.025, kMaxDamping = 2.0;
constexpr double kMinBandwidthFactor = 0.1, kMaxBandwidthFactor = 4.0;

/** Output gain 0.82 / bandwidth factor (at least 0.3), at most 2: wider
    bands overlap more and sum louder. */
constexpr float kOutputGainNumerator = 0.82f;
constexpr float kOutputGainFloor = 0.3f;
constexpr float kMaxOutputGain = 2.0f;
/** FREQUENCY TILT 100 % moves the top band towards x4 and the bottom towards x1/4. */
constexpr double kTiltOctavesPerPercent = 0.04;

constexpr double kModernAttackMs = 1.0, kVintageAttackMs = 4.0;
constexpr double kLevelMs = 14.0;
constexpr double kMinDecayMs = 0.1;
constexpr double kSibilanceHz = 4200.0;
constexpr double kMaxSibilanceShare = 0.45; ///< of the rate: the corner stays below the Nyquist frequency

/** GATE 0 % is off; just above 0 it opens at -80 dB and at 100 % at -8 dB. */
constexpr float kGateFloorDb = -80.0f, kGateDbPerPercent = 0.72f;

/** The divisors of the band amount: the carrier band's level with CARRIER
    ENHANCE on, else the carrier channel's whole level. */
constexpr float kCarrierLevelFloor = 0.012f, kInputLevelFloor = 0.04f;
constexpr float kMaxAmount = 18.0f;

/** States below this are flushed, so a silent vocoder settles at exact 0;
    the band states are checked every 16 samples, which keeps the check out of
    the per-band work. */
constexpr double kStateFloor = 1.0e-30;
constexpr int kFlushInterval = 16;

/** The modes: 0 "Modern", 1 "Vintage" (slower attack), 2 "Dirty" (shaped carrier bands). */
constexpr int kVintageMode = 1;
constexpr int kDirtyMode = 2;

float oneStepCoefficient (double milliseconds, double fs) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1000.0 / (milliseconds * fs)));
}

/** Rounds halves away from zero; a non-finite value gives `fallback`. */
int roundedOr (float v, int fallback) noexcept
{
    return std::isfinite (v) ? static_cast<int> (std::lround (v)) : fallback;
}

float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

double flushState (double s) noexcept
{
    return std::fabs (s) < kStateFloor ? 0.0 : s;
}

VocoderBand::Filter designFilter (double centreHz, double fs, double k) noexcept
{
    const double g = std::tan (std::numbers::pi * centreHz / fs);
    VocoderBand::Filter f;
    f.a1 = 1.0 / (1.0 + g * (g + k));
    f.a2 = g * f.a1;
    f.a3 = g * f.a2;
    f.k = k;
    return f;
}

/** One trapezoidal state-variable step; returns the band-pass output times k
    (unity gain at the centre). The states are flushed by flushQuietStates. */
float bandPass (const VocoderBand::Filter& f, double& s1, double& s2, float x) noexcept
{
    const double e = x - s2;
    const double bp = f.a1 * s1 + f.a2 * e;
    const double lp = s2 + f.a2 * s1 + f.a3 * e;
    s1 = 2.0 * bp - s1;
    s2 = 2.0 * lp - s2;
    return static_cast<float> (f.k * bp);
}

} // namespace

void VocoderFx::setSampleRate (double rate) noexcept
{
    sampleRate = std::isfinite (rate) ? std::max (rate, kMinRateHz) : kMinRateHz;
}

void VocoderFx::prepare() noexcept
{
    clearBands();
    inputLevel = {};
    sibilanceState = {};
    storedControls.fill (kUnsetControl);
    mode = -1;
}

void VocoderFx::clearBands() noexcept
{
    bandRecords.fill (VocoderBand{});
    samplesSinceFlush = 0;
}

void VocoderFx::flushQuietStates() noexcept
{
    samplesSinceFlush = 0;
    for (int j = 0; j < bandCount; ++j)
    {
        auto& band = bandRecords[static_cast<std::size_t> (j)];
        for (auto* states : { &band.modulatorStates, &band.carrierStates })
            for (auto& state : *states)
                state = flushState (state);
        for (auto* levels : { &band.envelope, &band.carrierLevel })
            for (auto& level : *levels)
                level = static_cast<float> (flushState (level));
    }
}

void VocoderFx::configure (const std::array<float, kControlCount>& v, int newMode) noexcept
{
    if (newMode == mode && v == storedControls)
        return;

    const int count = 4 * std::clamp (roundedOr (v[bands] * 0.25f, 5), 1, kMaxBands / 4);
    const auto changed = [&] (int c) noexcept
    { return !(v[static_cast<std::size_t> (c)] == storedControls[static_cast<std::size_t> (c)]); };
    const bool redesign = changed (bandwidth) || changed (formant) || changed (frequencyTilt) || changed (lowBound) ||
                          changed (highBound) || count != bandCount || newMode != mode;
    if (count != bandCount)
        clearBands();
    bandCount = count;
    mode = newMode;

    const double fs = sampleRate;
    release = oneStepCoefficient (std::max (static_cast<double> (finiteOr (v[decay], 100.0f)), kMinDecayMs), fs);
    attack = oneStepCoefficient (mode == kVintageMode ? kVintageAttackMs : kModernAttackMs, fs);
    levelCoefficient = oneStepCoefficient (kLevelMs, fs);
    // A trapezoidal one-pole: its low-pass falls to nothing at the Nyquist
    // frequency, so the high-passed modulator reaches unity well above the corner.
    const double g = std::tan (std::numbers::pi * std::min (kSibilanceHz, kMaxSibilanceShare * fs) / fs);
    sibilanceCoefficient = static_cast<float> (g / (1.0 + g));
    const float gatePercent = finiteOr (v[gate], 0.0f);
    gateThreshold =
        gatePercent <= 0.0f ? 0.0f : std::pow (10.0f, (kGateDbPerPercent * gatePercent + kGateFloorDb) / 20.0f);
    sibilanceGain = finiteOr (v[sibilance], 0.0f) * 0.01f;
    carrierEnhanceOn = finiteOr (v[carrierEnhance], 1.0f) >= 0.5f;
    modulatorSource = std::clamp (roundedOr (v[modulator], 0), 0, 2);
    storedControls = v;

    if (redesign)
        designBands();
}

void VocoderFx::designBands() noexcept
{
    const auto& v = storedControls;
    const double fs = sampleRate;
    const double top = kTopShare * fs;
    const double lowBoundHz = finiteOr (v[lowBound], 20.0f);
    const double highBoundHz = finiteOr (v[highBound], 20000.0f);
    const double low = lowBoundHz > top / kMinSpanRatio ? top / kMinSpanRatio : std::max (kLowestBoundHz, lowBoundHz);
    const double high = highBoundHz > top ? top : std::max (kMinSpanRatio * low, highBoundHz);
    const double octavesPerBand = std::log2 (high / low) / bandCount;
    const double width = finiteOr (v[bandwidth], 100.0f) * 0.01;
    const double damping = std::clamp (
        2.0 * std::sinh (kHalfLn2 * octavesPerBand * std::clamp (width, kMinBandwidthFactor, kMaxBandwidthFactor)),
        kMinDamping,
        kMaxDamping);
    const double ratio = std::exp2 (finiteOr (v[formant], 0.0f) / 12.0);
    const double tilt = finiteOr (v[frequencyTilt], 0.0f);
    outputGain =
        std::min (kOutputGainNumerator / std::max (static_cast<float> (width), kOutputGainFloor), kMaxOutputGain);

    for (int j = 0; j < bandCount; ++j)
    {
        auto& band = bandRecords[static_cast<std::size_t> (j)];
        const double position = (j + 0.5) / bandCount;
        const double centreHz = low * std::exp2 ((j + 0.5) * octavesPerBand);
        const double carrierHz = centreHz * ratio;
        band.modulatorFilter = designFilter (centreHz, fs, damping);
        band.carrierFilter = designFilter (std::min (top, carrierHz), fs, damping);
        band.gain =
            carrierHz > top ? 0.0f : static_cast<float> (std::exp2 (tilt * (position - 0.5) * kTiltOctavesPerPercent));
    }
}

void VocoderFx::processSample (float& left, float& right, const std::array<float, 4>& side) noexcept
{
    const std::array<float, 2> carrier{ left, right };
    std::array<float, 2> modulatorIn = carrier;
    if (modulatorSource > 0)
        modulatorIn = { side[static_cast<std::size_t> (2 * modulatorSource - 2)],
                        side[static_cast<std::size_t> (2 * modulatorSource - 1)] };

    std::array<float, 2> norm{};
    for (std::size_t c = 0; c < 2; ++c)
    {
        inputLevel[c] += (std::fabs (carrier[c]) - inputLevel[c]) * levelCoefficient;
        inputLevel[c] = static_cast<float> (flushState (inputLevel[c]));
        norm[c] = std::max (inputLevel[c], kInputLevelFloor);
    }

    std::array<float, 2> sum{};
    for (int j = 0; j < bandCount; ++j)
    {
        auto& band = bandRecords[static_cast<std::size_t> (j)];
        for (std::size_t c = 0; c < 2; ++c)
        {
            const float m = bandPass (
                band.modulatorFilter, band.modulatorStates[2 * c], band.modulatorStates[2 * c + 1], modulatorIn[c]);
            float& envelope = band.envelope[c];
            const float level = std::fabs (m);
            envelope += (level - envelope) * (level > envelope ? attack : release);

            float b =
                bandPass (band.carrierFilter, band.carrierStates[2 * c], band.carrierStates[2 * c + 1], carrier[c]);
            float& carrierLevel = band.carrierLevel[c];
            carrierLevel += (std::fabs (b) - carrierLevel) * levelCoefficient;

            const float divisor = carrierEnhanceOn ? std::max (carrierLevel, kCarrierLevelFloor) : norm[c];
            const float amount = std::min (std::max (envelope - gateThreshold, 0.0f) / divisor, kMaxAmount);
            if (mode == kDirtyMode)
                b = b / (2.0f * std::fabs (b) + 1.0f);
            sum[c] += band.gain * b * amount;
        }
    }

    if (++samplesSinceFlush >= kFlushInterval)
        flushQuietStates();

    float* out[2] = { &left, &right };
    for (std::size_t c = 0; c < 2; ++c)
    {
        // Trapezoidal one-pole low-pass of the modulator; the sibilance is what lies above it.
        float& s = sibilanceState[c];
        const float v = (modulatorIn[c] - s) * sibilanceCoefficient;
        const float low = v + s;
        s = static_cast<float> (flushState (low + v));
        *out[c] = (modulatorIn[c] - low) * sibilanceGain + sum[c] * outputGain;
    }
}

} // namespace velmor
