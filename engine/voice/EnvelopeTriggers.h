#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The start trigger of one of ENV 2..4 that a cycle starts instead of the
    note: the armed and gate-open flags and the last phase of the cycle
    trigger, and the last cycle count of the grain (count) trigger. A note
    start clears it; a legato change keeps it. Audio thread only. */
struct EnvelopeCycleTrigger
{
    bool armed = false;
    bool gateOpen = false;
    double lastPhase = 0.0;
    uint32_t lastCount = 0;
    bool countSeen = false; ///< lastCount holds a count of this note
};

/** Cycle counters of the first unit of each source: a count of the phase
    wraps the voice has seen, frame by frame, since the voice was built. The
    grain triggers of ENV 2..4 restart their envelope when it changes. */
struct SourceCycleCounters
{
    std::array<uint32_t, 4> counts{};
    std::array<double, 4> lastPhases{};
};

/** Trigger-source codes of ENV 2..4 (their "Trigger Source" choices). */
enum class EnvelopeTriggerSource : int32_t
{
    note = 0,
    lfo1Cycle = 1,
    lfo4Cycle = 4,
    mseg1Cycle = 5,
    mseg2Cycle = 6,
};

} // namespace velmor
