#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor::services::diagnostics
{

/** Crash notes: when code of this program's own module faults, a short note
    is appended to the ".crash.txt" file of the current service instance, and
    then the signal goes on to whatever handler was installed before (or to
    the default action, which ends the process).

    The handler is a POSIX signal handler for SIGSEGV, SIGBUS, SIGFPE and
    SIGILL. It runs on the faulting thread and only uses async-signal-safe
    calls (getpid, gettid, write, sigaction, raise) and lock-free atomics on a
    preformatted stack buffer; it allocates nothing and takes no lock. The
    module's address range and the note file are prepared at installation,
    so the handler only compares addresses.

    A fault counts when the kernel raised it for an instruction of this module
    (signals sent by kill or raise never count) and it maps to one of the codes
    below; at most maxCrashNotes notes are written per installation, one thread
    at a time. A process forked from the one that installed the handler never
    writes into the installing process's file.

    installCrashNoteHandler and removeCrashNoteHandler are called by the
    diagnostics service's constructor and destructor. */

/** The exception codes that a note names (those of the fault kinds that are reported). */
inline constexpr uint32_t accessViolationCode = 0xC0000005u;   // SIGSEGV
inline constexpr uint32_t inPageErrorCode = 0xC0000006u;       // SIGBUS (a mapped page that cannot be read)
inline constexpr uint32_t illegalInstructionCode = 0xC000001Du; // SIGILL
inline constexpr uint32_t integerDivideByZeroCode = 0xC0000094u; // SIGFPE from an integer division

/** Notes written per installation; later faults are counted, not written. */
inline constexpr int maxCrashNotes = 16;

/** The note text, built on the faulting thread's stack. Appends stop at the end of the array. */
struct CrashNoteBuffer
{
    static constexpr size_t capacity = 512;

    std::array<char, capacity> bytes {};
    size_t position = 0;

    void append (const char* text) noexcept;
    void appendHex64 (uint64_t value) noexcept;
};

/** Builds the whole note for a fault with this code, offset into the module and thread id. */
void formatCrashNote (CrashNoteBuffer& note, uint32_t exceptionCode, uint64_t moduleOffset, uint64_t threadId) noexcept;

/** The code of a fault signal (number and si_code), or 0 when that fault is not reported. */
uint32_t exceptionCodeForSignal (int signalNumber, int signalCode) noexcept;

/** The address range [base, end) of the module that holds this code; empty when it cannot be found. */
struct ModuleRange
{
    uintptr_t base = 0;
    uintptr_t end = 0;

    bool contains (uintptr_t address) const noexcept { return address >= base && address < end; }
    bool isEmpty() const noexcept { return end <= base; }
};

ModuleRange findOwnModuleRange() noexcept;

/** What one installation holds: the open note file, or -1 when nothing is installed. */
struct CrashNoteInstallation
{
    int fileDescriptor = -1;

    bool isArmed() const noexcept { return fileDescriptor >= 0; }
};

/** Resets the counters, finds the module range, creates the note file (it must not exist yet) and
    registers the signal handlers. Returns an unarmed installation when any step fails. */
CrashNoteInstallation installCrashNoteHandler (const juce::File& crashFile);

/** Disarms the handler, restores the previous signal handlers when no other installation is armed,
    and closes the file unless a note is being written at this moment. */
void removeCrashNoteHandler (CrashNoteInstallation& installation);

} // namespace velmor::services::diagnostics
