/*
 * Looks up each modulation source id and each parameter target row in both the engine's tables and
 * the parameter model, and reports the id, row or parameter name where they differ.
 */
#include "engine/modulation/ModulationTableFacts.h"
#include "engine/modulation/ParameterModTargets.h"
#include "parameters/ModulationDestinations.h"
#include "parameters/ModulationSources.h"

#include <gtest/gtest.h>

namespace
{

using velmor::ModDestinationUnit;

// The engine keeps its own copy of the source scopes and destination groups;
// both must say what the parameter model says.
TEST (ModulationTableFacts, SourceScopesAgreeWithTheParameterModel)
{
    for (int id = 0; id < velmor::kNumModSources; ++id)
        EXPECT_EQ (static_cast<int> (velmor::modSourceScopeCode (id)),
                   static_cast<int> (velmor::modSourceName (id).scope))
            << "source " << id;
}

TEST (ModulationTableFacts, DestinationGroupsAgreeWithTheParameterModel)
{
    const auto& targets = velmor::parameterModTargets();

    for (int row = 0; row < velmor::parameterModTargetCount; ++row)
    {
        // The model counts destinations from kFirstParameterDestination, while the target table
        // and modDestinationGroup count rows from 0.
        const auto& modelRow = velmor::modDestinationName (velmor::kFirstParameterDestination + row);
        const auto group = velmor::modDestinationGroup (row);

        // Stops at the first misaligned row, since the checks below would then compare two
        // different parameters.
        ASSERT_EQ (targets[static_cast<size_t> (row)].parameterId(), modelRow.parameterId) << "row " << row;
        // FX slot parameters are instrument-wide too, though routes per note may reach them.
        const bool fxSlot = modelRow.parameterId.starts_with ("fxSlot");
        EXPECT_EQ (group.fxSlotParameter, fxSlot) << modelRow.parameterId;
        EXPECT_EQ (group.unit == ModDestinationUnit::engine, modelRow.globalOnly || fxSlot) << modelRow.parameterId;

        // Names starting with lfo5 must not land in the lfo unit. The check runs one way: an lfo
        // name outside that unit passes here.
        const bool namesLfo = modelRow.parameterId.starts_with ("lfo") && !modelRow.parameterId.starts_with ("lfo5");
        if (group.unit == ModDestinationUnit::lfo)
        {
            EXPECT_TRUE (namesLfo) << modelRow.parameterId;
            // unitIndex counts from 0 and names from 1: for "lfo3", character 3 is '3', which
            // equals '1' + 2.
            EXPECT_EQ (modelRow.parameterId[3], '1' + group.unitIndex) << modelRow.parameterId;
        }
        if (group.unit == ModDestinationUnit::mseg)
        {
            EXPECT_TRUE (modelRow.parameterId.starts_with ("mseg")) << modelRow.parameterId;
            EXPECT_EQ (modelRow.parameterId[4], '1' + group.unitIndex) << modelRow.parameterId;
        }
    }
}

} // namespace
