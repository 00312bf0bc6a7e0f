#pragma once

#include "engine/voice/VoiceFilterSetup.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The last drive and offset of filter 1 or 2 and the gain they gave, so that
    a steady drive costs no log10 and pow per frame. */
struct DriveGainCache
{
    float drive = 0.0f;
    float offsetDb = 0.0f;
    float gain = 1.0f;
    bool valid = false;
};

/** The node outputs that the envelope followers read: 0..3 OSC A..D, 4 sub
    (the mono sample twice), 5 noise, 6 filter 1, 7 filter 2, 8 the sum of the
    sources, sub and noise. */
struct VoiceNodeOutputs
{
    static constexpr int nodeCount = 9;
    static constexpr int filter1Node = 6;
    static constexpr int filter2Node = 7;
    static constexpr int sumNode = 8;

    std::array<std::array<float, 2>, nodeCount> pairs{};
    bool capture = false; ///< on while any follower is enabled
};

/** The working state of a voice's frame output and filter stages: owned by
    the voice, used on the audio thread only. */
struct VoiceOutputState
{
    std::array<DriveGainCache, 2> driveGains{};
    VoiceNodeOutputs nodes{};
    double declickRate = -1.0; ///< the render rate that declickDecay was computed for
    float declickDecay = 0.0f; ///< a 1 ms time constant at the render rate
    FilterConfigCache filterCache{};
    float extraPan = 0.0f;     ///< the filter 3/4 stereo spread, copied by the filter update
    float extraBalance = 0.5f; ///< the filter 3/4 balance, copied by the filter update
    int32_t mainRouting = 0;   ///< the main routing mode the change-over last saw

    /** Frame output around the filters: a run of frames over which the
        unheard sub was advanced ahead at once. The unit holds the state after
        the run; start and the increments let a cut run be replayed. */
    struct SubUnheardRun
    {
        int32_t aheadFrames = 0; ///< frames of the run still to come, already advanced
        int32_t usedFrames = 0;  ///< frames of the run taken since its start
        double startPhase = 0.0;
        std::array<double, 4> startDriftPhases{};
        bool startCycleWrapped = false;
        double phaseIncrement = 0.0;
        std::array<double, 4> driftIncrements{};
        double endPhase = 0.0; ///< the unit's phase after the run (never +0 or -0)
    };
    SubUnheardRun subRun{};

    // Output stage: the voice's level (before the voice amp) and the inputs it came from.
    /** Kept only while the audio graph is off and the voice amp is not set:
        the level then depends on the values of the key alone. */
    struct OutputLevelCache
    {
        static constexpr int keyWords = 8;
        /** Bits of ENV 1's level, ENV 1's amount, the amp level offset, the
            levels of sources C and D, the vector amount, then the models
            of C and D (the headroom counts them). */
        std::array<uint32_t, keyWords> key{};
        float level = 0.0f;
        bool valid = false;
    };
    OutputLevelCache outputLevel{};

    /** The voice's level is ENV 1's level x amount x offsetScale x headroom,
        multiplied in that order; the terms after ENV 1's level stand while
        the frame's source values, offsets and ENV 1's amount do. */
    struct OutputLevelTerms
    {
        float amount = 0.0f;      ///< ENV 1's amount of the frame
        float offsetScale = 1.0f; ///< 1 + the amp level offset, 0..2
        float headroom = 1.0f;    ///< the headroom by the sounding extra sources
    };

    // Frame output run: the post-unison pan's gains, which stand while the pans and their offsets do.
    /** Per source: whether the pan scales its pair, and the left and right gains it scales them by. */
    struct PostUnisonPanGains
    {
        std::array<bool, 4> panned{};
        std::array<std::array<float, 2>, 4> gains{};
    };
};

} // namespace velmor
