#include "library/LibraryContentHooks.h"

namespace velmor::libraryHooks
{

void importDeliveredSoundbanks (const juce::File&) {}

juce::File findFactoryInstrumentsFolder()
{
    return {};
}

juce::Array<juce::File> listStarterTables (const juce::File&)
{
    return {};
}

juce::Array<juce::File> listManifestFiles (const juce::File&, const juce::String&, const juce::String&)
{
    return {};
}

bool hasValidatedCollection()
{
    return false;
}

void archiveUserCollectionCopies (const juce::File&) {}

juce::String packLabelFor (const juce::File&, const juce::String&)
{
    return {};
}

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
