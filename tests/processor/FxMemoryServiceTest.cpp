#include "ProcessorTestRig.h"

#include "engine/SynthEngine.h"
#include "fx/rack/FxRack.h"

#include <gtest/gtest.h>

namespace
{

bool isEngineType (int type)
{
    return (type >= 14 && type <= 31) || (type >= 34 && type <= 56);
}

std::size_t activeSlotBytes (ProcessorTestRig& rig, int slot)
{
    return rig.processor.getEngine().getActiveFxRack().slots[(size_t) slot].engine.getMemoryBytes();
}

TEST (ProcessorFxMemory, PrepareServesExactlyTheSlotsOfTheSoundThatNeedABlock)
{
    ProcessorTestRig rig;
    for (int slot = 0; slot < 16; ++slot)
    {
        const bool needsBlock = isEngineType (rig.processor.getFxSlotType (slot));
        EXPECT_EQ (activeSlotBytes (rig, slot) > 0, needsBlock) << "slot " << slot;
    }
}

TEST (ProcessorFxMemory, ASlotSetBeforePrepareHasItsBlockForTheFirstNote)
{
    // A host sets the slot, then prepares and bounces at once: no message
    // runs between the blocks, so only prepare can serve the reverb's block.
    ProcessorTestRig rig;
    constexpr int slot = 2;
    rig.setPlain ("fxSlot3TypeCode", 15.0f); // Space Reverb
    rig.setPlain ("fxSlot3Enabled", 1.0f);
    rig.processor.releaseResources();
    rig.processor.prepareToPlay (ProcessorTestRig::sampleRate, ProcessorTestRig::blockSize);

    EXPECT_GT (activeSlotBytes (rig, slot), 0u);
    rig.render();
    EXPECT_TRUE (rig.processor.getEngine().getActiveFxRack().slots[(size_t) slot].engine.hasMemoryReady());
    EXPECT_TRUE (rig.bufferIsFinite());
}

TEST (ProcessorFxMemory, ACleanDelaySetBeforePrepareHasItsLinesForTheFirstNote)
{
    // The clean delay's lines are held only while a slot runs it, and prepare
    // serves the lines of the sound about to play: none before, none after
    // the slot turns back to its saved processor.
    ProcessorTestRig rig;
    constexpr int slot = 4;
    const auto delayBytes = [&rig]
    { return rig.processor.getEngine().getActiveFxRack().slots[(size_t) slot].delayLines.getHeldBytes(); };
    EXPECT_EQ (delayBytes(), 0u);

    rig.setPlain ("fxSlot5ProcessorV2", 8.0f); // Clean stereo delay
    rig.setPlain ("fxSlot5Enabled", 1.0f);
    rig.processor.releaseResources();
    rig.processor.prepareToPlay (ProcessorTestRig::sampleRate, ProcessorTestRig::blockSize);
    EXPECT_GT (delayBytes(), 0u);
    rig.render();
    EXPECT_GT (rig.processor.getEngine().getActiveFxRack().slots[(size_t) slot].delay.length(), 0);
    EXPECT_TRUE (rig.bufferIsFinite());

    rig.setPlain ("fxSlot5ProcessorV2", 0.0f);
    rig.render();
    rig.processor.serviceFxMemory();
    EXPECT_EQ (delayBytes(), 0u);
}

TEST (ProcessorFxMemory, ACleanDelayChosenWhilePlayingIsServedOffTheAudioThread)
{
    ProcessorTestRig rig;
    constexpr int slot = 4;
    const auto& rackSlot = [&rig]() -> const velmor::FxRackSlot&
    { return rig.processor.getEngine().getActiveFxRack().slots[(size_t) slot]; };

    rig.setPlain ("fxSlot5ProcessorV2", 8.0f); // Clean stereo delay
    rig.setPlain ("fxSlot5Enabled", 1.0f);
    rig.render();
    // The audio thread only asked: no lines yet, and a service is due.
    EXPECT_EQ (rackSlot().delayLines.getHeldBytes(), 0u);
    EXPECT_TRUE (rig.processor.getEngine().getActiveFxRack().needsMemoryService());

    rig.processor.serviceFxMemory();
    EXPECT_GT (rackSlot().delayLines.getHeldBytes(), 0u);
    rig.render();
    EXPECT_GT (rackSlot().delay.length(), 0);
    EXPECT_FALSE (rig.processor.getEngine().getActiveFxRack().needsMemoryService());
    EXPECT_TRUE (rig.bufferIsFinite());
}

TEST (ProcessorFxMemory, TypeChangesAreServedOffTheAudioThread)
{
    ProcessorTestRig rig;
    constexpr int slot = 2;
    rig.setPlain ("fxSlot3TypeCode", 15.0f); // Space Reverb
    rig.render();
    EXPECT_EQ (rig.processor.getFxSlotType (slot), 14);
    EXPECT_TRUE (rig.processor.getEngine().getActiveFxRack().needsMemoryService());

    rig.processor.serviceFxMemory();
    EXPECT_GT (activeSlotBytes (rig, slot), 0u);
    rig.render();
    EXPECT_TRUE (rig.processor.getEngine().getActiveFxRack().slots[(size_t) slot].engine.hasMemoryReady());
    EXPECT_TRUE (rig.bufferIsFinite());

    rig.setPlain ("fxSlot3TypeCode", 1.0f); // empty
    rig.render();
    rig.processor.serviceFxMemory();
    EXPECT_EQ (activeSlotBytes (rig, slot), 0u);
    EXPECT_FALSE (rig.processor.getEngine().getActiveFxRack().needsMemoryService());
}

} // namespace
