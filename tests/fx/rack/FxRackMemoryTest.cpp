#include "FxRackTestSupport.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace velmor;
using test::RackFixture;

std::size_t heldBlockBytes (const FxRack& rack, int slotIndex)
{
    return rack.slots[(size_t) slotIndex].engine.getMemoryBytes();
}

TEST (FxRackMemory, OnlySlotsWithAnEngineTypeHoldABlock)
{
    RackFixture f;
    for (int i = 0; i < FxRack::slotCount; ++i)
        EXPECT_EQ (heldBlockBytes (*f.rack, i), 0u) << "slot " << i << " before any type";

    f.slot (0).type = 14; // Space Reverb
    f.slot (3).type = 15; // Character Delay
    f.slot (5).type = 40; // an engine-set type
    f.slot (7).type = 11; // a branded stage: no engine block
    f.slot (9).type = 32; // played by the rack itself
    f.apply();
    EXPECT_TRUE (f.rack->needsMemoryService());
    ASSERT_TRUE (f.rack->serviceMemory());
    EXPECT_FALSE (f.rack->needsMemoryService());

    const auto blockBytes = FxSlotEngine::blockFloatsFor (test::rackTestRate) * sizeof (float);
    for (int i = 0; i < FxRack::slotCount; ++i)
    {
        const bool holds = i == 0 || i == 3 || i == 5;
        EXPECT_EQ (heldBlockBytes (*f.rack, i), holds ? blockBytes : 0u) << "slot " << i;
    }
}

TEST (FxRackMemory, EmptyingASlotFreesItsBlockOnTheNextService)
{
    RackFixture f;
    f.slot (2).type = 14;
    f.apply();
    ASSERT_TRUE (f.rack->serviceMemory());
    ASSERT_GT (heldBlockBytes (*f.rack, 2), 0u);

    f.slot (2).type = 0;
    f.rack->configure (*f.config);
    EXPECT_TRUE (f.rack->needsMemoryService());
    f.rack->serviceMemory();
    EXPECT_EQ (heldBlockBytes (*f.rack, 2), 0u);
    EXPECT_FALSE (f.rack->needsMemoryService());
}

TEST (FxRackMemory, ServedSlotSoundsLikeASlotPreparedWithTheTypeInPlace)
{
    // Rack A learns the type after prepare and gets its block from the
    // service; rack B holds the type from its prepare on. Both must play the
    // same samples.
    RackFixture a;
    a.slot (0).type = 14;
    a.apply();
    ASSERT_TRUE (a.rack->serviceMemory());

    auto b = std::make_unique<FxRack> (0);
    b->configure (*a.config);
    b->prepare (test::rackTestRate);
    b->reset();

    int differing = 0;
    double wetEnergy = 0.0;
    for (int n = 0; n < 9600; ++n)
    {
        float inL = 0.0f, inR = 0.0f;
        test::testSignal (n, inL, inR);
        float l1 = inL, r1 = inR, l2 = inL, r2 = inR;
        a.rack->processSlot (0, l1, r1);
        b->processSlot (0, l2, r2);
        if (l1 != l2 || r1 != r2)
            ++differing;
        wetEnergy += std::abs (l1 - inL);
    }
    EXPECT_EQ (differing, 0);
    EXPECT_GT (wetEnergy, 1.0); // the reverb ran, not a pass-through
}

TEST (FxRackMemory, SwitchingTypesOnTheAudioThreadNeverAllocates)
{
    RackFixture f;
    f.slot (0).type = 14;
    f.slot (1).type = 15;
    f.apply();
    ASSERT_TRUE (f.rack->serviceMemory());

    auto next = std::make_unique<FxRackConfiguration> (*f.config);
    next->slots[0].type = 15;
    next->slots[1].type = 0;
    next->slots[2].type = 40; // waits for its block: passes through meanwhile

    test::ScopedAllocationCounter counter;
    float l = 0.2f, r = -0.2f;
    for (int block = 0; block < 4; ++block)
    {
        f.rack->configure (block % 2 == 0 ? *next : *f.config);
        for (int n = 0; n < 128; ++n)
            f.rack->processClassic (l, r);
    }
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.deallocations(), 0u);
}

} // namespace
