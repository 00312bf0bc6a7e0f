#pragma once

#include <cstdint>

namespace velmor
{

/** One multi-segment envelope of the engine or a voice: plain record, audio
    thread only. It keeps the position state that the engine resets; its
    segments arrive with the modulators, until then valueAt() outputs 0. */
struct Mseg
{
    double sampleRate = 44100.0;
    double tempoBpm = 120.0;
    double position = 0.0;        ///< normalised 0..1
    bool running = false;
    bool released = false;
    int32_t triggerSetting = 1;   ///< 1 retrigger, 2 restart at transport start

    float valueAt() const noexcept { return 0.0f; }

    /** Position 0 and not running. */
    void resetPosition() noexcept
    {
        position = 0.0;
        running = false;
    }
};

} // namespace velmor
