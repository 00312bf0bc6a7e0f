#include "services/distribution/InstallerFiles.h"
#include "services/distribution/InstallerLauncher.h"
#include "services/distribution/UpdateMessages.h"
#include "services/distribution/UpdateService.h"

#include <vector>

/* The update service's installer jobs: download the offered installer and keep it only when its
   size and SHA-256 match the signed offer; check at start-up that a saved installer is still the
   offered one; and verify it once more before handing a private copy to the system. Run on the
   update thread. */

namespace velmor::services::distribution
{

namespace
{
constexpr int downloadChunkBytes = 65536;
constexpr int downloadFileBufferBytes = 16384;
/** A download may take no longer than 30 minutes. */
constexpr juce::int64 downloadTimeLimitMs = 1800000;

constexpr const char* unverifiedSavedInstaller = "The saved installer could not be verified. Download it again.";

/** Copies the saved installer to `copy` from one open descriptor, hashing the bytes as they pass;
    true when exactly the signed bytes were copied and the saved file still has the signed size. */
bool copyVerifiedInstaller (const juce::File& saved,
                            const UpdateOffer& target,
                            const juce::File& copy,
                            const StopTest& stop)
{
    juce::FileInputStream input (saved);

    if (!input.openedOk() || input.getTotalLength() != target.size)
        return false;

    juce::FileOutputStream output (copy, downloadFileBufferBytes);

    if (!output.openedOk())
        return false;

    juce::int64 copied = 0;
    const bool same = hashStream (input, copied, stop, &output) == target.sha256 && copied == target.size &&
                      saved.getSize() == target.size;
    output.flush();
    return same && !output.getStatus().failed();
}

/** Deletes the working file when the download ends, unless it was moved into place. */
struct WorkingFileCleanup
{
    juce::File file;
    ~WorkingFileCleanup() { file.deleteFile(); }
};
} // namespace

void UpdateService::publishProgress (float value)
{
    const juce::ScopedLock scope (statusLock);
    progress = value;
}

void UpdateService::publishSavedInstaller (const juce::File& installer)
{
    const juce::ScopedLock scope (statusLock);
    savedInstaller = installer;
    progress = 1.0f;
    statusText = messages::installerSaved;
}

void UpdateService::downloadInstaller (juce::String& error)
{
    UpdateOffer target;
    {
        const juce::ScopedLock scope (statusLock);
        target = offer;
    }

    if (!target.valid)
        return;

    const auto stream = openUpdateStream (target.installerUrl, false);

    if (stream == nullptr)
    {
        error = "Could not download the installer.";
        return;
    }

    if (stream->getTotalLength() >= 0 && stream->getTotalLength() != target.size)
    {
        error = "Installer size does not match the signed release.";
        return;
    }

    const auto installer = getInstallerFile (target.version);
    const auto downloads = installer.getParentDirectory();

    if (!downloads.createDirectory().wasOk())
    {
        error = "Could not create the download folder.";
        return;
    }

    const WorkingFileCleanup working{ claimWorkingFile (downloads) };

    if (working.file == juce::File())
    {
        error = "Could not save the installer.";
        return;
    }

    {
        juce::FileOutputStream output (working.file, downloadFileBufferBytes);

        if (!output.openedOk())
        {
            error = "Could not save the installer.";
            return;
        }

        std::vector<char> chunk ((size_t) downloadChunkBytes);
        juce::int64 total = 0;
        const auto deadline = juce::Time::currentTimeMillis() + downloadTimeLimitMs;

        while (!stream->isExhausted() && !shouldStop())
        {
            const auto count = stream->read (chunk.data(), downloadChunkBytes);
            if (count <= 0)
                break;

            total += count;

            if (total > target.size || juce::Time::currentTimeMillis() > deadline)
            {
                error = "Installer download exceeded its limit.";
                return;
            }

            if (!output.write (chunk.data(), (size_t) count))
            {
                error = "Not enough space to save the installer.";
                return;
            }

            publishProgress ((float) ((double) total / (double) target.size));
        }

        output.flush();

        if (shouldStop())
            return; // the working file goes; the worker reports the cancel

        if (stream->isError() || !stream->isExhausted() || total != target.size || output.getStatus().failed())
        {
            error = "Installer download was incomplete.";
            return;
        }
    }

    if (hashFile (working.file, [this] { return shouldStop(); }) != target.sha256)
    {
        if (!shouldStop())
            error = "Installer verification failed. The downloaded file was rejected.";

        return;
    }

    if (!replaceWithFile (working.file, installer))
    {
        error = "Could not finish saving the installer.";
        return;
    }

    publishSavedInstaller (installer);
}

void UpdateService::verifySavedInstaller()
{
    UpdateOffer target;
    {
        const juce::ScopedLock scope (statusLock);
        target = offer;
    }

    if (!target.valid)
        return;

    const auto installer = getInstallerFile (target.version);
    const bool good = installer.existsAsFile() && installer.getSize() == target.size &&
                      hashFile (installer, [this] { return shouldStop(); }) == target.sha256 &&
                      installer.getSize() == target.size;

    if (shouldStop())
        return;

    if (good)
    {
        publishSavedInstaller (installer);
        return;
    }

    const juce::ScopedLock scope (statusLock);
    statusText = "The saved installer is missing or has changed. Download it again to verify it.";
}

void UpdateService::openSavedInstaller (juce::String& error)
{
    UpdateOffer target;
    juce::File saved;
    {
        const juce::ScopedLock scope (statusLock);
        target = offer;
        saved = savedInstaller;
    }

    if (!target.valid)
        return;

    const auto downloads = getInstallerFile (target.version).getParentDirectory();
    removeStalePrivateCopies (downloads, juce::Time::getCurrentTime());

    // An open descriptor does not keep the saved file from being replaced here, so the opener is
    // given a private copy of the very bytes that were verified, and that copy is hashed again.
    const StopTest stop = [this] { return shouldStop(); };
    const auto expected = getInstallerFile (target.version);
    const auto copyFolder = saved == expected ? makePrivateCopyFolder (downloads) : juce::File();
    const auto copy = copyFolder != juce::File() ? copyFolder.getChildFile (expected.getFileName()) : juce::File();

    const bool good = copy != juce::File() && copyVerifiedInstaller (saved, target, copy, stop) &&
                      hashFile (copy, stop) == target.sha256 && copy.getSize() == target.size;

    const auto discardCopy = [&copyFolder]
    {
        if (copyFolder != juce::File())
            copyFolder.deleteRecursively();
    };

    if (shouldStop())
    {
        discardCopy();
        return;
    }

    if (!good)
    {
        discardCopy();
        const juce::ScopedLock scope (statusLock);
        savedInstaller = juce::File();
        error = unverifiedSavedInstaller;
        return;
    }

    const bool started = installerLauncher != nullptr ? installerLauncher (copy) : openWithSystemOpener (copy);

    if (!started)
    {
        discardCopy();
        error = "Could not open the installer. Choose Show installer and run the file yourself.";
        return;
    }

    // The copy stays for the installer; a later open removes it once it is a day old.
    const juce::ScopedLock scope (statusLock);
    ++installerOpenCount;
    statusText = "Installer opened. Close Velmora and all DAWs before continuing in the installer.";
}

} // namespace velmor::services::distribution
