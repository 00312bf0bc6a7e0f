#include "library/LibraryFiles.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if JUCE_LINUX
#include <sys/syscall.h>
#endif
#endif

namespace velmor
{

namespace
{

#if !JUCE_WINDOWS
/** rename (2) that fails with EEXIST instead of replacing. Linux offers it as
    renameat2 with RENAME_NOREPLACE; file systems without it (and other
    systems) get a hard link followed by removing the old name, which also
    refuses an existing target. */
bool renameNoReplace (const char* from, const char* to)
{
#if JUCE_LINUX && defined(SYS_renameat2)
    constexpr unsigned int renameNoReplaceFlag = 1; // RENAME_NOREPLACE
    if (syscall (SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, renameNoReplaceFlag) == 0)
        return true;

    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif

    if (link (from, to) != 0)
        return false;

    unlink (from);
    return true;
}
#endif

} // namespace

bool moveFileWithoutReplacing (const juce::File& source, const juce::File& target)
{
    if (!source.existsAsFile() || target.exists())
        return false;

#if JUCE_WINDOWS
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    return MoveFileExW (source.getFullPathName().toWideCharPointer(),
                        target.getFullPathName().toWideCharPointer(),
                        MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return renameNoReplace (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8());
#endif
}

bool copyFileWithoutReplacing (const juce::File& source, const juce::File& target)
{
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
