#pragma once

// The parameter-destination row of a parameter id, for tests that route to
// ordinary parameters by name.

#include "engine/modulation/ParameterModTargets.h"

#include <gtest/gtest.h>

#include <string_view>

namespace enginetest
{

/** The row (destination - 93) whose parameter id is `id`; a test failure and -1 when there is none. */
inline int parameterRow (std::string_view id)
{
    const auto& targets = velmor::parameterModTargets();
    for (int row = 0; row < velmor::parameterModTargetCount; ++row)
        if (targets[static_cast<size_t> (row)].parameterId() == id)
            return row;
    ADD_FAILURE() << id;
    return -1;
}

} // namespace enginetest
