/*
 * Checks a lock that is identified by a root folder and a name, first between two objects in one
 * process and then between processes. The cross-process tests run the flock command on the path
 * that getLockFile returns, so both sides compete for one file. Each test that takes a lock has
 * its own temporary root, which keeps the tests from blocking one another. The last two put a
 * symbolic link where the lock file or its folder belongs, and expect enter to fail with the
 * link's target left as it was.
 */
#include "presets/factory/NamedLock.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace
{

using velmor::NamedLock;

// Used for attempts that are expected to fail, which may wait out the whole limit, so it stays
// short.
constexpr int shortWaitMs = 150;
/** Long enough for a started child process to take its lock on a loaded machine. */
constexpr int childStartWaitMs = 10000;

TEST (NamedLock, NamesAreTheFamilyPrefixAndTheFolderDigest)
{
    const juce::File folder ("/data/Velmora");
    const auto name = velmor::lockNameFor (velmor::lockFamily::starterContent, folder);
    EXPECT_TRUE (name.startsWith ("VelmoraStarter-"));
    // Without a third argument the digest part has 64 characters: 15 + 64 = 79 here. With 24 as
    // the third argument the portable name below has 16 + 24 = 40.
    EXPECT_EQ (name.length(), (int) std::strlen ("VelmoraStarter-") + 64);
    EXPECT_EQ (velmor::lockNameFor (velmor::lockFamily::portablePackages, folder, 24).length(),
               (int) std::strlen ("VelmoraPortable-") + 24);
    // Same family but another folder: equal names here would make two unrelated roots share one
    // lock.
    EXPECT_NE (name, velmor::lockNameFor (velmor::lockFamily::starterContent, juce::File ("/data/Other")));
}

TEST (NamedLock, TwoHoldersInOneProcessExcludeEachOther)
{
    velmor::test::TemporaryFolder root;
    NamedLock first (root.get(), "VelmoraStarter-test");
    NamedLock second (root.get(), "VelmoraStarter-test");
    NamedLock other (root.get(), "VelmoraBundledBanks-test");

    ASSERT_TRUE (first.enter (0));
    // The two objects share nothing but root and name, so the exclusion must come from those.
    EXPECT_FALSE (second.enter (shortWaitMs));
    EXPECT_TRUE (other.enter (0)) << "another name is another lock";

    // A holder on another thread waits until the first one leaves.
    std::atomic<bool> entered{ false };
    // The 5000 ms limit far exceeds the 50 ms sleep below, so the waiter is still trying when the
    // first holder leaves. The checks before join are EXPECT, which do not return: destroying a
    // joinable std::thread would end the program.
    std::thread waiter ([&] { entered = second.enter (5000); });
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (entered.load());
    first.exit();
    waiter.join();
    EXPECT_TRUE (entered.load());
    // The thread that entered has finished by now, so the lock belongs to the object and not to
    // the thread.
    EXPECT_TRUE (second.isHeld());
}

TEST (NamedLock, TheDestructorLeavesTheLock)
{
    velmor::test::TemporaryFolder root;
    {
        NamedLock held (root.get(), "VelmoraPortable-test");
        // There is no call to exit in this scope, so the enter below succeeds only if the
        // destructor released the lock.
        ASSERT_TRUE (held.enter (0));
    }
    NamedLock next (root.get(), "VelmoraPortable-test");
    EXPECT_TRUE (next.enter (0));
}

/** A child process holding the lock file with util-linux flock until it is
    killed. flock keeps the lock itself ("-o": the command does not inherit
    it), so killing flock releases it; the command marks that the lock is held. */
class LockingChild
{
public:
    LockingChild (const juce::File& lockFile, const juce::File& heldMarker)
        : marker (heldMarker)
    {
        // flock creates a missing lock file but not its folder.
        lockFile.getParentDirectory().createDirectory();
        // flock runs the shell command after it has the lock, so the marker file proves that the
        // lock is held. The marker path arrives as $0, which spares quoting it inside the script.
        // The sleep limits how long the lock can stay held if nobody kills the child.
        started = child.start (juce::StringArray{ "flock",
                                                  "-o",
                                                  "-x",
                                                  lockFile.getFullPathName(),
                                                  "sh",
                                                  "-c",
                                                  "touch \"$0\"; exec sleep 20",
                                                  marker.getFullPathName() });
    }

    // Also covers a test that an ASSERT leaves early, before its own call to kill.
    ~LockingChild() { child.kill(); }

    /** True once the child reported that it holds the lock. */
    bool waitUntilHeld() const
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) childStartWaitMs;
        // A child that failed to start ends the wait at once instead of using up the ten seconds.
        while (started && !marker.existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);
        return marker.existsAsFile();
    }

    void kill() { child.kill(); }

private:
    juce::File marker;
    juce::ChildProcess child;
    bool started = false;
};

TEST (NamedLock, AnotherProcessHoldingTheLockKeepsThisOneOut)
{
    velmor::test::TemporaryFolder root;
    NamedLock lock (root.get(), "VelmoraUserCollection-test");

    LockingChild child (lock.getLockFile(), root.child ("held"));
    // Fatal, because without a held lock the refusal expected next would prove nothing.
    ASSERT_TRUE (child.waitUntilHeld());
    EXPECT_FALSE (lock.enter (shortWaitMs));

    child.kill();
    // The lock may be released a moment after the kill, hence the long limit; enter returns as
    // soon as it succeeds.
    EXPECT_TRUE (lock.enter (childStartWaitMs));
}

TEST (NamedLock, AHeldLockKeepsAnotherProcessOut)
{
    velmor::test::TemporaryFolder root;
    NamedLock lock (root.get(), "VelmoraCollectionWavetables-test");
    ASSERT_TRUE (lock.enter (0));

    juce::ChildProcess probe;
    // With -n flock gives up at once with a non-zero exit code if the lock is taken; otherwise it
    // runs true and returns 0.
    ASSERT_TRUE (probe.start (juce::StringArray{ "flock", "-n", "-x", lock.getLockFile().getFullPathName(), "true" }));
    probe.waitForProcessToFinish (childStartWaitMs);
    EXPECT_NE (probe.getExitCode(), 0u);

    lock.exit();
    juce::ChildProcess after;
    // The same command now succeeds, which shows that the first probe failed because of the lock
    // and not because flock could not run.
    ASSERT_TRUE (after.start (juce::StringArray{ "flock", "-n", "-x", lock.getLockFile().getFullPathName(), "true" }));
    after.waitForProcessToFinish (childStartWaitMs);
    EXPECT_EQ (after.getExitCode(), 0u);
}

TEST (NamedLock, ALockFileThatIsALinkIsRefused)
{
    velmor::test::TemporaryFolder root;
    const auto elsewhere = root.child ("elsewhere");
    elsewhere.replaceWithText ("not ours");
    NamedLock lock (root.get(), "VelmoraStarter-linked");
    lock.getLockFile().getParentDirectory().createDirectory();
    // The link leads to an existing file, so following it would work and the refusal must come
    // from noticing the link.
    std::filesystem::create_symlink (elsewhere.getFullPathName().toStdString(),
                                     lock.getLockFile().getFullPathName().toStdString());

    EXPECT_FALSE (lock.enter (shortWaitMs));
    EXPECT_EQ (elsewhere.loadFileAsString(), "not ours");
}

TEST (NamedLock, ALockFolderThatIsALinkIsRefused)
{
    velmor::test::TemporaryFolder root;
    const auto elsewhere = root.child ("elsewhere");
    elsewhere.createDirectory();
    // Lock files live in .locks under the root; the link takes that place before the lock object
    // exists.
    std::filesystem::create_directory_symlink (elsewhere.getFullPathName().toStdString(),
                                               root.child (".locks").getFullPathName().toStdString());

    NamedLock lock (root.get(), "VelmoraStarter-linked");
    EXPECT_FALSE (lock.enter (shortWaitMs));
    // A lock file made through the linked folder would be counted here.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFiles), 0);
}

} // namespace
