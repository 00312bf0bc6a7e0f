// Lo-Fi (type 20): held and quantised samples ("Bitcrusher", "Sample
// Reducer") or a tape-like read of the input history with wow, flutter and
// saturation ("Cassette", "Vinyl", "VHS"), then noise, vinyl clicks and a
// tone low-pass.

#include "fx/algorithms/FxSlotEngine.h"

#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kWowHz = 0.45, kFlutterHz = 7.1;

/** A click starts when a uniform draw exceeds 0.9998 - 5e-6 CRACKLE, so even
    CRACKLE 0 clicks now and then (about 5 times a second at 48 kHz). */
constexpr float kClickThreshold = 0.9998f, kClickPerPercent = 5.0e-6f;
constexpr float kClickPeak = 0.2f, kClickDecay = 0.98f;

/** The tape read sits 4 ms back and swings by up to 0.025 ms per WOW percent. */
constexpr double kTapeDelayMs = 4.0, kWowMsPerPercent = 0.025, kFlutterShare = 0.2, kChannelPhaseOffset = 0.08;
constexpr float kTapeLevel = 0.85f, kTapeDrive = 1.2f, kVhsDrive = 1.6f, kDropoutLevel = 0.15f;
constexpr float kNoisePerPercent = 0.0003f;
constexpr float kStateFloor = 1.0e-30f;

double wrapPhase (double phase) noexcept
{
    return phase - std::floor (phase);
}
} // namespace

void FxSlotEngine::processLoFi (float& left, float& right) noexcept
{
    using namespace loFi;
    auto& s = loFiState;
    const int mode = settingsCopy.mode;
    const double fs = sampleRate;

    if (mode == vinyl && nextUniform() > kClickThreshold - kClickPerPercent * mainValues[control::crackle])
        s.click = kClickPeak * nextUniform();
    s.click = flushFxState (s.click * kClickDecay, kStateFloor);

    const bool held = mode == bitcrusher || mode == sampleReducer;
    const bool renew =
        held && sampleCounter % static_cast<uint64_t> (holdPeriod (fs, mainValues[control::sampleRate])) == 0;
    const bool dropped = mode == vhs && inDropout (sampleCounter, fs, mainValues[control::dropout]);
    if (!(mainValues[control::tone] == s.toneHz))
    {
        s.toneHz = mainValues[control::tone];
        s.toneCoefficient = fxOnePoleCoefficient (s.toneHz, fs);
    }
    const float toneCoefficient = s.toneCoefficient;
    const float noise = kNoisePerPercent * mainValues[control::noise];
    const float click = mode == vinyl ? s.click : 0.0f;
    const double wowMs = kWowMsPerPercent * mainValues[control::wow];
    const double flutter = kFlutterShare * std::sin (kTwoPi * s.flutterPhase);

    float* samples[2] = { &left, &right };
    for (int c = 0; c < 2; ++c)
    {
        const auto ch = static_cast<std::size_t> (c);
        const float x = *samples[ch];
        float f = 0.0f;
        if (held)
        {
            if (renew)
                s.held[ch] = mode == bitcrusher ? quantise (x, mainValues[control::bits]) : x;
            f = s.held[ch];
        }
        else
        {
            const double ms =
                wowMs * (std::sin (kTwoPi * s.wowPhase + kChannelPhaseOffset * c) + flutter) + kTapeDelayMs;
            const float m = readHistory (c, ms * fs * 0.001);
            f = kTapeLevel * std::tanh ((mode == vhs ? kVhsDrive : kTapeDrive) * m);
            if (dropped)
                f *= kDropoutLevel;
        }
        *samples[ch] = fxOnePoleStep (noise * nextUniform() + click + f, toneCoefficient, s.toneState[ch]);
    }

    s.wowPhase = wrapPhase (s.wowPhase + kWowHz / fs);
    s.flutterPhase = wrapPhase (s.flutterPhase + kFlutterHz / fs);
}

} // namespace velmor
