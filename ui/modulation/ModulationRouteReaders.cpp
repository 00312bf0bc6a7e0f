/*
 * Reads one route's source, via and destinations straight from the parameter tree, building ids
 * from a prefix such as "mod1". Each function tries the fields with extended ranges first and
 * falls back to the base field, looking the parameters up on every call. The number encoding
 * matches RouteReachReader::decode, so a change to one has to be made in the other.
 */
#include "ui/modulation/ModulationRouteReaders.h"

#include <cmath>
#include <optional>

namespace velmor::ui
{
namespace
{
constexpr int lastClassicSource = 33;
// Written out as a number here, while the constant of the same name in
// ModulationRangeIndicators.cpp follows kNumModDestinations; when that table grows, this must be
// raised by hand.
constexpr int lastSynthDestination = 2026, lastClassicDestination = 44, firstCodedDestination = 44;
constexpr int widestTargetValue = 65535, firstWideBeyond = 81, lastTargetCode = 3;
constexpr int lastFxDestination = 496;

/** The plain value of prefix + suffix, or nothing when the parameter does not exist. */
std::optional<float> value (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    if (const auto* raw = tree.getRawParameterValue (id))
        return raw->load();
    return std::nullopt;
}

// Guards every *v that follows it: a missing, non-finite or smaller value sends the caller on to
// its next field.
bool atLeastOne (const std::optional<float>& v)
{
    return v.has_value() && std::isfinite (*v) && *v >= 1.0f;
}

int truncated (float v)
{
    return std::isfinite (v) ? (int) v : 0;
}
} // namespace

int readRouteSource (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix, bool via)
{
    const auto group = prefix + (via ? "Via" : "Source");
    // For example, "mod1ViaV6" at 2 gives 33 + 2 = 35, provided the three fields tried before it
    // are below 1.
    if (const auto v = value (tree, group + "LorenzZV167"); atLeastOne (v))
        return 46 + juce::jlimit (1, 2, truncated (*v));
    if (const auto v = value (tree, group + "NoteEventV151"); atLeastOne (v))
        return 43 + juce::jlimit (1, 3, truncated (*v));
    if (const auto v = value (tree, group + "V47"); atLeastOne (v))
        return 37 + juce::jlimit (1, 6, truncated (*v));
    if (const auto v = value (tree, group + "V6"); atLeastOne (v))
        return 33 + juce::jlimit (1, 4, truncated (*v));
    if (const auto v = value (tree, group))
        return juce::jlimit (0, lastClassicSource, truncated (*v));
    return 0;
}

int readRouteSynthDestination (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    // A value that rounds past the last destination does not end the search; the narrower fields
    // below still get their turn.
    if (const auto v = value (tree, prefix + "SynthTargetV2"); atLeastOne (v) && *v <= (float) widestTargetValue)
        if (const int r = juce::roundToInt (*v); r >= 1 && r <= lastSynthDestination)
            return r;
    if (const auto v = value (tree, prefix + "SynthTargetWide"); atLeastOne (v) && *v < (float) firstWideBeyond)
        return juce::roundToInt (*v);
    // Codes 1..3 become 45..47, just above the base field's 0..44.
    if (const auto v = value (tree, prefix + "SynthTargetCode"); atLeastOne (v) && *v <= (float) lastTargetCode)
        return juce::roundToInt (*v) + firstCodedDestination;
    if (const auto v = value (tree, prefix + "Destination"))
        return juce::jlimit (0, lastClassicDestination, truncated (*v));
    return 0;
}

int readRouteFxDestination (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    int r = 0;
    // Stored plus one, and limited rather than refused: 500 gives 496.
    if (const auto wide = value (tree, prefix + "FxTargetWide"); wide && std::isfinite (*wide) && *wide > 0.0f)
        return juce::jlimit (0, lastFxDestination, juce::roundToInt (*wide) - 1);
    if (const auto code = value (tree, prefix + "FxTargetCode"); code && std::isfinite (*code) && *code > 0.0f)
        r = juce::roundToInt (*code) - 1;
    else if (const auto target = value (tree, prefix + "FxTarget"))
        r = truncated (*target);
    else
        return 0;
    // Unlike the wide field, a code of 500 (r = 499) is out of range and gives 0, no FX
    // destination.
    return r >= 0 && r <= lastFxDestination ? r : 0;
}
} // namespace velmor::ui
