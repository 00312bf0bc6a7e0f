// Preset files: the preset manager's loadPresetFile, as the browser and a
// dropped file call it. A refused file must leave the sound, the undo history,
// the current preset and the load counter as they were, with one sentence in
// the status line; an accepted one must play a finite block.

#include "fuzz/FuzzSupport.h"

#include "presets/VelmoraPresetManager.h"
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
    auto& manager = processor.getPresetManager();

    const auto file = scratchFolder().getChildFile ("Traded Sound.velmorapreset");
    writeInput (file, data, size);

    const ProcessorSnapshot before (processor);
    const auto presetBefore = manager.getPresetId();
    const auto sequenceBefore = manager.getLoadSequence();
    const auto undoBefore = processor.getUndoManager().getUndoDescription();

    bool hasPerformanceControls = true;
    const bool loaded = manager.loadPresetFile (file, hasPerformanceControls);
    dispatchPendingMessages();
    check (manager.getLoadSequence() % 2 == 0, "a preset load left the load counter odd");

    if (!loaded)
    {
        check (manager.getStatus().isNotEmpty(), "a refused preset gave no sentence");
        check (!hasPerformanceControls, "a refused preset reported performance controls");
        check (before.matches (processor), "a refused preset changed the sound");
        check (manager.getPresetId() == presetBefore, "a refused preset changed the current preset");
        check (manager.getLoadSequence() == sequenceBefore, "a refused preset counted a load");
        check (processor.getUndoManager().getUndoDescription() == undoBefore, "a refused preset added an undo step");
        return 0;
    }

    renderOneFiniteBlock (processor);
    restoreState (processor, baseline);
    return 0;
}
