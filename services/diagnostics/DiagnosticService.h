#pragma once

#include "services/diagnostics/CrashNotes.h"
#include "services/diagnostics/DiagnosticEvent.h"
#include "services/diagnostics/DiagnosticLog.h"
#include "services/diagnostics/DiagnosticWorkQueue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace velmor::services::diagnostics
{

/** The local, never uploaded record of what the instrument did in one process.

    One service exists per process while some owner holds it (getSharedInstance);
    every processor of the process shares it and records its lifecycle events
    here. It owns three files in the Diagnostics folder, all named after one
    base name chosen at construction: the event log, a ".running" marker that
    tells later processes this one still runs, and the crash-note file that the
    crash handler appends to. At construction it prunes the logs of ended
    processes and arms the crash handler.

    Threads: recordEvent, noteInstanceCreated and requestSupportReport may be
    called from any thread except the audio thread (they take a short lock).
    All file work happens on the service's own thread "Velmora local diagnostics",
    which batches the queued events into the log at least every 250 ms. When the
    folder cannot be created the service stays inert and ignores everything. */
class DiagnosticService : private juce::Thread
{
public:
    static constexpr const char* threadName = "Velmora local diagnostics";
    static constexpr int workerWaitMs = 250;
    static constexpr int stopTimeoutMs = 3000;

    /** Builds a service whose files live in the given Diagnostics folder. */
    explicit DiagnosticService (const juce::File& diagnosticsFolder);
    ~DiagnosticService() override;

    /** The living process-wide service, or a new one for the Diagnostics folder of the per-user folder. */
    static std::shared_ptr<DiagnosticService> getSharedInstance();

    /** The Diagnostics folder of the per-user folder: `Kelvo/Velmora/Diagnostics` under the user's
        application-data folder, or the folder set by setSharedFolderForTesting. */
    static juce::File getDefaultFolder();

    /** Makes services created by getSharedInstance from now on use this folder; an empty File restores
        the per-user folder. For test programs, so that they never write into the user's own folder. */
    static void setSharedFolderForTesting (const juce::File& folder);

    /** Adds 1 to the instance counter, records "instance_created" with the number before the addition,
        and returns that number (1 for the first processor of this service). */
    int noteInstanceCreated();

    /** Queues one event stamped with the current time; refused events are counted and reported in the
        next batch. Ignored when the service is inert. */
    void recordEvent (EventKind kind, int instance, double a = 0.0, double b = 0.0);

    /** Asks the worker to write a support-report ZIP. Returns false (and never calls onDone) when the
        service is inert or two reports are already waiting; otherwise onDone is called once, on the
        diagnostics thread, with the result. */
    bool requestSupportReport (const juce::File& target, const juce::String& systemText,
                               std::function<void (bool)> onDone);

    const juce::File& getFolder() const noexcept { return folder; }
    const juce::File& getLogFile() const noexcept { return logFile; }
    const juce::File& getRunningFile() const noexcept { return runningFile; }
    const juce::File& getCrashFile() const noexcept { return crashFile; }

    /** True when the folder exists and the worker thread started. */
    bool isStarted() const noexcept { return started.load(); }

    /** True while the crash handler writes notes for this service. */
    bool isCrashHandlerArmed() const noexcept { return crashHandler.isArmed(); }

    using juce::Thread::getThreadName;

private:
    void run() override;

    bool prepareFiles();
    void writeLogHeader();
    void writeQueuedEvents();
    void writeRequestedReports();

    static juce::String makeLogHeader();

    juce::File folder, logFile, runningFile, crashFile;
    juce::CriticalSection fileLock;
    DiagnosticWorkQueue pending;
    std::optional<DiagnosticLog> log;
    CrashNoteInstallation crashHandler;
    std::atomic<bool> started { false };
    std::atomic<int> instanceCounter { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiagnosticService)
};

} // namespace velmor::services::diagnostics
