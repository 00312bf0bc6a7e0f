#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

namespace velmor
{

static constexpr int kSceneTargetScenes = 9;
static constexpr int kSceneTargetsPerScene = 3; // X, Y, depth

using SceneTargetWords = std::atomic<uint64_t>[kSceneTargetScenes][kSceneTargetsPerScene];

static constexpr int kSceneTargetX = 0;
static constexpr int kSceneTargetY = 1;
static constexpr int kSceneTargetDepth = 2;

/** The float 0..1 that a scene target word carries in its low 32 bits. */
inline float sceneTargetWordValue (uint64_t word) noexcept
{
    const auto bits = static_cast<uint32_t> (word & 0xffffffffu);
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

/** A scene target as the audio thread uses it: the parameter value while the
    live word equals its pushed copy, else the word's own value (a hardware move
    not yet written to the parameter). Null words give the parameter value.
    Any thread; atomic loads only. */
inline float sceneTargetValue (
    const SceneTargetWords* live, const SceneTargetWords* pushed, int scene, int target, float parameterValue) noexcept
{
    if (live == nullptr || pushed == nullptr || scene < 0 || scene >= kSceneTargetScenes || target < 0 ||
        target >= kSceneTargetsPerScene)
        return parameterValue;

    const uint64_t word = (*live)[scene][target].load();
    return word == (*pushed)[scene][target].load() ? parameterValue : sceneTargetWordValue (word);
}

/** The next stamp of a scene target write from the processor-wide counter;
    the counter never hands out 0, which would read as an unstamped word. Any thread. */
inline uint32_t nextSceneTargetStamp (std::atomic<uint32_t>& counter) noexcept
{
    uint32_t stamp = counter.fetch_add (1) + 1;
    if (stamp == 0)
        stamp = counter.fetch_add (1) + 1;
    return stamp;
}

/** A scene target word: the stamp in the high half, the float 0..1 in the low half. */
inline uint64_t stampedSceneTargetWord (uint32_t stamp, float value) noexcept
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return (static_cast<uint64_t> (stamp) << 32) | bits;
}

/** Calls visit (scene, axis, live word) for every slot whose live word differs
    from its pushed word, in scene then axis order; each word is loaded once. */
template <typename Visit>
void forEachPendingSceneTarget (const SceneTargetWords& live, const SceneTargetWords& pushed, Visit&& visit)
{
    for (int scene = 0; scene < kSceneTargetScenes; ++scene)
        for (int axis = 0; axis < kSceneTargetsPerScene; ++axis)
            if (const uint64_t word = live[scene][axis].load(); word != pushed[scene][axis].load())
                visit (scene, axis, word);
}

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
