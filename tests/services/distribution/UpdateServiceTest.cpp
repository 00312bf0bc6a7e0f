/*
 * Runs the update service against the local HTTPS server and checks what it reports, stores and
 * requests. A typical test publishes a release through the rig, makes a service, starts a job and
 * waits for the idle state before it reads the status. A later process is played by a second
 * service over the same folder, since the manifest, the settings and the saved installer are what
 * carries over. The server's request and connection counts show whether the network was used,
 * which the status text alone could not prove.
 */
#include "presets/factory/NamedLock.h"
#include "processor/VelmoraAudioProcessor.h"
#include "services/distribution/UpdateServiceRig.h"

#include <gtest/gtest.h>

namespace
{

using namespace velmor::services::distribution;
using velmor::test::failureSuffix;
using velmor::test::ServedResponse;
using velmor::test::UpdateServiceRig;

constexpr const char* available = "A verified update is available.";

// GoogleTest builds a new fixture object for each test, so the folder, key, server and counts of
// one test never reach the next.
class UpdateServiceTest : public ::testing::Test
{
protected:
    UpdateServiceRig rig;
};

TEST_F (UpdateServiceTest, ABuildWithoutReleaseSettingsContactsNothing)
{
    // The shipped build: no key, no addresses.
    auto shipped = rig.config;
    shipped.keyId = shipped.publicKeyHex = shipped.releaseBaseUrl = shipped.gatewayBaseUrl = {};
    UpdateService unconfigured (shipped);
    EXPECT_FALSE (unconfigured.isConfigured());
    EXPECT_EQ (unconfigured.getStatus().statusText, "Updates are not configured in this build.");

    // Addresses on http:// do not make a configured build, whatever else is set.
    auto insecure = rig.config;
    insecure.releaseBaseUrl = "http://127.0.0.1:" + juce::String (rig.server.getPort());
    UpdateService plain (insecure);
    EXPECT_FALSE (plain.isConfigured());
    // The release address is still set in this configuration, so the text can name its host; the
    // empty configuration above has none to name.
    EXPECT_EQ (plain.getStatus().statusText, "Updates are not configured in this build. Visit 127.0.0.1 for releases.");

    rig.serveRelease();
    plain.requestCheck (true, false);
    plain.requestCheck (false, true);
    unconfigured.requestCheck (true, false);
    EXPECT_FALSE (plain.getStatus().checking);
    // A worker started by mistake would connect a moment after the request returned. Without this
    // pause the count could be read as zero too early.
    juce::Thread::sleep (100);
    EXPECT_EQ (rig.server.getConnectionCount(), 0);
    EXPECT_FALSE (rig.settingsFile().exists()) << "not even the settings are stamped";
}

TEST_F (UpdateServiceTest, TheProcessorsShareOneServiceOfTheBuildsConfiguration)
{
    VelmoraAudioProcessor first, second;
    const auto service = first.getUpdateService();
    // An assertion rather than an expectation, because the pointer is dereferenced below.
    ASSERT_NE (service, nullptr);
    EXPECT_EQ (service, second.getUpdateService());
    EXPECT_EQ (service, UpdateService::getSharedInstance());

    // Builds made without the release settings (all but release builds) are not configured.
    if (!isUsableConfiguration (makeDefaultUpdateConfiguration()))
    {
        EXPECT_FALSE (service->isConfigured());
        EXPECT_EQ (service->getStatus().statusText, "Updates are not configured in this build.");
    }

    // These three are checked whether or not the build has release settings, so the installed
    // version here must be raised along with the build's own.
    EXPECT_EQ (service->getConfiguration().installedVersion, "1.0.106");
    EXPECT_EQ (service->getConfiguration().channel, "stable");
    EXPECT_EQ (service->getConfiguration().folder, getDefaultUpdatesFolder());
}

TEST_F (UpdateServiceTest, ACheckFindsAVerifiedUpdateAndKeepsItsManifest)
{
    rig.serveRelease ("1.0.107");
    const auto service = rig.makeService();
    ASSERT_TRUE (service->isConfigured());
    EXPECT_EQ (service->getStatus().statusText, "Choose Check now to look for an update.");

    // Taken before the check, so that the stamp read back below can be compared with it: an old or
    // default lastCheck would be smaller.
    const auto before = juce::Time::currentTimeMillis();
    EXPECT_EQ (UpdateServiceRig::checkNow (*service), available);

    const auto status = service->getStatus();
    ASSERT_TRUE (status.offer.valid);
    EXPECT_EQ (status.offer.version, "1.0.107");
    EXPECT_EQ (status.offer.size, (juce::int64) rig.installer.getSize());
    EXPECT_TRUE (status.noticeDue);

    const auto requests = rig.server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].path, UpdateServiceRig::manifestPath);
    EXPECT_EQ (requests[0].headers.at ("cache-control"), "no-cache");
    EXPECT_EQ (requests[0].headers.at ("accept-encoding"), "identity");
    // This service has had no earlier answer to refer to, so the request carries no condition and
    // the server has to send the whole manifest.
    EXPECT_EQ (requests[0].headers.count ("if-none-match"), 0u);

    const auto manifest = rig.config.folder.getChildFile ("manifest.json").loadFileAsString();
    EXPECT_TRUE (manifest.contains ("\"payload\""));

    UpdateSettings settings;
    ASSERT_TRUE (readUpdateSettings (rig.settingsFile(), juce::Time::currentTimeMillis(), {}, settings));
    EXPECT_GE (settings.lastCheck, before);

    // A later process believes the stored manifest without asking the server.
    const auto later = rig.makeService();
    EXPECT_EQ (later->getStatus().statusText, available);
    EXPECT_EQ (later->getStatus().offer.version, "1.0.107");
    EXPECT_EQ (rig.server.getRequests().size(), 1u);
}

TEST_F (UpdateServiceTest, AStoredManifestThatNoLongerVerifiesIsIgnored)
{
    rig.serveRelease ("1.0.107");
    {
        // The inner scope ends this service before the file is edited, so the offer can reach the
        // next service only through the stored manifest.
        const auto service = rig.makeService();
        ASSERT_EQ (UpdateServiceRig::checkNow (*service), available);
    }

    const auto stored = rig.config.folder.getChildFile ("manifest.json");
    // The signature was made for 1.0.107, so raising the version in the text breaks it. The next
    // service then starts as if nothing were stored, and does not fall back to the old offer.
    stored.replaceWithText (stored.loadFileAsString().replace ("1.0.107", "1.0.109"));

    const auto service = rig.makeService();
    EXPECT_EQ (service->getStatus().statusText, "Choose Check now to look for an update.");
    EXPECT_FALSE (service->getStatus().offer.valid);
}

TEST_F (UpdateServiceTest, TheInstalledVersionIsUpToDate)
{
    rig.serveRelease ("1.0.106");
    const auto service = rig.makeService();
    // The served version equals the installed 1.0.106. The manifest is valid but not newer, so the
    // check succeeds without producing an offer or a notice.
    EXPECT_EQ (UpdateServiceRig::checkNow (*service), "You are up to date (1.0.106).");
    EXPECT_FALSE (service->getStatus().offer.valid);
    EXPECT_FALSE (service->isNoticeDue());
}

TEST_F (UpdateServiceTest, AnOlderManifestLeavesTheNewerOffer)
{
    rig.serveRelease ("1.0.108");
    const auto service = rig.makeService();
    ASSERT_EQ (UpdateServiceRig::checkNow (*service), available);

    // 1.0.107 is newer than the installed 1.0.106 and would be an offer by itself. It is turned
    // down only because the first check already found 1.0.108.
    rig.serveRelease ("1.0.107");
    EXPECT_EQ (UpdateServiceRig::checkNow (*service), "A newer verified update is already available.");
    EXPECT_EQ (service->getStatus().offer.version, "1.0.108");
}

TEST_F (UpdateServiceTest, LaterChecksAskConditionallyAndBelieveANotModifiedAnswer)
{
    // The manifest is put together by hand because serveRelease sets no ETag, and without one the
    // second check would have nothing to send in If-None-Match.
    ServedResponse manifest;
    manifest.body = velmor::test::makeSignedManifest (rig.key, rig.payloadFor ("1.0.107")).toStdString();
    manifest.eTag = "\"r2-1\"";
    rig.serveManifest (manifest);

    const auto service = rig.makeService();
    ASSERT_EQ (UpdateServiceRig::checkNow (*service), available);
    EXPECT_EQ (UpdateServiceRig::checkNow (*service), available);

    const auto requests = rig.server.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].headers.count ("if-none-match"), 0u) << "the first check of a process is unconditional";
    EXPECT_EQ (requests[1].headers.at ("if-none-match"), "\"r2-1\"");

    // A server answering 304 to an unconditional request is not believed.
    const auto fresh = rig.makeService();
    // The fresh service sends no If-None-Match on its first check, so a 304 refers to nothing it
    // asked about. It is reported like a failed contact, even though a manifest from the earlier
    // service is stored in the folder.
    ServedResponse notModified;
    notModified.status = 304;
    rig.serveManifest (notModified);
    EXPECT_EQ (UpdateServiceRig::checkNow (*fresh),
               juce::String ("Could not reach the update server.") + failureSuffix);
}

TEST_F (UpdateServiceTest, TheAutomaticCheckRunsOncePerProcess)
{
    rig.serveRelease();
    const auto service = rig.makeService();

    service->requestCheck (false, true);
    ASSERT_TRUE (UpdateServiceRig::waitUntilIdle (*service));
    service->requestCheck (false, true); // a second editor of the same process
    ASSERT_TRUE (UpdateServiceRig::waitUntilIdle (*service));
    EXPECT_EQ (rig.server.getRequestCount (UpdateServiceRig::manifestPath), 1);

    // The limit of one applies to the automatic check only: the user's request brings the server's
    // count from 1 to 2.
    EXPECT_EQ (UpdateServiceRig::checkNow (*service), available) << "Check now still works";
    EXPECT_EQ (rig.server.getRequestCount (UpdateServiceRig::manifestPath), 2);
}

TEST_F (UpdateServiceTest, WithAutomaticChecksOffOnlyCheckNowStartsAChecks)
{
    rig.serveRelease();
    UpdateSettings off;
    off.automatic = false;
    // Written before the service is made, because the settings are read during construction.
    ASSERT_TRUE (writeUpdateSettings (rig.settingsFile(), off));

    const auto service = rig.makeService();
    EXPECT_FALSE (service->getStatus().automatic);
    service->requestCheck (false, true);
    service->requestCheck (false, false);
    // A refused request never sets the flag, so this can be read straight after the calls, without
    // waiting.
    EXPECT_FALSE (service->getStatus().checking);
    EXPECT_EQ (rig.server.getConnectionCount(), 0);

    EXPECT_EQ (UpdateServiceRig::checkNow (*service), available);
    EXPECT_EQ (rig.server.getRequestCount (UpdateServiceRig::manifestPath), 1);
}

TEST_F (UpdateServiceTest, FailedChecksLengthenTheIntervalUntilOneSucceeds)
{
    ServedResponse failing;
    failing.status = 500;
    rig.serveManifest (failing);
    const auto service = rig.makeService();

    EXPECT_EQ (service->getCheckInterval(), 60000);

    // The factor doubles with each failure in a row and stops at 15: 120,000, 240,000, 480,000 and
    // then 900,000 ms, where a further doubling would have given 16. The repeated 15 shows that
    // the limit holds on the fifth failure.
    for (const juce::int64 factor : { 2, 4, 8, 15, 15 })
    {
        EXPECT_EQ (UpdateServiceRig::checkNow (*service),
                   juce::String ("Could not reach the update server.") + failureSuffix);
        EXPECT_EQ (service->getCheckInterval(), 60000 * factor);
    }

    rig.serveRelease();
    EXPECT_EQ (UpdateServiceRig::checkNow (*service), available);
    // One success returns the interval to its base at once; it does not step back down through the
    // factors.
    EXPECT_EQ (service->getCheckInterval(), 60000);
}

TEST_F (UpdateServiceTest, WithAStreamOpenerTheWorkerChecksOnTheConfiguredInterval)
{
    rig.serveRelease();
    rig.config.checkIntervalMs = 5; // raised to the 20 ms floor
    // Atomic because the opener runs on the service's worker while the test reads the count. It is
    // declared before the service because the opener holds it by reference and locals are
    // destroyed in reverse order.
    std::atomic<int> opened{ 0 };
    const auto service = rig.makeService (
        [&] (const UpdateRequest& request)
        {
            ++opened;
            return makeHttpsStream (request);
        });

    EXPECT_EQ (service->getCheckInterval(), 20);

    // No scheduled check before this process has checked once.
    juce::Thread::sleep (200);
    EXPECT_EQ (opened.load(), 0);

    service->requestCheck (false, true);

    // The loop ends as soon as three checks have started: the requested one and two from the
    // schedule. The deadline only keeps a stalled schedule from hanging the test.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (opened.load() < 3 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);

    EXPECT_GE (opened.load(), 3) << "the schedule keeps checking";

    service->setAutomaticChecks (false);
    ASSERT_TRUE (UpdateServiceRig::waitUntilIdle (*service));
    // Counted after the service is idle, so a check already under way when the setting changed is
    // included. The 300 ms that follow cover fifteen intervals in which the number must not move.
    const auto afterOff = opened.load();
    juce::Thread::sleep (300);
    EXPECT_EQ (opened.load(), afterOff) << "scheduled checks stop with automatic checks";
}

/** Holds the update settings lock from another process (util-linux flock) until destroyed. */
class OtherProcessHoldingTheLock
{
public:
    OtherProcessHoldingTheLock (const UpdateConfiguration& config, const juce::File& marker)
        : held (marker)
    {
        // Used only to work out the path of the lock file the service will use; the lock itself is
        // taken by the child process.
        const velmor::NamedLock probe (config.folder.getParentDirectory(),
                                       velmor::lockNameFor (velmor::lockFamily::updateSettings, config.folder));
        // flock creates a missing lock file but not a missing folder, so the folder has to exist
        // first.
        probe.getLockFile().getParentDirectory().createDirectory();
        // With -o flock keeps the lock to itself and does not pass it to the command, so killing
        // the flock process releases it even if the sleep lives on. The argument after the script
        // becomes $0, the marker's path. The marker is touched only once flock has the lock, so
        // its existence proves that the lock was taken.
        child.start (juce::StringArray{ "flock",
                                        "-o",
                                        "-x",
                                        probe.getLockFile().getFullPathName(),
                                        "sh",
                                        "-c",
                                        "touch \"$0\"; exec sleep 30",
                                        held.getFullPathName() });

        // Starting a process takes an unknown time, so the constructor waits for the marker. After
        // ten seconds it gives up, and isHolding then returns false for the test to assert on.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (!held.existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);
    }

    ~OtherProcessHoldingTheLock() { child.kill(); }

    bool isHolding() const { return held.existsAsFile(); }

private:
    juce::File held;
    juce::ChildProcess child;
};

TEST_F (UpdateServiceTest, AnotherProcessHoldingTheLockDelaysConstructionByAtMostTwoSeconds)
{
    // Off is the opposite of the default, so a status that reads on after construction shows that
    // this file was not read.
    UpdateSettings stored;
    stored.automatic = false;
    ASSERT_TRUE (writeUpdateSettings (rig.settingsFile(), stored));

    OtherProcessHoldingTheLock other (rig.config, rig.root.child ("held"));
    ASSERT_TRUE (other.isHolding());

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto service = rig.makeService();
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;

    // The lower bound shows that construction really waited for the lock, with 100 ms of
    // tolerance; the upper one leaves room for a slow machine.
    EXPECT_GE (tookMs, 1900.0);
    EXPECT_LT (tookMs, 4000.0);
    EXPECT_TRUE (service->getStatus().automatic) << "the settings were not read: the defaults stay";

    // Checks cannot stamp the settings either: a user's is told, an automatic one is dropped.
    rig.serveRelease();
    service->requestCheck (false, true);
    EXPECT_FALSE (service->getStatus().checking);
    service->requestCheck (true, false);
    // Read without waiting for the idle state: the refusal is already in the status when
    // requestCheck returns.
    EXPECT_EQ (service->getStatus().statusText, "Another Velmora instance is checking. Please try again shortly.");
    EXPECT_EQ (rig.server.getConnectionCount(), 0);
}

TEST_F (UpdateServiceTest, ACheckAskedForDuringTheStartUpVerificationRunsAfterIt)
{
    // A large saved installer, so that its start-up verification is still running when asked.
    rig.installer = velmor::test::makeInstallerBytes (32 * 1024 * 1024, 7);
    // Called after the bytes are replaced, since the manifest has to describe the new installer or
    // the download would not verify.
    rig.serveRelease();
    {
        const auto first = rig.makeService();
        ASSERT_EQ (UpdateServiceRig::checkNow (*first), available);
        ASSERT_EQ (
            UpdateServiceRig::download (*first),
            "Installer verified and saved. Choose Run installer to open it, or Show installer to find the file.");
    }

    const auto requestsBefore = rig.server.getRequestCount (UpdateServiceRig::manifestPath);
    const auto service = rig.makeService();
    // Depends on the verification of 32 MiB outlasting the few statements since construction. A
    // much smaller installer could be finished by now, and the request below would then start at
    // once.
    ASSERT_TRUE (service->getStatus().verifying);
    EXPECT_EQ (service->getStatus().statusText, "Verifying the previously downloaded installer...");

    service->requestCheck (true, false);
    EXPECT_FALSE (service->getStatus().checking) << "remembered, not started";

    // Waits for the request to arrive, not for the idle state: checking stays false while the
    // check is only remembered, so an idle status would not prove that it had run.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (rig.server.getRequestCount (UpdateServiceRig::manifestPath) == requestsBefore &&
           juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    ASSERT_TRUE (UpdateServiceRig::waitUntilIdle (*service));
    EXPECT_EQ (rig.server.getRequestCount (UpdateServiceRig::manifestPath), requestsBefore + 1);
    EXPECT_EQ (service->getStatus().statusText,
               "Installer verified and saved. Choose Run installer to open it, or Show installer to find the file.");
    EXPECT_TRUE (service->getStatus().savedInstaller.existsAsFile()) << "the same release keeps its installer";
}

TEST_F (UpdateServiceTest, TheNoticeIsShownOncePerVersionUntilRemindedOrSkipped)
{
    rig.serveRelease ("1.0.107");
    const auto service = rig.makeService();
    ASSERT_EQ (UpdateServiceRig::checkNow (*service), available);

    // Claiming returns true and records the version in the settings file in one step, which is why
    // the second call returns false.
    EXPECT_TRUE (service->claimNoticeForDisplay());
    EXPECT_FALSE (service->claimNoticeForDisplay()) << "once per version";

    UpdateSettings settings;
    ASSERT_TRUE (readUpdateSettings (rig.settingsFile(), juce::Time::currentTimeMillis(), {}, settings));
    EXPECT_EQ (settings.noticeVersion, "1.0.107");

    // Reminding clears the shown version; once the reminder has passed the notice comes back.
    service->remindLater();
    EXPECT_FALSE (service->isNoticeDue());
    ASSERT_TRUE (readUpdateSettings (rig.settingsFile(), juce::Time::currentTimeMillis(), {}, settings));
    EXPECT_EQ (settings.noticeVersion, "");
    EXPECT_EQ (settings.reminderVersion, "1.0.107");
    // 86,400,000 ms is 24 hours. The 5 seconds of tolerance cover the time between the service's
    // reading of the clock and this one.
    EXPECT_NEAR ((double) (settings.remindUntil - juce::Time::currentTimeMillis()), 86400000.0, 5000.0);

    // A day later (the reminder as stored has passed) the next process shows the notice again.
    settings.remindUntil = juce::Time::currentTimeMillis() - 1;
    ASSERT_TRUE (writeUpdateSettings (rig.settingsFile(), settings));
    const auto nextDay = rig.makeService();
    EXPECT_TRUE (nextDay->claimNoticeForDisplay());

    nextDay->skipOfferedVersion();
    EXPECT_FALSE (nextDay->isNoticeDue());
    EXPECT_FALSE (nextDay->claimNoticeForDisplay());

    // A different version is offered again.
    rig.serveRelease ("1.0.108");
    // The skip was recorded for 1.0.107 only, so 1.0.108 is due although the same service skipped
    // an offer just before.
    ASSERT_EQ (UpdateServiceRig::checkNow (*nextDay), available);
    EXPECT_TRUE (nextDay->isNoticeDue());
    EXPECT_TRUE (nextDay->claimNoticeForDisplay());
}

TEST_F (UpdateServiceTest, ANoticeIsNotClaimedWithAutomaticChecksOff)
{
    rig.serveRelease ("1.0.107");
    const auto service = rig.makeService();
    // The offer is found while automatic checks are on, when a claim would succeed as in the test
    // above. Only the setting changed below makes it fail.
    ASSERT_EQ (UpdateServiceRig::checkNow (*service), available);

    service->setAutomaticChecks (false);
    EXPECT_FALSE (service->getStatus().automatic);
    EXPECT_FALSE (service->claimNoticeForDisplay());

    UpdateSettings settings;
    ASSERT_TRUE (readUpdateSettings (rig.settingsFile(), juce::Time::currentTimeMillis(), {}, settings));
    EXPECT_FALSE (settings.automatic);
}

TEST_F (UpdateServiceTest, ASettingsFileOfNineKilobytesIsIgnored)
{
    rig.config.folder.createDirectory();
    // The text is valid JSON and would switch automatic checks off if it were read. With 20
    // characters and 9,216 spaces it is 9,236 bytes long, above the limit of 8,192, so its size
    // alone makes the service keep the default.
    rig.settingsFile().replaceWithText ("{\"automatic\": false}" + juce::String::repeatedString (" ", 9 * 1024));

    const auto service = rig.makeService();
    EXPECT_TRUE (service->getStatus().automatic);

    // The next write replaces it whole with a readable file.
    service->setAutomaticChecks (true);
    EXPECT_LT (rig.settingsFile().getSize(), 8192);
}

} // namespace
