#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace velmor
{

struct NebulaCloudState;
struct WavetableBank;

/** A source renders its cloud only while its gain is above this. */
inline constexpr float cloudSourceGainFloor = 1.0e-6f;

/** `frames` frames of a source's wavetable cloud into left and right (the
    gain applied), exactly as that many NebulaCloudState::renderWavetable
    calls with the same arguments. A frame where a grain respawns, or the
    cloud sets itself up or meets a new frequency, is one such call; between
    them each grain takes its stretch of frames alone, in grain order, so
    that every frame still sums its grains in their order. Audio thread:
    allocates nothing. */
void renderWavetableCloudRun (NebulaCloudState& cloud,
                              const WavetableBank& bank,
                              double frequency,
                              float framePosition,
                              float basePan,
                              float* left,
                              float* right,
                              size_t frames) noexcept;

/** Tests: the cloud's lanes take their AVX encodings (true, only where the
    processor has AVX) or the SSE2 ones (false); returns whether they took
    the AVX ones before. Not while audio runs. */
bool takeCloudLanesVexForm (bool vex) noexcept;

/** The base pan a source's cloud takes from the source's smoothed pan: -1..1, 0 for a non-finite one. */
inline float cloudBasePan (float pan) noexcept
{
    return std::clamp (std::isfinite (pan) ? pan : 0.0f, -1.0f, 1.0f);
}

/** Whether a source's shaper blend shapes its cloud: a blend above 0 and shape weights that sum above 0. */
inline bool cloudShaped (float blend, const std::array<float, 4>& weights) noexcept
{
    return blend > 0.0f && weights[0] + weights[1] + weights[2] + weights[3] > 0.0f;
}

} // namespace velmor
