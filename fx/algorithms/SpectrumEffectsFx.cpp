/*
 * Runs one of nine stereo processors in place on each sample and turns the slot's 32 raw values
 * into that processor's settings. configure resolves the values into curves, gains and block
 * settings, and processSample then picks the processor by the same mode. The drive, the contour
 * mixer and the fold share outputGain, so a mode written without configure would run on another
 * mode's gain. prepare has to come before attach, because it fixes the rate that sizes the storage
 * and leaves the lines detached.
 */
#include "fx/algorithms/SpectrumEffectsFx.h"

#include "fx/algorithms/ContourLevelGain.h"
#include "fx/algorithms/SlotStageRows.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
constexpr int kOversamplingQuality = 4;
constexpr int kSubSamples = 4;
// Switch rows arrive as floats; a NaN fails the >= comparison and so reads as off.
constexpr float kSwitchOn = 0.5f;

/** The drive's "OUTPUT" default: at -10.5 dB the output level is unity
    apart from the circuit's compensation. */
constexpr float kDriveOutputReferenceDb = 10.5f;

/** The bucket chorus' control defaults and bounds. */
constexpr float kChorusRateDefaultHz = 0.452f;
constexpr float kChorusDepthDefaultMs = 0.633f;
constexpr float kChorusStereoDefaultDegrees = 23.3f;

// Runs ahead of std::clamp, which hands a NaN straight through because both of its comparisons
// fail.
float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

/** Nearest integer (halves away from zero), then clamped. */
int32_t nearestIn (float v, float fallback, int32_t low, int32_t high) noexcept
{
    return std::clamp (static_cast<int32_t> (std::lround (finiteOr (v, fallback))), low, high);
}

float decibelsToGain (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}

} // namespace

std::size_t SpectrumEffectsFx::floatsNeeded (double rate) noexcept
{
    // The tank's floats come first and the chorus floats after them; attach relies on this order
    // when it offsets the chorus pointer.
    return DiffusionTank::floatsNeeded (rate) + BucketChorus::floatsNeeded (rate);
}

void SpectrumEffectsFx::prepare (double rate) noexcept
{
    // The blocks below get this stored rate, not the argument: a NaN becomes 48000 and 1000
    // becomes 8000.
    sampleRate = std::isfinite (rate) ? std::clamp (rate, 8000.0, 384000.0) : 48000.0;
    // The lines stay detached until the owner attaches storage of the new size.
    tank.prepare (sampleRate, nullptr);
    chorus.attach (nullptr);
    chorus.prepare (sampleRate);
    bands.prepare (sampleRate);
    peak.prepare (sampleRate);
    for (auto& bank : vowels)
        bank.setSampleRate (std::max (sampleRate, 1000.0));
    for (auto& filter : oversamplingFilters)
        filter.prepare (sampleRate, kOversamplingQuality);
    reset();
}

void SpectrumEffectsFx::attach (float* storage) noexcept
{
    tank.prepare (sampleRate, storage);
    // A null base must stay null, since adding the tank's size to it would give the chorus a
    // pointer that looks attached.
    chorus.attach (storage == nullptr ? nullptr : storage + DiffusionTank::floatsNeeded (sampleRate));
}

void SpectrumEffectsFx::reset() noexcept
{
    tank.reset();
    bands.reset();
    peak.reset();
    equalizer.reset();
    for (auto& filter : oversamplingFilters)
        filter.clear();
    // Zeroed together with the filters, so the first oversampled sample after a reset ramps up
    // from silence and not from an old input.
    previousInput = {};
    chorus.reset();
    for (auto& bank : vowels)
        bank.clearStates();
}

void SpectrumEffectsFx::configure (int newMode,
                                   const std::array<float, 32>& v,
                                   const SpectrumEffectsSwitches& switches) noexcept
{
    mode = std::clamp (newMode, 0, kModes - 1);
    oversampling = switches.quality;
    switch (mode)
    {
        case characteristicDrive:
            configureDrive (v);
            break;
        case fiveBandEqualizer:
        {
            std::array<float, FiveBandEq::kBandValues> values{};
            std::copy_n (v.begin(), values.size(), values.begin());
            designFiveBandEq (equalizer, sampleRate, values, v[FiveBandEq::kBandValues] / 100.0f);
            break;
        }
        case diffusionTank:
            configureTank (v, switches.midSideWidth);
            break;
        case upDownBands:
            configureBands (v, switches);
            break;
        case peakDynamics:
            peak.configure (v[0], v[1], v[2], v[3], v[4], v[5], v[6] >= kSwitchOn);
            break;
        case vowelNetwork:
            for (auto& bank : vowels)
                bank.setParameters (v[0] * 0.01f, v[1], v[2], v[3]);
            break;
        case contourMixer:
            outputGain = contourLevelGain (std::clamp (finiteOr (v[0] * 0.01f, 0.0f), 0.0f, 1.0f));
            break;
        case cycleFolder:
            driveDb = finiteOr (v[0], 12.0f);
            triangle = v[1] >= kSwitchOn;
            outputGain = decibelsToGain (finiteOr (v[2], 0.0f));
            foldCurve = SineFoldCurve::make (driveDb, triangle);
            break;
        case bucketChorus:
            configureChorus (v);
            break;
        default:
            break;
    }
}

void SpectrumEffectsFx::configureDrive (const std::array<float, 32>& v) noexcept
{
    driveCircuit = nearestIn (v[0], 3.0f, kFirstDriveCircuit, kLastDriveCircuit);
    driveDb = finiteOr (v[1], 18.0f);
    const bool autoGain = v[2] >= kSwitchOn;
    // A level of -10.5 dB cancels against the reference and gives a factor of 1; -4.5 dB leaves +6
    // dB, about 2. A non-finite level falls back to -10.5 and so also to 1. The circuit and the
    // drive must be read first, because the compensation depends on both.
    outputGain = driveCircuitCompensationGain (driveDb, driveCircuit, autoGain) *
                 decibelsToGain (finiteOr (v[3], -kDriveOutputReferenceDb) + kDriveOutputReferenceDb);
    circuitCurve = DriveCircuitCurve::make (driveDb, driveCircuit);
}

void SpectrumEffectsFx::configureTank (const std::array<float, 32>& v, bool midSide) noexcept
{
    auto s = diffusionTankSettingsFromRows (v.data(), midSide);
    tank.configure (s);
}

void SpectrumEffectsFx::configureBands (const std::array<float, 32>& v,
                                        const SpectrumEffectsSwitches& switches) noexcept
{
    auto s = upDownBandsSettingsFromRows (v.data(), switches.slotMix, switches.parallelBands);
    bands.configure (s);
}

void SpectrumEffectsFx::configureChorus (const std::array<float, 32>& v) noexcept
{
    auto& c = chorusControls;
    c.rateHz = std::clamp (finiteOr (v[0], kChorusRateDefaultHz), 0.01f, 10.0f);
    // The control is the full sweep, the field half of it: 6 ms is stored as 3.
    c.halfDepthMs = std::clamp (finiteOr (v[1], kChorusDepthDefaultMs), 0.0f, 6.0f) * 0.5;
    // Degrees become a fraction of a cycle, so 180 is stored as 0.5.
    c.stereoPhase = std::clamp (finiteOr (v[2], kChorusStereoDefaultDegrees), 0.0f, 180.0f) / 360.0;
    c.startPhase = std::clamp (finiteOr (v[3], 0.0f), 0.0f, 360.0f) / 360.0;
}

template <typename Curve>
void SpectrumEffectsFx::shapeChannels (const Curve& curve, float& left, float& right) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        float& sample = c == 0 ? left : right;
        const float x = sample;
        float y;
        if (!oversampling)
            y = curve.shape (x);
        else
        {
            // Four sub-samples along the line from the previous input, the last exactly x.
            auto& filter = oversamplingFilters[static_cast<std::size_t> (c)];
            const float p = previousInput[static_cast<std::size_t> (c)];
            y = 0.0f;
            for (int k = 1; k <= kSubSamples; ++k)
            {
                // From 0 to 1 the curve sees 0.25, 0.5, 0.75 and 1. The last step takes x itself
                // because p + (x - p) can round to a neighbouring float.
                const float u = k == kSubSamples ? x : p + (x - p) * (static_cast<float> (k) / kSubSamples);
                // Only the fourth output survives, which brings the rate back down by four; the
                // first three are still needed to advance the filter's state.
                y = filter.process (curve.shape (u));
            }
        }
        // Kept up to date without oversampling too, so that switching it on mid-signal
        // interpolates from the real last input.
        previousInput[static_cast<std::size_t> (c)] = x;
        sample = y * outputGain;
    }
}

void SpectrumEffectsFx::processSample (float& left, float& right) noexcept
{
    switch (mode)
    {
        case characteristicDrive:
            shapeChannels (circuitCurve, left, right);
            break;
        case fiveBandEqualizer:
            equalizer.process (left, right);
            break;
        case diffusionTank:
            tank.processSample (left, right);
            break;
        case upDownBands:
            bands.processSample (left, right);
            break;
        case peakDynamics:
            peak.processSample (left, right);
            break;
        case vowelNetwork:
            left = vowels[0].process (left);
            right = vowels[1].process (right);
            break;
        case contourMixer:
            left *= outputGain;
            right *= outputGain;
            break;
        case cycleFolder:
            shapeChannels (foldCurve, left, right);
            break;
        case bucketChorus:
            chorus.processSample (left, right, chorusControls);
            break;
        default:
            break;
    }
}

float SpectrumEffectsFx::getReductionDb() const noexcept
{
    // Idle processors keep their state, so the mode check stops a retained reading from showing on
    // the meter after a mode change.
    switch (mode)
    {
        case upDownBands:
            return bands.getReductionDb();
        case peakDynamics:
            return peak.getReductionDb();
        default:
            return 0.0f;
    }
}

} // namespace velmor
