#include "parameters/EffectiveFilterModel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor
{

namespace
{

static constexpr int kNumFilters = 4;

/** Last choice index of each model list. */
static constexpr int kLastModelChoice = 3;
static constexpr int kLastModelV2Choice = 5;
static constexpr int kLastModelV4Choice = 6;

/** "OTA Classic", the last circuit, is the first list's OTA 12 model. */
static constexpr int kOtaClassicChoice = 6;
static constexpr int kOtaModel = 2;
/** The circuits "Palisade" .. "Prism" (1..5) are models 7..11. */
static constexpr int kCircuitModelOffset = 6;
static constexpr int kVoltageLpModel = 6;

/** Models of the second list's choices 1..5 at index choice - 1:
    Clean / Multi, Ladder, State Variable, Formant, Comb. */
static constexpr std::array<int, 5> secondListModels { 0, 1, 4, 5, 3 };

/** A raw choice value truncated toward zero and kept within [lowest, highest];
    NaN and infinities count as 0 before the limits apply. */
int truncateChoice (float value, int lowest, int highest) noexcept
{
    if (! std::isfinite (value))
        value = 0.0f;

    const float limited = std::clamp (value, static_cast<float> (lowest), static_cast<float> (highest));
    return static_cast<int> (limited);
}

} // namespace

int filterNumberOfIndex (int filterIndex) noexcept
{
    return std::clamp (filterIndex, 0, kNumFilters - 1) + 1;
}

int effectiveFilterModel (const FilterModelValues& values) noexcept
{
    const int circuit = truncateChoice (values.modelV4, 0, kLastModelV4Choice);

    if (circuit >= 1)
        return circuit == kOtaClassicChoice ? kOtaModel : circuit + kCircuitModelOffset;

    // Any non-zero value selects "Voltage LP", negative ones included.
    if (truncateChoice (values.modelV3, -1, 1) != 0)
        return kVoltageLpModel;

    const int second = truncateChoice (values.modelV2, 0, kLastModelV2Choice);

    if (second >= 1)
        return secondListModels[static_cast<size_t> (second - 1)];

    return truncateChoice (values.model, 0, kLastModelChoice);
}

} // namespace velmor
