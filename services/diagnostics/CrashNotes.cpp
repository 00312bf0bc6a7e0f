/*
 * Catches four fault signals, appends a short note to an already open file when the faulting
 * instruction lies in this module, and then hands the signal to the handler that was there before.
 * installCrashNoteHandler looks up the module's address range, opens the file and fills the shared
 * atomics before it registers the handler, which leaves little work for the moment of the fault.
 * removeCrashNoteHandler disarms the descriptor first and then restores the previous handlers. A
 * mutex serialises installing and removing, and the busy flag admits one note writer at a time.
 */
#include "services/diagnostics/CrashNotes.h"

#include "services/diagnostics/ProgramVersion.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace velmor::services::diagnostics
{

namespace
{
    constexpr std::array<int, 4> handledSignals { SIGSEGV, SIGBUS, SIGFPE, SIGILL };
    constexpr mode_t noteFileMode = 0644;

    /** Process-wide state shared by every installation of this module. Everything the signal
        handler reads is a lock-free atomic or is written only while no handler is registered. */
    struct HandlerState
    {
        std::atomic<uintptr_t> moduleBase { 0 };
        std::atomic<uintptr_t> moduleEnd { 0 };
        std::atomic<int> crashFileDescriptor { -1 };
        std::atomic<pid_t> ownerProcessId { 0 };
        std::atomic<int> reportsWritten { 0 };
        // 1 while one thread is in the note section; a second faulting thread skips its note
        // instead of waiting.
        std::atomic<int> busy { 0 };

        std::array<struct sigaction, handledSignals.size()> previousActions {};
        bool registered = false;
        std::mutex installLock; // install and remove only; never taken by the handler
    };

    HandlerState& handlerState() noexcept
    {
        // installCrashNoteHandler builds this before it registers the handler, so the handler does
        // not run the first-time initialisation of the static.
        static HandlerState state;
        return state;
    }

    static_assert (std::atomic<uintptr_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free
                       && std::atomic<pid_t>::is_always_lock_free,
                   "the signal handler needs lock-free atomics");

    // Gives the address of the interrupted instruction, not the memory address it tried to reach;
    // the module test needs the former.
    uintptr_t programCounterOf (const void* context) noexcept
    {
        const auto* user = static_cast<const ucontext_t*> (context);
#if defined(__x86_64__)
        return static_cast<uintptr_t> (user->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
        return static_cast<uintptr_t> (user->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
        return static_cast<uintptr_t> (user->uc_mcontext.pc);
#else
        (void) user;
        return 0;
#endif
    }

    uint64_t currentThreadId() noexcept
    {
        return static_cast<uint64_t> (::syscall (SYS_gettid));
    }

    int indexOfSignal (int signalNumber) noexcept
    {
        for (size_t i = 0; i < handledSignals.size(); ++i)
            if (handledSignals[i] == signalNumber)
                return static_cast<int> (i);

        return -1;
    }

    void writeNoteIfOwnFault (int signalNumber, const siginfo_t* info, const void* context) noexcept
    {
        auto& state = handlerState();

        // A forked child inherits the open file; only the process that installed the handler writes to it.
        if (info == nullptr || context == nullptr || ::getpid() != state.ownerProcessId.load())
            return;

        // Signals sent by kill, raise or sigqueue carry a code of 0 or below and are not faults.
        if (info->si_code <= 0)
            return;

        const auto code = exceptionCodeForSignal (signalNumber, info->si_code);
        const auto faultAddress = programCounterOf (context);
        const ModuleRange module { state.moduleBase.load(), state.moduleEnd.load() };

        if (code == 0 || ! module.contains (faultAddress))
            return;

        int expected = 0;

        if (! state.busy.compare_exchange_strong (expected, 1))
            return;

        const auto fileDescriptor = state.crashFileDescriptor.load();

        // fetch_add returns the old count, so the sum is this note's number, and numbers up to
        // maxCrashNotes are written. A disarmed descriptor does not use up a number.
        if (fileDescriptor >= 0 && state.reportsWritten.fetch_add (1) + 1 <= maxCrashNotes)
        {
            CrashNoteBuffer note;
            // The offset does not depend on where the module was loaded: base 0x7f0000000000 and a
            // fault at 0x7f0000001234 give 0x1234.
            formatCrashNote (note, code, static_cast<uint64_t> (faultAddress - module.base), currentThreadId());
            // The whole note goes out in one call on a descriptor opened with O_APPEND; a failed
            // write is not repeated.
            [[maybe_unused]] const auto written = ::write (fileDescriptor, note.bytes.data(), note.position);
        }

        state.busy.exchange (0);
    }

    void passToPreviousHandler (int signalNumber, siginfo_t* info, void* context) noexcept
    {
        const auto index = indexOfSignal (signalNumber);

        if (index < 0)
            return;

        const auto& previous = handlerState().previousActions[static_cast<size_t> (index)];

        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
        {
            previous.sa_sigaction (signalNumber, info, context);
            return;
        }

        if (previous.sa_handler == SIG_IGN)
            return;

        // A real fault would recur on return, but a signal sent by kill would not; raising it
        // again covers both. The handler is registered without SA_NODEFER, so the signal is masked
        // while it runs and the raised one waits for the return.
        if (previous.sa_handler == SIG_DFL || previous.sa_handler == nullptr)
        {
            // Back to the default action, which ends the process once this handler returns.
            struct sigaction defaultAction {};
            defaultAction.sa_handler = SIG_DFL;
            sigemptyset (&defaultAction.sa_mask);
            ::sigaction (signalNumber, &defaultAction, nullptr);
            ::raise (signalNumber);
            return;
        }

        previous.sa_handler (signalNumber);
    }

    void crashSignalHandler (int signalNumber, siginfo_t* info, void* context)
    {
        // The interrupted code may go on after the handler, so write must not change its errno.
        // The note comes before the previous handler, which may not return.
        const auto savedErrno = errno;
        writeNoteIfOwnFault (signalNumber, info, context);
        errno = savedErrno;
        passToPreviousHandler (signalNumber, info, context);
    }

    bool isOurHandler (const struct sigaction& action) noexcept
    {
        return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == &crashSignalHandler;
    }

    void registerSignalHandlers (HandlerState& state)
    {
        if (state.registered)
            return;

        struct sigaction ours {};
        ours.sa_sigaction = &crashSignalHandler;
        // SA_ONSTACK uses a thread's alternate signal stack where one is set up, so a fault from
        // an overflowed stack can still be handled.
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset (&ours.sa_mask);

        for (size_t i = 0; i < handledSignals.size(); ++i)
        {
            struct sigaction current {};
            ::sigaction (handledSignals[i], nullptr, &current);

            // Still ours from an earlier installation that another handler had stacked over: keep its previous.
            if (isOurHandler (current))
                continue;

            ::sigaction (handledSignals[i], &ours, &state.previousActions[i]);
        }

        state.registered = true;
    }

    // Each signal is judged alone: if another handler covers SIGSEGV, that one stays and the other
    // three go back to their previous actions.
    void unregisterSignalHandlers (HandlerState& state)
    {
        if (! state.registered)
            return;

        for (size_t i = 0; i < handledSignals.size(); ++i)
        {
            struct sigaction current {};
            ::sigaction (handledSignals[i], nullptr, &current);

            // A handler installed over ours may chain to us, so ours stays (disarmed) in that case.
            if (isOurHandler (current))
                ::sigaction (handledSignals[i], &state.previousActions[i], nullptr);
        }

        state.registered = false;
    }

    struct PhdrSearch
    {
        uintptr_t codeAddress = 0;
        uintptr_t end = 0;
        bool found = false;
    };

    // dl_iterate_phdr calls this for each loaded module; 0 goes on to the next and 1 ends the
    // search.
    int findModuleOfAddress (dl_phdr_info* info, size_t, void* data)
    {
        auto& search = *static_cast<PhdrSearch*> (data);
        uintptr_t end = 0;
        bool holdsAddress = false;

        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const auto& header = info->dlpi_phdr[i];

            if (header.p_type != PT_LOAD)
                continue;

            const auto start = static_cast<uintptr_t> (info->dlpi_addr + header.p_vaddr);
            const auto segmentEnd = start + static_cast<uintptr_t> (header.p_memsz);
            // Taken over all loadable segments, since some may lie above the code: a load offset
            // of 0x10000 with segments at 0x0 (size 0x800) and 0x1000 (size 0x2000) ends at
            // 0x13000.
            end = std::max (end, segmentEnd);
            holdsAddress = holdsAddress || (search.codeAddress >= start && search.codeAddress < segmentEnd);
        }

        if (! holdsAddress)
            return 0;

        search.end = end;
        search.found = true;
        return 1;
    }
} // namespace

// Text that does not fit is cut off without an error, and null adds nothing. No terminator is
// written; position is the length.
void CrashNoteBuffer::append (const char* text) noexcept
{
    for (; text != nullptr && *text != '\0' && position < capacity; ++text)
        bytes[position++] = *text;
}

void CrashNoteBuffer::appendHex64 (uint64_t value) noexcept
{
    static constexpr char digits[] = "0123456789abcdef";
    constexpr int bitsPerDigit = 4;

    // Writes 16 digits, highest first, with leading zeros: 0x1234 becomes 0000000000001234.
    for (int shift = 60; shift >= 0 && position < capacity; shift -= bitsPerDigit)
        bytes[position++] = digits[(value >> shift) & 0xf];
}

// Runs inside the signal handler, so it uses plain buffer writes in place of library formatting,
// which may lock or allocate.
void formatCrashNote (CrashNoteBuffer& note, uint32_t exceptionCode, uint64_t moduleOffset, uint64_t threadId) noexcept
{
    note.append ("Velmora native exception\nversion=");
    note.append (programVersion);
    note.append ("\ncode=0x");
    note.appendHex64 (exceptionCode);
    note.append ("\nmodule_offset=0x");
    note.appendHex64 (moduleOffset);
    note.append ("\nthread=0x");
    note.appendHex64 (threadId);
    note.append ("\nfirst_chance=true\nHost may handle this exception. No memory/audio data captured.\n\n");
}

// Returns 0 for a kind that is not reported, and writeNoteIfOwnFault then stops.
uint32_t exceptionCodeForSignal (int signalNumber, int signalCode) noexcept
{
    switch (signalNumber)
    {
        case SIGSEGV:
            return accessViolationCode;
        case SIGBUS:
            // A misaligned access is a different kind of fault and is not reported.
            return signalCode == BUS_ADRALN ? 0u : inPageErrorCode;
        case SIGILL:
            return illegalInstructionCode;
        case SIGFPE:
            return signalCode == FPE_INTDIV ? integerDivideByZeroCode : 0u;
        default:
            return 0;
    }
}

ModuleRange findOwnModuleRange() noexcept
{
    Dl_info info {};
    // The address of a function in this module leads both lookups to the library or program that
    // holds this code. dladdr supplies the start, the segment walk the end.
    const auto codeAddress = reinterpret_cast<uintptr_t> (&crashSignalHandler);

    if (::dladdr (reinterpret_cast<void*> (codeAddress), &info) == 0 || info.dli_fbase == nullptr)
        return {};

    PhdrSearch search;
    search.codeAddress = codeAddress;
    ::dl_iterate_phdr (&findModuleOfAddress, &search);

    if (! search.found)
        return {};

    return { reinterpret_cast<uintptr_t> (info.dli_fbase), search.end };
}

CrashNoteInstallation installCrashNoteHandler (const juce::File& crashFile)
{
    auto& state = handlerState();
    const std::lock_guard<std::mutex> guard (state.installLock);

    state.reportsWritten.store (0);
    state.busy.store (0);

    // Done before the file is opened, so a failed lookup leaves no empty file behind.
    const auto module = findOwnModuleRange();

    if (module.isEmpty())
        return {};

    // O_EXCL refuses an existing file, so earlier notes are not added to; O_CLOEXEC closes the
    // descriptor in programs started by exec.
    const auto fileDescriptor = ::open (crashFile.getFullPathName().toRawUTF8(),
                                        O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, noteFileMode);

    if (fileDescriptor < 0)
        return {};

    state.moduleBase.store (module.base);
    state.moduleEnd.store (module.end);
    state.ownerProcessId.store (::getpid());
    // Stored after the range and the owner: with a handler still registered from an earlier
    // installation, a valid descriptor arms it at once, and it then needs both.
    state.crashFileDescriptor.store (fileDescriptor);
    registerSignalHandlers (state);

    return { fileDescriptor };
}

void removeCrashNoteHandler (CrashNoteInstallation& installation)
{
    if (! installation.isArmed())
        return;

    auto& state = handlerState();
    const std::lock_guard<std::mutex> guard (state.installLock);

    auto expected = installation.fileDescriptor;
    // Clears the descriptor only if it is still this installation's. If a first installation holds
    // 7 and a second has stored 9, removing the first leaves 9 armed and the handlers in place.
    state.crashFileDescriptor.compare_exchange_strong (expected, -1);

    if (state.crashFileDescriptor.load() < 0)
        unregisterSignalHandlers (state);

    // A handler that took busy before the file was disarmed may still be writing: then the file stays open.
    if (state.busy.load() == 0)
        ::close (installation.fileDescriptor);

    installation.fileDescriptor = -1;
}

} // namespace velmor::services::diagnostics
