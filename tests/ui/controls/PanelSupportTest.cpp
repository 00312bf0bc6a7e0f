// The panels' shared support: coalesced refreshes, learn overlays, the preview
// worker pool and the vector motion snapshot.

#include "processor/VelmoraAudioProcessor.h"
#include "ui/shell/controls/PanelSupport.h"

#include <gtest/gtest.h>

namespace
{
void setPlain (VelmoraAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.getParameterTree().getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

TEST (PanelSupport, FiftyChangesInOneLoopTurnGiveOneRefresh)
{
    VelmoraAudioProcessor processor;
    int refreshes = 0;
    velmor::ui::CoalescedParameterRefresh refresh (processor.getParameterTree(), [&] { ++refreshes; });
    refresh.watch ({ "attackMs", "decayMs" });
    for (int i = 0; i < 50; ++i)
        setPlain (processor, i % 2 == 0 ? "attackMs" : "decayMs", 10.0f + (float) i);
    EXPECT_EQ (refreshes, 0) << "parameterChanged only schedules";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (refreshes, 1);
    setPlain (processor, "releaseMs", 900.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (refreshes, 1) << "ids it does not watch change nothing";
}

TEST (PanelSupport, PreviewWorkersAreSharedAndMadeAgainAfterTheLastHolder)
{
    auto first = velmor::ui::sourcePreviewWorkers();
    auto second = velmor::ui::sourcePreviewWorkers();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (first->getNumThreads(), 1);
    const std::weak_ptr<juce::ThreadPool> old = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (old.expired()) << "the pool goes with its last holder";
    auto again = velmor::ui::sourcePreviewWorkers();
    EXPECT_NE (again, nullptr);
}

TEST (PanelSupport, LearnOverlayStartsWithoutAController)
{
    juce::Slider control;
    int assigned = 0;
    auto overlay = velmor::ui::makeMidiLearnOverlay (control, nullptr, [&] (velmor::ui::VelmoraMidiLearnOverlay&) { ++assigned; });
    EXPECT_EQ (overlay->target.getComponent(), &control);
    EXPECT_EQ (overlay->assignedController, -2);
    EXPECT_FALSE (overlay->learning);
    EXPECT_TRUE (overlay->parameterId.isEmpty());
    EXPECT_TRUE (overlay->getWantsKeyboardFocus());
    EXPECT_EQ (overlay->getTitle(), "MIDI controller assignment");
}

TEST (PanelSupport, CapturedMotionOfAGeneratedShapeHasNoPathButItsValues)
{
    VelmoraAudioProcessor processor;
    setPlain (processor, "vectorMotionShapeV86", 1.0f);
    setPlain (processor, "vectorMotionDepthX", 40.0f);
    setPlain (processor, "vectorMotionStart", 100.0f);
    setPlain (processor, "vectorMotionEnd", 100.0f);
    const auto snapshot = velmor::ui::captureVectorMotion (processor);
    EXPECT_EQ (snapshot.shape, 13);
    EXPECT_EQ (snapshot.path.count, 0);
    EXPECT_FLOAT_EQ (snapshot.values[6], 40.0f) << "vectorMotionDepthX";
    EXPECT_NEAR (snapshot.values[16], 99.0f, 1.0e-3f) << "the start stays a step below the end";
    EXPECT_NEAR (snapshot.values[17], 100.0f, 1.0e-3f);
}
} // namespace
