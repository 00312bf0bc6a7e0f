// The second generation of the catalogue: counts, group positions, the rows
// with traps (per-LFO defaults, evenly spread MSEG times, duplicate choices,
// choice switches) and the FX slot 1 and filter 2 rows it records for the two
// replication steps.

#include "parameters/ParameterLayout.h"
#include "parameters/catalogue/CatalogueFamilyFixture.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{

// Checks the block of the parameter layout that addModulatorAndSlotExtensionParameters builds: how
// many rows of each kind it holds, which id sits at which position, and the ranges, choices and
// defaults of selected rows. The fixture tests work within the shared bounds of the family, look
// rows up by id with find or by place with atPosition, and compare them with tables written out by
// hand. The last test leaves the fixture, fills an AdderContext of its own and reads back the
// filter 2 and FX slot 1 rows recorded there.
constexpr int familyBegin = 911; // directly behind the first generation
// The sum of the kind counts below: 380 + 227 + 2 + 0. The block therefore covers positions 911 to
// 1519, so a row added or removed changes this size, one kind count and the position of every row
// behind it.
constexpr int familySize = 609;

// Compile-time description of the family, passed to CatalogueFamilyTest as its template argument.
// It has static members only, so no object of it is needed.
struct ModulatorAndSlotExtensionParametersFamily
{
    static constexpr const char* name = "ModulatorAndSlotExtension";
    static constexpr int firstPosition = familyBegin;
    static void add (velmor::AdderContext& context) { velmor::catalogue::addModulatorAndSlotExtensionParameters (context); }
};

class ModulatorAndSlotExtensionParameters : public CatalogueFamilyTest<ModulatorAndSlotExtensionParametersFamily>
{
protected:
    /** The parameter at an absolute layout position inside this family. */
    static juce::RangedAudioParameter& atPosition (int position)
    {
        // These are EXPECT checks because gtest's fatal ASSERT macros need a function that returns
        // void, and this one returns a reference. A position out of range is reported, but the
        // lookup below still runs.
        EXPECT_GE (position, bounds.begin);
        EXPECT_LT (position, bounds.end);
        return referenceAt (position, "position", position);
    }
};

TEST_F (ModulatorAndSlotExtensionParameters, CountsPerKindAndPlace)
{
    EXPECT_EQ (bounds.begin, familyBegin);
    // Fatal, because the counts per kind say little once the block has the wrong length.
    ASSERT_EQ (bounds.end - bounds.begin, familySize);
    std::map<Kind, int> counts;

    for (int position = bounds.begin; position < bounds.end; ++position)
        ++counts[kindOf (atPosition (position))];

    EXPECT_EQ (counts[Kind::floatValue], 380);
    EXPECT_EQ (counts[Kind::choice], 227);
    EXPECT_EQ (counts[Kind::integer], 2);
    // No boolean row ever creates this map entry; operator[] inserts it here with 0. The on/off
    // rows of this family are choices and are counted there.
    EXPECT_EQ (counts[Kind::boolean], 0);
}

TEST_F (ModulatorAndSlotExtensionParameters, GroupsStartWhereTheyWerePublished)
{
    struct GroupStart
    {
        int position;
        const char* id;
    };

    // Anchors, not a full list: a row inserted or dropped between two of them shifts the later
    // ones. The distances follow from the row counts, for example 64 curve modes from 930 to 993,
    // and 31 segment types for MSEG 1 from 1149 to 1179, directly before mseg2EnvelopeMode at
    // 1180.
    static constexpr GroupStart groups[]{
        { 911, "lfo1Scope" },          { 915, "lfo3Wave" },
        { 925, "env4AttackMs" },       { 929, "modMidiCcNumber" },
        { 930, "mod1CurveMode" },      { 993, "mod64CurveMode" },
        { 994, "lfo1WaveExtension" },  { 1033, "lfo4SlewMs" },
        { 1034, "ampEnvHoldMs" },      { 1039, "env2HoldMs" },
        { 1056, "env4Retrigger" },     { 1057, "mseg1EnvelopeMode" },
        { 1069, "mseg1Point9" },       { 1093, "mseg1Time1" },
        { 1125, "mseg1Curve8" },       { 1149, "mseg1SegmentType1" },
        { 1180, "mseg2EnvelopeMode" }, { 1302, "mseg2SegmentType31" },
        { 1303, "midiInputMode" },     { 1308, "filter1Mix" },
        { 1313, "filter1ModelV2" },    { 1327, "fxRackMode" },
        { 1328, "fxSlot1Type" },       { 1367, "fxSlot8Mix" },
        { 1368, "fxSlot1DistMode" },   { 1519, "fxSlot8ReverbPreDelayMs" },
    };

    // Rebases the absolute table position onto the place where the family really starts. With
    // bounds.begin at 911 the shift is 0; were it 900, entry 1328 would be looked up at 1317, so
    // this test still judges the order inside the family when the start itself has moved.
    for (const auto& group : groups)
        EXPECT_EQ (atPosition (bounds.begin - familyBegin + group.position).getParameterID(), group.id)
            << "position " << group.position;
}

TEST_F (ModulatorAndSlotExtensionParameters, ExtendedLfoRatesKeepTheFirstRates)
{
    for (int lfo = 1; lfo <= 4; ++lfo)
    {
        const auto prefix = "lfo" + juce::String (lfo);
        auto* legacy = find (prefix + "RateHz");
        auto* extended = find (prefix + "RateHz2");
        ASSERT_NE (legacy, nullptr);
        ASSERT_NE (extended, nullptr);

        // Both rate parameters of an LFO have to start at the same frequency in Hz, although their
        // ranges are shaped differently.
        EXPECT_FLOAT_EQ (plainDefault (*extended), plainDefault (*legacy)) << prefix;
        EXPECT_EQ (extended->getName (64), "LFO " + juce::String (lfo) + " Extended Rate");

        const auto& range = extended->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, 0.01f);
        EXPECT_FLOAT_EQ (range.end, 40.0f);
        EXPECT_FLOAT_EQ (range.interval, 0.001f);
        // Equal normalised values mean different rates in the two parameters: 0.5 gives about 20
        // Hz here (0.01 + 0.5 * 39.99) but 1 Hz in the old one. A value carried from one to the
        // other has to go through Hz.
        EXPECT_FLOAT_EQ (range.skew, 1.0f) << "the extended rate is linear";
        EXPECT_NEAR (legacy->getNormalisableRange().convertFrom0to1 (0.5f), 1.0f, 1.0e-4f)
            << "the old rate is centred on 1 Hz";

        auto* division = dynamic_cast<juce::AudioParameterChoice*> (find (prefix + "SyncDivision"));
        ASSERT_NE (division, nullptr);
        EXPECT_EQ (division->choices.size(), 33);
        // Index and text are checked together, so an entry inserted ahead of "1/4" is noticed even
        // if the default index stays 12.
        EXPECT_EQ (division->getIndex(), 12);
        EXPECT_EQ (division->getCurrentChoiceName(), "1/4");
    }

    // Fixed numbers per LFO, because the comparison above would also pass if both parameters of an
    // LFO changed together.
    const float expectedHz[]{ 1.0f, 0.35f, 0.18f, 2.0f };
    for (int lfo = 1; lfo <= 4; ++lfo)
        EXPECT_NEAR (plainDefault (*find ("lfo" + juce::String (lfo) + "RateHz2")), expectedHz[lfo - 1], 1.0e-5f);
}

TEST_F (ModulatorAndSlotExtensionParameters, OnlySecondaryEnvelopesHaveVelocity)
{
    // The amp envelope has no such row, so the loop below starts at envelope 2. find returns null
    // for an id that does not exist.
    EXPECT_EQ (find ("ampEnvVelocity"), nullptr);

    for (int envelope = 2; envelope <= 4; ++envelope)
    {
        auto* velocity = find ("env" + juce::String (envelope) + "Velocity");
        ASSERT_NE (velocity, nullptr) << envelope;
        EXPECT_EQ (velocity->getName (64), "ENV " + juce::String (envelope) + " Velocity");
        EXPECT_FLOAT_EQ (plainDefault (*velocity), 0.0f);
    }

    auto* retrigger = dynamic_cast<juce::AudioParameterChoice*> (find ("ampEnvRetrigger"));
    ASSERT_NE (retrigger, nullptr);
    EXPECT_EQ (retrigger->choices, juce::StringArray ({ "From Zero", "From Current" }));
}

TEST_F (ModulatorAndSlotExtensionParameters, MsegEditorSettings)
{
    // Index and name of the default are both listed because lists start at different numbers: the
    // point count begins at "2", so index 6 is "8", while loop end begins at "1" and needs index 7
    // for the same "8".
    struct ChoiceCase
    {
        const char* id;
        int count;
        int defaultIndex;
        const char* defaultName;
        const char* first;
        const char* last;
    };

    static constexpr ChoiceCase cases[]{
        { "mseg1PointCount", 31, 6, "8", "2", "32" },
        { "mseg2LoopStart", 32, 0, "1", "1", "32" },
        { "mseg1LoopEnd", 32, 7, "8", "1", "32" },
        { "mseg2SustainPoint", 32, 4, "5", "1", "32" },
        { "mseg1SyncExtension", 5, 0, "Legacy", "Legacy", "1/64" },
        { "mseg2SegmentType31", 3, 0, "Smooth", "Smooth", "Step" },
        { "modMidiCcNumber", 128, 2, "CC 2", "CC 0", "CC 127" },
        { "midiInputChannel", 16, 0, "1", "1", "16" },
        { "mpeMemberChannels", 15, 14, "15", "1", "15" },
    };

    for (const auto& c : cases)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (find (c.id));
        ASSERT_NE (choice, nullptr) << c.id;
        EXPECT_EQ (choice->choices.size(), c.count) << c.id;
        EXPECT_EQ (choice->getIndex(), c.defaultIndex) << c.id;
        EXPECT_EQ (choice->getCurrentChoiceName(), c.defaultName) << c.id;
        EXPECT_EQ (choice->choices[0], c.first) << c.id;
        EXPECT_EQ (choice->choices[c.count - 1], c.last) << c.id;
    }

    // Guards the upper ends of the numbered rows: points stop at 32, while curves and segment
    // types, which lie between two points, stop at 31.
    EXPECT_EQ (find ("mseg1SegmentType32"), nullptr) << "31 segments join 32 points";
    EXPECT_EQ (find ("mseg1Curve32"), nullptr);
    EXPECT_EQ (find ("mseg1Point33"), nullptr);
}

TEST_F (ModulatorAndSlotExtensionParameters, MsegPointTimesSpreadEvenly)
{
    // The parameter keeps its default snapped to the 0.001 interval, so the
    // evenly spread times hold to within half an interval.
    constexpr float halfInterval = 0.0005f + 1.0e-5f;

    for (int mseg = 1; mseg <= 2; ++mseg)
        for (int point = 1; point <= 32; ++point)
        {
            const auto id = "mseg" + juce::String (mseg) + "Time" + juce::String (point);
            auto* time = find (id);
            ASSERT_NE (time, nullptr) << id;
            // Point 1 sits at 0 and point 32 at 100, so 31 equal steps lie between them. Point 2
            // is 100 / 31 = 3.2258, which snaps to 3.226 and stays inside the tolerance.
            EXPECT_NEAR (plainDefault (*time), 100.0f * (float) (point - 1) / 31.0f, halfInterval) << id;
            EXPECT_FLOAT_EQ (time->getNormalisableRange().interval, 0.001f) << id;
        }

    EXPECT_NEAR (plainDefault (*find ("mseg1Time2")), 3.2258f, halfInterval);
    EXPECT_FLOAT_EQ (plainDefault (*find ("mseg2Time32")), 100.0f);
}

TEST_F (ModulatorAndSlotExtensionParameters, LaterMsegPointsStartFlatWhileTheFirstEightKeepTheirShape)
{
    // Points 9 to 32 are the ones this family adds for each MSEG; a default other than 0 would
    // give the added points a shape of their own.
    for (int point = 9; point <= 32; ++point)
        for (int mseg = 1; mseg <= 2; ++mseg)
            EXPECT_FLOAT_EQ (plainDefault (*find ("mseg" + juce::String (mseg) + "Point" + juce::String (point))),
                             0.0f);

    EXPECT_FLOAT_EQ (plainDefault (*find ("mseg1Point5")), 75.0f);
    EXPECT_FLOAT_EQ (plainDefault (*find ("mseg2Point6")), -80.0f);

    // Curve 8 is the first curve row of the extension. Its step of 0.1 is ten times that of curve
    // 7, so the curves of one MSEG do not share a single interval.
    auto* curve = find ("mseg2Curve8");
    ASSERT_NE (curve, nullptr);
    EXPECT_FLOAT_EQ (curve->getNormalisableRange().interval, 0.1f)
        << "the extension curves are coarser than curves 1 to 7";
    EXPECT_FLOAT_EQ (find ("mseg2Curve7")->getNormalisableRange().interval, 0.01f);
}

TEST_F (ModulatorAndSlotExtensionParameters, SwitchesAndRackMode)
{
    auto* rack = dynamic_cast<juce::AudioParameterChoice*> (find ("fxRackMode"));
    ASSERT_NE (rack, nullptr);
    // The two entries have the same text on purpose of this check, so the name cannot tell them
    // apart. Only the index shows which one is the default, and the list must keep its length of
    // two.
    EXPECT_EQ (rack->choices, juce::StringArray ({ "Slots", "Slots" }));
    EXPECT_EQ (rack->getIndex(), 1);

    for (int slot = 1; slot <= 8; ++slot)
    {
        const auto id = "fxSlot" + juce::String (slot) + "Enabled";
        // The cast is the type check: a juce::AudioParameterBool is not an AudioParameterChoice
        // and would give null. The same rule matters for the recorded slot 1 rows in the last
        // test.
        auto* enabled = dynamic_cast<juce::AudioParameterChoice*> (find (id));
        ASSERT_NE (enabled, nullptr) << id << " is a choice, not a bool";
        EXPECT_EQ (enabled->choices, juce::StringArray ({ "Off", "On" }));
        EXPECT_EQ (enabled->getCurrentChoiceName(), "On") << id;
        EXPECT_EQ (enabled->getName (64), "FX Slot " + juce::String (slot) + " On");
    }

    for (const char* id : { "mpeMemberBendRange", "mpeMasterBendRange" })
        EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (find (id)), nullptr) << id;

    auto* memberBend = dynamic_cast<juce::AudioParameterInt*> (find ("mpeMemberBendRange"));
    EXPECT_EQ (memberBend->getRange(), juce::Range<int> (0, 96));
    EXPECT_EQ (memberBend->get(), 48);
    auto* masterBend = dynamic_cast<juce::AudioParameterInt*> (find ("mpeMasterBendRange"));
    EXPECT_EQ (masterBend->getRange(), juce::Range<int> (0, 24));
    EXPECT_EQ (masterBend->get(), 2);
}

TEST_F (ModulatorAndSlotExtensionParameters, EverySlotRepeatsTheSlotRowsInOrder)
{
    // The lengths of these two lists, 5 and 19, are also the strides and loop limits below. A new
    // slot row has to be entered here, in those numbers and in the start of the second block.
    static constexpr const char* basics[]{ "Type", "Enabled", "InputDb", "OutputDb", "Mix" };
    static constexpr const char* effects[]{
        "DistMode",        "DistDriveDb",      "DistOutputDb",  "ChorusRateHz",       "ChorusDepthMs",
        "ChorusDelayMs",   "ChorusFeedback",   "PhaserRateHz",  "PhaserDepth",        "PhaserFeedback",
        "DelayTimeLeftMs", "DelayTimeRightMs", "DelayFeedback", "DelayCrossFeedback", "DelayLowpassHz",
        "ReverbSize",      "ReverbDamping",    "ReverbWidth",   "ReverbPreDelayMs",
    };
    const int offset = bounds.begin - familyBegin;

    for (int slot = 1; slot <= 8; ++slot)
    {
        const auto prefix = "fxSlot" + juce::String (slot);

        // The five basic rows of all slots come first and the effect rows follow as a second
        // block. Slot 3's Mix is at 1328 + 5 * 2 + 4 = 1342, and slot 8 ends at 1367.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (atPosition (offset + 1328 + 5 * (slot - 1) + i).getParameterID(), prefix + basics[i]);

        // Slot 3's DistMode is at 1368 + 19 * 2 = 1406. Slot 8 ends at 1368 + 152 - 1 = 1519, the
        // last position of the family.
        for (int i = 0; i < 19; ++i)
            EXPECT_EQ (atPosition (offset + 1368 + 19 * (slot - 1) + i).getParameterID(), prefix + effects[i]);

        auto* lowpass = find (prefix + "DelayLowpassHz");
        // The range is skewed so that its middle lies at 5000 Hz, which puts the default of 8500
        // Hz in the upper half of the control.
        EXPECT_NEAR (lowpass->convertFrom0to1 (0.5f), 5000.0f, 0.5f) << prefix;
        EXPECT_FLOAT_EQ (plainDefault (*lowpass), 8500.0f) << prefix;
        EXPECT_EQ (find (prefix + "DistMode")->getName (64), "FX Slot " + juce::String (slot) + " Distortion Mode");
    }
}

TEST_F (ModulatorAndSlotExtensionParameters, FilterModelGenerationNamesAndDefaults)
{
    // Holds the default as text, not as an index, so these rows fix what is selected but not where
    // it stands in the list.
    struct Case
    {
        const char* id;
        const char* name;
        int count;
        const char* defaultName;
    };

    static constexpr Case cases[]{
        { "filter1ModelV2", "Filter 1 Model 2", 6, "Legacy" },
        { "filter2ResponseV2", "Filter 2 Response 2", 10, "Legacy" },
        { "filter1SlopeV2", "Filter 1 Slope", 2, "24 dB/oct" },
        { "filter2VowelA", "Filter 2 Vowel A", 5, "A" },
        { "filter1VowelB", "Filter 1 Vowel B", 5, "O" },
        { "filterStrictSerial", "Filter Serial Chain", 2, "Legacy Inject" },
    };

    for (const auto& c : cases)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (find (c.id));
        ASSERT_NE (choice, nullptr) << c.id;
        EXPECT_EQ (choice->getName (64), c.name);
        EXPECT_EQ (choice->choices.size(), c.count) << c.id;
        EXPECT_EQ (choice->getCurrentChoiceName(), c.defaultName) << c.id;
    }

    EXPECT_FLOAT_EQ (plainDefault (*find ("filterBalance")), 50.0f);
    EXPECT_FLOAT_EQ (plainDefault (*find ("filter2Mix")), 100.0f);
}

TEST_F (ModulatorAndSlotExtensionParameters, IdsAreDistinctWithVersionHintOne)
{
    std::set<juce::String> ids;

    for (int position = bounds.begin; position < bounds.end; ++position)
    {
        auto& parameter = atPosition (position);
        EXPECT_EQ (parameter.getVersionHint(), 1) << parameter.getParameterID();
        // insert reports false in second when the id is already in the set, so a repeated id fails
        // at its second occurrence and is named in the message.
        EXPECT_TRUE (ids.insert (parameter.getParameterID()).second) << parameter.getParameterID();
    }
}

// Copies the ids in recording order, which lets the test compare whole lists. The pointers are
// only read, and none of them may be null.
juce::StringArray idsOf (const std::vector<juce::RangedAudioParameter*>& parameters)
{
    juce::StringArray ids;
    for (auto* parameter : parameters)
        ids.add (parameter->getParameterID());
    return ids;
}

TEST (ModulatorAndSlotExtensionRecording, RecordsSlotOneAndFilterTwoRowsForReplication)
{
    velmor::AdderContext context;
    velmor::catalogue::addFirstGenerationParameters (context);
    // Remembers how long the list is before the extension runs, so this line has to stay between
    // the two add calls. Rows from this index on are the ones the extension appended.
    const auto filterTwoBefore = context.append.filterTwoParameters.size();
    velmor::catalogue::addModulatorAndSlotExtensionParameters (context);

    const auto slotOne = idsOf (context.slotOneParameters);
    // One slot's share: 5 basic rows and 19 effect rows. Fatal, because the indices up to 23 below
    // depend on it.
    ASSERT_EQ (slotOne.size(), 24);
    EXPECT_EQ (slotOne[0], "fxSlot1Type");
    EXPECT_EQ (slotOne[1], "fxSlot1Enabled");
    EXPECT_EQ (slotOne[4], "fxSlot1Mix");
    EXPECT_EQ (slotOne[5], "fxSlot1DistMode");
    EXPECT_EQ (slotOne[23], "fxSlot1ReverbPreDelayMs");

    for (auto* parameter : context.slotOneParameters)
    {
        EXPECT_TRUE (parameter->getParameterID().startsWith ("fxSlot1"));
        // Slot 1 rows have to be neither integers nor bools, which leaves fxSlot1Enabled in the
        // list only because it is a choice.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterInt*> (parameter), nullptr);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr);
    }

    const auto allFilterTwo = idsOf (context.append.filterTwoParameters);
    juce::StringArray added;
    for (int i = (int) filterTwoBefore; i < allFilterTwo.size(); ++i)
        added.add (allFilterTwo[i]);

    // Compares content and order, so moving a filter 2 row inside the family fails here even when
    // the set of ids is unchanged.
    EXPECT_EQ (added,
               juce::StringArray ({ "filter2Mix",
                                    "filter2ModelV2",
                                    "filter2ResponseV2",
                                    "filter2SlopeV2",
                                    "filter2VowelA",
                                    "filter2VowelB",
                                    "filter2VowelMorph",
                                    "filter2FormantShift" }));
}

} // namespace
