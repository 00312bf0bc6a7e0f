/*
 * Fills in the parameters that a saved state tree lacks and brings its stored values into range.
 * One walk over the children finds each id's layout position, and from those positions a set of
 * present ids is built with one flag per layout parameter. The migration steps then run in a fixed
 * order through one shared adder, which appends a child and marks its id present together, so a
 * value given by an earlier step is not replaced by a later one. Recorded positions go by child
 * index, so children may be appended while they are in use, but not removed or reordered.
 */
#include "processor/StateMigration.h"

#include "fx/rack/FxCircuitControls.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "processor/ClampedNumber.h"
#include "processor/LayoutIdTable.h"
#include "processor/StateParameterValues.h"
#include "processor/StateTreeNames.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace velmor::state
{

namespace
{

// Both the upper limit of a legacy velocity amount and the number it is subtracted from, so a
// derived envelope amount stays within 0 to 100.
constexpr float kLegacyAmountMaximum = 100.0f;
// Slots are numbered from 1, so ids run from fxSlot1 to fxSlot16.
constexpr int kFxSlotCount = 16;
// From this slot number upwards addLateSlotDefaults gives a default to every absent slot
// parameter, whatever its name; lower slots get only what the other steps name.
constexpr int kFirstDefaultedFxSlot = 9;
// Catalogue type ids whose slot parameters have extras beyond the keyed ones.
constexpr int kSpaceFxType = 14;    // diffusion-tank circuit, mix law and shimmer switches
constexpr int kEchoFxType = 15;     // echo variant
constexpr int kMixerFxType = 17;    // mixer circuit
constexpr int kDriveFxType = 19;    // math fold and drive circuit
constexpr int kCombFxType = 25;     // flanger switch
constexpr int kBandsFxType = 27;    // band dynamics circuit
constexpr int kPeakFxType = 28;     // peak compressor circuit
constexpr int kSkippedFxType = 32;  // has no parameters of its own
constexpr int kSyncLessFxType = 33; // has no Sync or Division
// The number of characters in "fxSlot", which fxSlotNumberOfId skips to reach the digits. The two
// have to change together.
constexpr size_t kFxSlotPrefixLength = 6;

//==============================================================================
/** Adds PARAM children for absent ids that the layout holds. */
class ChildAdder
{
public:
    // Only references are kept, so the tree, the set and the layout must outlive the adder, and
    // the set must already describe the tree that is passed with it.
    ChildAdder (juce::ValueTree& t, PresentIds& p, const ParameterIndexMap& l)
        : tree (t)
        , present (p)
        , layout (l)
    {
    }

    // Returns null when the layout lacks the id. The steps use this as their gate, so their lists
    // may name ids that a given layout does not have.
    juce::RangedAudioParameter* find (const juce::String& id) const
    {
        const int index = findLayoutPosition (layout, id);
        return index >= 0 ? layout.parameters[index] : nullptr;
    }

    // Asks the set and not the tree, so an id added by an earlier step counts as present without a
    // search through the children.
    bool isAbsent (const juce::String& id) const { return !present.contains (id); }

    void add (const juce::String& id, float value)
    {
        // Without a layout the set keeps ids as text and ignores the position, so the lookup is
        // left out and -1 is passed.
        add (id, present.hasLayout() ? findLayoutPosition (layout, id) : -1, value);
    }

    /** add, with the id's layout position (-1 when the layout lacks it) already found. */
    void add (const juce::String& id, int position, float value)
    {
        // Both properties are set before the child is appended, so a listener on the tree sees a
        // complete child when it is told of the addition. The null undo manager keeps the change
        // out of any undo history.
        juce::ValueTree child (kParamType);
        child.setProperty (kIdProperty, id, nullptr);
        child.setProperty (kValueProperty, value, nullptr);
        tree.appendChild (child, nullptr);
        // Has to go with every append: without it a later step would still find the id absent and
        // append a second child for it.
        present.add (id, position);
    }

    /** Adds the id with its default when it is absent and the layout has it. */
    void addDefaultIfAbsent (const juce::String& id)
    {
        // A stored value wins over the default, and an id that the layout lacks is passed over
        // without a child being made.
        if (!isAbsent (id))
            return;

        if (auto* parameter = find (id))
            add (id, defaultPlainValue (*parameter));
    }

    void addDefaultsIfAbsent (std::initializer_list<const char*> ids)
    {
        for (const auto* id : ids)
            addDefaultIfAbsent (id);
    }

    juce::ValueTree& tree;
    PresentIds& present;
    const ParameterIndexMap& layout;
};

//==============================================================================
enum class Match
{
    starts,
    ends,
    contains,
    is
};

/** True when `id` begins with `prefix`, its first byte compared first. */
bool startsWith (std::string_view id, std::string_view prefix) noexcept
{
    // The size test comes first, and the empty prefix is accepted before front() is called,
    // because front() on an empty view is undefined. An empty prefix therefore matches every id,
    // the empty one included.
    return id.size() >= prefix.size() &&
           (prefix.empty() || (id.front() == prefix.front() && id.compare (0, prefix.size(), prefix) == 0));
}

/** The tests read an id's UTF-8 bytes: for UTF-8 text a byte-wise prefix,
    suffix, substring or equality is the character-wise one, and it spares
    decoding every character of every id against every rule (the rule table
    is run over each absent parameter of an older block). */
struct Test
{
    Match match;
    // A view and not a copy, so the characters must live as long as the test does. The table
    // passes string literals, which last for the whole run.
    std::string_view text;

    bool passes (std::string_view id) const noexcept
    {
        switch (match)
        {
            case Match::starts:
                return startsWith (id, text);
            case Match::ends:
                // The last byte first: most ids fail there, without a comparison call.
                return id.size() >= text.size() &&
                       (text.empty() ||
                        (id.back() == text.back() && id.compare (id.size() - text.size(), text.size(), text) == 0));
            case Match::contains:
                return id.find (text) != std::string_view::npos;
            case Match::is:
                return id == text;
        }

        // Not reached for the four enumerators, each of which returns inside the switch.
        return false;
    }
};

/** One family of the rule table: the id starts with one of `prefixes` (when
    any are given), contains `required` (when given) and passes one of `anyOf`. */
struct FamilyRule
{
    // An empty list places no condition on how the id starts.
    std::vector<std::string_view> prefixes;
    const char* required;
    // At least one test is needed: any_of over an empty list is false, so a rule without tests
    // would match no id.
    std::vector<Test> anyOf;

    bool matches (std::string_view id) const noexcept
    {
        // The three conditions must all hold. For the rule with prefix "fxSlot", required "Band"
        // and ending "GainV2", "fxSlot3Band2GainV2" passes, while "fxSlot3GainV2" has the right
        // start and ending but stops at the required text.
        if (!prefixes.empty() &&
            std::none_of (prefixes.begin(), prefixes.end(), [&] (std::string_view p) { return startsWith (id, p); }))
            return false;

        if (required != nullptr && id.find (required) == std::string_view::npos)
            return false;

        return std::any_of (anyOf.begin(), anyOf.end(), [&] (const Test& t) { return t.passes (id); });
    }
};

/** A rule of the table with the first and last bytes that an id it accepts
    can have: one of its prefixes' first bytes (when it has prefixes), one of
    its texts' first bytes (when it has only prefix and equality tests), one
    of its texts' last bytes (when it has only suffix and equality tests).
    Two bit tests then pass over most rules for most ids; a rule that cannot
    be narrowed (an empty text, a substring test) allows every byte, so the
    narrowing never turns a match away. */
struct NarrowedRule
{
    // Points into the static table of familyRules(), which is never changed after it is built, so
    // the pointer stays valid.
    const FamilyRule* rule = nullptr;
    std::bitset<256> firstBytes;
    std::bitset<256> lastBytes;

    bool mayMatch (std::string_view id) const noexcept
    {
        // An empty id has no first or last byte and goes straight on to the full test. The casts
        // matter where char is signed: a UTF-8 byte above 127 would otherwise turn into a negative
        // number and then a huge index.
        return id.empty() || (firstBytes[static_cast<unsigned char> (id.front())] &&
                              lastBytes[static_cast<unsigned char> (id.back())]);
    }
};

NarrowedRule narrowed (const FamilyRule& rule)
{
    NarrowedRule result;
    result.rule = &rule;
    // Starts with every byte allowed and clears a set only once the rule is known to limit it.
    // Whatever is not recognised below stays wide, which costs time but loses no match.
    result.firstBytes.set();
    result.lastBytes.set();

    // True when every test has a text and is either of the given kind or an equality. One test of
    // another kind could accept an id with some other byte at that end, so it rules the narrowing
    // out. An equality fixes both ends and so fits either kind.
    const auto onlyTestsOf = [&] (Match kind)
    {
        return !rule.anyOf.empty() &&
               std::all_of (rule.anyOf.begin(),
                            rule.anyOf.end(),
                            [&] (const Test& test)
                            { return !test.text.empty() && (test.match == kind || test.match == Match::is); });
    };

    // One empty prefix would accept an id with any first byte, so it stops the narrowing. This
    // check is also what lets front() be called on each prefix below.
    const bool prefixesNarrow =
        !rule.prefixes.empty() &&
        std::none_of (rule.prefixes.begin(), rule.prefixes.end(), [] (std::string_view p) { return p.empty(); });

    if (prefixesNarrow)
    {
        result.firstBytes.reset();
        for (const auto prefix : rule.prefixes)
            result.firstBytes.set (static_cast<unsigned char> (prefix.front()));
    }
    else if (onlyTestsOf (Match::starts))
    {
        // Used when the prefixes give no limit. The rule with "velocityFloorV2" and
        // "velocityCurveV2" leaves only the byte v; the one with "subEnabled" and "noiseEnabled"
        // leaves s and n.
        result.firstBytes.reset();
        for (const auto& test : rule.anyOf)
            result.firstBytes.set (static_cast<unsigned char> (test.text.front()));
    }

    if (onlyTestsOf (Match::ends))
    {
        // For the rule with prefix "lfo" and endings "OneShot" and "Skew", the first byte must be
        // l and the last t or w, so "lfo1Rate" is dropped on its final e without a text
        // comparison. A rule that mixes endings with a substring test keeps all last bytes.
        result.lastBytes.reset();
        for (const auto& test : rule.anyOf)
            result.lastBytes.set (static_cast<unsigned char> (test.text.back()));
    }

    return result;
}

std::vector<Test> tests (Match match, std::initializer_list<const char*> texts)
{
    // The tests keep views of the given texts, so callers must pass literals or other text that
    // outlives the table.
    std::vector<Test> result;
    for (const auto* text : texts)
        result.push_back ({ match, text });
    return result;
}

std::vector<Test> join (std::initializer_list<std::vector<Test>> parts)
{
    // The parts become alternatives of one rule: an id needs to pass a test from any part, not one
    // from each, and their order does not change the result.
    std::vector<Test> result;
    for (const auto& part : parts)
        result.insert (result.end(), part.begin(), part.end());
    return result;
}

// Families added after the first versions whose absent values take their
// defaults. The version suffixes are whole endings: "V6" does not match "V16".
const std::vector<FamilyRule>& familyRules()
{
    using M = Match;
    // Built once, on the first call, and kept for the whole run; the narrowed rules hold pointers
    // into it. An id is accepted as soon as one family matches, so the order of the families has
    // no effect on the answer. A new family must not accept ids whose absent value should be
    // something other than the default, unless an earlier step sets them.
    static const std::vector<FamilyRule> rules{
        { { "fxSlot" }, nullptr, tests (M::contains, { "Quorrel", "Kettrix", "Duskel" }) },
        { {}, nullptr, tests (M::starts, { "finish" }) },
        { {},
          nullptr,
          tests (M::is,
                 { "filterStereoSpread",
                   "filter1CutoffSpread",
                   "filter2CutoffSpread",
                   "filter1FeedbackDrive",
                   "filter2FeedbackDrive",
                   "filter1LoopToneHz",
                   "filter2LoopToneHz" }) },
        { {}, nullptr, tests (M::ends, { "SynthTargetCode", "SynthTargetWide", "SynthTargetV2" }) },
        { { "lfo" }, nullptr, tests (M::ends, { "OneShot", "Skew" }) },
        { { "ampEnv", "env" }, nullptr, tests (M::ends, { "DelayMs", "ADMode", "LoopSpeed" }) },
        { {}, nullptr, tests (M::is, { "subEnabled", "noiseEnabled" }) },
        { { "osc" }, nullptr, tests (M::ends, { "Enabled", "Wave" }) },
        { {}, nullptr, tests (M::starts, { "fm4" }) },
        { { "osc" }, nullptr, tests (M::contains, { "Fm" }) },
        { {}, nullptr, tests (M::is, { "subFilterRoute", "noiseFilterRoute" }) },
        { { "osc" },
          nullptr,
          join ({ tests (M::ends, { "Engine", "EngineV3", "SourceShape", "Character", "Drift" }),
                  tests (M::contains, { "EngineDetail" }) }) },
        { { "osc" },
          nullptr,
          join ({ tests (M::contains, { "Architecture", "OvertoneCopy" }),
                  tests (M::ends, { "OvertoneDesignBankV94" }) }) },
        { { "filter" },
          nullptr,
          join ({ tests (M::ends, { "ModelV4", "DcoHpf", "DuoRevision" }), tests (M::contains, { "Circuit" }) }) },
        { {}, nullptr, tests (M::is, { "fxLevelMatch", "fxSendDb", "fxReturnDb", "fxDryDb" }) },
        { { "fxSlot" }, nullptr, tests (M::ends, { "Quality" }) },
        { {}, nullptr, tests (M::ends, { "HoldCc", "HoldLatch", "FxTargetWide", "FxTargetCode" }) },
        { {}, nullptr, tests (M::starts, { "sceneCustom", "sceneAnchor", "scenePosition" }) },
        { {}, nullptr, tests (M::is, { "sceneOwnXY" }) },
        { {}, nullptr, tests (M::starts, { "soundDna", "nebula" }) },
        { {}, nullptr, tests (M::is, { "homeSceneBank" }) },
        { {}, nullptr, tests (M::starts, { "sceneTone", "sceneFx" }) },
        { {}, nullptr, tests (M::contains, { "CrossWarp" }) },
        { {}, nullptr, tests (M::ends, { "Warp2Amount" }) },
        { {}, nullptr, tests (M::is, { "subSourceV2", "subOctaveV2", "sourceLevelLaw", "envelopeCurveLaw" }) },
        { {}, nullptr, tests (M::ends, { "V6", "V7", "V8" }) },
        { {}, nullptr, tests (M::is, { "referencePdUnipolarV9" }) },
        { {},
          nullptr,
          tests (M::ends, { "ReferenceModeV10", "FixedPitchNoteV11", "ModelV5", "LowHighBalanceV2", "OutputGainV2" }) },
        { {}, nullptr, tests (M::starts, { "velocityFloorV2", "velocityCurveV2" }) },
        { {}, nullptr, tests (M::ends, { "OutputPositionV2", "SquaredFxOutputV2" }) },
        { { "fxSlot" }, "Band", tests (M::ends, { "GainV2" }) },
        { {}, nullptr, tests (M::ends, { "SourceCurveV2", "ViaCurveV2" }) },
        { { "lfo" }, "Custom", tests (M::ends, { "V2" }) },
        { {}, nullptr, tests (M::starts, { "audioGraph" }) },
        { {}, nullptr, tests (M::is, { "independentUnison", "oscillatorOctaveStackMaskV13", "arpHoldSingleV14" }) },
        { {}, nullptr, tests (M::ends, { "GrainPhaseLockV15" }) },
        { {}, nullptr, tests (M::is, { "oscillatorOwnUnisonMaskV16" }) },
        { {},
          nullptr,
          tests (M::ends,
                 { "V17",
                   "V18",
                   "V19",
                   "V20",
                   "V21",
                   "V22",
                   "V23",
                   "V24",
                   "V25",
                   "V26",
                   "V27",
                   "V29",
                   "V31",
                   "V34",
                   "V36",
                   "V37",
                   "V38",
                   "V39",
                   "V41" }) },
        { {},
          nullptr,
          tests (M::ends,
                 { "InstrumentStart",
                   "FirstNoteV205",
                   "LumenModalV206",
                   "UnisonV2",
                   "DetuneV2",
                   "SpreadV2",
                   "RandomPhaseV2" }) },
        { {}, nullptr, tests (M::contains, { "GraphBus", "GraphStage" }) },
        { {}, nullptr, tests (M::ends, { "ProcessorV2" }) },
        { {},
          nullptr,
          tests (M::contains,
                 { "FilterModelV2",
                   "FilterModeV2",
                   "FilterSlopeV2",
                   "FilterFrequencyV2",
                   "FilterResonanceV2",
                   "FilterDriveV2",
                   "ShaperDriveV2",
                   "ShaperFilterV2",
                   "UtilityGainV2",
                   "UtilityWidthV2" }) },
        { { "fxSlot" }, "EQType", tests (M::ends, { "V2" }) },
        { {},
          nullptr,
          tests (M::ends,
                 { "AbsoluteOutputV4",
                   "DiffuserStagesV4",
                   "MixLawV3",
                   "FilterLow6V3",
                   "FilterOutputGainV3",
                   "ReferenceMultibandV3" }) },
        { {}, "MultibandCurveB", tests (M::ends, { "V3" }) },
        { {},
          nullptr,
          tests (M::is,
                 { "noiseToneModeV3",
                   "noiseToneFrequencyV3",
                   "noiseToneQV3",
                   "noiseOutputGainV3",
                   "subOutputGainV3",
                   "noiseSamplePlaybackV11",
                   "subPolarityV3",
                   "filter1InputGainV3",
                   "filter2InputGainV3" }) },
        { {}, nullptr, tests (M::ends, { "TimeScale", "V88" }) },
    };
    return rules;
}

//==============================================================================
void addFirstGenerationDefaults (ChildAdder& adder)
{
    // As in the other lists, an id is added only when the tree lacks it and the layout has it, so
    // running the step on a newer tree changes nothing that is stored.
    adder.addDefaultsIfAbsent ({ "fixedVelocityEnabled",
                                 "fixedVelocityLevel",
                                 "filter1ManualReferenceHz",
                                 "filter2ManualReferenceHz",
                                 "filter34Input" });

    // Blocks from before the rack mode existed always ran the first rack,
    // whatever a new instance starts with.
    if (adder.isAbsent ("fxRackMode") && adder.find ("fxRackMode") != nullptr)
        adder.add ("fxRackMode", 0.0f);

    adder.addDefaultsIfAbsent ({ "vectorAmount", "osc2Gain", "osc3Gain", "osc4Gain", "masterGain", "filterRouting" });
}

/** The envelope amounts replaced the legacy velocity amounts: amount = 100 - velocity. */
void deriveEnvelopeAmounts (ChildAdder& adder)
{
    // The new amount comes first and the legacy velocity it is derived from second.
    static constexpr std::pair<const char*, const char*> pairs[]{
        { "ampEnvAmount", "velocityAmount" },
        { "env2Amount", "env2Velocity" },
        { "env3Amount", "env3Velocity" },
        { "env4Amount", "env4Velocity" },
    };

    for (const auto& [newId, legacyId] : pairs)
    {
        auto* legacy = adder.find (legacyId);

        // A stored amount is kept and not derived again, and the pair is skipped when the layout
        // lacks either id, since both children may be written below.
        if (!adder.isAbsent (newId) || legacy == nullptr || adder.find (newId) == nullptr)
            continue;

        // The legacy default stands in when the tree has no such child, and it is also handed to
        // the parser along with the upper limit.
        float velocity = defaultPlainValue (*legacy);
        auto legacyChild = adder.tree.getChildWithProperty (kIdProperty, juce::String (legacyId));

        if (legacyChild.isValid())
            velocity = parseClampedNumber (
                legacyChild.getProperty (kValueProperty).toString(), velocity, kLegacyAmountMaximum);

        // Snapping comes before both writes, so the stored velocity and the amount derived from it
        // are based on the same legal value.
        velocity = legacy->getNormalisableRange().snapToLegalValue (velocity);

        // The legacy child is written back with the snapped number, or added when it was absent,
        // so that the tree holds both halves of the pair afterwards.
        if (legacyChild.isValid())
            legacyChild.setProperty (kValueProperty, velocity, nullptr);
        else
            adder.add (legacyId, velocity);

        // A velocity of 30 gives an amount of 70. The clamp covers a legacy range wider than 0 to
        // 100: 120 counts as 100 and gives 0, not -20.
        adder.add (newId, kLegacyAmountMaximum - juce::jlimit (0.0f, kLegacyAmountMaximum, velocity));
    }
}

void addModulatorAndSceneDefaults (ChildAdder& adder)
{
    // The envelope amounts in this list are reached only when deriveEnvelopeAmounts passed over
    // their pair, for example because the layout has no legacy velocity for them. Otherwise they
    // are already present and keep the derived value.
    adder.addDefaultsIfAbsent ({ "lfo1Amount",
                                 "lfo2Amount",
                                 "lfo3Amount",
                                 "lfo4Amount",
                                 "ampEnvAmount",
                                 "env2Amount",
                                 "env3Amount",
                                 "env4Amount",
                                 "ampEnvLoop",
                                 "env2Loop",
                                 "env3Loop",
                                 "env4Loop",
                                 "noiseType",
                                 "noiseExtension",
                                 "vectorSculptMode",
                                 "vectorSculptAmount",
                                 "filter1StereoEnabled",
                                 "filter2StereoEnabled",
                                 "filter1SceneCutoffEnabled",
                                 "filter2SceneCutoffEnabled",
                                 "sceneCustomRelativeControls",
                                 "sceneGlobalSculpt",
                                 "sceneLayered",
                                 "sceneRelativeTone",
                                 "sceneRelativeFx",
                                 "sceneManualCustomPitchV93",
                                 "sceneLayerDepth0",
                                 "sceneLayerDepth1",
                                 "sceneLayerDepth2",
                                 "sceneLayerDepth3" });
}

void addRuleFamilyDefaults (ChildAdder& adder)
{
    // Where no id repeats, a parameter's own position is the one a lookup by its id gives.
    const auto& layout = adder.layout;
    // The map holds one entry for each distinct id, so its size equals the number of parameters
    // only when no id repeats.
    const bool idsUnique = layout.indexById->size() == static_cast<size_t> (layout.parameters.size());

    for (int position = 0; position < layout.parameters.size(); ++position)
    {
        auto* parameter = layout.parameters.getUnchecked (position);
        const auto id = parameter->getParameterID();
        // With repeated ids, each of the parameters sharing an id is led to the one position that
        // the lookup gives. After the first of them is added the others count as present, so the
        // id gets a single child.
        const int found = idsUnique ? position : findLayoutPosition (layout, id);

        // The flag test comes first because it is cheap; the rule table is run only for ids that
        // are absent. Passing the position on spares add a second lookup.
        if (!adder.present.contains (id, found) && matchesDefaultFamilyRule (id))
            adder.add (id, found, defaultPlainValue (*parameter));
    }
}

void addNumberedDefaults (ChildAdder& adder, const juce::String& prefix, int count, const char* suffix)
{
    // Counts from 1 up to and including count, and does nothing for a count of 0. The prefix
    // "fxSlot2PeakP" with the suffix "V44" gives "fxSlot2PeakP1V44", "fxSlot2PeakP2V44" and so on.
    for (int k = 1; k <= count; ++k)
        adder.addDefaultIfAbsent (prefix + juce::String (k) + suffix);
}

void addFxTypeExtras (ChildAdder& adder, const juce::String& slot, int type)
{
    // These ids are built from the slot alone, without the type's key: type 17 in slot 3 gives
    // "fxSlot3MixerCircuitV45". Types without a case have nothing to add here.
    switch (type)
    {
        case kMixerFxType:
            adder.addDefaultIfAbsent (slot + "MixerCircuitV45");
            adder.addDefaultIfAbsent (slot + "MixerLevelV45");
            break;

        case kPeakFxType:
            adder.addDefaultIfAbsent (slot + "PeakCircuitV44");
            addNumberedDefaults (adder, slot + "PeakP", kPeakCompressorControlCount, "V44");
            break;

        case kBandsFxType:
            adder.addDefaultIfAbsent (slot + "BandsCircuitV43");
            adder.addDefaultIfAbsent (slot + "BandsTopologyV74");
            addNumberedDefaults (adder, slot + "BandsP", kBandDynamicsControlCount, "V43");
            break;

        case kSpaceFxType:
            for (const auto* suffix : { "MixLawV46", "TankCircuitV42", "TankWidthLawV202", "ShimmerWidthLawV224" })
                adder.addDefaultIfAbsent (slot + suffix);

            for (const auto* key : tankParameterKeys)
                adder.addDefaultIfAbsent (slot + key);

            for (const auto* suffix : { "ShimmerGate", "ShimmerTails", "ShimmerCascade" })
                adder.addDefaultIfAbsent (slot + suffix);
            break;

        default:
            break;
    }
}

void addFxTypeDefaults (ChildAdder& adder, const juce::String& slot, int type)
{
    const auto& info = getFxTypeInfo (type);
    // The start of the ids that belong to one type in one slot. The extras that are not keyed use
    // the slot name directly instead.
    const auto keyed = slot + info.key;

    // Presence in the layout is tested for each id, so a combination of slot and type that the
    // layout does not have is simply passed over.
    adder.addDefaultIfAbsent (keyed + "Mode");

    if (type != kSyncLessFxType)
    {
        adder.addDefaultIfAbsent (keyed + "Sync");
        adder.addDefaultIfAbsent (keyed + "Division");
    }

    if (type == kEchoFxType)
        adder.addDefaultIfAbsent (slot + "EchoVariant");

    if (type == kDriveFxType)
        adder.addDefaultIfAbsent (slot + "MathFoldV25");

    if (type == kCombFxType)
        adder.addDefaultIfAbsent (slot + "LumenFlangerV210");

    if (type == kDriveFxType)
    {
        adder.addDefaultIfAbsent (slot + "DriveCircuitV38");
        adder.addDefaultIfAbsent (slot + "DriveCompensateV38");
    }

    for (int k = 1; k <= info.controlCount; ++k)
        adder.addDefaultIfAbsent (keyed + "P" + juce::String (k));

    // A second numbered series beside the P controls, with its own count taken from the type's
    // control table and not from the type info.
    for (int k = 1; k <= getFxTypeControlTable (type).count; ++k)
        adder.addDefaultIfAbsent (keyed + "D" + juce::String (k));

    addFxTypeExtras (adder, slot, type);
}

void addEffectTypeDefaults (ChildAdder& adder)
{
    // Goes through every slot and type, building and looking up each id as text, whatever the tree
    // already holds. migrateOlderState avoids this work by returning early for a complete tree.
    for (int slotNumber = 1; slotNumber <= kFxSlotCount; ++slotNumber)
    {
        const auto slot = "fxSlot" + juce::String (slotNumber);

        // Both ends of the id range are included, and the one type without parameters is left out.
        for (int type = kFirstCatalogueFxTypeId; type <= kLastFxTypeId; ++type)
            if (type != kSkippedFxType)
                addFxTypeDefaults (adder, slot, type);
    }
}

void addLateSlotDefaults (ChildAdder& adder)
{
    for (auto* parameter : adder.layout.parameters)
    {
        const auto id = parameter->getParameterID();

        // An id that does not belong to a slot gives the number 0 and so fails the comparison.
        // "fxSlot12PeakCircuitV44" gives 12 and passes; an id of slot 3 does not. Only what the
        // earlier steps left absent is added.
        if (fxSlotNumberOfId (id) >= kFirstDefaultedFxSlot && adder.isAbsent (id))
            adder.add (id, defaultPlainValue (*parameter));
    }
}

void addVoiceAndMotionDefaults (ChildAdder& adder)
{
    adder.addDefaultsIfAbsent ({ "voiceLimit",
                                 "vectorMotionRecorded",
                                 "vectorMotionPathPlay",
                                 "vectorMotionReturn",
                                 "vectorMotionSmooth",
                                 "vectorMotionRotate",
                                 "vectorMotionFlipX",
                                 "vectorMotionFlipY",
                                 "vectorMotionPlayback",
                                 "vectorMotionAmount",
                                 "vectorMotionBoundary",
                                 "vectorMotionStart",
                                 "vectorMotionEnd",
                                 "vectorMotionShapeV84",
                                 "vectorMotionInterpolationV84",
                                 "vectorMotionStepsV84",
                                 "vectorMotionShapeV86",
                                 "vectorMotionCaptureV87",
                                 "vectorMotionPausesV87" });
}

/** The number a value holds when it is a finite number, or text that is one
    (after trimming, nothing but digits, signs, points and exponent letters,
    with at least one digit); nothing otherwise. Reads the text in place. */
std::optional<double> finiteNumberOf (const juce::var& value)
{
    // A boolean counts as a number, 1 for true and 0 for false. Infinity and NaN count as no
    // number, so a caller that gets a value can compare it with a range.
    if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
    {
        const auto number = static_cast<double> (value);
        return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
    }

    // Void, object, array and binary values hold no number.
    if (!value.isString())
        return std::nullopt;

    // The string must stay in scope for the rest of the function, because the bytes and the
    // character pointer below point into it.
    const auto text = value.toString();
    const auto* bytes = text.toRawUTF8();
    // A result here is final, even when it is not finite. Only text that this reader does not take
    // goes on to the character scan.
    if (const auto plain = plainDecimalNumberOf (std::string_view (bytes, std::strlen (bytes))); plain.has_value())
        return std::isfinite (*plain) ? plain : std::nullopt;

    auto start = text.getCharPointer();
    while (!start.isEmpty() && start.isWhitespace())
        ++start;

    bool anyDigit = false;
    bool trailingSpaceOnly = false;
    // The scan is needed because getDoubleValue reads a number at the start of a text and ignores
    // what follows: "12abc" would give 12. Here it is refused at the a, as "nan" and "inf" are at
    // their first letter.
    for (auto c = start; !c.isEmpty(); ++c)
    {
        const auto character = *c;
        if (juce::CharacterFunctions::isWhitespace (character))
        {
            // From the first space after the number on, only more spaces may follow: "1.5 " is
            // accepted and "1 5" is refused at the 5.
            trailingSpaceOnly = true;
            continue;
        }
        if (trailingSpaceOnly)
            return std::nullopt; // whitespace inside the number
        if (juce::CharacterFunctions::isDigit (character))
            anyDigit = true;
        else if (character != '+' && character != '-' && character != '.' && character != 'e' && character != 'E')
            return std::nullopt;
    }

    // Turns away empty or blank text and text made only of signs, points or exponent letters, such
    // as "-.", which would otherwise read as 0.
    if (!anyDigit)
        return std::nullopt;

    const double number = text.getDoubleValue();
    // Text that passes the scan can still name a number too large for a double, so the result is
    // checked as well.
    return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
}

} // namespace

//==============================================================================
int findInLayoutOrder (const ParameterIndexMap& layout, const juce::String& id, int expected)
{
    // Every parameter has its own entry in the map exactly when no id repeats;
    // then the parameter at `expected` with this id is the one find names.
    const bool idsUnique = layout.indexById->size() == static_cast<size_t> (layout.parameters.size());

    // After the last parameter is found, expected equals the number of parameters, so the upper
    // bound is needed and the lookup takes over. With repeated ids the shortcut is not used, since
    // it could name another position than the lookup does.
    if (idsUnique && expected >= 0 && expected < layout.parameters.size())
    {
        const auto* text = id.toRawUTF8();
        // For children stored in layout order this costs one text comparison each. A gap costs one
        // lookup, after which the walk is in step again: if 5 was expected and 9 is found, the
        // caller goes on with 10.
        const bool atExpected =
            layout.idTable != nullptr
                ? layout.idTable->idAt (expected) == std::string_view (text)
                : std::strcmp (layout.parameters.getUnchecked (expected)->paramID.toRawUTF8(), text) == 0;
        if (atExpected)
            return expected;
    }

    return findLayoutPosition (layout, id);
}

// Uses the id table when the layout has one and the layout's own search otherwise. Callers take a
// negative result to mean that the layout lacks the id.
int findLayoutPosition (const ParameterIndexMap& layout, const juce::String& id)
{
    return layout.idTable != nullptr ? layout.idTable->find (id) : layout.find (id);
}

ChildPositions::ChildPositions (const juce::ValueTree& treeToRead, const ParameterIndexMap& layoutMap)
    : tree (treeToRead)
    , layout (layoutMap)
{
    positions.reserve (static_cast<size_t> (tree.getNumChildren()));

    int expected = 0;
    for (const auto& child : tree)
    {
        const auto* id = child.getPropertyPointer (kIdProperty);
        const int position = findInLayoutOrder (layout, id != nullptr ? id->toString() : juce::String(), expected);
        // An unknown id leaves expected where it was, so a foreign child between two parameters
        // does not break the run of direct hits.
        if (position >= 0)
            expected = position + 1;
        // Every child gets an entry, also one without an id or with an unknown one. Skipping it
        // would shift all later entries against the child indices.
        positions.push_back (position);
    }
}

int ChildPositions::of (int childIndex) const
{
    // Recorded entries are returned without being compared with the tree again, so the children
    // they cover must not have moved since the constructor ran.
    if (juce::isPositiveAndBelow (childIndex, static_cast<int> (positions.size())))
        return positions[static_cast<size_t> (childIndex)];

    // Children appended after the constructor ran, as the migration steps do, have no entry and
    // are looked up by their id on each call.
    const auto* id = tree.getChild (childIndex).getPropertyPointer (kIdProperty);
    return findLayoutPosition (layout, id != nullptr ? id->toString() : juce::String());
}

PresentIds::PresentIds (const juce::ValueTree& tree, const ParameterIndexMap* layoutMap)
    : layout (layoutMap)
{
    if (layout != nullptr)
    {
        *this = PresentIds (tree, *layout, ChildPositions (tree, *layout));
        return;
    }

    // Without a layout there are no positions, so every id is kept as text.
    for (const auto& child : tree)
        if (const auto* id = child.getPropertyPointer (kIdProperty))
            add (id->toString(), -1);
}

PresentIds::PresentIds (const juce::ValueTree& tree,
                        const ParameterIndexMap& layoutMap,
                        const ChildPositions& positions)
    : layout (&layoutMap)
{
    // One flag for each layout parameter. holdsEveryLayoutId compares the count of set flags with
    // this size.
    layoutIdPresent.assign (static_cast<size_t> (layout->parameters.size()), false);

    int childIndex = 0;
    for (const auto& child : tree)
    {
        if (const auto* id = child.getPropertyPointer (kIdProperty))
        {
            // Only an id the layout lacks is kept as text.
            const int position = positions.of (childIndex);
            add (position >= 0 ? juce::String() : id->toString(), position);
        }
        // Moves on for children without an id too, because the positions are counted over all
        // children.
        ++childIndex;
    }
}

bool PresentIds::contains (const juce::String& id) const
{
    // For an id in the layout the flag alone decides. The text set is asked only for ids that the
    // layout lacks, as add stores only those there.
    if (layout != nullptr)
        if (const int index = findLayoutPosition (*layout, id); index >= 0)
            return layoutIdPresent[static_cast<size_t> (index)];

    return otherIds.count (id) != 0;
}

void PresentIds::add (const juce::String& id)
{
    add (id, layout != nullptr ? findLayoutPosition (*layout, id) : -1);
}

// Takes the position as given: it must come from this same layout, or be -1 for an id the layout
// lacks. With a position of 0 or more and a layout, the id text is not read.
bool PresentIds::contains (const juce::String& id, int layoutIndex) const
{
    if (layout == nullptr)
        return otherIds.count (id) != 0;

    return layoutIndex >= 0 ? static_cast<bool> (layoutIdPresent[static_cast<size_t> (layoutIndex)])
                            : otherIds.count (id) != 0;
}

void PresentIds::add (const juce::String& id, int layoutIndex)
{
    if (layout != nullptr && layoutIndex >= 0)
    {
        // A repeated id is counted once. Otherwise a tree with two children for one parameter and
        // none for another would reach the full count and skip the migration.
        if (!layoutIdPresent[static_cast<size_t> (layoutIndex)])
        {
            layoutIdPresent[static_cast<size_t> (layoutIndex)] = true;
            ++presentLayoutCount;
        }
        return;
    }

    otherIds.insert (id);
}

bool PresentIds::holdsEveryLayoutId() const noexcept
{
    // Without a layout the answer is false, so the callers' early return is not taken.
    return layout != nullptr && presentLayoutCount == layoutIdPresent.size();
}

float defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    // A parameter holds its default normalised from 0 to 1, while the tree stores plain values in
    // the parameter's own range, hence the conversion.
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

bool matchesDefaultFamilyRule (const juce::String& id)
{
    // Built on the first call and then reused, so the narrowing is worked out once and not for
    // each id.
    static const auto rules = []
    {
        std::vector<NarrowedRule> all;
        for (const auto& rule : familyRules())
            all.push_back (narrowed (rule));
        return all;
    }();

    const auto* bytes = id.toRawUTF8();
    const std::string_view text (bytes, std::strlen (bytes));
    // The byte test must stay in front of the full match, which is the costly part. For the lfo
    // rule "lfo2Skew" passes on l and w and is then compared in full.
    return std::any_of (rules.begin(),
                        rules.end(),
                        [&] (const NarrowedRule& rule) { return rule.mayMatch (text) && rule.rule->matches (text); });
}

// Gives the answer from the table alone, without the byte test. It must agree with
// matchesDefaultFamilyRule for every id, which holds as long as narrowed() never excludes a byte
// that a matching id can have.
bool matchesDefaultFamilyRuleTryingEveryRule (const juce::String& id)
{
    const auto* bytes = id.toRawUTF8();
    const std::string_view text (bytes, std::strlen (bytes));
    const auto& rules = familyRules();
    return std::any_of (rules.begin(), rules.end(), [&] (const FamilyRule& rule) { return rule.matches (text); });
}

int fxSlotNumberOfId (const juce::String& id)
{
    // 0 stands for an id outside the slots; real slots start at 1.
    if (!id.startsWith ("fxSlot"))
        return 0;

    const auto rest = id.substring ((int) kFxSlotPrefixLength);
    // "fxSlot12PeakCircuitV44" leaves "12PeakCircuitV44" and then "12", which gives 12, so slot 12
    // is not mistaken for slot 1. Without digits after the prefix the result is 0.
    return rest.initialSectionContainingOnly ("0123456789").getIntValue();
}

void migrateOlderState (juce::ValueTree& tree, PresentIds& present, const ParameterIndexMap& layout)
{
    // Every step adds only layout parameters that the block lacks: a block
    // holding them all (every block this version writes) has nothing to add.
    if (present.holdsEveryLayoutId())
        return;

    ChildAdder adder (tree, present, layout);

    addFirstGenerationDefaults (adder);   // M1 to M3
    // Has to run before the next step, which lists the same envelope amounts: given their defaults
    // first, they would count as present and the stored velocities would no longer be carried
    // over.
    deriveEnvelopeAmounts (adder);        // M4
    addModulatorAndSceneDefaults (adder); // M5
    addRuleFamilyDefaults (adder);        // M6
    addEffectTypeDefaults (adder);        // M7
    addLateSlotDefaults (adder);          // M8
    addVoiceAndMotionDefaults (adder);    // M9
}

// Fills gaps with what each parameter holds now, where migrateOlderState uses defaults and derived
// values. Both skip ids that are present, so whichever runs first on a tree decides the value of
// an absent parameter.
void keepCurrentValuesOfAbsentParameters (juce::ValueTree& tree, PresentIds& present, const ParameterIndexMap& layout)
{
    if (present.holdsEveryLayoutId())
        return;

    ChildAdder adder (tree, present, layout);

    for (auto* parameter : layout.parameters)
        if (const auto id = parameter->getParameterID(); adder.isAbsent (id))
            adder.add (id, parameter->convertFrom0to1 (parameter->getValue()));
}

void sanitiseParameterValues (juce::ValueTree& tree, const ParameterIndexMap& layout)
{
    sanitiseParameterValues (tree, layout, ChildPositions (tree, layout));
}

void sanitiseParameterValues (juce::ValueTree& tree, const ParameterIndexMap& layout, const ChildPositions& positions)
{
    int childIndex = -1;
    // The loop variable is a copy of a handle to the shared node, so setting a property through it
    // changes the tree itself.
    for (auto child : tree)
    {
        // Stands before every continue, so the index stays in step with the children even when one
        // is skipped.
        ++childIndex;

        if (!child.hasType (kParamType))
            continue;

        const auto* value = child.getPropertyPointer (kValueProperty);
        // A parameter child without a value is left without one; installStateInPlace then gives
        // its parameter the default.
        if (value == nullptr)
            continue;

        const int index = positions.of (childIndex);

        // An id that the layout lacks has no range to check against, so its value stays as it was
        // stored.
        if (index < 0)
            continue;

        auto* parameter = layout.parameters[index];
        const auto& range = parameter->getNormalisableRange();
        const auto finite = finiteNumberOf (*value);

        if (!finite.has_value())
        {
            // A value that is not a finite number, such as the text "abc", becomes the parameter's
            // current value, so loading it leaves that parameter unchanged.
            child.setProperty (kValueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
            continue;
        }

        // The range is in float, so the comparison is too. With a range of 0 to 100, a stored 130
        // becomes 100, the text "42.5" becomes the number 42.5 at double precision, and a number
        // already in range is not written again.
        const auto number = static_cast<float> (*finite);

        // A number read from text is kept as a number, so that installing the
        // tree does not read the text a second time.
        if (number < range.start || number > range.end)
            child.setProperty (kValueProperty, juce::jlimit (range.start, range.end, number), nullptr);
        else if (value->isString())
            child.setProperty (kValueProperty, *finite, nullptr);
    }
}

} // namespace velmor::state
