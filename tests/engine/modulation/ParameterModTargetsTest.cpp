/*
 * Holds the table of parameter modulation targets to hand-written rows and totals, and to the
 * other tables that must agree with it. The row number is the shared key: the integer test and the
 * snapshot field lookups take it directly, and the destination names take it with
 * firstParameterModDestination added. Inserting or moving a row therefore shifts the fixed numbers
 * used here as well as the meaning of those lookups. The layout check depends on a complete
 * parameter catalogue and skips itself otherwise.
 */
#include "engine/modulation/ParameterModTargets.h"
#include "engine/EngineParameterSnapshot.h"
#include "engine/modulation/ModTargetFields.h"
#include "parameters/ModulationDestinations.h"
#include "parameters/ParameterLayout.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace
{

using namespace velmor;

// Does no range check. A negative number would turn into a huge index through the cast, so r must
// lie from 0 to parameterModTargetCount - 1.
const ParameterModTarget& row (int r)
{
    return parameterModTargets()[static_cast<size_t> (r)];
}

struct RowCase
{
    int row;
    const char* parameterId;
    float minimum;
    float maximum;
    // Kept apart from the limits because it is not always maximum minus minimum: masterGain runs
    // from -100 to 6 with a range of 24, and fm4Op1Ratio spans seven octaves (0.125 to 16) with a
    // range of 4.
    float range;
    ModLaw law;
};

TEST (ParameterModTargets, NamedRows)
{
    const RowCase cases[]{
        { 0, "fineCents", -100.0f, 100.0f, 100.0f, ModLaw::linear },
        { 1, "phaseDegrees", 0.0f, 1.0f, 1.0f, ModLaw::linear },
        { 2, "osc2FineCents", -100.0f, 100.0f, 100.0f, ModLaw::linear },
        { 3, "osc2PhaseDegrees", 0.0f, 1.0f, 1.0f, ModLaw::linear },
        { 39, "velocityAmount", 0.0f, 1.0f, 1.0f, ModLaw::linear },
        { 47, "env2Velocity", 0.0f, 1.0f, 1.0f, ModLaw::linear },
        { 55, "env3Velocity", 0.0f, 1.0f, 1.0f, ModLaw::linear },
        { 63, "env4Velocity", 0.0f, 1.0f, 1.0f, ModLaw::linear },
        { 98, "mseg1Time2", 0.0f, 1.0f, 1.0f, ModLaw::linear },
        { 127, "mseg1Time31", 0.0f, 1.0f, 1.0f, ModLaw::linear },
        { 276, "masterGain", -100.0f, 6.0f, 24.0f, ModLaw::linear },
        { 283, "fm4Op1Ratio", 0.125f, 16.0f, 4.0f, ModLaw::octaves },
        { 543, "unisonVoices", 1.0f, 8.0f, 7.0f, ModLaw::rounded },
        { 544, "performanceTempoBpm", 40.0f, 240.0f, 200.0f, ModLaw::linear },
        { 840, "osc1PartialStructureP1V19", 1.0f, 512.0f, 1.0f, ModLaw::curve8 },
        { 1184, "env5Velocity", -1.0f, 1.0f, 1.0f, ModLaw::linear },
        { 1220, "env8Velocity", -1.0f, 1.0f, 1.0f, ModLaw::linear },
        { 1412, "filter1SpectrumP3V54", 0.1f, 10.0f, 1.0f, ModLaw::ratio },
        { 1676, "filter3AllpassStagesV6", 1.0f, 128.0f, 127.0f, ModLaw::rounded },
        { 1707, "filter4AllpassStagesV6", 1.0f, 128.0f, 127.0f, ModLaw::rounded },
        { 1710, "lfo1RateBaseV6", -1.0f, 1.0f, 1.0f, ModLaw::linear },
        { 1782, "fxSlot1StackUnisonP1V218", 1.0f, 8.0f, 7.0f, ModLaw::linear },
        { 1933, "filter4ReverbP3V226", 0.0f, 48.0f, 48.0f, ModLaw::linear },
    };

    for (const auto& c : cases)
    {
        const auto& target = row (c.row);
        EXPECT_EQ (target.parameterId(), c.parameterId) << c.row;
        EXPECT_EQ (target.minimum, c.minimum) << c.row;
        EXPECT_EQ (target.maximum, c.maximum) << c.row;
        EXPECT_EQ (target.range, c.range) << c.row;
        EXPECT_EQ (target.law, c.law) << c.row;
    }

    // Parameter rows start at destination 93, which leaves 1934 rows and makes 1933 the last valid
    // one.
    EXPECT_EQ (parameterModTargetCount, 2027 - 93);
}

TEST (ParameterModTargets, LawAndScopeCounts)
{
    std::map<ModLaw, int> laws;
    std::map<int, int> scopes;
    for (const auto& target : parameterModTargets())
    {
        // The map creates a missing key at 0, so a law that no row uses reads as a count of 0
        // below.
        ++laws[target.law];
        ++scopes[target.scope];
    }

    // The seven law counts add up to 1934, the whole table, so adding a row or changing its law
    // must change at least one of them.
    EXPECT_EQ (laws[ModLaw::linear], 1750);
    EXPECT_EQ (laws[ModLaw::octaves], 103);
    EXPECT_EQ (laws[ModLaw::rounded], 37);
    EXPECT_EQ (laws[ModLaw::curve8], 24);
    EXPECT_EQ (laws[ModLaw::curveMinus5], 4);
    EXPECT_EQ (laws[ModLaw::ratio], 8);
    EXPECT_EQ (laws[ModLaw::curve6], 8);
    EXPECT_EQ (scopes[static_cast<int> (ModTargetScope::voice)], 1251);

    EXPECT_EQ (row (17).scope, static_cast<int> (ModTargetScope::lfo1));
    // Scopes are compared as integers because members of a family are reached by adding an index
    // to the first one; this row sits three past lfo1.
    EXPECT_EQ (row (1917).scope, static_cast<int> (ModTargetScope::lfo1) + 3);
    EXPECT_EQ (row (1410).scope, static_cast<int> (ModTargetScope::mseg1) + 3);
    EXPECT_EQ (row (1762).scope, static_cast<int> (ModTargetScope::mseg1));
    EXPECT_EQ (row (276).scope, static_cast<int> (ModTargetScope::engine));
    EXPECT_EQ (row (1710).scope, static_cast<int> (ModTargetScope::voice));
}

TEST (ParameterModTargets, RequiredEnginesAndIntegerRows)
{
    std::map<int, int> engines;
    for (const auto& target : parameterModTargets())
        ++engines[target.requiredEngine];

    EXPECT_EQ (engines[13], 16);
    // Value 0 is found in just 8 of the 1934 rows, row 1440 among them, so it must not be read as
    // the usual value of a row.
    EXPECT_EQ (engines[0], 8);
    EXPECT_EQ (engines[12], 12);
    EXPECT_EQ (row (558).requiredEngine, 13);
    EXPECT_EQ (row (1442).parameterId(), "osc2Architecture12P1");
    EXPECT_EQ (row (1442).requiredEngine, 12);
    EXPECT_EQ (row (1440).requiredEngine, 0);

    std::set<int> integers;
    // Runs five rows past either end, so numbers outside the table must answer false as well.
    for (int r = -5; r < parameterModTargetCount + 5; ++r)
        if (isIntegerModTarget (r))
            integers.insert (r);
    // Nine rows are integers although 37 have the rounded law, so the law cannot stand in for
    // isIntegerModTarget.
    EXPECT_EQ (integers, (std::set<int>{ 543, 545, 546, 547, 548, 549, 550, 1676, 1707 }));
}

TEST (ParameterModTargets, IdsAgreeWithTheDestinationNameTable)
{
    for (int r = 0; r < parameterModTargetCount; ++r)
        EXPECT_EQ (row (r).parameterId(), modDestinationName (firstParameterModDestination + r).parameterId)
            << "row " << r;

    // The search by id answers with the row itself, while modDestinationName above takes the row
    // plus firstParameterModDestination. Mixing the two numberings would be off by that constant.
    for (int r : { 0, 98, 543, 1933 })
        EXPECT_EQ (findModDestinationByParameterId (row (r).parameterId()), r);
}

TEST (ParameterModTargets, EveryIdIsALayoutParameter)
{
    static constexpr int layoutParameterCount = 23661;
    LayoutHarness harness (buildParameterLayout());

    // A smaller catalogue would make missing ids look like table errors, so the test skips instead
    // of failing.
    if (harness.getParameters().size() < layoutParameterCount)
        GTEST_SKIP() << "the parameter catalogue is not complete in this build (" << harness.getParameters().size()
                     << " of " << layoutParameterCount << " parameters)";

    for (const auto& target : parameterModTargets())
    {
        const auto id = target.parameterId();
        // Built from pointer and length, so the id does not have to end in a null character.
        EXPECT_NE (harness.parameters.getParameter (juce::String (id.data(), id.size())), nullptr) << id;
    }
}

TEST (ModTargetFields, IntegerRowsHaveIntegerFieldsOnly)
{
    auto owned = std::make_unique<EngineParameterSnapshot>();
    auto& snapshot = *owned;
    // A row answers through one of the two lookups and gets null from the other, so a caller has
    // to ask isIntegerModTarget first or handle null.
    EXPECT_NE (integerModTargetField (snapshot, 543), nullptr);
    EXPECT_EQ (floatModTargetField (snapshot, 543), nullptr);
    EXPECT_EQ (integerModTargetField (snapshot, 0), nullptr);
    EXPECT_NE (floatModTargetField (snapshot, 0), nullptr);
    EXPECT_EQ (floatModTargetField (snapshot, -1), nullptr);
    EXPECT_EQ (floatModTargetField (snapshot, parameterModTargetCount), nullptr);

    int mapped = 0;
    std::set<const void*> fields;
    for (int r = 0; r < parameterModTargetCount; ++r)
    {
        // The casts give both branches one type and let integer and float field addresses share
        // one set.
        const void* field = isIntegerModTarget (r) ? static_cast<const void*> (integerModTargetField (snapshot, r))
                                                   : static_cast<const void*> (floatModTargetField (snapshot, r));
        // A row without a snapshot field is allowed; it is left out of the count and of the
        // sharing check.
        if (field == nullptr)
            continue;
        ++mapped;
        // insert reports false when the address is already there, which would mean that two rows
        // modulate the same field. The row printed is the later of the two.
        EXPECT_TRUE (fields.insert (field).second) << "row " << r << " shares its field";
    }
    // A lower bound, so the sharing check cannot pass simply because the lookups return null
    // throughout.
    EXPECT_GT (mapped, 900);
}

} // namespace
