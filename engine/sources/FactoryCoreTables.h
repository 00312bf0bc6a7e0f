#pragma once

#include "engine/sources/WavetableBank.h"

namespace velmor
{

/** Wave indices of the built-in core bank. The modelled engines read the
    triangle. */
enum class CoreWave : int
{
    sine = 0,
    triangle = 1,
    saw = 2,
    square = 3,
};

/** The built-in Rivezoz Erud bank: sine, triangle, saw and square, each in
    11 band levels, level L limited to harmonic 2^L and peak-normalised.
    A function-local static built once on first use (thread-safe), never null
    and never freed before exit. The engine installs it for every source that
    has no bank of its own; call it once off the audio thread before
    rendering (the engine's constructor does). */
const WavetableBank* getFactoryCoreTables() noexcept;

/** The name of the core bank. */
inline constexpr const char* factoryCoreBankName = "Rivezoz Erud";

} // namespace velmor
