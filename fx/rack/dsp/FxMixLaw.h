#pragma once

#include <cstdint>

namespace velmor
{

/** Dry/wet laws of an FX slot. Values not listed act as linear. */
enum class FxMixLaw : int32_t
{
    wetOnly = -2,
    squaredSine = -1,
    linear = 0,
    sineCosine = 1,
    steepSineCosine = 2,
    exponentialCrossover = 3,
    squaredSineDouble = 4,
    quarterSine = 5,
    doubledLinear = 6
};

/** The default mix law (0..6) of an engine-set effect type in one of its
    modes: 44 gives 6, 39 gives 5, 34 and 45..55 give 4, 35 gives 2 in mode 2
    and 1 in mode 8 (else 0), 37 gives 1, every other type 0. Pure. */
int32_t engineSetFxClass (int32_t fxTypeId, int32_t mode) noexcept;

/** Wet and dry gains of a law at mix m (see the slot's mix-law table). */
struct MixGains
{
    float wet = 0.0f;
    float dry = 1.0f;
};

MixGains computeMixGains (int32_t law, float mix) noexcept;

} // namespace velmor
