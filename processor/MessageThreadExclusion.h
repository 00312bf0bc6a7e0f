#pragma once

#include <juce_events/juce_events.h>

namespace velmor
{

/** Keeps the message thread's callbacks out while another thread builds,
    restores or takes apart state that those callbacks also touch.

    Inside a plug-in host the processor is made, restored and destroyed on the
    host's thread, while the plug-in's own message thread runs the parameter
    tree's flush timer. That timer walks every parameter and writes the tree:
    left to run during construction it marks parameters as written before
    their elements exist, and their values are then never saved; during a
    restore or destruction it writes a tree that is being replaced or freed.

    Holding the message manager's lock parks the message thread for that time.
    It is taken only where it can be had: not on the message thread itself
    (which is already exclusive), not without a message manager, and not once
    the message loop has been told to stop (nobody would answer). */
class MessageThreadExclusion
{
public:
    enum class Start
    {
        open,
        held
    };

    explicit MessageThreadExclusion (Start start = Start::open) noexcept
    {
        if (start == Start::held)
            acquire();
    }

    ~MessageThreadExclusion() { release(); }

    /** Parks the message thread until `release`; nothing when it need not or cannot. */
    void acquire() noexcept;
    void release() noexcept;

    /** Holds the exclusion for one scope. */
    class Scope
    {
    public:
        explicit Scope (MessageThreadExclusion& owner) noexcept
            : exclusion (owner)
        {
            exclusion.acquire();
        }
        ~Scope() { exclusion.release(); }
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        MessageThreadExclusion& exclusion;
    };

    MessageThreadExclusion (const MessageThreadExclusion&) = delete;
    MessageThreadExclusion& operator= (const MessageThreadExclusion&) = delete;

private:
    juce::MessageManager::Lock lock;
    bool held = false;
};

} // namespace velmor
