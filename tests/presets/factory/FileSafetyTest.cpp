/*
 * Exercises the file helpers on real folders, files and symbolic links: judging archive entry
 * paths, testing whether a file lies in a folder, reading with a size limit, listing through
 * links, renaming, and rolling back written files. Each test builds its own small tree in a
 * temporary folder, calls one helper and compares both the result and what is left on disk. The
 * links are made with std::filesystem, while the helpers take juce::File, so pathOf joins the two.
 */
#include "presets/factory/FileSafety.h"
#include "presets/factory/Sha256Text.h"
#include "presets/factory/WrittenFileRollback.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

namespace fs = std::filesystem;

fs::path pathOf (const juce::File& file)
{
    return fs::path (file.getFullPathName().toStdString());
}

struct EntryCase
{
    // The entry path under judgement, which also serves as the failure message.
    const char* name;
    bool safe;
};

class ArchiveEntryPaths : public ::testing::TestWithParam<EntryCase>
{
};

TEST_P (ArchiveEntryPaths, AreJudgedByTheirPieces)
{
    velmor::test::TemporaryFolder folder;
    const auto root = folder.child ("root");
    // The root exists and is empty, so no link below it can sway the verdict; the text of the
    // entry decides.
    root.createDirectory();
    EXPECT_EQ (velmor::isSafeArchiveEntryPath (root, GetParam().name), GetParam().safe) << GetParam().name;
}

// A ".." piece is refused wherever it stands: "Wavetables/.." would still end at the root itself,
// yet it counts as unsafe just like "../x", which leaves it. Forward slashes are the accepted
// separator, and going deeper than one folder is allowed.
const EntryCase entryCases[] = {
    { "manifest.json", true },
    { "Wavetables/VM WT 01 - Velvet Prism.wav", true },
    { "Wavetables/deeper/still.wav", true },
    { "", false },
    { "../x", false },
    { "Wavetables/../../x", false },
    { "Wavetables/..", false },
    { "/etc/passwd", false },
    { "C:/x.wav", false },
    { "Wavetables\\x.wav", false },
};

INSTANTIATE_TEST_SUITE_P (Cases, ArchiveEntryPaths, ::testing::ValuesIn (entryCases));

TEST (FileSafety, AnEntryBelowALinkIsUnsafe)
{
    velmor::test::TemporaryFolder folder;
    const auto root = folder.child ("root");
    const auto outside = folder.child ("outside");
    root.createDirectory();
    outside.createDirectory();
    fs::create_directory_symlink (pathOf (outside), pathOf (root.getChildFile ("Wavetables")));

    // The text of this path is harmless, but its first folder is a link to "outside", so writing
    // there would leave the root. The sibling "Other" does not exist yet and is still accepted.
    EXPECT_FALSE (velmor::isSafeArchiveEntryPath (root, "Wavetables/a.wav"));
    EXPECT_TRUE (velmor::isSafeArchiveEntryPath (root, "Other/a.wav"));

    // A root reached through a link is refused as a whole.
    fs::create_directory_symlink (pathOf (root), pathOf (folder.child ("rootLink")));
    EXPECT_FALSE (velmor::isSafeArchiveEntryPath (folder.child ("rootLink"), "Other/a.wav"));
}

TEST (FileSafety, FileInsideFolderMeansDirectlyInsideOnceLinksAreResolved)
{
    velmor::test::TemporaryFolder folder;
    const auto direct = folder.child ("direct.wav");
    const auto nested = folder.child ("sub").getChildFile ("nested.wav");
    direct.replaceWithText ("x");
    nested.getParentDirectory().createDirectory();
    nested.replaceWithText ("x");
    const auto link = folder.child ("link.wav");
    fs::create_symlink (pathOf (direct), pathOf (link));
    // A link inside "sub" that leads back to the temporary folder, used below as a second name for
    // that folder.
    fs::create_directory_symlink (pathOf (folder.get()), pathOf (folder.child ("sub").getChildFile ("up")));

    EXPECT_TRUE (velmor::isFileInsideFolder (direct, folder.get()));
    EXPECT_FALSE (velmor::isFileInsideFolder (nested, folder.get()));
    EXPECT_FALSE (velmor::isFileInsideFolder (folder.child ("missing.wav"), folder.get()));
    // The link and its target both sit in the folder, yet the link is refused: the last piece must
    // be a file itself.
    EXPECT_FALSE (velmor::isFileInsideFolder (link, folder.get()));

    // The folder named through a link: the file still lies directly in it.
    const auto throughLink = folder.child ("sub").getChildFile ("up");
    EXPECT_TRUE (velmor::isFileInsideFolder (throughLink.getChildFile ("direct.wav"), throughLink));
}

TEST (FileSafety, BoundedReadsRefuseWhatIsTooLargeOrMissing)
{
    velmor::test::TemporaryFolder folder;
    const auto file = folder.child ("data.bin");
    file.replaceWithText ("0123456789");
    // Known content beforehand shows that a refused read leaves the caller's block as it was.
    juce::MemoryBlock bytes ("kept", 4);

    EXPECT_EQ (velmor::readFileBounded (file, 9, bytes), velmor::BoundedReadResult::tooLarge);
    EXPECT_EQ (bytes, juce::MemoryBlock ("kept", 4));
    EXPECT_EQ (velmor::readFileBounded (folder.child ("none"), 100, bytes), velmor::BoundedReadResult::missing);
    // A folder given in place of a file counts as missing.
    EXPECT_EQ (velmor::readFileBounded (folder.get(), 100, bytes), velmor::BoundedReadResult::missing);

    // The limit is inclusive: ten bytes pass with a limit of 10 and failed above with 9.
    ASSERT_EQ (velmor::readFileBounded (file, 10, bytes), velmor::BoundedReadResult::ok);
    EXPECT_EQ (bytes.toString(), "0123456789");
}

TEST (FileSafety, ListingsFollowLinksButEndAtCyclesAndLimits)
{
    velmor::test::TemporaryFolder folder;
    const auto a = folder.child ("a");
    a.getChildFile ("b").createDirectory();
    a.getChildFile ("one.wav").replaceWithText ("1");
    a.getChildFile ("b").getChildFile ("two.wav").replaceWithText ("2");
    a.getChildFile ("b").getChildFile ("skip.txt").replaceWithText ("-");
    fs::create_directory_symlink (pathOf (a), pathOf (a.getChildFile ("b").getChildFile ("loop")));
    // The two links name each other, so neither leads to a file, although both names match
    // "*.wav".
    fs::create_symlink (pathOf (a.getChildFile ("x.wav")), pathOf (a.getChildFile ("y.wav")));
    fs::create_symlink (pathOf (a.getChildFile ("y.wav")), pathOf (a.getChildFile ("x.wav")));

    const auto all = velmor::listFilesFollowingLinks (a, "*.wav", true);
    ASSERT_EQ (all.size(), 2);
    EXPECT_EQ (all[0].getFileName(), "one.wav");
    EXPECT_EQ (all[1].getFileName(), "two.wav");

    EXPECT_EQ (velmor::listFilesFollowingLinks (a, "*.wav", false).size(), 1);
    // With a depth limit of 0 the folder itself is still listed, which leaves one.wav but not
    // b/two.wav.
    EXPECT_EQ (velmor::listFilesFollowingLinks (a, "*.wav", true, { 0, 1000 }).size(), 1);
    // The second limit does not count matches: two files match, yet with a limit of 2 at most one
    // may come back.
    EXPECT_LE (velmor::listFilesFollowingLinks (a, "*.wav", true, { 16, 2 }).size(), 1);

    // A deep chain of folders stops at the depth limit.
    auto deep = folder.child ("deep");
    // Puts bottom.wav thirty folders below "deep", beyond the default depth limit that the call
    // below relies on.
    for (int level = 0; level < 30; ++level)
        deep = deep.getChildFile ("d");
    deep.createDirectory();
    deep.getChildFile ("bottom.wav").replaceWithText ("x");
    EXPECT_TRUE (velmor::listFilesFollowingLinks (folder.child ("deep"), "*.wav", true).isEmpty());
}

TEST (FileSafety, RenamesNeverReplaceWhatExists)
{
    velmor::test::TemporaryFolder folder;
    const auto source = folder.child ("staging");
    const auto target = folder.child ("published");
    // Creating the file also creates the "staging" folder around it.
    source.getChildFile ("new.txt").create();
    target.createDirectory();

    EXPECT_FALSE (velmor::renameWithoutReplacing (source, target)) << "not even an empty folder is replaced";
    EXPECT_TRUE (source.getChildFile ("new.txt").existsAsFile());

    target.deleteRecursively();
    EXPECT_TRUE (velmor::renameWithoutReplacing (source, target));
    EXPECT_TRUE (target.getChildFile ("new.txt").existsAsFile());
    EXPECT_FALSE (source.exists());
}

} // namespace

namespace
{

TEST (WrittenFileRollback, DeletesOnlyFilesThatStillHoldWhatWasWritten)
{
    velmor::test::TemporaryFolder folder;
    const auto unchanged = folder.child ("unchanged.wav");
    const auto edited = folder.child ("edited.wav");
    const auto link = folder.child ("link.wav");
    const auto linkTarget = folder.child ("target.wav");
    unchanged.replaceWithText ("written");
    edited.replaceWithText ("written");
    linkTarget.replaceWithText ("written");
    fs::create_symlink (pathOf (linkTarget), pathOf (link));
    // The digest of the seven bytes that all three files held at first; "edited" is changed
    // afterwards and so no longer matches it.
    const auto digest = velmor::sha256Hex (juce::MemoryBlock ("written", 7));
    edited.replaceWithText ("changed by the user");

    // The list also names a file that is already gone, which must be tolerated.
    velmor::deleteUnchangedWrittenFiles (
        { { unchanged, digest }, { edited, digest }, { folder.child ("gone.wav"), digest }, { link, digest } });

    EXPECT_FALSE (unchanged.exists());
    EXPECT_EQ (edited.loadFileAsString(), "changed by the user");
    // The target holds bytes that match the digest, so comparing content through the link would
    // not have protected it.
    EXPECT_TRUE (linkTarget.existsAsFile()) << "a link is never followed to delete";
}

} // namespace
