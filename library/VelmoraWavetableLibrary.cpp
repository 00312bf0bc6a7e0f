#include "library/VelmoraWavetableLibrary.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/SourceBankIds.h"

namespace
{

/** The built-in core bank, handed out through one shared pointer that does
    not own it: the bank lives for the whole process. */
velmor::WavetableBankPtr coreBank()
{
    static const velmor::WavetableBankPtr bank (velmor::WavetableBankPtr {}, velmor::getFactoryCoreTables());
    return bank;
}

} // namespace

VelmoraWavetableLibrary::VelmoraWavetableLibrary()
{
    rescan();
}

void VelmoraWavetableLibrary::rescan()
{
    entries.clear();

    Entry core;
    core.id = velmor::defaultSourceBankId();
    core.displayName = "Rivezoz Erud";
    entries.push_back (core);
}

std::optional<VelmoraWavetableLibrary::Entry> VelmoraWavetableLibrary::findEntry (const juce::String& contentId) const
{
    for (const auto& entry : entries)
        if (entry.id == contentId)
            return entry;

    return std::nullopt;
}

velmor::WavetableBankPtr VelmoraWavetableLibrary::loadBank (const juce::String& contentId, juce::String& errorText, bool)
{
    errorText.clear();

    if (contentId == velmor::defaultSourceBankId())
        return coreBank();

    errorText = "Wavetable \"" + contentId + "\" is not in the library.";
    return {};
}

juce::File VelmoraWavetableLibrary::getUserWavetableFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Kelvo")
        .getChildFile ("Velmora")
        .getChildFile ("Wavetables");
}
