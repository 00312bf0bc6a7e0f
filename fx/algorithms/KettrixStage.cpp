/*
 * Runs a stereo signal frame by frame through transient drive, soft saturation and a bank of
 * decaying rotating phasors, then blends the results. configure only moves ramp targets;
 * processFrame advances the ramps, adds the modulation offsets and hands the resulting controls to
 * the helpers. transientDrive and nextOscillator run once per frame and serve both channels, while
 * processSample keeps its memory in the channel it is given. prepare has to come first because the
 * coefficients depend on the rate, and it ends with configure and reset so that the ramps start at
 * the stored settings.
 */
#include "fx/algorithms/KettrixStage.h"

#include "fx/algorithms/AntiderivativeShaper.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{

constexpr float lowestToneHz = 80.0f;
constexpr float highestToneHz = 5000.0f;
constexpr int ecoBands = 4;
constexpr double lowestBandHz = 20.0;
constexpr double highestBandShare = 0.4; ///< of the sample rate
/** Each band rings for 18 / (pi f) seconds: a resonance Q of 18. */
constexpr double bandQ = 18.0;
/** The excitation one-pole's corner as a share of the sample rate. */
constexpr double excitationCornerShare = 0.26;
constexpr double fastEnvelopeSeconds = 0.0008;
constexpr double slowEnvelopeSeconds = 0.025;
// Bounds both the input samples and the excitation that feeds the bands.
constexpr float inputLimit = 8.0f;
/** Keeps the transient ratio finite on silence. */
constexpr float transientFloor = 0.005f;
constexpr float transientLimit = 2.0f;
constexpr float transientBoost = 3.0f;
/** Raw 1 drives the shaper by 1 + 31 = 32; the output falls by drive^-0.3. */
constexpr float maximumRawDrive = 31.0f;
constexpr float rawCompensationExponent = 0.3f;
/** The oscillator's tone never rises above this share of the rate. */
constexpr double highestOscillatorShare = 0.07;
constexpr double secondOscillatorRatio = 1.414213562;
constexpr double firstOscillatorWeight = 0.65;
constexpr double secondOscillatorWeight = 0.35;
constexpr double ecoBankWeight = 0.25;   ///< 1 / 4 bands
constexpr double highBankWeight = 0.125; ///< 1 / 8 bands
constexpr float bankGain = 2.2f;
constexpr float ringGain = 1.15f;
constexpr std::array<float, 4> modulationLimits{ 1.0f, 4.0f, 1.0f, 1.0f };

} // namespace

// Leaves the bands below first ringing; processFrame passes ecoBands to silence just the upper
// four.
void KettrixChannel::clearBands (int first) noexcept
{
    std::fill (real.begin() + first, real.end(), 0.0);
    std::fill (imaginary.begin() + first, imaginary.end(), 0.0);
}

void KettrixStage::prepare (double rate) noexcept
{
    sampleRate = brandedStageRate (rate);
    keepLowCoefficient = brandedCornerCoefficient (kBrandedKeepLowHz, sampleRate);
    // The corner is a share of the rate, so the rate cancels out and the coefficient is about
    // 0.805 at every rate.
    excitationCoefficient = static_cast<float> (1.0 - std::exp (-kTwoPi * excitationCornerShare));
    modulationCoefficient = brandedTimeCoefficient (kBrandedModulationSeconds, sampleRate);
    fastCoefficient = brandedTimeCoefficient (fastEnvelopeSeconds, sampleRate);
    slowCoefficient = brandedTimeCoefficient (slowEnvelopeSeconds, sampleRate);
    prepareBrandedRamps (ramps, sampleRate);
    configure (settings);
    reset();
}

void KettrixStage::configure (const KettrixSettings& newSettings) noexcept
{
    settings = newSettings;
    settings.metal = finiteClamp (settings.metal, 0.0f, 1.0f, 0.65f);
    settings.toneHz = finiteClamp (settings.toneHz, lowestToneHz, highestToneHz, 1100.0f);
    settings.attack = finiteClamp (settings.attack, 0.0f, 1.0f, 0.5f);
    settings.raw = finiteClamp (settings.raw, 0.0f, 1.0f, 0.5f);

    ramps[metalRamp].setTargetValue (settings.metal);
    // The tone is ramped as a base-2 logarithm, so a modulation offset of 1 added to it in
    // processFrame doubles the frequency.
    ramps[log2ToneRamp].setTargetValue (std::log2 (settings.toneHz));
    ramps[attackRamp].setTargetValue (settings.attack);
    ramps[rawRamp].setTargetValue (settings.raw);
    ramps[keepLowRamp].setTargetValue (settings.keepLow ? 1.0f : 0.0f);
    ramps[qualityRamp].setTargetValue (settings.quality ? 1.0f : 0.0f);
}

void KettrixStage::reset() noexcept
{
    clear();
    latch = {};
    qualityWasOn = false;
    snapBrandedRamps (ramps);
    // Has to follow the snap, because it reads the ramps' current values.
    updateBands (std::clamp (std::exp2 (ramps[log2ToneRamp].current), lowestToneHz, highestToneHz),
                 ramps[qualityRamp].current);
}

void KettrixStage::clear() noexcept
{
    for (auto& channel : channels)
        channel.clear();
    fastEnvelope = slowEnvelope = 0.0f;
    phase1 = phase2 = 0.0;
    modulation.clear();
}

void KettrixStage::clearOnce() noexcept
{
    if (latch.parkOnce())
        clear();
}

void KettrixStage::updateBands (float toneHz, float quality) noexcept
{
    const int bands = quality > 0.0f ? KettrixChannel::bandCount : ecoBands;
    for (int i = 0; i < bands; ++i)
    {
        // At 48 kHz a tone of 5000 Hz would put the last band at 33955 Hz; the clamp holds it at
        // 19200 Hz, below half the rate, beyond which the rotation would alias.
        const double f = std::clamp (
            static_cast<double> (toneHz) * bandRatios[(size_t) i], lowestBandHz, highestBandShare * sampleRate);
        const double w = kTwoPi * f / sampleRate;
        cosines[(size_t) i] = std::cos (w);
        sines[(size_t) i] = std::sin (w);
        // The amplitude falls to 1/e in bandQ / (pi f) seconds, about 5.2 ms for a band at 1100
        // Hz, so higher bands die away sooner.
        decays[(size_t) i] = std::exp (-0.5 * w / bandQ);
    }
}

float KettrixStage::transientDrive (float left, float right, float attack) noexcept
{
    // The louder channel feeds the envelopes, so both channels get the same boost and the stereo
    // balance holds.
    const float e = std::max (std::abs (left), std::abs (right));
    fastEnvelope = flushStageValue (fastEnvelope + (e - fastEnvelope) * fastCoefficient);
    slowEnvelope = flushStageValue (slowEnvelope + (e - slowEnvelope) * slowCoefficient);
    // With the fast envelope at 0.3 and the slow one at 0.1 the rise is 0.2 / 0.105, about 1.9,
    // and an attack of 0.5 gives a drive near 3.86. A falling level makes the difference negative,
    // which the clamp turns into no boost.
    const float rise =
        std::clamp ((fastEnvelope - slowEnvelope) / (slowEnvelope + transientFloor), 0.0f, transientLimit);
    return 1.0f + transientBoost * attack * rise;
}

float KettrixStage::nextOscillator (float toneHz) noexcept
{
    const auto value =
        static_cast<float> (firstOscillatorWeight * std::sin (phase1) + secondOscillatorWeight * std::sin (phase2));
    const double g = kTwoPi * std::min (highestOscillatorShare * sampleRate, static_cast<double> (toneHz)) / sampleRate;
    // Wrapping keeps the phases small, so the sines do not lose precision as the running time
    // grows.
    phase1 = std::fmod (phase1 + g, kTwoPi);
    phase2 = std::fmod (phase2 + secondOscillatorRatio * g, kTwoPi);
    return value;
}

float KettrixStage::processSample (KettrixChannel& channel,
                                   float input,
                                   float metal,
                                   float raw,
                                   float keepLow,
                                   float quality,
                                   float drive,
                                   float oscillator) noexcept
{
    const float x = flushStageValue (input);
    channel.low = flushStageValue (channel.low + (x - channel.low) * keepLowCoefficient);
    // The kept low band is taken out before the drive and added back in the return value, so it
    // bypasses saturation, resonators and the metal blend.
    const float kept = channel.low * keepLow;
    const float v = flushStageValue ((x - kept) * drive);

    // Raw 0.5 gives k = 1 + 31 x 0.25 = 8.75, and the shaped signal is divided by 8.75^0.3, about
    // 1.92. At raw 0 the blend below returns v unchanged.
    const float k = 1.0f + maximumRawDrive * raw * raw;
    const double driven = static_cast<double> (k) * v;
    const float shaped = antiderivativeShaperStep (driven, channel.previousDriven, 0.0, ShaperCurve::soft);
    const float saturated = flushStageValue (v + (shaped / std::pow (k, rawCompensationExponent) - v) * raw);
    // Stored after the shaper step, which needs the driven value of the sample before.
    channel.previousDriven = std::clamp (driven, -kShaperMemoryLimit, kShaperMemoryLimit);

    channel.excitation =
        flushStageValue (channel.excitation + (saturated - channel.excitation) * excitationCoefficient);
    const double drivenBank = std::clamp (channel.excitation, -inputLimit, inputLimit);

    const int bands = quality > 0.0f ? KettrixChannel::bandCount : ecoBands;
    double sumEco = 0.0, sum = 0.0;
    for (int i = 0; i < bands; ++i)
    {
        const auto n = (size_t) i;
        // Both parts are copied first, because the imaginary update needs the real part from
        // before this sample's rotation.
        const double re = channel.real[n], im = channel.imaginary[n], d = decays[n];
        // Each step rotates the state by the band's angle and shrinks it by d. Scaling the input
        // by 1 - d keeps the state's magnitude within the excitation's limit of 8, however long
        // the band rings.
        channel.real[n] = flushStageValue ((re * cosines[n] - im * sines[n]) * d + (1.0 - d) * drivenBank);
        channel.imaginary[n] = flushStageValue ((im * cosines[n] + re * sines[n]) * d);
        sum += channel.imaginary[n];
        if (i == ecoBands - 1)
            sumEco = sum;
    }

    // Crossfades the four-band average to the eight-band average as quality ramps from 0 to 1. All
    // eight bands run while quality is above 0; at 0 only the first four do, and sum equals
    // sumEco.
    const auto bank =
        static_cast<float> (sumEco * ecoBankWeight + (sum * highBankWeight - sumEco * ecoBankWeight) * quality);
    const float metallic = bank * bankGain + channel.excitation * ringGain * oscillator;
    return flushStageValue (saturated + (metallic - saturated) * metal + kept);
}

void KettrixStage::processFrame (float& left, float& right, const std::array<float, 4>& offsets, bool parked) noexcept
{
    modulation.update (offsets, modulationLimits, modulationCoefficient);
    if (parked)
        return clearOnce();

    // The ramps advance before the idle test, so a newly raised control can end idle.
    advanceBrandedRamps (ramps);
    const auto& m = modulation.smoothed;
    const float metal = unitClamp (ramps[metalRamp].current + m[0]);
    const float tone = std::clamp (std::exp2 (ramps[log2ToneRamp].current + m[1]), lowestToneHz, highestToneHz);
    const float attack = unitClamp (ramps[attackRamp].current + m[2]);
    const float raw = unitClamp (ramps[rawRamp].current + m[3]);

    // Leaving the input untouched agrees with the full path here: the drive is 1, saturated equals
    // the input minus the kept band, and adding that band back restores the input.
    if (metal == 0.0f && attack == 0.0f && raw == 0.0f)
    {
        // Entering idle clears the signal states once; the modulation keeps
        // its smoothing so that a modulated control can still leave idle.
        if (latch.enterIdle())
        {
            for (auto& channel : channels)
                channel.clear();
            fastEnvelope = slowEnvelope = 0.0f;
            phase1 = phase2 = 0.0;
        }
        return;
    }
    const bool controlDue = latch.process();

    const float quality = ramps[qualityRamp].current;
    // The upper bands stop being updated at quality 0, so their frozen states are cleared once, on
    // the transition; otherwise an old ring would sound when quality returns.
    if (quality <= 0.0f && qualityWasOn)
        for (auto& channel : channels)
            channel.clearBands (ecoBands);
    qualityWasOn = quality > 0.0f;
    // The sines, cosines and exponentials are costly, so the bands follow the tone only when the
    // latch says so, while the oscillator follows it every sample.
    if (controlDue)
        updateBands (tone, quality);

    const float inLeft = std::clamp (flushStageValue (left), -inputLimit, inputLimit);
    const float inRight = std::clamp (flushStageValue (right), -inputLimit, inputLimit);
    const float drive = transientDrive (inLeft, inRight, attack);
    const float oscillator = nextOscillator (tone);
    const float keepLow = ramps[keepLowRamp].current;
    left = processSample (channels[0], inLeft, metal, raw, keepLow, quality, drive, oscillator);
    right = processSample (channels[1], inRight, metal, raw, keepLow, quality, drive, oscillator);
}

} // namespace velmor
