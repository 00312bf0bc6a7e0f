#pragma once

#include "processor/HardwareXyMatch.h"
#include "processor/MidiMessageBytes.h"

#include <cstdint>

namespace velmor::hardwarexy
{

/** What the matcher takes of one message: its kind (kMessage...), channel
    1..16, controller number and raw value. */
struct MessageReading
{
    int kind = kMessageController;
    int channel = 1;
    int controller = 0;
    int value = 0;
};

/** Reads a controller, pitch bend or channel pressure message from its
    bytes (`numBytes` of them, at least three readable); false for every
    other message and for one shorter than its kind, which move nothing. */
inline bool readMessage (const uint8_t* bytes, int numBytes, MessageReading& reading) noexcept
{
    constexpr int statusMask = 0xf0, channelMask = 0x0f;
    constexpr int controllerStatus = 0xb0, channelPressureStatus = 0xd0, pitchWheelStatus = 0xe0;
    constexpr int pitchWheelHighShift = 7; ///< pitch bend: the low seven bits, then the high seven

    if (numBytes < channelMessageLength (bytes[0]))
        return false;

    switch (bytes[0] & statusMask)
    {
        case controllerStatus:
            reading.kind = kMessageController;
            reading.controller = bytes[1];
            reading.value = bytes[2];
            break;
        case pitchWheelStatus:
            reading.kind = kMessagePitchBend;
            reading.controller = 0;
            reading.value = bytes[1] | (bytes[2] << pitchWheelHighShift);
            break;
        case channelPressureStatus:
            reading.kind = kMessagePressure;
            reading.controller = 0;
            reading.value = bytes[1];
            break;
        default:
            return false;
    }

    // A channel message's low four bits are its channel less one.
    reading.channel = (bytes[0] & channelMask) + 1;
    return true;
}

} // namespace velmor::hardwarexy
