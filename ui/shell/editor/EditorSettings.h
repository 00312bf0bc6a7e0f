#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace juce
{
class Component;
}

namespace velmor::ui
{
/** The editor settings that belong to a project: root properties of the
    processor's state tree, set without an undo manager so they travel with the
    host's state block and never enter the undo history. Message thread. */
namespace settings
{
// The skin and the visual quality are read and written through the processor.
inline const juce::Identifier skin{ "uiSkin" };
inline const juce::Identifier scale{ "uiScale" };
inline const juce::Identifier fitToScreen{ "uiFitToScreen" };
inline const juce::Identifier visualQuality{ "uiVisualQuality" };
inline const juce::Identifier visualFps{ "uiVisualFps" };
inline const juce::Identifier tooltipsEnabled{ "uiTooltipsEnabled" };
inline const juce::Identifier lfoAnimation{ "uiLfoAnimation" };

static constexpr int defaultVisualQuality = 2;
static constexpr int maximumVisualQuality = 4;
static constexpr int offFrameRateHz = 8;

/** 0 (automatic) or one of 15, 30, 60, 120, 144, 240. */
int readVisualFps (const juce::ValueTree& state);
void writeVisualFps (juce::ValueTree state, int fps);
bool readFlag (const juce::ValueTree& state, const juce::Identifier& key, bool fallback);

/** The editor timer rate: 8 Hz with visual feedback off; else a stored
    "uiVisualFps" above 0, clamped to 15..240; else (automatic) the display's
    refresh rate rounded and clamped to 15..240, 60 when it is not known,
    not finite or not positive. Pure. */
int frameRateFor (const juce::ValueTree& state, int quality, std::optional<double> displayRefreshHz);
} // namespace settings

/** The editor timer rate for a component: frameRateFor with the refresh rate
    of the display that holds the component's screen bounds. Message thread. */
int resolveVisualFrameRate (const juce::Component& component, const juce::ValueTree& state, int visualQuality);
} // namespace velmor::ui
