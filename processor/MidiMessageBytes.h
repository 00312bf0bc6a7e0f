#pragma once

#include "processor/MidiToEngineEvents.h"

#include <cstdint>
#include <cstring>

// MIDI read in place from a juce::MidiBuffer's bytes. A dense controller
// stream brings a thousand messages a block, and the buffer's iterator and a
// juce::MidiMessage built for each one cost more than the work done with
// them. Audio thread; nothing here allocates.

namespace velmor
{

/** The bytes a channel message of this status byte needs: 3 for notes,
    poly pressure, controllers and pitch bend, 2 for program change and
    channel pressure, 1 for system and data bytes (no channel event). */
constexpr int channelMessageLength (int statusByte) noexcept
{
    const int kind = statusByte & 0xf0;
    if (statusByte < 0x80 || kind == 0xf0)
        return 1;
    return kind == 0xc0 || kind == 0xd0 ? 2 : 3;
}

/** Calls `visit (bytes, numBytes, samplePosition)` for each message of the
    buffer, in order, without building a juce::MidiMessage. `bytes` always
    has at least three readable bytes: a shorter message is passed as a
    zero-padded copy. */
template <typename Visit>
void forEachMidiMessage (const juce::MidiBuffer& midi, Visit&& visit) noexcept
{
    // A juce::MidiBuffer event: a 32-bit sample position, a 16-bit size, then the bytes.
    constexpr int headerBytes = (int) (sizeof (int32_t) + sizeof (uint16_t));
    const uint8_t* at = midi.data.begin();
    const uint8_t* const end = midi.data.end();
    while (at < end)
    {
        int32_t samplePosition;
        uint16_t numBytes;
        std::memcpy (&samplePosition, at, sizeof (samplePosition));
        std::memcpy (&numBytes, at + sizeof (int32_t), sizeof (numBytes));
        const uint8_t* bytes = at + headerBytes;
        at = bytes + numBytes;

        if (numBytes >= 3)
        {
            visit (bytes, (int) numBytes, (int) samplePosition);
            continue;
        }

        uint8_t padded[3] = {};
        std::memcpy (padded, bytes, numBytes);
        visit (static_cast<const uint8_t*> (padded), (int) numBytes, (int) samplePosition);
    }
}

/** Takes one message (see forEachMidiMessage) into the pre-scan's verdict. */
void addToPreScan (MidiPreScan& scan, const uint8_t* bytes, int numBytes) noexcept;

namespace midievents
{
/** A complete channel message's events other than notes and the all-offs. */
void convertNonNote (const uint8_t* bytes,
                     int offset,
                     int channel,
                     const MidiInputContext& context,
                     MidiConversionState& state,
                     EngineEventList& events) noexcept;
bool makeNoteEvent (
    const uint8_t* bytes, int offset, int channel, const MidiInputContext& context, EngineEvent& event) noexcept;
} // namespace midievents

/** convertMidiMessage for a message's bytes (`numBytes` of them, at least
    three readable). A channel message shorter than its kind makes no event. */
template <typename NoteFilter>
void convertMidiBytes (const uint8_t* bytes,
                       int numBytes,
                       int sampleOffset,
                       const MidiInputContext& context,
                       MidiConversionState& state,
                       EngineEventList& events,
                       NoteFilter&& noteFilter) noexcept
{
    if (numBytes < channelMessageLength (bytes[0]))
        return;

    // System messages carry no channel: they count as channel 1 and make no event.
    const int channel = (bytes[0] & 0xf0) != 0xf0 ? (bytes[0] & 0x0f) + 1 : 1;

    if (!context.accepts (channel))
        return;

    EngineEvent event;
    if (midievents::makeNoteEvent (bytes, sampleOffset, channel, context, event))
    {
        if (event.type >= 0 && noteFilter (event))
            events.append (event);
        return;
    }

    midievents::convertNonNote (bytes, sampleOffset, channel, context, state, events);
}

} // namespace velmor
