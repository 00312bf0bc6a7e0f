#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** Which modulation routes may run, and how: the scope of a source (global or
    per voice), when a route runs per voice, which destinations refuse a
    per-voice route, and the reason a route is refused. The rules are pure over
    a RouteScopeSettings read from the parameter tree, so that a refresh reads
    the tree once for all 64 routes. Message thread. */
namespace velmor::ui
{
struct MatrixRouteSnapshot;

/** The tree values the scope rules read; a missing parameter reads as NaN. */
struct RouteScopeSettings
{
    /** "Scope" of LFO 1..8 and MSEG 1..4 (0.5 or more: Poly). */
    std::array<float, 8> lfoScope{};
    std::array<float, 4> msegScope{};
    float sceneCustomEnabled = 0.0f;
    float homeSceneBank = 0.0f;
    /** "sceneCustom1Target" .. "sceneCustom8Target". */
    std::array<float, 8> sceneCustomTargets{};
};

RouteScopeSettings readRouteScopeSettings (juce::AudioProcessorValueTreeState& tree);

/** The same settings from raw values looked up once, for a reader that comes
    back on every slow tick. */
class RouteScopeSettingsReader
{
public:
    explicit RouteScopeSettingsReader (juce::AudioProcessorValueTreeState& tree);
    RouteScopeSettings read() const;

private:
    static constexpr size_t numSettings = 22;
    std::array<const std::atomic<float>*, numSettings> values{};
};

/** Whether source 0..56 runs per voice: by its scope column, or for an LFO or
    MSEG by its Scope setting (Poly); a missing setting counts as global. */
bool isSourcePerVoice (const RouteScopeSettings& settings, int source);

/** Whether synth destination d takes a route of this scope: the scene vector
    targets in an FX scene, an LFO's own rate, phase and amount while that LFO is
    global, a parameter of a global LFO or MSEG, and global-only destinations all
    refuse per-voice routes; destination 0 is never compatible. */
bool isDestinationScopeCompatible (const RouteScopeSettings& settings, int d, bool perVoice);

/** Whether a route runs per voice. A source that follows its own Scope setting
    counts as per voice only where the target could take a per-voice route. */
bool routeRunsPerVoice (const RouteScopeSettings& settings, int source, int via, int d, int f);

/** LFO 0..7 whose own rate position, rate, phase or amount destination d is; -1 for others. */
int lfoIndexOfDestination (int d);
/** "LFO n / SCOPE: Poly (HOME / MOD)", telling which LFO to set to Poly for destination d. */
juce::String lfoScopeHint (int d);

/** True when the route lacks a source or a destination, or its scope fits its
    destination; false with the one-sentence reason otherwise, and for an
    invalid snapshot ("Route data is unavailable."). */
bool validateModulationRoute (const RouteScopeSettings& settings,
                              const MatrixRouteSnapshot& route,
                              juce::String& reason);

/** The status line's name of synth destination d: the scene targets 27..29 by
    their bank's word ("OSC MIX X", "TONE DEPTH" ...), others by the table. */
juce::String modDestinationLabel (const RouteScopeSettings& settings, int d);
} // namespace velmor::ui
