/*
 * Reads modulator positions and architecture previews out of the word-indexed display snapshot,
 * bringing each value into a fixed range so that callers never receive NaN, infinity or an
 * out-of-range number.
 */
#include "ui/shell/editor/DisplaySnapshotReadings.h"

#include "engine/EngineDisplaySnapshot.h"

#include <algorithm>
#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr int firstTripleWord = 4;
constexpr int wordsPerTriple = 3;
constexpr int firstArchitectureWord = 1034;
// The triples end where the architecture pairs begin.
constexpr int tripleCount = (firstArchitectureWord - firstTripleWord) / wordsPerTriple;
constexpr int highestArchitecture = 4095;

float unitRange (float value) noexcept
{
    // The finite test comes first because std::clamp would let NaN through.
    return std::isfinite (value) ? std::clamp (value, -1.0f, 1.0f) : 0.0f;
}
} // namespace

ModulatorPosition modulatorPosition (const EngineDisplaySnapshot& snapshot, int k) noexcept
{
    // There are (1034 - 4) / 3 = 343 whole triples, so the last, k = 342, reads words 1030 to 1032
    // and stays below the architecture pairs.
    const int word = firstTripleWord + wordsPerTriple * std::clamp (k, 0, tripleCount - 1);
    ModulatorPosition position;
    position.x = unitRange (snapshot.getFloat (word));
    position.y = unitRange (snapshot.getFloat (word + 1));
    position.stage = std::clamp ((int) snapshot.getInt (word + 2), 0, ModulatorPosition::maximumStage);
    return position;
}

std::array<ArchitecturePreview, 4> architecturePreviews (const EngineDisplaySnapshot& snapshot, bool live) noexcept
{
    std::array<ArchitecturePreview, 4> previews{};
    // Without live data the previews keep their default values and the snapshot is not read.
    if (!live)
        return previews;
    for (int i = 0; i < 4; ++i)
    {
        const int word = firstArchitectureWord + 2 * i;
        auto& preview = previews[(size_t) i];
        preview.architecture = std::clamp ((int) snapshot.getInt (word), -1, highestArchitecture);
        const float amount = snapshot.getFloat (word + 1);
        preview.amount = std::isfinite (amount) ? std::clamp (amount, 0.0f, 1.0f) : 0.0f;
    }
    return previews;
}
} // namespace velmor::ui
