// The shared rules of portable packages: safe names, archive paths, the
// package lock between threads and processes, and publication that never
// replaces a file.

#include "PortableTestSupport.h"
#include "presets/factory/NamedLock.h"
#include "presets/portable/PackageExport.h"
#include "presets/portable/PackageImport.h"
#include "presets/portable/PortablePackage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace
{

using namespace velmor::test;
namespace portable = velmor::portable;

// Limits two waits: for the child to report that it holds the lock, and for it to end after being
// killed.
constexpr int childStartWaitMs = 10000;
/** The lock waits 2,000 ms; a refusal sooner than this did not wait. */
constexpr double shortestLockWaitMs = 1900.0;

struct NameCase
{
    const char* text;
    bool safe;
};

class SafeName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (SafeName, FollowsTheNameRule)
{
    // The text is decoded as UTF-8, and it is printed on failure because the parameter index alone
    // would not tell which name broke the rule.
    EXPECT_EQ (portable::isSafeName (juce::String::fromUTF8 (GetParam().text)), GetParam().safe) << GetParam().text;
}

// Device names are matched without regard to case and on the part before the first dot, so
// "Lpt3.backup.wav" is refused although its extension is harmless. COM0 is not one of the reserved
// names. The other refusals cover an empty name, a leading space, a trailing dot, a separator,
// control characters including 0x7F, and a question mark.
INSTANTIATE_TEST_SUITE_P (Portable,
                          SafeName,
                          ::testing::Values (NameCase{ "Glass.wav", true },
                                             NameCase{ "Pad (2).wav", true },
                                             NameCase{ "COM0.wav", true },
                                             NameCase{ "Lpt3.backup.wav", false },
                                             NameCase{ "con.wav", false },
                                             NameCase{ "NUL", false },
                                             NameCase{ "", false },
                                             NameCase{ " Glass.wav", false },
                                             NameCase{ "Glass.", false },
                                             NameCase{ "..", false },
                                             NameCase{ "a/b.wav", false },
                                             NameCase{ "a\tb.wav", false },
                                             NameCase{ "a\x7f.wav", false },
                                             NameCase{ "a?.wav", false }));

TEST (SafeName, AllowsAtMost160Characters)
{
    // The extension counts too: 156 letters and ".wav" make 160, and one more letter makes 161.
    EXPECT_TRUE (portable::isSafeName (juce::String::repeatedString ("a", 156) + ".wav"));
    EXPECT_FALSE (portable::isSafeName (juce::String::repeatedString ("a", 157) + ".wav"));
}

struct PathCase
{
    const char* path;
    bool allowed;
};

class ArchivePath : public ::testing::TestWithParam<PathCase>
{
};

TEST_P (ArchivePath, FollowsThePathRule)
{
    EXPECT_EQ (portable::isAllowedArchivePath (GetParam().path), GetParam().allowed) << GetParam().path;
}

// The folder and the preset's filename must match in case, while the WAV extension may be in
// capitals. Wavetables lie directly in their folder, so both a subfolder and ".." are refused, as
// is any other audio format such as FLAC.
INSTANTIATE_TEST_SUITE_P (Portable,
                          ArchivePath,
                          ::testing::Values (PathCase{ "Wavetables/Glass.WAV", true },
                                             PathCase{ "Wavetables/Glass.velmorawt", true },
                                             PathCase{ "manifest.json", true },
                                             PathCase{ "Preset.velmorapreset", true },
                                             PathCase{ "wavetables/Glass.wav", false },
                                             PathCase{ "Wavetables/Sub/Glass.wav", false },
                                             PathCase{ "Wavetables/Glass.flac", false },
                                             PathCase{ "preset.velmorapreset", false },
                                             PathCase{ "Wavetables/../Glass.wav", false }));

TEST (PortablePublication, NeverReplacesAFileThatAppeared)
{
    TemporaryFolder folder;
    const auto source = folder.child ("finished.part");
    const auto target = folder.child ("Glass.velmorapack");
    source.replaceWithText ("new");
    target.replaceWithText ("someone else's");

    try
    {
        portable::publishWithoutOverwrite (source, target);
        // Reached only if the call did not throw. It records a failure without throwing, so the
        // handler below does not swallow it.
        ADD_FAILURE() << "published over an existing file";
    }
    catch (const std::exception& failure)
    {
        // The message names the file alone, without the folder it lies in.
        EXPECT_STREQ (failure.what(), "Cannot publish a new package file without overwriting data: Glass.velmorapack");
    }
    EXPECT_EQ (target.loadFileAsString(), "someone else's");

    // With the name free again, the same source must go through, which shows that the refused
    // attempt left it intact.
    target.deleteFile();
    portable::publishWithoutOverwrite (source, target);
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_TRUE (source.existsAsFile()) << "the source name stays for the caller to remove";
}

TEST (PortablePaths, ResolutionFollowsLinksAndKeepsAMissingTail)
{
    TemporaryFolder folder;
    const auto real = folder.child ("real");
    real.createDirectory();
    std::filesystem::create_directory_symlink (real.getFullPathName().toStdString(),
                                               folder.child ("link").getFullPathName().toStdString());

    const auto resolved = portable::resolvePath (folder.child ("link").getChildFile ("missing.wav"));
    // The expected folder is resolved as well, because the temporary folder may itself be reached
    // through a link on some systems.
    EXPECT_EQ (resolved, portable::resolvePath (real).getChildFile ("missing.wav"));
    // The link leads to "real", so x.wav lies one level below the folder and does not count as
    // directly inside it.
    EXPECT_FALSE (portable::isDirectlyInside (folder.child ("link").getChildFile ("x.wav"),
                                              portable::resolvePath (folder.get())));
}

TEST (PortablePaths, ChildLookupIgnoresCaseAndFallsBackToTheExactName)
{
    TemporaryFolder folder;
    folder.child ("Imported Packs").createDirectory();
    EXPECT_EQ (portable::findChildIgnoringCase (folder.get(), "imported packs"), folder.child ("Imported Packs"));
    // With no match the name comes back as a path that does not exist yet, so a caller can create
    // it. A missing parent folder gives the same kind of answer.
    EXPECT_EQ (portable::findChildIgnoringCase (folder.get(), "New Bank"), folder.child ("New Bank"));
    EXPECT_EQ (portable::findChildIgnoringCase (folder.child ("missing"), "x"),
               folder.child ("missing").getChildFile ("x"));
}

/** An export of the small Glass-free preset into `folder`. */
portable::PackageResult exportInto (const juce::File& folder, const juce::File& wavetables)
{
    const auto document = juce::parseXML (presetText ("factory:core"));
    return portable::exportPresetPackage (*document, wavetables, folder.getChildFile ("Sound.velmorapack"));
}

TEST (PortableLock, ASecondOperationOnTheSameFolderWaitsTwoSecondsThenFails)
{
    DataRoot root;
    TemporaryFolder destination, other;
    // This thread keeps the lock until the test ends, so both exports of the second thread run
    // while it is held.
    const auto held = portable::acquirePackageLock (root.get(), destination.get());
    ASSERT_NE (held, nullptr);

    portable::PackageResult blocked, elsewhere;
    double waitedMs = 0.0;
    std::thread second (
        [&]
        {
            // A steady clock is used because a change of the system time must not distort the
            // measured wait.
            const auto start = std::chrono::steady_clock::now();
            blocked = exportInto (destination.get(), root.wavetables());
            waitedMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            // The data root is the same and only the destination folder differs, so success here
            // shows that the folder is part of what an export locks.
            elsewhere = exportInto (other.get(), root.wavetables());
        });
    // After the join this thread may read the results without atomics, as the other one has
    // finished writing them.
    second.join();

    EXPECT_FALSE (blocked.ok);
    EXPECT_EQ (blocked.message, "Another portable-preset operation is still running.");
    // The limit lies 100 ms below the nominal wait, which leaves room for small differences in
    // timing.
    EXPECT_GE (waitedMs, shortestLockWaitMs);
    EXPECT_FALSE (destination.child ("Sound.velmorapack").exists());
    EXPECT_TRUE (elsewhere.ok) << elsewhere.message << ": another folder is another lock";
}

TEST (PortableLock, AnImportWaitsForAnotherProcessHoldingTheDataRoot)
{
    DataRoot root;
    TemporaryFolder incoming;
    const auto package = PackageBuilder::glassPackage().writeTo (incoming.child ("Glass.velmorapack"));

    // The lock file of the data root, held by a child process through flock.
    const auto resolvedRoot = portable::resolvePath (root.get());
    velmor::NamedLock probe (
        resolvedRoot,
        velmor::lockNameFor (velmor::lockFamily::portablePackages, resolvedRoot, portable::lockNameDigits));
    // flock can create the lock file but not the folder it lies in.
    probe.getLockFile().getParentDirectory().createDirectory();
    const auto marker = incoming.child ("held");
    juce::ChildProcess child;
    // flock runs the command only once it has the lock, so the marker, passed to the shell as $0,
    // proves that the lock is held. With -o the command does not inherit the lock, so killing
    // flock frees it even if sleep lives on. The 20 seconds outlast the import's wait.
    ASSERT_TRUE (child.start (juce::StringArray{ "flock",
                                                 "-o",
                                                 "-x",
                                                 probe.getLockFile().getFullPathName(),
                                                 "sh",
                                                 "-c",
                                                 "touch \"$0\"; exec sleep 20",
                                                 marker.getFullPathName() }));
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) childStartWaitMs;
    while (!marker.existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);
    ASSERT_TRUE (marker.existsAsFile());

    const auto blocked =
        portable::importPresetPackage (package, root.userPresets(), root.wavetables(), "Imported Packs");
    EXPECT_FALSE (blocked.ok);
    EXPECT_EQ (blocked.message, "Another portable-preset operation is still running.");
    // A refused import must stop before it installs anything, not merely report an error.
    EXPECT_FALSE (root.wavetables().getChildFile ("Glass.wav").exists());

    child.kill();
    child.waitForProcessToFinish (childStartWaitMs);
    // The same import succeeds once the holder is gone, so the lock alone was the reason for the
    // refusal.
    const auto after = portable::importPresetPackage (package, root.userPresets(), root.wavetables(), "Imported Packs");
    EXPECT_TRUE (after.ok) << after.message;
}

} // namespace
