// Stereo Tools (type 17): a mid/side width matrix behind one of six front
// ends (plain width, a Haas delay of the right channel, a pitch-detuned
// doubler, mono bass, mid/side balance, polarity), then a rotation of the
// stereo vector, the output gain and the left/right balance.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
// Mode 0, "Width", is the plain matrix.
constexpr int kHaasMode = 1, kDoublerMode = 2, kMonoBassMode = 3, kMidSideMode = 4, kPolarityMode = 5;

namespace control
{
constexpr int width = 0, delay = 1, balance = 2, bass = 3, detune = 4, rotation = 5, output = 6;
}

/** The doubler's two detuned voices: each reads a 35 ms window of its own
    channel's history, the left one detuned down, the right one up. */
constexpr float kDoublerWindowMs = 35.0f;
/** "WIDTH" at and above this inverts the right channel in "Polarity", below it the left. */
constexpr float kPolaritySwitchPercent = 100.0f;
} // namespace

void FxSlotEngine::processStereoTools (float& left, float& right) noexcept
{
    const int mode = settingsCopy.mode;
    const float w = mainValues[control::width] * 0.01f;
    const float b = mainValues[control::balance] * 0.01f;
    float l = left, r = right;

    if (mode == kHaasMode)
        r = readHistory (1, mainValues[control::delay] * sampleRate * 0.001);
    else if (mode == kDoublerMode)
    {
        // The voices' read phases stay put at DETUNE 0: a constant delay.
        const float semitones = mainValues[control::detune] * 0.01f;
        l = pitchShiftVoice (0, 0, -semitones, kDoublerWindowMs, 0.0f);
        r = pitchShiftVoice (1, 1, semitones, kDoublerWindowMs, 0.0f);
        advancePitchReadPhase (0, -semitones, kDoublerWindowMs);
        advancePitchReadPhase (1, semitones, kDoublerWindowMs);
    }

    float mid = (l + r) * 0.5f;
    float side = (l - r) * 0.5f;
    if (mode == kMonoBassMode)
    {
        // Only the side signal above "BASS" stays.
        const float a = stereoTools.bassCoefficient.get (
            mainValues[control::bass], [fs = sampleRate] (float hz) { return fxOnePoleCoefficient (hz, fs); });
        side -= fxOnePoleStep (side, a, stereoTools.sideLow);
    }
    side *= w;
    if (mode == kMidSideMode)
    {
        side *= 1.0f + std::min (b, 0.0f);
        mid *= 1.0f - std::max (b, 0.0f);
    }
    l = mid + side;
    r = mid - side;

    if (mode == kPolarityMode)
    {
        if (mainValues[control::width] < kPolaritySwitchPercent)
            l = -l;
        else
            r = -r;
    }

    const auto& turn = stereoTools.rotation.of (mainValues[control::rotation] * (std::numbers::pi_v<float> / 180.0f));
    const float rotatedLeft = l * turn.cosine - r * turn.sine;
    const float rotatedRight = r * turn.cosine + l * turn.sine;

    const float g = stereoTools.outputGain.get (mainValues[control::output],
                                                [] (float db) { return std::pow (10.0f, db / 20.0f); });
    left = (1.0f - std::max (b, 0.0f)) * g * rotatedLeft;
    right = (1.0f + std::min (b, 0.0f)) * g * rotatedRight;
}

} // namespace velmor
