#include "engine/sources/SpectralStateSlots.h"

#include "engine/sources/OscillatorSpectralState.h"
#include "engine/sources/SpectralTransformTables.h"

#include <algorithm>
#include <new>

namespace velmor
{

SpectralStateSlots::SpectralStateSlots()
    : slots (std::make_unique<Slot[]> (slotCount))
    , wants (std::make_unique<Want[]> (slotCount))
    , synthesis (std::make_unique<SpectralSynthesisBuffer>())
{
    for (int i = 0; i < slotCount; ++i)
    {
        slot (i).store (nullptr, std::memory_order_relaxed);
        want (i).store (0, std::memory_order_relaxed);
    }
    // The transform tables are built here, off the audio thread.
    (void) getSpectralTransformTables();
}

SpectralStateSlots::~SpectralStateSlots()
{
    for (int i = 0; i < slotCount; ++i)
        delete slot (i).exchange (nullptr, std::memory_order_acq_rel);
}

std::size_t SpectralStateSlots::stateBytes() noexcept
{
    return sizeof (OscillatorSpectralState);
}

bool SpectralStateSlots::fillSlot (int index) noexcept
{
    auto& s = slot (index);
    if (s.load (std::memory_order_acquire) != nullptr)
        return false;

    auto* state = new (std::nothrow) OscillatorSpectralState();
    if (state == nullptr)
    {
        allocationFailed = true;
        return false;
    }
    state->tables = &getSpectralTransformTables();
    state->synthesis = synthesis.get();

    OscillatorSpectralState* expected = nullptr;
    if (s.compare_exchange_strong (expected, state, std::memory_order_acq_rel))
        return true;
    delete state;
    return false;
}

int SpectralStateSlots::fill (int source, int units) noexcept
{
    if (source < 0 || source >= sourceCount)
        return 0;

    const int n = std::clamp (units, 1, unitCount);
    int added = 0;
    for (int voice = 0; voice < voiceCount && !allocationFailed; ++voice)
        for (int unit = 0; unit < n && !allocationFailed; ++unit)
            added += fillSlot (slotIndex (source, voice, unit)) ? 1 : 0;
    return added;
}

int SpectralStateSlots::fillWanted() noexcept
{
    // Cleared first: a want raised during the pass raises it again.
    if (!wanted.exchange (false, std::memory_order_acq_rel))
        return 0;

    int added = 0;
    for (int i = 0; i < slotCount; ++i)
        if (want (i).load (std::memory_order_acquire) != 0)
        {
            added += fillSlot (i) ? 1 : 0;
            want (i).store (0, std::memory_order_release);
        }
    return added;
}

int SpectralStateSlots::filledCount() const noexcept
{
    int count = 0;
    for (int i = 0; i < slotCount; ++i)
        count += slots[static_cast<size_t> (i)].load (std::memory_order_acquire) != nullptr ? 1 : 0;
    return count;
}

} // namespace velmor
