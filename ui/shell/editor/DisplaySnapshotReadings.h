#pragma once

#include <array>

namespace velmor
{
struct EngineDisplaySnapshot;
}

namespace velmor::ui
{
/** The words of the engine's display snapshot that the editor's readouts
    take, read with their values kept in range: a damaged or stale record can
    move a display to its edge but never outside it. Pure; message thread. */
struct ModulatorPosition
{
    float x = 0.0f, y = 0.0f; ///< -1..1; non-finite reads 0
    int stage = 0;            ///< 0..maximumStage
    static constexpr int maximumStage = 15;
};

struct ArchitecturePreview
{
    int architecture = -1; ///< -1 (none) .. 4095
    float amount = 0.0f;   ///< 0..1; non-finite reads 0
};

/** Triple k (words 4 + 3k to 6 + 3k); k is clamped to the triples the record holds. */
ModulatorPosition modulatorPosition (const EngineDisplaySnapshot& snapshot, int k) noexcept;
/** The four (int, float) pairs of words 1034 to 1041, or -1 and 0 each when not live. */
std::array<ArchitecturePreview, 4> architecturePreviews (const EngineDisplaySnapshot& snapshot, bool live) noexcept;
} // namespace velmor::ui
