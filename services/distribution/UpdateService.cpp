#include "services/distribution/UpdateService.h"

#include "presets/factory/FileSafety.h"
#include "services/diagnostics/SharedServiceSlot.h"
#include "services/distribution/UpdateAddresses.h"
#include "services/distribution/UpdateMessages.h"
#include "presets/factory/OutsideText.h"

#include <csignal>
#include <pthread.h>

namespace velmor::services::distribution
{

namespace
{
/** The constructor runs on the message thread: it waits no longer than this for another process. */
constexpr int constructionLockWaitMs = 2000;
/** How long a choice (automatic checks, reminders, skips) waits for another process. */
constexpr int choiceLockWaitMs = 250;

/** The scheduled interval's base without a stream opener, and its floor with one. */
constexpr juce::int64 defaultCheckIntervalMs = 60000;
constexpr juce::int64 minimumOpenerIntervalMs = 20;
/** The interval grows with failed checks in a row: 1, 2, 4, 8 and at most 15 times the base. */
constexpr int backOffFactors[] = { 1, 2, 4, 8, 15 };
constexpr int maximumCountedFailures = 4;

/** The worker's longest and shortest sleep between looks at its schedule. */
constexpr juce::int64 idleWaitMs = 60000;
constexpr juce::int64 shortestWaitMs = 20;

juce::int64 now()
{
    return juce::Time::currentTimeMillis();
}

juce::String notConfiguredText (const UpdateConfiguration& config)
{
    const auto host = hostNameOf (config.releaseBaseUrl);

    if (host.isEmpty())
        return messages::notConfigured;

    return juce::String (messages::notConfigured) + " Visit " + host + " for releases.";
}
} // namespace

UpdateService::UpdateService (UpdateConfiguration configuration, StreamOpener opener, InstallerLauncher launcher)
    : juce::Thread (threadName)
    , config (std::move (configuration))
    , streamOpener (std::move (opener))
    , installerLauncher (std::move (launcher))
    , updatesLock (config.folder.getParentDirectory(), lockNameFor (lockFamily::updateSettings, config.folder))
{
    // Without the lock the settings are not read: the defaults stay in memory.
    const bool locked = updatesLock.enter (constructionLockWaitMs);

    {
        const juce::ScopedLock scope (statusLock);

        if (locked)
            loadSettings();

        statusText = isConfigured() ? juce::String (messages::chooseCheckNow) : notConfiguredText (config);

        if (isConfigured())
            loadCachedManifest();

        if (offer.valid && getInstallerFile (offer.version).existsAsFile())
        {
            job = Job::verifySavedInstaller;
            verifying = true;
            statusText = "Verifying the previously downloaded installer...";
        }

        noticeDue = isNoticeDue();
    }

    if (locked)
        updatesLock.exit();

    startThread (juce::Thread::Priority::low);
}

UpdateService::~UpdateService()
{
    signalThreadShouldExit();
    cancel();
    notify();

    // Never kill the worker: it may be inside a file write. The running job ends at its next cancel test.
    waitForThreadToExit (-1);
}

std::shared_ptr<UpdateService> UpdateService::getSharedInstance()
{
    static SharedServiceSlot<UpdateService> slot;
    return slot.getOrCreate ([] { return std::make_shared<UpdateService> (makeDefaultUpdateConfiguration()); });
}

void UpdateService::requestCheck (bool userInitiated, bool automaticRequest)
{
    const juce::ScopedLock scope (statusLock);

    if (!isConfigured() || (automaticRequest && checkStartedInProcess))
        return;

    if (verifying)
    {
        // The saved installer is being verified at start-up: the check runs right after it.
        pendingCheck.pending = true;
        pendingCheck.userInitiated = pendingCheck.userInitiated || userInitiated;
        pendingCheck.automatic = pendingCheck.automatic || automaticRequest;
        return;
    }

    if (checking || downloading || opening)
        return;

    if (!updatesLock.enter (0))
    {
        if (userInitiated)
            statusText = "Another Velmora instance is checking. Please try again shortly.";

        return;
    }

    loadSettings();

    const bool starts =
        userInitiated || (settings.automatic && (automaticRequest || now() - settings.lastCheck >= getCheckInterval()));

    if (!starts)
    {
        updatesLock.exit();
        noticeDue = isNoticeDue();
        return;
    }

    // Stamped under the lock: another process reading the settings after this sees the check started.
    settings.lastCheck = now();
    checkStartedInProcess = true;
    saveSettings();
    updatesLock.exit();

    cancelRequested.store (false);
    job = Job::check;
    checking = true;
    statusText = "Checking for updates...";
    notify();
}

void UpdateService::requestDownload()
{
    const juce::ScopedLock scope (statusLock);

    if (checking || downloading || verifying || opening || !offer.valid)
        return;

    cancelRequested.store (false);
    downloading = true;
    savedInstaller = juce::File();
    progress = 0.0f;
    statusText = "Downloading installer. You can continue using Velmora.";
    job = Job::download;
    notify();
}

void UpdateService::requestOpenInstaller()
{
    const juce::ScopedLock scope (statusLock);

    if (checking || downloading || verifying || opening || !offer.valid || !savedInstaller.existsAsFile())
        return;

    cancelRequested.store (false);
    opening = true;
    statusText = "Verifying installer before starting...";
    job = Job::openInstaller;
    notify();
}

void UpdateService::cancel()
{
    cancelRequested.store (true);

    std::shared_ptr<UpdateStream> stream;
    {
        const juce::ScopedLock scope (statusLock);
        stream = currentStream;
    }

    // Outside the lock: the worker may be inside a read that this makes return.
    if (stream != nullptr)
        stream->cancel();
}

template <typename Change>
void UpdateService::updateChoice (Change&& change)
{
    const juce::ScopedLock scope (statusLock);

    if (!updatesLock.enter (choiceLockWaitMs))
        return; // the choice is not made

    loadSettings();
    change();
    saveSettings();
    updatesLock.exit();
    noticeDue = isNoticeDue();
}

void UpdateService::setAutomaticChecks (bool on)
{
    updateChoice ([&] { settings.automatic = on; });

    if (on)
        requestCheck (false, true);

    notify(); // the worker plans its wait again
}

void UpdateService::remindLater()
{
    updateChoice (
        [&]
        {
            settings.remindUntil = now() + reminderLengthMs;
            settings.reminderVersion = offer.valid ? offer.version : juce::String();
            settings.noticeVersion = {};
        });
}

void UpdateService::skipOfferedVersion()
{
    const juce::ScopedLock scope (statusLock);

    if (offer.valid)
        updateChoice ([&] { settings.skippedVersion = offer.version; });
}

void UpdateService::markNoticeSeen()
{
    const juce::ScopedLock scope (statusLock);

    if (offer.valid)
        updateChoice ([&] { settings.noticeVersion = offer.version; });
}

bool UpdateService::claimNoticeForDisplay()
{
    const juce::ScopedLock scope (statusLock);

    if (!settings.automatic || checking || downloading || verifying || opening || !isNoticeDue() ||
        !updatesLock.enter (0))
        return false;

    loadSettings();
    bool claimed = false;

    if (settings.automatic && isNoticeDue() && settings.noticeVersion != offer.version)
    {
        settings.noticeVersion = offer.version;
        saveSettings();
        claimed = true;
    }

    updatesLock.exit();
    return claimed;
}

UpdateService::Status UpdateService::getStatus() const
{
    const juce::ScopedLock scope (statusLock);

    Status status;
    status.statusText = statusText;
    status.offer = offer.valid ? offer : UpdateOffer{};
    status.savedInstaller = savedInstaller;
    status.checking = checking;
    status.downloading = downloading;
    status.verifying = verifying;
    status.opening = opening;
    status.automatic = settings.automatic;
    status.noticeDue = isNoticeDue();
    status.progress = progress;
    status.installerOpenCount = installerOpenCount;
    return status;
}

bool UpdateService::isConfigured() const
{
    return isUsableConfiguration (config);
}

bool UpdateService::isNoticeDue() const
{
    const juce::ScopedLock scope (statusLock);

    return offer.valid && offer.version != settings.skippedVersion &&
           (offer.version != settings.reminderVersion || now() >= settings.remindUntil);
}

juce::int64 UpdateService::getCheckInterval() const
{
    const juce::ScopedLock scope (statusLock);

    const auto base = streamOpener != nullptr
                          ? juce::jmax (minimumOpenerIntervalMs, (juce::int64) config.checkIntervalMs)
                          : defaultCheckIntervalMs;
    return base * backOffFactors[juce::jlimit (0, maximumCountedFailures, consecutiveFailures)];
}

juce::File UpdateService::getInstallerFile (const juce::String& version) const
{
    return config.folder.getChildFile ("Downloads").getChildFile (makeInstallerFileName (version));
}

juce::File UpdateService::getSettingsFile() const
{
    return config.folder.getChildFile ("settings.json");
}

juce::File UpdateService::getManifestFile() const
{
    return config.folder.getChildFile ("manifest.json");
}

void UpdateService::loadSettings()
{
    readUpdateSettings (getSettingsFile(), now(), offer.valid ? offer.version : juce::String(), settings);
}

void UpdateService::saveSettings()
{
    writeUpdateSettings (getSettingsFile(), settings);
}

void UpdateService::loadCachedManifest()
{
    juce::MemoryBlock bytes;

    if (readFileBounded (getManifestFile(), maximumManifestBytes, bytes) != BoundedReadResult::ok)
        return;

    // Bytes that are not UTF-8 read as no text, which the manifest check refuses.
    const auto text = velmor::strictUtf8Text (bytes).value_or (juce::String());
    juce::String message;
    const auto cached = verifyUpdateManifest (text, config, message);

    if (!cached.valid)
        return; // a stored manifest is believed only while it verifies

    offer = cached;
    cachedManifest = text;
    dropOfferIfNotNewer();

    if (offer.valid)
        statusText = messages::updateAvailable;
}

void UpdateService::run()
{
    // A server that hangs up while a request is written would raise SIGPIPE, whose default action
    // ends the process (and a host with it). Blocked on this thread, the write fails with EPIPE
    // instead; the host's own handling of the signal on its threads is left alone.
    sigset_t brokenPipe;
    sigemptyset (&brokenPipe);
    sigaddset (&brokenPipe, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &brokenPipe, nullptr);

    while (!threadShouldExit())
    {
        auto next = Job::none;
        {
            const juce::ScopedLock scope (statusLock);
            std::swap (next, job);
        }

        if (next != Job::none)
        {
            runJob (next);
            continue;
        }

        if (const auto waitMs = planWait(); waitMs > 0)
            wait (waitMs);
    }
}

void UpdateService::runJob (Job next)
{
    juce::String error;

    switch (next)
    {
        case Job::check:
            checkManifest (error);
            break;
        case Job::download:
            downloadInstaller (error);
            break;
        case Job::verifySavedInstaller:
            verifySavedInstaller();
            break;
        case Job::openInstaller:
            openSavedInstaller (error);
            break;
        case Job::none:
            break;
    }

    finishJob (next, error);
}

void UpdateService::finishJob (Job finished, const juce::String& error)
{
    const juce::ScopedLock scope (statusLock);

    currentStream.reset();
    const bool stopped = shouldStop();

    if (finished == Job::check && !stopped)
        consecutiveFailures = error.isNotEmpty() ? juce::jmin (consecutiveFailures + 1, maximumCountedFailures) : 0;

    checking = downloading = verifying = opening = false;

    if (stopped)
        statusText = messages::cancelled;
    else if (error.isNotEmpty())
        statusText = error + messages::failureSuffix;

    PendingCheck taken;

    if (finished == Job::verifySavedInstaller)
    {
        if (!stopped)
            taken = pendingCheck;

        pendingCheck = {};
    }

    noticeDue = isNoticeDue();

    if (taken.pending)
        requestCheck (taken.userInitiated, taken.automatic);
}

int UpdateService::planWait()
{
    const juce::ScopedLock scope (statusLock);

    // Until this process has checked once, only requests start checks.
    if (!checkStartedInProcess || !isConfigured())
        return (int) idleWaitMs;

    const auto remaining = settings.lastCheck + getCheckInterval() - now();

    if (remaining <= 0)
    {
        requestCheck (false, false);

        if (job != Job::none)
            return 0;
    }

    return (int) juce::jlimit (shortestWaitMs, idleWaitMs, settings.automatic ? remaining : idleWaitMs);
}

bool UpdateService::shouldStop() const
{
    return cancelRequested.load() || threadShouldExit();
}

} // namespace velmor::services::distribution
