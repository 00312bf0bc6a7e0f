// The wavetable settings file beside a user WAV: readWavetableSettings, as the
// library's scan and the import call it, then the analysis that checks the
// declared layout against the audio. A refused document must leave the entry
// as it was; an accepted one, written out again, must read back the same.

#include "fuzz/FuzzSupport.h"

#include "library/VelmoraWavetableLibrary.h"
#include "library/import/WavetableSettingsFile.h"

namespace
{
juce::String documentOf (const VelmoraWavetableLibrary::Entry& entry)
{
    const auto xml = velmor::createWavetableSettingsXml (entry);
    return xml != nullptr ? xml->toString() : juce::String();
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

    const auto folder = scratchFolder();
    const auto wav = folder.getChildFile ("Table.wav");
    writeSawWav (wav, 4 * 2048);
    writeInput (velmor::wavetableSettingsFileFor (wav), data, size);

    VelmoraWavetableLibrary::Entry entry;
    entry.file = wav;
    const auto untouched = documentOf (entry);
    juce::String error;

    if (!velmor::readWavetableSettings (wav, entry, error))
    {
        check (error.isNotEmpty(), "a refused settings file gave no message");
        check (documentOf (entry) == untouched, "a refused settings file changed the entry");
        return 0;
    }

    // What the writer makes of the entry must read back unchanged.
    const auto written = documentOf (entry);
    const auto copy = folder.getChildFile ("Copy.wav");
    check (wav.copyFileTo (copy), "the fixture WAV could not be copied");
    check (velmor::wavetableSettingsFileFor (copy).replaceWithText (written), "the settings could not be written");

    VelmoraWavetableLibrary::Entry again;
    again.file = wav;
    check (velmor::readWavetableSettings (copy, again, error), "the writer's own settings file was refused");
    check (documentOf (again) == written, "the writer's own settings file read back differently");

    const auto analysed = library.analyseUserWav (wav, false, error);
    check (!analysed.id.isEmpty() || error.isNotEmpty(), "a failed analysis gave no message");
    return 0;
}
