#include "services/distribution/UpdateSettings.h"

#include "presets/factory/FileSafety.h"
#include "presets/factory/OutsideJson.h"

namespace velmor::services::distribution
{

namespace
{
/** The hours a reminder lasts, written so that later builds know the file's reminders are short. */
constexpr int reminderHours = 24;
constexpr int jsonDecimalPlaces = 15;
constexpr const char* lineEnd = "\r\n";

juce::int64 integerOr (const juce::var& value, juce::int64 fallback)
{
    return value.isInt() || value.isInt64() ? (juce::int64) value : fallback;
}

juce::String textOr (const juce::var& value, const juce::String& fallback)
{
    return value.isString() ? value.toString() : fallback;
}

juce::int64 limitReminder (juce::int64 remindUntil, juce::int64 nowMs, bool writtenWithHours)
{
    remindUntil = juce::jlimit (juce::int64 (0), nowMs + longestReminderMs, remindUntil);

    if (!writtenWithHours && remindUntil > nowMs + reminderLengthMs)
    {
        remindUntil -= legacyReminderExcessMs;
        remindUntil = remindUntil > 0 ? remindUntil : 0;
    }

    return remindUntil;
}
} // namespace

bool readUpdateSettings (const juce::File& file,
                         juce::int64 nowMs,
                         const juce::String& offerVersion,
                         UpdateSettings& settings)
{
    juce::MemoryBlock bytes;

    if (readFileBounded (file, maximumSettingsBytes, bytes) != BoundedReadResult::ok)
        return false;

    juce::var parsed;

    // An array counts as an object to var; only a DynamicObject is a JSON object.
    const auto* object = velmor::parseOutsideJson (bytes, parsed).wasOk() ? parsed.getDynamicObject() : nullptr;

    if (object == nullptr)
        return false;

    UpdateSettings read;

    const auto& automatic = object->getProperty ("automatic");
    read.automatic = automatic.isBool() ? (bool) automatic : true;

    read.lastCheck = integerOr (object->getProperty ("lastCheck"), 0);
    if (read.lastCheck > nowMs)
        read.lastCheck = 0;

    read.skippedVersion = textOr (object->getProperty ("skippedVersion"), {});
    read.remindUntil = limitReminder (
        integerOr (object->getProperty ("remindUntil"), 0), nowMs, object->hasProperty ("reminderHours"));
    read.noticeVersion = textOr (object->getProperty ("noticeVersion"), {});
    read.reminderVersion = textOr (object->getProperty ("reminderVersion"), offerVersion);

    settings = read;
    return true;
}

juce::String formatUpdateSettings (const UpdateSettings& settings)
{
    // DynamicObject keeps properties in the order they were set: the file's key order.
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("automatic", settings.automatic);
    object->setProperty ("lastCheck", settings.lastCheck);
    object->setProperty ("skippedVersion", settings.skippedVersion);
    object->setProperty ("remindUntil", settings.remindUntil);
    object->setProperty ("noticeVersion", settings.noticeVersion);
    object->setProperty ("reminderVersion", settings.reminderVersion);
    object->setProperty ("reminderHours", reminderHours);

    const auto text = juce::JSON::toString (juce::var (object.release()), false, jsonDecimalPlaces);

    // Whatever line end the JSON writer uses, the file has CR LF.
    return text.replace ("\r\n", "\n").replace ("\n", lineEnd);
}

bool writeUpdateSettings (const juce::File& file, const UpdateSettings& settings)
{
    if (!file.getParentDirectory().createDirectory().wasOk())
        return false;

    // replaceWithText writes a temporary file beside the target and renames it over the target.
    return file.replaceWithText (formatUpdateSettings (settings), false, false, nullptr);
}

} // namespace velmor::services::distribution
