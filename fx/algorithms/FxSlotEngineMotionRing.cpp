// Motion / Ring (type 18): eight periodic or envelope-driven modulators of
// the input: tremolo, harmonic tremolo, auto pan, vibrato, a rotary speaker
// with its drum and horn, an envelope wah, ring modulation and a
// single-sideband frequency shifter.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr int kTremolo = 0, kHarmonicTremolo = 1, kAutoPan = 2, kVibrato = 3, kRotary = 4, kAutoWah = 5, kRingMod = 6,
              kFrequencyShifter = 7;

namespace control
{
constexpr int rate = 0, depth = 1, frequency = 2, feedback = 3, shape = 4, stereo = 5, driveShift = 6;
}

constexpr double kTwoPi = 2.0 * std::numbers::pi;

/** "Vibrato" reads 8 ms back, swinging 6 ms either way at full depth. */
constexpr double kVibratoCentreMs = 8.0, kVibratoSwingMs = 6.0;

/** The rotary's two rotors: the drum reads 6 ms back swinging 0.7 ms and
    turns at 0.731 of the horn's speed; the horn reads 3 ms back swinging
    1.5 ms. Their amplitude swings at full depth, the saturation per percent
    of "DRIVE / SHIFT" and the feedback per percent of "FEEDBACK", taken
    through a 10 kHz low-pass. */
constexpr double kDrumCentreMs = 6.0, kDrumSwingMs = 0.7, kDrumSpeedRatio = 0.731;
constexpr double kHornCentreMs = 3.0, kHornSwingMs = 1.5;
constexpr float kHornLevelSwing = 0.32f, kDrumLevelSwing = 0.12f;
constexpr float kRotaryDrivePerPercent = 0.03f;
constexpr float kRotaryFeedbackPerPercent = 0.0045f;
constexpr float kRotaryFeedbackToneHz = 10000.0f;

/** "Auto Wah" opens up to six octaves above "FREQUENCY" with the level
    envelope, within 40 Hz .. 0.4 fs; its damping runs from 1 (no depth) down
    to 0.3 (full depth). */
constexpr double kWahOctaves = 6.0, kWahLowestHz = 40.0, kHighestFraction = 0.4;
constexpr float kWahLeastDamping = 0.3f;

/** The continuous shifter moves 2 % of "FREQUENCY" per percent of "DRIVE / SHIFT" away from 50. */
constexpr float kShiftCentrePercent = 50.0f, kContinuousShiftPerPercent = 0.02f;

} // namespace

float FxSlotEngine::motionRingChannel (int c, float x, double lfo, double lfoUnshifted) noexcept
{
    auto& ch = motion.channels[static_cast<std::size_t> (c)];
    const float a = mainValues[control::depth] * 0.01f;
    const auto g = static_cast<float> (lfo);
    const float tremolo = 1.0f - (0.5f * g + 0.5f) * a;
    const double ms = sampleRate * 0.001;
    const auto lowPassAtFrequency = [&] (float input, float& state)
    {
        const float k = motion.frequencyCoefficient.get (
            mainValues[control::frequency], [fs = sampleRate] (float hz) { return fxOnePoleCoefficient (hz, fs); });
        return fxOnePoleStep (input, k, state);
    };

    switch (settingsCopy.mode)
    {
        case kTremolo:
            return tremolo * x;
        case kHarmonicTremolo:
        {
            // The high band moves against the low one.
            const float lo = lowPassAtFrequency (x, ch.low);
            return (1.0f - (0.5f - 0.5f * g) * a) * (x - lo) + tremolo * lo;
        }
        case kAutoPan:
        {
            // Both channels follow the LFO without the stereo offset, in opposite directions.
            const auto d = static_cast<float> (lfoUnshifted);
            return (c == 0 ? 1.0f - a * d : 1.0f + a * d) * x;
        }
        case kVibrato:
            return readHistory (c, (kVibratoSwingMs * a * g + kVibratoCentreMs) * ms);
        case kRotary:
        {
            const double stereo = c * mainValues[control::stereo] / 360.0;
            const auto e =
                static_cast<float> (std::sin (kTwoPi * modulationLfo::fraction (stereo + motion.carrierPhase)));
            const float q = readHistory (c, (kDrumSwingMs * a * e + kDrumCentreMs) * ms);
            const float drum = lowPassAtFrequency (q, ch.drum);
            const float u = readHistory (c, (kHornSwingMs * a * g + kHornCentreMs) * ms);
            const float horn = u - lowPassAtFrequency (u, ch.horn);
            const float drive = kRotaryDrivePerPercent * mainValues[control::driveShift] + 1.0f;
            const float mixed =
                horn * (1.0f - (g + 1.0f) * kHornLevelSwing * a) + drum * (1.0f - (e + 1.0f) * kDrumLevelSwing * a);
            const float y = std::tanh (drive * mixed) / drive;

            const float toneK = motion.feedbackToneCoefficient.get (
                kRotaryFeedbackToneHz, [fs = sampleRate] (float hz) { return fxOnePoleCoefficient (hz, fs); });
            const float fed = fxOnePoleStep (y, toneK, ch.feedbackTone);
            float& present = (c == 0 ? historyLeft : historyRight)[historyWrite];
            present = fxLineValue (present + kRotaryFeedbackPerPercent * mainValues[control::feedback] * fed);
            return y;
        }
        case kAutoWah:
        {
            const double fc = std::clamp (mainValues[control::frequency] * std::exp2 (kWahOctaves * a * levelEnvelope),
                                          kWahLowestHz,
                                          kHighestFraction * sampleRate);
            const auto t = static_cast<float> (std::tan (std::numbers::pi * fc / sampleRate));
            const float damping = kWahLeastDamping + (1.0f - kWahLeastDamping) * (1.0f - a);
            const float v = ((x - ch.wahLow) * t + ch.wahBand) / ((damping + t) * t + 1.0f);
            ch.wahBand = fxLineValue (2.0f * v - ch.wahBand);
            ch.wahLow = fxLineValue (ch.wahLow + 2.0f * t * v);
            return v;
        }
        case kRingMod:
        {
            const double stereo = c * mainValues[control::stereo] / 360.0;
            const auto carrier = static_cast<float> (std::sin (kTwoPi * (motion.carrierPhase + stereo)));
            return (1.0f - a) * x + a * x * carrier;
        }
        case kFrequencyShifter:
        {
            const auto pair = quadrature.process (c, x, sampleCounter);
            const float shifted = pair.inPhase * motion.carrierCosine - pair.quadrature * motion.carrierSine;
            return (1.0f - a) * x + a * shifted;
        }
        default:
            return x;
    }
}

void FxSlotEngine::processMotionRing (float& left, float& right) noexcept
{
    const int mode = settingsCopy.mode;
    const double fs = sampleRate;
    const float rate = mainValues[control::rate];
    // The nearest whole shape, halves up (the control is never negative).
    const int shape = static_cast<int> (std::lround (mainValues[control::shape]));

    if (mode == kRotary)
        motion.rotorRateHz += (rate - motion.rotorRateHz) * rotorCoefficient;
    if (mode == kFrequencyShifter)
    {
        const double theta = kTwoPi * motion.carrierPhase;
        motion.carrierSine = static_cast<float> (std::sin (theta));
        motion.carrierCosine = static_cast<float> (std::cos (theta));
    }

    const double stereo = mainValues[control::stereo] / 360.0;
    const double lfoLeft = modulationLfo::shapeAt (shape, motion.lfoPhase);
    const double lfoRight = modulationLfo::shapeAt (shape, modulationLfo::fraction (motion.lfoPhase + stereo));
    left = motionRingChannel (0, left, lfoLeft, lfoLeft);
    right = motionRingChannel (1, right, lfoRight, lfoLeft);

    const double frequency = std::min (kHighestFraction * fs, static_cast<double> (mainValues[control::frequency]));
    double carrierHz = frequency;
    if (mode == kRotary)
        carrierHz = kDrumSpeedRatio * motion.rotorRateHz;
    else if (mode == kFrequencyShifter)
    {
        const float shift = mainValues[control::driveShift];
        if (settingsCopy.continuousShift)
            carrierHz = (kShiftCentrePercent - shift) * kContinuousShiftPerPercent * frequency;
        else
            carrierHz = shift < kShiftCentrePercent ? -frequency : frequency;
    }
    motion.lfoPhase = modulationLfo::advance (motion.lfoPhase, (mode == kRotary ? motion.rotorRateHz : rate) / fs);
    motion.carrierPhase = modulationLfo::advance (motion.carrierPhase, carrierHz / fs);
}

} // namespace velmor
