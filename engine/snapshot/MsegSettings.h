/*
 * Holds one envelope's settings as fixed-size, trivially copyable data, which the synth parameter
 * record needs because it is copied and compared byte for byte.
 */
#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** One multi-segment envelope block of the snapshot (MSEG 1..4). */
struct MsegSettings
{
    static constexpr int maxPoints = 32;

    int32_t mode = 0;               ///< 0..2
    int32_t rateMode = 0;           ///< 0..1
    int32_t syncDivision = 2;
    float durationSeconds = 2.0f;   ///< 0.01..60
    float functionRate = -1.0f;     ///< -1 = not set
    float functionSync = -1.0f;     ///< -1 = not set
    int32_t functionSyncGrid = 1;
    bool retrigger = true;
    uint8_t reserved0[3] {};
    int32_t scope = 1;              ///< 1 = per voice
    int32_t retriggerMode = 1;      ///< 0 free, 1 note, 2 transport
    bool bipolar = false;
    bool usePointTimes = false;
    bool curveLaw = false;
    bool instantTimes = false;
    int32_t pointCount = 8;         ///< 2..32
    int32_t loopStart = 0;
    int32_t loopEnd = 7;
    int32_t sustainPoint = 4;
    // Seven levels are listed and the rest are zero, so with the default eight points the last
    // one, index 7 and also loopEnd, sits at 0.
    std::array<float, maxPoints> pointLevels { 0.0f, 1.0f, 0.6f, 0.2f, 0.75f, 0.35f, 0.55f };
    std::array<float, maxPoints> pointTimes {};
    // One entry per gap between neighbouring points, hence one fewer than the points.
    std::array<float, maxPoints - 1> segmentCurves {};
    std::array<int32_t, maxPoints - 1> segmentTypes {};
};

} // namespace velmor
