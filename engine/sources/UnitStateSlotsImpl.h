/*
 * Creates the states of the slot table and publishes them through atomic pointers, so a reader
 * sees either null or a finished state. fill serves a source's units up front, fillWanted serves
 * raised wants, and both go through fillSlot, which allocates. A published state stays in its slot
 * until the destructor, so a pointer read from it remains valid that long.
 */
#pragma once

// The member functions of UnitStateSlots, included only by the file that
// builds the table for one state type (template class UnitStateSlots<State>).

#include "engine/sources/UnitStateSlots.h"

#include <algorithm>
#include <new>

namespace velmor
{

template <typename State>
UnitStateSlots<State>::UnitStateSlots (Prepare prepare, void* context)
    : slots (std::make_unique<Slot[]> (slotCount))
    , wants (std::make_unique<Want[]> (slotCount))
    , prepareState (prepare)
    , prepareContext (context)
{
    for (int i = 0; i < slotCount; ++i)
    {
        slot (i).store (nullptr, std::memory_order_relaxed);
        want (i).store (0, std::memory_order_relaxed);
    }
}

template <typename State>
UnitStateSlots<State>::~UnitStateSlots()
{
    // No thread may still be using a state here, since each one left in the table is deleted.
    for (int i = 0; i < slotCount; ++i)
        delete slot (i).exchange (nullptr, std::memory_order_acq_rel);
}

template <typename State>
std::size_t UnitStateSlots<State>::stateBytes() noexcept
{
    return sizeof (State);
}

template <typename State>
bool UnitStateSlots<State>::fillSlot (int index) noexcept
{
    auto& s = slot (index);
    if (s.load (std::memory_order_acquire) != nullptr)
        return false;

    auto* state = new (std::nothrow) State();
    if (state == nullptr)
    {
        allocationFailed = true;
        return false;
    }
    // Preparing comes before the exchange, since another thread may use the state as soon as the
    // slot holds it.
    if (prepareState != nullptr)
        prepareState (*state, prepareContext);

    State* expected = nullptr;
    if (s.compare_exchange_strong (expected, state, std::memory_order_acq_rel))
        return true;
    // Another thread filled the slot first; this state was never published, so it can go at once.
    delete state;
    return false;
}

template <typename State>
int UnitStateSlots<State>::fill (int source, int units) noexcept
{
    if (source < 0 || source >= sourceCount)
        return 0;

    const int n = std::clamp (units, 1, unitCount);
    int added = 0;
    // allocationFailed stays set, so after one failure later calls add nothing either.
    for (int voice = 0; voice < voiceCount && !allocationFailed; ++voice)
        for (int unit = 0; unit < n && !allocationFailed; ++unit)
            added += fillSlot (slotIndex (source, voice, unit)) ? 1 : 0;
    return added;
}

template <typename State>
int UnitStateSlots<State>::fillWanted() noexcept
{
    // Cleared first: a want raised during the pass raises it again.
    if (!wanted.exchange (false, std::memory_order_acq_rel))
        return 0;

    int added = 0;
    for (int i = 0; i < slotCount; ++i)
        if (want (i).load (std::memory_order_acquire) != 0)
        {
            added += fillSlot (i) ? 1 : 0;
            // The want drops after the fill attempt, and release order makes a filled slot visible
            // to a thread that acquires this 0.
            want (i).store (0, std::memory_order_release);
        }
    return added;
}

template <typename State>
int UnitStateSlots<State>::filledCount() const noexcept
{
    int count = 0;
    for (int i = 0; i < slotCount; ++i)
        count += slots[static_cast<std::size_t> (i)].load (std::memory_order_acquire) != nullptr ? 1 : 0;
    return count;
}

} // namespace velmor
