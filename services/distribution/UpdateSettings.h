#pragma once

#include <juce_core/juce_core.h>

namespace velmor::services::distribution
{

/** The user's update choices, shared by every process of the user through `settings.json` in the
    Updates folder. Plain value; the service guards it with its locks. */
struct UpdateSettings
{
    bool automatic = true;
    /** When the last check started, ms since 1970. */
    juce::int64 lastCheck = 0;
    juce::String skippedVersion;
    /** Until when a reminded version's notice stays quiet, ms since 1970. */
    juce::int64 remindUntil = 0;
    /** The version whose notice was last shown. */
    juce::String noticeVersion;
    /** The version remindUntil applies to. */
    juce::String reminderVersion;
};

/** A settings file larger than this is not read at all. */
inline constexpr juce::int64 maximumSettingsBytes = 8192;
/** Reminders last one day; no stored reminder reaches further than a week ahead. */
inline constexpr juce::int64 reminderLengthMs = 86400000;
inline constexpr juce::int64 longestReminderMs = 7 * reminderLengthMs;
/** Reminders of builds that wrote no "reminderHours" lasted 7 days; they are shortened by 6. */
inline constexpr juce::int64 legacyReminderExcessMs = 6 * reminderLengthMs;

/** Reads `settings.json` into `settings`. A file that is missing, larger than maximumSettingsBytes,
    unreadable or not a JSON object is not read at all and false is returned: `settings` stays as
    it was. Otherwise every key replaces its value (a key absent or of another type gives its
    default; "reminderVersion" defaults to `offerVersion`), then the time rules apply: a lastCheck
    later than `nowMs` reads as 0; a remindUntil below 0 reads as 0 and one beyond a week ahead as
    a week ahead; in a file without "reminderHours" (written by a build whose reminders lasted a
    week) a reminder more than a day ahead is moved 6 days earlier, to 0 when that leaves it at or
    below 0. */
bool readUpdateSettings (const juce::File& file,
                         juce::int64 nowMs,
                         const juce::String& offerVersion,
                         UpdateSettings& settings);

/** The file's text: the seven keys in their fixed order ("reminderHours" always 24), multi-line
    JSON with CR LF line ends. */
juce::String formatUpdateSettings (const UpdateSettings& settings);

/** Replaces `settings.json` whole (through a temporary file in its folder), creating the folder. */
bool writeUpdateSettings (const juce::File& file, const UpdateSettings& settings);

} // namespace velmor::services::distribution
