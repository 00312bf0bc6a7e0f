// The slot hold, FX bus, custom scene, finish, FM operator, envelope and
// vector motion family: counts, positions, spot rows with their traps, and
// what the family hands to the slot and filter replication steps.

#include "engine/FmOperatorBankSettings.h"
#include "parameters/ParameterLayout.h"
#include "parameters/catalogue/CatalogueFamilyFixture.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

// Checks the 831 rows that addSceneFinishAndFmParameters adds: their kinds, their places, and the
// full range, choice list or default of selected rows. The fixture tests look rows up by id with
// find or by offset from the family's start with at, and most of them run down a table of expected
// values. One test takes its expectations from FmOperatorBankSettings, which ties the layout to
// the engine's default operator bank. The last test fills a separate AdderContext and reads the
// filter 2 and FX slot 1 rows recorded in it.
constexpr int familySize = 831;
constexpr int familyBeginInFullLayout = 5393;
// Row count of the layout with all families in place. It serves only as the condition under which
// the absolute start position is compared, so a change of the total without an update here
// silently skips that comparison.
constexpr int fullLayoutSize = 23661;

// Static description of the family that CatalogueFamilyTest takes as its template argument; add
// forwards to the catalogue function under test.
struct SceneFinishAndFmFamily
{
    static constexpr const char* name = "SceneFinishAndFm";
    static constexpr int firstPosition = familyBeginInFullLayout;
    static void add (velmor::AdderContext& context) { velmor::catalogue::addSceneFinishAndFmParameters (context); }
};

class SceneFinishAndFm : public CatalogueFamilyTest<SceneFinishAndFmFamily>
{
protected:
    // Takes an offset inside the family, so 0 is its first row and 830 its last. Offsets stay
    // valid when families ahead of this one grow, unlike absolute positions.
    static juce::RangedAudioParameter* at (int offset) { return atIndex (bounds.begin + offset); }
};

TEST_F (SceneFinishAndFm, AddsItsRowsWithTheirKinds)
{
    ASSERT_EQ (bounds.end - bounds.begin, familySize);
    int floats = 0, choices = 0, bools = 0, others = 0;

    for (int i = 0; i < familySize; ++i)
    {
        auto* parameter = at (i);
        // The three parameter classes do not derive from each other, so at most one cast succeeds
        // and the order of the branches does not matter. An integer or any other type ends up in
        // others, which has to stay 0.
        if (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr)
            ++floats;
        else if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
            ++choices;
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            ++bools;
        else
            ++others;
    }

    EXPECT_EQ (floats, 648);
    EXPECT_EQ (choices, 137);
    EXPECT_EQ (bools, 46);
    EXPECT_EQ (others, 0);
}

TEST_F (SceneFinishAndFm, StartsAndEndsWhereTheLayoutExpects)
{
    // Fatal, since the last row is looked up through familySize and would be a different row, or
    // none, if the family had another length.
    ASSERT_EQ (bounds.end - bounds.begin, familySize);
    EXPECT_EQ (at (0)->getParameterID(), "fxSlot1HoldCc");
    EXPECT_EQ (at (familySize - 1)->getParameterID(), "fxSlot16EchoVariant");

    // Absolute positions hold once every family before this one is in place.
    if (harness().getParameters().size() == fullLayoutSize)
    {
        EXPECT_EQ (bounds.begin, familyBeginInFullLayout);
    }
}

TEST_F (SceneFinishAndFm, IdsAreDistinct)
{
    std::set<juce::String> ids;

    // Runs over everything in the harness, not just the family's bounds, so an id that collides
    // with a row outside the family is found too. The cast is needed because getParameters returns
    // the base type, which has no parameter id.
    for (auto* parameter : harness().getParameters())
        EXPECT_TRUE (ids.insert (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID()).second)
            << dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
}

struct FloatRow
{
    // Offset from the start of the family, or -1 for a row whose place is not checked.
    int offset;
    const char* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
};

TEST_F (SceneFinishAndFm, FloatRowsCarryTheirRangesAndDefaults)
{
    // Spot rows chosen for where ids and names differ. In sceneAnchor31X the digits are scene 3
    // and anchor 1, not 31; sceneLayerDepth3 counts from 0 but is named Depth 4; osc4 is shown as
    // OSC D and ampEnv as ENV 1. Defaults also vary inside one group: ampEnvAmount starts at 0,
    // env4Amount at 100. The mod target rows are floats with an interval of 1, so they take whole
    // numbers without being integer parameters.
    static constexpr FloatRow rows[]{
        { 0, "fxSlot1HoldCc", "FX Slot 1 Hold CC", 0.0f, 128.0f, 1.0f, 1.0f, 0.0f },
        { 32, "fxSendDb", "FX Send", -60.0f, 12.0f, 0.01f, 1.0f, 0.0f },
        { 33, "fxReturnDb", "FX Return", -60.0f, 12.0f, 0.01f, 1.0f, -12.0f },
        { 98, "mod64FxTargetWide", "Mod 64 FX Target Wide", 0.0f, 497.0f, 1.0f, 1.0f, 0.0f },
        { 150, "sceneAnchor31X", "Scene 3 Anchor 1X", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f },
        { -1, "sceneAnchor32X", "Scene 3 Anchor 2X", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { -1, "sceneAnchor00Y", "Scene 0 Anchor 0Y", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f },
        { -1, "sceneAnchor01Y", "Scene 0 Anchor 1Y", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f },
        { -1, "sceneAnchor03Y", "Scene 0 Anchor 3Y", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { 197, "sceneCustom8D", "Custom Scene Lane 8 Corner D", 0.0f, 100.0f, 0.01f, 1.0f, 50.0f },
        { 213, "finishMonoBass", "Finish Mono Bass", 0.0f, 300.0f, 1.0f, 1.0f, 0.0f },
        { -1, "finishWidth", "Finish Width", 0.0f, 200.0f, 0.01f, 1.0f, 100.0f },
        { -1, "finishTrim", "Finish Trim", -12.0f, 12.0f, 0.01f, 1.0f, 0.0f },
        { 219, "filter2CutoffSpread", "Filter 2 Cutoff Spread", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f },
        { 220, "mod1SynthTargetCode", "Mod 1 Stereo Filter Target", 0.0f, 3.0f, 1.0f, 1.0f, 0.0f },
        { 299, "osc4Drift", "OSC D Drift", 0.0f, 12.0f, 0.01f, 1.0f, 0.0f },
        { -1, "osc2Character", "OSC B Character", 0.0f, 100.0f, 0.01f, 1.0f, 35.0f },
        { -1, "fm4Index", "FM Operator Index", 0.0f, 100.0f, 0.01f, 1.0f, 35.0f },
        { -1, "fm4Feedback", "FM Operator Feedback", 0.0f, 90.0f, 0.01f, 1.0f, 0.0f },
        { -1, "fm4ModDepth", "FM Index Mod Depth", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { -1, "fm4Op1Sustain", "FM Operator A Sustain", 0.0f, 100.0f, 0.01f, 1.0f, 75.0f },
        { -1, "fm4Op4Sustain", "FM Operator D Sustain", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { 328, "fm4Op4Release", "FM Operator D Release", 1.0f, 10000.0f, 0.1f, 0.35f, 200.0f },
        { -1, "fm4Op2Ratio", "FM Operator B Ratio", 0.125f, 16.0f, 0.001f, 1.0f, 2.0f },
        { 339, "sceneLayerDepth3", "Stored Scene Depth 4", 0.0f, 100.0f, 0.0f, 1.0f, 0.0f },
        { 343, "fixedVelocityLevel", "Fixed Velocity Level", 0.0f, 127.0f, 1.0f, 1.0f, 100.0f },
        { 349, "osc3Wave", "OSC C Wave", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { 417, "mod64SynthTargetWide", "Mod 64 Extended Synth Target", 0.0f, 80.0f, 1.0f, 1.0f, 0.0f },
        { 418, "fxSlot1SpaceP10", "FX Slot 1 Shimmer PITCH", -12.0f, 12.0f, 0.01f, 1.0f, 12.0f },
        { 519, "fxSlot12SpaceP12", "FX Slot 12 Shimmer MOD S&H / TRI", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f },
        { -1, "fxSlot5SpaceP13", "FX Slot 5 Shimmer MOD RATE", 0.01f, 10.0f, 0.001f, 1.0f, 0.2f },
        { -1, "fxSlot16SpaceP16", "FX Slot 16 Shimmer GATE RELEASE", 1.0f, 4000.0f, 0.1f, 1.0f, 400.0f },
        { 617, "osc2Fm4Op3Decay", "OSC B FM Operator 3 Decay", 1.0f, 10000.0f, 0.1f, 0.35f, 200.0f },
        { 687, "osc4Fm4Op4Release", "OSC D FM Operator 4 Release", 1.0f, 10000.0f, 0.1f, 0.35f, 200.0f },
        { 767, "mod64SynthTargetV2", "Mod 64 Synth Target V2", 0.0f, 65535.0f, 1.0f, 1.0f, 0.0f },
        { 772, "ampEnvAmount", "ENV 1 Amount", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { 775, "env4Amount", "ENV 4 Amount", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f },
        { -1, "lfo3Amount", "LFO 3 Amount", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f },
        { 783, "lfo4Skew", "LFO 4 Skew", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { 784, "ampEnvDelayMs", "ENV 1 Delay", 0.0f, 10000.0f, 0.1f, 1.0f, 0.0f },
        { 795, "env4LoopSpeed", "ENV 4 Loop Speed", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { -1, "vectorMotionReturn", "Vector Motion Smooth Return", 0.0f, 50.0f, 0.1f, 1.0f, 20.0f },
        { -1, "vectorMotionStart", "Vector Path Start", 0.0f, 99.0f, 0.1f, 1.0f, 0.0f },
        { 807, "vectorMotionEnd", "Vector Path End", 1.0f, 100.0f, 0.1f, 1.0f, 100.0f },
        { 814, "ampOutputDb", "Amplifier Level", -12.0f, 18.0f, 0.01f, 1.0f, 0.0f },
    };

    for (const auto& row : rows)
    {
        // Adds the row id to each failure in this pass, since the checks below would otherwise not
        // tell which table row they belong to.
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (find (row.id));
        ASSERT_NE (parameter, nullptr);

        if (row.offset >= 0)
        {
            // The offsets show the stride of repeated groups. Each slot has nine rows here,
            // SpaceP10 to SpaceP16, ShimmerGate and ShimmerTails, so fxSlot12SpaceP12 is at 418 +
            // 11 * 9 + 2 = 519.
            EXPECT_EQ (offsetOf (row.id), row.offset);
        }

        // getName cuts the text at the given length, so the limit is set far above the longest
        // name and the whole name is compared.
        EXPECT_EQ (parameter->getName (1024), row.name);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        // With a symmetric skew the same skew factor would bend the range around its centre, so
        // the factor alone does not fix the curve.
        EXPECT_FALSE (range.symmetricSkew);
        // The parameter tree stores the default snapped to the interval, which
        // can move it by float rounding within a tiny share of the range.
        EXPECT_NEAR (parameter->get(), row.defaultValue, 1.0e-6f * (row.end - row.start));
    }
}

// Describes a choice row by its length, both ends of its list and the default index. Entries in
// between are not covered by the table. An offset of -1 again leaves the place unchecked.
struct ChoiceRow
{
    int offset;
    const char* id;
    const char* name;
    int count;
    const char* firstChoice;
    const char* lastChoice;
    int defaultIndex;
};

TEST_F (SceneFinishAndFm, ChoiceRowsCarryTheirListsAndDefaults)
{
    // ShimmerTails is the slot row here that starts at On, next to ShimmerGate, which starts at
    // Off. The engine selectors are named by letter in one row (OSC C Engine) and by number in
    // another (OSC 1 Extended Engine), so a name cannot be derived from the id by one common rule.
    static constexpr ChoiceRow rows[]{
        { 31, "fxSlot16HoldLatch", "FX Slot 16 Hold Behaviour", 2, "Momentary", "Latch", 0 },
        { 114, "fxSlot16Quality", "FX Slot 16 Quality", 2, "ECO", "HIGH", 0 },
        { -1, "fxLevelMatch", "FX Audition Level Match", 2, "Off", "On", 0 },
        { 117, "sceneOwnXY", "Scene Independent XY", 2, "Linked", "Per Mode", 0 },
        { 198, "voiceLimit", "Polyphony", 5, "4", "64", 2 },
        { 206, "sceneCustom8Curve", "Custom Scene Lane 8 Curve", 5, "Linear", "Stepped", 0 },
        { 207, "noiseExtension", "Noise Texture", 13, "Legacy", "Steam", 0 },
        { -1, "osc3Engine", "OSC C Engine", 5, "Wavetable", "FM Operators", 0 },
        { -1, "osc1SourceShape", "OSC A Source Shape", 4, "Saw", "Sine", 0 },
        { 300, "fm4Algorithm", "FM Operator Algorithm", 6, "Serial D>C>B>A", "Four Carriers", 0 },
        { -1, "fm4ModSource", "FM Index Mod Source", 17, "Off", "Velocity", 0 },
        { -1, "osc4Fm4ModSource", "OSC D FM Index Mod Source", 17, "Off", "Velocity", 0 },
        { -1, "fxSlot3ShimmerGate", "FX Slot 3 Shimmer Gate", 2, "Off", "On", 0 },
        { 561, "fxSlot16ShimmerTails", "FX Slot 16 Shimmer Tails", 2, "Off", "On", 1 },
        { 562, "subFilterRoute", "Sub Filter Route", 4, "Filter 1", "Direct", 2 },
        { -1, "noiseFilterRoute", "Noise Filter Route", 4, "Filter 1", "Direct", 2 },
        { -1, "lfo2OneShot", "LFO 2 Cycle Mode", 2, "Loop", "One Shot", 0 },
        { -1, "env3ADMode", "ENV 3 Mode", 2, "AHDSR", "AD", 0 },
        { -1, "vectorMotionPlayback", "Vector Path Playback", 3, "Loop", "One Shot", 0 },
        { -1, "vectorMotionBoundary", "Vector Motion Edges", 2, "Clamp", "Mirror", 0 },
        { 808, "osc1EngineV2", "OSC 1 Extended Engine", 7, "Saved engine", "Voltage", 0 },
        { 813, "filter2ModelV3", "Filter 2 Voltage Model", 2, "Saved model", "Voltage LP", 0 },
        { 830, "fxSlot16EchoVariant", "FX Slot 16 Echo Engine", 3, "Character Modes", "Diffuse Taps", 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (find (row.id));
        ASSERT_NE (parameter, nullptr);

        if (row.offset >= 0)
        {
            EXPECT_EQ (offsetOf (row.id), row.offset);
        }

        EXPECT_EQ (parameter->getName (1024), row.name);
        // Fatal, so that count - 1 below really is the last entry. For voiceLimit the count of 5
        // makes that choices[4], "64".
        ASSERT_EQ (parameter->choices.size(), row.count);
        EXPECT_EQ (parameter->choices[0], row.firstChoice);
        EXPECT_EQ (parameter->choices[row.count - 1], row.lastChoice);
        EXPECT_EQ (parameter->getIndex(), row.defaultIndex);
    }

    // The table holds only index 2 for this row. This pins the text behind it, which neither the
    // first nor the last entry would show.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (find ("voiceLimit"))->getCurrentChoiceName(), "16");
}

struct BoolRow
{
    const char* id;
    const char* name;
    bool defaultValue;
};

TEST_F (SceneFinishAndFm, SwitchesCarryTheirDefaults)
{
    // ShimmerCascade is a real bool while the neighbouring ShimmerGate and ShimmerTails are
    // two-entry choices. That difference decides what is recorded for slot 1 in the last test,
    // whose list has gate and tails but no cascade.
    static constexpr BoolRow rows[]{
        { "finishEnabled", "Finish Enabled", false },
        { "finishGainMatch", "Finish Gain Match", true },
        { "filter1StereoEnabled", "Filter 1 Stereo Enabled", true },
        { "filter2SceneCutoffEnabled", "Filter 2 Scene Cutoff Enabled", true },
        { "sceneLayered", "Scene Layers", false },
        { "fixedVelocityEnabled", "Fixed Velocity Enabled", false },
        { "osc4Enabled", "OSC D Enabled", true },
        { "subEnabled", "Sub Enabled", true },
        { "noiseEnabled", "Noise Enabled", true },
        { "osc2FmOwn", "OSC B FM Own Bank", false },
        { "osc3FmOwnInitialized", "OSC C FM Own Bank Initialized", false },
        { "fxSlot16ShimmerCascade", "FX Slot 16 Shimmer Feedback Cascade", false },
        { "vectorMotionPathPlay", "Vector Motion Path Play", true },
        { "vectorMotionFlipY", "Vector Path Flip Y", false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::AudioParameterBool*> (find (row.id));
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getName (1024), row.name);
        EXPECT_EQ (parameter->get(), row.defaultValue);
    }
}

TEST_F (SceneFinishAndFm, OnlyTheOwnBankBookkeepingIsHiddenFromHosts)
{
    ASSERT_EQ (bounds.end - bounds.begin, familySize);
    juce::StringArray hidden;

    // Collects all rows that report themselves as not automatable, in layout order, so the
    // comparison fails both when another row becomes hidden and when one of the four becomes
    // visible.
    for (int i = 0; i < familySize; ++i)
        if (!at (i)->isAutomatable())
            hidden.add (at (i)->getParameterID());

    EXPECT_EQ (hidden,
               juce::StringArray (
                   { "osc1FmOwnInitialized", "osc2FmOwnInitialized", "osc3FmOwnInitialized", "osc4FmOwnInitialized" }));
}

/** Off plus the 128 controllers: 129 legal values, each a whole number. */
TEST_F (SceneFinishAndFm, HoldControllersOfferEveryControllerAndOff)
{
    for (int slot = 1; slot <= 16; ++slot)
    {
        SCOPED_TRACE (slot);
        auto* parameter = find ("fxSlot" + juce::String (slot) + "HoldCc");
        ASSERT_NE (parameter, nullptr);
        const auto& range = parameter->getNormalisableRange();
        // Counts the steps and adds one for the starting value: (128 - 0) / 1 + 1 = 129.
        EXPECT_EQ (juce::roundToInt ((range.end - range.start) / range.interval) + 1, 129);
        // Values between two steps go to the nearest whole number, down for 64.4 and up for 127.6.
        // The second one also shows that the top value 128 can be reached.
        EXPECT_EQ (range.snapToLegalValue (64.4f), 64.0f);
        EXPECT_EQ (range.snapToLegalValue (127.6f), 128.0f);
        EXPECT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), 0.0f);
    }
}

TEST_F (SceneFinishAndFm, SceneLanesDefaultToTheirOwnTargets)
{
    static constexpr const char* laneDefaults[]{
        "All OSC Pitch", "All OSC WT Position", "Filter 1 Cutoff", "Filter 1 Resonance", "FM",
        "Ring",          "Zudezo Amount",       "FX Slot 1 Mix"
    };

    const auto* first = dynamic_cast<juce::AudioParameterChoice*> (find ("sceneCustom1Target"));
    ASSERT_NE (first, nullptr);
    // Off and the synth targets fill indices 0 to 42, and the mixes of the 16 FX slots fill 43 to
    // 58, which makes 59. A target inserted ahead of the slots would shift all 16 of those
    // indices.
    ASSERT_EQ (first->choices.size(), 59);
    EXPECT_EQ (first->choices[0], "Off");
    EXPECT_EQ (first->choices[42], "OSC 4 Level");
    EXPECT_EQ (first->choices[43], "FX Slot 1 Mix");
    EXPECT_EQ (first->choices[58], "FX Slot 16 Mix");

    for (int lane = 1; lane <= 8; ++lane)
    {
        SCOPED_TRACE (lane);
        const auto laneText = juce::String (lane);
        auto* target = dynamic_cast<juce::AudioParameterChoice*> (find ("sceneCustom" + laneText + "Target"));
        ASSERT_NE (target, nullptr);
        EXPECT_EQ (target->getName (1024), "Custom Scene Lane " + laneText + " Target");
        // The lanes have to share one list, so a given index means the same target in each of
        // them; only the default differs from lane to lane.
        EXPECT_EQ (target->choices, first->choices);
        EXPECT_EQ (target->getCurrentChoiceName(), laneDefaults[lane - 1]);
        // Corner A has to come directly behind its lane's target. The offsets are compared with
        // each other, so the check holds wherever the lanes start.
        EXPECT_EQ (offsetOf ("sceneCustom" + laneText + "A"), offsetOf ("sceneCustom" + laneText + "Target") + 1);
    }
}

TEST_F (SceneFinishAndFm, StoredSceneDepthsAreContinuous)
{
    for (int layer = 0; layer < 4; ++layer)
    {
        auto* depth = find ("sceneLayerDepth" + juce::String (layer));
        ASSERT_NE (depth, nullptr) << layer;
        EXPECT_EQ (depth->getName (1024), "Stored Scene Depth " + juce::String (layer + 1));
        // An interval of 0 means that JUCE does not snap the value, so a depth such as 33.337 is
        // kept as it is, whereas the 0.01 interval of most neighbouring percent rows would round
        // it.
        EXPECT_EQ (depth->getNormalisableRange().interval, 0.0f);
        EXPECT_EQ (depth->getNormalisableRange().end, 100.0f);
    }
}

/** Every FM bank, shared or an oscillator's own, starts as the default
    operator bank, shown in percent and milliseconds. */
TEST_F (SceneFinishAndFm, OperatorDefaultsFollowTheDefaultBank)
{
    // Prefixes from which the ids and names of one bank are put together. letters selects whether
    // its operators are shown as A to D or as 1 to 4; the ids use numbers in both cases.
    struct Bank
    {
        juce::String idPrefix;
        juce::String namePrefix;
        bool letters;
    };

    const Bank banks[]{ { "fm4", "FM Operator ", true },
                        { "osc1Fm4", "OSC A FM Operator ", false },
                        { "osc2Fm4", "OSC B FM Operator ", false },
                        { "osc3Fm4", "OSC C FM Operator ", false },
                        { "osc4Fm4", "OSC D FM Operator ", false } };
    // The expected defaults come from the engine's own settings, not from numbers copied here.
    // Changing a default there without changing the catalogue makes this test fail, and so does
    // the reverse.
    const velmor::FmOperatorBankSettings defaults;
    const char* letters[]{ "A", "B", "C", "D" };

    for (const auto& bank : banks)
        for (int op = 0; op < 4; ++op)
        {
            const auto& source = defaults.operators[(size_t) op];
            const auto idPrefix = bank.idPrefix + "Op" + juce::String (op + 1);
            // Gives "FM Operator B" for operator 2 of the shared bank but "OSC A FM Operator 2"
            // for the same operator of oscillator 1's own bank. The parentheses are required
            // because + binds tighter than the conditional operator.
            const auto namePrefix =
                bank.namePrefix + (bank.letters ? juce::String (letters[op]) : juce::String (op + 1));
            // Converts the engine's units to those of the parameters: levels and sustain from 0..1
            // to percent, times from seconds to milliseconds, and the ratio unchanged. A release
            // of 0.2 s becomes 200 ms, the default that fm4Op4Release also has in the float table.
            const struct
            {
                const char* setting;
                float expected;
                bool isTime;
            } settings[]{ { "Ratio", source.ratio, false },
                          { "Level", source.level * 100.0f, false },
                          { "Attack", source.attack * 1000.0f, true },
                          { "Decay", source.decay * 1000.0f, true },
                          { "Sustain", source.sustain * 100.0f, false },
                          { "Release", source.release * 1000.0f, true } };

            for (const auto& setting : settings)
            {
                const auto id = idPrefix + setting.setting;
                SCOPED_TRACE (id);
                auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (find (id));
                ASSERT_NE (parameter, nullptr);
                EXPECT_EQ (parameter->getName (1024), namePrefix + " " + setting.setting);
                EXPECT_FLOAT_EQ (parameter->get(), setting.expected);
                // Times use the skew of 0.35, which gives short times more of the control's travel
                // in a range of 1 to 10000 ms. The other settings are linear.
                EXPECT_FLOAT_EQ (parameter->getNormalisableRange().skew, setting.isTime ? 0.35f : 1.0f);
            }
        }
}

/** The replication steps later read what this family recorded: its filter 2
    rows (bools included) and its FX slot 1 float and choice rows. */
TEST (SceneFinishAndFmRecords, FilterTwoAndSlotOneRowsAreRecorded)
{
    // A fresh context with this family alone, so both lists start without rows of earlier families
    // and can be compared whole, with no need to note their length beforehand.
    velmor::AdderContext context;
    velmor::catalogue::addSceneFinishAndFmParameters (context);

    juce::StringArray filterTwo, slotOne;
    for (auto* parameter : context.append.filterTwoParameters)
        filterTwo.add (parameter->getParameterID());
    for (auto* parameter : context.slotOneParameters)
        slotOne.add (parameter->getParameterID());

    // Order counts as well as content. The two Enabled rows are bools and are still recorded,
    // unlike in the slot 1 list below.
    EXPECT_EQ (filterTwo,
               juce::StringArray (
                   { "filter2CutoffSpread", "filter2StereoEnabled", "filter2SceneCutoffEnabled", "filter2ModelV3" }));
    // Thirteen rows in layout order, although other rows lie between them in the family: Quality
    // comes before the Space rows and EchoVariant is from the block at the very end. Adding a
    // float or choice row for the slots means adding its slot 1 id here at the matching place.
    EXPECT_EQ (slotOne,
               juce::StringArray ({ "fxSlot1HoldCc",
                                    "fxSlot1HoldLatch",
                                    "fxSlot1Quality",
                                    "fxSlot1SpaceP10",
                                    "fxSlot1SpaceP11",
                                    "fxSlot1SpaceP12",
                                    "fxSlot1SpaceP13",
                                    "fxSlot1SpaceP14",
                                    "fxSlot1SpaceP15",
                                    "fxSlot1SpaceP16",
                                    "fxSlot1ShimmerGate",
                                    "fxSlot1ShimmerTails",
                                    "fxSlot1EchoVariant" }));
}

} // namespace
