/*
 * File steps for an installer download: reserving a working name, hashing a stream while
 * optionally copying it, moving the result into place, and keeping private copy folders. Names are
 * claimed by creating the entry itself, with no separate existence test, so two processes cannot
 * both win the same one. Failures come back as an empty File, an empty string or false. Private
 * copy folders share one name prefix, by which the later cleanup finds them.
 */
#include "services/distribution/InstallerFiles.h"

#include "presets/factory/FileSafety.h"
#include "presets/factory/Sha256Text.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmor::services::distribution
{

namespace
{
/** Numbered working-file names tried before giving up. */
constexpr int maximumWorkingFileNumber = 1000;
constexpr size_t hashChunkBytes = 65536;
constexpr const char* privateCopyPrefix = ".open-";
/** Private copies older than this are deleted when another installer is opened. */
constexpr juce::int64 privateCopyLifetimeMs = 86400000;
constexpr mode_t privateFolderMode = 0700;
constexpr mode_t privateFileMode = 0600;

juce::String workingFileName (int number)
{
    // Number 1 gives "download.partial", number 2 gives "download (2).partial".
    return number == 1 ? juce::String ("download.partial") : "download (" + juce::String (number) + ").partial";
}
} // namespace

juce::File claimWorkingFile (const juce::File& folder)
{
    for (int number = 1; number <= maximumWorkingFileNumber; ++number)
    {
        const auto candidate = folder.getChildFile (workingFileName (number));

        // O_EXCL fails on any existing entry, dangling links included; O_NOFOLLOW keeps links out.
        const int descriptor = ::open (candidate.getFullPathName().toRawUTF8(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                       privateFileMode);

        if (descriptor >= 0)
        {
            ::close (descriptor);
            // The empty file stays on disk after the close; its presence is what reserves the
            // name.
            return candidate;
        }

        // Only a taken name is worth another number; an error such as a missing folder would recur
        // for each candidate.
        if (errno != EEXIST)
            return {};
    }

    return {};
}

juce::String
hashStream (juce::InputStream& input, juce::int64& bytesRead, const StopTest& shouldStop, juce::OutputStream* copyTo)
{
    Sha256Hasher hasher;
    std::vector<char> chunk (hashChunkBytes);
    bytesRead = 0;

    while (!input.isExhausted())
    {
        // Tested once per chunk, so at most 65536 bytes are handled between a stop request and the
        // return.
        if (shouldStop != nullptr && shouldStop())
            return {};

        const auto count = input.read (chunk.data(), (int) chunk.size());
        if (count < 0)
            return {};

        // A read of 0 ends the loop like a normal end, and the digest then covers just the bytes
        // counted in bytesRead.
        if (count == 0)
            break;

        hasher.update (chunk.data(), (size_t) count);
        bytesRead += count;

        // A failed copy discards the digest, so a returned hash means that the copy accepted the
        // same bytes.
        if (copyTo != nullptr && !copyTo->write (chunk.data(), (size_t) count))
            return {};
    }

    return juce::String (hasher.finishHex());
}

juce::String hashFile (const juce::File& file, const StopTest& shouldStop)
{
    juce::FileInputStream input (file);

    if (!input.openedOk())
        return {};

    juce::int64 bytesRead = 0;
    return hashStream (input, bytesRead, shouldStop);
}

bool replaceWithFile (const juce::File& source, const juce::File& target)
{
    std::error_code failure;
    // On POSIX, rename replaces an existing target in one step, but it fails when the two paths
    // are on different file systems.
    std::filesystem::rename (source.getFullPathName().toStdString(), target.getFullPathName().toStdString(), failure);
    return !failure;
}

juce::File makePrivateCopyFolder (const juce::File& parent)
{
    const auto folder = parent.getChildFile (privateCopyPrefix + juce::Uuid().toDashedString());

    // mkdir fails on an existing entry, so nobody else's folder or link is ever taken over.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), privateFolderMode) != 0)
        return {};

    return folder;
}

void removeStalePrivateCopies (const juce::File& parent, juce::Time now)
{
    const auto cutOff = now - juce::RelativeTime::milliseconds (privateCopyLifetimeMs);

    // Without ignoreHiddenFiles the listing includes the dot-named folders.
    for (const auto& entry :
         parent.findChildFiles (juce::File::findDirectories, false, juce::String (privateCopyPrefix) + "*"))
    {
        // Links are skipped whatever their age. With a lifetime of 24 hours, a folder last
        // modified exactly 24 hours ago stays, and one a millisecond older goes.
        if (isLinkOrReparsePoint (entry) || entry.getLastModificationTime() >= cutOff)
            continue;

        // The false keeps the deletion from following symbolic links inside the folder to files
        // elsewhere.
        entry.deleteRecursively (false);
    }
}

} // namespace velmor::services::distribution
