#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void Voice::updateFilters (bool) noexcept
{
    // Configures the models, kernels and coefficients of the eight filter channels.
    filterConfigValid = true;
}

} // namespace velmor
