/*
 * Checks DiagnosticLog's byte counting and size cap against real files in a temporary folder. The
 * cap tests fill a file to a chosen size first, open a log on it, append one batch and compare the
 * result with the size on disk. Counts are in bytes as written, so each "\n" handed to the log
 * counts as two.
 */
#include "services/diagnostics/DiagnosticLog.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{

using velmor::services::diagnostics::DiagnosticLog;
using AppendResult = DiagnosticLog::AppendResult;

constexpr juce::int64 limit = DiagnosticLog::sizeLimitBytes;
constexpr juce::int64 limitLineBytes = 25; // "Log size limit reached." and CR LF

juce::File makeFileOfSize (const juce::File& file, juce::int64 sizeBytes)
{
    juce::MemoryBlock filler (static_cast<size_t> (sizeBytes));
    filler.fillWith ('x');
    file.replaceWithData (filler.getData(), filler.getSize());
    return file;
}

// Two bytes are set aside for the CR LF that "\n" becomes on disk: 100 gives 98 letters and "\n",
// 99 characters in memory but 100 bytes in the file. The argument must be at least 2.
juce::String lineOfBytesInFile (int bytesWithCrLf)
{
    return juce::String::repeatedString ("y", bytesWithCrLf - 2) + "\n";
}

TEST (DiagnosticLog, WritesCrLfAndCountsEveryByte)
{
    velmor::test::TemporaryFolder folder;
    DiagnosticLog log (folder.child ("a.log"));

    ASSERT_TRUE (log.replaceWith ("header\nsecond\n"));
    // "header" and "second" take 6 + 2 bytes each, so 16; "line" then adds 4 + 2, giving 22.
    EXPECT_EQ (log.getBytesWritten(), 16);
    ASSERT_EQ (log.appendBatch ("line\n"), AppendResult::written);
    EXPECT_EQ (log.getBytesWritten(), 22);

    juce::MemoryBlock bytes;
    folder.child ("a.log").loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), "header\r\nsecond\r\nline\r\n");
    EXPECT_EQ (log.getBytesWritten(), folder.child ("a.log").getSize());
}

TEST (DiagnosticLog, StartsCountingFromTheExistingFile)
{
    velmor::test::TemporaryFolder folder;
    DiagnosticLog log (makeFileOfSize (folder.child ("a.log"), 1000));
    EXPECT_EQ (log.getBytesWritten(), 1000);
}

struct CapCase
{
    const char* label;
    juce::int64 startBytes;
    int batchBytes;          // as written, CR LF included
    AppendResult result;
    juce::int64 endBytes;
};

// GoogleTest prints a failing parameter through this operator, so the label appears instead of raw
// bytes.
std::ostream& operator<< (std::ostream& out, const CapCase& c)
{
    return out << c.label;
}

class DiagnosticLogCap : public ::testing::TestWithParam<CapCase>
{
};

TEST_P (DiagnosticLogCap, NeverReachesOneMebibyte)
{
    const auto& c = GetParam();
    velmor::test::TemporaryFolder folder;
    const auto file = makeFileOfSize (folder.child ("a.log"), c.startBytes);
    DiagnosticLog log (file);

    EXPECT_EQ (log.appendBatch (lineOfBytesInFile (c.batchBytes)), c.result);
    EXPECT_EQ (file.getSize(), c.endBytes);
    EXPECT_LT (file.getSize(), limit);
    EXPECT_EQ (log.getBytesWritten(), file.getSize());
}

// The file must stay below the limit, so a batch ending exactly on it is refused. The limit line
// obeys the same rule: from limit - 26 its 25 bytes end at limit - 1 and are written, from limit -
// 25 they would reach the limit and are left out.
INSTANTIATE_TEST_SUITE_P (
    Boundaries, DiagnosticLogCap,
    ::testing::Values (
        CapCase { "endsOneBelowTheLimit", limit - 101, 100, AppendResult::written, limit - 1 },
        CapCase { "wouldReachTheLimit", limit - 100, 100, AppendResult::limitReached, limit - 100 + limitLineBytes },
        CapCase { "limitLineStillFits", limit - limitLineBytes - 1, 100, AppendResult::limitReached, limit - 1 },
        CapCase { "limitLineNoLongerFits", limit - limitLineBytes, 100, AppendResult::limitReached, limit - limitLineBytes },
        CapCase { "alreadyFull", limit - 1, 2, AppendResult::limitReached, limit - 1 }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (DiagnosticLog, LineEndsCountTowardsTheLimit)
{
    // Ten empty lines are ten characters but twenty bytes in the file: counted by characters they would fit.
    velmor::test::TemporaryFolder folder;
    // Twenty bytes from here would end 5 past the limit, while ten would end 5 below it.
    const auto file = makeFileOfSize (folder.child ("a.log"), limit - 15);
    DiagnosticLog log (file);

    EXPECT_EQ (log.appendBatch (juce::String::repeatedString ("\n", 10)), AppendResult::limitReached);
    EXPECT_LT (file.getSize(), limit);
}

TEST (DiagnosticLog, StaysSilentAfterTheLimit)
{
    velmor::test::TemporaryFolder folder;
    const auto file = makeFileOfSize (folder.child ("a.log"), limit - 200);
    DiagnosticLog log (file);

    // The batch would end 100 bytes past the limit, but the 25-byte limit line fits and is
    // written.
    ASSERT_EQ (log.appendBatch (lineOfBytesInFile (300)), AppendResult::limitReached);
    const auto sizeAfterLimit = file.getSize();
    EXPECT_TRUE (file.loadFileAsString().endsWith ("Log size limit reached.\r\n"));

    EXPECT_EQ (log.appendBatch ("small\n"), AppendResult::closed);
    EXPECT_EQ (file.getSize(), sizeAfterLimit) << "even a line that would fit stays out";
}

} // namespace
