/*
 * Checks the rules for diagnostic files on disk: which names count, how markers tie a file to a
 * process, and which files pruning removes. The pruning tests build a temporary folder through
 * addFile, which sets a chosen age and may add a ".running" marker with a process id. A process
 * that has really ended supplies the stale id, and the test's own process the live one. Pruning
 * then has to spare running processes and foreign files and keep the newest 24 of the rest.
 */
#include "services/diagnostics/DiagnosticFiles.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace velmor::services::diagnostics;

struct NameCase
{
    const char* name;
    bool isDiagnostic;
};

std::ostream& operator<< (std::ostream& out, const NameCase& c)
{
    return out << c.name;
}

class DiagnosticFileName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (DiagnosticFileName, FollowsTheNamingRule)
{
    EXPECT_EQ (isDiagnosticFileName (GetParam().name), GetParam().isDiagnostic) << GetParam().name;
}

// Read together, the rows demand an eight-digit date, a six-digit time, a decimal process id that
// is not empty, eight hex digits in either case, and one of two suffixes with nothing before or
// after. A ".running" marker is not itself a diagnostic file.
INSTANTIATE_TEST_SUITE_P (
    Names, DiagnosticFileName,
    ::testing::Values (NameCase { "20261221-020304-1234-0a1b2c3d.log", true },
                       NameCase { "20261221-020304-1234-0a1b2c3d.crash.txt", true },
                       NameCase { "20261221-020304-7-ABCDEF01.log", true },
                       NameCase { "20261221-020304-1234-0a1b2c3d.running", false },
                       NameCase { "20261221-020304-1234-0a1b2c3d.txt", false },
                       NameCase { "2026122-020304-1234-0a1b2c3d.log", false },
                       NameCase { "20261221-02030-1234-0a1b2c3d.log", false },
                       NameCase { "20261221-020304--0a1b2c3d.log", false },
                       NameCase { "20261221-020304-12a4-0a1b2c3d.log", false },
                       NameCase { "20261221-020304-1234-0a1b2c3.log", false },
                       NameCase { "20261221-020304-1234-0a1b2c3g.log", false },
                       NameCase { "20261221-020304-1234-0a1b2c3d-extra.log", false },
                       NameCase { "x20261221-020304-1234-0a1b2c3d.log", false },
                       NameCase { ".log", false },
                       NameCase { "notes.log", false }));

TEST (DiagnosticFileName, NewBaseNamesFollowTheRule)
{
    // Months count from 0 in juce::Time, so 11 is December and the date part reads 20261221.
    const juce::Time localTime (2026, 11, 21, 2, 3, 4, 0, true);
    const auto first = makeDiagnosticBaseName (localTime, 4321);
    const auto second = makeDiagnosticBaseName (localTime, 4321);

    EXPECT_TRUE (first.startsWith ("20261221-020304-4321-")) << first;
    // The 8 stands for the hex digits that follow the process id.
    EXPECT_EQ (first.length(), juce::String ("20261221-020304-4321-").length() + 8);
    EXPECT_TRUE (isDiagnosticFileName (first + logSuffix));
    EXPECT_TRUE (isDiagnosticFileName (first + crashSuffix));
    EXPECT_EQ (first.toLowerCase(), first);
    // Both names share the same time and process id, so the hex part alone has to tell them apart.
    EXPECT_NE (first, second) << "each service instance gets its own name";
    EXPECT_EQ (diagnosticBaseNameOf (first + crashSuffix), first);
}

// The id of a process that has ended: a child that exits at once and has been waited for.
int endedProcessId()
{
    // Waiting matters here: until its parent collects it, an ended child stays in the process
    // table as a zombie and its id is still taken.
    const auto child = ::fork();

    if (child == 0)
        ::_exit (0);

    int status = 0;
    ::waitpid (child, &status, 0);
    return static_cast<int> (child);
}

TEST (DiagnosticProcessCheck, TellsRunningFromEndedProcesses)
{
    EXPECT_TRUE (isProcessRunning (static_cast<int> (::getpid())));
    EXPECT_FALSE (isProcessRunning (endedProcessId()));
    // Zero and negative numbers do not name a single process; POSIX kill, for example, reads them
    // as process groups.
    EXPECT_FALSE (isProcessRunning (0));
    EXPECT_FALSE (isProcessRunning (-5));
}

TEST (DiagnosticProcessCheck, ReadsOnlyPlainProcessIdsFromMarkers)
{
    velmor::test::TemporaryFolder folder;
    const auto marker = folder.child ("m.running");
    // Zero stands for "no usable id". A line feed at the end is accepted, while a sign, letters or
    // a number beyond the 32-bit range are not; the 40 digits would overflow even 64 bits.
    const std::vector<std::pair<juce::String, int>> cases {
        { "1234", 1234 }, { "1234\n", 1234 }, { "", 0 }, { "abc", 0 }, { "-3", 0 }, { "99999999999", 0 },
        { juce::String::repeatedString ("1", 40), 0 },
    };

    for (const auto& [text, expected] : cases)
    {
        // The null line ending makes JUCE write the text unchanged, so the "1234\n" case reaches
        // the file with its bare line feed.
        marker.replaceWithText (text, false, false, nullptr);
        EXPECT_EQ (readMarkerProcessId (marker), expected) << "marker \"" << text << "\"";
    }

    EXPECT_EQ (readMarkerProcessId (folder.child ("missing.running")), 0);
}

class DiagnosticPruning : public ::testing::Test
{
protected:
    // A diagnostic file with the given age; marker: none, or a process id written into "<base>.running".
    juce::File addFile (int ageMinutes, const char* suffix, std::optional<int> markerProcessId)
    {
        // The counter, written as eight hex digits, makes each name unique within a test and keeps
        // it valid under the naming rule. Files without a marker get process id 0 in their name.
        const auto base = "20260101-000000-" + juce::String (markerProcessId.value_or (0)) + "-"
                          + juce::String::toHexString (++counter).paddedLeft ('0', 8);
        const auto file = folder.child (base + suffix);
        file.replaceWithText ("content");
        // Has to follow the write, which would otherwise set the modification time back to the
        // present.
        file.setLastModificationTime (now - juce::RelativeTime::minutes (ageMinutes));

        if (markerProcessId.has_value())
            folder.child (base + runningSuffix).replaceWithText (juce::String (*markerProcessId));

        return file;
    }

    velmor::test::TemporaryFolder folder;
    // Taken once per test, so all ages are measured from the same moment and their order cannot
    // shift while files are being created.
    juce::Time now = juce::Time::getCurrentTime();
    int counter = 0;
    const int ownProcess = static_cast<int> (::getpid());
    const int endedProcess = endedProcessId();
};

TEST_F (DiagnosticPruning, KeepsTheNewestTwentyFourOfEndedProcesses)
{
    // 30 files of ended processes, newest first by age: logs and crash notes, some without a marker,
    // some whose marker names an ended process.
    std::vector<juce::File> ended;

    for (int i = 0; i < 30; ++i)
    {
        // Suffix and marker follow different cycles, so logs and crash notes both occur with and
        // without a marker. The ages run from 10 to 39 minutes.
        const auto* suffix = (i % 3 == 0) ? crashSuffix : logSuffix;
        ended.push_back (addFile (10 + i, suffix, (i % 2 == 0) ? std::optional<int> (endedProcess) : std::nullopt));
    }

    // Older than all of them but still running: neither counted nor deleted.
    const auto runningLog = addFile (1000, logSuffix, ownProcess);
    const auto runningCrash = addFile (1001, crashSuffix, ownProcess);
    const auto foreign = folder.child ("notes.log");
    foreign.replaceWithText ("not ours");
    foreign.setLastModificationTime (now - juce::RelativeTime::days (30));

    // Of the 30 ended files, 24 stay and 6 go. The two running files are the oldest of the process
    // files, so they would have been removed first had they been counted.
    EXPECT_EQ (pruneOldLogs (folder.get()), 6);

    for (size_t i = 0; i < ended.size(); ++i)
    {
        const auto marker = folder.child (diagnosticBaseNameOf (ended[i].getFileName()) + runningSuffix);
        const bool kept = i < 24;
        EXPECT_EQ (ended[i].existsAsFile(), kept) << "file " << i;

        // Files with an even index were given a marker, which must disappear together with its
        // file and stay when the file stays.
        if (i % 2 == 0)
        {
            EXPECT_EQ (marker.existsAsFile(), kept) << "marker of file " << i;
        }
    }

    EXPECT_TRUE (runningLog.existsAsFile());
    EXPECT_TRUE (runningCrash.existsAsFile());
    EXPECT_TRUE (foreign.existsAsFile());
}

TEST_F (DiagnosticPruning, AnUnreadableMarkerCountsAsEnded)
{
    std::vector<juce::File> files;

    for (int i = 0; i < 25; ++i)
        files.push_back (addFile (i, logSuffix, std::nullopt));

    // The oldest one's marker holds no process id.
    const auto oldest = addFile (100, logSuffix, ownProcess);
    // Replaces a valid marker for the running test process, so the unreadable text is all that
    // makes this file count as ended.
    folder.child (diagnosticBaseNameOf (oldest.getFileName()) + runningSuffix).replaceWithText ("garbage");

    // There are 26 files and 24 may stay. The 100-minute file and files[24] are the two oldest and
    // go, while files[23] is the last one kept.
    EXPECT_EQ (pruneOldLogs (folder.get()), 2);
    EXPECT_FALSE (oldest.existsAsFile());
    EXPECT_FALSE (files.back().existsAsFile());
    EXPECT_TRUE (files[23].existsAsFile());
}

TEST_F (DiagnosticPruning, ListsNewestFirst)
{
    // The older file is created first and has the lower counter in its name, so a listing by name
    // or creation order would fail the checks below.
    const auto older = addFile (20, logSuffix, std::nullopt);
    const auto newer = addFile (5, crashSuffix, std::nullopt);
    folder.child ("readme.txt").replaceWithText ("x");

    const auto listed = listDiagnosticFiles (folder.get());
    ASSERT_EQ (listed.size(), 2u);
    EXPECT_EQ (listed[0].file, newer);
    EXPECT_EQ (listed[1].file, older);
}

} // namespace
