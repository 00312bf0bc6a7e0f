#include "engine/filters/FilterKernelDrive.h"

#include "engine/filters/FilterBitEquality.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{

constexpr double fullDriveDb = 18.0; // the drive at which the pre-gain reaches its ceiling
constexpr double decibelsPerDecade = 20.0;
constexpr double preGainExponent = 4.0;

} // namespace

double FilterKernelDrive::amountFor (float drive) noexcept
{
    if (!std::isfinite (drive))
        return 0.0;
    // In decibels over the full-drive level; the logarithm is taken in
    // single precision, as the drive arrives.
    const double amount = std::log10 (std::max (drive, 1.0f)) * decibelsPerDecade / fullDriveDb;
    return std::clamp (amount, 0.0, 1.0);
}

bool FilterKernelDrive::sameAs (const FilterKernelDrive& other) const noexcept
{
    return filterBits::same (cachedDrive, other.cachedDrive) && filterBits::same (preGain, other.preGain);
}

double FilterKernelDrive::preGainFor (float drive) noexcept
{
    return std::pow (amountFor (drive) + 1.0, preGainExponent);
}

} // namespace velmor
