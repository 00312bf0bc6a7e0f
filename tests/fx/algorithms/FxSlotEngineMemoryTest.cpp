/*
 * Checks how a slot engine lives with a memory block that another side reserves and frees for it.
 * service() does the reserving and freeing, process() takes a block once it is published, and
 * setMemoryWanted() says whether the slot needs one at all. The tests walk an engine through
 * waiting, served, withdrawn and failed states and look at both the sound and the reported byte
 * counts. A waiting engine passes its input through, while one whose reservation failed outputs
 * silence. The last test counts heap traffic, because the calls made on the audio side must
 * neither allocate nor free.
 */
#include "FxEngineTestSupport.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::makeFxSettings;

constexpr double kRate = 48000.0;

// The channels carry different pitches, so swapped or merged channels would show. The integer
// division makes the gate: samples 0 to 4799 sound, 4800 to 9599 are silent, then it repeats.
float testInput (int n, int channel)
{
    const double hz = channel == 0 ? 330.0 : 495.0;
    const double burst = (n / 4800) % 2 == 0 ? 1.0 : 0.0; // 0.1 s on, 0.1 s off: tails matter
    return static_cast<float> (0.6 * burst * std::sin (2.0 * 3.141592653589793 * hz * n / kRate));
}

/** An engine prepared without a block, as a rack slot is, with its type set. */
std::unique_ptr<FxSlotEngine> makeWaitingEngine (int type, const FxEngineSettings& s)
{
    // Passing false to prepare() leaves the engine without a block. The caller decides when to run
    // service(), and until then getMemoryBytes() stays at 0.
    auto engine = std::make_unique<FxSlotEngine>();
    engine->prepare (kRate, false);
    engine->setMemoryWanted (true);
    engine->configure (type, s);
    engine->reset();
    return engine;
}

struct TypeCase
{
    int type;
    int mode;
    const char* label;
};

constexpr TypeCase kTypeCases[] = {
    { 14, 0, "Space Reverb" },
    { 14, 3, "Space Reverb, another mode" },
    { 15, 0, "Character Delay" },
    { 15, 2, "Character Delay, another mode" },
    { 16, 6, "Pitch / Harmony's Crystal Echo" },
    { 22, 1, "Spectral / Formant, whose rings live in the block" },
    { 20, 3, "Lo-Fi, whose noise and clicks come from the slot's generator" },
    { 21, 0, "Granular / Glitch" },
    { 30, 2, "Tuned Resonance, whose lines live in the block" },
    { 31, 0, "Tap Field" },
    { 40, 0, "an engine-set type" },
    { 45, 0, "Vector Echo, whose lines reach from the history into the block" },
    { 44, 1, "Spectrum Pitch Echo, which writes the history itself" },
    { 34, 1, "Vector Effects' Stereo Delay, whose lines live in the block" },
    { 47, 12, "Vector Tone's Comb Bank, whose buffers live in the block" },
};

// Both engines get the same 24000 samples, which is five gate windows (on, off, on, off, on), so
// decaying tails are compared as well. Equality is exact: receiving the block later must not
// change a single bit of the sound.
TEST (FxSlotEngineMemory, ServedBlockSoundsExactlyLikeAnAlwaysPreparedEngine)
{
    for (const auto& c : kTypeCases)
    {
        const auto settings = makeFxSettings (c.type, c.mode);
        auto reference = makeFxEngine (c.type, settings, kRate);
        auto served = makeWaitingEngine (c.type, settings);
        // This has to come before the first process() call; a waiting engine would pass the dry
        // input through and differ from the reference.
        ASSERT_TRUE (served->getMemory().service()) << c.label;
        EXPECT_EQ (served->getMemoryBytes(), reference->getMemoryBytes()) << c.label;

        // Counting mismatches gives one failure line per type instead of up to 24000.
        int differing = 0;
        for (int n = 0; n < 24000; ++n)
        {
            float l1 = testInput (n, 0), r1 = testInput (n, 1);
            float l2 = l1, r2 = r1;
            reference->process (l1, r1);
            served->process (l2, r2);
            if (l1 != l2 || r1 != r2)
                ++differing;
        }
        EXPECT_EQ (differing, 0) << c.label;
        EXPECT_TRUE (served->hasMemoryReady()) << c.label;
    }
}

TEST (FxSlotEngineMemory, WaitingEnginePassesItsInputThroughAndHoldsNoBlock)
{
    auto engine = makeWaitingEngine (14, makeFxSettings (14));
    EXPECT_EQ (engine->getMemoryBytes(), 0u);
    EXPECT_TRUE (engine->getMemory().needsService());
    for (int n = 0; n < 512; ++n)
    {
        const float inL = testInput (n, 0), inR = testInput (n, 1);
        float l = inL, r = inR;
        engine->process (l, r);
        ASSERT_EQ (l, inL) << n;
        ASSERT_EQ (r, inR) << n;
    }
    EXPECT_FALSE (engine->hasMemoryReady());
    EXPECT_FALSE (engine->hasMemoryFailure());
}

// Letting go and freeing are two steps. setMemoryWanted (false) makes the engine drop the block at
// once, but the bytes go only when service() runs, so needsService() stays true in between.
TEST (FxSlotEngineMemory, UnwantedBlockIsFreedAfterTheAudioSideLetGo)
{
    auto engine = makeWaitingEngine (15, makeFxSettings (15));
    ASSERT_TRUE (engine->getMemory().service());
    float l = 0.5f, r = 0.5f;
    engine->process (l, r);
    ASSERT_TRUE (engine->hasMemoryReady());

    engine->setMemoryWanted (false);
    EXPECT_FALSE (engine->hasMemoryReady());
    EXPECT_TRUE (engine->getMemory().needsService());
    EXPECT_TRUE (engine->getMemory().service());
    EXPECT_EQ (engine->getMemoryBytes(), 0u);
    EXPECT_FALSE (engine->getMemory().needsService());

    // Wanted again: a fresh block, and the engine plays from a clean state.
    engine->setMemoryWanted (true);
    ASSERT_TRUE (engine->getMemory().service());
    EXPECT_GT (engine->getMemoryBytes(), 0u);
    engine->process (l, r);
    EXPECT_TRUE (engine->hasMemoryReady());
}

// Drives the memory object alone, without an engine. The size is counted in floats, so 64 is
// reported as 64 * sizeof (float) bytes. After the second service() the old pointer must not be
// used.
TEST (FxSlotEngineMemory, WithdrawnBlockIsNotTakenByTheAudioSide)
{
    FxSlotMemory memory;
    memory.setBlockSize (64);
    memory.setWanted (true);
    ASSERT_TRUE (memory.service());
    float* block = memory.acquire();
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (memory.getHeldBytes(), 64u * sizeof (float));

    memory.setWanted (false);
    ASSERT_TRUE (memory.service());
    EXPECT_EQ (memory.published(), nullptr);
    EXPECT_EQ (memory.acquire(), nullptr);
    EXPECT_EQ (memory.getHeldBytes(), 0u);
}

TEST (FxSlotEngineMemory, FailedReservationIsReportedAndTheSlotStaysSilent)
{
    auto engine = makeWaitingEngine (14, makeFxSettings (14));
    FxSlotMemory::failReservationsForTesting (true);
    // The result is kept in a variable so that the static failure switch is off again before any
    // check can end the test early and leave it on for later tests.
    const bool reserved = engine->getMemory().service();
    FxSlotMemory::failReservationsForTesting (false);

    EXPECT_FALSE (reserved);
    EXPECT_TRUE (engine->hasMemoryFailure());
    EXPECT_STRNE (engine->getStatusMessage(), "");
    EXPECT_EQ (engine->getMemoryBytes(), 0u);
    EXPECT_FALSE (engine->getMemory().needsService()); // not retried on every block
    float l = 0.5f, r = -0.5f;
    engine->process (l, r);
    // Silence here, unlike the waiting state, in which the input passes through unchanged.
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);

    // An empty slot has nothing to report; a new effect gets a new attempt.
    engine->setMemoryWanted (false);
    engine->getMemory().service();
    EXPECT_FALSE (engine->hasMemoryFailure());
    engine->setMemoryWanted (true);
    EXPECT_TRUE (engine->getMemory().service());
    EXPECT_FALSE (engine->hasMemoryFailure());
}

TEST (FxSlotEngineMemory, TakingAndDroppingBlocksOnTheAudioThreadNeverAllocates)
{
    auto engine = makeWaitingEngine (14, makeFxSettings (14));
    ASSERT_TRUE (engine->getMemory().service());
    // Built before the counter starts, so that only the engine's own calls are counted.
    const auto delaySettings = makeFxSettings (15);

    test::ScopedAllocationCounter counter;
    float l = 0.3f, r = -0.3f;
    engine->process (l, r); // takes the published block
    engine->configure (15, delaySettings);
    for (int n = 0; n < 256; ++n)
        engine->process (l, r);
    // No service() runs between the two calls, so the block is never freed and the next process()
    // can pick it up again.
    engine->setMemoryWanted (false);
    engine->setMemoryWanted (true);
    engine->process (l, r); // takes the still published block again
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.deallocations(), 0u);
}

} // namespace
