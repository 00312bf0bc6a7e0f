#include "parameters/ModulationSources.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

using namespace velmor;

constexpr auto bipolar = ModSourcePolarity::bipolar;
constexpr auto unipolar = ModSourcePolarity::unipolar;
constexpr auto global = ModSourceRowScope::global;
constexpr auto perNote = ModSourceRowScope::perNote;
constexpr auto ownSetting = ModSourceRowScope::ownSetting;

struct SourceCase
{
    int id;
    const char* name;
    ModSourcePolarity polarity;
    ModSourceRowScope scope;
};

class ModSourceRows : public testing::TestWithParam<SourceCase> {};

TEST_P (ModSourceRows, NamePolarityAndScope)
{
    const auto& expected = GetParam();
    const auto& row = modSourceName (expected.id);
    EXPECT_EQ (row.name, expected.name);
    EXPECT_EQ (row.polarity, expected.polarity);
    EXPECT_EQ (row.scope, expected.scope);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          ModSourceRows,
                          testing::Values (SourceCase { 0, "None", bipolar, global },
                                           SourceCase { 1, "LFO 1", bipolar, ownSetting },
                                           SourceCase { 3, "ENV 2", unipolar, perNote },
                                           SourceCase { 6, "Mod Wheel", unipolar, global },
                                           SourceCase { 8, "Macro 1", unipolar, global },
                                           SourceCase { 15, "Macro 8", unipolar, global },
                                           SourceCase { 17, "MSEG 2", bipolar, ownSetting },
                                           SourceCase { 18, "ENV 1", unipolar, perNote },
                                           SourceCase { 19, "Key Track", bipolar, perNote },
                                           SourceCase { 25, "Vector Motion X", bipolar, global },
                                           SourceCase { 33, "MPE Pressure", unipolar, perNote },
                                           SourceCase { 34, "LFO 5", bipolar, ownSetting },
                                           SourceCase { 41, "ENV 8", unipolar, perNote },
                                           SourceCase { 44, "Note Random 2", bipolar, perNote },
                                           SourceCase { 46, "Note Alternate 2", unipolar, perNote },
                                           SourceCase { 48, "LFO 2 Lorenz Z", unipolar, ownSetting },
                                           SourceCase { 49, "Custom XY lane", bipolar, global },
                                           SourceCase { 56, "Custom XY lane", bipolar, global },
                                           SourceCase { 57, "None", bipolar, global },
                                           SourceCase { -1, "None", bipolar, global },
                                           SourceCase { 100000, "None", bipolar, global }));

TEST (ModSourceTable, IdsBelowTheLanesHaveDistinctNames)
{
    std::set<std::string> names;

    for (int id = 0; id < 49; ++id)
        names.insert (std::string (modSourceName (id).name));

    EXPECT_EQ (names.size(), 49u);
    EXPECT_EQ (&modSourceName (49), &modSourceName (56)) << "the eight lanes share one row";
    EXPECT_EQ (&modSourceName (kNumModSources), &modSourceName (0));
}

struct RouteCase
{
    const char* label;
    int source;
    int sourceSetting;
    int via;
    int viaSetting;
    bool perNote;
};

class ModRouteScope : public testing::TestWithParam<RouteCase> {};

TEST_P (ModRouteScope, PerNoteWhenSourceOrViaIs)
{
    const auto& c = GetParam();
    EXPECT_EQ (isModRoutePerNote (c.source, c.sourceSetting, c.via, c.viaSetting), c.perNote) << c.label;
}

constexpr int lfo1 = 1, modWheel = 6, velocity = 5, mseg3 = 42, customLane = 50;

INSTANTIATE_TEST_SUITE_P (
    Cases,
    ModRouteScope,
    testing::Values (RouteCase { "LFO 1 set to Poly", lfo1, 1, 0, 0, true },
                     RouteCase { "LFO 1 set to Global", lfo1, 0, 0, 0, false },
                     RouteCase { "own setting other than Poly", lfo1, 2, 0, 0, false },
                     RouteCase { "Mod Wheel without via", modWheel, 0, 0, 0, false },
                     RouteCase { "Mod Wheel via Velocity", modWheel, 0, velocity, 0, true },
                     RouteCase { "Mod Wheel via a Poly MSEG", modWheel, 0, mseg3, 1, true },
                     RouteCase { "Mod Wheel via a Global MSEG", modWheel, 0, mseg3, 0, false },
                     RouteCase { "per-note source ignores its setting", velocity, 0, 0, 0, true },
                     RouteCase { "via 0 ignores the via setting", modWheel, 0, 0, 1, false },
                     RouteCase { "custom XY lane is global", customLane, 1, 0, 0, false },
                     RouteCase { "unknown source is judged as None", 57, 1, 0, 0, false },
                     RouteCase { "negative via is judged as None", modWheel, 0, -3, 1, false },
                     RouteCase { "None source via Velocity", 0, 0, velocity, 0, true }));

} // namespace
