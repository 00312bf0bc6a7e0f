/*
 * Pins down two helpers over a parameter tree: one that writes changed parameter values into the
 * live tree, and one that hands out the lock copyState waits for. Each test builds its own
 * LayoutHarness and looks at the tree's children directly, since going through copyState would
 * itself flush.
 */
#include "processor/ParameterTreeAccess.h"

#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

juce::AudioProcessorValueTreeState::ParameterLayout twoParameters()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ "a", 1 }, "a", 0.0f, 10.0f, 1.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ "b", 1 }, "b", 0.0f, 10.0f, 2.0f));
    return layout;
}

// Reads the child as it stands, without flushing. An id with no child gives an invalid tree, whose
// missing value reads as 0.
double treeValueOf (LayoutHarness& harness, const char* id)
{
    return harness.parameters.state.getChildWithProperty ("id", id).getProperty ("value");
}

TEST (ParameterTreeAccess, AFlushWritesChangedValuesIntoTheLiveTree)
{
    LayoutHarness harness (twoParameters());
    velmor::flushParameterValues (harness.parameters);
    ASSERT_DOUBLE_EQ (treeValueOf (harness, "a"), 1.0);

    auto* a = harness.parameters.getParameter ("a");
    // On the range 0 to 10, 7.5 goes to the host as 0.75.
    a->setValueNotifyingHost (a->convertTo0to1 (7.5f));
    EXPECT_DOUBLE_EQ (treeValueOf (harness, "a"), 1.0) << "the tree learns of a change only when flushed";

    velmor::flushParameterValues (harness.parameters);
    EXPECT_DOUBLE_EQ (treeValueOf (harness, "a"), 7.5);
    EXPECT_DOUBLE_EQ (treeValueOf (harness, "b"), 2.0);
}

TEST (ParameterTreeAccess, TheLockIsTheOneACopyOfTheTreeWaitsFor)
{
    LayoutHarness harness (twoParameters());
    std::atomic<bool> copied{ false };
    std::thread copier;

    {
        // Taken before the thread starts, so the copier cannot get in first.
        const juce::ScopedLock held (velmor::parameterTreeLock (harness.parameters));
        copier = std::thread (
            [&]
            {
                harness.parameters.copyState();
                copied = true;
            });

        // Long enough for an unhindered copy of two parameters many times over.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_FALSE (copied.load()) << "the copy ran while the lock was held";
    }

    // The lock is released by now; joining inside the scope above would deadlock.
    copier.join();
    EXPECT_TRUE (copied.load());
}

} // namespace
