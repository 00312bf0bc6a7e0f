// The macro templates after a load: macros that drive routes get readable
// names, free macros get a route chosen for the sound's category. Runs
// inside the caller's load step. Message thread.

#include "parameters/FxModulationDestinations.h"
#include "parameters/ModulationDestinations.h"
#include "presets/MatrixRouteFields.h"
#include "presets/SoundCategoryWords.h"
#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"

#include <array>
#include <cmath>

namespace
{
constexpr int kMacroCount = 8;
constexpr int kRouteCount = 64;
constexpr int kSourceCount = 4;
constexpr int kFirstMacroSource = 8; // old-style source codes 8..15 are macros 1..8
// Destinations up to this id are written to the route's "Destination" field, higher ones to
// "SynthTargetV2".
constexpr int kLastNarrowDestination = 44;
constexpr float kRouteSmoothingMs = 12.0f;
// Starting level for the search for the loudest source, chosen so low that an enabled source with
// an ordinary gain beats it.
constexpr float kSilentGainDb = -1000.0f;
// A route whose amount is no larger than this in either direction does not count as live.
constexpr float kLiveAmount = 0.01f;
// A template's amount is drawn between 86 % and 100 % of its base.
constexpr float kAmountFloor = 0.86f;
constexpr float kAmountSpread = 0.14f;

// Destination ids (the destination name table).
namespace dest
{
constexpr int allOscPitch = 31, ampLevel = 33, subLevel = 34, noiseLevel = 35, bothCutoff = 36;
constexpr int bothResonance = 37, filter1Drive = 38, ringAmount = 14;
constexpr int envAttack = 65, envDecay = 66, envRelease = 67;
// Per loudest source 0..3.
constexpr int wave[] = { 1, 2, 17, 18 };
constexpr int pitch[] = { 5, 6, 19, 20 };
constexpr int pan[] = { 7, 8, 21, 22 };
constexpr int level[] = { 9, 10, 23, 24 };
constexpr int character[] = { 53, 54, 55, 56 };
} // namespace dest

// A candidate route for a free macro. The amount is in percent, and a negative one moves the
// destination down as the macro rises.
struct MacroTemplate
{
    juce::String name;
    int destination = 0;
    float amount = 0.0f;
};

// Must hold four entries, because anySet reads exactly four from whichever list it is given.
const char* const kNewViaSuffixes[] = { "ViaV6", "ViaV47", "ViaNoteEventV151", "ViaLorenzZV167" };

using velmor::modRouteParameterId;

juce::String textOf (std::string_view text)
{
    // A string_view need not end in a null character, so the length is passed along.
    return juce::String (text.data(), text.size());
}
} // namespace

// Builds eight templates from the category and the current levels, scans the 64 routes for macros
// already in use, then gives the remaining macros a template on a free route. It reads live
// parameters, so callers must write the sound's values first.
void VelmoraPresetManager::assignMacroTemplates (const juce::String& category, const juce::String& identity)
{
    const auto words = velmor::classifySoundCategory (category);
    const auto bassLike = words.bassLike;
    const auto padLike = words.macroPadLike;

    // Stays 0 when no source is enabled. The gain then remains at -1000 dB, which also rules out
    // the Layer Fade template below.
    int loudest = 0;
    auto loudestGain = kSilentGainDb;

    for (int source = 0; source < kSourceCount; ++source)
    {
        const auto gain = readRaw (velmor::sourceGainParameterId (source));

        // The strict comparison keeps the lower-numbered source when two are equally loud.
        if (readRaw ("osc" + juce::String (source + 1) + "Enabled") >= 0.5f && gain > loudestGain)
        {
            loudest = source;
            loudestGain = gain;
        }
    }

    // Seeded from the identity, so the same sound with the same settings gets the same macros.
    // Some draws below happen only when their condition holds, so adding or reordering one changes
    // the later choices.
    juce::Random random (identity.hashCode64());

    // Filter cutoffs above this open sounds, which a macro sweeps down (Hz).
    constexpr float kBrightCutoffHz = 2200.0f;
    // Defaults by position; the conditions below replace single entries, and the last matching one
    // wins.
    std::array<MacroTemplate, kMacroCount> slots{ {
        { bassLike ? "Bass Sweep" : "Filter Sweep",
          dest::bothCutoff,
          readRaw ("filterCutoffHz") > kBrightCutoffHz ? -84.0f : 83.0f },
        { "Resonant Edge", dest::bothResonance, 54.0f },
        { "Filter Heat", dest::filter1Drive, 58.0f },
        { padLike ? "Slow Bloom" : "Soft Attack", dest::envAttack, 60.0f },
        { "Long Tail", dest::envRelease, 67.0f },
        { bassLike ? "Sub Drop" : "Pitch Lift", dest::allOscPitch, bassLike ? -42.0f : 52.0f },
        { "Stereo Drift", dest::pan[loudest], 73.0f },
        { "Level Fade", dest::ampLevel, -67.0f },
    } };

    // Levels (dB) above which a layer counts as audible enough for its own macro.
    constexpr float kSubAudibleDb = -35.0f, kRingAudibleDb = -24.0f, kNoiseAudibleDb = -32.0f, kLayerAudibleDb = -30.0f;
    constexpr float kWavePositionMiddle = 50.0f;

    if (readRaw ("subEnabled") > 0.5f && readRaw ("subGain") > kSubAudibleDb)
        slots[7] = { "Sub Weight", dest::subLevel, -72.0f };

    // Only the name and the destination change; the amount of 58 is carried over from Filter Heat.
    if (readRaw ("osc2Enabled") > 0.5f && readRaw ("osc2Gain") > kRingAudibleDb && !padLike)
        slots[2] = { "Ring Colour", dest::ringAmount, slots[2].amount };

    if (!processor.sourcePlaysInstrument (loudest))
    {
        const auto engine = processor.getSourceEngine (loudest);

        if (engine == 0)
        {
            if (random.nextBool())
            {
                // The first source's parameter id carries no number; the third one, for example,
                // is "osc3WavetablePosition".
                const auto positionId = loudest == 0 ? juce::String ("wavetablePosition")
                                                     : "osc" + juce::String (loudest + 1) + "WavetablePosition";
                // Moves towards the far end of the table: a position of 70 gives -80, a position
                // of 20 gives 80.
                slots[2] = { "Wave Travel",
                             dest::wave[loudest],
                             readRaw (positionId) > kWavePositionMiddle ? -80.0f : 80.0f };
            }
        }
        else if (!bassLike && random.nextBool())
        {
            slots[2] = { "Oscillator Colour", dest::character[loudest], 68.0f };
        }
    }

    if (!padLike && random.nextBool())
        slots[3] = { "Pluck Decay", dest::envDecay, 73.0f };

    // Audible noise takes the last place even from Sub Weight. Without it, a loud layer replaces
    // that entry in about half of the cases.
    if (readRaw ("noiseEnabled") > 0.5f && readRaw ("noiseGain") > kNoiseAudibleDb)
        slots[7] = { "Noise Fade", dest::noiseLevel, -85.0f };
    else if (loudestGain > kLayerAudibleDb && random.nextBool())
        slots[7] = { "Layer Fade", dest::level[loudest], -87.0f };

    // For a loudest source with this switch on, the two templates aimed at both filters give way
    // to its own pitch and level.
    if (readRaw ("osc" + juce::String (loudest + 1) + "SourceFilter") > 0.5f)
    {
        slots[0] = { "Layer Pitch", dest::pitch[loudest], 65.0f };
        slots[1] = { "Layer Balance", dest::level[loudest], -72.0f };
    }

    // The route scan: macros already driving a live route are named after it.
    std::array<bool, kMacroCount> used{};
    // Zero-based and filled in ascending order, so back() is the highest free route.
    std::vector<int> freeRoutes;

    const auto anySet = [this] (int route, const char* const* suffixes)
    {
        for (int i = 0; i < 4; ++i)
            if (readRaw (modRouteParameterId (route, suffixes[i])) != 0.0f) // NaN counts as set
                return true;

        return false;
    };

    // The first live route found names the macro. A name other than the default "Macro N" is kept,
    // but the macro still counts as used.
    const auto nameAfterRoute = [this, &used] (int macro, const juce::String& label)
    {
        if (used[(size_t) macro])
            return;

        if (processor.macroName (macro) == "Macro " + juce::String (macro + 1))
            processor.setMacroName (macro, label);

        used[(size_t) macro] = true;
    };

    // Parameter ids count routes from 1, while the processor's route calls count from 0.
    for (int route = 1; route <= kRouteCount; ++route)
    {
        const auto oldSource = static_cast<int> (readRaw (modRouteParameterId (route, "Source")));
        const auto newSource = anySet (route, velmor::kNewRouteSourceFields);
        const auto synth = processor.modRouteSynthDestination (route - 1);
        const auto fx = processor.modRouteFxDestination (route - 1);
        const auto rate = static_cast<int> (readRaw (modRouteParameterId (route, "RateTargetV6")));
        const auto hasTarget = synth > 0 || fx > 0 || rate > 0;
        // A live route needs a source, a target, the enable switch and a noticeable amount; a
        // leftover setting in a disabled route does not claim a macro.
        const auto live = (newSource || oldSource != 0) && readRaw (modRouteParameterId (route, "Enabled")) > 0.5f &&
                          hasTarget && std::abs (readRaw (modRouteParameterId (route, "Amount"))) > kLiveAmount;

        const auto label = fx > 0      ? textOf (velmor::fxModDestinationName (fx))
                           : synth > 0 ? textOf (velmor::modDestinationName (synth).name)
                                       : "LFO " + juce::String (rate) + " Rate";
        const auto isMacroCode = [] (int code)
        { return code >= kFirstMacroSource && code < kFirstMacroSource + kMacroCount; };

        // The old source code counts only when no newer source field is set. Code 8 is the first
        // macro, index 0.
        if (live && !newSource && isMacroCode (oldSource))
            nameAfterRoute (oldSource - kFirstMacroSource, label);

        // A macro that only scales a route also counts as used and is named after the target with
        // "Depth" added. Newer via fields take precedence over the old one.
        if (live && !anySet (route, kNewViaSuffixes))
            if (const auto via = static_cast<int> (readRaw (modRouteParameterId (route, "Via"))); isMacroCode (via))
                nameAfterRoute (via - kFirstMacroSource, label + " Depth");

        // Free means no source and no target; the enable switch and the amount are ignored, since
        // both are overwritten when the route is taken.
        if (!newSource && oldSource == 0 && !hasTarget)
            freeRoutes.push_back (route - 1);
    }

    // Free macros take templates on the highest free routes first.
    const auto rotation = random.nextInt (kMacroCount);

    for (int j = 0; j < kMacroCount && !freeRoutes.empty(); ++j)
    {
        if (used[(size_t) j])
            continue;

        // Starts the macro at zero before a route is attached to it.
        setParameterRealValue ("macro" + juce::String (j + 1), 0.0f);
        const auto r = freeRoutes.back() + 1;
        freeRoutes.pop_back();
        // The rotation shifts which macro gets which template without using one twice. With a
        // rotation of 3, macro 1 takes entry 3 and macro 7 wraps round to entry 1.
        const auto& t = slots[(size_t) ((rotation + j) % kMacroCount)];
        const auto d = static_cast<float> (t.destination);

        // One of the two fields gets the id and the other 0, so no old target remains. Destination
        // 65 gives "Destination" 0 and "SynthTargetV2" 65.
        setParameterRealValue (modRouteParameterId (r, "Destination"),
                               t.destination <= kLastNarrowDestination ? d : 0.0f);
        setParameterRealValue (modRouteParameterId (r, "SynthTargetV2"),
                               t.destination > kLastNarrowDestination ? d : 0.0f);
        setParameterRealValue (modRouteParameterId (r, "Source"), static_cast<float> (j + kFirstMacroSource));
        // The sign of the base is kept: 83 gives a value from about 71.4 to 83, and -42 one from
        // about -36.1 to -42.
        const auto amount = (random.nextFloat() * kAmountSpread + kAmountFloor) * t.amount;
        setParameterRealValue (modRouteParameterId (r, "Amount"), amount);
        setParameterRealValue (modRouteParameterId (r, "SmoothingMs"), kRouteSmoothingMs);
        setParameterRealValue (modRouteParameterId (r, "Enabled"), 1.0f);
        // Hands the processor the same route directly, with a zero-based index and the amount as a
        // fraction, so 75 becomes 0.75.
        processor.setModulationRoute (r - 1, 0.0f, amount / 100.0f, true);
        processor.setMacroName (j, t.name);
    }
}
