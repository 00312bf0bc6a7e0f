#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

std::array<float, 2> Voice::processMainFilters (std::array<float, 2>,
                                                std::array<float, 2>,
                                                std::array<float, 2> direct) noexcept
{
    return direct;
}

std::array<float, 2> Voice::processExtraFilters (const std::array<float, 4>&) noexcept
{
    return {};
}

} // namespace velmor
