#pragma once

#include <juce_core/juce_core.h>

namespace velmor::services::diagnostics
{

/** Writes a support-report ZIP: "system.txt" with the given text, then the
    newest diagnostic files of the folder (at most 12, each 1 byte to 1 MiB,
    regular files directly in the folder, so empty crash notes never appear).
    The archive goes through a temporary file that replaces the target only
    when everything was written. Returns true on success; on failure the target
    and the folder are unchanged. Runs on the diagnostics thread. */
bool writeSupportReport (const juce::File& diagnosticsFolder, const juce::File& target, const juce::String& systemText);

/** Limits of a report. */
inline constexpr int supportReportMaxFiles = 12;
inline constexpr juce::int64 supportReportMaxFileBytes = 1048576;

} // namespace velmor::services::diagnostics
