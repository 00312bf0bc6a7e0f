// The audio thread's requests for message-thread work: a raised flag that a
// message-thread timer serves, so that a block asking for the asynchronous
// update's work posts no message and takes no lock.

#include "ProcessorTestRig.h"
#include "UserFolderSupport.h"

#include "processor/MessageThreadRequests.h"
#include "processor/SceneTargetWords.h"
#include "support/AllocationGuard.h"
#include "support/LayoutSound.h"
#include "support/LockGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

TEST (MessageThreadRequests, ServingRunsTheWorkOnceForEveryRequestSinceTheLastRun)
{
    int runs = 0;
    bool raiseWhileRunning = false;
    velmor::MessageThreadRequests* self = nullptr;
    velmor::MessageThreadRequests requests (
        [&]
        {
            ++runs;
            if (raiseWhileRunning)
                self->raise();
        });
    self = &requests;

    EXPECT_FALSE (requests.serviceNow()) << "nothing asked for";
    EXPECT_EQ (runs, 0);

    requests.raise();
    requests.raise();
    EXPECT_TRUE (requests.isRaised());
    EXPECT_TRUE (requests.serviceNow());
    EXPECT_EQ (runs, 1) << "two requests before a run make one run";
    EXPECT_FALSE (requests.serviceNow());

    // A request raised while the work runs is not swallowed by that run.
    raiseWhileRunning = true;
    requests.raise();
    EXPECT_TRUE (requests.serviceNow());
    raiseWhileRunning = false;
    EXPECT_TRUE (requests.isRaised());
    EXPECT_TRUE (requests.serviceNow());
    EXPECT_EQ (runs, 3);

    requests.raise();
    requests.stop();
    EXPECT_FALSE (requests.serviceNow()) << "a stopped owner drops what waits";
    EXPECT_EQ (runs, 3);
}

TEST (MessageThreadRequests, TheTimerServesARequestFromAnotherThreadOnTheMessageThread)
{
    int runs = 0;
    bool onMessageThread = false;
    velmor::MessageThreadRequests requests (
        [&]
        {
            ++runs;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });

    std::thread audio ([&] { requests.raise(); });
    audio.join();

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (runs == 0 && std::chrono::steady_clock::now() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (velmor::MessageThreadRequests::kPollIntervalMs);

    EXPECT_EQ (runs, 1);
    EXPECT_TRUE (onMessageThread);
    EXPECT_FALSE (requests.isRaised());
}

TEST (MessageThreadRequests, ARequestTakesNoLockWhereAPostedUpdateDoes)
{
    // The lock counter must see what a posted update costs, or its zero below proves nothing.
    struct Updater : juce::AsyncUpdater
    {
        void handleAsyncUpdate() override {}
    } updater;
    {
        velmor::test::ScopedLockCounter locks;
        updater.triggerAsyncUpdate();
        EXPECT_GT (locks.locks(), 0u) << "posting takes the message queue's lock";
    }
    updater.cancelPendingUpdate();

    velmor::MessageThreadRequests requests ([] {});
    velmor::test::ScopedLockCounter locks;
    velmor::test::ScopedAllocationCounter allocations;
    requests.raise();
    EXPECT_EQ (locks.locks(), 0u);
    EXPECT_EQ (allocations.allocations(), 0u);
}

/** Everything a block can ask the message thread for with MIDI: a hardware
    XY move, a bound controller, an FX slot hold, a MIDI-driven macro and a
    host note for the on-screen keyboard's display. */
class MessageThreadWorkFromABlock : public testing::Test
{
protected:
    static constexpr int xController = 16, boundController = 21, holdController = 25, macroController = 22;
    static constexpr int note = 60;

    void SetUp() override
    {
        velmor::test::restoreLayoutSound (processor());
        velmor::HardwareXySettings settings;
        settings.enabled = true;
        settings.x = { velmor::HardwareXyAxis::sourceController, xController, 0 };
        processor().applyHardwareXySettings (settings, false);

        processor().setParameterLearnTarget (processor().findParameterIndex ("filterCutoffHz"));
        controller (boundController, 0);
        rig->setPlain ("fxSlot1TypeCode", 15.0f); // Space Reverb
        rig->setPlain ("fxSlot1HoldCc", (float) (holdController + 1));
        rig->setPlain ("macro2CC", (float) (macroController + 1));
        renderAndServe();
        ASSERT_EQ (processor().getMidiMappingWord (boundController) >> 32,
                   (uint64_t) processor().findParameterIndex ("filterCutoffHz") + 1u);
    }

    VelmoraAudioProcessor& processor() { return rig->processor; }

    void controller (int number, int value)
    {
        rig->midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 7);
    }

    /** Every kind of request in one block's MIDI. */
    void everyRequest (int value)
    {
        controller (xController, value);
        controller (boundController, value);
        controller (holdController, value);
        controller (macroController, value);
        rig->midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 3);
    }

    /** A block, then the message thread's turn: the work it asked for and
        whatever waits in the message loop, so that nothing posted before
        stays pending into the next block. */
    void renderAndServe()
    {
        rig->render();
        serveMessageThread (*rig);
    }

    float value01 (const char* id) { return processor().getParameterTree().getParameter (id)->getValue(); }

    statetest::ScopedUserFolder userFolder;
    std::unique_ptr<ProcessorTestRig> rig = std::make_unique<ProcessorTestRig>();
};

TEST_F (MessageThreadWorkFromABlock, TheBlockTakesNoLockAndNoHeap)
{
    // One block with every request first, so that lazily grown queues are in place.
    everyRequest (20);
    renderAndServe();
    rig->midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
    renderAndServe();

    everyRequest (127);
    rig->buffer.setSize (2, ProcessorTestRig::blockSize, false, false, true);
    {
        velmor::test::ScopedLockCounter locks;
        velmor::test::ScopedAllocationCounter allocations;
        processor().processBlock (rig->buffer, rig->midi);
        EXPECT_EQ (locks.locks(), 0u);
        EXPECT_EQ (allocations.allocations(), 0u);
    }
    rig->midi.clear();
    EXPECT_TRUE (rig->bufferIsFinite());
}

TEST_F (MessageThreadWorkFromABlock, TheMessageThreadAppliesWhatTheBlockAskedFor)
{
    everyRequest (127);
    rig->render();

    // Nothing is applied until the message thread runs the work.
    EXPECT_FALSE (processor().getKeyboardState().isNoteOn (1, note));
    EXPECT_FLOAT_EQ (processor().liveSceneTarget (0, velmor::kSceneTargetX, -1.0f), 1.0f);

    ASSERT_TRUE (processor().runRequestedMessageThreadWork());
    EXPECT_TRUE (processor().getKeyboardState().isNoteOn (1, note)) << "the keyboard shows the host's note";
    EXPECT_FLOAT_EQ (value01 ("scenePosition0X"), 1.0f) << "hardware XY moved the active scene";
    EXPECT_FLOAT_EQ (value01 ("filterCutoffHz"), 1.0f) << "the bound controller set its parameter";
    EXPECT_FLOAT_EQ (value01 ("macro2"), 1.0f) << "the macro follows its controller";
    EXPECT_FLOAT_EQ (processor().getParameterTree().getParameter ("fxSlot1SpaceP7")->getValue(), 1.0f)
        << "the slot's hold follows its controller";
    EXPECT_FALSE (processor().runRequestedMessageThreadWork()) << "all of it in one run";

    // A block with no MIDI asks for nothing.
    rig->render();
    EXPECT_FALSE (processor().runRequestedMessageThreadWork());
}

} // namespace
