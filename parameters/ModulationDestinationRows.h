#pragma once

#include "parameters/ModulationDestinations.h"

#include <span>
#include <string_view>

/** The source data of the destination table, read once by the table builder. */
namespace velmor::moddestinations
{

/** A destination of the first generations, 0 to 92. */
struct NamedDestination
{
    std::string_view name;
    ModRateClass rateClass;
};

/** One member of a family of parameter destinations. Consecutive rows with the
    same first destination form one family: for each N from firstN to lastN, the
    rows of one N before those of the next, every member once in row order.
    "{N}" in a pattern stands for N in decimal; rows without it use N = 0..0. */
struct ParameterDestinationFamily
{
    int firstDestination;
    int firstN;
    int lastN;
    std::string_view idPattern;
    std::string_view namePattern;
    bool globalOnly;
};

std::span<const NamedDestination> namedDestinations() noexcept;
std::span<const ParameterDestinationFamily> parameterDestinationFamilies() noexcept;

} // namespace velmor::moddestinations
