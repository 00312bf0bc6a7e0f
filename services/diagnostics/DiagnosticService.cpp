/*
 * Runs the diagnostics of one service instance: callers queue events and report requests, and a
 * worker thread writes them to files. Construction goes in a fixed order, from folder to marker,
 * pruning, crash handler and thread, and stops early when the folder or marker fails, which leaves
 * an object that accepts nothing. The started flag guards the queue, and fileLock covers work on
 * the log and the reports. Destruction lets the worker finish before it removes the crash handler
 * and the marker.
 */
#include "services/diagnostics/DiagnosticService.h"

#include "services/diagnostics/DiagnosticFiles.h"
#include "services/diagnostics/PerUserFolder.h"
#include "services/diagnostics/ProgramVersion.h"
#include "services/diagnostics/SharedServiceSlot.h"
#include "services/diagnostics/SupportReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <unistd.h>

namespace velmor::services::diagnostics
{

namespace
{
    PerUserFolder& sharedFolder()
    {
        // Created on first use, so getDefaultFolder and setSharedFolderForTesting work on the same
        // object whichever is called first.
        static PerUserFolder folder ("Diagnostics");
        return folder;
    }
} // namespace

DiagnosticService::DiagnosticService (const juce::File& diagnosticsFolder)
    : juce::Thread (threadName),
      folder (diagnosticsFolder)
{
    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
        return; // inert: no files, no crash handler, no thread

    if (! prepareFiles())
        return;

    pruneOldLogs (folder);
    crashHandler = installCrashNoteHandler (crashFile);
    // Stays false when the thread cannot start, so nothing is queued that no worker would take.
    started.store (startThread (juce::Thread::Priority::normal));
}

DiagnosticService::~DiagnosticService()
{
    if (isThreadRunning())
    {
        signalThreadShouldExit();
        notify();

        // Never kill the worker: it may be inside a file write. It ends after its last pass.
        if (! waitForThreadToExit (stopTimeoutMs))
            waitForThreadToExit (-1);
    }

    // Comes before the crash file is checked below, so that no new note is started in a file about
    // to be deleted as empty.
    removeCrashNoteHandler (crashHandler);

    // Still the default File when the constructor stopped at the folder, before any names were
    // made.
    if (runningFile != juce::File())
        runningFile.deleteFile();

    // The file is created at installation, so an empty one means that no note was written. One
    // with notes is kept.
    if (crashFile.existsAsFile() && crashFile.getSize() == 0)
        crashFile.deleteFile();
}

std::shared_ptr<DiagnosticService> DiagnosticService::getSharedInstance()
{
    static SharedServiceSlot<DiagnosticService> slot;
    return slot.getOrCreate ([] { return std::make_shared<DiagnosticService> (getDefaultFolder()); });
}

juce::File DiagnosticService::getDefaultFolder()
{
    return sharedFolder().get();
}

void DiagnosticService::setSharedFolderForTesting (const juce::File& folderToUse)
{
    sharedFolder().setForTesting (folderToUse);
}

bool DiagnosticService::prepareFiles()
{
    const auto processId = static_cast<int> (::getpid());
    const auto baseName = makeDiagnosticBaseName (juce::Time::getCurrentTime(), processId);

    logFile = folder.getChildFile (baseName + logSuffix);
    runningFile = folder.getChildFile (baseName + runningSuffix);
    crashFile = folder.getChildFile (baseName + crashSuffix);

    // The marker exists before pruning, so this process's own files are never taken for those of an ended one.
    return runningFile.replaceWithText (juce::String (processId), false, false, nullptr);
}

int DiagnosticService::noteInstanceCreated()
{
    // fetch_add returns the value before the increment, so concurrent callers get different
    // numbers, even when the service is inert and the event is dropped.
    const auto instance = instanceCounter.fetch_add (1);
    recordEvent (EventKind::instanceCreated, instance);
    return instance;
}

void DiagnosticService::recordEvent (EventKind kind, int instance, double a, double b)
{
    if (! started.load())
        return;

    // The time is taken here, on the calling thread, so the log shows when the event was queued
    // and not when it was written.
    if (pending.pushEvent ({ kind, instance, a, b, juce::Time::currentTimeMillis() }))
        notify();
}

bool DiagnosticService::requestSupportReport (const juce::File& target, const juce::String& systemText,
                                              std::function<void (bool)> onDone)
{
    // Without a worker the request could never be served, so it is refused at once and onDone is
    // not called.
    if (! started.load())
        return false;

    if (! pending.pushReportRequest ({ target, systemText, std::move (onDone) }))
        return false;

    notify();
    return true;
}

juce::String DiagnosticService::makeLogHeader()
{
    return juce::String ("Velmora local diagnostic log\nversion=") + programVersion + "\nos="
           + juce::SystemStats::getOperatingSystemName() + "\nhost=" + juce::PluginHostType().getHostDescription()
           + "\nNo audio, MIDI, project data or automatic upload.\n";
}

void DiagnosticService::run()
{
    writeLogHeader();

    for (;;)
    {
        // Read before the pass, so that the pass after the request to stop writes everything queued until then.
        const auto exiting = threadShouldExit();
        // Events go first, so those taken in this pass are in the log before a report of the same
        // pass is written.
        writeQueuedEvents();
        writeRequestedReports();

        if (exiting)
            break;

        // Ends early on notify, so new work need not wait for the full interval.
        wait (workerWaitMs);
    }
}

void DiagnosticService::writeLogHeader()
{
    const juce::ScopedLock guard (fileLock);
    // The log object is created here, on the worker, before the first pass of the loop.
    log.emplace (logFile);
    log->replaceWith (makeLogHeader());
}

void DiagnosticService::writeQueuedEvents()
{
    const auto taken = pending.takeEvents();
    const auto batch = formatEventBatch (taken.events, taken.droppedEvents);

    // Idle passes end here, without taking the lock or opening the file.
    if (batch.isEmpty())
        return;

    const juce::ScopedLock guard (fileLock);

    if (log.has_value())
        log->appendBatch (batch);
}

void DiagnosticService::writeRequestedReports()
{
    for (auto& request : pending.takeReportRequests())
    {
        bool written = false;

        {
            // Held for one report at a time, so the log does not change while that report is
            // written.
            const juce::ScopedLock guard (fileLock);
            written = writeSupportReport (folder, request.target, request.text);
        }

        // Runs on the diagnostics thread after the lock is released, so a slow callback delays
        // later writes but does not hold fileLock.
        if (request.onDone != nullptr)
            request.onDone (written);
    }
}

} // namespace velmor::services::diagnostics
