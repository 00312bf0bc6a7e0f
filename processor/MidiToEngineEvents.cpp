/*
 * Turns raw MIDI bytes into engine events and answers two quick questions about a whole buffer.
 * convertMidiMessage pads short messages and hands over to convertMidiBytes, which drops
 * incomplete messages and refused channels, offers the bytes to makeNoteEvent and goes on to
 * convertNonNote only when that returns false. convertNonNote makes bends and pressures itself and
 * leaves controllers to convertController, the one place here that writes MidiConversionState.
 * singleEventControllers names the controllers that convertController turns into exactly one
 * event, so the two must change together.
 */
#include "processor/MidiToEngineEvents.h"

#include "processor/MidiMessageBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmor
{

namespace
{

constexpr int allNotesOffController = 123;
constexpr int allSoundOffController = 120;
constexpr int modWheelController = 1;
constexpr int sustainController = 64;
constexpr int timbreController = 74;
constexpr int sustainThreshold = 64;
constexpr uint32_t allChannelsMask = 0xffffu;
constexpr int midiChannelCount = 16;
constexpr int controllerCount = 128; ///< controller numbers 0..127

// Status bytes without their channel. A message's kind is read once from its
// first byte, and every field straight from the bytes: a dense controller
// stream pays for whatever is done per message a thousand times a block.
constexpr int statusMask = 0xf0;
constexpr int noteOffStatus = 0x80;
constexpr int noteOnStatus = 0x90;
constexpr int polyPressureStatus = 0xa0;
constexpr int controllerStatus = 0xb0;
constexpr int channelPressureStatus = 0xd0;
constexpr int pitchWheelStatus = 0xe0;

int statusOf (const uint8_t* bytes) noexcept
{
    return bytes[0] & statusMask;
}

int truncatedIndex (float value, int low, int high) noexcept
{
    // Tested before the cast, because converting NaN or infinity to int is undefined. Finite
    // values lose their fraction, so 2.9 gives 2.
    if (!std::isfinite (value))
        return low;

    return juce::jlimit (low, high, static_cast<int> (value));
}

EngineEvent makeEvent (EngineEventType type, int channel, int offset) noexcept
{
    EngineEvent event;
    event.type = static_cast<int32_t> (type);
    event.channel = channel;
    event.sampleOffset = offset;
    return event;
}

/** Queues the event once, or once per member channel when it came in on the master channel. */
void appendReplicated (EngineEvent event, const MidiInputContext& context, EngineEventList& events) noexcept
{
    if (!context.isMaster (event.channel))
    {
        events.append (event);
        return;
    }

    // With members 2 to 4, one event on master channel 1 becomes three, on channels 2, 3 and 4,
    // and none stays on channel 1.
    for (int member = context.firstMember; member <= context.lastMember; ++member)
    {
        event.channel = member;
        events.append (event);
    }
}

void convertController (const uint8_t* data,
                        int offset,
                        int channel,
                        const MidiInputContext& context,
                        MidiConversionState& state,
                        EngineEventList& events) noexcept
{
    const int cc = data[1];
    const int value = data[2];
    const float value01 = controllerValueFromMidi (value);
    const bool onMaster = context.isMaster (channel);

    if (cc == allNotesOffController || cc == allSoundOffController)
        return; // handled as a note event

    // The plain controller event comes first, and the branches below add to it, so a mod wheel
    // move outside a zone queues a controller event and then a modWheel event.
    auto controller = makeEvent (EngineEventType::controller, channel, offset);
    controller.controller = cc;
    controller.value = value01;
    appendReplicated (controller, context, events);

    if (cc == modWheelController)
    {
        auto wheel = makeEvent (EngineEventType::modWheel, channel, offset);
        wheel.value = value01;
        appendReplicated (wheel, context, events);
    }
    else if (cc == sustainController)
    {
        const bool down = value >= sustainThreshold;
        // Channel 0 stands for the whole zone, so a pedal on the master channel goes out as one
        // event instead of a copy per member.
        const int eventChannel = onMaster ? 0 : channel;
        auto sustain = makeEvent (EngineEventType::sustain, eventChannel, offset);
        sustain.value = down ? 1.0f : 0.0f;
        events.append (sustain);

        // Channel 3 gives bit 2, the mask 0x4. Channel 0 is handled apart because its shift count
        // would be -1; a master release therefore clears all 16 bits, including those that member
        // channels set.
        const uint32_t bits = eventChannel == 0 ? allChannelsMask : (1u << (eventChannel - 1));
        state.sustainMask = down ? (state.sustainMask | bits) : (state.sustainMask & ~bits);
    }
    else if (cc == timbreController && (!context.isZone() || context.isMember (channel)))
    {
        auto timbre = makeEvent (EngineEventType::timbre, channel, offset);
        timbre.value = value01;
        events.append (timbre);
    }

    // The sustain pedal never drives a macro.
    if (cc == sustainController)
        return;

    // Runs through all macros without stopping at a match, since several may follow the same
    // controller.
    for (int macro = 0; macro < MidiConversionState::macroCount; ++macro)
    {
        // Stored numbers are one higher than the controller, which leaves 0 free for none:
        // controller 0 is stored as 1, and an empty slot never matches.
        if (state.macroControllers[(size_t) macro] != cc + 1)
            continue;

        // The state is updated apart from the event, so the macro's new value is kept even when a
        // full list drops the event.
        state.macroLiveValues[(size_t) macro] = value01;
        state.macroDrivenMask = static_cast<uint8_t> (state.macroDrivenMask | (1u << macro));
        state.macroMovedMask = static_cast<uint8_t> (state.macroMovedMask | (1u << macro));
        state.macroChanged = true;

        auto macroEvent = makeEvent (EngineEventType::macroValue, channel, offset);
        // A macroValue event carries the macro's index, 0 to 7, in its note field. It is queued
        // once, even from a master channel.
        macroEvent.note = macro;
        macroEvent.value = value01;
        events.append (macroEvent);
    }
}

} // namespace

MidiInputContext MidiInputContext::fromParameters (float mode, float channelIndex, float memberChannelsIndex) noexcept
{
    MidiInputContext context;
    context.mode = truncatedIndex (mode, 0, 3);
    // The parameter counts from 0 and MIDI channels here from 1, so index 0 is channel 1 and index
    // 15 is channel 16.
    context.channel = truncatedIndex (channelIndex, 0, 15) + 1;
    context.memberCount = truncatedIndex (memberChannelsIndex, 0, 14) + 1;

    if (context.mode == mpeLowerZone)
    {
        context.masterChannel = 1;
        context.firstMember = 2;
        // Members follow the master upwards: a count of 3 gives channels 2 to 4, and the largest
        // count, 15, gives 2 to 16.
        context.lastMember = context.memberCount + 1;
    }
    else if (context.mode == mpeUpperZone)
    {
        context.masterChannel = 16;
        // Members lie directly below master channel 16: a count of 3 gives channels 13 to 15, and
        // 15 gives 1 to 15.
        context.firstMember = 16 - context.memberCount;
        context.lastMember = 15;
    }

    return context;
}

bool MidiInputContext::accepts (int ch) const noexcept
{
    switch (mode)
    {
        case oneChannel:
            return ch == channel;
        case mpeLowerZone:
        case mpeUpperZone:
            return ch == masterChannel || isMember (ch);
        default:
            return true;
    }
}

namespace midievents
{

// True means the message is dealt with here, even if nothing is to be queued; false passes it on
// to convertNonNote.
bool makeNoteEvent (
    const uint8_t* bytes, int offset, int channel, const MidiInputContext& context, EngineEvent& event) noexcept
{
    const int status = statusOf (bytes);
    if (status == controllerStatus)
    {
        // Only the two all-off controllers make a note event.
        const int cc = bytes[1];
        if (cc != allNotesOffController && cc != allSoundOffController)
            return false;
    }
    else if (status != noteOnStatus && status != noteOffStatus)
    {
        return false;
    }

    const bool onMaster = context.isMaster (channel);

    if (status == noteOnStatus || status == noteOffStatus)
    {
        // Notes on the master channel of a zone are not played.
        if (onMaster)
        {
            // The type -1 tells convertMidiBytes to queue nothing, while the true result still
            // keeps the message from convertNonNote.
            event.type = -1;
            return true;
        }

        // A note-on with velocity 0 counts as a note-off.
        const bool on = status == noteOnStatus && bytes[2] != 0;
        event = makeEvent (on ? EngineEventType::noteOn : EngineEventType::noteOff, channel, offset);
        event.note = bytes[1];
        event.velocity = bytes[2] * (1.0f / 127.0f);
        return true;
    }

    // Only the two all-off controllers get this far. The controller field keeps which one it was,
    // and channel 0 again means the whole zone.
    event = makeEvent (EngineEventType::allNotes, onMaster ? 0 : channel, offset);
    event.controller = bytes[1];
    return true;
}

void convertNonNote (const uint8_t* bytes,
                     int offset,
                     int channel,
                     const MidiInputContext& context,
                     MidiConversionState& state,
                     EngineEventList& events) noexcept
{
    const bool onMaster = context.isMaster (channel);

    switch (statusOf (bytes))
    {
        case pitchWheelStatus:
        {
            auto bend =
                makeEvent (onMaster ? EngineEventType::zonePitchBend : EngineEventType::pitchBend, channel, offset);
            // The low seven bits come first: bytes 0 and 64 give 64 << 7 = 8192, the centre of the
            // 14-bit range 0 to 16383.
            bend.value = pitchBendValueFromMidi (bytes[1] | (bytes[2] << 7));
            events.append (bend);
            break;
        }
        case channelPressureStatus:
        {
            // Outside a zone the member range is 1 to 16 and isMember holds for every channel, so
            // isZone must be asked as well.
            const bool member = context.isZone() && context.isMember (channel);
            auto pressure = makeEvent (
                member ? EngineEventType::memberPressure : EngineEventType::channelPressure, channel, offset);
            pressure.value = controllerValueFromMidi (bytes[1]);
            appendReplicated (pressure, context, events);
            break;
        }
        case polyPressureStatus:
        {
            // Notes on the master channel are not played, so pressure on a single key has nothing
            // to act on there.
            if (onMaster)
                return;

            auto pressure = makeEvent (EngineEventType::polyPressure, channel, offset);
            pressure.note = bytes[1];
            pressure.value = controllerValueFromMidi (bytes[2]);
            events.append (pressure);
            break;
        }
        case controllerStatus:
            convertController (bytes, offset, channel, context, state, events);
            break;
        default:
            break;
    }
}

SingleEventControllers singleEventControllers (const MidiInputContext& context,
                                               const MidiConversionState& state) noexcept
{
    SingleEventControllers single;
    // Starts with every controller allowed and strikes out those that make more than one event, or
    // none as a controller event. Controller 74 is bit 10 of the second word.
    single.controllers = { ~uint64_t{ 0 }, ~uint64_t{ 0 } };
    const auto makesMore = [&single] (int controller)
    {
        if (controller >= 0 && controller < controllerCount)
            single.controllers[(size_t) controller >> 6] &= ~(uint64_t{ 1 } << (controller & 63));
    };
    for (int controller :
         { modWheelController, sustainController, timbreController, allSoundOffController, allNotesOffController })
        makesMore (controller);
    // An empty macro slot holds 0 and arrives as -1, which the range check in makesMore ignores.
    for (int macroController : state.macroControllers)
        makesMore (macroController - 1);

    // A zone's master channel copies its controllers to every member.
    for (int channel = 1; channel <= midiChannelCount; ++channel)
        if (context.accepts (channel) && !context.isMaster (channel))
            single.channels |= 1u << (channel - 1);
    return single;
}

} // namespace midievents

void convertMidiMessage (const juce::MidiMessage& message,
                         int sampleOffset,
                         const MidiInputContext& context,
                         MidiConversionState& state,
                         EngineEventList& events) noexcept
{
    // A message made of fewer than three bytes is read zero-padded, as the buffer walk passes it.
    uint8_t padded[3] = {};
    const auto* bytes = message.getRawData();
    const int numBytes = message.getRawDataSize();
    if (numBytes < 3)
        std::memcpy (padded, bytes, (size_t) std::max (numBytes, 0));
    // The true byte count goes along with the padded bytes, so a note-on cut to two bytes is still
    // refused as incomplete, and an empty message makes no event.
    convertMidiBytes (numBytes < 3 ? padded : bytes,
                      numBytes,
                      sampleOffset,
                      context,
                      state,
                      events,
                      [] (const EngineEvent&) { return true; });
}

// Channels are not looked at, so a note on a channel that the input mode refuses still sets
// playIntent.
MidiPreScan preScanMidi (const juce::MidiBuffer& midi) noexcept
{
    MidiPreScan scan;
    forEachMidiMessage (midi,
                        [&scan] (const uint8_t* bytes, int numBytes, int) { addToPreScan (scan, bytes, numBytes); });
    return scan;
}

bool holdsKeyboardMessages (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 1)
            continue;
        const int status = metadata.data[0] & statusMask;
        if (status == noteOnStatus || status == noteOffStatus)
            return true;
        // The length is tested first so that the controller number is read only when it is there.
        // Controller 120 alone does not count here, unlike in the pre-scan.
        if (status == controllerStatus && (metadata.numBytes < 2 || metadata.data[1] == allNotesOffController))
            return true;
    }
    return false;
}

} // namespace velmor
