// FX preset files (.vmfx): the FX panel's load command for one slot's effect
// and for the whole rack, on the same file. A refused file must leave the
// processor as it was; an accepted one must play a finite block.

#include "fuzz/FuzzSupport.h"

#include "processor/FxPresetCommands.h"
#include "processor/VelmoraAudioProcessor.h"

namespace
{
/** The state every accepted input is undone to. */
const juce::MemoryBlock& setUp()
{
    static const auto baseline = velmor::fuzz::saveState (velmor::fuzz::sharedProcessor());
    return baseline;
}
} // namespace

// The set-up that takes seconds runs before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace velmor::fuzz;
    const auto& baseline = setUp();
    auto& processor = sharedProcessor();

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
