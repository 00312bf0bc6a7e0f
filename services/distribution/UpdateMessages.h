#pragma once

namespace velmor::services::distribution::messages
{

/** The status sentences of the update service that more than one of its files sets. */
inline constexpr const char* chooseCheckNow = "Choose Check now to look for an update.";
inline constexpr const char* notConfigured = "Updates are not configured in this build.";
inline constexpr const char* updateAvailable = "A verified update is available.";
inline constexpr const char* installerSaved =
    "Installer verified and saved. Choose Run installer to open it, or Show installer to find the file.";
inline constexpr const char* cancelled = "Cancelled. Your installed version has not changed.";
/** Follows the message of every failed job. */
inline constexpr const char* failureSuffix = " Your installed version is unchanged. Try again later.";

} // namespace velmor::services::distribution::messages
