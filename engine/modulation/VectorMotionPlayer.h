#pragma once

namespace velmor
{

/** Plays the vector motion path of the pad. So far it keeps its clock; the
    motion shapes and the recorded path arrive with the vector motion, until
    then advance() holds the pad still (all outputs 0). */
struct VectorMotionPlayer
{
    struct Output
    {
        float x = 0.0f;
        float y = 0.0f;
        float extra1 = 0.0f;
        float extra2 = 0.0f;
    };

    double sampleRate = 44100.0;
    double tempoBpm = 120.0;
    double motionPhase = 0.0;

    /** Back to the initial state. */
    void reset() noexcept { motionPhase = 0.0; }

    /** One step of the motion. */
    Output advance() noexcept { return {}; }
};

} // namespace velmor
