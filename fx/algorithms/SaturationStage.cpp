/*
 * Passes one stereo sample through a row of drive stages, each feeding the next; a count of zero
 * or less still runs one stage.
 */
#include "fx/algorithms/SaturationStage.h"

#include <algorithm>

namespace velmor
{

namespace
{
constexpr float kStageGain = 3.0f;
} // namespace

void processSaturationStages (std::array<SaturationStage, 8>& stages, int count, float& left, float& right) noexcept
{
    const int n = std::clamp (count, 1, static_cast<int> (stages.size()));
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
        {
            left *= kStageGain;
            right *= kStageGain;
        }
        stages[static_cast<std::size_t> (i)].processSample (left, right);
    }
}

} // namespace velmor
