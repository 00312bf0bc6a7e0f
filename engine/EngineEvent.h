#pragma once

#include <cstdint>

namespace velmor
{

/** What one engine event means. The numeric values are part of the event
    record's contract with the processor and must not change. */
enum class EngineEventType : int32_t
{
    noteOn = 0,
    noteOff = 1,
    allNotes = 2,
    modWheel = 3,
    channelPressure = 4,
    polyPressure = 5,
    pitchBend = 6,
    brightness = 7,
    sustain = 8,
    controller = 9,
    macroValue = 10,
    memberPressure = 11,
    masterPitchBend = 12,
};

/** One note, controller or expression event at a sample offset of the current
    block: seven 32-bit words and nothing else, copied by value. */
struct EngineEvent
{
    int32_t type = static_cast<int32_t> (EngineEventType::noteOff);
    int32_t note = 0;
    int32_t channel = 1;
    float velocity = 0.0f;
    float value = 0.0f;
    int32_t sampleOffset = 0;
    int32_t controller = 0;
};

static_assert (sizeof (EngineEvent) == 28, "the event record is seven 32-bit words");

/** Puts every record of an array into the default state. */
void initEngineEvents (EngineEvent* events, int count) noexcept;

} // namespace velmor
