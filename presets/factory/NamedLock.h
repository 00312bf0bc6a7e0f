#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velmor
{

/** The families of named locks that keep instances sharing one per-user data
    root (plug-ins in hosts and the stand-alone program, in any processes)
    from working on the same files at once. A lock name is its family prefix
    followed by the SHA-256 of the guarded folder's path (lockNameFor). */
namespace lockFamily
{
inline constexpr const char* starterContent = "VelmoraStarter-";
inline constexpr const char* bundledSoundbanks = "VelmoraBundledBanks-";
inline constexpr const char* userCollection = "VelmoraUserCollection-";
inline constexpr const char* collectionWavetables = "VelmoraCollectionWavetables-";
inline constexpr const char* portablePackages = "VelmoraPortable-";
/** Around every read-modify-write of the update service's settings. */
inline constexpr const char* updateSettings = "VelmoraUpdates-";

/** How long the file families wait before giving up, and the portable packages. */
inline constexpr int fileWorkWaitMs = 10000;
inline constexpr int portablePackageWaitMs = 2000;
} // namespace lockFamily

/** The family prefix followed by the first `digits` (at most 64) lower-case
    hexadecimal digits of the SHA-256 of the folder's full path as UTF-8. */
juce::String lockNameFor (juce::StringRef familyPrefix, const juce::File& folder, int digits = 64);

/** A lock held by one holder among all threads of this process and all
    processes of this user at once.

    Inside the process a mutex per lock name excludes other holders; across
    processes an exclusive advisory lock (flock) on the file
    <data root>/.locks/<name>, opened without following links and checked to
    be a regular file, does. The lock folder is created private to the user.
    Unlike a per-process record lock, two holders in one process exclude each
    other, and nothing outside the user's own data root can take the lock.

    Construct, then enter with a time limit; the destructor leaves a held lock.
    Not re-entrant: a second enter of the same name, even from the same thread,
    waits like any other holder. Any thread except the audio thread (it may
    sleep and touches the file system). */
class NamedLock
{
public:
    NamedLock (const juce::File& dataRoot, const juce::String& name);
    ~NamedLock();

    /** Waits at most timeoutMs for the lock; true once it is held. */
    bool enter (int timeoutMs);

    /** Leaves the lock if it is held. */
    void exit();

    bool isHeld() const noexcept { return held; }

    /** The file whose advisory lock is taken. */
    const juce::File& getLockFile() const noexcept { return lockFile; }

    struct Slot;

private:
    juce::File lockFile;
    std::shared_ptr<Slot> slot;
    int descriptor = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (NamedLock)
};

} // namespace velmor
