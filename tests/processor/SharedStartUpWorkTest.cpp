// The first construction of a process hands the start-up work that every
// processor shares (wave sets, factory checks and digests) to a thread of its
// own. What a construction sees must not
// depend on which thread did the work. Each test runs its checks in a new
// process (a death test in the "threadsafe" style re-runs the program), so
// that the construction it makes really is the process's first.

#include "processor/SharedStartUpWork.h"
#include "engine/modulation/VectorMotionShapes.h"
#include "engine/sources/BuiltInWaveSets.h"
#include "library/LibraryTestSupport.h"
#include "presets/VelmoraPresetManager.h"
#include "presets/factory/CompiledFactoryBank.h"
#include "presets/factory/FactoryContentTestSupport.h"
#include "presets/factory/ImmutableAssetStore.h"
#include "presets/factory/Sha256Text.h"
#include "processor/VelmoraAudioProcessor.h"
#include "support/AllocationGuard.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{

using Sets = velmor::BuiltInWaveSets;

/** Ends the new process with a sentence on the first check that fails. */
void require (bool holds, const char* what)
{
    if (!holds)
    {
        std::fprintf (stderr, "failed: %s\n", what);
        std::exit (1);
    }
}

/** A processor that bound the compiled bank over the verified collection, and
    whose engine sees the wave sets every build of them gives. */
void requireFullyBound (VelmoraAudioProcessor& processor)
{
    require (processor.getWavetableLibrary().getAssetStore() != nullptr, "the library holds the collection");
    require (processor.getPresetManager().getCompiledBank() != nullptr, "the compiled bank is bound");
    require (processor.getPresetManager().getCompiledBankMessage().isEmpty(), "the bank has no message");

    const auto& sets = velmor::getBuiltInWaveSets();
    require (sets.values != nullptr && velmor::sha256Hex (sets.values, Sets::valueCount * sizeof (int16_t)) ==
                                           "2419c1803c9ea528d78f701317c3368b5b15d3a766470e806ea442731795ef29",
             "the wave sets hold their values");
}

void constructTwoAtOnce()
{
    const velmor::test::ScopedLibraryRoot root;
    std::array<std::unique_ptr<VelmoraAudioProcessor>, 2> made;
    std::atomic<int> ready{ 0 };
    std::atomic<int> finished{ 0 };
    std::array<std::thread, 2> hosts;

    for (size_t i = 0; i < hosts.size(); ++i)
        hosts[i] = std::thread (
            [&, i]
            {
                ++ready;
                while (ready.load() < (int) hosts.size())
                    std::this_thread::yield();
                made[i] = std::make_unique<VelmoraAudioProcessor>();
                ++finished;
            });

    // The constructions park the message thread while they build; it
    // has to keep answering for them.
    while (finished.load() < (int) hosts.size())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    for (auto& host : hosts)
        host.join();

    for (auto& processor : made)
        requireFullyBound (*processor);
    std::exit (0);
}

void constructOverAFailingStandIn()
{
    const velmor::test::ScopedLibraryRoot root;
    const auto& corruption = velmor::test::collectionCorruptions().front();
    velmor::test::CollectionPackCopy copy;
    corruption.change (copy);
    const auto pack = copy.pack();
    velmor::factoryCollection::setAssetStoreForTesting (
        std::make_shared<velmor::factoryCollection::ImmutableAssetStore> (pack));

    {
        VelmoraAudioProcessor failing;
        require (failing.getWavetableLibrary().getAssetStore() == nullptr, "the library refuses the stand-in");
        require (failing.getPresetManager().getCompiledBank() == nullptr, "no bank over the stand-in");
        require (failing.getPresetManager().getCompiledBankMessage() == corruption.message,
                 "the bank gives the stand-in's message");
    }

    juce::String error;
    require (velmor::factoryCollection::validateEmbeddedAssetStore (error) && error.isEmpty(),
             "the embedded collection passes");
    require (velmor::builtInTablesPassTheirOwnChecks (error) && error.isEmpty(), "the built-in tables pass");

    velmor::factoryCollection::setAssetStoreForTesting (nullptr);
    VelmoraAudioProcessor bound;
    requireFullyBound (bound);
    std::exit (0);
}

void startAndFinishFromSeveralThreads()
{
    velmor::finishSharedStartUpWork();
    std::array<std::thread, 4> callers;
    for (auto& caller : callers)
        caller = std::thread (
            []
            {
                velmor::startSharedStartUpWork();
                velmor::finishSharedStartUpWork();
                velmor::startSharedStartUpWork();
            });
    for (auto& caller : callers)
        caller.join();
    velmor::finishSharedStartUpWork();

    // Each piece, on either thread of the work, is done once the work is finished.
    juce::String error;
    {
        const velmor::test::ScopedAllocationCounter counter;
        require (velmor::factoryCollection::validateEmbeddedAssetStore (error) && error.isEmpty(),
                 "the embedded collection passes");
        require (counter.allocations() == 0, "the collection was checked by the start-up work");
    }
    {
        const velmor::test::ScopedAllocationCounter counter;
        require (velmor::builtInTablesPassTheirOwnChecks (error) && error.isEmpty(), "the built-in tables pass");
        require (counter.allocations() == 0, "the tables were checked by the start-up work");
    }

    const velmor::test::ScopedAllocationCounter counter;
    velmor::atomFigure();
    require (counter.allocations() == 0, "the Atom figure was built by the start-up work");
    std::exit (0);
}

class SharedStartUpWork : public ::testing::Test
{
protected:
    SharedStartUpWork() { GTEST_FLAG_SET (death_test_style, "threadsafe"); }
};

// Two hosts open the plug-in at once: both constructions start the work, one
// thread does it, and both wait for it where they need it.
TEST_F (SharedStartUpWork, TwoFirstConstructionsAtOnceBothBindEverything)
{
    EXPECT_EXIT (constructTwoAtOnce(), ::testing::ExitedWithCode (0), "");
}

// A test collection that fails its check stands in for the embedded one from
// before the first construction: the construction must see that collection's
// own failure, while the work checks the embedded collection, which a later
// construction without the stand-in then binds.
TEST_F (SharedStartUpWork, AFailingStandInCollectionKeepsItsOwnMessage)
{
    EXPECT_EXIT (constructOverAFailingStandIn(), ::testing::ExitedWithCode (0), "");
}

// Finishing before, after and twice, from several threads at once, neither
// blocks nor loses the work: the checks' verdicts are there afterwards.
TEST_F (SharedStartUpWork, StartAndFinishInAnyOrderFromSeveralThreads)
{
    EXPECT_EXIT (startAndFinishFromSeveralThreads(), ::testing::ExitedWithCode (0), "");
}

} // namespace
