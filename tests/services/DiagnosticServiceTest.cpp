/*
 * Runs DiagnosticService with its real thread and real files, and checks the log, the marker, the
 * crash note, pruning and the support ZIP. Tests that build a service directly give it a folder
 * inside their own temporary root, while the shared-instance tests use the static folder setting.
 * Events reach the disk on another thread, so a test either polls with waitForText or destroys the
 * service before it reads the log. Report results come through a callback, which the tests wait
 * for with an event.
 */
#include "services/diagnostics/DiagnosticFiles.h"
#include "services/diagnostics/DiagnosticService.h"
#include "services/TemporaryFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

using namespace velmor::services::diagnostics;

// Reads the bytes with no line-end conversion, so the CR LF checks see what is on disk. A file
// that does not exist yet reads as empty text, which lets waitForText poll for it.
juce::String fileBytesAsText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.toString();
}

// Waits for the diagnostics thread (it writes at least every 250 ms) until the file holds the text.
bool waitForText (const juce::File& file, const juce::String& text)
{
    // 100 tries of 30 ms give about 3 seconds, roughly twelve of the thread's 250 ms periods.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (fileBytesAsText (file).contains (text))
            return true;

        juce::Thread::sleep (30);
    }

    return false;
}

class DiagnosticServiceTest : public ::testing::Test
{
protected:
    velmor::test::TemporaryFolder root;
    // Only a path: nothing is created here, so the service has to make the folder itself unless a
    // test does so first. It is built from root and must stay declared after it.
    juce::File folder = root.child ("Diagnostics");
};

TEST_F (DiagnosticServiceTest, CreatesItsFilesAndStartsItsThread)
{
    DiagnosticService service (folder);

    ASSERT_TRUE (service.isStarted());
    EXPECT_EQ (service.getThreadName(), "Velmora local diagnostics");
    EXPECT_EQ (service.getFolder(), folder);
    EXPECT_TRUE (service.isCrashHandlerArmed());

    // The log, the marker and the crash note share one base name, which carries the process ID
    // between dashes. Only the endings differ.
    const auto base = diagnosticBaseNameOf (service.getLogFile().getFileName());
    EXPECT_TRUE (isDiagnosticFileName (service.getLogFile().getFileName()));
    EXPECT_TRUE (base.contains ("-" + juce::String (::getpid()) + "-"));
    EXPECT_EQ (service.getRunningFile().getFileName(), base + ".running");
    EXPECT_EQ (service.getCrashFile().getFileName(), base + ".crash.txt");

    EXPECT_EQ (fileBytesAsText (service.getRunningFile()), juce::String (::getpid())) << "no line end";
    EXPECT_TRUE (service.getCrashFile().existsAsFile());
    EXPECT_EQ (service.getCrashFile().getSize(), 0);
}

TEST_F (DiagnosticServiceTest, WritesTheHeaderAndEventsInOrder)
{
    // Declared outside the inner block because the files are inspected after the service has been
    // destroyed.
    juce::File log, running, crash;
    {
        DiagnosticService service (folder);
        log = service.getLogFile();
        running = service.getRunningFile();
        crash = service.getCrashFile();

        const auto first = service.noteInstanceCreated();
        const auto second = service.noteInstanceCreated();
        EXPECT_EQ (first, 1);
        EXPECT_EQ (second, 2);

        service.recordEvent (EventKind::prepared, first, 48000.0, 512.0);
        service.recordEvent (EventKind::effectAdded, second, 3.0, 27.0);
        // Without values the event is expected to be logged with a and b as 0.00.
        service.recordEvent (EventKind::instanceClosed, first);
    }

    // The last pass before the thread ends writes everything queued; the marker and the empty crash note go.
    EXPECT_FALSE (running.exists());
    EXPECT_FALSE (crash.exists());
    ASSERT_TRUE (log.existsAsFile());

    const auto text = fileBytesAsText (log);
    const auto expectedHeader = "Velmora local diagnostic log\r\nversion=" + juce::String (JucePlugin_VersionString)
                                + "\r\nos=" + juce::SystemStats::getOperatingSystemName() + "\r\nhost="
                                + juce::PluginHostType().getHostDescription()
                                + "\r\nNo audio, MIDI, project data or automatic upload.\r\n";
    EXPECT_TRUE (text.startsWith (expectedHeader)) << text;
    // With each CR LF pair removed, a "\n" can only be left over from a line that ended without
    // CR.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";

    juce::StringArray lines;
    // The separator argument is a set of characters, so CR and LF each split the text and every
    // line end leaves an empty token. Those are removed before the lines are counted.
    lines.addTokens (text.fromFirstOccurrenceOf (expectedHeader, false, false), "\r\n", "");
    lines.removeEmptyStrings();

    // Five lines from three recordEvent calls: each noteInstanceCreated call also logs an event of
    // its own.
    const std::vector<juce::String> expectedTails {
        " instance=1 event=instance_created a=0.00 b=0.00", " instance=2 event=instance_created a=0.00 b=0.00",
        " instance=1 event=prepared a=48000.00 b=512.00",  " instance=2 event=effect_added a=3.00 b=27.00",
        " instance=1 event=instance_closed a=0.00 b=0.00",
    };
    ASSERT_EQ (lines.size(), static_cast<int> (expectedTails.size())) << text;

    juce::int64 previousTime = 0;

    for (size_t i = 0; i < expectedTails.size(); ++i)
    {
        const auto& line = lines[static_cast<int> (i)];
        const auto time = line.upToFirstOccurrenceOf (" ", false, false);
        EXPECT_TRUE (time.containsOnly ("0123456789") && time.isNotEmpty()) << line;
        // Equal times are allowed, since events recorded in quick succession can carry the same
        // time stamp. Only a step backwards fails.
        EXPECT_GE (time.getLargeIntValue(), previousTime);
        previousTime = time.getLargeIntValue();
        EXPECT_EQ (line.substring (time.length()), expectedTails[i]);
    }
}

TEST_F (DiagnosticServiceTest, SharedInstanceLivesWhileSomeoneHoldsIt)
{
    auto first = DiagnosticService::getSharedInstance();
    auto second = DiagnosticService::getSharedInstance();
    ASSERT_EQ (first, second);
    EXPECT_EQ (first->getFolder(), DiagnosticService::getDefaultFolder());

    // Expecting 1 here requires that nothing else in the process still holds the shared service
    // when this test starts.
    EXPECT_EQ (first->noteInstanceCreated(), 1);
    EXPECT_EQ (second->noteInstanceCreated(), 2);

    const auto oldLog = first->getLogFile();
    // A weak pointer watches the service without keeping it alive, so it expires exactly when the
    // last owner lets go.
    const std::weak_ptr<DiagnosticService> watcher = first;
    first.reset();
    EXPECT_FALSE (watcher.expired()) << "still held by the second owner";
    second.reset();
    EXPECT_TRUE (watcher.expired());

    auto renewed = DiagnosticService::getSharedInstance();
    EXPECT_NE (renewed->getLogFile(), oldLog) << "a new service starts a new log";
    EXPECT_EQ (renewed->noteInstanceCreated(), 1) << "and counts from 1 again";
}

TEST_F (DiagnosticServiceTest, DefaultFolderIsUnderThePerUserFolder)
{
    // The folder in force is remembered, the setting is cleared to read the real default, and then
    // the setting is put back. The check comes after that, so later tests in the same process do
    // not get the user's own folder.
    const auto testFolder = DiagnosticService::getDefaultFolder();
    DiagnosticService::setSharedFolderForTesting ({});
    const auto userFolder = DiagnosticService::getDefaultFolder();
    DiagnosticService::setSharedFolderForTesting (testFolder);

    EXPECT_EQ (userFolder, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                               .getChildFile ("Kelvo/Velmora/Diagnostics"));
}

TEST_F (DiagnosticServiceTest, StaysInertWhenTheFolderCannotBeMade)
{
    const auto blocker = root.child ("file");
    blocker.replaceWithText ("a file where the folder's parent should be");
    // A folder cannot be created below a regular file, so this path fails whatever rights the user
    // running the tests has.
    const auto impossible = blocker.getChildFile ("Diagnostics");

    DiagnosticService service (impossible);
    EXPECT_FALSE (service.isStarted());
    EXPECT_FALSE (service.isCrashHandlerArmed());

    service.recordEvent (EventKind::prepared, 1, 1.0, 2.0);
    bool called = false;
    // A refused request returns false at once and its callback is not run, so a caller must not
    // wait for it.
    EXPECT_FALSE (service.requestSupportReport (root.child ("report.zip"), "text", [&] (bool) { called = true; }));
    EXPECT_FALSE (called);
    EXPECT_FALSE (impossible.exists());
    // The one entry is the blocking file itself: neither the folder nor report.zip was created.
    EXPECT_EQ (root.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (DiagnosticServiceTest, PrunesTheFilesOfEndedProcessesWhenBuilt)
{
    folder.createDirectory();
    const auto now = juce::Time::getCurrentTime();

    for (int i = 0; i < 26; ++i)
    {
        const auto file = folder.getChildFile ("20250101-000000-1-" + juce::String::toHexString (i).paddedLeft ('0', 8) + ".log");
        file.replaceWithText ("old");
        // File i is 1 + i hours old, so a higher index means an older file. The time is set after
        // the write, because writing would set it to now.
        file.setLastModificationTime (now - juce::RelativeTime::hours (1 + i));
    }

    DiagnosticService service (folder);
    int oldFilesLeft = 0;

    // The date prefix keeps the new service's own files out of the count.
    for (const auto& entry : listDiagnosticFiles (folder))
        oldFilesLeft += entry.file.getFileName().startsWith ("20250101-") ? 1 : 0;

    EXPECT_EQ (oldFilesLeft, 24);
    // The names use hexadecimal: 00000019 is index 25 and 00000018 is index 24. With 26 files and
    // 24 kept, these two oldest are the ones to go.
    EXPECT_FALSE (folder.getChildFile ("20250101-000000-1-00000019.log").exists());
    EXPECT_FALSE (folder.getChildFile ("20250101-000000-1-00000018.log").exists());
}

// A support report, with the files around it, read back from the ZIP.
class DiagnosticSupportReport : public DiagnosticServiceTest
{
protected:
    juce::File addOldLog (int index, int ageHours, const juce::String& content)
    {
        const auto file = folder.getChildFile ("20250101-000000-1-" + juce::String::toHexString (index).paddedLeft ('0', 8) + ".log");
        file.replaceWithText (content);
        file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (ageHours));
        return file;
    }

    // Turns the asynchronous request into a plain yes or no. A refused request, a wait longer than
    // 10 seconds and a report that failed all give false. The result is stored before the event is
    // signalled, so the waiting test reads the final value.
    bool writeReport (DiagnosticService& service, const juce::File& target, const juce::String& text)
    {
        juce::WaitableEvent done;
        std::atomic<bool> result { false };
        const auto accepted = service.requestSupportReport (target, text, [&] (bool ok) {
            result = ok;
            done.signal();
        });

        return accepted && done.wait (10000) && result.load();
    }

    // Maps entry names to contents. An entry that cannot be opened becomes "?", so it is not
    // mistaken for an empty one.
    static std::map<juce::String, juce::String> readEntries (const juce::File& zip)
    {
        std::map<juce::String, juce::String> entries;
        juce::ZipFile archive (zip);

        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (i));
            entries[archive.getEntry (i)->filename] = stream != nullptr ? stream->readEntireStreamAsString() : "?";
        }

        return entries;
    }
};

TEST_F (DiagnosticSupportReport, HoldsSystemTextAndTheNewestNonEmptyFiles)
{
    folder.createDirectory();

    for (int i = 0; i < 13; ++i)
        addOldLog (i, 1 + i, "old log " + juce::String (i));

    const auto emptyCrash = folder.getChildFile ("20250101-000000-1-000000ee.crash.txt");
    emptyCrash.create();
    // One byte more than 1 MiB (1048576). At age 0 it is newer than the other old logs, so it is
    // missing from the ZIP because of its size and not its age.
    const auto tooLong = addOldLog (0xff, 0, juce::String::repeatedString ("z", 1048577));
    folder.getChildFile ("unrelated.txt").replaceWithText ("never exported");

    DiagnosticService service (folder);
    service.recordEvent (EventKind::stateSaved, 7);
    // The event must be on disk before the report is requested, so the check on the exported log
    // does not depend on when the thread last wrote.
    ASSERT_TRUE (waitForText (service.getLogFile(), "event=state_saved"));

    const auto target = root.child ("support.zip");
    // The two escapes are the UTF-8 bytes of one non-ASCII letter. The space after them also ends
    // the second escape, which would otherwise swallow a following hex digit. The text must come
    // back unchanged, with its bare "\n".
    ASSERT_TRUE (writeReport (service, target, juce::String::fromUTF8 ("System: \xc5\x82 test\nline two")));

    const auto entries = readEntries (target);
    EXPECT_EQ (entries.size(), 13u) << "system.txt and 12 files";
    EXPECT_EQ (entries.count ("system.txt"), 1u);
    EXPECT_EQ (entries.at ("system.txt"), juce::String::fromUTF8 ("System: \xc5\x82 test\nline two"));

    const auto currentLog = service.getLogFile().getFileName();
    ASSERT_EQ (entries.count (currentLog), 1u);
    EXPECT_TRUE (entries.at (currentLog).contains ("event=state_saved"));

    for (int i = 0; i < 13; ++i)
    {
        const auto name = "20250101-000000-1-" + juce::String::toHexString (i).paddedLeft ('0', 8) + ".log";
        // The twelve files are the current log and eleven old ones. Index 0 is the newest, so
        // indexes 0 to 10 are in the ZIP and the two oldest, 11 and 12, are not.
        EXPECT_EQ (entries.count (name), i < 11 ? 1u : 0u) << name;

        if (i < 11)
        {
            EXPECT_EQ (entries.at (name), "old log " + juce::String (i));
        }
    }

    EXPECT_EQ (entries.count (emptyCrash.getFileName()), 0u);
    EXPECT_EQ (entries.count (service.getCrashFile().getFileName()), 0u);
    EXPECT_EQ (entries.count (tooLong.getFileName()), 0u);
    EXPECT_EQ (entries.count ("unrelated.txt"), 0u);
}

TEST_F (DiagnosticSupportReport, FailsWithoutTouchingAnExistingTarget)
{
    DiagnosticService service (folder);
    // The parent folder does not exist, so the ZIP cannot be written there.
    const auto target = root.child ("missing-folder").getChildFile ("report.zip");
    EXPECT_FALSE (writeReport (service, target, "text"));
    EXPECT_FALSE (target.exists());
}

TEST_F (DiagnosticSupportReport, RefusesAThirdPendingRequest)
{
    DiagnosticService service (folder);
    juce::WaitableEvent allDone;
    std::atomic<int> finished { 0 };
    std::atomic<int> accepted { 0 };
    std::atomic<bool> thirdRefused { false };

    // Signals at the third finished report: the first one plus the two that were accepted while it
    // was in its callback.
    const auto count = [&] (bool) {
        if (++finished == 3)
            allDone.signal();
    };

    // While the worker is inside the first callback nothing is taken, so two more wait and a fourth is refused.
    ASSERT_TRUE (service.requestSupportReport (root.child ("1.zip"), "one", [&] (bool ok) {
        accepted += service.requestSupportReport (root.child ("2.zip"), "two", count) ? 1 : 0;
        accepted += service.requestSupportReport (root.child ("3.zip"), "three", count) ? 1 : 0;
        thirdRefused = ! service.requestSupportReport (root.child ("4.zip"), "four", count);
        // Counted last, after the other results are stored, so the test cannot wake up and read
        // them too early.
        count (ok);
    }));

    ASSERT_TRUE (allDone.wait (10000));
    EXPECT_EQ (accepted.load(), 2);
    EXPECT_TRUE (thirdRefused.load());
    EXPECT_TRUE (root.child ("3.zip").existsAsFile());
    EXPECT_FALSE (root.child ("4.zip").exists());
}

} // namespace
