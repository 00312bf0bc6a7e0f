#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <utility>

namespace velmor
{

/** The audio thread's requests for message-thread work, without a posted message.

    Posting a message (juce::AsyncUpdater::triggerAsyncUpdate) takes the
    message queue's lock and writes to its wake-up socket whenever no update is
    already pending, so it may block the audio thread behind the message thread.
    Here the audio thread only raises an atomic flag; a message-thread timer
    looks at it every `kPollIntervalMs` and, when it was raised, lowers it and
    runs the work once for every request made since the last run.

    The owner gives the work at construction; the timer starts then and stops
    at `stop` or destruction. `raise` may be called from any thread (it is one
    atomic store: no lock, no allocation); `serviceNow` and the timer run on
    the message thread only. */
class MessageThreadRequests final : private juce::Timer
{
public:
    /** How often the message thread looks for requests: often enough that a
        display or a parameter follows MIDI without a visible lag. */
    static constexpr int kPollIntervalMs = 10;

    explicit MessageThreadRequests (std::function<void()> workToRun)
        : work (std::move (workToRun))
    {
        startTimer (kPollIntervalMs);
    }

    ~MessageThreadRequests() override { stopTimer(); }

    /** Asks for the work to run on the message thread. Any thread; wait-free. */
    void raise() noexcept { pending.store (true, std::memory_order_release); }

    /** Whether a request waits for the message thread. */
    bool isRaised() const noexcept { return pending.load (std::memory_order_acquire); }

    /** Runs the work now if a request waits; returns whether it ran. A request
        raised while the work runs is kept for the next run. Message thread. */
    bool serviceNow()
    {
        if (!pending.exchange (false, std::memory_order_acq_rel))
            return false;
        work();
        return true;
    }

    /** Stops looking for requests (the owner's teardown); pending ones are dropped. Message thread. */
    void stop() noexcept
    {
        stopTimer();
        pending.store (false, std::memory_order_relaxed);
    }

private:
    void timerCallback() override { serviceNow(); }

    std::atomic<bool> pending{ false };
    std::function<void()> work;
};

} // namespace velmor
