#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The modes and main controls of Granular / Glitch (FX type 21). */
namespace granular
{
enum Mode
{
    granularDelay = 0,
    stutter = 1,
    retrigger = 2,
    reverse = 3,
    timeStretch = 4,
    bufferFreeze = 5
};

namespace control
{
inline constexpr int size = 0;     ///< "SIZE", 5..500 ms (synced: up to 3000 ms)
inline constexpr int pitch = 1;    ///< "PITCH", -24..24 st
inline constexpr int density = 2;  ///< "DENSITY", 0..100 %
inline constexpr int spray = 3;    ///< "SPRAY", 0..100 %
inline constexpr int speed = 4;    ///< "SPEED", -2..2 x (the grains' scan rate in "Time Stretch")
inline constexpr int hold = 5;     ///< "HOLD", on at 0.5
inline constexpr int feedback = 6; ///< "FEEDBACK", 0..85 %
} // namespace control

inline constexpr int kGrainCount = 8;         ///< grains with the quality switch
inline constexpr int kPlainGrainCount = 4;    ///< grains without it
inline constexpr int32_t kShortestGrain = 32; ///< samples
inline constexpr int32_t kGrainGap = 8;       ///< at least this many samples between two grain starts

/** True for the modes the grain engine plays ("Granular Delay", "Time
    Stretch"); the others play slices. */
inline bool usesGrains (int mode) noexcept
{
    return mode == granularDelay || mode == timeStretch;
}

/** The grain and slice length m in samples: SIZE fs / 1000 truncated, at
    most 3 fs, at least 32. */
int32_t grainLength (float sizeMs, double sampleRate) noexcept;

/** Samples between two grain starts: m / (1 + 0.03 DENSITY) truncated,
    never below 8 (DENSITY 0 gives m, 100 gives m / 4). */
int32_t grainInterval (int32_t length, float densityPercent) noexcept;

/** The slices' edge fade at position k of an m-sample slice: a linear ramp
    over 3 % of the slice (at least 8 samples) at both ends. */
float sliceEdgeWindow (int32_t k, int32_t length) noexcept;

/** One grain: its read delay (samples behind the write position), its age
    and length, and its pan. */
struct Grain
{
    double delay = 0.0;
    int32_t age = 0;
    int32_t length = 1;
    float pan = 0.0f; ///< -0.8..0.8
    bool active = false;
};

/** The per-slot state of Granular / Glitch: the grains, the countdown to
    the next grain and the slice engine's counter and phase. Plain record
    inside the slot engine; its reset clears it, a change of the quality
    switch stops every grain. */
struct State
{
    std::array<Grain, kGrainCount> grains{};
    int32_t countdown = 0;    ///< samples until the next grain starts
    int32_t sliceCounter = 0; ///< samples into the slice cycle
    double slicePhase = 0.0;  ///< the read position within the slice, samples
    int32_t sliceLength = 0;  ///< the m the slice engine last used

    void stopGrains() noexcept { grains = {}; }
};
} // namespace granular

} // namespace velmor
