#pragma once

#include <cstdint>

namespace velmor
{

/** One envelope of a voice (ENV 1 is the amplitude envelope: a voice sounds
    exactly while it is not idle). Only the state the engine tests lives here
    so far; the stage machine arrives with the per-voice modulators. */
struct Envelope
{
    enum Stage : int32_t
    {
        idle = 0,
        attack = 1,
        hold = 2,
        decay = 3,
        sustain = 4,
        release = 5,
        delay = 6,
    };

    double sampleRate = 44100.0;
    int32_t stage = idle;
    float level = 0.0f;
    bool gate = false;

    bool isIdle() const noexcept { return stage == idle; }

    /** Returns the envelope to idle at level 0. */
    void reset() noexcept
    {
        stage = idle;
        level = 0.0f;
        gate = false;
    }
};

} // namespace velmor
