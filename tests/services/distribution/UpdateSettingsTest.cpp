/*
 * Checks the format of the update settings file and the rules applied when it is read: defaults
 * for absent or wrongly typed keys, bounds on the stored times, and files that are refused whole.
 * The current time is passed to the reader, so the tests use fixed values and do not depend on the
 * clock. Most cases write raw JSON into a temporary folder and read it back, which allows contents
 * that the writer would not produce.
 */
#include "services/distribution/UpdateSettings.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{

using namespace velmor::services::distribution;

constexpr juce::int64 now = 1'800'000'000'000; // a fixed "now", ms since 1970
constexpr juce::int64 hourMs = 3600000;
constexpr juce::int64 dayMs = 24 * hourMs;

class UpdateSettingsFile : public ::testing::Test
{
protected:
    velmor::test::TemporaryFolder root;
    // Initialised from root, so it has to stay declared after it.
    juce::File file = root.child ("Updates").getChildFile ("settings.json");

    // Reads into newly made settings each time, so a key absent from the text shows its default
    // and not a value left from an earlier read. It expects the read to succeed; files that must
    // be refused call readUpdateSettings directly.
    UpdateSettings readText (const juce::String& text, const juce::String& offerVersion = {})
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        UpdateSettings settings;
        EXPECT_TRUE (readUpdateSettings (file, now, offerVersion, settings)) << text;
        return settings;
    }
};

TEST_F (UpdateSettingsFile, IsWrittenWithItsKeysInOrderAndCrLfLineEnds)
{
    UpdateSettings settings;
    settings.automatic = false;
    settings.lastCheck = now;
    settings.skippedVersion = "1.0.107";
    settings.remindUntil = now + dayMs;
    settings.noticeVersion = "1.0.108";
    settings.reminderVersion = "1.0.108";
    ASSERT_TRUE (writeUpdateSettings (file, settings));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    const char* keys[] = { "\"automatic\"",     "\"lastCheck\"",       "\"skippedVersion\"", "\"remindUntil\"",
                           "\"noticeVersion\"", "\"reminderVersion\"", "\"reminderHours\"" };
    // Starting at -1 lets the first key stand at any position. A missing key fails too, because
    // indexOf then gives -1, which is never greater than the previous position.
    int previous = -1;
    for (const auto* key : keys)
    {
        const auto at = text.indexOf (key);
        EXPECT_GT (at, previous) << key;
        previous = at;
    }

    EXPECT_TRUE (text.contains ("\"lastCheck\": 1800000000000")) << "an integer, not a float";
    EXPECT_TRUE (text.contains ("\"reminderHours\": 24"));
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line end is CR LF";
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\r'));

    UpdateSettings read;
    ASSERT_TRUE (readUpdateSettings (file, now, {}, read));
    EXPECT_FALSE (read.automatic);
    EXPECT_EQ (read.lastCheck, now);
    EXPECT_EQ (read.skippedVersion, "1.0.107");
    EXPECT_EQ (read.remindUntil, now + dayMs);
    EXPECT_EQ (read.noticeVersion, "1.0.108");
    EXPECT_EQ (read.reminderVersion, "1.0.108");
}

TEST_F (UpdateSettingsFile, AbsentKeysGiveTheirDefaults)
{
    const auto settings = readText ("{}", "1.0.107");
    EXPECT_TRUE (settings.automatic);
    EXPECT_EQ (settings.lastCheck, 0);
    EXPECT_EQ (settings.skippedVersion, "");
    EXPECT_EQ (settings.remindUntil, 0);
    EXPECT_EQ (settings.reminderVersion, "1.0.107") << "the offer's version";

    EXPECT_TRUE (readText ("{\"automatic\": \"no\", \"lastCheck\": 12.5}").automatic) << "wrong types read as absent";
    // 12.5 is a number but not an integer, so it is not rounded to 12 and counts as absent.
    EXPECT_EQ (readText ("{\"automatic\": \"no\", \"lastCheck\": 12.5}").lastCheck, 0);
}

// One row gives the two stored times, whether the file has the reminderHours key, and the times
// the reader must return. A file without that key is treated as written by an old build, whose
// reminders follow a different rule.
struct TimeRuleCase
{
    // Becomes part of the test's name, so it must be unique and use letters, digits and
    // underscores only.
    const char* name;
    juce::int64 lastCheck;
    juce::int64 remindUntil;
    bool withReminderHours;
    juce::int64 expectedLastCheck;
    juce::int64 expectedRemindUntil;
};

class UpdateSettingsTimes : public UpdateSettingsFile, public ::testing::WithParamInterface<TimeRuleCase>
{
};

TEST_P (UpdateSettingsTimes, AreBoundedWhenRead)
{
    const auto& c = GetParam();
    auto text = "{\"lastCheck\": " + juce::String (c.lastCheck) + ", \"remindUntil\": " + juce::String (c.remindUntil);
    text << (c.withReminderHours ? ", \"reminderHours\": 24}" : "}");

    const auto settings = readText (text);
    EXPECT_EQ (settings.lastCheck, c.expectedLastCheck);
    EXPECT_EQ (settings.remindUntil, c.expectedRemindUntil);
}

// With the key present a reminder is cut to at most seven days ahead. Without it, one more than a
// day ahead moves six days earlier: three days ahead becomes three days ago (3 - 6 = -3), and
// thirty days gives one, the limit of seven less six. Twelve hours ahead and times already past
// stay as they are.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    UpdateSettingsTimes,
    ::testing::Values (
        TimeRuleCase{ "pastLastCheckStays", now - hourMs, 0, true, now - hourMs, 0 },
        TimeRuleCase{ "futureLastCheckReadsZero", now + 1, 0, true, 0, 0 },
        TimeRuleCase{ "negativeReminderReadsZero", 0, -5, true, 0, 0 },
        TimeRuleCase{ "thirtyDaysReadsSeven", 0, now + 30 * dayMs, true, 0, now + 7 * dayMs },
        TimeRuleCase{ "thirtyDaysOfAnOldBuildReadsOne", 0, now + 30 * dayMs, false, 0, now + dayMs },
        TimeRuleCase{ "twelveHoursOfAnOldBuildStays", 0, now + 12 * hourMs, false, 0, now + 12 * hourMs },
        TimeRuleCase{ "threeDaysOfAnOldBuildMovesSixEarlier", 0, now + 3 * dayMs, false, 0, now - 3 * dayMs },
        TimeRuleCase{ "longPastReminderStays", 0, 3 * dayMs, false, 0, 3 * dayMs }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (UpdateSettingsFile, AnOldBuildsReminderThatWouldEndBeforeTheEpochReadsZero)
{
    // "now" so early that a reminder two days ahead, moved six days earlier, would fall below zero.
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("{\"remindUntil\": " + juce::String (3 * dayMs) + "}");
    UpdateSettings settings;
    // Here now is day 1 and the reminder day 3, two days ahead. Moving it six days earlier gives
    // day -3, which is raised to zero.
    ASSERT_TRUE (readUpdateSettings (file, dayMs, {}, settings));
    EXPECT_EQ (settings.remindUntil, 0);
}

TEST_F (UpdateSettingsFile, FilesThatCannotBeReadLeaveTheValuesInMemory)
{
    UpdateSettings kept;
    kept.automatic = false;
    kept.skippedVersion = "1.0.107";

    const auto expectKept = [&] (const char* what)
    {
        // A new copy for each file, so that values changed by one failed read cannot hide in the
        // next.
        auto settings = kept;
        EXPECT_FALSE (readUpdateSettings (file, now, {}, settings)) << what;
        EXPECT_FALSE (settings.automatic) << what;
        EXPECT_EQ (settings.skippedVersion, "1.0.107") << what;
    };

    // Has to come first, while no file has been written yet.
    expectKept ("missing");

    file.getParentDirectory().createDirectory();
    const auto padding = juce::String::repeatedString (" ", 9 * 1024);
    // Valid JSON holding the opposite of the kept values, so a read that ignored the size would be
    // noticed in both.
    file.replaceWithText ("{\"automatic\": true, \"skippedVersion\": \"\"}" + padding);
    ASSERT_GT (file.getSize(), 8192);
    expectKept ("9 KB");

    file.replaceWithText ("[true]");
    expectKept ("not an object");

    file.replaceWithText ("{\"automatic\": tru");
    expectKept ("broken JSON");
}

} // namespace
