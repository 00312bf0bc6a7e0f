#pragma once

#include <juce_core/juce_core.h>

#include <map>

/* The factory content the installer puts beside the program: the "Factory
   Instruments", "Factory Banks" and "Soundbanks" folders in the plug-in
   bundle's Resources (or beside the module), the manifest that admits their
   files, and the install records other programs leave in the data root. */

namespace velmor
{

/** Largest content "manifest.json" read; a larger one admits nothing. */
inline constexpr juce::int64 largestContentManifestBytes = 4 * 1024 * 1024;

/** The installed "Factory Instruments" folder of the running program, or an
    empty file. Message thread. */
juce::File findFactoryInstrumentsFolder();

/** The same for a given module file. `standaloneProgram` decides whether an
    "installation.ini" beside it may name the plug-in bundle: only the
    stand-alone program carries one. */
juce::File findFactoryInstrumentsFolderFor (const juce::File& moduleFile, bool standaloneProgram);

/** The "Factory Banks" folder beside the Factory Instruments folder when it
    has a manifest, else an empty file. */
juce::File findFactoryBanksFolder();

/** The files of folder/subfolder matching the wildcard (below it too when
    `recursive`) that the folder's "manifest.json" names in its "files"
    object, in listing order; names compare exactly, with "/" separators. */
juce::Array<juce::File> listManifestFiles (const juce::File& contentFolder,
                                           const juce::String& subfolder,
                                           const juce::String& wildcard,
                                           bool recursive);

/** Which installed packs delivered each file of the data root, from the
    install records "ZEQA Center/velmora-*.json". Built whole on construction;
    records over 2 MiB, malformed, with more than 10,000 items or without a
    pack name are skipped. Message thread. */
class InstalledPackIndex
{
public:
    explicit InstalledPackIndex (const juce::File& dataRoot);

    /** The pack names of a path relative to the data root ("/" separators),
        in record order; empty when no record lists it. */
    juce::StringArray packsFor (const juce::String& relativePath) const;

    /** The pack label of a file: its packs joined with ", ", or empty when the
        file is outside the data root or no record lists it. */
    juce::String labelFor (const juce::File& file) const;

private:
    void addRecord (const juce::var& items);

    juce::File root;
    std::map<juce::String, juce::StringArray> packsByPath;
};

} // namespace velmor
