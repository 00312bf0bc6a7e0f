/*
 * Lists the files of a folder and puts files in place without overwriting. The copy fills a
 * scratch file beside the target and then uses the move, so a half-written copy does not appear
 * under the target name.
 */
#include "library/LibraryFiles.h"

#include "presets/factory/FileSafety.h"

namespace velmor
{

bool moveFileWithoutReplacing (const juce::File& source, const juce::File& target)
{
    return source.existsAsFile() && renameWithoutReplacing (source, target);
}

bool copyFileWithoutReplacing (const juce::File& source, const juce::File& target)
{
    // Saves a pointless copy; the move at the end still decides, because a target may appear in
    // the meantime.
    if (target.exists())
        return false;

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto& scratch = temporary.getFile();

    if (!source.copyFileTo (scratch))
        return false;

    // The TemporaryFile deletes the scratch copy when the move did not take it.
    return moveFileWithoutReplacing (scratch, target);
}

juce::Array<juce::File> listFolderFiles (const juce::File& folder, const juce::String& wildcard)
{
    juce::Array<juce::File> files;

    if (!folder.isDirectory())
        return files;

    for (const auto& item : juce::RangedDirectoryIterator (folder, false, wildcard, juce::File::findFiles))
    {
        const auto& file = item.getFile();

        if (file.existsAsFile())
            files.add (file);
    }

    return files;
}

} // namespace velmor
