#pragma once

#include "engine/EngineParameterSnapshot.h"

#include <memory>

namespace bench
{

/** The engine snapshot the processor applies for its default state, taken
    from a processor prepared at the given rate and block size. */
std::unique_ptr<velmor::EngineParameterSnapshot> defaultStateSnapshot (double sampleRate, int blockSize);

} // namespace bench
