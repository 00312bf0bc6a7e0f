/*
 * Reads editor settings from the project's state tree and derives the editor's timer rate from
 * them. resolveVisualFrameRate finds the refresh rate of the display and hands it to frameRateFor,
 * where quality 0 decides first, a stored rate second and the display last.
 */
#include "ui/shell/editor/EditorSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>

namespace velmor::ui::settings
{
namespace
{
constexpr std::array<int, 6> fixedFrameRates{ 15, 30, 60, 120, 144, 240 };
constexpr int slowestRateHz = 15;
constexpr int fastestRateHz = 240;
constexpr int unknownDisplayRateHz = 60;

int readInt (const juce::ValueTree& state, const juce::Identifier& key, int fallback)
{
    const auto value = state.getProperty (key);
    if (value.isVoid())
        return fallback;
    // Going through double also converts a number stored as text. The finite test has to come
    // before the cast, since casting NaN to int is undefined.
    const auto number = (double) value;
    return std::isfinite (number) ? (int) number : fallback;
}
} // namespace

// An unlisted value such as 75 reads as 0 here, although frameRateFor would still run at 75.
int readVisualFps (const juce::ValueTree& state)
{
    const auto fps = readInt (state, visualFps, 0);
    for (auto rate : fixedFrameRates)
        if (rate == fps)
            return fps;
    return 0;
}

// A ValueTree is a handle to shared data, so writing through the copy changes the caller's tree.
void writeVisualFps (juce::ValueTree state, int fps)
{
    state.setProperty (visualFps, fps, nullptr);
}

bool readFlag (const juce::ValueTree& state, const juce::Identifier& key, bool fallback)
{
    const auto value = state.getProperty (key);
    return value.isVoid() ? fallback : (bool) value;
}

int frameRateFor (const juce::ValueTree& state, int quality, std::optional<double> displayRefreshHz)
{
    if (quality == 0)
        return offFrameRateHz;
    if (const auto stored = readInt (state, visualFps, 0); stored > 0)
        return juce::jlimit (slowestRateHz, fastestRateHz, stored);
    if (!displayRefreshHz.has_value() || !std::isfinite (*displayRefreshHz) || *displayRefreshHz <= 0.0)
        return unknownDisplayRateHz;
    return juce::jlimit (slowestRateHz, fastestRateHz, (int) std::lround (*displayRefreshHz));
}
} // namespace velmor::ui::settings

namespace velmor::ui
{
int resolveVisualFrameRate (const juce::Component& component, const juce::ValueTree& state, int visualQuality)
{
    std::optional<double> refreshHz;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = component.isShowing() || component.isOnDesktop()
                              ? displays.getDisplayForRect (component.getScreenBounds())
                              : nullptr;
    if (display != nullptr)
        refreshHz = display->verticalFrequencyHz;
    return settings::frameRateFor (state, visualQuality, refreshHz);
}
} // namespace velmor::ui
