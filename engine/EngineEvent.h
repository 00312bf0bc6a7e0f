#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** What one engine event means. The numeric values are part of the event
    record's contract with the processor and the arpeggiator and never change.
    Types 0..2 are note events; 3..12 are expression and controller events. */
enum class EngineEventType : int32_t
{
    noteOn = 0,
    noteOff = 1,
    allNotes = 2,
    modWheel = 3,
    channelPressure = 4,
    polyPressure = 5,
    pitchBend = 6,
    timbre = 7,
    sustain = 8,
    controller = 9,
    macroValue = 10,
    memberPressure = 11,
    zonePitchBend = 12,
};

/** One note, controller or expression event at a sample offset of the current
    block: seven 32-bit words in this order and nothing else, copied by value.

    The record does not validate its words; consumers clamp channel, note,
    macro index and values at the point of use. A default event is a note-off
    of note 0 on channel 1 at offset 0. */
struct EngineEvent
{
    int32_t type = static_cast<int32_t> (EngineEventType::noteOff);
    int32_t note = 0;
    int32_t channel = 1;      ///< 1..16; 0 = every channel (allNotes and sustain only)
    float velocity = 0.0f;    ///< note velocity 0..1 (MIDI value / 127)
    float value = 0.0f;       ///< controller, pressure, bend or macro value
    int32_t sampleOffset = 0; ///< sample index within the block
    int32_t controller = 0;   ///< MIDI controller number (allNotes and controller)

    EngineEventType eventType() const noexcept { return static_cast<EngineEventType> (type); }
};

static_assert (sizeof (EngineEvent) == 28, "the event record is seven 32-bit words");
static_assert (alignof (EngineEvent) == 4);

/** Puts `count` consecutive events starting at `events` into the default state.
    A count of 0 does nothing. Real-time safe. */
void initEngineEvents (EngineEvent* events, uint32_t count) noexcept;

/** A 7-bit MIDI controller, pressure or macro value as an event value 0..1. */
constexpr float controllerValueFromMidi (int value7Bit) noexcept
{
    const int clamped = value7Bit < 0 ? 0 : (value7Bit > 127 ? 127 : value7Bit);
    return static_cast<float> (clamped) / 127.0f;
}

/** A 14-bit MIDI pitch-bend value as an event value -1..1. The centre 8192 is
    exactly 0; below it the distance is divided by 8192 (so 0 gives -1) and
    above it by 8191 (so 16383 gives +1), which keeps both ends exact. */
constexpr float pitchBendValueFromMidi (int value14Bit) noexcept
{
    constexpr int centre = 8192;
    const int offset = value14Bit - centre;
    const float scaled = offset < 0 ? static_cast<float> (offset) / 8192.0f : static_cast<float> (offset) / 8191.0f;
    return scaled < -1.0f ? -1.0f : (scaled > 1.0f ? 1.0f : scaled);
}

/** A fixed array of events with a count: the processor's per-block event list
    (1024 events) and the block render's event buffer (128 events) share it.
    Every element starts in the default state; an append beyond the capacity is
    dropped silently. Nothing here allocates. */
template <int Capacity>
struct FixedEngineEventArray
{
    static constexpr int capacity = Capacity;

    std::array<EngineEvent, Capacity> events {};
    int32_t count = 0;

    /** Appends a copy of the event; returns false (and drops it) when full. */
    bool append (const EngineEvent& event) noexcept
    {
        if (count >= Capacity)
            return false;

        events[static_cast<std::size_t> (count++)] = event;
        return true;
    }

    /** Appends a copy of the event; silently drops it when the array is full. */
    void push (const EngineEvent& event) noexcept { (void) append (event); }

    void clear() noexcept { count = 0; }
    bool isFull() const noexcept { return count >= Capacity; }
    const EngineEvent* data() const noexcept { return events.data(); }
    EngineEvent* data() noexcept { return events.data(); }
};

/** The processor's per-block event list: rebuilt from empty for every block. */
using EngineEventList = FixedEngineEventArray<1024>;

/** The block render's buffer for the events that the arpeggiator passes on or
    emits; it lives for one block on the audio thread. */
struct EngineEventBuffer : FixedEngineEventArray<128>
{
    EngineEventBuffer() noexcept = default;
};

/** Reads a block's event list in list order and hands over the events that are
    due at a sample index. An event whose offset is smaller than that of an
    earlier event takes effect when the read position reaches it; events whose
    offset is at or beyond the block length are never due within the block. */
struct EngineEventCursor
{
    const EngineEvent* events = nullptr;
    int32_t count = 0;
    int32_t position = 0;

    EngineEventCursor (const EngineEvent* list, int32_t listCount) noexcept
        : events (list), count (list != nullptr && listCount > 0 ? listCount : 0)
    {
    }

    bool hasDueEvent (int sampleIndex) const noexcept
    {
        return position < count && events[position].sampleOffset <= sampleIndex;
    }

    /** Calls handler (event) for every event due at sampleIndex, in list order. */
    template <typename Handler>
    void consumeDue (int sampleIndex, Handler&& handler) noexcept
    {
        while (hasDueEvent (sampleIndex))
            handler (events[position++]);
    }
};

} // namespace velmor
