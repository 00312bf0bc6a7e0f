#include "services/distribution/UpdateServiceRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{

using namespace velmor::services::distribution;
using velmor::test::failureSuffix;
using velmor::test::ServedResponse;
using velmor::test::UpdateServiceRig;

// Status texts are compared whole, so a change of wording in the service has to be repeated here.
constexpr const char* saved =
    "Installer verified and saved. Choose Run installer to open it, or Show installer to find the file.";
constexpr const char* opened = "Installer opened. Close Velmora and all DAWs before continuing in the installer.";

/** Puts a folder first on PATH for the life of the object. */
class ScopedPathPrefix
{
public:
    explicit ScopedPathPrefix (const juce::File& folder, bool only = false)
        : previous (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "")
    {
        const auto path =
            only ? folder.getFullPathName().toStdString() : folder.getFullPathName().toStdString() + ":" + previous;
        // This changes the environment of the whole process, and child programs inherit it. The
        // object must therefore live until the job that starts the opener has finished.
        setenv ("PATH", path.c_str(), 1);
    }

    ~ScopedPathPrefix() { setenv ("PATH", previous.c_str(), 1); }

private:
    std::string previous;
};

/** A stand-in "xdg-open" that records how many arguments it got, the first one and the digest of
    the file it names, then exits with the given code. */
juce::File writeStandInOpener (const juce::File& folder, const juce::File& record, int exitCode)
{
    folder.createDirectory();
    const auto script = folder.getChildFile ("xdg-open");
    // The script leaves three files beside each other: for a record named "opener" they are
    // opener.count, opener.path and opener.digest. Path and digest are written without a line end
    // so they can be compared as read. The last arguments ask for no byte order mark and plain LF,
    // since either a mark before "#!" or a CR after "/bin/sh" would stop the script from running.
    script.replaceWithText ("#!/bin/sh\n"
                            "printf '%s\\n' \"$#\" > \"" +
                                record.getFullPathName() +
                                ".count\"\n"
                                "printf '%s' \"$1\" > \"" +
                                record.getFullPathName() +
                                ".path\"\n"
                                "sha256sum \"$1\" | cut -d' ' -f1 | tr -d '\\n' > \"" +
                                record.getFullPathName() +
                                ".digest\"\n"
                                "exit " +
                                juce::String (exitCode) + "\n",
                            false,
                            false,
                            "\n");
    script.setExecutePermission (true);
    return script;
}

class InstallerJobsTest : public ::testing::Test
{
protected:
    UpdateServiceRig rig;

    // Takes a service to the state where a verified installer is saved. The checks are EXPECT and
    // not ASSERT because a GoogleTest ASSERT can only be used in a function that returns void.
    std::unique_ptr<UpdateService> serviceWithSavedInstaller()
    {
        rig.serveRelease ("1.0.107");
        auto service = rig.makeService();
        EXPECT_EQ (UpdateServiceRig::checkNow (*service), "A verified update is available.");
        EXPECT_EQ (UpdateServiceRig::download (*service), saved);
        return service;
    }

    // On a timeout it returns a text that matches no expected status, so the comparison fails and
    // shows why.
    static juce::String openAndWait (UpdateService& service)
    {
        service.requestOpenInstaller();
        return UpdateServiceRig::waitUntilIdle (service) ? service.getStatus().statusText
                                                         : juce::String ("(still busy)");
    }
};

TEST_F (InstallerJobsTest, TheOpenerReceivesOnePrivateCopyWithTheSignedDigest)
{
    const auto service = serviceWithSavedInstaller();
    const auto status = service->getStatus();
    ASSERT_EQ (status.savedInstaller, service->getInstallerFile ("1.0.107"));
    EXPECT_EQ (status.savedInstaller.getFileName(), "Velmora-1.0.107-Windows-x64.exe");
    EXPECT_EQ (velmor::test::digestOf (status.savedInstaller), status.offer.sha256);
    EXPECT_FLOAT_EQ (status.progress, 1.0f);

    const auto record = rig.root.child ("opener");
    writeStandInOpener (rig.root.child ("bin"), record, 0);
    // PATH changes after the service was built, so the opener has to be looked up when the job
    // runs.
    const ScopedPathPrefix path (rig.root.child ("bin"));

    EXPECT_EQ (openAndWait (*service), opened);
    EXPECT_EQ (service->getStatus().installerOpenCount, 1);

    EXPECT_EQ (juce::File (record.getFullPathName() + ".count").loadFileAsString().trim(), "1");
    EXPECT_EQ (juce::File (record.getFullPathName() + ".digest").loadFileAsString(), status.offer.sha256);

    // The script's digest was taken from this very path, so it covers the file the opener received
    // and not just the saved one.
    const juce::File handedOver (juce::File (record.getFullPathName() + ".path").loadFileAsString());
    EXPECT_NE (handedOver, status.savedInstaller) << "a copy, not the file others can replace";
    EXPECT_EQ (handedOver.getFileName(), "Velmora-1.0.107-Windows-x64.exe");
    EXPECT_TRUE (handedOver.isAChildOf (rig.downloadsFolder()));

    // The word struct is needed because stat is also the name of a function.
    struct stat info
    {
    };
    ASSERT_EQ (::stat (handedOver.getParentDirectory().getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits and leaves the permissions. Octal 0700 gives the owner
    // full access and everyone else none.
    EXPECT_EQ (info.st_mode & 0777, 0700u) << "the copy's folder is private";
}

TEST_F (InstallerJobsTest, ASavedInstallerReplacedOnDiskIsNotOpened)
{
    const auto service = serviceWithSavedInstaller();
    const auto installer = service->getInstallerFile ("1.0.107");

    // Same size, other bytes.
    auto replaced = rig.installer;
    // Flips one bit in a copy of the bytes. The size stays the same, so only a comparison of
    // contents can notice it, and the rig's own installer is unchanged.
    static_cast<char*> (replaced.getData())[10] ^= 1;
    ASSERT_TRUE (installer.replaceWithData (replaced.getData(), replaced.getSize()));

    bool launched = false;
    // The assignment both records the call and returns true as the launcher's result. This service
    // is never asked to open anything, so launched must stay false: its start-up check may only
    // verify.
    const auto launching = rig.makeService ({}, [&] (const juce::File&) { return launched = true; });
    // The start-up check of the second service already notices the change.
    ASSERT_TRUE (UpdateServiceRig::waitUntilIdle (*launching));
    EXPECT_EQ (launching->getStatus().statusText,
               "The saved installer is missing or has changed. Download it again to verify it.");
    EXPECT_EQ (launching->getStatus().savedInstaller, juce::File());

    // The first still holds it as verified: opening checks again and refuses.
    EXPECT_EQ (openAndWait (*service),
               juce::String ("The saved installer could not be verified. Download it again.") + failureSuffix);
    EXPECT_EQ (service->getStatus().savedInstaller, juce::File());
    EXPECT_EQ (service->getStatus().installerOpenCount, 0);
    EXPECT_FALSE (launched);
    // The refusal must also leave no ".open-*" folder behind in the downloads folder.
    EXPECT_TRUE (rig.downloadsFolder().findChildFiles (juce::File::findDirectories, false, ".open-*").isEmpty())
        << "the refused copy is removed";
}

TEST_F (InstallerJobsTest, AnOpenerThatFailsOrIsMissingIsReported)
{
    const auto service = serviceWithSavedInstaller();
    const auto failed =
        juce::String ("Could not open the installer. Choose Show installer and run the file yourself.") + failureSuffix;

    {
        // Each case has its own block, so PATH is restored before the next one begins. Here the
        // opener starts but exits with code 3.
        writeStandInOpener (rig.root.child ("failing"), rig.root.child ("failed"), 3);
        const ScopedPathPrefix path (rig.root.child ("failing"));
        EXPECT_EQ (openAndWait (*service), failed);
    }

    {
        rig.root.child ("empty").createDirectory();
        // The folder is empty and is the only one on PATH, so there is no opener to start. This
        // second attempt also relies on the first failure having kept the saved installer.
        const ScopedPathPrefix path (rig.root.child ("empty"), true);
        EXPECT_EQ (openAndWait (*service), failed);
    }

    EXPECT_EQ (service->getStatus().installerOpenCount, 0);
    EXPECT_TRUE (service->getStatus().savedInstaller.existsAsFile()) << "a failed start keeps the verified file";
}

TEST_F (InstallerJobsTest, CancellingADownloadLeavesNoFile)
{
    rig.serveRelease ("1.0.107");
    const std::string bytes (static_cast<const char*> (rig.installer.getData()), rig.installer.getSize());
    auto stalling = velmor::test::makeResponse (200, bytes);
    // Half of the body is sent and the connection is then held open. The service makes some
    // progress and then blocks in a read, which is the state that cancel has to end.
    stalling.sentBytes = bytes.size() / 2;
    stalling.holdOpen = true;
    rig.server.serve (UpdateServiceRig::installerPath ("1.0.107"), stalling);

    const auto service = rig.makeService();
    ASSERT_EQ (UpdateServiceRig::checkNow (*service), "A verified update is available.");
    service->requestDownload();
    EXPECT_EQ (service->getStatus().statusText, "Downloading installer. You can continue using Velmora.");

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    // Cancelling before any bytes arrive would not test a running transfer, so this waits for
    // progress, for at most 10 seconds.
    while (service->getStatus().progress <= 0.0f && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    ASSERT_GT (service->getStatus().progress, 0.0f);
    EXPECT_EQ (rig.workingFiles().size(), 1) << "the transfer is under way";

    const auto cancelledAt = juce::Time::getMillisecondCounter();
    service->cancel();
    ASSERT_TRUE (UpdateServiceRig::waitUntilIdle (*service, 5000)) << "cancel ends the blocked read";
    // The server waits up to 20 seconds before it gives up a held connection, so finishing within
    // 3 shows that the cancel ended the read.
    EXPECT_LT (juce::Time::getMillisecondCounter() - cancelledAt, 3000u);

    EXPECT_EQ (service->getStatus().statusText, "Cancelled. Your installed version has not changed.");
    EXPECT_TRUE (rig.workingFiles().isEmpty());
    EXPECT_FALSE (service->getInstallerFile ("1.0.107").exists());
    // The offer survives a cancel, so the download can be requested again without a new check.
    EXPECT_TRUE (service->getStatus().offer.valid);
}

TEST_F (InstallerJobsTest, AWorkingFileOfACrashedProcessIsLeftAlone)
{
    rig.serveRelease ("1.0.107");
    rig.downloadsFolder().createDirectory();
    // This takes the first working name and the link below takes the second, so the download has
    // to find another name and leave both as they are.
    const auto leftOver = rig.downloadsFolder().getChildFile ("download.partial");
    leftOver.replaceWithText ("left by a crash");

    // A link planted under the next name is not followed either.
    const auto target = rig.root.child ("elsewhere");
    target.replaceWithText ("not ours");
    ASSERT_TRUE (target.createSymbolicLink (rig.downloadsFolder().getChildFile ("download (2).partial"), true));

    const auto service = rig.makeService();
    ASSERT_EQ (UpdateServiceRig::checkNow (*service), "A verified update is available.");
    EXPECT_EQ (UpdateServiceRig::download (*service), saved);

    EXPECT_EQ (leftOver.loadFileAsString(), "left by a crash");
    EXPECT_EQ (target.loadFileAsString(), "not ours");
    EXPECT_EQ (velmor::test::digestOf (service->getInstallerFile ("1.0.107")), service->getStatus().offer.sha256);
}

TEST_F (InstallerJobsTest, ASavedInstallerIsVerifiedAtStartUp)
{
    // Destroying the first service leaves its installer on disk, as a program that has been closed
    // would.
    serviceWithSavedInstaller().reset();

    const auto later = rig.makeService();
    ASSERT_TRUE (UpdateServiceRig::waitUntilIdle (*later));
    EXPECT_EQ (later->getStatus().statusText, saved);
    EXPECT_EQ (later->getStatus().savedInstaller, later->getInstallerFile ("1.0.107"));

    // Truncated on disk: found changed by the next process.
    later->getInstallerFile ("1.0.107").replaceWithText ("short");
    const auto next = rig.makeService();
    ASSERT_TRUE (UpdateServiceRig::waitUntilIdle (*next));
    EXPECT_EQ (next->getStatus().statusText,
               "The saved installer is missing or has changed. Download it again to verify it.");
    EXPECT_EQ (next->getStatus().savedInstaller, juce::File());
}

TEST_F (InstallerJobsTest, ADifferentOfferForgetsTheSavedInstaller)
{
    const auto service = serviceWithSavedInstaller();

    // Checking again must not discard a file that still matches the offer.
    EXPECT_EQ (UpdateServiceRig::checkNow (*service), saved) << "the same release keeps it";
    EXPECT_TRUE (service->getStatus().savedInstaller.existsAsFile());

    // New bytes as well as a new version, so the saved file matches neither.
    rig.installer = velmor::test::makeInstallerBytes (1000, 2);
    rig.serveRelease ("1.0.108");
    EXPECT_EQ (UpdateServiceRig::checkNow (*service), "A verified update is available.");
    EXPECT_EQ (service->getStatus().savedInstaller, juce::File());

    service->requestOpenInstaller();
    // With no saved installer the request starts no job, so there is nothing to wait for.
    EXPECT_FALSE (service->getStatus().opening) << "nothing saved to open";
}

} // namespace
