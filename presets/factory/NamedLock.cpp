/*
 * Holding a lock takes two layers in a fixed order: first a flag shared by the users of one lock
 * path in this process, then an operating-system lock on the file itself. One deadline covers both
 * waits. Leaving goes the other way, file first and flag second, so the next waiter in the process
 * finds the file free. Each platform branch supplies the same three file functions for the class
 * to call.
 */
#include "presets/factory/NamedLock.h"

#include "presets/factory/Sha256Text.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmor
{

/** The in-process side of one lock name: whether a holder of this process has it. */
struct NamedLock::Slot
{
    // Guards only the flag and is not kept while the file is polled; `taken` is what stands for
    // the held lock.
    std::mutex mutex;
    std::condition_variable released;
    bool taken = false;
};

namespace
{

using Clock = std::chrono::steady_clock;

/** Polling step while another process holds the file lock. */
constexpr auto filePollInterval = std::chrono::milliseconds (5);
constexpr int maximumDigestDigits = 64;

/** Slots by lock-file path, shared by every NamedLock of the process for as
    long as one of them refers to the name. */
std::shared_ptr<NamedLock::Slot> slotFor (const juce::String& path)
{
    static std::mutex registryMutex;
    static std::map<juce::String, std::weak_ptr<NamedLock::Slot>> registry;

    const std::lock_guard<std::mutex> scope (registryMutex);

    // The registry holds weak references, so a slot dies with its last NamedLock; sweeping here
    // keeps dead names from piling up.
    for (auto i = registry.begin(); i != registry.end();)
        i = i->second.expired() ? registry.erase (i) : std::next (i);

    auto& weak = registry[path];
    auto slot = weak.lock();

    if (slot == nullptr)
    {
        slot = std::make_shared<NamedLock::Slot>();
        weak = slot;
    }

    return slot;
}

#if !JUCE_WINDOWS
/** The lock folder, created private to the user; refused when it is a link or not a folder. */
bool prepareLockFolder (const juce::File& folder)
{
    constexpr mode_t privateFolder = 0700;
    folder.getParentDirectory().createDirectory();
    const auto path = folder.getFullPathName();

    // An existing entry passes here; lstat then looks at the entry itself, so a link to a folder
    // is still refused.
    if (mkdir (path.toRawUTF8(), privateFolder) != 0 && errno != EEXIST)
        return false;

    struct stat info;
    return lstat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
}

/** Opens the lock file without following a link and checks that it is a regular file. */
int openLockFile (const juce::File& file)
{
    constexpr mode_t privateFile = 0600;
    if (!prepareLockFolder (file.getParentDirectory()))
        return -1;

    // An flock belongs to the open file, so a copy inherited by a started program could keep it
    // locked; O_CLOEXEC prevents that.
    const int fd = open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, privateFile);
    if (fd < 0)
        return -1;

    struct stat info;
    if (fstat (fd, &info) != 0 || !S_ISREG (info.st_mode))
    {
        close (fd);
        return -1;
    }

    return fd;
}

bool tryFileLock (int fd)
{
    return flock (fd, LOCK_EX | LOCK_NB) == 0;
}

void closeLockFile (int fd)
{
    flock (fd, LOCK_UN);
    close (fd);
}
#else
int openLockFile (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // Sharing lets other processes open the file as well; exclusion comes from the range lock, not
    // from the open.
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(),
                                     GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr,
                                     OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr);
    return handle == INVALID_HANDLE_VALUE ? -1 : (int) (intptr_t) handle;
}

bool tryFileLock (int fd)
{
    // The lock covers one byte at offset 0, which Windows allows even in an empty file; unlocking
    // has to name the same range.
    OVERLAPPED start{};
    return LockFileEx ((HANDLE) (intptr_t) fd, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start) !=
           0;
}

void closeLockFile (int fd)
{
    OVERLAPPED start{};
    UnlockFileEx ((HANDLE) (intptr_t) fd, 0, 1, 0, &start);
    CloseHandle ((HANDLE) (intptr_t) fd);
}
#endif

} // namespace

juce::String lockNameFor (juce::StringRef familyPrefix, const juce::File& folder, int digits)
{
    const auto path = folder.getFullPathName().toStdString();
    const auto digest = sha256Hex (path.data(), path.size());
    return juce::String (familyPrefix) +
           juce::String (digest.substr (0, (size_t) juce::jlimit (0, maximumDigestDigits, digits)));
}

// The slot is looked up by the finished lockFile path, so lockFile has to stay declared before
// slot.
NamedLock::NamedLock (const juce::File& dataRoot, const juce::String& name)
    : lockFile (dataRoot.getChildFile (".locks").getChildFile (juce::File::createLegalFileName (name)))
    , slot (slotFor (lockFile.getFullPathName()))
{
}

NamedLock::~NamedLock()
{
    exit();
}

// Each layer is tried at least once, so a timeout of 0 or less still takes a free lock. With 10000
// ms, waiting 4000 for the slot leaves 6000 for the file. Entering an object that already holds
// the lock returns true and is not counted: one exit releases it.
bool NamedLock::enter (int timeoutMs)
{
    if (held)
        return true;

    const auto deadline = Clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

    {
        std::unique_lock<std::mutex> scope (slot->mutex);
        if (!slot->released.wait_until (scope, deadline, [this] { return !slot->taken; }))
            return false;
        slot->taken = true;
    }

    for (;;)
    {
        // A failed open is retried every round until the deadline, just like a lock held
        // elsewhere.
        if (descriptor < 0)
            descriptor = openLockFile (lockFile);

        if (descriptor >= 0 && tryFileLock (descriptor))
        {
            held = true;
            return true;
        }

        if (Clock::now() >= deadline)
            break;

        std::this_thread::sleep_for (filePollInterval);
    }

    // Giving up has to undo both layers, or later holders in this process would wait for a slot
    // nobody uses.
    if (descriptor >= 0)
    {
        closeLockFile (descriptor);
        descriptor = -1;
    }

    {
        const std::lock_guard<std::mutex> scope (slot->mutex);
        slot->taken = false;
    }
    slot->released.notify_all();
    return false;
}

void NamedLock::exit()
{
    if (!held)
        return;

    closeLockFile (descriptor);
    descriptor = -1;
    held = false;

    {
        const std::lock_guard<std::mutex> scope (slot->mutex);
        slot->taken = false;
    }
    slot->released.notify_all();
}

} // namespace velmor
