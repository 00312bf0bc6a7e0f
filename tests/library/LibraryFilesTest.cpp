/*
 * Checks that moving and copying refuse a target that already exists, return false and leave its
 * content alone. Each test works in its own temporary folder.
 */
#include "library/LibraryFiles.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{

TEST (LibraryFiles, MoveNeverReplacesAnExistingFile)
{
    velmor::test::TemporaryFolder folder;
    const auto source = folder.child ("source.wav");
    const auto target = folder.child ("target.wav");
    source.replaceWithText ("new");
    target.replaceWithText ("old");

    EXPECT_FALSE (velmor::moveFileWithoutReplacing (source, target));
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (source.loadFileAsString(), "new");

    // With the target gone the same call has to succeed, which shows that the existing file caused
    // the refusal above.
    target.deleteFile();
    EXPECT_TRUE (velmor::moveFileWithoutReplacing (source, target));
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_FALSE (source.exists());
}

TEST (LibraryFiles, CopyLeavesNoTemporaryFileBehind)
{
    velmor::test::TemporaryFolder folder;
    const auto source = folder.child ("a.wav");
    source.replaceWithText ("data");
    const auto taken = folder.child ("b.wav");
    taken.replaceWithText ("keep");

    EXPECT_FALSE (velmor::copyFileWithoutReplacing (source, taken));
    EXPECT_EQ (taken.loadFileAsString(), "keep");
    EXPECT_TRUE (velmor::copyFileWithoutReplacing (source, folder.child ("c.wav")));
    EXPECT_EQ (folder.child ("c.wav").loadFileAsString(), "data");

    // Counts a.wav, b.wav and c.wav after one refused and one successful copy, so a leftover from
    // either would raise the count.
    const auto all = folder.get().findChildFiles (juce::File::findFiles, false, "*");
    EXPECT_EQ (all.size(), 3);
}

} // namespace
