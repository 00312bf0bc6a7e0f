// The engine's scene target table against the processor's parameters: every
// custom lane's target choice names the row of its code, and every row that
// stands for a parameter names one the processor has.

#include "engine/modulation/SceneState.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{

class SceneTargetParameters : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { processor = std::make_unique<VelmoraAudioProcessor>(); }
    static void TearDownTestSuite() { processor.reset(); }

    static std::unique_ptr<VelmoraAudioProcessor> processor;
};

std::unique_ptr<VelmoraAudioProcessor> SceneTargetParameters::processor;

TEST_F (SceneTargetParameters, LaneTargetChoicesNameTheRowsInCodeOrder)
{
    const auto& table = velmor::sceneTargetTable();
    for (int lane = 1; lane <= velmor::SceneSetup::entryCount; ++lane)
    {
        const auto id = "sceneCustom" + juce::String (lane) + "Target";
        const auto* choice =
            dynamic_cast<juce::AudioParameterChoice*> (processor->getParameterTree().getParameter (id));
        ASSERT_NE (choice, nullptr) << id;
        ASSERT_EQ (choice->choices.size(), velmor::sceneTarget::count) << id;
        for (int code = 0; code < velmor::sceneTarget::count; ++code)
            EXPECT_EQ (choice->choices[code], juce::String (table[static_cast<size_t> (code)].name))
                << id << ", code " << code;
    }
}

TEST_F (SceneTargetParameters, EveryRowsParameterExists)
{
    for (const auto& row : velmor::sceneTargetTable())
    {
        if (juce::String (row.parameterId).isEmpty())
            continue;
        EXPECT_NE (processor->getParameterTree().getParameter (row.parameterId), nullptr)
            << row.name << " stands for " << row.parameterId;
    }
}

} // namespace
