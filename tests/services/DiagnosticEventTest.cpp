/*
 * Checks the path of a diagnostic event from its kind and values to a line of text, through the
 * bounded queue and into a log file. The queue test fills the queue past its limit, takes the
 * batch, formats it together with the dropped count and reads it back from disk. Report requests
 * wait in the same queue class under a smaller limit of their own.
 */
#include "services/diagnostics/DiagnosticEvent.h"
#include "services/diagnostics/DiagnosticLog.h"
#include "services/diagnostics/DiagnosticWorkQueue.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{

using namespace velmor::services::diagnostics;

TEST (DiagnosticEvent, EveryKindHasItsLogWord)
{
    // Pins the numeric value of each kind to its word, so reordering the enum fails here. Numbers
    // just outside the range, 13 and -1, must give "unknown".
    const std::vector<std::pair<int, std::string>> expected {
        { 0, "instance_created" }, { 1, "instance_closed" },  { 2, "prepared" },
        { 3, "released" },         { 4, "state_saved" },      { 5, "state_loaded" },
        { 6, "state_rejected" },   { 7, "sound_state_applied" }, { 8, "preset_saved" },
        { 9, "editor_opened" },    { 10, "editor_closed" },   { 11, "effect_added" },
        { 12, "effect_removed" },  { 13, "unknown" },         { -1, "unknown" },
    };

    for (const auto& [number, word] : expected)
        EXPECT_EQ (eventKindName (static_cast<EventKind> (number)), word) << "kind " << number;
}

struct LineCase
{
    const char* label;
    DiagnosticEvent event;
    const char* line;
};

std::ostream& operator<< (std::ostream& out, const LineCase& c)
{
    return out << c.label;
}

class DiagnosticEventLine : public ::testing::TestWithParam<LineCase>
{
};

TEST_P (DiagnosticEventLine, PrintsBothValuesWithTwoDecimals)
{
    EXPECT_EQ (formatEventLine (GetParam().event), juce::String (GetParam().line));
}

// Shows the number format at its edges: 1234.567 rounds up to 1234.57, 0.004 drops to 0.00, a
// billion is printed without an exponent, and the instance number reaches the largest 32-bit int.
INSTANTIATE_TEST_SUITE_P (
    Values, DiagnosticEventLine,
    ::testing::Values (
        LineCase { "wholeSampleRate", { EventKind::prepared, 3, 44100.0, 256.0, 1700000000123 },
                   "1700000000123 instance=3 event=prepared a=44100.00 b=256.00\n" },
        LineCase { "zeros", { EventKind::instanceCreated, 1, 0.0, 0.0, 5 }, "5 instance=1 event=instance_created a=0.00 b=0.00\n" },
        LineCase { "rounded", { EventKind::stateLoaded, 12, 1234.567, 0.004, 7 }, "7 instance=12 event=state_loaded a=1234.57 b=0.00\n" },
        LineCase { "negative", { EventKind::effectAdded, 2, -1.5, 56.0, 9 }, "9 instance=2 event=effect_added a=-1.50 b=56.00\n" },
        LineCase { "large", { EventKind::stateSaved, 2147483647, 1.0e9, 0.0, 9 },
                   "9 instance=2147483647 event=state_saved a=1000000000.00 b=0.00\n" }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (DiagnosticEventBatch, IsEmptyWithNothingToSay)
{
    // With no events and no drops there is nothing to write, while drops alone still produce their
    // line.
    EXPECT_TRUE (formatEventBatch ({}, 0).isEmpty());
    EXPECT_EQ (formatEventBatch ({}, 3), "queue_dropped=3\n");
}

TEST (DiagnosticWorkQueue, TwoHundredFiftySeventhEventIsCountedAsDropped)
{
    DiagnosticWorkQueue queue;
    int stored = 0;

    // The value a and the time both carry the index, so order and loss can be traced: indices 0 to
    // 255 are stored and 256 is refused.
    for (int i = 0; i < 257; ++i)
        stored += queue.pushEvent ({ EventKind::prepared, 1, static_cast<double> (i), 0.0, 1000 + i }) ? 1 : 0;

    EXPECT_EQ (stored, 256);

    auto taken = queue.takeEvents();
    ASSERT_EQ (taken.events.size(), 256u);
    EXPECT_EQ (taken.droppedEvents, 1);
    EXPECT_EQ (taken.events.front().a, 0.0);
    EXPECT_EQ (taken.events.back().a, 255.0) << "events keep their order and the last one is the one refused";

    const auto again = queue.takeEvents();
    EXPECT_TRUE (again.events.empty());
    EXPECT_EQ (again.droppedEvents, 0) << "the dropped count starts again after each batch";

    // The batch as the log holds it: 256 event lines and then the dropped count.
    velmor::test::TemporaryFolder folder;
    DiagnosticLog log (folder.child ("batch.log"));
    ASSERT_EQ (log.appendBatch (formatEventBatch (taken.events, taken.droppedEvents)), DiagnosticLog::AppendResult::written);

    juce::StringArray lines;
    // Splits at the line feed alone, so each line keeps its carriage return. The file therefore
    // holds CRLF endings although the formatted lines end in a plain line feed.
    lines.addTokens (folder.child ("batch.log").loadFileAsString(), "\n", "");
    // Drops the empty piece after the last line end, leaving 256 event lines and one count line,
    // 257 in all.
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 257);
    EXPECT_EQ (lines[0], "1000 instance=1 event=prepared a=0.00 b=0.00\r");
    EXPECT_EQ (lines[255], "1255 instance=1 event=prepared a=255.00 b=0.00\r");
    EXPECT_EQ (lines[256], "queue_dropped=1\r");
}

TEST (DiagnosticWorkQueue, AThirdPendingReportIsRefused)
{
    DiagnosticWorkQueue queue;
    EXPECT_TRUE (queue.pushReportRequest ({ juce::File(), "one", nullptr }));
    EXPECT_TRUE (queue.pushReportRequest ({ juce::File(), "two", nullptr }));
    // The two waiting requests are kept and the newcomer is turned away; taking the requests
    // empties both places at once.
    EXPECT_FALSE (queue.pushReportRequest ({ juce::File(), "three", nullptr }));

    const auto taken = queue.takeReportRequests();
    ASSERT_EQ (taken.size(), 2u);
    EXPECT_EQ (taken[0].text, "one");
    EXPECT_TRUE (queue.pushReportRequest ({ juce::File(), "four", nullptr })) << "room again once taken";
}

} // namespace
