/*
 * Builds the list of parameter ids that a module visual watches, with one helper for each of the
 * larger kinds. The order of the ids matters as well as their presence, because the visual
 * resolves and reports its values by position. Many ids are numbered from 1 while the unit index
 * counts from 0, and the first oscillator and envelope use some names without a number. The lists
 * are built from fixed names and the index alone, so they do not depend on any current parameter
 * value.
 */
#include "ui/shell/visuals/WatchedParameters.h"

#include <array>

namespace velmor::ui::visuals
{
namespace
{
// LFO indices from 4 on, lfo5 and up, use the second set of names in lfoWatchedId and their own
// point-count id.
constexpr int firstNewerLfo = 4;
constexpr int numRackSlots = 16;
constexpr int numSequencerSteps = 32;
constexpr int numMacros = 8;

juce::String text (int value)
{
    return juce::String (value);
}

void addVectorIds (juce::StringArray& ids)
{
    ids.addArray ({ "vectorX",
                    "vectorY",
                    "vectorAmount",
                    "vectorMotionEnabled",
                    "vectorMotionShape",
                    "vectorMotionShapeV84",
                    "vectorMotionShapeV86",
                    "vectorMotionInterpolationV84",
                    "vectorMotionStepsV84",
                    "vectorMotionDepthX",
                    "vectorMotionDepthY",
                    "vectorMotionPhaseDegrees",
                    "homeSceneBank",
                    "sceneCustomEnabled",
                    "sceneOwnXY",
                    "sceneFactoryMap" });
    // Every bank is listed, not just the selected one, so the list stays valid when the bank
    // changes. This adds 4 banks x 2 axes x 5 ids = 40 to the 16 above. The anchor names must
    // match those that vectorpicture::anchors builds, such as sceneAnchor21X for bank 2, corner 1.
    for (int bank = 0; bank < 4; ++bank)
        for (const char* axis : { "X", "Y" })
        {
            ids.add ("scenePosition" + text (bank) + axis);
            for (int corner = 0; corner < 4; ++corner)
                ids.add ("sceneAnchor" + text (bank) + text (corner) + axis);
        }
}

void addSignalFlowIds (juce::StringArray& ids)
{
    // The first oscillator's gain has no number in its id, unlike its route and source ids in the
    // loops below.
    ids.addArray ({ "filterRouting", "filterSplitMode", "filterStrictSerial", "oscillatorGain", "osc2Gain", "osc3Gain",
                    "osc4Gain" });
    for (int n = 1; n <= 4; ++n)
        ids.add ("osc" + text (n) + "FilterRoute");
    ids.addArray ({ "subFilterRoute", "noiseFilterRoute", "finishEnabled", "fxRackMode" });
    for (int n = 1; n <= 4; ++n)
        ids.add ("osc" + text (n) + "SourceFilter");
    ids.addArray ({ "subSourceFilter", "noiseSourceFilter" });
    for (int n = 1; n <= 4; ++n)
        ids.add ("osc" + text (n) + "BothFilters34");
    ids.addArray ({ "subBothFilters34", "noiseBothFilters34", "filter34Routing", "filter34SplitMode",
                    "filter34StrictSerial" });
    // This picture watches each slot's TypeCode, while the FX chain picture (kind 10) watches
    // Type.
    for (int slot = 1; slot <= numRackSlots; ++slot)
        ids.addArray ({ "fxSlot" + text (slot) + "TypeCode", "fxSlot" + text (slot) + "Enabled" });
}

void addPhaseShapeIds (juce::StringArray& ids, int index)
{
    const auto p = "osc" + text (index + 1);
    // Index 0 watches the unprefixed wavetablePosition; index 1 watches osc2WavetablePosition.
    ids.addArray ({ p + "WarpMode", p + "WarpAmount", index == 0 ? juce::String ("wavetablePosition") : p + "WavetablePosition" });
    for (const char* field : { "Engine", "EngineV2", "EngineV3", "ArchitectureV4", "SourceShape", "Character", "Wave" })
        ids.add (p + field);
    for (int a = 7; a <= 12; ++a)
        for (const char* field : { "Shape", "Wave", "Character", "Drift", "P1", "P2", "P3" })
            ids.add (p + "Architecture" + text (a) + field);
    // There are no EngineDetail4 ids in the list, so this adds 6 x 2 = 12 ids.
    for (int e = 0; e <= 6; ++e)
        if (e != 4)
            for (int k = 1; k <= 2; ++k)
                ids.add (p + "EngineDetail" + text (e) + "P" + text (k));
    // The shared FM set and the oscillator's own set are both listed, along with its FmOwn
    // parameter, so a change in either one alters the watched values.
    ids.addArray ({ "fm4Algorithm", "fm4Index", "fm4Feedback" });
    for (int j = 1; j <= 4; ++j)
        ids.addArray ({ "fm4Op" + text (j) + "Ratio", "fm4Op" + text (j) + "Level" });
    ids.addArray ({ p + "FmOwn", p + "Fm4Algorithm", p + "Fm4Index", p + "Fm4Feedback" });
    for (int j = 1; j <= 4; ++j)
        ids.addArray ({ p + "Fm4Op" + text (j) + "Ratio", p + "Fm4Op" + text (j) + "Level" });
}

void addLfoIds (juce::StringArray& ids, int index)
{
    const auto p = "lfo" + text (index + 1);
    // These seven must stay first: the header promises that position k of an LFO visual's ids is
    // lfoWatchedId (index, k).
    for (int position = 0; position < 7; ++position)
        ids.add (lfoWatchedId (index, position));
    // Both generations of rate and sync names are added for every LFO. A name the state lacks does
    // no harm here, as it resolves to a null pointer and keeps its place.
    for (const char* field : { "RateHz", "RateHz2", "UseRateHz2", "TempoSync", "SyncDivision", "RateBaseV6", "RateV6",
                               "TempoSyncV7", "SyncDivisionV7", "VectorSyncBeatsV88", "RateLawV199", "SyncGridV200" })
        ids.add (p + field);
    // Index 3 gives lfo4CustomCountV2 and index 4 gives lfo5CountV6.
    ids.add (p + (index < firstNewerLfo ? "CustomCountV2" : "CountV6"));
    for (const char* field : { "LevelV47", "ShapeCircuitV55", "ShapeMorphV55" })
        ids.add (p + field);
}

void addEnvelopeIds (juce::StringArray& ids, int index)
{
    // The first envelope has unnumbered names, so the numbered ones start with env2 at index 1. A
    // negative index also lands here. Both branches add nine ids in the same order, from attack to
    // amount.
    if (index <= 0)
    {
        ids.addArray ({ "attackMs", "ampEnvHoldMs", "decayMs", "sustainPercent", "releaseMs", "ampEnvAttackCurve",
                        "ampEnvDecayCurve", "ampEnvReleaseCurve", "ampEnvAmount" });
        return;
    }
    const auto p = "env" + text (index + 1);
    for (const char* field : { "AttackMs", "HoldMs", "DecayMs", "Sustain", "ReleaseMs", "AttackCurve", "DecayCurve",
                               "ReleaseCurve", "Amount" })
        ids.add (p + field);
}
} // namespace

// The two tables run in parallel, so a position means the same thing for every LFO. Index 4,
// position 0 gives lfo5WaveV6; index 0, position 9 is clamped to 6 and gives lfo1OneShot.
juce::String lfoWatchedId (int index, int position)
{
    static constexpr std::array<const char*, 7> older{ "Wave",     "PhaseDegrees", "WaveExtension", "Polarity",
                                                       "Amount",   "Skew",         "OneShot" };
    static constexpr std::array<const char*, 7> newer{ "WaveV6",   "PhaseV6", "WaveExtension", "PolarityV7",
                                                       "AmountV6", "SkewV7",  "OneShotV6" };
    const auto field = (size_t) juce::jlimit (0, 6, position);
    return "lfo" + text (index + 1) + (index >= firstNewerLfo ? newer[field] : older[field]);
}

// The case numbers are the values of VelmoraModuleVisual::Kind written out, so a change to that
// enum has to be repeated here. Only kinds 3, 7 and 9 use the index.
juce::StringArray watchedParameterIds (int kind, int index)
{
    juce::StringArray ids;
    switch (kind)
    {
        case 0:
        case 1:
            addVectorIds (ids);
            break;
        case 2:
            addSignalFlowIds (ids);
            break;
        case 3:
            addPhaseShapeIds (ids, index);
            break;
        case 4:
            ids.addArray ({ "unisonVoices", "detuneCents", "stereoSpread", "unisonCurve", "unisonRandomDetune",
                            "unisonRandomPan" });
            break;
        case 5:
        case 6:
            for (int m = 1; m <= numMacros; ++m)
                ids.add ("macro" + text (m));
            break;
        case 7:
            addLfoIds (ids, index);
            break;
        case 8:
            ids.add ("seqLength");
            // All 32 steps are listed whatever seqLength holds, which makes 1 + 32 x 3 = 97 ids.
            for (int s = 1; s <= numSequencerSteps; ++s)
                ids.addArray ({ "seq" + text (s) + "Pitch", "seq" + text (s) + "Velocity", "seq" + text (s) + "Gate" });
            break;
        case 9:
            addEnvelopeIds (ids, index);
            break;
        case 10:
            for (int slot = 1; slot <= numRackSlots; ++slot)
                ids.addArray ({ "fxSlot" + text (slot) + "Type", "fxSlot" + text (slot) + "Enabled" });
            break;
        default:
            break;
    }
    return ids;
}
} // namespace velmor::ui::visuals
