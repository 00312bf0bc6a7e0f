// FX preset files (.vmfx): the FX panel's load command for one slot's effect
// and for the whole rack, on the same file. A refused file must leave the
// processor as it was; an accepted one must play a finite block.

#include "fuzz/FuzzSupport.h"

#include "processor/FxPresetCommands.h"
#include "processor/VelmoraAudioProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace velmor::fuzz;
    initialise();
    auto& processor = sharedProcessor();
    static const auto baseline = saveState (processor);

    const auto file = scratchFolder().getChildFile ("Traded Effect.vmfx");
    writeInput (file, data, size);
    const int slot = (int) (size % 16);

    for (const bool rack : { false, true })
    {
        const ProcessorSnapshot before (processor);

        if (!velmor::loadFxPresetFile (processor, slot, rack, file))
        {
            dispatchPendingMessages();
            check (before.matches (processor), "a refused FX preset changed the processor");
            continue;
        }

        dispatchPendingMessages();
        renderOneFiniteBlock (processor);
        restoreState (processor, baseline);
    }

    return 0;
}
