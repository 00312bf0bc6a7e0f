#pragma once

#include <juce_core/juce_core.h>

/* Checks that keep outside input from steering where the instrument reads and
   writes: link tests, archive and manifest entry paths, direct-child tests
   before a move or delete, reads with a size limit, and folder listings that
   end even when links form a cycle. The factory content code, the library and
   the portable package code share them. Any thread; no state. */

namespace velmor
{

/** The path itself is a symbolic link (on Windows any reparse point, junctions
    included). False for a path that does not exist. */
bool isLinkOrReparsePoint (const juce::File& path);

/** True only when an archive entry named `name` may be unpacked below `root`:
    the name is not empty, has no backslash, colon or leading slash and no ".."
    piece; it stays inside root; no existing element between it and root is a
    link; and neither root nor root's parent is a link. */
bool isSafeArchiveEntryPath (const juce::File& root, const juce::String& name);

/** True when the file is not a link and, links resolved, lies directly in the
    folder. Both must exist; a file in a subfolder gives false. */
bool isFileInsideFolder (const juce::File& file, const juce::File& folder);

/** Renames a file or folder only when nothing exists at `target` at the moment
    of the rename: an entry that another process created meanwhile is never
    replaced. False when the target exists or the rename fails; the source then
    stays where it was. Same volume only. */
bool renameWithoutReplacing (const juce::File& source, const juce::File& target);

enum class BoundedReadResult
{
    ok,
    missing,    ///< no regular file at the path
    unreadable, ///< the file could not be opened or read
    tooLarge,   ///< larger than the limit (nothing was read)
    changed     ///< the file grew or shrank while it was read
};

/** Reads a whole file of at most `maximumBytes` bytes. The size is checked
    before reading and the read must end exactly at that size, so a file that
    grows meanwhile is refused instead of read without bound. `bytes` is
    replaced only on success. */
BoundedReadResult readFileBounded (const juce::File& file, juce::int64 maximumBytes, juce::MemoryBlock& bytes);

/** Limits of a folder listing that follows links. */
struct ListingLimits
{
    /** Subfolder levels entered below the listed folder. */
    int maximumDepth = 16;
    /** Directory entries looked at in all, files and folders. */
    int maximumEntries = 100000;
};

/** The regular files below `folder` whose names match the wildcard (case as
    the file system compares), in directory order, subfolders first-found first
    when `recursive`. Links are followed, but a folder already entered (by its
    resolved path) is never entered again, so link cycles end; the limits end
    listings of hostile depth or size. */
juce::Array<juce::File> listFilesFollowingLinks (const juce::File& folder,
                                                 const juce::String& wildcard,
                                                 bool recursive,
                                                 ListingLimits limits = {});

} // namespace velmor
