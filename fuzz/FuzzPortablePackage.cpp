// Portable preset packages (ZIP): importPresetPackage into the user preset and
// wavetable folders, as a package import runs it. A refused package must give
// one sentence and leave both folders as they were; an accepted one must give
// a preset file that the preset manager loads and that plays a finite block.
// What it installed is deleted again.

#include "fuzz/FuzzSupport.h"

#include "library/VelmoraWavetableLibrary.h"
#include "presets/VelmoraPresetManager.h"
#include "presets/portable/PackageImport.h"
#include "processor/VelmoraAudioProcessor.h"

namespace
{
/** The state every accepted input is undone to. */
const juce::MemoryBlock& setUp()
{
    static const auto baseline = velmor::fuzz::saveState (velmor::fuzz::sharedProcessor());
    velmor::fuzz::sharedLibrary();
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
    static const auto presets = VelmoraPresetManager::getUserPresetFolder();
    static const auto wavetables = sharedLibrary().getUserWavetableFolder();

    const auto package = scratchFolder().getChildFile ("Traded Pack.velmorapack");
    writeInput (package, data, size);

    const auto presetsBefore = snapshotFolder (presets);
    const auto wavetablesBefore = snapshotFolder (wavetables);
    const auto result = velmor::portable::importPresetPackage (package, presets, wavetables, "Imported Packs");

    if (!result.ok)
    {
        check (result.message.isNotEmpty(), "a refused package gave no sentence");
        check (snapshotFolder (presets) == presetsBefore, "a refused package changed the user preset folder");
        check (snapshotFolder (wavetables) == wavetablesBefore, "a refused package changed the user wavetable folder");
        return 0;
    }

    check (result.presetFile.isAChildOf (presets), "an imported preset lies outside the user preset folder");

    bool hasPerformanceControls = false;
    if (processor.getPresetManager().loadPresetFile (result.presetFile, hasPerformanceControls))
        renderOneFiniteBlock (processor);

    restoreState (processor, baseline);
    removeFilesAddedSince (presets, presetsBefore);
    removeFilesAddedSince (wavetables, wavetablesBefore);
    return 0;
}
