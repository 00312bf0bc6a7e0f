#include "processor/MidiToEngineEvents.h"

#include <cmath>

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

// Status bytes without their channel. A message's kind is read once from its
// first byte: asking juce::MidiMessage about each kind in turn costs an
// out-of-line call per question, which a dense controller stream pays on
// every message.
constexpr int statusMask = 0xf0;
constexpr int noteOffStatus = 0x80;
constexpr int noteOnStatus = 0x90;
constexpr int polyPressureStatus = 0xa0;
constexpr int controllerStatus = 0xb0;
constexpr int channelPressureStatus = 0xd0;
constexpr int pitchWheelStatus = 0xe0;

int statusOf (const juce::MidiMessage& message) noexcept
{
    return message.getRawData()[0] & statusMask;
}

int truncatedIndex (float value, int low, int high) noexcept
{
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

    for (int member = context.firstMember; member <= context.lastMember; ++member)
    {
        event.channel = member;
        events.append (event);
    }
}

void convertController (const juce::MidiMessage& message,
                        int offset,
                        int channel,
                        const MidiInputContext& context,
                        MidiConversionState& state,
                        EngineEventList& events) noexcept
{
    const auto* data = message.getRawData();
    const int cc = data[1];
    const int value = data[2];
    const float value01 = controllerValueFromMidi (value);
    const bool onMaster = context.isMaster (channel);

    if (cc == allNotesOffController || cc == allSoundOffController)
        return; // handled as a note event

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
        const int eventChannel = onMaster ? 0 : channel;
        auto sustain = makeEvent (EngineEventType::sustain, eventChannel, offset);
        sustain.value = down ? 1.0f : 0.0f;
        events.append (sustain);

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

    for (int macro = 0; macro < MidiConversionState::macroCount; ++macro)
    {
        if (state.macroControllers[(size_t) macro] != cc + 1)
            continue;

        state.macroLiveValues[(size_t) macro] = value01;
        state.macroDrivenMask = static_cast<uint8_t> (state.macroDrivenMask | (1u << macro));
        state.macroMovedMask = static_cast<uint8_t> (state.macroMovedMask | (1u << macro));
        state.macroChanged = true;

        auto macroEvent = makeEvent (EngineEventType::macroValue, channel, offset);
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
    context.channel = truncatedIndex (channelIndex, 0, 15) + 1;
    context.memberCount = truncatedIndex (memberChannelsIndex, 0, 14) + 1;

    if (context.mode == mpeLowerZone)
    {
        context.masterChannel = 1;
        context.firstMember = 2;
        context.lastMember = context.memberCount + 1;
    }
    else if (context.mode == mpeUpperZone)
    {
        context.masterChannel = 16;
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

bool makeNoteEvent (const juce::MidiMessage& message,
                    int offset,
                    int channel,
                    const MidiInputContext& context,
                    EngineEvent& event) noexcept
{
    const int status = statusOf (message);
    if (status == controllerStatus)
    {
        // Only the two all-off controllers make a note event.
        const int cc = message.getRawData()[1];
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
            event.type = -1;
            return true;
        }

        const bool on = message.isNoteOn(); // a note-on with velocity 0 counts as a note-off
        event = makeEvent (on ? EngineEventType::noteOn : EngineEventType::noteOff, channel, offset);
        event.note = message.getNoteNumber();
        event.velocity = message.getFloatVelocity();
        return true;
    }

    event = makeEvent (EngineEventType::allNotes, onMaster ? 0 : channel, offset);
    event.controller = message.getRawData()[1];
    return true;
}

void convertNonNote (const juce::MidiMessage& message,
                     int offset,
                     int channel,
                     const MidiInputContext& context,
                     MidiConversionState& state,
                     EngineEventList& events) noexcept
{
    const bool onMaster = context.isMaster (channel);

    switch (statusOf (message))
    {
        case pitchWheelStatus:
        {
            auto bend =
                makeEvent (onMaster ? EngineEventType::zonePitchBend : EngineEventType::pitchBend, channel, offset);
            bend.value = pitchBendValueFromMidi (message.getPitchWheelValue());
            events.append (bend);
            break;
        }
        case channelPressureStatus:
        {
            const bool member = context.isZone() && context.isMember (channel);
            auto pressure = makeEvent (
                member ? EngineEventType::memberPressure : EngineEventType::channelPressure, channel, offset);
            pressure.value = controllerValueFromMidi (message.getChannelPressureValue());
            appendReplicated (pressure, context, events);
            break;
        }
        case polyPressureStatus:
        {
            if (onMaster)
                return;

            auto pressure = makeEvent (EngineEventType::polyPressure, channel, offset);
            pressure.note = message.getNoteNumber();
            pressure.value = controllerValueFromMidi (message.getAfterTouchValue());
            events.append (pressure);
            break;
        }
        case controllerStatus:
            convertController (message, offset, channel, context, state, events);
            break;
        default:
            break;
    }
}

} // namespace midievents

void convertMidiMessage (const juce::MidiMessage& message,
                         int sampleOffset,
                         const MidiInputContext& context,
                         MidiConversionState& state,
                         EngineEventList& events) noexcept
{
    convertMidiMessage (message, sampleOffset, context, state, events, [] (const EngineEvent&) { return true; });
}

MidiPreScan preScanMidi (const juce::MidiBuffer& midi) noexcept
{
    MidiPreScan scan;

    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 3)
            continue;

        // Read from the buffer's own bytes: no message is built for the look.
        const auto* data = metadata.data;
        const int status = data[0] & statusMask;
        if (status == noteOnStatus && data[2] != 0)
            scan.playIntent = true;
        else if (status == controllerStatus)
        {
            const int cc = data[1];
            if (cc == sustainController && data[2] >= sustainThreshold)
                scan.playIntent = true;
            if (cc == allNotesOffController || cc == allSoundOffController)
                scan.allOffSeen = true;
        }
    }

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
        if (status == controllerStatus && (metadata.numBytes < 2 || metadata.data[1] == allNotesOffController))
            return true;
    }
    return false;
}

} // namespace velmor
