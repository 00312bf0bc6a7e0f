// The factory banks' "manifest.json", whose "impulseAliases" redirect the
// impulse ids of the older content release: read as the resolution of a
// stored legacy id reads it. Whatever the manifest says, the id must resolve
// to its own file or to a listed alias inside the banks' "Impulses" folder,
// never to a file elsewhere.

#include "fuzz/FuzzSupport.h"

#include "fx/rack/VelmoraImportedImpulse.h"
#include "processor/ImpulseResolution.h"

namespace
{
juce::String digestName (juce::juce_wchar digit, const juce::String& title)
{
    return juce::String::repeatedString (juce::String::charToString (digit), 64) + "-" + title;
}

const juce::String legacyId = digestName ('c', "KQ Room Wide.wav");
const juce::String aliasTarget = digestName ('d', "Wide Hall.wav");

/** A banks folder holding the legacy id's own short response, the alias
    target with a tail, and long responses outside "Impulses" that nothing may reach. */
juce::File makeBanksFolder (const juce::String& name)
{
    const auto folder = velmor::fuzz::userRoot().getChildFile (name);
    const auto impulses = folder.getChildFile ("Impulses");
    impulses.createDirectory();
    velmor::fuzz::writeSawWav (impulses.getChildFile (legacyId), 2000, 1, 48000.0);
    velmor::fuzz::writeSawWav (impulses.getChildFile (aliasTarget), 20000, 1, 48000.0);
    velmor::fuzz::writeSawWav (folder.getChildFile (aliasTarget), 20000, 1, 48000.0);
    velmor::fuzz::writeSawWav (folder.getChildFile ("Outside.wav"), 20000, 1, 48000.0);
    velmor::fuzz::writeSawWav (folder.getParentDirectory().getChildFile ("Outside.wav"), 20000, 1, 48000.0);
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace velmor::fuzz;
    initialise();

    // Two banks folders in turn: the alias cache keeps a manifest while its
    // path, size and time stay, and two inputs can share all three.
    static const juce::File banks[] = { makeBanksFolder ("BanksA"), makeBanksFolder ("BanksB") };
    static const juce::File user = userRoot().getChildFile ("NoUserImpulses");
    static int turn = 0;
    const auto& folder = banks[turn++ % 2];

    writeInput (folder.getChildFile ("manifest.json"), data, size);

    const auto alias = velmor::findLegacyImpulseAlias (folder, legacyId);
    juce::String error;
    const auto object = velmor::resolveImpulseFrom (user, folder, legacyId, 48000.0, 1.0, error, false, nullptr);

    check (object != nullptr || error.isNotEmpty(), "a failed resolution gave no sentence");
    if (object != nullptr && object->hasTail())
        check (alias == aliasTarget, "a legacy id resolved to a file that is neither its own nor its alias");
    return 0;
}
