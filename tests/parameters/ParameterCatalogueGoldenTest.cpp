// Guards the layout against any change to a published parameter: each family
// of the catalogue is compared line by line with its reviewed dump in
// tests/parameters/golden/<Family>.txt. To regenerate after a reviewed change,
// run the test with VELMORA_WRITE_GOLDEN=1 and inspect the diff.

#include "parameters/ParameterDump.h"
#include "parameters/ParameterLayout.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

namespace
{

juce::File goldenFolder()
{
    return juce::File (VELMORA_TEST_SOURCE_DIR).getChildFile ("parameters/golden");
}

TEST (ParameterCatalogue, EveryFamilyMatchesItsGoldenDump)
{
    LayoutHarness harness (velmor::buildParameterLayout());
    const auto& parameters = harness.getParameters();
    const bool write = juce::SystemStats::getEnvironmentVariable ("VELMORA_WRITE_GOLDEN", {}).isNotEmpty();

    for (const auto& family : velmor::parameterFamilyBounds())
    {
        if (family.begin == family.end)
            continue;

        const auto dump = velmor::layoutDump (parameters, family.begin, family.end);
        const auto file = goldenFolder().getChildFile (juce::String (family.name) + ".txt");

        if (write)
        {
            file.replaceWithText (dump, false, false, "\n");
            continue;
        }

        ASSERT_TRUE (file.existsAsFile()) << "no golden dump for family " << family.name;
        juce::StringArray expected, actual;
        expected.addLines (file.loadFileAsString());
        actual.addLines (dump);

        const int common = std::min (expected.size(), actual.size());
        for (int i = 0; i < common; ++i)
            ASSERT_EQ (actual[i], expected[i]) << family.name << " line " << i;

        EXPECT_EQ (actual.size(), expected.size()) << family.name;
    }
}

TEST (ParameterCatalogue, FamiliesFollowEachOtherWithoutGaps)
{
    int position = 0;
    for (const auto& family : velmor::parameterFamilyBounds())
    {
        EXPECT_EQ (family.begin, position) << family.name;
        EXPECT_GE (family.end, family.begin) << family.name;
        position = family.end;
    }
}

} // namespace
