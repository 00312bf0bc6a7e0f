// The category defaults after a load: a sound made without performance
// controls is brought into the shape they expect. Runs inside the caller's
// load step; every write goes through setParameterRealValue, so locks hold
// and missing parameters are skipped. Message thread.

#include "presets/MatrixRouteFields.h"
#include "presets/SoundCategoryWords.h"
#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"

#include <cmath>

namespace
{
constexpr int kSourceCount = 4;
// Route ids count from 1 to this number, while modRouteSynthDestination is called with route - 1.
constexpr int kRouteCount = 64;
constexpr int kSceneLayerCount = 3;
constexpr int kFxSlotCount = 16;

// Filters.
constexpr float kResetCutoffHz = 18000.0f;
// This floor applies to the stored reference; the two limits below apply to the cutoff itself. A
// filter at 150 Hz therefore keeps 150 as its reference while its cutoff is written as 400.
constexpr float kMinimumReferenceHz = 20.0f;
constexpr float kSceneCutoffLowHz = 400.0f;
constexpr float kSceneCutoffHighHz = 12000.0f;
constexpr float kMinimumFilterMixPercent = 80.0f;
constexpr float kMinimumLadderResonance = 45.0f;
// A reference cutoff this high counts as bright: the mod wheel then closes the filter.
constexpr float kBrightReferenceHz = 1800.0f;

// Mod wheel routes: old-style source code 6 and the destinations the defaults own.
constexpr float kModWheelSource = 6.0f;
constexpr int kBothFilterCutoff = 36;
constexpr int kAmpLevel = 33;
constexpr int kSubLevel = 34;
constexpr int kRingAmount = 14;
constexpr int kAllOscWave = 30;
constexpr int kFilter1Drive = 38;
// Destination codes from 45 up are written to SynthTargetV2 and lower ones to Destination, with
// the other field set to zero. The codes named above are all lower.
constexpr int kFirstWideDestination = 45;
constexpr float kRouteSmoothingMs = 12.0f;
constexpr float kSubLoudDb = -9.0f;

// Scene lanes: the scene target rows and the ±24 semitone pitch lane's semitone width in percent.
constexpr float kSemitonePercent = 50.0f / 24.0f;
// The zero-based slot index is added to this row, so slot index 2 (fxSlot3) becomes target 45.
constexpr int kSceneFxMixFirstRow = 43;
// The upper limit also keeps lane 8's corners in range: the highest corner is the mix plus at most
// 24, so a mix of 75 stays below 100.
constexpr float kLane8LowestMix = 8.0f;
constexpr float kLane8HighestMix = 75.0f;

/** A sound whose identity has its own mod wheel settings: lane 2's B corner,
    whether the cutoff route closes fully (-100) and the level route's amount. */
struct ModWheelOverride
{
    const char* presetId;
    float laneTwoValue;
    bool fullCutoff;
    float levelAmount;
};

constexpr ModWheelOverride kDefaultOverride{ "", 38.0f, false, -72.0f };

// The whole identity string has to match, prefix included. A row states all three settings, so one
// that changes a single setting repeats the default values for the others.
constexpr ModWheelOverride kModWheelRouteOverrides[] = {
    { "user:281bd805-b30b-5d82-a8e5-5c8f0495310a", 3.0f, true, -72.0f },
    { "user:3b8bb115-5b79-5d69-8918-76aa8be7c39a", 38.0f, true, -72.0f },
    { "user:55c25f5b-58f5-5a70-a84d-9da02557eefd", 3.0f, false, -72.0f },
    { "user:8265c5c5-6383-5107-bf42-f196f60549cb", 3.0f, false, -72.0f },
    { "user:999d7d65-5c06-5bc4-b51f-39cf1d650768", 3.0f, false, -72.0f },
    { "user:bd45f5da-a119-555a-9411-359f410b8fa3", 38.0f, true, -72.0f },
    { "user:c973af60-fcef-5ddb-bb0b-3ea2d39bb6ef", 3.0f, false, -72.0f },
    { "user:cc1568b3-b8f3-55c6-9d3e-e52d8492f4d8", 3.0f, false, -72.0f },
    { "user:d4ed4919-7d95-504c-b4aa-39e8dfa5c16a", 3.0f, false, -72.0f },
    { "user:e0792720-caec-5e18-84bf-bdfd6d61bc00", 3.0f, false, -72.0f },
    { "user:ef2cbc94-6e8f-54e6-bb9a-ebeb45061b8e", 3.0f, false, -91.0f },
};

// Returns a reference to constant data, so the caller may keep it. An identity without a row, or
// an empty one, gets kDefaultOverride.
const ModWheelOverride& modWheelOverrideFor (const juce::String& identity)
{
    for (const auto& row : kModWheelRouteOverrides)
        if (identity == row.presetId)
            return row;

    return kDefaultOverride;
}

/** Every route field the mod wheel route clears, in writing order. */
const char* const kClearedRouteFields[] = {
    "SourceV6",
    "SourceV47",
    "SourceNoteEventV151",
    "SourceLorenzZV167",
    "Via",
    "ViaV6",
    "ViaV47",
    "ViaNoteEventV151",
    "ViaLorenzZV167",
    "SourceCurveV2",
    "SourceTransferV89",
    "ViaInvertedV90",
    "FxTarget",
    "FxTargetCode",
    "FxTargetWide",
    "SynthTargetCode",
    "SynthTargetWide",
    "Polarity",
    "Curve",
    "CurveMode",
    "RateTargetV6",
};

const char* const kSourceFilterRoutes[] = { "osc1FilterRoute", "osc2FilterRoute", "osc3FilterRoute",
                                            "osc4FilterRoute", "subFilterRoute",  "noiseFilterRoute" };

using velmor::modRouteParameterId;

// Switches are stored as floats, so the halfway point decides. NaN fails the comparison and counts
// as off.
bool isOn (float value)
{
    return value >= 0.5f;
}

/** juce::Random draws named in the order the lanes take them. */
struct LaneDraws
{
    // Each draw advances this one generator. Adding, removing or reordering a draw changes the
    // lanes that follow it for an otherwise unchanged sound.
    juce::Random random;
    // The result is at least 0 and below 1, so 4 + 14 * f() lies from 4 up to just under 18.
    float f() { return random.nextFloat(); }
    // Gives 0 to n - 1, and n must be positive.
    int below (int n) { return random.nextInt (n); }
    bool flag() { return random.nextBool(); }
};
} // namespace

// Picks a route in three steps: an enabled mod wheel route that already has this destination, else
// the first free one, else the weakest one that may be replaced. Taking the existing route first
// means that a second load updates it and does not stack another on top. Returns false, with
// nothing written, when no route qualifies.
bool VelmoraPresetManager::assignModWheelRoute (int destination, float amountPercent)
{
    // Mod wheel routes to these destinations are not given up when the table is full, so the
    // assignments of one load don't evict each other. kSubLevel is not among them, but it is
    // assigned last. currentSecondModWheelDestination has to be set before the first call.
    const auto secondOwned = [this] (int synth)
    { return synth == kBothFilterCutoff || synth == kAmpLevel || synth == currentSecondModWheelDestination; };

    int firstFree = 0;
    int weakest = 0;
    // Starts above 100 so that a route at full amount can still be picked. The strict comparison
    // below keeps the lowest-numbered route on a tie.
    float weakestAmount = 101.0f;
    int chosen = 0;

    for (int route = 1; route <= kRouteCount && chosen == 0; ++route)
    {
        bool newSource = false;

        for (const auto* suffix : velmor::kNewRouteSourceFields)
            newSource = newSource || readRaw (modRouteParameterId (route, suffix)) != 0.0f; // NaN counts as set

        const auto oldSource = readRaw (modRouteParameterId (route, "Source"));
        // A disabled route is free whatever it holds. An enabled one is free when neither the old
        // Source nor a newer source field is set; Source 0 with a newer field set means the route
        // is in use.
        const auto free = readRaw (modRouteParameterId (route, "Enabled")) < 0.5f || (!newSource && oldSource == 0.0f);

        if (free)
        {
            if (firstFree == 0)
                firstFree = route;

            continue;
        }

        // Code 6 in the old field counts only while the newer source fields are all zero.
        const auto modWheel = !newSource && oldSource == kModWheelSource;
        const auto synth = processor.modRouteSynthDestination (route - 1);

        if (modWheel && synth == destination)
            chosen = route;
        else if (!modWheel || !secondOwned (synth))
        {
            // Strength is the size of the amount without its sign, so -94 outranks 68 and a route
            // at 5 gives way before either.
            const auto amount = std::abs (readRaw (modRouteParameterId (route, "Amount")));

            if (amount < weakestAmount)
            {
                weakestAmount = amount;
                weakest = route;
            }
        }
    }

    // Zero can stand for "none" because route numbers start at 1.
    if (chosen == 0)
        chosen = firstFree != 0 ? firstFree : weakest;

    // Reached when all 64 routes are in use and none of them may be replaced.
    if (chosen == 0)
        return false;

    // A reused or replaced route may still carry a newer source, a via or an effect target from
    // its former use. Source is not in the list because it is written just below.
    for (const auto* field : kClearedRouteFields)
        setParameterRealValue (modRouteParameterId (chosen, field), 0.0f);

    const auto d = static_cast<float> (destination);
    setParameterRealValue (modRouteParameterId (chosen, "Source"), kModWheelSource);
    // One of these two fields gets the code and the other gets zero, so an old target cannot
    // remain beside the new one.
    setParameterRealValue (modRouteParameterId (chosen, "SynthTargetV2"),
                           destination >= kFirstWideDestination ? d : 0.0f);
    setParameterRealValue (modRouteParameterId (chosen, "Destination"), destination < kFirstWideDestination ? d : 0.0f);
    setParameterRealValue (modRouteParameterId (chosen, "Amount"), amountPercent);
    setParameterRealValue (modRouteParameterId (chosen, "SmoothingMs"), kRouteSmoothingMs);
    // Written last, so a route that was disabled comes on with its settings already complete.
    setParameterRealValue (modRouteParameterId (chosen, "Enabled"), 1.0f);
    return true;
}

// Corner A takes its value as given, while b, c and d are dealt out to corners B, C and D. With
// rotation 1 and no flip, B gets c, C gets d and D gets b; with rotation 1 and flip, B gets b, C
// gets d and D gets c. Rotations 0 to 2 with and without flip cover all six orders. A negative
// rotation could index before the array.
void VelmoraPresetManager::setCustomSceneLane (
    int lane, int target, float a, float b, float c, float d, int curve, int rotation, bool flip)
{
    const auto prefix = "sceneCustom" + juce::String (lane);
    const float corners[] = { b, c, d };
    setParameterRealValue (prefix + "Target", static_cast<float> (target));
    setParameterRealValue (prefix + "Curve", static_cast<float> (curve));
    setParameterRealValue (prefix + "A", a);

    for (int i = 0; i < 3; ++i)
    {
        const auto j = flip ? 2 - i : i;
        setParameterRealValue (prefix + juce::String::charToString ((juce::juce_wchar) ('B' + i)),
                               corners[(j + rotation) % 3]);
    }
}

// Writes either the graph's parameters or the classic filter routing, depending on
// audioGraphEnabled. The source routes at the end are handled in both cases.
void VelmoraPresetManager::applySignalRoutingDefaults()
{
    if (isOn (readRaw ("audioGraphEnabled")))
    {
        const auto node = [] (int i, const juce::String& field) { return "audioGraphNode" + juce::String (i) + field; };
        const auto dEnabled = isOn (readRaw ("audioGraphDEnabledV59"));

        // Nodes 0 to 4 get both fields. Node 5 gets its destination further down and keeps its
        // balance.
        for (int i = 0; i <= 4; ++i)
        {
            setParameterRealValue (node (i, "Destination"), 1.0f);
            setParameterRealValue (node (i, "Balance"), -100.0f);
        }

        for (int k = 1; k <= 2; ++k)
        {
            const auto send = "Send" + juce::String (k);
            // Starts from node 6's own send, so a higher value there is not lowered. The sends are
            // combined by maximum, not by sum: node 2 at 30, node 5 at 45 and node 6 at 10 leave
            // node 6 at 45 and the others at 0.
            auto largest = readRaw (node (6, send));

            for (int i = 0; i <= 5; ++i)
            {
                // The send has to be read before the next line clears it.
                largest = std::max (largest, readRaw (node (i, send)));
                setParameterRealValue (node (i, send), 0.0f);
            }

            if (dEnabled)
            {
                const auto dSend = "audioGraphD" + send + "V59";
                largest = std::max (largest, readRaw (dSend));
                setParameterRealValue (dSend, 0.0f);
            }

            // Node 6 is written once the D send has been counted too, because that one may be the
            // largest.
            setParameterRealValue (node (6, send), largest);
        }

        setParameterRealValue ("audioGraphNode5Destination", 1.0f);
        setParameterRealValue ("audioGraphSeriesToParallelV24", 0.0f);
        setParameterRealValue ("audioGraphSendOnlyMaskV12", 0.0f);

        if (dEnabled)
        {
            setParameterRealValue ("audioGraphDDestinationV59", 1.0f);
            setParameterRealValue ("audioGraphDBalanceV59", -100.0f);
            setParameterRealValue ("audioGraphDSendOnlyV59", 0.0f);
        }
    }
    else
    {
        setParameterRealValue ("filterSplitMode", 0.0f);
        setParameterRealValue ("filterRouting", 1.0f);
        setParameterRealValue ("filterStrictSerial", 1.0f);
    }

    // Route values below 2 are kept; 2 and above go back to 0.
    for (const auto* id : kSourceFilterRoutes)
        if (readRaw (id) >= 2.0f)
            setParameterRealValue (id, 0.0f);
}

// Expects 1 or 2. Mode, cutoff and resonance of filter 1 have ids without a number, while the
// remaining fields carry the number for both filters. The steps build on each other through the
// parameters: the reset comes first, and the later reads see its result.
void VelmoraPresetManager::applyFilterDefaults (int filter)
{
    const auto first = filter == 1;
    const juce::String modeId = first ? "filterMode" : "filter2Mode";
    const juce::String cutoffId = first ? "filterCutoffHz" : "filter2CutoffHz";
    const juce::String resonanceId = first ? "filterResonance" : "filter2Resonance";
    const auto prefix = "filter" + juce::String (filter);

    // The formant response of the modelled filters and mode 3 of the classic
    // filter do not sit under a scene-controlled cutoff; such a filter starts
    // again from the plain low-pass.
    constexpr float kSpecialModelResponse = 9.0f;
    constexpr float kSpecialClassicMode = 3.0f;
    constexpr float kLadderModel = 1.0f;
    constexpr float kLadderLowPassResponse = 5.0f;

    const auto model = readRaw (prefix + "ModelV2");
    // The model decides which field describes the filter: above 0 it is the response, otherwise
    // the classic mode.
    const auto special = model > 0.0f ? readRaw (prefix + "ResponseV2") == kSpecialModelResponse
                                      : readRaw (modeId) == kSpecialClassicMode;

    // A filter with a mix below 1 was hardly heard, yet the mix is raised to at least 80 further
    // down. Opening its cutoff first keeps a forgotten low setting from suddenly darkening the
    // sound.
    if (special || readRaw (prefix + "Mix") < 1.0f)
    {
        setParameterRealValue (modeId, 0.0f);
        setParameterRealValue (prefix + "ResponseV2", 1.0f);
        setParameterRealValue (cutoffId, kResetCutoffHz);
    }

    // Model and response are read again because the reset above may have changed the response to
    // 1. A filter that was just reset therefore does not get the resonance floor.
    if (readRaw (prefix + "ModelV2") == kLadderModel && readRaw (prefix + "ResponseV2") == kLadderLowPassResponse &&
        readRaw (resonanceId) < kMinimumLadderResonance)
        setParameterRealValue (resonanceId, kMinimumLadderResonance);

    setParameterRealValue (prefix + "Mix", std::max (kMinimumFilterMixPercent, readRaw (prefix + "Mix")));

    // The reference is taken before the cutoff is overwritten and keeps the sound's own value,
    // with a floor of 20 Hz. A cutoff of 15000 is stored as reference 15000 and then written as
    // 12000; one of 250 is stored as 250 and written as 400.
    const auto reference = std::max (readRaw (cutoffId), kMinimumReferenceHz);
    setParameterRealValue (prefix + "ManualReferenceHz", reference);
    setParameterRealValue (cutoffId, juce::jlimit (kSceneCutoffLowHz, kSceneCutoffHighHz, reference));
    setParameterRealValue (prefix + "SceneCutoffEnabled", 1.0f);
}

// Quality mode 0 is left alone and a higher mode becomes 0 or 1, so the mode is not raised. Sounds
// with another voice mode than 0 and no graph are not touched.
void VelmoraPresetManager::applyQualityDefaults()
{
    const auto graph = isOn (readRaw ("audioGraphEnabled"));
    const auto poly = readRaw ("voiceMode") == 0.0f;

    if ((poly || graph) && readRaw ("qualityMode") > 0.0f)
    {
        // The graph or three unison voices already settle the matter, and the loop then does not
        // run. Otherwise one enabled source with an engine other than 0 is enough. Two unison
        // voices with engine 0 throughout give mode 1.
        bool heavy = graph || readRaw ("unisonVoices") >= 3.0f;

        for (int source = 0; source < kSourceCount && !heavy; ++source)
            heavy = isOn (readRaw ("osc" + juce::String (source + 1) + "Enabled")) &&
                    processor.getSourceEngine (source) != 0;

        setParameterRealValue ("qualityMode", heavy ? 0.0f : 1.0f);
    }

    constexpr float kGraphUnisonLimit = 3.0f;

    // Both unison fields are capped for the four sources, enabled or not: 5 becomes 3 and 2 stays
    // 2.
    if (graph && poly)
    {
        for (int source = 1; source <= kSourceCount; ++source)
            for (const auto* field : { "ReferenceUnisonV6", "UnisonV2" })
                if (const auto id = "osc" + juce::String (source) + field; readRaw (id) > kGraphUnisonLimit)
                    setParameterRealValue (id, kGraphUnisonLimit);
    }
}

// Carries the depth and pad position of the current scene over to the separate layers, then
// switches the layered form on. The old switches are read first, because the writes further down
// set them all to 1 and the difference would be lost.
void VelmoraPresetManager::applySceneLayerDefaults()
{
    // 3 stands for the custom layer, which the loop below does not reach. With the custom layer on
    // and no layering, all three other layers end at depth 0.
    const auto current = isOn (readRaw ("sceneCustomEnabled")) ? 3 : static_cast<int> (readRaw ("homeSceneBank"));
    const auto layered = isOn (readRaw ("sceneLayered"));
    const auto ownXY = isOn (readRaw ("sceneOwnXY"));

    for (int i = 0; i < kSceneLayerCount; ++i)
    {
        // In a sound that is already layered, the other layers keep their own depth and position.
        if (i != current && layered)
            continue;

        // An unlayered sound on bank 1 with vectorAmount 60 ends with the depths 0, 60 and 0.
        setParameterRealValue ("sceneLayerDepth" + juce::String (i), i == current ? readRaw ("vectorAmount") : 0.0f);

        // Layers that shared one pad position each get a copy of it, so they start from the same
        // place once they have their own.
        if (!ownXY)
        {
            setParameterRealValue ("scenePosition" + juce::String (i) + "X", readRaw ("vectorX"));
            setParameterRealValue ("scenePosition" + juce::String (i) + "Y", readRaw ("vectorY"));
        }
    }

    for (const auto* id : { "sceneOwnXY",
                            "sceneLayered",
                            "sceneCustomEnabled",
                            "sceneCustomRelativeControls",
                            "sceneRelativeTone",
                            "sceneRelativeFx",
                            "sceneGlobalSculpt" })
        setParameterRealValue (id, 1.0f);

    // The loop above copies the old amount into the current layer's depth, so this write has to
    // come after it.
    setParameterRealValue ("vectorAmount", 100.0f);
    setParameterRealValue ("sceneLayerDepth3", 100.0f);
    // Together with the next line this puts the custom layer at the coordinates of anchor 0.
    setParameterRealValue ("scenePosition3X", 0.0f);
    setParameterRealValue ("scenePosition3Y", 100.0f);

    // The custom layer's four anchors sit at the corners of the pad.
    for (int i = 0; i < 4; ++i)
    {
        // Anchors 0 to 3 come out at (0, 100), (100, 100), (0, 0) and (100, 0).
        setParameterRealValue ("sceneAnchor3" + juce::String (i) + "X", i % 2 == 1 ? 100.0f : 0.0f);
        setParameterRealValue ("sceneAnchor3" + juce::String (i) + "Y", i < 2 ? 100.0f : 0.0f);
    }

    setParameterRealValue ("sceneManualCustomPitchV93", 1.0f);
}

// The order matters: the filter step stores the reference that the brightness test reads, and the
// wheel routes need the second destination set beforehand. The eight lanes are then drawn from a
// generator seeded by the sound, so the same identity with the same parameter values gets the same
// lanes on each load.
void VelmoraPresetManager::applyCategoryRoutingDefaults (const juce::String& category, const juce::String& identity)
{
    const auto words = velmor::classifySoundCategory (category);
    // Bass is tested before pad, so a category that counts as both is treated as bass, here and in
    // the choices below.
    currentSecondModWheelDestination = words.bassLike ? kRingAmount : words.padLike ? kAllOscWave : kFilter1Drive;

    applySignalRoutingDefaults();
    applyFilterDefaults (1);
    applyFilterDefaults (2);
    applyQualityDefaults();

    const auto& overrideRow = modWheelOverrideFor (identity);
    const auto bright = readRaw ("filter1ManualReferenceHz") >= kBrightReferenceHz;
    const auto graph = isOn (readRaw ("audioGraphEnabled"));
    // With the graph on, the sub's own switch is not consulted and its gain alone decides. The
    // result adds a wheel route and also selects the target of lane 6.
    const auto subLoud = (graph || isOn (readRaw ("subEnabled"))) && readRaw ("subGain") >= kSubLoudDb;

    // The wheel closes a bright filter and opens a dark one.
    constexpr float kCloseFullyAmount = -100.0f, kCloseAmount = -94.0f, kOpenAmount = 84.0f;
    constexpr float kBassSecondAmount = 76.0f, kPadSecondAmount = 88.0f, kOtherSecondAmount = 68.0f;
    constexpr float kSubAmount = -72.0f;
    // The override comes before brightness: such a sound gets -100 even with a dark filter.
    // Otherwise a reference of 1800 Hz or more gives -94 and a lower one 84.
    const auto cutoffAmount = overrideRow.fullCutoff ? kCloseFullyAmount : bright ? kCloseAmount : kOpenAmount;
    // The results of these calls are not used. If no route can be taken, that assignment is left
    // out and the load goes on.
    assignModWheelRoute (kBothFilterCutoff, cutoffAmount);
    assignModWheelRoute (currentSecondModWheelDestination,
                         words.bassLike  ? kBassSecondAmount
                         : words.padLike ? kPadSecondAmount
                                         : kOtherSecondAmount);
    assignModWheelRoute (kAmpLevel, overrideRow.levelAmount);

    if (subLoud)
        assignModWheelRoute (kSubLevel, kSubAmount);

    applySceneLayerDefaults();

    // Without an identity the category is the seed, so such sounds of one category share their
    // draws.
    LaneDraws draw{ juce::Random ((identity.isNotEmpty() ? identity : category).hashCode64()) };
    // Rotation and flip are drawn once and shared by all eight lanes, so a corner keeps its role
    // across them.
    const auto rotation = draw.below (3);
    const auto flip = draw.flag();
    const auto lane = [this, rotation, flip] (int n, int target, float a, float b, float c, float d, int curve)
    { setCustomSceneLane (n, target, a, b, c, d, curve, rotation, flip); };

    {
        // The draws are named first because the evaluation order of function arguments is not
        // fixed, while these declarations run from left to right. The other lanes do the same.
        const auto f1 = draw.f(), f2 = draw.f(), f3 = draw.f();
        // Both cases use the same three draws, so the later lanes do not depend on brightness. A
        // bright sound starts at 85 and a dark one at 16, and the other corners cover 4 to 18, 77
        // to 98 and 32 to 59.
        if (bright)
            lane (1, 10, 85.0f, 4.0f + 14.0f * f1, 77.0f + 21.0f * f2, 32.0f + 27.0f * f3, 0);
        else
            lane (1, 10, 16.0f, 77.0f + 21.0f * f2, 32.0f + 27.0f * f3, 4.0f + 14.0f * f1, 0);
    }
    {
        const auto curve = draw.below (4);
        const auto c = draw.f(), d = draw.f();
        // The override's value is passed as b, so rotation and flip decide which of the corners B,
        // C and D receives it.
        lane (2, 14, 82.0f, overrideRow.laneTwoValue, 5.0f + 18.0f * c, 77.0f + 21.0f * d, curve);
    }
    {
        // Interval sets in semitones.
        constexpr int kBassIntervals[] = { 2, 3, 5, 7, 10, 12 };
        constexpr int kOtherIntervals[] = { 3, 4, 5, 7, 9, 12 };
        const auto* intervals = words.bassLike ? kBassIntervals : kOtherIntervals;
        // 50 percent is the unshifted pitch and a semitone is about 2.08 percent, so 7 semitones
        // up gives about 64.6 and an octave down gives 25. The two intervals are drawn separately
        // and may be equal.
        const auto w = (float) intervals[draw.below (6)];
        const auto x = (float) intervals[draw.below (6)];
        const auto up = draw.flag();
        const auto linear = draw.flag();
        constexpr float kOctave = 12.0f;
        lane (3,
              1,
              50.0f,
              50.0f + w * kSemitonePercent,
              50.0f - x * kSemitonePercent,
              up ? 50.0f + kOctave * kSemitonePercent : 50.0f - kOctave * kSemitonePercent,
              linear ? 0 : 3);
    }
    {
        const auto b = draw.flag();
        const auto curve = draw.below (4);
        const auto f1 = draw.f(), f2 = draw.f(), f3 = draw.f();
        const auto target = words.bassLike ? (b ? 7 : 18) : (b ? 2 : 18);
        lane (4, target, 0.0f, 55.0f + 37.0f * f1, 8.0f + 19.0f * f2, 82.0f + 18.0f * f3, curve);
    }
    {
        const auto curve = draw.below (4);
        const auto f1 = draw.f(), f2 = draw.f(), f3 = draw.f();
        // Drawn after the floats here, but before them in lanes 4 and 7; the position is part of
        // the sequence.
        const auto b = draw.flag();
        lane (5, b ? 11 : 15, 18.0f, 58.0f + 24.0f * f1, 20.0f + 18.0f * f2, 45.0f + 25.0f * f3, curve);
    }
    {
        const auto f1 = draw.f(), f2 = draw.f(), f3 = draw.f();
        // Corner A at 75 is the top of this lane, since the other three stay between 51 and 75.
        lane (6, subLoud ? 8 : 5, 75.0f, 51.0f + 13.0f * f1, 61.0f + 11.0f * f2, 70.0f + 5.0f * f3, 0);
    }
    {
        const auto b = draw.flag();
        const auto curve = draw.below (4);
        const auto f1 = draw.f(), f2 = draw.f(), f3 = draw.f();
        if (words.padLike)
            lane (7, b ? 21 : 22, 46.0f, 65.0f + 16.0f * f1, 15.0f + 15.0f * f2, 48.0f + 16.0f * f3, curve);
        else
            lane (7, b ? 12 : 16, 0.0f, 25.0f + 22.0f * f1, 4.0f + 9.0f * f2, 16.0f + 13.0f * f3, curve);
    }
    {
        constexpr int kSpaceReverb = 14, kCharacterDelay = 15;
        std::vector<int> slots;

        // Slot indexes start at 0 and the parameter ids at 1. A slot qualifies when it is on, has
        // a medium mix and holds one of the two effect types.
        for (int s = 0; s < kFxSlotCount; ++s)
        {
            const auto prefix = "fxSlot" + juce::String (s + 1);
            const auto mix = readRaw (prefix + "Mix");
            const auto type = processor.getFxSlotType (s);

            if (isOn (readRaw (prefix + "Enabled")) && mix >= kLane8LowestMix && mix <= kLane8HighestMix &&
                (type == kSpaceReverb || type == kCharacterDelay))
                slots.push_back (s);
        }

        if (!slots.empty())
        {
            // The list is not empty here, which the draw needs for its upper limit.
            const auto s = slots[(size_t) draw.below ((int) slots.size())];
            const auto curve = draw.below (4);
            const auto f1 = draw.f(), f2 = draw.f();
            // The corners are built around the slot's own mix, which stays at corner A. A mix of
            // 40 gives 40, then 45 to 53, 14, and 56 to 64.
            const auto m = readRaw ("fxSlot" + juce::String (s + 1) + "Mix");
            constexpr float kDryCornerShare = 0.35f;
            lane (
                8, kSceneFxMixFirstRow + s, m, m + 5.0f + 8.0f * f1, kDryCornerShare * m, m + 16.0f + 8.0f * f2, curve);
        }
        else
        {
            // This path uses a different number of draws than the one above, which changes nothing
            // else because lane 8 is the last to draw.
            const auto curve = draw.below (4);
            const auto f1 = draw.f(), f2 = draw.f(), f3 = draw.f();
            lane (8, 20, 40.0f, 70.0f + 30.0f * f1, 23.0f * f2, 54.0f + 21.0f * f3, curve);
        }
    }
}
