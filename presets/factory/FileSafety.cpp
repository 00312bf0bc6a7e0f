/*
 * Decides whether a path may be read, written, moved or listed, judging links by the link itself
 * and containment by resolved paths. `isLinkOrReparsePoint` is the base of the entry-path,
 * direct-child and rename tests, while `canonicalOrEmpty` serves the direct-child test and the
 * listing. Failure is reported through the return value: false, an empty path or a
 * `BoundedReadResult`. Nothing is kept between calls; a listing holds its state in a local
 * `ListingWalk`.
 */
#include "presets/factory/FileSafety.h"

#include <filesystem>
#include <set>
#include <system_error>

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

std::filesystem::path nativePath (const juce::File& file)
{
    // The JUCE string is UTF-8, and `u8path` says so; a plain `path` constructor on Windows would
    // read the bytes in the active code page.
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

/** The resolved path, or empty when it cannot be resolved (a missing file among them). */
std::filesystem::path canonicalOrEmpty (const juce::File& file)
{
    // With an `error_code`, a path that cannot be resolved gives a result to test instead of an
    // exception.
    std::error_code error;
    auto path = std::filesystem::canonical (nativePath (file), error);
    return error ? std::filesystem::path() : path;
}

bool hasParentPiece (const juce::String& name)
{
    // Whole pieces are compared, so "a/../b" is caught while a file called "a..b" passes.
    juce::StringArray pieces;
    pieces.addTokens (name, "/", {});
    return pieces.contains ("..");
}

struct ListingWalk
{
    juce::StringArray patterns;
    bool recursive = false;
    ListingLimits limits;
    // Resolved paths of the folders walked so far. A link back to a parent resolves to a path
    // already in this set, which ends the cycle.
    std::set<std::filesystem::path> entered;
    int looked = 0;
    juce::Array<juce::File> found;

    // One matching pattern is enough; with no patterns nothing matches.
    bool matches (const juce::String& name) const
    {
        for (const auto& pattern : patterns)
            if (name.matchesWildcard (pattern, !juce::File::areFileNamesCaseSensitive()))
                return true;
        return false;
    }

    void walk (const juce::File& folder, int depth)
    {
        const auto resolved = canonicalOrEmpty (folder);
        if (resolved.empty() || !entered.insert (resolved).second)
            return;

        // Subfolders wait until the folder's own entries are done, so its files come before theirs
        // in the result.
        juce::Array<juce::File> subfolders;

        for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            // The count runs across the whole walk. With a limit of 100000, entry 100001 ends this
            // folder and its subfolders are not entered; files found before that stay in the
            // result.
            if (++looked > limits.maximumEntries)
                return;

            const auto& file = item.getFile();

            if (file.isDirectory())
            {
                // The listed folder has depth 0, so a `maximumDepth` of 16 still enters folders 16
                // levels below it, but none at level 17.
                if (recursive && depth < limits.maximumDepth)
                    subfolders.add (file);
            }
            else if (file.existsAsFile() && matches (file.getFileName()))
            {
                found.add (file);
            }
        }

        for (const auto& subfolder : subfolders)
            walk (subfolder, depth + 1);
    }
};

#if !JUCE_WINDOWS
/** rename (2) that fails instead of replacing. Linux offers it as renameat2
    with RENAME_NOREPLACE; where the file system lacks it, a file is moved by a
    hard link (which refuses an existing target) and removing the old name, and
    a folder by a plain rename after checking again that the target is absent. */
bool renameNoReplace (const char* from, const char* to, bool isFolder)
{
#if JUCE_LINUX && defined(SYS_renameat2)
    constexpr unsigned int renameNoReplaceFlag = 1; // RENAME_NOREPLACE
    if (syscall (SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, renameNoReplaceFlag) == 0)
        return true;

    // These two codes mean that the call or its flag is not supported here, so the fallback below
    // is tried. Another error, such as an existing target, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif

    if (isFolder)
    {
        struct stat info;
        return lstat (to, &info) != 0 && errno == ENOENT && std::rename (from, to) == 0;
    }

    // `link` fails when the new name exists, which makes the check and the creation one step. The
    // old name goes only after the new one is in place.
    if (link (from, to) != 0)
        return false;

    unlink (from);
    return true;
}
#endif

} // namespace

bool renameWithoutReplacing (const juce::File& source, const juce::File& target)
{
    // A link to a folder counts as a file, because the link itself is moved and not what it points
    // to.
    const bool isFolder = source.isDirectory() && !isLinkOrReparsePoint (source);

    // `exists` follows links and is false for a dangling one, hence the extra link tests: such a
    // link can be moved, and it also blocks the target name.
    if ((!source.exists() && !isLinkOrReparsePoint (source)) || target.exists() || isLinkOrReparsePoint (target))
        return false;

#if JUCE_WINDOWS
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    return MoveFileExW (source.getFullPathName().toWideCharPointer(),
                        target.getFullPathName().toWideCharPointer(),
                        (isFolder ? 0 : MOVEFILE_COPY_ALLOWED) | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return renameNoReplace (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8(), isFolder);
#endif
}

bool isLinkOrReparsePoint (const juce::File& path)
{
#if JUCE_WINDOWS
    const auto attributes = GetFileAttributesW (path.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
    struct stat info;
    return lstat (path.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
#endif
}

bool isSafeArchiveEntryPath (const juce::File& root, const juce::String& name)
{
    if (name.isEmpty() || name.containsAnyOf ("\\:") || name.startsWithChar ('/') || hasParentPiece (name))
        return false;

    const auto target = root.getChildFile (name);
    if (!target.isAChildOf (root))
        return false;

    // Walks from the entry up to the root. For "tables/a.wav" it tests the file and then "tables";
    // elements that do not exist yet count as no link.
    for (auto element = target; element != root && element.isAChildOf (root); element = element.getParentDirectory())
        if (isLinkOrReparsePoint (element))
            return false;

    return !isLinkOrReparsePoint (root) && !isLinkOrReparsePoint (root.getParentDirectory());
}

bool isFileInsideFolder (const juce::File& file, const juce::File& folder)
{
    if (isLinkOrReparsePoint (file))
        return false;

    const auto resolvedFile = canonicalOrEmpty (file);
    const auto resolvedFolder = canonicalOrEmpty (folder);

    if (resolvedFile.empty() || resolvedFolder.empty())
        return false;

    // The file's name is appended to the resolved folder, so a file reached through a linked
    // folder still matches if it lies directly inside, and one in a subfolder does not.
    return resolvedFile == resolvedFolder / nativePath (file).filename();
}

BoundedReadResult readFileBounded (const juce::File& file, juce::int64 maximumBytes, juce::MemoryBlock& bytes)
{
    if (!file.existsAsFile())
        return BoundedReadResult::missing;

    const auto size = file.getSize();
    if (size > maximumBytes)
        return BoundedReadResult::tooLarge;

    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        return BoundedReadResult::unreadable;

    // Reads into a local block, so the caller's `bytes` keep their content on every failure.
    juce::MemoryBlock read ((size_t) size);
    if (size > 0 && stream.read (read.getData(), (int) size) != (int) size)
        return BoundedReadResult::changed;

    // One more byte after the expected end means that the file grew after its size was taken. This
    // also covers a file that was empty then.
    char extra = 0;
    if (stream.read (&extra, 1) > 0)
        return BoundedReadResult::changed;

    bytes = std::move (read);
    return BoundedReadResult::ok;
}

juce::Array<juce::File>
listFilesFollowingLinks (const juce::File& folder, const juce::String& wildcard, bool recursive, ListingLimits limits)
{
    ListingWalk walk;
    // "*.wav;*.xml" gives two patterns; blank pieces are dropped.
    walk.patterns.addTokens (wildcard, ";,", "\"'");
    walk.patterns.trim();
    walk.patterns.removeEmptyStrings();
    walk.recursive = recursive;
    walk.limits = limits;

    if (folder.isDirectory())
        walk.walk (folder, 0);

    return walk.found;
}

} // namespace velmor
