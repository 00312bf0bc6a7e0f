#pragma once

#include "processor/HardwareXyState.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** What the audio thread keeps between MIDI messages to match them against
    the hardware XY axes: the halves of 14-bit controller pairs as they
    arrive, and the ranges each control travelled during the learn in
    progress. Owned by the processor, touched only by the audio thread. */
struct HardwareXyLearnTables
{
    static constexpr int channels = 16;
    static constexpr int pairControllers = 32;
    /** Per channel: controllers 0..127, the 32 pairs, pitch bend, channel pressure. */
    static constexpr int statisticCount = 162;
    static constexpr int pairStatistics = 128;
    static constexpr int pitchBendStatistic = 160;
    static constexpr int pressureStatistic = 161;

    std::array<std::array<int, pairControllers>, channels> mostSignificant{};
    std::array<std::array<int, pairControllers>, channels> leastSignificant{};
    std::array<uint32_t, channels> mostSeen{};
    std::array<uint32_t, channels> leastSeen{};

    struct Travel
    {
        float minimum = 1.0f;
        float maximum = 0.0f;
    };
    std::array<std::array<Travel, statisticCount>, channels> travel{};
    /** The learn generation whose travel the table holds. */
    uint64_t learnGeneration = 0;
};

namespace hardwarexy
{

/** The kinds of message the matcher takes. */
static constexpr int kMessageController = 0;
static constexpr int kMessagePitchBend = 1;
static constexpr int kMessagePressure = 2;

/** How far (of its range) a control must travel during a learn before it is taken. */
static constexpr float kLearnTravel = 0.04f;
/** How far every axis with a source must travel before a calibration can end. */
static constexpr float kCalibrationTravel = 0.04f;

/** What one message did to the axes. */
struct MatchResult
{
    uint32_t axisMask = 0; ///< bit 0 X moved, bit 1 Y moved
    float x = 0.0f, y = 0.0f;
    bool learned = false; ///< a learn took this message's control for an axis
};

/** True for controllers that a learn never takes: bank selects (0, 32), the
    sustain pedal (64), the parameter number controllers (98..101) and the
    channel mode messages (120 and above). */
bool isNeverLearned (int controller) noexcept;

/** Matches one message (kind, channel 1..16, controller, raw value) against
    the axes of `state`: completes an armed learn, records calibration ranges
    and maps the value of every matching axis. Audio thread; allocates nothing. */
MatchResult match (
    HardwareXyState& state, HardwareXyLearnTables& tables, int kind, int channel, int controller, int value) noexcept;

} // namespace hardwarexy
} // namespace velmor
