#pragma once

#include "engine/modulation/SceneState.h"

#include <array>

namespace velmor
{

struct EngineParameterSnapshot;
struct SceneBlock;

/** Morphs the destination by the input's scene setup at the input's pad
    position moved by the motion offsets ox, oy: the sound character amounts,
    then either the layered sub-scenes (tone, custom, FX, one level deep) or the
    selected bank (tone, FX or custom; the oscillator mix is the voices').
    Every step reads the value it changes from the destination, so a
    destination that starts as a copy of the input is morphed in place.
    Real-time safe: no allocation, copies on the stack. */
void evaluateScene (SceneState& destination, const SceneState& input, float ox, float oy) noexcept;

/** The same steps with a snapshot as destination. */
void evaluateSceneIntoSnapshot (EngineParameterSnapshot& destination,
                                const SceneState& input,
                                float ox,
                                float oy) noexcept;

/** The eight custom entries at the moved position (x, y) and depth; the
    optional weights replace the position's for the pitch entries. Entries
    with a target outside 1..58 are skipped; two entries on one field both
    start from the base value and the later one wins. */
void applyCustomSceneTargets (SceneState& destination,
                              const SceneSetup& setup,
                              float x,
                              float y,
                              float depth,
                              const std::array<float, 4>* pitchWeights) noexcept;

/** The same with a snapshot as destination. */
void applyCustomSceneTargetsToSnapshot (EngineParameterSnapshot& destination,
                                        const SceneSetup& setup,
                                        float x,
                                        float y,
                                        float depth,
                                        const std::array<float, 4>* pitchWeights) noexcept;

/** The current value moved toward the blended target value by the depth:
    linearly, or in the log domain for logarithmic rows; from corner A's value
    in relative mode (then clamped to the row's range), else from the current
    value (returned as computed). */
float applyCustomTargetMorph (
    const CustomSceneEntry& entry, const SceneSetup& setup, float depth, float blended, float current) noexcept;

/** The scene graph route: the input with the owner's X, Y and depth offsets
    added to its selected scene (a scene selector of 0 takes no offsets),
    evaluated at the motion offsets ox, oy into result. The engine evaluates
    it at its own offsets, a voice at the offsets of its own routes; both
    then write result back into their parameter block. */
void evaluateGraphRoute (
    SceneState& result, const SceneState& input, float dx, float dy, float dd, float ox, float oy) noexcept;

/** Whether the vector motion, while it plays, moves the scene of this block:
    the motion is on and either a layered scene 1..3 has depth or an
    unlayered block selects a scene bank. */
bool vectorMotionMovesScene (const SceneBlock& scene) noexcept;

/** Skips the scene evaluation while the owner's X, Y and depth offsets and the
    motion offsets stay exactly the same. The keys do not cover the input state:
    the owner invalidates the cache whenever it installs a new input. */
struct SceneEvaluationCache
{
    static constexpr int keyCount = 5;

    std::array<float, keyCount> keys{};
    bool valid = false;
    SceneState result{};

    /** The cached result, or the input moved by the offsets and evaluated. */
    const SceneState& evaluate (const SceneState& input, float dx, float dy, float dd, float ox, float oy) noexcept;

    void invalidate() noexcept { valid = false; }
};

} // namespace velmor
