#pragma once

#include "engine/sources/WavetableBank.h"

namespace velmor
{

/** The built-in Rivezoz Erud bank: a function-local static built on first
    use, never null. The engine installs it for every source that has no
    bank of its own. Call it once off the audio thread before rendering
    (the engine's constructor does). */
const WavetableBank* getFactoryCoreTables() noexcept;

} // namespace velmor
