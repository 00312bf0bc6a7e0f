#include "ui/shell/editor/EditorSettings.h"

#include <array>
#include <cmath>

namespace velmor::ui::settings
{
namespace
{
constexpr std::array<int, 6> fixedFrameRates{ 15, 30, 60, 120, 144, 240 };
// Automatic rates per visual quality 1..4, limited by the display's refresh.
constexpr std::array<int, 5> automaticRates{ offFrameRateHz, 30, 60, 120, 240 };
constexpr int slowestRateHz = 15;

int readInt (const juce::ValueTree& state, const juce::Identifier& key, int fallback)
{
    const auto value = state.getProperty (key);
    if (value.isVoid())
        return fallback;
    const auto number = (double) value;
    return std::isfinite (number) ? (int) number : fallback;
}
} // namespace

int readVisualFps (const juce::ValueTree& state)
{
    const auto fps = readInt (state, visualFps, 0);
    for (auto rate : fixedFrameRates)
        if (rate == fps)
            return fps;
    return 0;
}

void writeVisualFps (juce::ValueTree state, int fps)
{
    state.setProperty (visualFps, fps, nullptr);
}

bool readFlag (const juce::ValueTree& state, const juce::Identifier& key, bool fallback)
{
    const auto value = state.getProperty (key);
    return value.isVoid() ? fallback : (bool) value;
}

int resolveVisualFrameRate (const juce::ValueTree& state, int quality, double displayRefreshHz)
{
    if (quality <= 0)
        return offFrameRateHz;
    if (const auto fps = readVisualFps (state); fps > 0)
        return fps;
    auto rate = automaticRates[(size_t) juce::jlimit (1, maximumVisualQuality, quality)];
    if (displayRefreshHz > 0.0 && std::isfinite (displayRefreshHz))
        rate = juce::jmin (rate, (int) std::lround (displayRefreshHz));
    return juce::jmax (slowestRateHz, rate);
}
} // namespace velmor::ui::settings
