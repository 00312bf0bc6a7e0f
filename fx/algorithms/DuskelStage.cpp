/*
 * Saturates a stereo sample with a drive that one compressor sets for both channels. configure
 * limits the settings and hands them to ramps as targets; processFrame advances the ramps, adds
 * the smoothed modulation and either idles or follows the input level to find the drive.
 * processSample then takes each channel through a low band split, the shaper, a DC tracker and the
 * tone low-pass. prepare works out the coefficients that depend on the rate and ends with
 * configure and then reset, because reset snaps the ramps to the targets configure has set.
 */
#include "fx/algorithms/DuskelStage.h"

#include "fx/algorithms/AntiderivativeShaper.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{

constexpr float lowestToneHz = 400.0f;
constexpr float highestToneHz = 18000.0f;
/** From here down to highestToneHz the tone low-pass fades in; below it is fully on. */
constexpr float toneFadeHz = 2000.0f;
/** At or above this tone with heat, body and pressure 0 the stage passes its input. */
constexpr float idleToneHz = 17999.0f;
constexpr double highestToneShare = 0.42; ///< of the sample rate
constexpr double dcTrackerHz = 10.0;
constexpr double detectorAttackSeconds = 0.004;
constexpr double detectorReleaseSeconds = 0.12;
constexpr float inputLimit = 8.0f;
constexpr float thresholdAtZeroDb = -12.0f;
constexpr float thresholdRangeDb = 18.0f;
constexpr float ratioRange = 11.0f;
constexpr float smallestGain = 1.0e-9f;
/** Heat 1 drives the saturator by 1 + 63 = 64. */
constexpr float maximumHeatDrive = 63.0f;
/** "Velvet": soft curve, bias 0.16, output by drive^-0.28; "Furnace": hard clip, bias 0.28, drive^-0.22. */
constexpr double softBias = 0.16;
constexpr float softCompensationExponent = 0.28f;
constexpr double hardBias = 0.28;
constexpr float hardCompensationExponent = 0.22f;
// In the order heat, body, pressure and tone, as processFrame reads them; the last is in octaves.
constexpr std::array<float, 4> modulationLimits{ 1.0f, 1.0f, 1.0f, 4.0f };

} // namespace

DuskelCompression duskelCompression (float detector, float pressure) noexcept
{
    DuskelCompression c;
    // Pressure 0.5 gives -12 - 9 = -21 dB, about 0.089 linear.
    c.threshold = std::pow (10.0f, (thresholdAtZeroDb - thresholdRangeDb * pressure) / 20.0f);
    c.ratio = 1.0f + ratioRange * pressure;
    // The limit of 1 leaves levels below the threshold at gain 1 and keeps 0 out of the negative
    // power. At pressure 1 a detector of 1 is 30 dB over the threshold; the ratio of 12 leaves 2.5
    // dB of that, so the gain is -27.5 dB, about 0.042.
    c.gain = std::pow (std::max (detector / c.threshold, 1.0f), 1.0f / c.ratio - 1.0f);
    c.reductionDb = -20.0f * std::log10 (std::max (c.gain, smallestGain));
    // Pressure also adds up to 6 dB of make-up: in the case above the drive is 2 x 0.042, about
    // 0.084.
    c.drive = std::exp2 (pressure) * c.gain;
    return c;
}

void DuskelStage::prepare (double rate) noexcept
{
    sampleRate = brandedStageRate (rate);
    keepLowCoefficient = brandedCornerCoefficient (kBrandedKeepLowHz, sampleRate);
    modulationCoefficient = brandedTimeCoefficient (kBrandedModulationSeconds, sampleRate);
    dcCoefficient = brandedCornerCoefficient (dcTrackerHz, sampleRate);
    attackCoefficient = brandedTimeCoefficient (detectorAttackSeconds, sampleRate);
    releaseCoefficient = brandedTimeCoefficient (detectorReleaseSeconds, sampleRate);
    prepareBrandedRamps (ramps, sampleRate);
    configure (settings);
    reset();
}

void DuskelStage::configure (const DuskelSettings& newSettings) noexcept
{
    settings = newSettings;
    settings.heat = finiteClamp (settings.heat, 0.0f, 1.0f, 0.6f);
    settings.body = finiteClamp (settings.body, 0.0f, 1.0f, 0.5f);
    settings.pressure = finiteClamp (settings.pressure, 0.0f, 1.0f, 0.35f);
    settings.toneHz = finiteClamp (settings.toneHz, lowestToneHz, highestToneHz, 7500.0f);

    ramps[heatRamp].setTargetValue (settings.heat);
    ramps[bodyRamp].setTargetValue (settings.body);
    ramps[pressureRamp].setTargetValue (settings.pressure);
    // Ramping the logarithm makes the tone glide evenly in octaves and lets modulation be added as
    // octaves: an offset of -1 turns 7500 Hz into 3750 Hz.
    ramps[log2ToneRamp].setTargetValue (std::log2 (settings.toneHz));
    // Both switches become ramps from 0 to 1, which processSample uses as crossfades.
    ramps[keepLowRamp].setTargetValue (settings.keepLow ? 1.0f : 0.0f);
    ramps[modeRamp].setTargetValue (settings.mode ? 1.0f : 0.0f);
}

void DuskelStage::reset() noexcept
{
    clear();
    latch = {};
    snapBrandedRamps (ramps);
    // Must follow the snap, since it reads the ramp's current value.
    updateTone (std::clamp (std::exp2 (ramps[log2ToneRamp].current), lowestToneHz, highestToneHz));
}

void DuskelStage::clear() noexcept
{
    for (auto& channel : channels)
        channel.clear();
    modulation.clear();
    detector = 0.0f;
    reductionDb = 0.0f;
}

void DuskelStage::clearOnce() noexcept
{
    if (latch.parkOnce())
        clear();
}

void DuskelStage::updateTone (float toneHz) noexcept
{
    // The share takes effect only at rates below about 42857 Hz, where 0.42 of the rate is less
    // than the highest tone of 18000 Hz.
    toneCoefficient =
        brandedCornerCoefficient (std::min (highestToneShare * sampleRate, static_cast<double> (toneHz)), sampleRate);
}

float DuskelStage::processSample (DuskelChannel& channel,
                                  float input,
                                  float heat,
                                  float body,
                                  float drive,
                                  float toneHz,
                                  float keepLow,
                                  float mode) noexcept
{
    const float x = flushStageValue (input);
    channel.low = flushStageValue (channel.low + (x - channel.low) * keepLowCoefficient);
    // Without the kept band, body raises the band below 180 Hz by up to three
    // times (about +9.5 dB) into the saturator.
    const float v =
        flushStageValue (((1.0f - keepLow) * channel.low * 2.0f * body + (x - channel.low * keepLow)) * drive);

    // Squaring gives finer control at low heat: 0.5 drives by 1 + 63 x 0.25 = 16.75.
    const float k = 1.0f + maximumHeatDrive * heat * heat;
    const double driven = static_cast<double> (k) * v;
    float shaped = 0.0f;
    // Each curve runs only while the mode ramp needs it, and both run during a crossfade. Both
    // must read the same previousDriven, so it is updated after them. At heat 1 the power scales
    // the soft curve by about 0.31 and the hard one by about 0.40.
    if (mode < 1.0f)
        shaped = antiderivativeShaperStep (driven, channel.previousDriven, softBias, ShaperCurve::soft) /
                 std::pow (k, softCompensationExponent);
    if (mode > 0.0f)
    {
        const float hard = antiderivativeShaperStep (driven, channel.previousDriven, hardBias, ShaperCurve::hard) /
                           std::pow (k, hardCompensationExponent);
        shaped += (hard - shaped) * mode;
    }
    channel.previousDriven = std::clamp (driven, -kShaperMemoryLimit, kShaperMemoryLimit);
    shaped = flushStageValue (shaped);

    // The biased curves give an output that is off centre; this slow average follows that offset
    // so that the next line can subtract it.
    channel.dc = flushStageValue (channel.dc + (shaped - channel.dc) * dcCoefficient);
    // Heat is also the wet share: 0 gives the driven but unshaped signal, 1 the shaped signal
    // alone.
    const float y = flushStageValue (v + ((shaped - channel.dc) - v) * heat);

    channel.tone1 = flushStageValue (channel.tone1 + (y - channel.tone1) * toneCoefficient);
    channel.tone2 = flushStageValue (channel.tone2 + (channel.tone1 - channel.tone2) * toneCoefficient);
    // The share is 0 at 18000 Hz, 0.5 at 17000 Hz and 1 from 16000 Hz down. The poles above run
    // even at share 0, so their states are current when the fade begins.
    const float toneMix = std::clamp ((highestToneHz - toneHz) / toneFadeHz, 0.0f, 1.0f);
    // The kept band is added back here with neither drive, saturation nor tone filter, matching
    // the part taken out of v.
    return flushStageValue (y + (channel.tone2 - y) * toneMix + channel.low * keepLow);
}

void DuskelStage::processFrame (float& left, float& right, const std::array<float, 4>& offsets, bool parked) noexcept
{
    // Comes before the parked test, so the modulation is updated in a parked slot too, while the
    // ramps stand still.
    modulation.update (offsets, modulationLimits, modulationCoefficient);
    if (parked)
        return clearOnce();

    advanceBrandedRamps (ramps);
    const auto& m = modulation.smoothed;
    const float heat = unitClamp (ramps[heatRamp].current + m[0]);
    const float body = unitClamp (ramps[bodyRamp].current + m[1]);
    const float pressure = unitClamp (ramps[pressureRamp].current + m[2]);
    const float tone = std::clamp (std::exp2 (ramps[log2ToneRamp].current + m[3]), lowestToneHz, highestToneHz);

    // With these values the drive is 1 and no shaped signal is mixed in, so the full path would
    // return an input within the limit of 8 almost unchanged.
    if (heat == 0.0f && body == 0.0f && pressure == 0.0f && tone >= idleToneHz)
    {
        // Entering idle clears the signal states once; the modulation keeps
        // its smoothing so that a modulated control can still leave idle.
        if (latch.enterIdle())
        {
            for (auto& channel : channels)
                channel.clear();
            detector = 0.0f;
            reductionDb = 0.0f;
        }
        return;
    }
    const bool controlDue = latch.process();

    // The coefficient is refreshed only when the latch says so, while processSample gets the
    // current tone for its fade on each call.
    if (controlDue)
        updateTone (tone);

    const float inLeft = std::clamp (flushStageValue (left), -inputLimit, inputLimit);
    const float inRight = std::clamp (flushStageValue (right), -inputLimit, inputLimit);
    // The louder channel sets one level for both, so the drive does not shift the stereo balance.
    // Body raises the level by the same factor as its low boost, 2 at body 0.5, so more body also
    // means more compression.
    const float level = (2.0f * body + 1.0f) * std::max (std::abs (inLeft), std::abs (inRight));
    // Rises with the 4 ms attack and falls with the 120 ms release.
    detector =
        flushStageValue (detector + (level - detector) * (level > detector ? attackCoefficient : releaseCoefficient));
    const auto compression = duskelCompression (detector, pressure);
    reductionDb = compression.reductionDb;

    const float keepLow = ramps[keepLowRamp].current;
    const float mode = ramps[modeRamp].current;
    left = processSample (channels[0], inLeft, heat, body, compression.drive, tone, keepLow, mode);
    right = processSample (channels[1], inRight, heat, body, compression.drive, tone, keepLow, mode);
}

} // namespace velmor
