#include "engine/voice/Voice.h"

namespace velmor
{

void Voice::processMainFiltersRun (const std::array<float, 2>* filter1,
                                   const std::array<float, 2>* filter2,
                                   const std::array<float, 2>* direct,
                                   std::array<float, 2>* outputs,
                                   int frames) noexcept
{
    for (int i = 0; i < frames; ++i)
        outputs[i] = processMainFilters (filter1[i], filter2[i], direct[i]);
}

} // namespace velmor
