#include "ui/modulation/ModulationRangeIndicators.h"

#include "parameters/FxModulationDestinations.h"
#include "parameters/ModulationDestinations.h"
#include "parameters/ModulationSources.h"
#include "ui/shell/controls/PropertyKeys.h"

#include <cmath>

namespace velmor::ui
{
namespace
{
enum Field
{
    enabled,
    source,
    destination,
    fxTarget,
    amount,
    polarity,
    via,
    synthTargetCode,
    fxTargetCode,
    fxTargetWide,
    synthTargetWide,
    synthTargetV2,
    sourceV6,
    viaV6,
    sourceV47,
    viaV47,
    sourceNoteEvent,
    viaNoteEvent,
    sourceLorenzZ,
    viaLorenzZ
};
constexpr std::array<const char*, RouteReachReader::numFields> fieldSuffixes{ "Enabled",
                                                                              "Source",
                                                                              "Destination",
                                                                              "FxTarget",
                                                                              "Amount",
                                                                              "Polarity",
                                                                              "Via",
                                                                              "SynthTargetCode",
                                                                              "FxTargetCode",
                                                                              "FxTargetWide",
                                                                              "SynthTargetWide",
                                                                              "SynthTargetV2",
                                                                              "SourceV6",
                                                                              "ViaV6",
                                                                              "SourceV47",
                                                                              "ViaV47",
                                                                              "SourceNoteEventV151",
                                                                              "ViaNoteEventV151",
                                                                              "SourceLorenzZV167",
                                                                              "ViaLorenzZV167" };
constexpr int lastSynthDestination = kNumModDestinations - 1;
constexpr int lastFxDestination = kNumFxModDestinations - 1;
constexpr int polarityBipolar = 1, polarityUnipolar = 2;
constexpr float halfTravel = 0.5f;

int truncated (float v)
{
    return std::isfinite (v) ? (int) v : 0;
}

/** The group destinations and the four (or two) destinations each covers. */
bool groupCovers (int group, int target)
{
    const auto among = [target] (std::initializer_list<int> list)
    { return std::find (list.begin(), list.end(), target) != list.end(); };
    switch (group)
    {
        case 30:
            return among ({ 1, 2, 17, 18 }); // All OSC Wave
        case 31:
            return among ({ 5, 6, 19, 20 }); // All OSC Pitch
        case 32:
            return among ({ 15, 16, 25, 26 }); // All OSC Warp
        case 36:
            return among ({ 3, 11 }); // Both Filter Cutoff
        case 37:
            return among ({ 4, 12 }); // Both Filter Resonance
        default:
            return false;
    }
}
} // namespace

RouteReachReader::RouteReachReader (juce::AudioProcessorValueTreeState& tree)
{
    for (int r = 0; r < numReachRoutes; ++r)
    {
        const auto prefix = "mod" + juce::String (r + 1);
        for (int f = 0; f < numFields; ++f)
            values[(size_t) r][(size_t) f] = tree.getRawParameterValue (prefix + fieldSuffixes[(size_t) f]);
    }
}

float RouteReachReader::value (int route, int field) const
{
    const auto* v = values[(size_t) route][(size_t) field];
    return v != nullptr ? v->load (std::memory_order_relaxed) : 0.0f;
}

int RouteReachReader::decodeSource (int r, bool isVia) const
{
    const int lorenz = truncated (value (r, isVia ? viaLorenzZ : sourceLorenzZ));
    if (lorenz >= 1)
        return 46 + std::min (lorenz, 2);
    const int noteEvent = truncated (value (r, isVia ? viaNoteEvent : sourceNoteEvent));
    if (noteEvent >= 1)
        return 43 + std::min (noteEvent, 3);
    const int expanded = truncated (value (r, isVia ? viaV47 : sourceV47));
    if (expanded >= 1)
        return 37 + std::min (expanded, 6);
    const int extra = truncated (value (r, isVia ? viaV6 : sourceV6));
    if (extra >= 1)
        return 33 + std::min (extra, 4);
    return juce::jlimit (0, 33, truncated (value (r, isVia ? via : source)));
}

std::array<RouteReach, numReachRoutes>
RouteReachReader::read (const RouteScopeSettings& settings,
                        const std::function<RouteMacroRange (int)>& macroRangeOf) const
{
    std::array<RouteReach, numReachRoutes> reaches{};
    for (int r = 0; r < numReachRoutes; ++r)
    {
        auto& e = reaches[(size_t) r];
        const int s = decodeSource (r, false);
        if (!(value (r, enabled) >= 0.5f) || s < 1 || s > 48)
            continue;
        e.source = s;
        e.via = decodeSource (r, true);
        const float code = value (r, synthTargetCode);
        int d = code >= 1.0f && code <= 3.0f ? juce::roundToInt (code) + 44
                                             : juce::jlimit (0, 44, truncated (value (r, destination)));
        const float wide = value (r, synthTargetWide);
        if (std::isfinite (wide) && wide >= 1.0f && wide < 81.0f)
            d = juce::roundToInt (wide);
        const float v2 = value (r, synthTargetV2);
        if (std::isfinite (v2) && v2 >= 1.0f && v2 <= 65535.0f && juce::roundToInt (v2) <= lastSynthDestination)
            d = juce::roundToInt (v2);
        e.synthDestination = d;
        int f = 0;
        if (const float w = value (r, fxTargetWide); w > 0.0f)
            f = juce::jlimit (0, lastFxDestination, juce::roundToInt (w) - 1);
        else if (const float c = value (r, fxTargetCode); c > 0.0f)
            f = juce::roundToInt (c) - 1;
        else
            f = truncated (value (r, fxTarget));
        e.fxDestination = f >= 0 && f <= lastFxDestination ? f : 0;
        e.amount = value (r, amount);
        e.polarity = juce::jlimit (0, 3, truncated (value (r, polarity)));
        if (macroRangeOf)
        {
            const auto range = macroRangeOf (r);
            e.macroRange = range.enabled;
            e.macroMinimum = range.minimum;
            e.macroMaximum = range.maximum;
        }
        // A route whose scope its target refuses moves nothing.
        const bool perVoice = routeRunsPerVoice (settings, e.source, e.via, e.synthDestination, e.fxDestination);
        const bool fxOk = e.fxDestination > 0 && isFxModDestinationAvailable (e.fxDestination, perVoice);
        e.counts =
            fxOk || (e.fxDestination == 0 && isDestinationScopeCompatible (settings, e.synthDestination, perVoice));
    }
    return reaches;
}

bool routeReachesSynthTarget (const RouteReach& reach, int target)
{
    if (!reach.counts || reach.fxDestination != 0 || reach.synthDestination < 1 || target < 1)
        return false;
    return reach.synthDestination == target || groupCovers (reach.synthDestination, target);
}

float synthReachScale (int d)
{
    switch (d)
    {
        case 3:
        case 5:
        case 6:
        case 7:
        case 8:
        case 11:
        case 19:
        case 20:
        case 21:
        case 22:
        case 31:
        case 36:
        case 45:
        case 46:
        case 47:
            return halfTravel;
        default:
            return 1.0f;
    }
}

ReachSum sumSynthReach (const std::array<RouteReach, numReachRoutes>& reaches, int target)
{
    ReachSum sum;
    const float scale = synthReachScale (target);
    for (const auto& reach : reaches)
    {
        if (!routeReachesSynthTarget (reach, target))
            continue;
        if (reach.source >= 8 && reach.source <= 15 && reach.macroRange)
        {
            const float a = scale * reach.macroMinimum, b = scale * reach.macroMaximum;
            sum.below += std::min (a, b);
            sum.above += std::max (a, b);
        }
        else
        {
            const bool unipolar = reach.polarity == polarityUnipolar ||
                                  (reach.polarity != polarityBipolar &&
                                   modSourceName (reach.source).polarity == ModSourcePolarity::unipolar);
            const float x = scale * juce::jlimit (-1.0f, 1.0f, reach.amount / 100.0f);
            if (unipolar)
            {
                sum.below += std::min (x, 0.0f);
                sum.above += std::max (x, 0.0f);
            }
            else
            {
                sum.below -= std::abs (x);
                sum.above += std::abs (x);
            }
        }
        ++sum.count;
    }
    return sum;
}

std::pair<float, float> reachPositions (juce::Slider& slider, const ReachSum& sum)
{
    const double value = slider.getValue();
    const auto position = [&] (float offset) -> float
    {
        if (slider.getProperties().contains (property::precisionTravel))
        {
            const double lo = slider.getMinimum(), hi = slider.getMaximum();
            const double moved = juce::jlimit (lo, hi, value + (hi - lo) * offset);
            return (float) slider.valueToProportionOfLength (moved);
        }
        return juce::jlimit (0.0f, 1.0f, (float) slider.valueToProportionOfLength (value) + offset);
    };
    return { position (sum.below), position (sum.above) };
}

bool applyReachToSlider (juce::Slider& slider, const ReachSum& sum)
{
    auto& properties = slider.getProperties();
    if (sum.count == 0)
    {
        bool had = false;
        for (const auto& key : { property::modRangeMin, property::modRangeMax, property::modRouteCount })
            if (properties.contains (key))
            {
                properties.remove (key);
                had = true;
            }
        if (had)
            slider.repaint();
        return had;
    }
    const auto [low, high] = reachPositions (slider, sum);
    bool changed = false;
    const auto store = [&] (const juce::Identifier& key, const juce::var& v)
    {
        if (!properties.contains (key) || properties[key] != v)
        {
            properties.set (key, v);
            changed = true;
        }
    };
    store (property::modRangeMin, (double) low);
    store (property::modRangeMax, (double) high);
    store (property::modRouteCount, sum.count);
    if (changed)
        slider.repaint();
    return changed;
}
} // namespace velmor::ui
