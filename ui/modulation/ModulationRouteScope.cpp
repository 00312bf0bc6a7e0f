/*
 * Decides whether a matrix route runs per voice or globally, and whether its destination accepts
 * that scope. A reader copies the raw parameter values into one RouteScopeSettings, and the rules
 * then work on that struct and the source and destination tables. validateModulationRoute ties
 * them together: routeRunsPerVoice settles the scope, partly by asking whether the destination
 * could take a per-voice route, and then the FX or the synth check accepts the route or leaves a
 * reason to show.
 */
#include "ui/modulation/ModulationRouteScope.h"

#include "parameters/FxModulationDestinations.h"
#include "parameters/ModulationDestinations.h"
#include "parameters/ModulationSources.h"
#include "ui/modulation/MatrixRoutes.h"
#include "ui/shell/text/Translation.h"

#include <cmath>
#include <limits>

namespace velmor::ui
{
namespace
{
/** A Scope setting at or above this runs per voice ("Poly"). */
constexpr float polySetting = 0.5f;
/** The scene bank whose vector targets are effects, and the bank of custom targets. */
constexpr int fxSceneBank = 2, customSceneBank = 3;
/** Custom scene targets: 1..42 synth parameters, 43..58 effects. */
constexpr int lastSynthSceneTarget = 42, firstFxSceneTarget = 43, lastFxSceneTarget = 58;
// One destination per LFO in a row, so subtracting the first gives the LFO index: 1807 - 1803 = 4,
// which is LFO 5.
constexpr int firstRatePosition = 1803, lastRatePosition = 1810;

bool isPoly (float setting)
{
    return setting >= polySetting; // NaN (missing) is not
}

// Truncates, so 2.9 gives 2. Converting NaN or an infinity to int is undefined, hence the 0, which
// as a custom target lies in neither the synth nor the FX range.
int integerPart (float v)
{
    return std::isfinite (v) ? (int) v : 0;
}

/** The Scope setting a scope-following source reads, or NaN for other sources. */
float scopeSettingOf (const RouteScopeSettings& settings, int source)
{
    switch (source)
    {
        // Sources 47 and 48 have no setting of their own here: they share the Scope of LFO 1 and
        // LFO 2.
        case 1:
        case 47:
            return settings.lfoScope[0];
        case 2:
        case 48:
            return settings.lfoScope[1];
        case 28:
            return settings.lfoScope[2];
        case 29:
            return settings.lfoScope[3];
        case 34:
        case 35:
        case 36:
        case 37:
            // Sources 34..37 land on indices 4..7, the settings of LFO 5..8.
            return settings.lfoScope[(size_t) (source - 30)];
        case 16:
            return settings.msegScope[0];
        case 17:
            return settings.msegScope[1];
        case 42:
            return settings.msegScope[2];
        case 43:
            return settings.msegScope[3];
        default:
            // isPoly turns this NaN into "global", so a source that the table marks as following
            // its own setting also needs a case above to run per voice.
            return std::numeric_limits<float>::quiet_NaN();
    }
}

ModSourceRowScope scopeColumn (int source)
{
    return modSourceName (source).scope;
}

/** The LFO (0..3) or MSEG (4..7) that owns parameter destination d, from the
    parameter's id ("lfo2..." or "mseg3..."); -1 for none. */
int owningModulator (int d)
{
    const auto id = modDestinationName (d).parameterId;
    const auto numbered = [&id] (std::string_view prefix) -> int
    {
        // Asks for two characters after the prefix, because both are read below.
        if (id.size() <= prefix.size() + 1 || id.substr (0, prefix.size()) != prefix)
            return -1;
        const char digit = id[prefix.size()], next = id[prefix.size() + 1];
        // The second character tells a one-digit number from a longer one: "lfo12..." would
        // otherwise pass as LFO 1. Numbers outside 1..4 own nothing here.
        if (digit < '1' || digit > '4' || (next >= '0' && next <= '9'))
            return -1;
        return digit - '1';
    };
    if (const int lfo = numbered ("lfo"); lfo >= 0)
        return lfo;
    // MSEGs follow the four LFOs: "mseg3..." gives 4 + 2 = 6, and the caller takes the 4 off again
    // to index msegScope.
    if (const int mseg = numbered ("mseg"); mseg >= 0)
        return 4 + mseg;
    return -1;
}
} // namespace

RouteScopeSettingsReader::RouteScopeSettingsReader (juce::AudioProcessorValueTreeState& tree)
{
    // The ids in the order read() fills the settings: LFO 1..8, MSEG 1..4, the
    // custom scene switch, the bank, the custom scene targets 1..8. Made once:
    // the matrix reads the settings on every refresh.
    static const std::array<juce::String, numSettings> ids = []
    {
        std::array<juce::String, numSettings> made;
        size_t k = 0;
        for (int n = 1; n <= 8; ++n)
            made[k++] = "lfo" + juce::String (n) + (n <= 4 ? "Scope" : "ScopeV7");
        for (int n = 1; n <= 4; ++n)
            made[k++] = "mseg" + juce::String (n) + "Scope";
        made[k++] = "sceneCustomEnabled";
        made[k++] = "homeSceneBank";
        for (int n = 1; n <= 8; ++n)
            made[k++] = "sceneCustom" + juce::String (n) + "Target";
        return made;
    }();
    // Keeps pointers into the tree, null for an id the layout lacks, so the reader must not
    // outlive the tree.
    for (size_t k = 0; k < ids.size(); ++k)
        values[k] = tree.getRawParameterValue (ids[k]);
}

RouteScopeSettings RouteScopeSettingsReader::read() const
{
    // Values are taken purely by position, so the fills below must keep the order of the id list;
    // one swapped or skipped entry would shift all that follow. Each load is atomic on its own, so
    // a parameter changing meanwhile may show up in part of the struct.
    size_t k = 0;
    const auto next = [this, &k]
    {
        const auto* value = values[k++];
        return value != nullptr ? value->load() : std::numeric_limits<float>::quiet_NaN();
    };
    RouteScopeSettings s;
    for (auto& v : s.lfoScope)
        v = next();
    for (auto& v : s.msegScope)
        v = next();
    s.sceneCustomEnabled = next();
    s.homeSceneBank = next();
    for (auto& v : s.sceneCustomTargets)
        v = next();
    return s;
}

// Looks up all 22 ids on each call; a caller that reads repeatedly should keep a
// RouteScopeSettingsReader instead.
RouteScopeSettings readRouteScopeSettings (juce::AudioProcessorValueTreeState& tree)
{
    return RouteScopeSettingsReader (tree).read();
}

bool isSourcePerVoice (const RouteScopeSettings& settings, int source)
{
    switch (scopeColumn (source))
    {
        case ModSourceRowScope::perNote:
            return true;
        case ModSourceRowScope::ownSetting:
            return isPoly (scopeSettingOf (settings, source));
        default:
            return false;
    }
}

bool isDestinationScopeCompatible (const RouteScopeSettings& settings, int d, bool perVoice)
{
    // The scene targets change meaning with the scene. With the custom scene off, the FX bank
    // refuses per-voice routes outright. With it on, or in the custom bank, the eight targets
    // decide: 43 alone refuses, while 43 together with 5 passes on to the checks below, as does a
    // list with no target set.
    if (perVoice && d >= 27 && d <= 29)
    {
        const bool custom = settings.sceneCustomEnabled >= 0.5f;
        const int bank = integerPart (settings.homeSceneBank);
        if (!custom && bank == fxSceneBank)
            return false;
        if (custom || bank == customSceneBank)
        {
            bool anyFx = false, anySynth = false;
            for (const float target : settings.sceneCustomTargets)
            {
                const int t = integerPart (target);
                anyFx = anyFx || (t >= firstFxSceneTarget && t <= lastFxSceneTarget);
                anySynth = anySynth || (t >= 1 && t <= lastSynthSceneTarget);
            }
            if (anyFx && !anySynth)
                return false;
        }
    }
    if (perVoice)
    {
        const int lfo = lfoIndexOfDestination (d);
        // A missing Scope parameter refuses nothing: NaN compares false.
        if (lfo >= 0 && settings.lfoScope[(size_t) lfo] < polySetting)
            return false;
        // Covers the parameters an LFO or MSEG owns by id, which the index lookup above does not
        // know. A parameter without such an owner gets NaN, and the comparison below then refuses
        // nothing.
        if (d >= kFirstParameterDestination && d < kNumModDestinations)
        {
            const int owner = owningModulator (d);
            const float scope = owner < 0   ? std::numeric_limits<float>::quiet_NaN()
                                : owner < 4 ? settings.lfoScope[(size_t) owner]
                                            : settings.msegScope[(size_t) owner - 4];
            if (scope < polySetting)
                return false;
        }
    }
    // The table has the last word, and it is the whole test for a global route, which skips the
    // checks above.
    return isModDestinationAvailable (d, perVoice);
}

bool routeRunsPerVoice (const RouteScopeSettings& settings, int source, int via, int d, int f)
{
    // Asks about a per-voice route before the scope is known. Where the target would refuse one,
    // or is an FX target, a source with its own Scope setting is counted as global, so a Poly LFO
    // alone does not get the route refused for being per voice. A perNote source counts either way
    // and can.
    const bool settingsApply = f == 0 && isDestinationScopeCompatible (settings, d, true);
    const auto counts = [&] (int s)
    {
        // Source 0 is an empty slot, so an unused via does not affect the scope.
        if (s == 0)
            return false;
        return settingsApply ? isSourcePerVoice (settings, s) : scopeColumn (s) == ModSourceRowScope::perNote;
    };
    return counts (source) || counts (via);
}

int lfoIndexOfDestination (int d)
{
    if (d >= firstRatePosition && d <= lastRatePosition)
        return d - firstRatePosition;
    // Each block holds four destinations in LFO order: 83 lies in 81..84 and gives 2, LFO 3.
    for (const int first : { 61, 81, 85 }) // rate, phase, amount of LFO 1..4
        if (d >= first && d < first + 4)
            return d - first;
    return -1;
}

juce::String lfoScopeHint (int d)
{
    const int n = lfoIndexOfDestination (d) + 1;
    return "LFO " + juce::String (n) + " / " + translateText ("SCOPE") + ": " + translateText ("Poly") +
           " (HOME / MOD)";
}

bool validateModulationRoute (const RouteScopeSettings& settings,
                              const MatrixRouteSnapshot& route,
                              juce::String& reason)
{
    reason.clear();
    if (!route.valid)
    {
        reason = translateText ("Route data is unavailable.");
        return false;
    }
    // The ids index tables and settings further on, so values outside the layout are pulled to the
    // nearest valid id first.
    const int s = juce::jlimit (0, 48, route.source), v = juce::jlimit (0, 48, route.via);
    const int d = juce::jlimit (0, kNumModDestinations - 1, route.synthDestination);
    const int f = juce::jlimit (0, kNumFxModDestinations - 1, route.fxDestination);
    // A half-filled route does nothing yet and so passes without a reason.
    if (s == 0 || (d == 0 && f == 0))
        return true;
    const bool perVoice = routeRunsPerVoice (settings, s, v, d, f);
    // An FX destination takes precedence: when both are set, the synth destination is not checked.
    if (f > 0)
    {
        if (isFxModDestinationAvailable (f, perVoice))
            return true;
        reason = translateText ("FX rack targets are Global-only. Change Source/Via scope to Global.");
        return false;
    }
    if (isDestinationScopeCompatible (settings, d, perVoice))
        return true;
    // Setting the target LFO to Poly can lift a refusal of its own destinations, so the hint names
    // that LFO instead of the general rule.
    reason = lfoIndexOfDestination (d) >= 0
                 ? lfoScopeHint (d)
                 : translateText ("Poly Source/Via cannot target a Global-only destination.");
    return false;
}

juce::String modDestinationLabel (const RouteScopeSettings& settings, int d)
{
    if (d >= 27 && d <= 29)
    {
        static constexpr std::array<const char*, 3> words{ "OSC MIX", "TONE", "FX" };
        // The custom switch overrides the bank. The clamp keeps the index within the three words,
        // and a missing bank reads as 0, "OSC MIX".
        const juce::String word =
            settings.sceneCustomEnabled >= 0.5f
                ? juce::String ("CUSTOM")
                : juce::String (words[(size_t) juce::jlimit (0, 2, integerPart (settings.homeSceneBank))]);
        if (d == 27)
            return word + " X";
        if (d == 28)
            return word + " Y";
        return word + (word == "OSC MIX" ? " MORPH" : " DEPTH");
    }
    // The conversion reads up to a terminating null, so the table's names must be null-terminated.
    return juce::String (juce::CharPointer_UTF8 (modDestinationName (d).name.data()));
}
} // namespace velmor::ui
