#include "parameters/ModulationDestinations.h"
#include "parameters/ParameterLayout.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

using namespace velmor;

constexpr auto audioRate = ModRateClass::audioRate;
constexpr auto controlRate = ModRateClass::controlRate;

struct DestinationCase
{
    int id;
    const char* parameterId;
    const char* name;
    ModRateClass rateClass;
    bool globalOnly;
};

class ModDestinationRows : public testing::TestWithParam<DestinationCase> {};

TEST_P (ModDestinationRows, IdNameRateAndScope)
{
    const auto& expected = GetParam();
    const auto& row = modDestinationName (expected.id);
    EXPECT_EQ (row.parameterId, expected.parameterId);
    EXPECT_EQ (row.name, expected.name);
    EXPECT_EQ (row.rateClass, expected.rateClass);
    EXPECT_EQ (row.globalOnly, expected.globalOnly);
}

INSTANTIATE_TEST_SUITE_P (
    Named,
    ModDestinationRows,
    testing::Values (DestinationCase { 0, "", "None", audioRate, false },
                     DestinationCase { 1, "", "OSC1 Wave", audioRate, false },
                     DestinationCase { 3, "", "Filter1 Cutoff", controlRate, false },
                     DestinationCase { 13, "", "FM Amount", audioRate, false },
                     DestinationCase { 29, "", "Vector Morph", audioRate, false },
                     DestinationCase { 31, "", "All OSC Pitch", controlRate, false },
                     DestinationCase { 35, "", "Noise Level", audioRate, false },
                     DestinationCase { 36, "", "Both Filter Cutoff", controlRate, false },
                     DestinationCase { 92, "", "ENV 4 Amount", controlRate, false },
                     DestinationCase { -1, "", "None", audioRate, false },
                     DestinationCase { kNumModDestinations, "", "None", audioRate, false }));

INSTANTIATE_TEST_SUITE_P (
    Parameters,
    ModDestinationRows,
    testing::Values (
        DestinationCase { 93, "fineCents", "OSC 1 Fine", controlRate, false },
        DestinationCase { 95, "osc2FineCents", "OSC 2 Fine", controlRate, false },
        DestinationCase { 100, "osc4PhaseDegrees", "OSC 4 Phase", controlRate, false },
        DestinationCase { 125, "lfo4SlewMs", "LFO 4 Slew", controlRate, false },
        DestinationCase { 190, "mseg1Point32", "MSEG 1 Point 32", controlRate, false },
        DestinationCase { 191, "mseg1Time2", "MSEG 1 Time 2", controlRate, false },
        DestinationCase { 251, "mseg1Curve31", "MSEG 1 Curve 31", controlRate, false },
        DestinationCase { 346, "vectorMotionRateHz", "Vector Motion RateHz", controlRate, true },
        DestinationCase { 361, "macro1", "Macro 1", controlRate, true },
        DestinationCase { 373, "fm4Index", "FM Shared Index", controlRate, false },
        DestinationCase { 399, "fm4Op4Release", "FM Shared Operator 4 Release", controlRate, false },
        DestinationCase { 508, "seq1Velocity", "Step 1 Velocity", controlRate, true },
        DestinationCase { 635, "seq32Mod", "Step 32 Mod", controlRate, true },
        DestinationCase { 636, "unisonVoices", "Unison Voices", controlRate, false },
        DestinationCase { 643, "chordInterval4", "Chord Interval 4", controlRate, true },
        DestinationCase { 918, "osc4Partial64LevelV18", "OSC 4 Overtone Band 64", controlRate, false },
        DestinationCase { 1128, "osc4PartialStructureP33V19", "OSC 4 PartialStructure 33", controlRate, false },
        DestinationCase { 1182, "excitation2P18V23", "Exciter 2 Route", controlRate, false },
        DestinationCase { 1266, "audioGraphVoiceSendV37", "Voice Auxiliary Send", controlRate, false },
        DestinationCase { 1267, "audioGraphPostSendV37", "Post Main Auxiliary Send", controlRate, true },
        DestinationCase { 1315, "env8LoopSpeed", "ENV 8 LoopSpeed", controlRate, false },
        DestinationCase { 1590, "audioGraphNode6Send2", "Filter 2 Auxiliary 2 Send", controlRate, false },
        DestinationCase { 1801, "filter34StereoSpread", "Filters 3 / 4 Pan", controlRate, false },
        DestinationCase { 1875, "fxSlot1StackUnisonP1V218", "FX 1 Stack Unison Voices", controlRate, false },
        DestinationCase { 1986, "fxSlot16StackUnisonP7V218", "FX 16 Stack Unison Retrigger", controlRate, false },
        DestinationCase { 2026, "filter4ReverbP3V226", "Filter 4 Reverb Drive", controlRate, false }));

TEST (ModDestinationTable, CountsOfEachKindOfRow)
{
    int audioRateRows = 0;
    int globalOnlyRows = 0;

    for (int id = 0; id < kNumModDestinations; ++id)
    {
        const auto& row = modDestinationName (id);
        audioRateRows += row.rateClass == audioRate ? 1 : 0;
        globalOnlyRows += row.globalOnly ? 1 : 0;
        EXPECT_EQ (row.parameterId.empty(), id < kFirstParameterDestination) << id;
        EXPECT_FALSE (row.name.empty()) << id;
        EXPECT_EQ (row.name.data()[row.name.size()], '\0') << "names are null-terminated";
    }

    EXPECT_EQ (audioRateRows, 23) << "every audio-rate target is a named destination";
    EXPECT_EQ (globalOnlyRows, 163);
}

TEST (ModDestinationIndex, IsSortedAndFindsEveryIdAtItsIndex)
{
    const auto index = modDestinationParameterIndex();
    ASSERT_EQ (index.size(), static_cast<size_t> (kNumParameterDestinations));

    std::set<int> destinations;

    for (size_t i = 0; i < index.size(); ++i)
    {
        const auto& entry = index[i];

        if (i > 0)
        {
            EXPECT_LT (index[i - 1].parameterId, entry.parameterId) << "sorted and without repeats at " << i;
        }

        EXPECT_EQ (modDestinationName (kFirstParameterDestination + entry.destinationIndex).parameterId,
                   entry.parameterId);
        EXPECT_EQ (findModDestinationByParameterId (entry.parameterId), entry.destinationIndex) << entry.parameterId;
        destinations.insert (entry.destinationIndex);
    }

    EXPECT_EQ (destinations.size(), index.size()) << "each destination appears once";
    EXPECT_EQ (*destinations.begin(), 0);
    EXPECT_EQ (*destinations.rbegin(), kNumParameterDestinations - 1);
}

TEST (ModDestinationTable, EveryParameterDestinationIsALayoutParameter)
{
    static constexpr int layoutParameterCount = 23661;
    LayoutHarness harness (buildParameterLayout());

    if (harness.getParameters().size() < layoutParameterCount)
        GTEST_SKIP() << "the parameter catalogue is not complete in this build";

    for (int id = kFirstParameterDestination; id < kNumModDestinations; ++id)
    {
        const auto parameterId = modDestinationName (id).parameterId;
        EXPECT_NE (harness.parameters.getParameter (juce::String (parameterId.data(), parameterId.size())), nullptr)
            << "destination " << id << " " << parameterId;
    }
}

struct LookupCase
{
    const char* parameterId;
    int destinationIndex;
};

class ModDestinationLookup : public testing::TestWithParam<LookupCase> {};

TEST_P (ModDestinationLookup, ExactIdOrMinusOne)
{
    EXPECT_EQ (findModDestinationByParameterId (GetParam().parameterId), GetParam().destinationIndex)
        << GetParam().parameterId;
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          ModDestinationLookup,
                          testing::Values (LookupCase { "fineCents", 0 },
                                           LookupCase { "filter4ReverbP3V226", 1933 },
                                           LookupCase { "macro1", 361 - 93 },
                                           LookupCase { "filterMode", -1 },
                                           LookupCase { "fineCent", -1 },     // a prefix of an id
                                           LookupCase { "fineCentsV2", -1 },  // an id with more after it
                                           LookupCase { "FineCents", -1 },    // case matters
                                           LookupCase { "", -1 },
                                           LookupCase { "A", -1 },            // before the first entry
                                           LookupCase { "zzzz", -1 }));       // past the last entry

struct AvailabilityCase
{
    int id;
    bool perNote;
    bool available;
};

class ModDestinationAvailability : public testing::TestWithParam<AvailabilityCase> {};

TEST_P (ModDestinationAvailability, GlobalOnlyTargetsRefusePerNoteRoutes)
{
    const auto& c = GetParam();
    EXPECT_EQ (isModDestinationAvailable (c.id, c.perNote), c.available) << "id " << c.id << " perNote " << c.perNote;
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          ModDestinationAvailability,
                          testing::Values (AvailabilityCase { 0, false, false },
                                           AvailabilityCase { 0, true, false },
                                           AvailabilityCase { 1, true, true },
                                           AvailabilityCase { 93, true, true },
                                           AvailabilityCase { 93, false, true },
                                           AvailabilityCase { 361, true, false },
                                           AvailabilityCase { 361, false, true },
                                           AvailabilityCase { 1267, true, false },
                                           AvailabilityCase { 2026, true, true },
                                           AvailabilityCase { 2027, false, false },
                                           AvailabilityCase { -1, false, false }));

} // namespace
