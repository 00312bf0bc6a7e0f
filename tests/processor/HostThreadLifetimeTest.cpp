// A plug-in host makes, restores and destroys the processor on a thread of
// its own while the plug-in's message thread runs its timers. These tests set
// up that arrangement in one process: this thread dispatches messages while a
// second thread plays the host.

#include "processor/VelmoraAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{

/** Runs `hostWork` on a thread of its own and dispatches this thread's
    messages until it ends. */
void runAsHostThread (const std::function<void()>& hostWork)
{
    std::atomic<bool> finished{ false };
    std::thread host (
        [&]
        {
            hostWork();
            finished = true;
        });

    while (!finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

    host.join();
}

/** Parameter elements of a saved tree that carry no value. */
int parametersWithoutValue (const juce::ValueTree& state)
{
    static const juce::Identifier paramType{ "PARAM" }, valueKey{ "value" };
    int missing = 0;

    for (const auto& child : state)
        if (child.hasType (paramType) && !child.hasProperty (valueKey))
            ++missing;

    return missing;
}

// The parameter tree's flush timer starts before its parameters are attached;
// a tick on the message thread in that window used to mark parameters as
// written while they had no element yet, and their values were never saved.
TEST (HostThreadLifetime, EveryParameterValueIsSavedFromInstancesMadeOnTheHostThread)
{
    // The flush timer first ticks about 100 ms after it starts, inside the
    // construction window on a loaded machine; several instances widen the odds.
    constexpr int instances = 6;
    int worst = 0;
    int parameterElements = 0;

    runAsHostThread (
        [&]
        {
            for (int i = 0; i < instances; ++i)
            {
                VelmoraAudioProcessor processor;
                const auto state = processor.getParameterTree().copyState();
                parameterElements = state.getNumChildren();
                worst = std::max (worst, parametersWithoutValue (state));
            }
        });

    EXPECT_GT (parameterElements, 1000);
    EXPECT_EQ (worst, 0);
}

// Restoring and destroying on the host thread while the message thread
// flushes parameter values: every restored value arrives and nothing breaks.
TEST (HostThreadLifetime, StateRestoredOnTheHostThreadKeepsEveryValue)
{
    runAsHostThread (
        [&]
        {
            VelmoraAudioProcessor changed;
            auto* cutoff = changed.getParameterTree().getParameter ("filterCutoffHz");
            ASSERT_NE (cutoff, nullptr);
            cutoff->setValueNotifyingHost (0.25f);
            juce::MemoryBlock saved;
            changed.getStateInformation (saved);

            for (int round = 0; round < 4; ++round)
            {
                VelmoraAudioProcessor restored;
                restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
                juce::MemoryBlock again;
                restored.getStateInformation (again);
                EXPECT_EQ (again, saved) << "round " << round;
                EXPECT_EQ (parametersWithoutValue (restored.getParameterTree().copyState()), 0);
            }
        });
}

} // namespace
