#include "parameters/FxModulationDestinations.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

using namespace velmor;

struct FxNameCase
{
    int id;
    const char* name;
};

class FxModDestinationNames : public testing::TestWithParam<FxNameCase> {};

TEST_P (FxModDestinationNames, FollowTheSlotPattern)
{
    EXPECT_EQ (fxModDestinationName (GetParam().id), GetParam().name) << "id " << GetParam().id;
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          FxModDestinationNames,
                          testing::Values (FxNameCase { 0, "None" },
                                           FxNameCase { 1, "FX Slot 1 Input" },
                                           FxNameCase { 2, "FX Slot 1 Output" },
                                           FxNameCase { 3, "FX Slot 1 Mix" },
                                           FxNameCase { 4, "FX Slot 2 Input" },
                                           FxNameCase { 24, "FX Slot 8 Mix" },
                                           FxNameCase { 25, "FX Slot 1 Quorrel Twist" },
                                           FxNameCase { 28, "FX Slot 1 Quorrel Coupling" },
                                           FxNameCase { 29, "FX Slot 2 Quorrel Twist" },
                                           FxNameCase { 56, "FX Slot 8 Quorrel Coupling" },
                                           FxNameCase { 57, "FX Slot 1 Kettrix Metal" },
                                           FxNameCase { 60, "FX Slot 1 Kettrix Raw" },
                                           FxNameCase { 89, "FX Slot 1 Duskel Heat" },
                                           FxNameCase { 120, "FX Slot 8 Duskel Tone" },
                                           FxNameCase { 121, "FX Slot 9 Input" },
                                           FxNameCase { 144, "FX Slot 16 Mix" },
                                           FxNameCase { 145, "FX Slot 9 Quorrel Twist" },
                                           FxNameCase { 210, "FX Slot 9 Duskel Body" },
                                           FxNameCase { 240, "FX Slot 16 Duskel Tone" },
                                           FxNameCase { 241, "FX Slot 1 Parameter 1" },
                                           FxNameCase { 256, "FX Slot 1 Parameter 16" },
                                           FxNameCase { 257, "FX Slot 2 Parameter 1" },
                                           FxNameCase { 496, "FX Slot 16 Parameter 16" },
                                           FxNameCase { 497, "None" },
                                           FxNameCase { -1, "None" }));

TEST (FxModDestinationTable, EveryTargetHasItsOwnSlotName)
{
    std::set<std::string> names;

    for (int id = 1; id < kNumFxModDestinations; ++id)
    {
        const auto name = fxModDestinationName (id);
        EXPECT_TRUE (name.starts_with ("FX Slot ")) << id;
        EXPECT_EQ (name.data()[name.size()], '\0') << "names are null-terminated";
        names.insert (std::string (name));
    }

    EXPECT_EQ (names.size(), static_cast<size_t> (kNumFxModDestinations - 1));
}

struct FxAvailabilityCase
{
    int id;
    bool perNote;
    bool available;
};

class FxModDestinationAvailability : public testing::TestWithParam<FxAvailabilityCase> {};

TEST_P (FxModDestinationAvailability, OnlyGlobalRoutesToRealTargets)
{
    const auto& c = GetParam();
    EXPECT_EQ (isFxModDestinationAvailable (c.id, c.perNote), c.available) << "id " << c.id << " perNote " << c.perNote;
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          FxModDestinationAvailability,
                          testing::Values (FxAvailabilityCase { 0, false, false },
                                           FxAvailabilityCase { 0, true, false },
                                           FxAvailabilityCase { 1, false, true },
                                           FxAvailabilityCase { 1, true, false },
                                           FxAvailabilityCase { 496, false, true },
                                           FxAvailabilityCase { 496, true, false },
                                           FxAvailabilityCase { 497, false, false },
                                           FxAvailabilityCase { -5, false, false }));

} // namespace
