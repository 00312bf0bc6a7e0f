#pragma once

#include <atomic>
#include <cstdint>

namespace velmor
{

static constexpr int kSceneTargetScenes = 9;
static constexpr int kSceneTargetsPerScene = 3; // X, Y, depth

using SceneTargetWords = std::atomic<uint64_t>[kSceneTargetScenes][kSceneTargetsPerScene];

/** Marks every scene target consumed: each pushed copy takes its live word, so
    a position that the hardware controller moved but that was not yet written
    to its parameter is dropped, never written. Message thread. */
inline void markSceneTargetsConsumed (SceneTargetWords& live, SceneTargetWords& pushed) noexcept
{
    for (int scene = 0; scene < kSceneTargetScenes; ++scene)
        for (int target = 0; target < kSceneTargetsPerScene; ++target)
            pushed[scene][target].exchange (live[scene][target].load());
}

} // namespace velmor
