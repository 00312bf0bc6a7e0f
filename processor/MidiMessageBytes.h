#pragma once

#include "processor/MidiToEngineEvents.h"

#include <algorithm>
#include <array>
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

/** Reads a juce::MidiBuffer's messages in order, in place, without building
    a juce::MidiMessage:

        for (MidiMessageReader reader (midi); reader.next();)
            use (reader.bytes, reader.numBytes, reader.samplePosition);

    `bytes` always has at least three readable bytes: a shorter message is
    given as a zero-padded copy held by the reader. The buffer must not
    change while it is read. */
class MidiMessageReader
{
public:
    explicit MidiMessageReader (const juce::MidiBuffer& midi) noexcept
        : at (midi.data.begin())
        , end (midi.data.end())
    {
    }

    /** Moves to the next message; false when there is none. */
    bool next() noexcept
    {
        // A juce::MidiBuffer event: a 32-bit sample position, a 16-bit size, then the bytes.
        if (at >= end)
            return false;

        int32_t position;
        uint16_t size;
        std::memcpy (&position, at, sizeof (position));
        std::memcpy (&size, at + sizeof (int32_t), sizeof (size));
        bytes = at + sizeof (int32_t) + sizeof (uint16_t);
        at = bytes + size;
        numBytes = size;
        samplePosition = position;

        if (size < 3)
        {
            padded[0] = padded[1] = padded[2] = 0;
            std::memcpy (padded, bytes, size);
            bytes = padded;
        }
        return true;
    }

    const uint8_t* bytes = nullptr;
    int numBytes = 0;
    int samplePosition = 0;

private:
    const uint8_t* at;
    const uint8_t* end;
    uint8_t padded[3] = {};
};

/** Calls `visit (bytes, numBytes, samplePosition)` for each message of the
    buffer, read as MidiMessageReader reads them. Kept apart from the reader:
    with everything in locals the compiler keeps a short walk (the pre-scan,
    the display queue) in registers, which a reader object in memory spoils. */
template <typename Visit>
void forEachMidiMessage (const juce::MidiBuffer& midi, Visit&& visit) noexcept
{
    const uint8_t* at = midi.data.begin();
    const uint8_t* const end = midi.data.end();
    while (at < end)
    {
        int32_t samplePosition;
        uint16_t numBytes;
        std::memcpy (&samplePosition, at, sizeof (samplePosition));
        std::memcpy (&numBytes, at + sizeof (int32_t), sizeof (numBytes));
        const uint8_t* bytes = at + sizeof (int32_t) + sizeof (uint16_t);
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

/** Takes one message (see forEachMidiMessage) into the pre-scan's verdict:
    a note-on with a velocity or a pressed pedal is an intent to play, either
    all-off controller an all-off. */
inline void addToPreScan (MidiPreScan& scan, const uint8_t* bytes, int numBytes) noexcept
{
    constexpr int noteOn = 0x90, controller = 0xb0, sustain = 64, pressedFrom = 64, allSoundOff = 120,
                  allNotesOff = 123;
    if (numBytes < 3)
        return;

    const int status = bytes[0] & 0xf0;
    if (status == noteOn && bytes[2] != 0)
        scan.playIntent = true;
    else if (status == controller)
    {
        const int cc = bytes[1];
        if (cc == sustain && bytes[2] >= pressedFrom)
            scan.playIntent = true;
        if (cc == allNotesOff || cc == allSoundOff)
            scan.allOffSeen = true;
    }
}

namespace midievents
{
/** The controller messages that make one controller event and nothing
    else, which a dense controller stream is mostly made of: a controller
    below 128 other than the mod wheel, the pedal, timbre, the all-offs and
    those a macro follows, on a channel the input takes that is no zone's
    master. Worked out once a block from the block's input and macro
    controllers, which do not change within it. */
struct SingleEventControllers
{
    std::array<uint64_t, 2> controllers{}; ///< bit n: controller n
    uint32_t channels = 0;                 ///< bit c - 1: channel c

    bool takes (int channel, int controller) const noexcept
    {
        return static_cast<unsigned> (controller) < 128u && ((channels >> (channel - 1)) & 1u) != 0 &&
               ((controllers[(size_t) controller >> 6] >> (controller & 63)) & 1u) != 0;
    }
};

SingleEventControllers singleEventControllers (const MidiInputContext& context,
                                               const MidiConversionState& state) noexcept;

/** controllerValueFromMidi of each 7-bit value, worked out when compiling. */
inline constexpr std::array<float, 128> controllerUnitValues = []
{
    std::array<float, 128> values{};
    for (int value = 0; value < 128; ++value)
        values[(size_t) value] = controllerValueFromMidi (value);
    return values;
}();

/** The event convertNonNote makes of a controller that SingleEventControllers takes. */
inline void
appendSingleControllerEvent (int controller, int value, int channel, int offset, EngineEventList& events) noexcept
{
    EngineEvent event;
    event.type = static_cast<int32_t> (EngineEventType::controller);
    event.channel = channel;
    event.value = controllerUnitValues[(size_t) std::clamp (value, 0, 127)];
    event.sampleOffset = offset;
    event.controller = controller;
    events.append (event);
}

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
