/*
 * Checks that writing a parameter by ID reaches the host as one gesture, and the undo history as
 * one change, only when the value really moves. The fixture puts a counting listener on a fresh
 * processor; each test writes through the setters and then reads the counts. The tree has to be
 * flushed before undo is queried, because parameter values reach it later than the write itself.
 */
#include "ProcessorStateSupport.h"

#include <gtest/gtest.h>

namespace
{

/** Counts host gestures and parameter notifications of a processor. */
struct HostGestureCounter : juce::AudioProcessorListener
{
    int begun = 0, ended = 0, changes = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
};

class ProcessorWritePath : public testing::Test
{
protected:
    void SetUp() override
    {
        // Flushing first lets values still waiting to enter the tree land there now; clearing
        // afterwards leaves a history that holds only the test's own writes.
        processor.getParameterTree().copyState();
        processor.getUndoManager().clearUndoHistory();
        processor.addListener (&host);
    }

    // The counter is declared after the processor and so destroyed before it; it must leave the
    // listener list first.
    void TearDown() override { processor.removeListener (&host); }

    bool undoRecorded()
    {
        processor.getParameterTree().copyState();
        return processor.getUndoManager().canUndo();
    }

    VelmoraAudioProcessor processor;
    HostGestureCounter host;
};

TEST_F (ProcessorWritePath, UnknownIdDoesNothing)
{
    processor.setParameterIfChanged ("noSuchParameter", 1.0f);
    processor.setParameterPlainIfChanged ("noSuchParameter", 1.0f);
    EXPECT_EQ (host.begun, 0);
    EXPECT_EQ (host.changes, 0);
}

TEST_F (ProcessorWritePath, ChangesBelowOneMillionthWriteNothing)
{
    VELMORA_REQUIRE_PARAMETERS (processor, "velocityAmount")
    processor.setParameterIfChanged ("velocityAmount", 50.0f);
    processor.getParameterTree().copyState();
    processor.getUndoManager().clearUndoHistory();
    // Zeroes the counts in place; the object keeps its address, so it stays registered.
    host = {};

    // Floats near 50 lie about 0.000004 apart, so this value does differ from 50 and only the
    // threshold can hold it back.
    processor.setParameterIfChanged ("velocityAmount", 50.00001f);
    processor.setParameterIfChanged ("velocityAmount", 50.0f);
    EXPECT_EQ (host.begun, 0);
    EXPECT_FALSE (undoRecorded());

    processor.setParameterIfChanged ("velocityAmount", 51.0f);
    EXPECT_EQ (host.begun, 1);
    EXPECT_EQ (host.ended, 1);
    EXPECT_TRUE (undoRecorded());
}

TEST_F (ProcessorWritePath, IntegerCodedTargetsCompareExactly)
{
    juce::AudioParameterFloat* coded = nullptr;

    // A unit step over a span above a million is below 1e-6 normalised: a span of 2,000,000 gives
    // 0.0000005.
    for (auto* parameter : processor.getParameters())
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (parameter);
            f != nullptr && f->range.interval == 1.0f && f->range.end - f->range.start > 1.0e6f)
        {
            coded = f;
            break;
        }

    if (coded == nullptr)
        GTEST_SKIP() << "the layout holds no integer-coded target parameter yet";

    const float start = coded->range.start + 1000.0f;
    processor.setParameterIfChanged (coded->getParameterID(), start);
    host = {};

    processor.setParameterIfChanged (coded->getParameterID(), start + 1.0f);
    EXPECT_EQ (host.begun, 1) << "one step is below 1e-6 normalised, yet written";
    EXPECT_FLOAT_EQ (coded->get(), start + 1.0f);
}

} // namespace
