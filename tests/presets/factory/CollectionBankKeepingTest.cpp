// Which collection banks the store keeps, which it lets go of and on which
// thread, what a load finds when another thread is building its bank, and what
// a build that fails leaves behind.

#include "../../engine/voice/OutputHash.h"
#include "presets/VelmoraPresetManager.h"
#include "presets/factory/FactoryResources.h"
#include "presets/factory/ImmutableAssetStore.h"
#include "processor/VelmoraAudioProcessor.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace
{

using velmor::factoryCollection::ImmutableAssetStore;

uint64_t bankHash (const velmor::WavetableBank& bank)
{
    voicetest::OutputHash hash;
    for (int f = 0; f < bank.frameCount(); ++f)
        for (int level = 0; level < velmor::WavetableFrame::levelCount; ++level)
        {
            const float* row = bank.row (f, level);
            for (int i = 0; i < velmor::WavetableFrame::rowLength; ++i)
                hash.add (row[i]);
        }
    return hash.value;
}

juce::String tableId (size_t table)
{
    return velmor::factoryResources::collectionPackTable()[table].contentId;
}

/** A validated store of its own over the embedded collection, so that what it
    builds and lets go of is this test's alone. */
std::shared_ptr<ImmutableAssetStore> freshStore()
{
    auto store = std::make_shared<ImmutableAssetStore> (velmor::factoryResources::collectionPack());
    juce::String error;
    EXPECT_TRUE (store->validate (error)) << error;
    return store;
}

//==============================================================================
/** A run of requests: each names a table by its index, "h" after it keeps the
    returned bank held to the end of the run. */
struct KeepingCase
{
    const char* name;
    const char* requests;
    uint64_t builds;
    /** The tables whose banks are still alive after the run, the held ones released first. */
    std::set<size_t> alive;
};

void PrintTo (const KeepingCase& c, std::ostream* out)
{
    *out << c.name << " (" << c.requests << ")";
}

class CollectionBankKeeping : public ::testing::TestWithParam<KeepingCase>
{
};

TEST_P (CollectionBankKeeping, KeepsHeldAndRecentBanksAndRebuildsOthersBitForBit)
{
    static_assert (ImmutableAssetStore::keptIdleBanks == 2, "the cases are written for two idle banks");
    const auto store = freshStore();
    std::map<size_t, uint64_t> firstHash;
    std::map<size_t, std::vector<std::weak_ptr<const velmor::WavetableBank>>> seen;
    std::vector<velmor::WavetableBankPtr> held;

    std::istringstream requests (GetParam().requests);
    for (std::string request; requests >> request;)
    {
        const auto table = (size_t) std::stoul (request);
        juce::String error;
        auto bank = store->loadBank (tableId (table), error);
        ASSERT_NE (bank, nullptr) << error;

        // However often a bank is let go of and built again, it is the same bits.
        const auto hash = bankHash (*bank);
        const auto [first, inserted] = firstHash.emplace (table, hash);
        EXPECT_EQ (hash, first->second) << "table " << table << " built again differs";

        seen[table].push_back (bank);
        if (request.back() == 'h')
            held.push_back (std::move (bank));
    }

    EXPECT_EQ (store->getBankBuildCount(), GetParam().builds);

    // A held bank was never let go of: every request for it gave that bank.
    for (const auto& bank : held)
        for (const auto& [table, banks] : seen)
            for (const auto& weak : banks)
                if (weak.lock() == bank)
                    for (const auto& other : banks)
                        EXPECT_EQ (other.lock(), bank) << "table " << table << " was built twice while held";

    held.clear();
    for (const auto& [table, banks] : seen)
    {
        bool alive = false;
        for (const auto& weak : banks)
            alive = alive || !weak.expired();
        EXPECT_EQ (alive, GetParam().alive.count (table) == 1) << "table " << table;
    }
}

INSTANTIATE_TEST_SUITE_P (Requests,
                          CollectionBankKeeping,
                          ::testing::Values (KeepingCase{ "askedAgainWhileKept", "0 1 0", 2, { 0, 1 } },
                                             KeepingCase{ "pushedOutByTwoOthers", "0 1 2 0", 4, { 2, 0 } },
                                             KeepingCase{ "theTwoNewestStay", "0 1 2 1 2 1", 3, { 1, 2 } },
                                             KeepingCase{ "heldBanksAreNeverLetGo", "0h 1 2 3 4 0", 5, { 0, 4 } },
                                             KeepingCase{ "twoHeldOutlastThreeOthers", "5h 6h 7 8 9 5 6", 5, { 5, 6 } },
                                             KeepingCase{ "oneTableAgainAndAgain", "3 3 3 3", 1, { 3 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (CollectionBankRelease, TheStoreNotTheLastOutsideHolderFreesABank)
{
    // The audio thread's copy of a bank may be the last one outside the store.
    // Dropping it must not free the bank there: the store still holds it, and
    // frees it on the next request, on the requesting thread.
    const auto store = freshStore();
    juce::String error;
    auto audioCopy = store->loadBank (tableId (0), error);
    ASSERT_NE (audioCopy, nullptr) << error;
    const std::weak_ptr<const velmor::WavetableBank> watched = audioCopy;
    for (size_t table : { 1u, 2u, 3u })
        ASSERT_NE (store->loadBank (tableId (table), error), nullptr) << error;

    uint64_t freedHere = 0;
    {
        velmor::test::ScopedAllocationCounter counter;
        audioCopy.reset();
        freedHere = counter.deallocations();
    }
    EXPECT_EQ (freedHere, 0u);
    EXPECT_FALSE (watched.expired()) << "the bank went with the outside copy";

    ASSERT_NE (store->loadBank (tableId (4), error), nullptr) << error;
    EXPECT_TRUE (watched.expired()) << "an old bank nobody holds is kept";
}

//==============================================================================
/** The first compiled program whose wavetables name `id` and no other collection table. */
int programNamingOnly (VelmoraPresetManager& manager, const juce::String& id)
{
    const auto& catalogue = manager.getCatalogue();
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        if (catalogue[i].compiledIndex < 0)
            continue;
        bool names = false, others = false;
        for (const auto& wavetable : catalogue[i].wavetableIds)
        {
            names = names || wavetable == id;
            others = others || (wavetable.startsWith ("factory:collection:v1:") && wavetable != id);
        }
        if (names && !others)
            return (int) i;
    }
    return -1;
}

/** The collection tables (by index) that some compiled program names alone, in table order. */
std::vector<size_t> tablesNamedAlone (VelmoraPresetManager& manager)
{
    std::vector<size_t> tables;
    for (size_t t = 0; t < velmor::factoryResources::collectionPackTable().size(); ++t)
        if (programNamingOnly (manager, tableId (t)) >= 0)
            tables.push_back (t);
    return tables;
}

/** The source of a catalogue entry that plays `id`, or -1. */
int sourceNaming (const VelmoraPresetManager::PresetEntry& entry, const juce::String& id)
{
    for (size_t s = 0; s < entry.wavetableIds.size(); ++s)
        if (entry.wavetableIds[s] == id)
            return (int) s;
    return -1;
}

/** The instrument with a store of its own standing in for the embedded one. */
class CollectionBankLoads : public ::testing::Test
{
protected:
    void use (std::shared_ptr<ImmutableAssetStore> replacement)
    {
        store = std::move (replacement);
        velmor::factoryCollection::setAssetStoreForTesting (store);
        processor = std::make_unique<VelmoraAudioProcessor>();
    }

    ~CollectionBankLoads() override
    {
        processor.reset();
        velmor::factoryCollection::setAssetStoreForTesting (nullptr);
    }

    VelmoraPresetManager& manager() { return processor->getPresetManager(); }

    std::shared_ptr<ImmutableAssetStore> store;
    std::unique_ptr<VelmoraAudioProcessor> processor;
};

TEST_F (CollectionBankLoads, TheFirstBlockAfterALoadPlaysTheProgramsTables)
{
    // The load builds what it needs before it reports done, so the banks the
    // audio thread takes at its next block are already the program's.
    use (freshStore());
    const auto tables = tablesNamedAlone (manager());
    ASSERT_GE (tables.size(), 3u);
    for (const auto table : { tables[0], tables[1], tables[2] })
    {
        const auto id = tableId (table);
        const auto index = programNamingOnly (manager(), id);
        ASSERT_GE (index, 0) << "no program names table " << table;
        const auto builds = store->getBankBuildCount();

        ASSERT_TRUE (manager().loadPresetAtIndex ((size_t) index, false)) << manager().getStatus();

        const auto source = sourceNaming (manager().getCatalogue()[(size_t) index], id);
        ASSERT_GE (source, 0);
        juce::String error;
        EXPECT_EQ (processor->getSourceBank (source), store->loadBank (id, error)) << "table " << table;
        EXPECT_EQ (processor->getSourceBank (source)->name,
                   velmor::factoryResources::collectionPackTable()[table].displayName);
        EXPECT_EQ (store->getBankBuildCount(), builds + 1) << "a load builds each new table once";
    }
}

TEST_F (CollectionBankLoads, ALoadDuringABuildOfItsTableTakesThatBuildsBank)
{
    use (freshStore());
    const auto tables = tablesNamedAlone (manager());
    ASSERT_FALSE (tables.empty());
    const auto id = tableId (tables.back());
    const auto index = programNamingOnly (manager(), id);
    ASSERT_GE (index, 0);

    std::atomic<bool> buildRunning{ false }, loadStarting{ false };
    store->setBuildStartedCallbackForTesting (
        [&] (const juce::String&)
        {
            buildRunning = true;
            while (!loadStarting.load())
                std::this_thread::yield();
            // The load now waits for this build rather than starting its own.
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
        });

    velmor::WavetableBankPtr workerBank;
    std::thread worker (
        [&]
        {
            juce::String error;
            workerBank = store->loadBank (id, error);
        });

    while (!buildRunning.load())
        std::this_thread::yield();
    loadStarting = true;
    const bool loaded = manager().loadPresetAtIndex ((size_t) index, false);
    worker.join();
    store->setBuildStartedCallbackForTesting ({});

    ASSERT_TRUE (loaded) << manager().getStatus();
    ASSERT_NE (workerBank, nullptr);
    EXPECT_EQ (processor->getSourceBank (sourceNaming (manager().getCatalogue()[(size_t) index], id)), workerBank);
    EXPECT_EQ (store->getBankBuildCount(), 1u) << "the load built the table a second time";
}

TEST_F (CollectionBankLoads, ABuildThatFailsRefusesTheLoadAndChangesNothing)
{
    // A store over bytes the test owns: they validate, then one byte of a
    // table's audio changes, as memory going bad would change it.
    const auto pack = velmor::factoryResources::collectionPack();
    std::vector<char> bytes (static_cast<const char*> (pack.archive),
                             static_cast<const char*> (pack.archive) + pack.archiveSize);
    auto ownPack = pack;
    ownPack.archive = bytes.data();
    use (std::make_shared<ImmutableAssetStore> (ownPack));
    ASSERT_NE (manager().getCompiledBank(), nullptr) << manager().getCompiledBankMessage();

    const auto tables = tablesNamedAlone (manager());
    ASSERT_FALSE (tables.empty());
    const auto id = tableId (tables.front());
    const auto index = programNamingOnly (manager(), id);
    ASSERT_GE (index, 0);

    // The table's WAV entry is stored as it is; find a run of its samples.
    juce::MemoryBlock wav, settings;
    juce::String error;
    ASSERT_TRUE (store->readAssetFiles (id, wav, settings, error)) << error;
    const auto* run = static_cast<const char*> (wav.getData()) + wav.getSize() / 2;
    const auto found = std::search (bytes.begin(), bytes.end(), run, run + 64);
    ASSERT_NE (found, bytes.end()) << "the entry is not stored as it is";
    *found ^= 0x40;

    auto& tree = processor->getParameterTree();
    const auto wavetablesBefore = tree.state.getProperty ("oscAWavetableId").toString();
    const auto undoBefore = processor->getUndoManager().getUndoDescription();
    const auto bankBefore = processor->getSourceBank (0);

    EXPECT_FALSE (manager().loadPresetAtIndex ((size_t) index, false));
    EXPECT_EQ (manager().getStatus(), "Compiled Factory dependency unavailable: " + id);
    EXPECT_EQ (store->loadBank (id, error), nullptr);
    EXPECT_EQ (error, "Compiled Factory asset byte hash mismatch");
    EXPECT_EQ (tree.state.getProperty ("oscAWavetableId").toString(), wavetablesBefore);
    EXPECT_EQ (processor->getUndoManager().getUndoDescription(), undoBefore);
    EXPECT_EQ (processor->getSourceBank (0), bankBefore);

    // The failure is not remembered: with the byte back the load goes through.
    *found ^= 0x40;
    EXPECT_TRUE (manager().loadPresetAtIndex ((size_t) index, false)) << manager().getStatus();
    EXPECT_EQ (store->getBankBuildCount(), 1u);
}

TEST_F (CollectionBankLoads, TheAudioThreadNeitherAllocatesNorFreesWhileLoadsCycleThroughTables)
{
    use (freshStore());
    constexpr int blockSize = 256;
    processor->setPlayConfigDetails (0, 2, 48000.0, blockSize);
    processor->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor->processBlock (buffer, midi);

    // Six programs of a table each, more tables than the store keeps idle.
    const auto tables = tablesNamedAlone (manager());
    ASSERT_GE (tables.size(), 6u);
    std::vector<int> programs;
    std::vector<std::weak_ptr<const velmor::WavetableBank>> banks;
    for (size_t t = 0; t < 6; ++t)
        programs.push_back (programNamingOnly (manager(), tableId (tables[t])));

    std::atomic<bool> running{ true };
    std::atomic<uint64_t> allocations{ 0 }, deallocations{ 0 };
    std::atomic<int> blocks{ 0 };
    std::thread audio (
        [&]
        {
            juce::MidiBuffer none;
            velmor::test::ScopedAllocationCounter counter;
            while (running.load())
            {
                processor->processBlock (buffer, none);
                ++blocks;
            }
            allocations = counter.allocations();
            deallocations = counter.deallocations();
        });

    for (int round = 0; round < 2; ++round)
        for (const auto index : programs)
        {
            EXPECT_TRUE (manager().loadPresetAtIndex ((size_t) index, false)) << manager().getStatus();
            const auto& entry = manager().getCatalogue()[(size_t) index];
            for (const auto& id : entry.wavetableIds)
                if (id.startsWith ("factory:collection:v1:"))
                    banks.push_back (processor->getSourceBank (sourceNaming (entry, id)));
            const auto start = blocks.load();
            while (blocks.load() < start + 2)
                std::this_thread::yield();
        }

    running = false;
    audio.join();
    processor->releaseResources();

    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_EQ (deallocations.load(), 0u);
    EXPECT_GE (store->getBankBuildCount(), 12u) << "the loads did not make the store let go of banks";
    EXPECT_TRUE (banks.front().expired());
}

} // namespace
