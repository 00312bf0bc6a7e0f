// Slot impulses: a convolution slot's import of an impulse response file, as
// the FX panel's import command calls it. The file is named for what its first
// bytes say it is (FLAC, AIFF, else WAV). A refused file must give one
// sentence and leave the slot, its played impulse, the undo history and the
// impulse library as they were; an accepted one must play a finite block.

#include "fuzz/FuzzSupport.h"

#include "processor/VelmoraAudioProcessor.h"

#include <cstring>

namespace
{
constexpr float kConvolutionTypeCode = 33.0f; // slot type codes are the effect type plus one

const char* extensionFor (const uint8_t* data, size_t size)
{
    if (size >= 4 && std::memcmp (data, "fLaC", 4) == 0)
        return ".flac";
    if (size >= 4 && std::memcmp (data, "FORM", 4) == 0)
        return ".aiff";
    return ".wav";
}

/** A convolution reverb in the first slot: the state every accepted impulse is undone to. */
const juce::MemoryBlock& setUp()
{
    using namespace velmor::fuzz;
    static const auto baseline = []
    {
        auto& processor = sharedProcessor();
        auto* type = processor.getParameterTree().getParameter ("fxSlot1TypeCode");
        check (type != nullptr, "the first FX slot has no type parameter");
        type->setValueNotifyingHost (type->convertTo0to1 (kConvolutionTypeCode));
        dispatchPendingMessages();
        return saveState (processor);
    }();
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

    const auto library = dataRoot().getChildFile ("Impulses");
    const auto file = scratchFolder().getChildFile (juce::String ("Traded Room") + extensionFor (data, size));
    writeInput (file, data, size);

    const ProcessorSnapshot before (processor);
    const auto idBefore = processor.getFxSlotImpulseId (0);
    const auto impulseBefore = processor.getSlotImpulse (0);
    const auto undoBefore = processor.getUndoManager().getUndoDescription();
    const auto libraryBefore = snapshotFolder (library);

    juce::String error;
    const bool imported = processor.importImpulseResponse (0, file, error);
    dispatchPendingMessages();

    if (!imported)
    {
        check (error.isNotEmpty(), "a refused impulse gave no sentence");
        check (processor.getFxSlotImpulseId (0) == idBefore, "a refused impulse changed the slot's impulse id");
        check (processor.getSlotImpulse (0) == impulseBefore, "a refused impulse changed the played impulse");
        check (processor.getUndoManager().getUndoDescription() == undoBefore, "a refused impulse added an undo step");
        check (before.matches (processor), "a refused impulse changed the processor's state");
        check (snapshotFolder (library) == libraryBefore, "a refused impulse changed the impulse library");
        return 0;
    }

    check (processor.getSlotImpulse (0) != nullptr, "an imported impulse is not played");
    renderOneFiniteBlock (processor);
    restoreState (processor, baseline);
    removeFilesAddedSince (library, libraryBefore);
    return 0;
}
