// Macro names and the macro ranges of the matrix routes, both kept in the
// "Macro2State" child of the state tree, the ranges mirrored for the audio
// thread. Message thread.

#include "processor/VelmoraAudioProcessor.h"

#include <algorithm>

namespace
{
constexpr int kMacroCount = 8;
constexpr int kRouteCount = 64;
constexpr int kMacroNameCharacters = 24;
const juce::Identifier kMacroState{ "Macro2State" };

juce::String limitedMacroName (const juce::String& text, int macro)
{
    const auto name = text.trim().substring (0, kMacroNameCharacters);
    return name.isEmpty() ? "Macro " + juce::String (macro + 1) : name;
}
} // namespace

juce::String VelmoraAudioProcessor::macroName (int macro) const
{
    const auto index = std::clamp (macro, 0, kMacroCount - 1);
    const auto state = parameters.state.getChildWithName (kMacroState);
    return limitedMacroName (state.getProperty ("name" + juce::String (index + 1)).toString(), index);
}

void VelmoraAudioProcessor::setMacroName (int macro, const juce::String& text)
{
    if (!juce::isPositiveAndBelow (macro, kMacroCount))
        return;

    auto state = parameters.state.getOrCreateChildWithName (kMacroState, &undoManager);
    state.setProperty ("name" + juce::String (macro + 1), limitedMacroName (text, macro), &undoManager);
}

void VelmoraAudioProcessor::setModulationRoute (int route, float minimum, float maximum, bool enabled)
{
    if (!juce::isPositiveAndBelow (route, kRouteCount))
        return;

    const auto limit = [] (float v) { return std::isnan (v) ? 0.0f : std::clamp (v, -1.0f, 1.0f); };
    const auto low = limit (minimum);
    const auto high = limit (maximum);
    modulationRouteMirror.enabled[(size_t) route].store (enabled);
    modulationRouteMirror.range[(size_t) route][0].store (low);
    modulationRouteMirror.range[(size_t) route][1].store (high);

    auto state = parameters.state.getOrCreateChildWithName (kMacroState, &undoManager);
    const auto prefix = "route" + juce::String (route + 1);
    state.setProperty (prefix + "Enabled", enabled, &undoManager);
    state.setProperty (prefix + "Min", low, &undoManager);
    state.setProperty (prefix + "Max", high, &undoManager);
}
