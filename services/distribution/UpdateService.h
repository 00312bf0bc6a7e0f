#pragma once

#include "presets/factory/NamedLock.h"
#include "services/distribution/UpdateConfiguration.h"
#include "services/distribution/UpdateManifest.h"
#include "services/distribution/UpdateSettings.h"
#include "services/distribution/UpdateTransport.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace velmor::services::distribution
{

/** Finds out whether a newer verified release exists for the build's channel, keeps that offer,
    downloads and verifies its installer and hands it to the system when the user asks.

    One service exists per process while some owner holds it (getSharedInstance); every panel of
    the process talks to the same one. The user's choices live in `settings.json`, shared by every
    process of the user under the named updates lock; the last verified manifest is kept in
    `manifest.json`; verified installers in the Downloads folder.

    Threads: every public operation may be called from any thread except the audio thread and
    takes the status lock briefly (the choice updates wait up to 250 ms for the updates lock inside
    it). All network and file work runs as jobs on the service's own thread "Velmora updates", one
    at a time; it takes the status lock only to read a job's inputs and publish its results. The
    updates lock is always taken inside the status lock, never the other way round. */
class UpdateService : private juce::Thread
{
public:
    static constexpr const char* threadName = "Velmora updates";

    /** Hands a verified installer to the system; true when it started. */
    using InstallerLauncher = std::function<bool (const juce::File& installer)>;

    enum class Job
    {
        none = 0,
        check = 1,
        download = 2,
        verifySavedInstaller = 3,
        openInstaller = 4
    };

    /** What the panels show; a copy taken under the status lock. */
    struct Status
    {
        juce::String statusText;
        UpdateOffer offer;
        juce::File savedInstaller;
        bool checking = false;
        bool downloading = false;
        bool verifying = false;
        bool opening = false;
        bool automatic = true;
        bool noticeDue = false;
        float progress = 0.0f;
        juce::int64 installerOpenCount = 0;
    };

    /** Both hooks are optional. Without a stream opener the service opens its own HTTPS streams
        and checks on a 60 s base interval; with one, on the configured interval (at least 20 ms).
        Without a launcher a verified installer is handed to "xdg-open". Waits at most 2 s for the
        updates lock to read the settings; another process holding it longer leaves the defaults
        in memory. */
    explicit UpdateService (UpdateConfiguration configuration,
                            StreamOpener streamOpener = {},
                            InstallerLauncher installerLauncher = {});

    /** Stops the running job at its next cancel test and waits for the thread. */
    ~UpdateService() override;

    /** The living process-wide service, or a new one with the build's default configuration. */
    static std::shared_ptr<UpdateService> getSharedInstance();

    /** Asks for a manifest check: user-initiated (Check now), automatic (once per process, at
        start-up or when automatic checks are turned on) or, with neither flag, scheduled (only
        when the check interval has passed since the last check of any process). */
    void requestCheck (bool userInitiated, bool automatic);

    /** Queues the download of the offered installer when the service is idle and holds an offer. */
    void requestDownload();

    /** Queues the verification and opening of the saved installer. */
    void requestOpenInstaller();

    /** Stops the running transfer; the job reports the cancel. */
    void cancel();

    void setAutomaticChecks (bool on);
    /** Quiets the notice of the offered version for one day. */
    void remindLater();
    void skipOfferedVersion();
    void markNoticeSeen();

    /** True once per offered version when the notice should be shown now (and records that it
        was); false while busy, when the notice is not due or another process holds the lock. */
    bool claimNoticeForDisplay();

    Status getStatus() const;

    /** True when the build names its signing key, channel, version and two https base addresses. */
    bool isConfigured() const;

    /** An offer is held, not skipped, and not quieted by a running reminder. */
    bool isNoticeDue() const;

    /** The scheduled interval: the base times 1, 2, 4, 8 or 15 after 0 to 4 failed checks in a row. */
    juce::int64 getCheckInterval() const;

    /** "Velmora-" + version + "-Windows-x64.exe" in the Downloads folder. */
    juce::File getInstallerFile (const juce::String& version) const;

    const UpdateConfiguration& getConfiguration() const noexcept { return config; }

private:
    struct PendingCheck
    {
        bool pending = false;
        bool userInitiated = false;
        bool automatic = false;
    };

    void run() override;
    void runJob (Job job);
    void finishJob (Job job, const juce::String& error);
    /** How long the worker sleeps before it looks for work again; 0 when a job is queued. */
    int planWait();

    void loadSettings();
    void saveSettings();
    void loadCachedManifest();
    template <typename Change>
    void updateChoice (Change&& change);

    // The check (its own file).
    std::shared_ptr<UpdateStream> openUpdateStream (const juce::String& url, bool useCache);
    void checkManifest (juce::String& error);
    void adoptVerifiedManifest (const UpdateOffer& fresh, const juce::String& text, const UpdateStream& stream);
    juce::String adoptionText() const;
    void dropOfferIfNotNewer();

    // The installer jobs (their own file).
    void downloadInstaller (juce::String& error);
    void verifySavedInstaller();
    void openSavedInstaller (juce::String& error);
    bool shouldStop() const;
    void publishProgress (float value);
    void publishSavedInstaller (const juce::File& installer);

    juce::File getSettingsFile() const;
    juce::File getManifestFile() const;

    const UpdateConfiguration config;
    const StreamOpener streamOpener;
    const InstallerLauncher installerLauncher;

    juce::CriticalSection statusLock;
    NamedLock updatesLock;

    juce::String statusText;
    UpdateOffer offer;
    juce::File savedInstaller;
    bool checking = false, downloading = false, verifying = false, opening = false;
    bool noticeDue = false;
    float progress = 0.0f;
    juce::int64 installerOpenCount = 0;
    Job job = Job::none;
    PendingCheck pendingCheck;
    bool checkStartedInProcess = false;
    std::atomic<bool> cancelRequested{ false };
    std::shared_ptr<UpdateStream> currentStream;
    /** The user's choices, automatic checks among them, as last read or written. */
    UpdateSettings settings;
    juce::String cachedManifest;
    /** Validators of the last fresh manifest response; in memory only. */
    juce::String eTag, lastModified;
    int consecutiveFailures = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateService)
};

} // namespace velmor::services::distribution
