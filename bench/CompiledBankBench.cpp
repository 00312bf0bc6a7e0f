#include "Bench.h"

#include "presets/VelmoraPresetManager.h"
#include "presets/factory/CompiledFactoryBank.h"
#include "presets/factory/ImmutableAssetStore.h"
#include "processor/VelmoraAudioProcessor.h"

#include <malloc.h>

#include <cstdio>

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
    // The collection's banks are built once per process and shared by every
    // processor; they are built first here, so the figures below are one
    // processor's own.
    const auto heapBeforeBanks = heapBytes();
    juce::String error;
    if (const auto store = velmor::factoryCollection::getValidatedAssetStore (error))
        for (const auto& record : store->records())
            store->loadBank (record.contentId, error);
    const auto heapBefore = heapBytes();
    std::printf ("compiled bank: the 20 collection banks of the process: %.1f MB\n",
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

const bench::Registration compiledBind ("presets/compiledBind", benchCompiledBind);
const bench::Registration compiledLoad ("presets/compiledLoad", benchCompiledLoad);

} // namespace
