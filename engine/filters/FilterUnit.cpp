#include "engine/filters/FilterUnit.h"

#include <algorithm>

namespace velmor
{

void FilterUnit::prepare (double rate, double newBaseRate) noexcept
{
    sampleRate = std::max (1.0, rate);
    baseRate = std::max (1.0, newBaseRate);
    parametersSet = false;
    reset();
}

void FilterUnit::reset() noexcept
{
    // The model states live here once the models exist; nothing runs yet.
}

float FilterUnit::processSample (float input, float, int) noexcept
{
    return input;
}

} // namespace velmor
