// SFZ import: the library's importInstrument, as the browser's instrument
// import calls it, on an SFZ beside a few small samples it may name. A refused
// instrument must give one sentence and leave the user folder and the
// library's list as they were; an accepted one must have a bank, and its
// reference is deleted again.

#include "fuzz/FuzzSupport.h"

#include "library/VelmoraWavetableLibrary.h"

namespace
{
/** The instrument's folder, with "a.wav" (mono), "b.wav" (stereo) and "Samples/c.wav" (8 kHz). */
juce::File instrumentFolder()
{
    const auto folder = velmor::fuzz::userRoot().getChildFile ("Traded Instrument");
    folder.createDirectory();
    velmor::fuzz::writeSawWav (folder.getChildFile ("a.wav"), 1000, 1);
    velmor::fuzz::writeSawWav (folder.getChildFile ("b.wav"), 700, 2);
    folder.getChildFile ("Samples").createDirectory();
    velmor::fuzz::writeSawWav (folder.getChildFile ("Samples").getChildFile ("c.wav"), 300, 1, 8000.0);
    return folder;
}
} // namespace

namespace
{
VelmoraWavetableLibrary& setUp()
{
    velmor::fuzz::initialise();
    return velmor::fuzz::sharedLibrary();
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
    auto& library = setUp();
    static const auto folder = instrumentFolder();
    const auto userFolder = library.getUserWavetableFolder().getParentDirectory();

    const auto sfz = folder.getChildFile ("Traded.sfz");
    writeInput (sfz, data, size);

    const auto filesBefore = snapshotFolder (userFolder);
    const auto listingBefore = libraryListing (library);

    const auto result = library.importInstrument (sfz, "Ungrouped");

    if (!result.success)
    {
        check (result.message.isNotEmpty(), "a refused instrument gave no sentence");
        check (snapshotFolder (userFolder) == filesBefore, "a refused instrument changed the user folder");
        check (libraryListing (library) == listingBefore, "a refused instrument changed the library's list");
        return 0;
    }

    check (result.bank != nullptr, "an imported instrument has no bank");
    juce::String error;
    library.deleteUserWavetable (result.entryId, error);
    removeFilesAddedSince (userFolder, filesBefore);
    library.rescan();
    return 0;
}
