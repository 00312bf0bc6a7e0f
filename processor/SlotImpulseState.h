#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class VelmoraImportedImpulse;

namespace velmor
{

/** The processor's convolution slot impulses: per slot the object the audio
    thread plays and the key of what it was built from, and the replaced
    objects that the audio side may still hold.

    Objects are built and published on the message thread (or a host thread
    in prepare, never the audio thread) under `lock`; the audio thread only
    loads `published` atomically and watches `publications`. A replaced
    object goes to `retired` and is freed on the message thread once nothing
    but that list holds it, so a rack that drops its last copy on the audio
    thread never destroys it there.

    The lock is never held while the state tree is written: a tree write can
    reach code that synchronises the slot impulses again. Such a call made
    while an impulse edit writes the tree waits until the edit is done
    (`deferredSync`). */
struct SlotImpulseState
{
    static constexpr int slotCount = 16;
    using Impulse = std::shared_ptr<VelmoraImportedImpulse>;

    std::mutex lock;
    std::atomic<double> sampleRate{ 48000.0 };             ///< the rate objects are built for
    std::array<std::atomic<Impulse>, slotCount> published; ///< read by the audio thread
    std::array<juce::String, slotCount> keys;              ///< under `lock`
    std::vector<Impulse> retired;                          ///< under `lock`
    std::atomic<uint64_t> publications{ 0 };               ///< counts every exchange of `published`
    std::atomic<int> retiredCount{ 0 };                    ///< retired.size(), for the audio thread

    // Re-entrant synchronisation during an impulse edit's tree writes.
    std::atomic<std::thread::id> treeWriter{};
    bool deferredSync = false;

    /** The slot's object now (an atomic load). Any thread. */
    Impulse current (int slot) const noexcept { return published[(size_t) slot].load (std::memory_order_acquire); }

    /** Publishes `object` for the slot and retires the previous one. Caller holds `lock`. */
    void publish (int slot, Impulse object);

    /** Frees, on this thread, every retired object that nothing else holds,
        keeping the order of the others. Caller holds `lock`. */
    void releaseUnheld();

    /** Drops every object; the processor's destructor (message thread). */
    void clear();
};

} // namespace velmor
