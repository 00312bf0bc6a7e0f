#include "Bench.h"

#include "presets/VelmoraPresetManager.h"
#include "presets/factory/CompiledFactoryBank.h"
#include "presets/factory/FactoryResources.h"
#include "presets/factory/ImmutableAssetStore.h"
#include "processor/VelmoraAudioProcessor.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

/** Bytes the allocator has handed out and not taken back. */
double heapBytes()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}

/** The binding a processor's preset manager does once: a copy of the tables
    validated against the processor's 23,661 parameters (schema, the 60 layout
    steps with their run digests, overrides, programs and their auxiliary
    documents). The process-wide asset store is validated before the timing. */
void benchCompiledBind()
{
    VelmoraAudioProcessor processor;
    bench::report ("compiled bank: binding one processor",
                   bench::timeRepeated (10,
                                        [&]
                                        {
                                            velmor::CompiledFactoryBank bank;
                                            bank.tables = *velmor::getCompiledBankTables();
                                            juce::String message;
                                            if (!bank.validate (processor.getParameterTree(), message))
                                                std::printf ("  binding failed: %s\n", message.toRawUTF8());
                                        }));
}

/** Loads of compiled programs through the preset manager, as the browser
    makes them: each program a different style from the one before (the three
    passes, the blocks, the wavetables, the after-load passes and the undo
    step). Then the heap a processor holds after 30 such loads with its undo
    history. */
void benchCompiledLoad()
{
    // The collection's store is shared by every processor of the process and
    // keeps the banks sources hold and the two asked for last. All 20 are
    // asked for first here, so the heap figures below are one processor's
    // own; the loads build the banks the store no longer keeps.
    const auto heapBeforeBanks = heapBytes();
    juce::String error;
    if (const auto store = velmor::factoryCollection::getValidatedAssetStore (error))
        for (const auto& record : store->records())
            store->loadBank (record.contentId, error);
    const auto heapBefore = heapBytes();
    std::printf ("compiled bank: collection banks the store keeps after all 20 were asked for: %.1f MB\n",
                 (heapBefore - heapBeforeBanks) / (1024.0 * 1024.0));
    auto processor = std::make_unique<VelmoraAudioProcessor>();
    auto& manager = processor->getPresetManager();
    const auto heapBuilt = heapBytes();
    size_t next = 0;

    bench::report ("compiled bank: one program load",
                   bench::timeRepeated (30,
                                        [&]
                                        {
                                            next = (next + 23) % 440; // a new style every load
                                            if (!manager.loadPresetAtIndex (next, false))
                                                std::printf ("  load failed: %s\n", manager.getStatus().toRawUTF8());
                                        }));

    constexpr double megabyte = 1024.0 * 1024.0;
    std::printf ("compiled bank: processor heap %.1f MB built, %.1f MB after 30 loads with undo history\n",
                 (heapBuilt - heapBefore) / megabyte,
                 (heapBytes() - heapBefore) / megabyte);
}

/** A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); 0 when absent. */
long processStatusKilobytes (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field + ":", 0) == 0)
            return std::stol (line.substr (field.size() + 1));
    return 0;
}

/** The catalogue index of the first compiled program naming `contentId`, or -1. */
int firstProgramNaming (VelmoraPresetManager& manager, const juce::String& contentId)
{
    const auto& catalogue = manager.getCatalogue();
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].compiledIndex >= 0 &&
            std::find (catalogue[i].wavetableIds.begin(), catalogue[i].wavetableIds.end(), contentId) !=
                catalogue[i].wavetableIds.end())
            return (int) i;
    return -1;
}

/** The first load of a program naming each of the 20 collection tables, in a
    process where no processor has used that table yet: every round installs a
    fresh store over the embedded collection (its check runs while the
    processor is built, outside the timing) and loads, in a new processor, the
    first program naming the round's table. Then the bank build alone, one
    table at a time on a fresh store. */
void benchCollectionFirstLoad()
{
    const auto pack = velmor::factoryResources::collectionPack();
    std::vector<double> firstLoads, builds;

    for (const auto& record : velmor::factoryResources::collectionPackTable())
    {
        velmor::factoryCollection::setAssetStoreForTesting (
            std::make_shared<velmor::factoryCollection::ImmutableAssetStore> (pack));
        auto processor = std::make_unique<VelmoraAudioProcessor>();
        auto& manager = processor->getPresetManager();
        const auto index = firstProgramNaming (manager, record.contentId);

        if (index < 0)
        {
            std::printf ("  no program names %s\n", record.displayName);
            continue;
        }

        firstLoads.push_back (bench::timeRepeated (1,
                                                   [&]
                                                   {
                                                       if (!manager.loadPresetAtIndex ((size_t) index, false))
                                                           std::printf ("  load failed: %s\n",
                                                                        manager.getStatus().toRawUTF8());
                                                   })
                                  .front());
    }

    for (const auto& record : velmor::factoryResources::collectionPackTable())
    {
        velmor::factoryCollection::ImmutableAssetStore store (pack);
        juce::String error;
        store.validate (error);
        builds.push_back (bench::timeRepeated (1,
                                               [&]
                                               {
                                                   if (store.loadBank (record.contentId, error) == nullptr)
                                                       std::printf ("  build failed: %s\n", error.toRawUTF8());
                                               })
                              .front());
    }

    velmor::factoryCollection::setAssetStoreForTesting (nullptr);
    bench::report ("collection: first load naming each table", firstLoads);
    bench::report ("collection: one table's bank built", builds);
}

/** Fresh-process part of presets/allProgramLoads: one processor, built only
    or (argument "prepared") prepared as a host would, loads the 440 compiled
    programs in catalogue order, so the process meets every collection table.
    Prints the loads' figures and the process's memory. */
int allProgramLoadsChild (const std::vector<std::string>& arguments)
{
    const bool prepared = arguments.size() == 1 && arguments.front() == "prepared";
    auto processor = std::make_unique<VelmoraAudioProcessor>();
    if (prepared)
    {
        processor->setPlayConfigDetails (0, 2, 48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
    }
    auto& manager = processor->getPresetManager();
    std::vector<double> loads;
    size_t worstIndex = 0;
    std::printf ("all 440 programs (%s): process resident %.1f MB, heap %.1f MB before the first load\n",
                 prepared ? "processor prepared at 48 kHz, block 256" : "processor built, not prepared",
                 (double) processStatusKilobytes ("VmRSS") / 1024.0,
                 heapBytes() / (1024.0 * 1024.0));

    for (size_t index = 0; index < 440; ++index)
    {
        loads.push_back (bench::timeRepeated (
                             1,
                             [&]
                             {
                                 if (!manager.loadPresetAtIndex (index, false))
                                     std::printf ("  load %zu failed: %s\n", index, manager.getStatus().toRawUTF8());
                             })
                             .front());
        if (loads.back() > loads[worstIndex])
            worstIndex = index;
    }

    bench::report ("all 440 programs: one load", loads);
    std::printf ("  slowest load: program %zu\n", worstIndex);
    std::printf ("all 440 programs: process resident %.1f MB, peak %.1f MB, heap %.1f MB (%.1f MB free in the heap)\n",
                 (double) processStatusKilobytes ("VmRSS") / 1024.0,
                 (double) processStatusKilobytes ("VmHWM") / 1024.0,
                 heapBytes() / (1024.0 * 1024.0),
                 (double) mallinfo2().fordblks / (1024.0 * 1024.0));
    return 0;
}

void benchAllProgramLoads()
{
    for (const std::string state : { "built", "prepared" })
    {
        const auto printed = bench::runChild ("presets/allProgramLoads", { state });
        std::printf ("%s", printed.empty() ? "all 440 programs: the child process failed\n" : printed.c_str());
    }
}

const bench::Registration compiledBind ("presets/compiledBind", benchCompiledBind);
const bench::Registration compiledLoad ("presets/compiledLoad", benchCompiledLoad);
const bench::Registration collectionFirstLoad ("presets/collectionFirstLoad", benchCollectionFirstLoad);
const bench::Registration allProgramLoads ("presets/allProgramLoads", benchAllProgramLoads);
const bench::ChildRegistration allProgramLoadsInNewProcess ("presets/allProgramLoads", allProgramLoadsChild);

} // namespace
