// The hardware XY settings file ("MidiXY.xml" in the per-user folder): read
// the way the processor reads it when it starts, then given to the processor.
// A refused file must give one sentence and leave the settings as they were;
// accepted settings, written back by the processor's writer, must be read
// again unchanged.

#include "fuzz/FuzzSupport.h"

#include "processor/MidiXyFile.h"
#include "processor/VelmoraAudioProcessor.h"

namespace
{
/** The hardware XY settings every accepted file is undone to. */
const juce::ValueTree& setUp()
{
    static const auto baseline = velmor::fuzz::sharedProcessor().writeHardwareXy();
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

    const auto file = velmor::midixy::settingsFile();
    file.getParentDirectory().createDirectory();
    writeInput (file, data, size);

    const auto before = processor.writeHardwareXy();
    const auto read = velmor::midixy::readSettingsFile (file);

    if (!read.tree.isValid())
    {
        check (read.problem.isNotEmpty() || size == 0, "a refused hardware XY file gave no sentence");
        check (file.getSize() == (juce::int64) size, "a refused hardware XY file was not kept as it was");
        check (processor.writeHardwareXy().isEquivalentTo (before), "a refused hardware XY file changed the settings");
        return 0;
    }

    processor.readHardwareXyState (read.tree);
    renderOneFiniteBlock (processor);

    const auto settings = processor.writeHardwareXy();
    check (velmor::midixy::writeSettingsFile (settings, file), "the hardware XY settings could not be written back");
    const auto again = velmor::midixy::readSettingsFile (file);
    check (again.tree.isValid(), "the writer's own hardware XY file was refused");
    processor.readHardwareXyState (again.tree);
    check (processor.writeHardwareXy().isEquivalentTo (settings), "the writer's own hardware XY file read back differently");

    processor.readHardwareXyState (baseline);
    dispatchPendingMessages();
    return 0;
}
