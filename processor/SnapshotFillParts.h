#pragma once

#include "engine/snapshot/SnapshotConversions.h"
#include "processor/EngineSnapshotFill.h"
#include "processor/SnapshotFillRules.h"

#include <cmath>

namespace velmor::snapshotfill
{

/** The block fills of the engine snapshot, one group of blocks a file. All run
    on the audio thread with atomic loads only. */

void fillSources (SynthParameterBlock& synth, const ParameterValueCache& values) noexcept;
/** Per-source spectral groups, warp slots, pitch references, noise tone and contours. */
void fillExtras (SynthParameterBlock& synth, const ParameterValueCache& values) noexcept;
void fillFilters (SynthParameterBlock& synth, const ParameterValueCache& values) noexcept;
/** The setup of filter 3 or 4 from its binding record. */
void fillFilter34Setup (Filter34Settings& setup, const FilterBindingRecord& record) noexcept;
void fillModulation (SynthParameterBlock& synth,
                     const ParameterValueCache& values,
                     const SnapshotFillContext& context) noexcept;
/** The two parts of fillModulation: the modulation blocks (LFOs, envelopes
    2..8 with the mod wheel's controller number, MSEGs, user routes, transfer
    curves), and its fields in the note and contour blocks (the amp envelope,
    the long-envelope flag, the followers). Each writes only its own fields. */
void fillModulationBlocks (SynthParameterBlock& synth,
                           const ParameterValueCache& values,
                           const SnapshotFillContext& context) noexcept;
void fillModulationOutsideBlocks (SynthParameterBlock& synth, const ParameterValueCache& values) noexcept;
void fillPerformance (SynthParameterBlock& synth,
                      const ParameterValueCache& values,
                      const SnapshotFillContext& context) noexcept;
/** Records 65..72: the custom scene lanes that carry a modulation target act
    through a route of their own. Reads the (batch-protected) scene block. */
void fillSceneLaneRoutes (SynthParameterBlock& synth, const ParameterValueCache& values) noexcept;
/** A timed preset audition moves the vector pad by itself; applied after the batch protection. */
void applyAuditionMotion (SynthParameterBlock& synth, const SnapshotFillContext& context) noexcept;
void fillFxRack (FxRackConfiguration& rack,
                 const ParameterValueCache& values,
                 const SnapshotFillContext& context) noexcept;
/** The two parts of fillFxRack: everything but the slots (levels, routing,
    order, branches, legacy chain, graph outputs), and one slot with its bus
    and stage. Each writes only its own fields. */
void fillFxRackOutsideSlots (FxRackConfiguration& rack,
                             const ParameterValueCache& values,
                             const SnapshotFillContext& context) noexcept;
void fillFxSlot (FxRackConfiguration& rack,
                 size_t slot,
                 const ParameterValueCache& values,
                 const SnapshotFillContext& context) noexcept;

// Shorthands for the conversion table.
inline float value (ParameterValuePointer p) noexcept
{
    return readValue (p);
}
inline bool on (ParameterValuePointer p) noexcept
{
    return snapshotconv::switchValue (readValue (p));
}
inline int choice (ParameterValuePointer p, int low, int high) noexcept
{
    return snapshotconv::choiceValue (readValue (p), low, high);
}
inline float percent (ParameterValuePointer p) noexcept
{
    return snapshotconv::percentValue (readValue (p));
}
inline float bipolar (ParameterValuePointer p) noexcept
{
    return snapshotconv::bipolarPercentValue (readValue (p));
}
inline float seconds (ParameterValuePointer p) noexcept
{
    return snapshotconv::timeValue (readValue (p));
}
inline float level (ParameterValuePointer p) noexcept
{
    return snapshotconv::levelValue (readValue (p));
}
inline float clamped (ParameterValuePointer p, float low, float high) noexcept
{
    const float v = readValue (p);
    return std::isnan (v) ? low : std::clamp (v, low, high);
}
inline float scaledClamped (ParameterValuePointer p, float scale, float low, float high) noexcept
{
    const float v = readValue (p) * scale;
    return std::isnan (v) ? low : std::clamp (v, low, high);
}
/** A decibel gain 10^(dB x 0.05), the dB clamped to -24..24. */
inline float clampedDbGain (ParameterValuePointer p) noexcept
{
    return std::pow (10.0f, std::clamp (readValue (p), -24.0f, 24.0f) * 0.05f);
}
inline float dbGain (ParameterValuePointer p) noexcept
{
    return std::pow (10.0f, readValue (p) * 0.05f);
}

} // namespace velmor::snapshotfill
