#pragma once

#include "engine/modulation/VectorMotionPath.h"

#include <cstdint>

namespace velmor
{

/** Block 10 of the synth parameter block: the vector motion settings, the
    motion player's input. The processor fills it every block from the
    vector motion parameters, the recorded path it publishes and the live
    values of the editor's pad; the player normalises what it is given. */
struct VectorMotionSettings
{
    bool enabled = false; ///< motion produces output
    uint8_t reserved0[3]{};
    int32_t shape = 0;       ///< VectorMotionShape id 0..13
    int32_t rateMode = 0;    ///< 0 free rate in Hz, 1 tempo sync
    int32_t syncRate = 0;    ///< sync length index 0..8 ("4 Bars" .. "1/16T")
    int32_t retrigger = 0;   ///< 1 restarts the motion at note starts
    int32_t direction = 0;   ///< 0 forward, 1 backward
    float rateHz = 0.2f;     ///< cycles per second in free mode
    float depthX = 0.0f;     ///< 0..1
    float depthY = 0.0f;     ///< 0..1
    float phase = 0.0f;      ///< phase offset in cycles 0..1
    VectorMotionPath path{}; ///< the recorded path as published
    bool pathPlay = false;   ///< the recorded path plays
    uint8_t reserved1[3]{};
    float returnBlend = 0.2f; ///< smoothed return, fraction of a cycle 0..0.5
    bool live = false;        ///< the pad is being dragged: follow liveX, liveY
    uint8_t reserved2[3]{};
    float liveX = 0.0f;
    float liveY = 0.0f;
    float smooth = 0.0f;   ///< path smoothing 0..1
    float rotation = 0.0f; ///< path rotation in degrees
    bool flipX = false;
    bool flipY = false;
    uint8_t reserved3[2]{};
    int32_t playback = 0;        ///< 0 loop, 1 ping pong, 2 one shot
    uint64_t restartRequest = 0; ///< a change restarts recorded playback
    uint64_t seekRequest = 0;    ///< a change moves recorded playback to seekPosition
    float seekPosition = 0.0f;   ///< path phase 0..1
    float amount = 1.0f;         ///< overall amount 0..1
    float windowStart = 0.0f;    ///< played part of the recorded path, fractions
    float windowEnd = 1.0f;
    bool stepped = false;    ///< step interpolation
    bool skipPauses = false; ///< recorded paths retimed without their pauses
    uint8_t reserved4[2]{};
    int32_t steps = 8;    ///< steps per cycle when stepped
    int32_t boundary = 0; ///< 1 mirrors at the pad edges, 0 clamps (read by the scene evaluation)
};

} // namespace velmor
