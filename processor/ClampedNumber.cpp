#include "processor/ClampedNumber.h"

#include <cmath>

namespace velmor
{

float parseClampedNumber (const juce::String& text, float fallback, float maximum)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || trimmed.containsIgnoreCase ("nan") || trimmed.containsIgnoreCase ("inf"))
        return fallback;

    const double parsed = trimmed.getDoubleValue();

    if (!std::isfinite (parsed))
        return fallback;

    // A finite double beyond the float range becomes infinite here and is
    // then limited like any other value above the maximum.
    const auto value = static_cast<float> (parsed);

    if (value < 0.0f)
        return 0.0f;

    return value > maximum ? maximum : value;
}

} // namespace velmor
