#include "processor/ParameterIndexMap.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

/** A tree of `count` float parameters "p0", "p1", ... in that order. */
juce::AudioProcessorValueTreeState::ParameterLayout layoutOf (int count)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < count; ++i)
    {
        const auto id = "p" + juce::String (i);
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id, 1 }, id, 0.0f, 1.0f, 0.5f));
    }
    return layout;
}

class BoundRawValues : public testing::TestWithParam<int>
{
};

// Sizes on both sides of the count that splits the lookups into four runs on
// their own threads, odd, even and not a multiple of four, so that every run
// and every seam is checked.
INSTANTIATE_TEST_SUITE_P (ParameterIndexMap, BoundRawValues, testing::Values (1, 7, 511, 512, 513, 4001, 4002));

TEST_P (BoundRawValues, EveryPositionHoldsTheTreesOwnValueOfItsParameter)
{
    LayoutHarness harness (layoutOf (GetParam()));

    // One parameter the tree does not know, in the middle of the list.
    juce::AudioParameterFloat stranger (juce::ParameterID{ "stranger", 1 }, "stranger", 0.0f, 1.0f, 0.0f);
    auto list = harness.getParameters();
    const int strangerAt = list.size() / 2;
    list.insert (strangerAt, &stranger);

    ParameterIndexMap map;
    map.build (list);
    for (int round = 0; round < 2; ++round) // a second binding replaces the first
    {
        map.bindRawValues (harness.parameters);
        ASSERT_EQ (map.rawValues.size(), static_cast<size_t> (list.size()));

        for (int i = 0; i < list.size(); ++i)
        {
            const auto& id = map.parameters[i]->getParameterID();
            SCOPED_TRACE (id);
            if (i == strangerAt)
                EXPECT_EQ (map.rawValues[static_cast<size_t> (i)], nullptr);
            else
            {
                ASSERT_NE (map.rawValues[static_cast<size_t> (i)], nullptr);
                EXPECT_EQ (map.rawValues[static_cast<size_t> (i)], harness.parameters.getRawParameterValue (id));
            }
            EXPECT_EQ (map.findRawValue (id), map.rawValues[static_cast<size_t> (i)]);
        }
    }
}

} // namespace
