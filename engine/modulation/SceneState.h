#pragma once

namespace velmor
{

/** The live scene state: the morph position and the per-scene target values. */
struct SceneState
{
    float x = 0.5f;
    float y = 0.5f;
    float targets[9][3] {};
};

} // namespace velmor
