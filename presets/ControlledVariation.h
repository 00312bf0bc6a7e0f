#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace velmor
{

/** The six lockable sections of a controlled variation, in the drawer's order. */
enum class VariationSection : uint64_t
{
    oscillators = 0,
    filters = 1,
    modulation = 2,
    effects = 3,
    performance = 4,
    voice = 5,
};

inline constexpr int kVariationSectionCount = 6;

/** The rule by which a control moves; each reads one column of a style row. */
enum class VariationControlKind : int32_t
{
    wave = 0,
    warp = 1,
    spread = 2,
    grain = 3,
    motion = 4,
    cutoff = 5,
    resonance = 6,
    drive = 7,
    lfoRate = 8,
    fxMix = 9,
    decay = 10,
    release = 11,
};

struct VariationOptions
{
    uint32_t seed = 0;
    float amount = 0.0f;   // 0..1
    bool randomise = true; // false: mutate
    std::array<bool, kVariationSectionCount> locks{};
};

/** One candidate control, in the plain units of its parameter. */
struct VariationControl
{
    uint64_t index = 0;
    uint64_t section = 0;
    VariationControlKind kind = VariationControlKind::wave;
    float current = 0.0f;
    float minimum = 0.0f;
    float maximum = 1.0f;
};

struct VariationChange
{
    uint64_t index = 0;
    float value = 0.0f;
};

/** The share of Randomize's move that Mutate makes. */
inline constexpr float kMutateStepScale = 0.32f;

/** The new values of the controls that move by more than 1e-6, in control
    order. The first draw picks a style; each control then takes one draw,
    even when its section is locked, so a lock never shifts the others' draws.
    Pure: the same controls and options always give the same changes. */
std::vector<VariationChange> computeControlledVariation (const std::vector<VariationControl>& controls,
                                                         const VariationOptions& options);

/** The amount as a fraction: not finite or below 0 gives 0, above 100 gives 1. */
float variationAmountFraction (float amountPercent) noexcept;

} // namespace velmor
