#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// Every test runs with a message manager, as the processor's parameter tree
// and timers expect on the message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
