/*
 * Raises real faults in forked child processes and checks what the crash handler writes and how
 * the process then ends. Most fault tests go through runInChild, which forks, installs the
 * handler, runs a body and turns the wait status into a ChildOutcome for the parent. The parent
 * then compares the crash file with a note built by expectedNote, taking the module offset from
 * the note itself and checking it separately against the faulting function's address. Text
 * formatting, signal codes and the module range are tested without a fork.
 */
#include "services/diagnostics/CrashNotes.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <cstring>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace velmor::services::diagnostics;

// Faults raised by code of this module. noipa keeps each one a single function at its own address;
// volatile keeps the compiler from seeing the bad values.
[[gnu::noipa]] void writeThroughNull (int* target)
{
    int* volatile unknownTarget = target;
    *unknownTarget = 42;
}

[[gnu::noipa]] int divideBy (int numerator, int denominator)
{
    volatile int unknownDenominator = denominator;
    // Relies on the processor trapping an integer division by zero; x86 does, and Linux reports it
    // as SIGFPE.
    return numerator / unknownDenominator;
}

[[gnu::noipa]] void executeIllegalInstruction()
{
    // On x86 this becomes an undefined instruction, which arrives as SIGILL.
    __builtin_trap();
}

// A fault inside the C library: the faulting instruction lies in another module.
[[gnu::noipa]] void faultInsideLibc()
{
    // Calling through a volatile pointer keeps the compiler from replacing strlen with inline
    // code, which would move the fault into this module.
    size_t (*volatile lengthOf) (const char*) = &std::strlen;
    // Address 16 lies in the first page, which is normally unmapped, so the first read inside
    // strlen faults.
    const char* volatile badText = reinterpret_cast<const char*> (16);
    lengthOf (badText);
}

// Matches the fixed width of the numbers in a note: 42 becomes 000000000000002a. The cast to a
// signed type keeps the bit pattern, so values with the top bit set still print as 16 digits.
juce::String hex16 (uint64_t value)
{
    return juce::String::toHexString (static_cast<juce::int64> (value)).paddedLeft ('0', 16);
}

// Builds a complete note, including the empty line at its end, so that several notes in one file
// equal this text repeated.
juce::String expectedNote (uint32_t code, uint64_t moduleOffset, uint64_t threadId)
{
    return "Velmora native exception\nversion=" + juce::String (JucePlugin_VersionString) + "\ncode=0x" + hex16 (code)
           + "\nmodule_offset=0x" + hex16 (moduleOffset) + "\nthread=0x" + hex16 (threadId)
           + "\nfirst_chance=true\nHost may handle this exception. No memory/audio data captured.\n\n";
}

juce::String noteText (const CrashNoteBuffer& note)
{
    // Reads just the bytes up to position; what lies behind it in the buffer is not part of the
    // note.
    return juce::String::fromUTF8 (note.bytes.data(), static_cast<int> (note.position));
}

TEST (CrashNoteText, ReadsAsTheFixedNote)
{
    CrashNoteBuffer note;
    formatCrashNote (note, accessViolationCode, 0x1234abcdULL, 0x2aULL);

    EXPECT_EQ (noteText (note), "Velmora native exception\nversion=" + juce::String (JucePlugin_VersionString)
                                    + "\ncode=0x00000000c0000005\nmodule_offset=0x000000001234abcd"
                                      "\nthread=0x000000000000002a\nfirst_chance=true\n"
                                      "Host may handle this exception. No memory/audio data captured.\n\n");
}

TEST (CrashNoteText, StopsAtTheEndOfTheBuffer)
{
    CrashNoteBuffer note;
    // Leaves room for two characters. Of the 16 hex digits, f and e fit and the other 14 are
    // dropped, with position stopping exactly at capacity.
    note.position = CrashNoteBuffer::capacity - 2;
    note.appendHex64 (0xfedcba9876543210ULL);
    EXPECT_EQ (note.position, CrashNoteBuffer::capacity);
    EXPECT_EQ (note.bytes[CrashNoteBuffer::capacity - 2], 'f');
    EXPECT_EQ (note.bytes[CrashNoteBuffer::capacity - 1], 'e');

    // Appending to a full buffer must neither write nor move position.
    note.append ("more");
    EXPECT_EQ (note.position, CrashNoteBuffer::capacity);
}

TEST (CrashNoteCodes, OnlyReportedFaultKindsHaveACode)
{
    struct Case
    {
        int signalNumber;
        int signalCode;
        uint32_t code;
    };

    // The signal number alone does not decide: SIGBUS has a code for a bad address but 0 for
    // misalignment, and SIGFPE has one for integer but not for floating-point division. Zero means
    // that the fault is not reported.
    const std::vector<Case> cases {
        { SIGSEGV, SEGV_MAPERR, 0xC0000005u }, { SIGSEGV, SEGV_ACCERR, 0xC0000005u },
        { SIGBUS, BUS_ADRERR, 0xC0000006u },   { SIGBUS, BUS_ADRALN, 0u },
        { SIGILL, ILL_ILLOPN, 0xC000001Du },   { SIGFPE, FPE_INTDIV, 0xC0000094u },
        { SIGFPE, FPE_FLTDIV, 0u },            { SIGTRAP, TRAP_BRKPT, 0u },
        { SIGABRT, 0, 0u },
    };

    for (const auto& c : cases)
        EXPECT_EQ (exceptionCodeForSignal (c.signalNumber, c.signalCode), c.code)
            << "signal " << c.signalNumber << " code " << c.signalCode;
}

TEST (CrashNoteModule, RangeHoldsOurCodeAndNotTheCLibrary)
{
    const auto module = findOwnModuleRange();
    ASSERT_FALSE (module.isEmpty());
    EXPECT_TRUE (module.contains (reinterpret_cast<uintptr_t> (&writeThroughNull)));

    // RTLD_NOLOAD returns a handle only if the library is already loaded, so the test looks at the
    // copy this process really uses. The handle still counts as a reference and is closed below.
    void* const libc = ::dlopen ("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE (libc, nullptr);
    EXPECT_FALSE (module.contains (reinterpret_cast<uintptr_t> (::dlsym (libc, "strlen"))));
    ::dlclose (libc);
}

//==============================================================================
struct ChildOutcome
{
    pid_t processId = 0;
    bool killedBySignal = false;
    int signalNumber = 0;
    // Stays -1 when a signal ended the child; a real exit status lies between 0 and 255, so the
    // two cannot be confused.
    int exitCode = -1;
};

// Differs from the statuses 0, 1 and 2 that the children here use for their own results, so a
// failed setup can be told apart.
constexpr int childSetupFailed = 90;
// The parent waits without a time limit. A hanging child is ended by SIGALRM after this many
// seconds, which then shows up as an unexpected signal number.
constexpr int childSecondsLimit = 20;

// Runs the body in a forked child that installs the crash handler for the file first. The child never
// returns into the test framework; it ends by its fault or with _exit.
template <typename Body>
ChildOutcome runInChild (const juce::File& crashFile, Body&& body)
{
    const auto path = crashFile.getFullPathName();
    const auto child = ::fork();

    if (child == 0)
    {
        ::alarm (childSecondsLimit);
        // These children crash on purpose, so core dumps are turned off to leave no files behind.
        const rlimit noCoreFiles { 0, 0 };
        ::setrlimit (RLIMIT_CORE, &noCoreFiles);

        auto installation = installCrashNoteHandler (juce::File (path));

        if (! installation.isArmed())
            ::_exit (childSetupFailed);

        // A body that returns without faulting leads to exit status 0, which the tests that expect
        // a signal then report as a failure.
        body (installation);
        ::_exit (0);
    }

    int status = 0;
    ::waitpid (child, &status, 0);

    ChildOutcome outcome;
    outcome.processId = child;
    outcome.killedBySignal = WIFSIGNALED (status);
    outcome.signalNumber = outcome.killedBySignal ? WTERMSIG (status) : 0;
    outcome.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return outcome;
}

// Offsets are compared instead of addresses because the module's load address can differ between
// runs. The parent may compute them for its child, since fork keeps the same memory layout.
uint64_t offsetInModule (const void* code)
{
    return static_cast<uint64_t> (reinterpret_cast<uintptr_t> (code) - findOwnModuleRange().base);
}

// The module offset the note names, or nothing when the note does not have one.
std::optional<uint64_t> noteOffset (const juce::String& note)
{
    // Yields an empty string when the key is absent, so the length check below also covers a
    // missing or cut-off note. Upper-case digits are refused too, because notes are written in
    // lower case.
    const auto digits = note.fromFirstOccurrenceOf ("module_offset=0x", false, false).substring (0, 16);

    if (digits.length() != 16 || ! digits.containsOnly ("0123456789abcdef"))
        return std::nullopt;

    return static_cast<uint64_t> (digits.getHexValue64());
}

// How far into a faulting function its faulting instruction may lie.
constexpr uint64_t faultWindowBytes = 64;

// One fault raised by this module's own code, with the start of the function that raises it and
// the signal and code it must produce.
struct OwnFaultCase
{
    const char* label;
    void (*fault)();
    const void* function;
    int signalNumber;
    uint32_t code;
};

// Lets the test framework print the label when a case fails, instead of the raw bytes of the
// struct.
std::ostream& operator<< (std::ostream& out, const OwnFaultCase& c)
{
    return out << c.label;
}

class CrashNoteOwnFault : public ::testing::TestWithParam<OwnFaultCase>
{
protected:
    velmor::test::TemporaryFolder folder;
};

TEST_P (CrashNoteOwnFault, WritesTheNoteAndLetsTheFaultGoOn)
{
    const auto& c = GetParam();
    const auto crashFile = folder.child ("20261221-020304-1-0a1b2c3d.crash.txt");
    const auto outcome = runInChild (crashFile, [&] (CrashNoteInstallation&) { c.fault(); });

    // Checked first, so that a handler that could not be installed is not mistaken for a wrong
    // crash result.
    ASSERT_NE (outcome.exitCode, childSetupFailed);
    EXPECT_TRUE (outcome.killedBySignal) << "the default action still ends the process";
    EXPECT_EQ (outcome.signalNumber, c.signalNumber);

    const auto note = crashFile.loadFileAsString();
    const auto offset = noteOffset (note);
    ASSERT_TRUE (offset.has_value()) << note;

    // The child is single-threaded, so its one thread has the child's process id.
    EXPECT_EQ (note, expectedNote (c.code, *offset, static_cast<uint64_t> (outcome.processId)));

    // The exact faulting instruction depends on the compiler, so a range is accepted: for a
    // function at offset 0x1000, anything from 0x1000 to 0x103f passes.
    const auto functionOffset = offsetInModule (c.function);
    EXPECT_GE (*offset, functionOffset);
    EXPECT_LT (*offset, functionOffset + faultWindowBytes) << "the offset points into the faulting function";
}

// The lambdas capture nothing, which lets them convert to the plain function pointers in the
// struct. Labels become part of the test names and so must stay unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P (
    Faults, CrashNoteOwnFault,
    ::testing::Values (
        OwnFaultCase { "nullWrite", [] { writeThroughNull (nullptr); }, reinterpret_cast<const void*> (&writeThroughNull),
                       SIGSEGV, 0xC0000005u },
        OwnFaultCase { "integerDivideByZero", [] { divideBy (1, 0); }, reinterpret_cast<const void*> (&divideBy), SIGFPE,
                       0xC0000094u },
        OwnFaultCase { "illegalInstruction", [] { executeIllegalInstruction(); },
                       reinterpret_cast<const void*> (&executeIllegalInstruction), SIGILL, 0xC000001Du }),
    [] (const auto& info) { return std::string (info.param.label); });

struct ForeignFaultCase
{
    const char* label;
    void (*fault)();
};

std::ostream& operator<< (std::ostream& out, const ForeignFaultCase& c)
{
    return out << c.label;
}

class CrashNoteForeignFault : public ::testing::TestWithParam<ForeignFaultCase>
{
protected:
    velmor::test::TemporaryFolder folder;
};

// The process must still die of SIGSEGV, but the file created at installation stays empty. One
// case is a true fault outside this module; the other two are signals sent by a call, with no
// faulting instruction behind them.
TEST_P (CrashNoteForeignFault, WritesNothing)
{
    const auto crashFile = folder.child ("20261221-020304-1-0a1b2c3d.crash.txt");
    const auto outcome = runInChild (crashFile, [&] (CrashNoteInstallation&) { GetParam().fault(); });

    ASSERT_NE (outcome.exitCode, childSetupFailed);
    EXPECT_TRUE (outcome.killedBySignal);
    EXPECT_EQ (outcome.signalNumber, SIGSEGV);
    EXPECT_TRUE (crashFile.existsAsFile());
    EXPECT_EQ (crashFile.getSize(), 0);
}

INSTANTIATE_TEST_SUITE_P (
    Faults, CrashNoteForeignFault,
    ::testing::Values (ForeignFaultCase { "insideTheCLibrary", [] { faultInsideLibc(); } },
                       ForeignFaultCase { "sentByKill", [] { ::kill (::getpid(), SIGSEGV); } },
                       ForeignFaultCase { "raised", [] { ::raise (SIGSEGV); } }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
sigjmp_buf recoveryPoint;

// Stands for a host that handles the fault itself and carries on.
void recoverFromFault (int, siginfo_t*, void*)
{
    // Jumps back into the loop instead of returning, since a return would run the faulting
    // instruction again. The value 1 makes sigsetjmp yield non-zero, so the write is not repeated
    // for that pass.
    siglongjmp (recoveryPoint, 1);
}

void installRecoveringHandler()
{
    struct sigaction recovering {};
    recovering.sa_sigaction = &recoverFromFault;
    // SA_NODEFER keeps SIGSEGV unblocked while the handler runs. Because the handler is left by a
    // jump, a signal still blocked at the next fault would end the process; the mask saved by
    // sigsetjmp guards against the same.
    recovering.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset (&recovering.sa_mask);
    ::sigaction (SIGSEGV, &recovering, nullptr);
}

TEST (CrashNoteHandled, AHandledFaultIsNotedAndTheProgramCarriesOnUpToSixteenNotes)
{
    velmor::test::TemporaryFolder folder;
    const auto crashFile = folder.child ("20261221-020304-1-0a1b2c3d.crash.txt");
    constexpr int faults = 20;

    const auto path = crashFile.getFullPathName();
    // Forks by hand because the recovering handler has to be in place before the crash handler,
    // whereas runInChild installs the crash handler before its body runs.
    const auto child = ::fork();

    if (child == 0)
    {
        ::alarm (childSecondsLimit);
        installRecoveringHandler();

        if (! installCrashNoteHandler (juce::File (path)).isArmed())
            ::_exit (childSetupFailed);

        // Each pass sets a new recovery point before it faults. All 20 faults must be recovered,
        // including the four that come after the limit of 16 notes.
        for (int i = 0; i < faults; ++i)
            if (sigsetjmp (recoveryPoint, 1) == 0)
                writeThroughNull (nullptr);

        ::_exit (0);
    }

    int status = 0;
    ::waitpid (child, &status, 0);
    ASSERT_TRUE (WIFEXITED (status));
    ASSERT_EQ (WEXITSTATUS (status), 0) << "the earlier handler recovered every time";

    const auto text = crashFile.loadFileAsString();
    const auto offset = noteOffset (text);
    ASSERT_TRUE (offset.has_value());
    // The same instruction faults on the same thread each time, so all the notes are identical and
    // the file can be compared with one note repeated.
    const auto oneNote = expectedNote (accessViolationCode, *offset, static_cast<uint64_t> (child));
    EXPECT_EQ (text, juce::String::repeatedString (oneNote, maxCrashNotes)) << "the 17th and later faults are not written";
}

TEST (CrashNoteProcesses, AForkedChildNeverWritesIntoItsParentsFile)
{
    velmor::test::TemporaryFolder folder;
    const auto crashFile = folder.child ("20261221-020304-1-0a1b2c3d.crash.txt");

    // The installing process forks again; the grandchild inherits the open file and the handler.
    const auto outcome = runInChild (crashFile, [] (CrashNoteInstallation&) {
        const auto grandchild = ::fork();

        if (grandchild == 0)
        {
            writeThroughNull (nullptr);
            ::_exit (0);
        }

        int status = 0;
        ::waitpid (grandchild, &status, 0);
        ::_exit (WIFSIGNALED (status) && WTERMSIG (status) == SIGSEGV ? 0 : 1);
    });

    ASSERT_NE (outcome.exitCode, childSetupFailed);
    EXPECT_EQ (outcome.exitCode, 0) << "the grandchild still ended by its fault";
    EXPECT_EQ (crashFile.getSize(), 0);
}

TEST (CrashNoteInstallation, RemovalRestoresTheEarlierHandlerAndWritesNoMore)
{
    velmor::test::TemporaryFolder folder;
    const auto crashFile = folder.child ("20261221-020304-1-0a1b2c3d.crash.txt");

    const auto outcome = runInChild (crashFile, [] (CrashNoteInstallation& installation) {
        removeCrashNoteHandler (installation);

        struct sigaction current {};
        ::sigaction (SIGSEGV, nullptr, &current);

        // SA_SIGINFO tells which of the two handler fields is in use, so it is tested before
        // sa_handler is compared. Status 2 marks a handler that is still installed.
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
            ::_exit (2);

        writeThroughNull (nullptr);
    });

    ASSERT_NE (outcome.exitCode, childSetupFailed);
    EXPECT_NE (outcome.exitCode, 2) << "the default action is back";
    EXPECT_TRUE (outcome.killedBySignal);
    EXPECT_EQ (crashFile.getSize(), 0);
}

TEST (CrashNoteInstallation, RefusesAnExistingFile)
{
    velmor::test::TemporaryFolder folder;
    const auto crashFile = folder.child ("existing.crash.txt");
    crashFile.replaceWithText ("someone else's");

    // Runs in the test process itself, without a fork, since a refused installation is expected to
    // arm nothing.
    auto installation = installCrashNoteHandler (crashFile);
    EXPECT_FALSE (installation.isArmed());
    // Removing an installation that was never armed must be harmless and leave the existing file
    // as it is.
    removeCrashNoteHandler (installation);
    EXPECT_EQ (crashFile.loadFileAsString(), "someone else's");
}

} // namespace
