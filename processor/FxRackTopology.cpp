// What the rack holds and how it is chained, as the editor panels and the
// block setup read it: effective slot types, the walk over occupied slots in
// rack order, branches, routing and the fixed reverb's pre-delay.

#include "processor/FxSlotIds.h"
#include "processor/SnapshotFillRules.h"
#include "processor/VelmoraAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int slotCount = 16;
constexpr int lastSlot = slotCount - 1;
constexpr float largestTypeCode = 255.0f;
constexpr int firstOccupiedTypeCode = 12; ///< type 11, the first that is not a legacy type
constexpr int lastOccupiedTypeCode = 57;  ///< type 56
constexpr float syncOnThreshold = 0.5f;
constexpr double millisecondsPerMinute = 60000.0;

int clampedSlot (int slot) noexcept
{
    return std::clamp (slot, 0, lastSlot);
}

} // namespace

int velmor::fxTypeFromCode (float code) noexcept
{
    if (std::isnan (code))
        return 0;

    // Below 0 everything reads as Empty; the lower bound only keeps the conversion defined.
    const auto rounded = static_cast<int> (std::round (std::clamp (code, 0.0f, largestTypeCode)));
    if (rounded < firstOccupiedTypeCode || rounded > lastOccupiedTypeCode)
        return 0;
    return rounded - 1;
}

int VelmoraAudioProcessor::getFxSlotType (int slot) const
{
    return velmor::fxTypeFromCode (readParameterPlain (velmor::fxSlotId (clampedSlot (slot), "TypeCode"), 0.0f));
}

int VelmoraAudioProcessor::countActiveFxSlots() const
{
    int count = 0;
    for (int position = 0; position < slotCount; ++position)
        if (getFxSlotType (getFxSlotAtPosition (position)) != 0)
            ++count;
    return count;
}

int VelmoraAudioProcessor::getActiveFxSlotAt (int n) const
{
    const int wanted = clampedSlot (n);
    int count = 0;
    for (int position = 0; position < slotCount; ++position)
    {
        const int slot = getFxSlotAtPosition (position);
        if (getFxSlotType (slot) == 0)
            continue;
        if (count == wanted)
            return slot;
        ++count;
    }
    return -1;
}

int VelmoraAudioProcessor::getFxSlotAtPosition (int position) const
{
    return clampedSlot (fxRackOrder[(size_t) clampedSlot (position)].load());
}

int VelmoraAudioProcessor::getFxSlotBranch (int slot) const
{
    return std::clamp (fxSlotBranches[(size_t) clampedSlot (slot)].load(), 0, 2);
}

int VelmoraAudioProcessor::getFxRoutingMode() const
{
    return std::clamp (fxRoutingMode.load(), 0, 2);
}

float VelmoraAudioProcessor::getReverbPreDelayMs (int slot) const
{
    const int s = clampedSlot (slot);
    if (readParameterPlain (velmor::fxSlotId (s, "ReverbPreDelaySync"), 0.0f) < syncOnThreshold)
        return readParameterPlain (velmor::fxSlotId (s, "ReverbPreDelayMs"), 0.0f);

    const auto division = static_cast<int> (readParameterPlain (velmor::fxSlotId (s, "ReverbPreDelayDivision"), 0.0f));
    return static_cast<float> (velmor::shortDivisionToBeats (division) * millisecondsPerMinute / tempoBpm.load());
}
