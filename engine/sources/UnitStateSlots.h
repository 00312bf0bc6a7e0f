#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace velmor
{

/** A table of on-demand states for an engine's voice units: one slot per
    voice (64), source (4) and unison unit (16), slot index
    (source + 4 voice) x 16 + unit, each with a want flag.

    A slot is filled only when it is to be used: the units a source plays
    (fill), and any further unit that finds its slot empty and raises its
    want on the audio thread; the next memory service fills those
    (fillWanted). Slots are filled on the message thread by
    compare-and-exchange from null (the loser of a race deletes its state)
    and never emptied while the table lives, so the audio thread reads them
    without locking; a unit whose slot is still empty plays silence.

    The member functions are built for the states that use the table (see
    UnitStateSlotsImpl.h), so this header needs only the state's name. */
template <typename State>
class UnitStateSlots
{
public:
    static constexpr int voiceCount = 64;
    static constexpr int sourceCount = 4;
    static constexpr int unitCount = 16;
    static constexpr int slotCount = voiceCount * sourceCount * unitCount;

    using Slot = std::atomic<State*>;
    using Want = std::atomic<uint8_t>;
    /** Readies a new state before any thread can see it; context is the table's owner. */
    using Prepare = void (*) (State&, void* context) noexcept;

    explicit UnitStateSlots (Prepare prepare = nullptr, void* context = nullptr);
    ~UnitStateSlots();
    UnitStateSlots (const UnitStateSlots&) = delete;
    UnitStateSlots& operator= (const UnitStateSlots&) = delete;

    static constexpr int slotIndex (int source, int voice, int unit) noexcept
    {
        return (source + sourceCount * voice) * unitCount + unit;
    }

    Slot& slot (int index) noexcept { return slots[static_cast<std::size_t> (index)]; }
    Want& want (int index) noexcept { return wants[static_cast<std::size_t> (index)]; }
    /** Raised with any slot's want; the audio thread asks for a memory service then. */
    std::atomic<bool>& anyWant() noexcept { return wanted; }
    bool hasWants() const noexcept { return wanted.load (std::memory_order_acquire); }

    /** Message thread: fills the empty slots of units 0 .. units - 1 of the
        source in every voice (units clamped to 1..16; a source outside 0..3
        does nothing). Returns the number of states added; stops early, and
        reports so through allFilled, when memory runs out. */
    int fill (int source, int units) noexcept;

    /** Message thread: fills every slot whose want was raised and clears the wants. */
    int fillWanted() noexcept;

    /** Message thread: how many slots hold a state. */
    int filledCount() const noexcept;

    /** False once a fill could not allocate a state. */
    bool allFilled() const noexcept { return !allocationFailed; }

    /** Bytes one state takes. */
    static std::size_t stateBytes() noexcept;

private:
    bool fillSlot (int index) noexcept;

    std::unique_ptr<Slot[]> slots;
    std::unique_ptr<Want[]> wants;
    Prepare prepareState = nullptr;
    void* prepareContext = nullptr;
    std::atomic<bool> wanted{ false };
    bool allocationFailed = false;
};

} // namespace velmor
