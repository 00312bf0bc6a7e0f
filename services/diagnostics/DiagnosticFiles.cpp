/*
 * Names, recognises, lists and prunes the files of the Diagnostics folder. A file is tied to its
 * process through the base name: pruning strips the suffix, looks for the marker with the same
 * base name, reads the process id from it and asks the given check whether that process runs. Name
 * checks are strict because pruning deletes what the listing returns. The functions share no state
 * beyond the folder itself.
 */
#include "services/diagnostics/DiagnosticFiles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>

#include <sys/types.h>

namespace velmor::services::diagnostics
{

namespace
{
    constexpr int dateDigits = 8;
    constexpr int timeDigits = 6;
    constexpr int uuidPrefixDigits = 8;
    constexpr juce::int64 markerSizeLimitBytes = 32;

    bool isAllDecimal (const juce::String& part, int requiredLength)
    {
        // A required length of 0 accepts any length except empty, which suits process ids.
        if (part.isEmpty() || (requiredLength > 0 && part.length() != requiredLength))
            return false;

        return part.containsOnly ("0123456789");
    }

    bool isAllHex (const juce::String& part, int requiredLength)
    {
        return part.length() == requiredLength && part.containsOnly ("0123456789abcdefABCDEF");
    }

    bool isDiagnosticBaseName (const juce::String& baseName)
    {
        juce::StringArray parts;
        // "20250314-091502-4321-1a2b3c4d" splits into four parts of 8, 6, 4 and 8 characters and
        // passes; one more dash gives five parts and fails.
        parts.addTokens (baseName, "-", "");

        return parts.size() == 4 && isAllDecimal (parts[0], dateDigits) && isAllDecimal (parts[1], timeDigits)
               && isAllDecimal (parts[2], 0) && isAllHex (parts[3], uuidPrefixDigits);
    }

    bool belongsToEndedProcess (const juce::File& marker, const ProcessRunningCheck& isRunning)
    {
        // No marker means the process has ended, since the service deletes its marker on shutdown.
        // A marker without a usable id gives 0 below and is treated the same way.
        if (! marker.existsAsFile())
            return true;

        const auto processId = readMarkerProcessId (marker);
        return processId <= 0 || ! isRunning (processId);
    }
} // namespace

juce::String diagnosticBaseNameOf (const juce::String& fileName)
{
    if (fileName.endsWith (crashSuffix))
        return fileName.dropLastCharacters (static_cast<int> (std::strlen (crashSuffix)));

    if (fileName.endsWith (logSuffix))
        return fileName.dropLastCharacters (static_cast<int> (std::strlen (logSuffix)));

    return {};
}

bool isDiagnosticFileName (const juce::String& fileName)
{
    if (! fileName.endsWith (crashSuffix) && ! fileName.endsWith (logSuffix))
        return false;

    return isDiagnosticBaseName (diagnosticBaseNameOf (fileName));
}

juce::String makeDiagnosticBaseName (juce::Time localTime, int processId)
{
    // The random part keeps two services apart that start in the same process within the same
    // second.
    const auto uuidStart = juce::Uuid().toString().toLowerCase().substring (0, uuidPrefixDigits);
    return localTime.formatted ("%Y%m%d-%H%M%S") + "-" + juce::String (processId) + "-" + uuidStart;
}

std::vector<DiagnosticFileEntry> listDiagnosticFiles (const juce::File& folder)
{
    std::vector<DiagnosticFileEntry> entries;

    for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles,
                                                           juce::File::FollowSymlinks::yes))
    {
        const auto file = item.getFile();

        if (isDiagnosticFileName (file.getFileName()))
            entries.push_back ({ file, item.getModificationTime() });
    }

    std::sort (entries.begin(), entries.end(), [] (const DiagnosticFileEntry& x, const DiagnosticFileEntry& y) {
        // Newest first is what pruning relies on: it keeps the front of this list. The name
        // decides ties, so the order stays the same from call to call.
        if (x.modified != y.modified)
            return x.modified > y.modified;

        return x.file.getFileName() > y.file.getFileName();
    });

    return entries;
}

bool isProcessRunning (int processId)
{
    if (processId <= 0)
        return false;

    // Signal 0 only asks whether the process exists; a process of another user answers EPERM and still runs.
    if (::kill (static_cast<pid_t> (processId), 0) == 0)
        return true;

    return errno == EPERM;
}

int readMarkerProcessId (const juce::File& marker)
{
    if (! marker.existsAsFile() || marker.getSize() > markerSizeLimitBytes)
        return 0;

    const auto text = marker.loadFileAsString().trim();

    // Ten digits are enough for the largest int, 2147483647, and keep the 64-bit conversion below
    // from overflowing.
    if (! isAllDecimal (text, 0) || text.length() > 10)
        return 0;

    const auto value = text.getLargeIntValue();
    // Ten digits can still be too large for an int: 4294967295 gives 0 instead of a wrapped id.
    return value > 0 && value <= std::numeric_limits<int>::max() ? static_cast<int> (value) : 0;
}

int pruneOldLogs (const juce::File& folder, const ProcessRunningCheck& isRunning)
{
    int endedCount = 0;
    int deleted = 0;

    for (const auto& entry : listDiagnosticFiles (folder))
    {
        // Listing follows symbolic links, but pruning passes over them, so they take no place
        // among the kept files.
        if (entry.file.isSymbolicLink())
            continue;

        const auto marker = folder.getChildFile (diagnosticBaseNameOf (entry.file.getFileName()) + runningSuffix);

        if (! belongsToEndedProcess (marker, isRunning))
            continue;

        // Files are counted, not base names, so a log and its crash note use two places. The 25th
        // file of ended processes is the first to go.
        if (++endedCount <= prunedLogsKept)
            continue;

        if (entry.file.deleteFile())
            ++deleted;

        // If the other file with this base name stays, it still counts as belonging to an ended
        // process, because its marker is now missing.
        marker.deleteFile();
    }

    return deleted;
}

} // namespace velmor::services::diagnostics
