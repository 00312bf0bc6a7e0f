/*
 * Answers both rescan hooks with nothing: an empty entry list, and a null bank with a fixed
 * sentence as error.
 */
#include "library/LibraryContentHooks.h"

namespace velmor::libraryHooks
{

std::vector<VelmoraWavetableLibrary::Entry> listUserInstrumentEntries (const juce::File&)
{
    return {};
}

WavetableBankPtr buildSfzInstrument (const VelmoraWavetableLibrary::Entry&, juce::String& error)
{
    error = "SFZ instruments cannot be played by this version of Velmora yet.";
    return nullptr;
}

} // namespace velmor::libraryHooks
