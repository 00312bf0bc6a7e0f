/*
 * Checks that ScopedAllocationCounter counts heap use on the current thread, then uses it to show
 * that SynthEngine renders without touching the heap. The first three tests establish the counter
 * itself, which the last two rely on: a counter that missed allocations would make their zeros
 * meaningless. Those two build the engine, snapshot and buffers and render one warm-up block
 * before the counter exists, so only the work after that is measured.
 */
#include "support/AllocationGuard.h"
#include "engine/SynthEngine.h"
#include "voice/DefaultSoundSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using velmor::test::ScopedAllocationCounter;

/** Keeps the compiler from eliding an allocation whose pointer never escapes. */
void* volatile escaped = nullptr;
void escape (void* pointer)
{
    escaped = pointer;
}

TEST (AllocationGuard, CountsAllocationsInsideItsScopeOnly)
{
    // Allocated before the counter starts but released inside its scope, so it adds one
    // deallocation with no allocation to match.
    auto before = std::make_unique<int> (1);

    ScopedAllocationCounter counter;
    EXPECT_EQ (counter.allocations(), 0u);

    auto inside = std::make_unique<int> (2);
    escape (inside.get());
    std::vector<float> grown (100);
    escape (grown.data());
    // Two allocations by now: the int and the vector's storage, the vector object itself being on
    // the stack. Both are still alive when the deallocations are read, which leaves only the
    // reset.
    const auto allocations = counter.allocations();

    before.reset();
    const auto deallocations = counter.deallocations();
    EXPECT_EQ (allocations, 2u);
    EXPECT_EQ (deallocations, 1u);
}

TEST (AllocationGuard, CatchesArrayAlignedAndNothrowForms)
{
    // An alignment of 64 is above what plain operator new guarantees on the usual platforms, so
    // new and delete take the overloads with an alignment argument.
    struct alignas (64) Wide
    {
        float values[16];
    };

    ScopedAllocationCounter counter;
    auto* bytes = new char[10];
    escape (bytes);
    delete[] bytes;
    auto* wide = new Wide;
    escape (wide);
    delete wide;
    auto* number = new (std::nothrow) int (3);
    escape (number);
    delete number;

    const auto allocations = counter.allocations();
    const auto deallocations = counter.deallocations();
    EXPECT_EQ (allocations, 3u);
    EXPECT_EQ (deallocations, 3u);
}

TEST (AllocationGuard, IgnoresOtherThreads)
{
    ScopedAllocationCounter counter;
    std::thread other (
        []
        {
            // Makes two allocations, the vector object and its 1000 ints. Counting them would
            // break the limit of one below.
            auto value = std::make_unique<std::vector<int>> (1000);
            escape (value.get());
        });
    other.join();

    // std::thread itself allocates its state on this thread; the other thread's vector is not counted.
    const auto ownAllocations = counter.allocations();
    EXPECT_LE (ownAllocations, 1u);
}

TEST (AllocationGuard, RenderingAfterWarmUpAllocatesNothing)
{
    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (48000.0, 512);
    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
    engine->applyParameterSnapshot (*snapshot);
    engine->setOutputGain (0.5f);
    engine->setDisplaySnapshotEnabled (true);

    std::vector<float> left (1024), right (1024);
    std::vector<velmor::EngineEvent> events (40);
    for (int i = 0; i < 40; ++i)
    {
        events[static_cast<size_t> (i)].type =
            static_cast<int> (i % 2 == 0 ? velmor::EngineEventType::noteOn : velmor::EngineEventType::noteOff);
        events[static_cast<size_t> (i)].note = 40 + i;
        events[static_cast<size_t> (i)].velocity = 0.7f;
        // Offsets rise in steps of 12 up to 39 * 12 = 468, which stays inside the 512-sample
        // block.
        events[static_cast<size_t> (i)].sampleOffset = i * 12;
    }

    engine->renderBlock (left.data(), right.data(), 512, events.data(), 40); // warm-up

    ScopedAllocationCounter counter;
    std::vector<int> proof (1); // the guard sees an allocation on this path
    escape (proof.data());
    const auto baseline = counter.allocations();
    // Stops the test if the counter missed the vector, since zeros after that would prove nothing.
    // The vector lives to the end of the scope and so adds no deallocation.
    ASSERT_EQ (baseline, 1u);

    for (int block = 0; block < 20; ++block)
    {
        engine->setFreeTempo (100.0 + block);
        engine->setOutputGain (block % 2 == 0 ? 0.25f : 1.0f);
        engine->applyParameterSnapshot (*snapshot);
        engine->renderBlock (left.data(), right.data(), 512, events.data(), 40);
        engine->renderBlock (left.data(), nullptr, 256, nullptr, 0);
        engine->renderBlock (left.data(), right.data(), 1024, nullptr, 0); // longer than prepared
    }
    engine->softReset (true);
    engine->resetFxTails();
    engine->handOverFxRack (true, 2.0f);
    engine->reset();

    const auto allocations = counter.allocations() - baseline;
    const auto deallocations = counter.deallocations();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (deallocations, 0u);
}

TEST (AllocationGuard, ModelledEnginesAndEngineChangesAllocateNothing)
{
    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (48000.0, 256);
    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot> (voicetest::defaultSoundSnapshot());
    constexpr std::array<int, 4> classicEngines{ 1, 2, 3, 6 };
    const auto playEngines = [&] (int round)
    {
        for (size_t s = 0; s < 4; ++s)
        {
            auto& source = snapshot->synth.sources[s];
            // The index moves on by one per round, so source 0 runs through 1, 2, 3, 6 and then 1
            // again, and no source keeps its model from one round to the next.
            source.model = classicEngines[(s + static_cast<size_t> (round)) % classicEngines.size()];
            source.sourceShape = round % 4;
            source.modelValues = { 0.5f, 0.3f + 0.1f * static_cast<float> (round % 5), 0.0f };
        }
        engine->applyParameterSnapshot (*snapshot);
    };
    playEngines (0);

    std::vector<float> left (256), right (256);
    std::vector<velmor::EngineEvent> notes (8);
    for (int i = 0; i < 8; ++i)
    {
        notes[static_cast<size_t> (i)].type = static_cast<int> (velmor::EngineEventType::noteOn);
        notes[static_cast<size_t> (i)].note = 36 + 5 * i;
        notes[static_cast<size_t> (i)].velocity = 0.8f;
    }
    engine->renderBlock (left.data(), right.data(), 256, notes.data(), 8); // warm-up

    ScopedAllocationCounter counter;
    for (int round = 1; round < 24; ++round)
    {
        playEngines (round); // every source changes engine: the units declick
        engine->renderBlock (left.data(), right.data(), 256, nullptr, 0);
        engine->renderBlock (left.data(), right.data(), 256, nullptr, 0);
    }
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.deallocations(), 0u);
    // Looks at the last block only; without a non-zero sample the test could pass on an engine
    // that renders silence. The eight notes get no note-off and are expected to sound through all
    // 23 rounds.
    EXPECT_TRUE (std::any_of (left.begin(), left.end(), [] (float x) { return x != 0.0f; })) << "the voices sound";
}

} // namespace
