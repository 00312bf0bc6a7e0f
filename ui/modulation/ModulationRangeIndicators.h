#pragma once

#include "ui/modulation/ModulationRouteScope.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

/** The span the modulation routes can move a knob to, as the range indicators
    show it beside the knob's own value. RouteReachReader keeps the route
    parameters' raw values at hand (looked up once per editor) and reads what each
    route reaches; the rest is pure arithmetic over those readings.
    Message thread. */
namespace velmor::ui
{
static constexpr int numReachRoutes = 64;
static constexpr int numReachFields = 20;

/** The route parameters' raw values as one pass reads them, route by route. */
using RouteValues = std::array<float, (size_t) numReachRoutes * numReachFields>;

/** What one route reaches, rebuilt on every pass. */
struct RouteReach
{
    /** Enabled, with a source 1..48 and no scope conflict. */
    bool counts = false;
    int source = 0, via = 0, synthDestination = 0, fxDestination = 0;
    float amount = 0.0f; // percent, -100..100
    int polarity = 0;    // 0 native, 1 bipolar, 2 unipolar, 3 invert
    bool macroRange = false;
    float macroMinimum = 0.0f, macroMaximum = 0.0f;
};

/** A route's macro range as the processor keeps it. */
struct RouteMacroRange
{
    bool enabled = false;
    float minimum = 0.0f, maximum = 0.0f;
};

class RouteReachReader
{
public:
    /** Looks up the route parameters' raw values once; a missing one reads as 0. */
    explicit RouteReachReader (juce::AudioProcessorValueTreeState& tree);

    std::array<RouteReach, numReachRoutes> read (const RouteScopeSettings& settings,
                                                 const std::function<RouteMacroRange (int)>& macroRangeOf) const;

    /** The raw values now; a missing parameter reads as 0. */
    void readValues (RouteValues& out) const;

    /** The scope settings now, as readRouteScopeSettings reads them. */
    RouteScopeSettings readSettings() const { return scope.read(); }

    /** What each route reaches, from values read before. */
    static std::array<RouteReach, numReachRoutes> decode (const RouteValues& values,
                                                          const RouteScopeSettings& settings,
                                                          const std::function<RouteMacroRange (int)>& macroRangeOf);

    static constexpr int numFields = numReachFields;

private:
    std::array<std::array<const std::atomic<float>*, numFields>, numReachRoutes> values{};
    RouteScopeSettingsReader scope;
};

/** Everything a range-indicator pass reads. A pass over inputs equal to the last
    one would mark every knob as it already is, so it can be left out. */
struct RangeIndicatorInputs
{
    /** A showing knob with a target overlay. */
    struct Target
    {
        const juce::Component* overlay = nullptr;
        juce::Slider* slider = nullptr;
        int destination = 0;
        double value = 0.0, minimum = 0.0, maximum = 0.0, skew = 1.0, proportion = 0.0;
        bool symmetricSkew = false, precisionTravel = false;
        /** Whether the knob carries a range: a knob whose range was taken off
            elsewhere is marked again. */
        bool marked = false;
    };
    RouteValues routes{};
    RouteScopeSettings settings;
    std::array<RouteMacroRange, numReachRoutes> macroRanges{};
    std::vector<Target> targets;
    bool read = false;
};

/** The knob's part of the inputs, as it stands now. */
RangeIndicatorInputs::Target rangeIndicatorTarget (const juce::Component& overlay, juce::Slider& slider, int destination);

/** Equal bit for bit (so a missing setting's NaN equals itself). */
bool sameRangeIndicatorInputs (const RangeIndicatorInputs& a, const RangeIndicatorInputs& b);

/** Whether a counting route moves the knob of synth destination target: the same
    destination, or a group destination that covers it (All OSC Wave, Pitch, Warp,
    Both Filter Cutoff, Resonance). FX routes never reach a synth knob. */
bool routeReachesSynthTarget (const RouteReach& reach, int target);

/** How far a full-depth route moves synth destination d along its knob: half
    the travel for the pitch, pan, cutoff and spread destinations, else all of it. */
float synthReachScale (int d);

/** The routes' reach below and above the knob's value (in travel, 0..1 scale)
    and how many routes reach it. */
struct ReachSum
{
    float below = 0.0f, above = 0.0f;
    int count = 0;
};
ReachSum sumSynthReach (const std::array<RouteReach, numReachRoutes>& reaches, int target);

/** The indicator's ends, as proportions of the slider's length, for a sum; a
    precision-travel slider moves by the sum times its range from its value. */
std::pair<float, float> reachPositions (juce::Slider& slider, const ReachSum& sum);

/** Writes the range properties on a slider (removes them for a sum of no
    routes); repaints it when any changed. Returns whether anything changed. */
bool applyReachToSlider (juce::Slider& slider, const ReachSum& sum);
} // namespace velmor::ui
