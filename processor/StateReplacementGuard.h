#pragma once

#include <atomic>
#include <cstdint>

namespace velmor
{

/** Tells the audio thread that the parameter set is being replaced by a state
    load, so that it never builds a parameter snapshot from a half-replaced set.

    The state thread brackets the replacement with a Scope: the generation
    becomes odd when the replacement starts and even again when it ends.

    The audio thread's contract (processBlock, before and after it fills its
    engine parameter snapshot):
        const auto before = guard.readGeneration();
        ... fill the new snapshot from the parameter values ...
        if (! guard.isStableSince (before))
            ... discard the new snapshot and keep rendering with the previous one ...
    An odd generation, or one that moved during the fill, means a replacement
    overlapped the read. Lock-free and allocation-free on both sides. */
class StateReplacementGuard
{
public:
    /** Audio thread: the generation before a read. */
    uint64_t readGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

    /** Audio thread: true when no replacement was running at `before` and none started since. */
    bool isStableSince (uint64_t before) const noexcept
    {
        return (before & 1u) == 0 && generation.load (std::memory_order_acquire) == before;
    }

    bool isReplacing() const noexcept { return (readGeneration() & 1u) != 0; }

    /** State thread: brackets one replacement. Not nestable; state loads do not overlap. */
    class Scope
    {
    public:
        explicit Scope (StateReplacementGuard& g)
            : guard (g)
        {
            guard.generation.fetch_add (1, std::memory_order_acq_rel);
        }
        ~Scope() { guard.generation.fetch_add (1, std::memory_order_acq_rel); }

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        StateReplacementGuard& guard;
    };

private:
    std::atomic<uint64_t> generation{ 0 };
};

} // namespace velmor
