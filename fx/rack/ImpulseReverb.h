#pragma once

namespace velmor
{

/** A loaded impulse response with two convolution lanes, one per rack
    instance, so that the standby rack's tail and the active rack's new sound
    never share convolution state. Built on the message thread, handed to the
    racks by shared ownership; each lane is processed by one rack on the audio
    thread. process() returns the sample convolved one 128-sample block
    earlier. */
class ImpulseReverb
{
public:
    static constexpr int latencySamples = 128;

    virtual ~ImpulseReverb() = default;

    /** Clears one lane's convolution state. Audio thread. */
    virtual void reset (int lane) noexcept = 0;

    /** One stereo sample of one lane in place. Audio thread. */
    virtual void process (int lane, float& left, float& right) noexcept = 0;
};

} // namespace velmor
