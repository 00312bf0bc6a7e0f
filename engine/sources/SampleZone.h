#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** One zone of a multi-zone instrument, filled by the settings file's zone
    elements or by the SFZ import. Plain data. */
struct SampleZone
{
    int32_t first = 0;
    int32_t end = 0;
    int32_t loopStart = 0;
    int32_t loopEnd = 0; ///< 0 = no loop
    int32_t crossfade = 0;
    int32_t lowKey = 0;
    int32_t highKey = 127;
    int32_t root = 60;
    int32_t lowVelocity = 1;
    int32_t highVelocity = 127;
    double rate = 44100.0;
    double rootFrequency = 261.6255653005986;
    float gainDb = 0.0f;
    float keyTrackDb = 0.0f;
    float velocityTrack = 0.0f;
    float attackSeconds = 0.0f;
    float releaseSeconds = -1.0f; ///< below 0: not set
    int32_t contourFlags = 0;
    float holdSeconds = 0.0f;
    float decaySeconds = 0.0f;
    float sustainLevel = 1.0f;
    int32_t sequenceGroup = 0;
    int32_t sequenceLength = 1;
    int32_t sequencePosition = 1;
    bool ignoreKeyRelease = false;
    int32_t chokeGroup = 0;
    int32_t offBy = 0;
    std::array<float, 128> velocityCurve{};
    bool hasVelocityCurve = false;
    bool pingPong = false;
    bool tailAudible = false;
    float declickSamples = 0.0f;
    float loopJumpLeft = 0.0f;
    float loopJumpRight = 0.0f;
    int32_t releaseStart = 0; ///< 0 = none
};

} // namespace velmor
