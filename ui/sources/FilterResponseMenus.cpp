/*
 * Works out which controls of a filter section have an effect for one filter's model and response,
 * and maps a response code to its menu item id. The activity tests check bypass first, so a
 * bypassed filter answers false whatever its model. Nothing here keeps state, so the functions can
 * be called in any order.
 */
#include "ui/sources/FilterResponseMenus.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace velmor::ui
{
namespace
{
constexpr int cleanModel = 0, ladderModel = 1, stateVariableModel = 4, formantModel = 5, voltageLpModel = 6,
              prismModel = 11;
// Indexed by response code. The ids don't follow code order: code 2 gives item 4, code 3 gives
// item 10 and code 4 gives item 5, so no fixed offset can replace the table.
constexpr std::array<int, filterResponseCount> fullListItems{ 2, 3, 4, 10, 5, 6, 7, 8, 9 };

bool isBypassed (const FilterResponseInputs& inputs) noexcept
{
    return inputs.response == static_cast<int> (FilterResponse::bypass);
}

bool isOneOf (int response, std::initializer_list<FilterResponse> list) noexcept
{
    for (const auto r : list)
        if (response == static_cast<int> (r))
            return true;
    return false;
}
} // namespace

int fullResponseItemFor (int responseCode) noexcept
{
    // The range test must come before the cast, since a negative code would become a huge index.
    return responseCode >= 0 && responseCode < filterResponseCount ? fullListItems[(std::size_t) responseCode] : 0;
}

bool isSlopeSelectable (const FilterResponseInputs& inputs) noexcept
{
    if (isBypassed (inputs))
        return false;
    using R = FilterResponse;
    switch (inputs.model)
    {
        case cleanModel:
            return isOneOf (inputs.response, { R::lowPass, R::highPass });
        case ladderModel:
            return true;
        case stateVariableModel:
        case prismModel:
            return isOneOf (inputs.response, { R::lowPass, R::highPass, R::bandPass, R::notch });
        default:
            return false;
    }
}

bool areDriveStylesActive (const FilterResponseInputs& inputs) noexcept
{
    return !isBypassed (inputs) && inputs.model != voltageLpModel;
}

bool areVowelControlsActive (const FilterResponseInputs& inputs) noexcept
{
    return !isBypassed (inputs) && inputs.model == formantModel;
}

bool isFilterKnobActive (const FilterResponseInputs& inputs, bool followsPitch) noexcept
{
    return !isBypassed (inputs) && !(followsPitch && inputs.model == formantModel);
}
} // namespace velmor::ui
