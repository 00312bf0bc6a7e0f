#include "parameters/EffectiveFilterModel.h"
#include "processor/VelmoraAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using namespace velmor;

struct ModelCase
{
    const char* label;
    FilterModelValues values;  // Model, ModelV2, ModelV3, ModelV4
    int model;
};

class EffectiveFilterModelCases : public testing::TestWithParam<ModelCase> {};

TEST_P (EffectiveFilterModelCases, NewestParameterWins)
{
    EXPECT_EQ (effectiveFilterModel (GetParam().values), GetParam().model) << GetParam().label;
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P (
    Cases,
    EffectiveFilterModelCases,
    testing::Values (ModelCase { "all at 0: Clean / Multi", { 0, 0, 0, 0 }, 0 },
                     ModelCase { "first list Ladder 24", { 1, 0, 0, 0 }, 1 },
                     ModelCase { "first list OTA 12", { 2, 0, 0, 0 }, 2 },
                     ModelCase { "first list Comb", { 3, 0, 0, 0 }, 3 },
                     ModelCase { "second list Clean / Multi", { 3, 1, 0, 0 }, 0 },
                     ModelCase { "second list Ladder", { 0, 2, 0, 0 }, 1 },
                     ModelCase { "second list State Variable", { 0, 3, 0, 0 }, 4 },
                     ModelCase { "second list Formant", { 0, 4, 0, 0 }, 5 },
                     ModelCase { "second list Comb", { 0, 5, 0, 0 }, 3 },
                     ModelCase { "second list above its choices counts as Comb", { 0, 9, 0, 0 }, 3 },
                     ModelCase { "negative second list falls through to the first", { 2, -1, 0, 0 }, 2 },
                     ModelCase { "Voltage LP whatever the second list says", { 1, 4, 1, 0 }, 6 },
                     ModelCase { "any non-zero third value is Voltage LP", { 0, 0, -1, 0 }, 6 },
                     ModelCase { "third value truncated to 0 defers", { 0, 3, 0.9f, 0 }, 4 },
                     ModelCase { "Palisade", { 0, 0, 0, 1 }, 7 },
                     ModelCase { "Contour", { 0, 0, 0, 2 }, 8 },
                     ModelCase { "Cinder", { 0, 0, 0, 3 }, 9 },
                     ModelCase { "Compass", { 0, 0, 0, 4 }, 10 },
                     ModelCase { "Prism", { 0, 0, 0, 5 }, 11 },
                     ModelCase { "OTA Classic overrides everything", { 3, 5, 1, 6 }, 2 },
                     ModelCase { "circuit value truncated toward zero", { 0, 0, 0, 1.99f }, 7 },
                     ModelCase { "circuit below 1 defers", { 0, 0, 1, 0.5f }, 6 },
                     ModelCase { "circuit beyond its choices counts as OTA Classic", { 0, 0, 0, 40 }, 2 },
                     ModelCase { "first list beyond its choices counts as Comb", { 12, 0, 0, 0 }, 3 },
                     ModelCase { "negative first list counts as Clean", { -4, 0, 0, 0 }, 0 },
                     ModelCase { "NaN values count as 0", { nan, nan, nan, nan }, 0 },
                     ModelCase { "infinite circuit counts as 0", { 0, 2, 0, infinity }, 1 }));

TEST (EffectiveFilterModel, FilterIndexIsClampedToTheFourFilters)
{
    EXPECT_EQ (filterNumberOfIndex (-1), 1);
    EXPECT_EQ (filterNumberOfIndex (0), 1);
    EXPECT_EQ (filterNumberOfIndex (3), 4);
    EXPECT_EQ (filterNumberOfIndex (7), 4);
}

void setPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plainValue)
{
    auto* parameter = tree.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

TEST (EffectiveFilterModel, ProcessorReadsTheModelParametersOfTheFilter)
{
    VelmoraAudioProcessor processor;
    auto& tree = processor.getParameterTree();

    EXPECT_EQ (processor.getEffectiveFilterModel (0), 0) << "defaults, or 0 for parameters the layout lacks";

    if (tree.getParameter ("filter1ModelV4") == nullptr || tree.getParameter ("filter4ModelV2") == nullptr)
        GTEST_SKIP() << "the filter model parameters are not in this layout yet";

    setPlain (tree, "filter1ModelV4", 1.0f);
    setPlain (tree, "filter4ModelV2", 3.0f);
    EXPECT_EQ (processor.getEffectiveFilterModel (-1), 7) << "index -1 reads filter 1";
    EXPECT_EQ (processor.getEffectiveFilterModel (7), 4) << "index 7 reads filter 4";
    EXPECT_EQ (processor.getEffectiveFilterModel (1), 0);
}

} // namespace
