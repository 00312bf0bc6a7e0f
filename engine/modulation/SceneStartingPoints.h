#pragma once

#include "engine/modulation/SceneState.h"

#include <array>
#include <cstdint>

namespace velmor
{

struct SceneBlock;

/** Scene starting points: custom scenes whose eight lanes are filled from the
    current sound, so that each corner moves its targets somewhere musical.
    Plain functions on plain records; no shared state. */

constexpr int kSceneStartKindCount = 10;

/** The eight lane targets (lane 1 first) of each starting-point kind. */
inline constexpr std::array<std::array<int32_t, SceneSetup::entryCount>, kSceneStartKindCount> kSceneStartKinds{ {
    { 10, 2, 11, 12, 18, 6, 7, 20 },
    { 1, 2, 4, 19, 20, 22, 18, 6 },
    { 12, 16, 6, 7, 18, 1, 2, 4 },
    { 10, 14, 11, 15, 12, 16, 18, 2 },
    { 23, 24, 25, 26, 22, 20, 18, 1 },
    { 21, 22, 23, 24, 25, 26, 2, 18 },
    { 1, 10, 12, 2, 19, 20, 21, 22 },
    { 10, 14, 11, 15, 12, 16, 18, 2 },
    { 6, 7, 2, 1, 12, 10, 19, 18 },
    { 23, 24, 25, 26, 10, 22, 20, 2 },
} };

/** The current value of every scene target as a fraction 0..1 (entry 0 unread). */
using SceneTargetFractions = std::array<float, sceneTarget::count>;

/** A custom scene (bank 3, depth 1, relative controls and global sculpt on)
    whose lanes take the targets of `kind` (clamped to 0..9). Corner A keeps
    each target's current value (the pitch lane sits at 0 semitones); B, C and
    D move it by the target's own rule. Any thread. */
SceneSetup makeSceneStartingPoint (int kind, const SceneTargetFractions& current) noexcept;

constexpr int kBuiltInSceneStartCount = 4;

/** The starting points of the four factory scene maps (kinds 6 to 9, from a
    sound with a 12 kHz cutoff on both filters, centred pitch and a 200 ms
    release). Built on first use, which the program's start-up forces, so the
    audio thread only ever reads the finished table. */
const std::array<SceneSetup, kBuiltInSceneStartCount>& builtInSceneStarts() noexcept;

/** Puts factory scene map 1..4 into a snapshot's scene block: its lanes, the
    custom bank with relative controls and global sculpt, the bank's standard
    corners, and the position (x, y) and depth (fractions) on the pad, the
    custom bank and the block. Any other map changes nothing. Audio thread:
    a copy from the prebuilt table. */
void applyBuiltInSceneStart (SceneBlock& scene, int map, float x, float y, float depth) noexcept;

} // namespace velmor
