#pragma once

namespace velmor
{

/** Raw (unnormalised) values of the four model parameters of one filter:
    "filter{N}Model", "filter{N}ModelV2", "filter{N}ModelV3", "filter{N}ModelV4".
    Each later parameter, when not 0, overrides the ones before it. */
struct FilterModelValues
{
    float model = 0.0f;    // "Clean SVF", "Ladder 24", "OTA 12", "Comb"
    float modelV2 = 0.0f;  // "Legacy" (defers), "Clean / Multi", "Ladder", "State Variable", "Formant", "Comb"
    float modelV3 = 0.0f;  // "Saved model" (defers), "Voltage LP"
    float modelV4 = 0.0f;  // "Saved model" (defers), "Palisade", "Contour", "Cinder", "Compass", "Prism", "OTA Classic"
};

/** Engine filter model ids: 0 Clean / Multi, 1 Ladder, 2 OTA 12, 3 Comb,
    4 State Variable, 5 Formant, 6 Voltage LP, 7 Palisade, 8 Contour, 9 Cinder,
    10 Compass, 11 Prism. */
static constexpr int kNumEffectiveFilterModels = 12;

/** The filter number 1..4 of a 0-based filter index, clamped to the four filters. */
int filterNumberOfIndex (int filterIndex) noexcept;

/** The engine model in force for these values, newest parameter first. Each
    value is truncated toward zero; values beyond a list's choices count as its
    last choice, non-finite values as 0. Pure; safe on every thread. */
int effectiveFilterModel (const FilterModelValues& values) noexcept;

} // namespace velmor
