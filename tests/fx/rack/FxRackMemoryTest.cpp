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

// The shaper curves and the drive circuits' table are built on their first
// use in the process. A prepared rack has made that use, so the first block
// that plays a tabled curve reads the tables instead of building them. (Under
// ctest every test runs in its own process, where this block is the first
// use unless the rack's prepare made it.)
TEST (FxRackMemory, TheFirstBlockWithTabledCurvesNeverAllocates)
{
    constexpr int tubeProcessor = 2;
    constexpr int fuzzType = 19;
    constexpr int bendPairCircuit = 6;

    RackFixture f;
    f.slot (0).processor = tubeProcessor;
    f.slot (0).shaperType = 6;
    f.slot (0).shaperDrive = 0.6f;
    f.slot (1).type = fuzzType;
    f.slot (1).settingsFor (fuzzType)->driveCircuit = bendPairCircuit;
    f.slot (1).settingsFor (fuzzType)->driveAmount = 0.5f;

    f.apply();
    ASSERT_TRUE (f.rack->serviceMemory());

    test::ScopedAllocationCounter counter;
    double wetEnergy = 0.0;
    for (int n = 0; n < 512; ++n)
    {
        float l = 0.0f, r = 0.0f;
        test::testSignal (n, l, r);
        const float dryLeft = l;
        f.rack->processClassic (l, r);
        wetEnergy += std::abs (l - dryLeft);
    }
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_GT (wetEnergy, 1.0); // the curves shaped the signal
}

/** Bytes the slot's clean delay and its two filter channels hold. */
struct LineBytes
{
    std::size_t delay = 0;
    std::size_t leftComb = 0;
    std::size_t rightComb = 0;
};

LineBytes heldLineBytes (const FxRack& rack, int slotIndex)
{
    const auto& slot = rack.slots[(size_t) slotIndex];
    return { slot.delayLines.getHeldBytes(),
             slot.filter[0].lineMemory.getHeldBytes(),
             slot.filter[1].lineMemory.getHeldBytes() };
}

struct LineCase
{
    const char* label;
    int type;
    int processor;
    int filterModel;
    int toneMode; ///< the Tone Filter's mode (type 33 only)
    bool holdsDelay;
    bool holdsComb;
};

constexpr LineCase lineCases[] = {
    { "clean delay", 20, 8, 0, 0, true, false },
    { "clean delay on an engine-set type (no processor there)", 40, 8, 0, 0, false, false },
    { "filter processor, comb model", 20, 1, 3, 0, false, true },
    { "filter processor, clean model", 20, 1, 0, 0, false, false },
    { "comb model chosen but no filter processor", 20, 2, 3, 0, false, false },
    { "Tone Filter, comb mode", 33, 0, 0, 5, false, true },
    { "Tone Filter, low-pass mode", 33, 0, 0, 0, false, false },
    { "empty slot", 0, 0, 0, 0, false, false },
};

void setUpLineCase (FxSlotConfig& s, const LineCase& c)
{
    s.type = c.type;
    s.processor = c.processor;
    s.filterModel = c.filterModel;
    s.settingsFor (33)->mode = c.toneMode;
}

TEST (FxRackMemory, DelayAndCombLinesAreHeldOnlyWhileTheSlotRunsThem)
{
    for (const auto& c : lineCases)
    {
        RackFixture f;
        const auto none = heldLineBytes (*f.rack, 4);
        EXPECT_EQ (none.delay + none.leftComb + none.rightComb, 0u) << c.label << ": before any service";

        setUpLineCase (f.slot (4), c);
        f.apply();
        const bool engineBlock = (c.type >= 14 && c.type <= 31) || (c.type >= 34 && c.type <= 56);
        EXPECT_EQ (f.rack->needsMemoryService(), c.holdsDelay || c.holdsComb || engineBlock) << c.label;
        ASSERT_TRUE (f.rack->serviceMemory()) << c.label;
        EXPECT_FALSE (f.rack->needsMemoryService()) << c.label;

        const auto held = heldLineBytes (*f.rack, 4);
        const auto& slot = f.rack->slots[4];
        EXPECT_EQ (held.delay, c.holdsDelay ? slot.delayLines.getBlockBytes() : 0u) << c.label;
        EXPECT_EQ (held.leftComb > 0, c.holdsComb) << c.label;
        EXPECT_EQ (held.rightComb > 0, c.holdsComb) << c.label;
        for (int other = 0; other < FxRack::slotCount; ++other)
        {
            const auto bytes = heldLineBytes (*f.rack, other);
            if (other != 4)
                EXPECT_EQ (bytes.delay + bytes.leftComb + bytes.rightComb, 0u) << c.label << ", slot " << other;
        }

        // The slot emptied on the audio thread: the next service frees its lines.
        float l = 0.25f, r = -0.25f;
        f.rack->processClassic (l, r);
        f.slot (4).type = 0;
        f.slot (4).processor = 0;
        f.rack->configure (*f.config);
        f.rack->serviceMemory();
        const auto freed = heldLineBytes (*f.rack, 4);
        EXPECT_EQ (freed.delay + freed.leftComb + freed.rightComb, 0u) << c.label << ": after emptying";
        EXPECT_FALSE (f.rack->needsMemoryService()) << c.label;
    }
}

TEST (FxRackMemory, TheSoundAboutToPlayHasItsLinesBeforeItsFirstConfigure)
{
    // wantMemoryFor (the processor's prepare) marks the lines of the sound
    // about to play; the service reserves them before the audio thread runs.
    for (const auto& c : lineCases)
    {
        RackFixture f;
        setUpLineCase (f.slot (6), c);
        f.rack->wantMemoryFor (*f.config);
        ASSERT_TRUE (f.rack->serviceMemory()) << c.label;
        const auto held = heldLineBytes (*f.rack, 6);
        EXPECT_EQ (held.delay > 0, c.holdsDelay) << c.label;
        EXPECT_EQ (held.leftComb > 0 && held.rightComb > 0, c.holdsComb) << c.label;

        // The first configure keeps them, and the first sample plays on them.
        f.apply();
        EXPECT_FALSE (f.rack->needsMemoryService()) << c.label;
        float l = 1.0f, r = 1.0f;
        f.rack->processClassic (l, r);
        if (c.holdsDelay)
            EXPECT_GT (f.rack->slots[6].delay.length(), 0) << c.label;
        if (c.holdsComb)
            EXPECT_TRUE (f.rack->slots[6].filter[0].lineMemory.isAttached()) << c.label;
    }
}

TEST (FxRackMemory, AnUnservedCleanDelayIsSilentAndEchoesOnceServed)
{
    RackFixture f;
    auto& s = f.slot (0);
    s.type = 20;
    s.processor = 8;
    s.legacy.delayTimeLeftMs = 10.0f;
    s.legacy.delayTimeRightMs = 10.0f;
    s.filterFrequency = 2000.0f;
    s.filterResonance = 0.005f;
    s.mix = 1.0f;
    f.apply();

    // No lines yet: the delay has heard nothing, so the fully wet slot is silent.
    for (int n = 0; n < 64; ++n)
    {
        float l = 0.5f, r = -0.5f;
        f.rack->processSlot (0, l, r);
        ASSERT_EQ (l, 0.0f) << n;
        ASSERT_EQ (r, 0.0f) << n;
    }

    ASSERT_TRUE (f.rack->serviceMemory());
    const int delaySamples = static_cast<int> (0.01 * test::rackTestRate);
    int loudest = 0;
    float loudestLevel = 0.0f;
    for (int n = 0; n < 2 * delaySamples; ++n)
    {
        float x = n == 0 ? 1.0f : 0.0f, y = 0.0f;
        f.rack->processSlot (0, x, y);
        if (std::abs (x) > loudestLevel)
        {
            loudestLevel = std::abs (x);
            loudest = n;
        }
    }
    EXPECT_NEAR (loudest, delaySamples, 2);
    EXPECT_GT (loudestLevel, 0.05f);
}

TEST (FxRackMemory, TurningLinesOnAndOffOnTheAudioThreadNeverAllocates)
{
    RackFixture f;
    auto delay = std::make_unique<FxRackConfiguration>();
    delay->slots[0].type = 20;
    delay->slots[0].processor = 8;
    delay->slots[1].type = 33;
    delay->slots[1].settingsFor (33)->mode = 5;
    auto empty = std::make_unique<FxRackConfiguration>();

    float l = 0.2f, r = -0.2f;
    uint64_t allocations = 0, deallocations = 0;
    for (int block = 0; block < 6; ++block)
    {
        {
            test::ScopedAllocationCounter counter;
            f.rack->configure (block % 2 == 0 ? *delay : *empty);
            for (int n = 0; n < 128; ++n)
                f.rack->processClassic (l, r);
            allocations += counter.allocations();
            deallocations += counter.deallocations();
        }
        // The message thread serves between blocks (every other time, so the
        // audio thread also meets lines wanted but not served yet).
        if (block % 3 != 1)
            f.rack->serviceMemory();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (deallocations, 0u);
    EXPECT_TRUE (std::isfinite (l) && std::isfinite (r));
}

} // namespace
