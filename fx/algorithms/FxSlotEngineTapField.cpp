// Tap Field (type 31): up to 64 taps per channel on the slot's input
// history, through a tone low-pass and the diffuser, with DC-blocked
// feedback, ducking and width; the frame writes the input into the history
// through the swell envelope and the chopping gate kept here.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr int32_t kRefreshInterval = 64;
constexpr float kSilentPeak = 1.0e-4f;
constexpr double kSilenceSeconds = 0.02; ///< this much silence closes the swell, so the next onset swells again
constexpr float kInstantSwellMs = 0.01f;
constexpr double kSwellTimeShare = 0.25; ///< the envelope's time constant is a quarter of SWELL
constexpr float kChopPerPercent = 0.005f;
constexpr float kDcBlockerHz = 8.0f;
constexpr float kDuckScale = 0.2f;

double wrapPhase (double phase) noexcept
{
    return phase - std::floor (phase);
}
} // namespace

float FxSlotEngine::tapFieldInputGain (float peak) noexcept
{
    using namespace tapField;
    auto& t = tapFieldState;
    if (t.countdown <= 0)
    {
        const float swellMs = mainValues[control::swell];
        t.swellCoefficient =
            swellMs < kInstantSwellMs
                ? 1.0f
                : static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * 0.001 * swellMs * kSwellTimeShare)));
    }
    const auto window = static_cast<int32_t> (kSilenceSeconds * sampleRate);
    t.silenceCounter = peak < kSilentPeak ? std::min (t.silenceCounter + 1, window + 1) : 0;
    if (t.silenceCounter < window)
        t.swellEnvelope += (1.0f - t.swellEnvelope) * t.swellCoefficient;
    else
        t.swellEnvelope = 0.0f;
    const auto chop = static_cast<float> (std::sin (2.0 * std::numbers::pi * t.chopPhase));
    return t.swellEnvelope * (1.0f - (1.0f + chop) * mainValues[control::chopDepth] * kChopPerPercent);
}

void FxSlotEngine::refreshTapField() noexcept
{
    using namespace tapField;
    auto& t = tapFieldState;
    TapControls c;
    c.lengthMs = mainValues[control::length];
    c.spreadPercent = mainValues[control::spread];
    c.taps = mainValues[control::taps];
    c.spacingPercent = mainValues[control::spacing];
    c.taperPercent = mainValues[control::taper];
    c.predelayMs = mainValues[control::predelay];
    c.widthPercent = mainValues[control::width];
    c.grid = settingsCopy.mode == rhythmicGrid;
    computeTapTable (t.table, c, sampleRate);
    // The delays hold for 64 samples: find their read positions once.
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (int m = 0; m < t.table.count; ++m)
            tapReads[ch][static_cast<std::size_t> (m)] = historyTap (t.table.delays[ch][static_cast<std::size_t> (m)]);
    t.dcCoefficient = fxOnePoleCoefficient (kDcBlockerHz, sampleRate);
}

void FxSlotEngine::processTapField (float& left, float& right) noexcept
{
    using namespace tapField;
    auto& t = tapFieldState;
    if (t.countdown-- <= 0)
    {
        t.countdown = kRefreshInterval - 1;
        refreshTapField();
    }
    if (!(mainValues[control::tone] == t.toneHz))
    {
        t.toneHz = mainValues[control::tone];
        t.toneCoefficient = fxOnePoleCoefficient (t.toneHz, sampleRate);
    }

    const float diffusion = mainValues[control::diffusion] / 100.0f;
    const float feedback = mainValues[control::feedback] / 100.0f;
    float* lines[2] = { historyLeft, historyRight };
    std::array<float, 2> y{};
    for (int c = 0; c < 2; ++c)
    {
        const auto ch = static_cast<std::size_t> (c);
        const auto& gains = t.table.gains[ch];
        const auto& reads = tapReads[ch];
        float sum = 0.0f;
        for (int m = 0; m < t.table.count; ++m)
            sum += gains[static_cast<std::size_t> (m)] * readHistoryTap (c, reads[static_cast<std::size_t> (m)]);
        const float toned = fxOnePoleStep (sum, t.toneCoefficient, t.toneState[ch]);
        y[ch] = diffuseChannel (c, toned, diffusion);
        const float blocked = y[ch] - fxOnePoleStep (y[ch], t.dcCoefficient, t.dcState[ch]);
        float& stored = lines[ch][historyWrite];
        stored = fxLineValue (stored + blocked * feedback);
    }

    const float mid = 0.5f * (y[0] + y[1]);
    const float side = 0.5f * (y[0] - y[1]) * mainValues[control::width] / 100.0f;
    const float duck = 1.0f / (levelEnvelope * mainValues[control::duck] * kDuckScale + 1.0f);
    left = (mid + side) * duck;
    right = (mid - side) * duck;
    t.chopPhase = wrapPhase (t.chopPhase + mainValues[control::chopRate] / sampleRate);
}

} // namespace velmor
