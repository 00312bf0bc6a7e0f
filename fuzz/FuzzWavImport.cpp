// WAV import into the user wavetable library: the library's importWavetable
// on a file outside the user folder, as the browser's import command calls it.
// A refused file must leave the user folder and the library's list as they
// were; an accepted one must give a playable bank, and is deleted again.

#include "fuzz/FuzzSupport.h"

#include "library/VelmoraWavetableLibrary.h"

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
    const auto userFolder = library.getUserWavetableFolder().getParentDirectory();

    const auto wav = scratchFolder().getChildFile ("Imported Table.wav");
    writeInput (wav, data, size);

    const auto filesBefore = snapshotFolder (userFolder);
    const auto listingBefore = libraryListing (library);

    const auto result = library.importWavetable (wav);

    if (!result.success)
    {
        check (result.message.isNotEmpty(), "a refused WAV gave no message");
        check (snapshotFolder (userFolder) == filesBefore, "a refused WAV changed the user folder");
        check (libraryListing (library) == listingBefore, "a refused WAV changed the library's list");
        return 0;
    }

    juce::String error;
    const auto bank = result.bank != nullptr ? result.bank : library.loadBank (result.entryId, error, false);
    check (bank != nullptr, "an imported WAV gave no bank");

    library.deleteUserWavetable (result.entryId, error);
    removeFilesAddedSince (userFolder, filesBefore);
    library.rescan();
    return 0;
}
