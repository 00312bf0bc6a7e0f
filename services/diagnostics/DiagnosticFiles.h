#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace velmor::services::diagnostics
{

/** File naming, listing and pruning of the Diagnostics folder.

    Every service instance names its files after one base name
    "YYYYMMDD-HHMMSS-<pid>-<8 hex>": "<base>.log" (the event log),
    "<base>.running" (a marker holding the process id while the process runs)
    and "<base>.crash.txt" (crash notes). Only logs and crash notes with such a
    base name count as diagnostic files; everything else in the folder is left
    alone. Called on the thread that builds the service and on the diagnostics
    thread. */

inline constexpr const char* logSuffix = ".log";
inline constexpr const char* runningSuffix = ".running";
inline constexpr const char* crashSuffix = ".crash.txt";

/** Keeps the newest files of ended processes; older ones are deleted. */
inline constexpr int prunedLogsKept = 24;

/** True for "<base>.log" and "<base>.crash.txt" whose base name has the four dash-separated parts above. */
bool isDiagnosticFileName (const juce::String& fileName);

/** A new base name for this process: local time, process id and the start of a new random UUID. */
juce::String makeDiagnosticBaseName (juce::Time localTime, int processId);

/** The base name of a log or crash note, that is its name without ".log" or ".crash.txt". */
juce::String diagnosticBaseNameOf (const juce::String& fileName);

struct DiagnosticFileEntry
{
    juce::File file;
    juce::Time modified;
};

/** The diagnostic files directly in the folder, newest first (ties by name, newest name first). */
std::vector<DiagnosticFileEntry> listDiagnosticFiles (const juce::File& folder);

/** Whether the process with that id still runs; an id it cannot ask about counts as running. */
using ProcessRunningCheck = std::function<bool (int processId)>;

/** The check the service uses: asks the system whether the process exists. */
bool isProcessRunning (int processId);

/** Reads the process id of a ".running" marker; 0 when it is missing, too long or not a number. */
int readMarkerProcessId (const juce::File& marker);

/** Deletes, with their markers, the files of ended processes beyond the newest prunedLogsKept.
    Files whose marker names a running process are neither counted nor deleted. Returns the number deleted. */
int pruneOldLogs (const juce::File& folder, const ProcessRunningCheck& isRunning = isProcessRunning);

} // namespace velmor::services::diagnostics
