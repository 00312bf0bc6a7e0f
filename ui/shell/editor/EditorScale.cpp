/*
 * Works out the factor the editor is drawn at from a display area and a chosen step.
 * effectiveScale ties the area functions together: it keeps the chosen step while that fits and
 * otherwise falls back to the fit factor. The functions hold no state.
 */
#include "ui/shell/editor/EditorScale.h"

#include <algorithm>
#include <cmath>

namespace velmor::ui
{
int nearestScaleStep (float x) noexcept
{
    if (!std::isfinite (x))
        return 1;
    int best = 0;
    for (int i = 1; i < numScaleSteps; ++i)
        if (std::abs (x - scaleSteps[(size_t) i]) < std::abs (x - scaleSteps[(size_t) best]))
            best = i;
    return best;
}

bool scaleFitsArea (float factor, int width, int height) noexcept
{
    if (!std::isfinite (factor) || factor <= 0.0f || factor > largestScale || width <= 0 || height <= 0)
        return false;
    return width >= (int) std::lround (designWidth * factor) && height >= (int) std::lround (designHeight * factor);
}

float fitFactorForArea (int width, int height) noexcept
{
    if (width <= 0 || height <= 0)
        return unknownDisplayFitFactor;
    const double limit =
        std::min ({ (double) largestScale, (double) width / designWidth, (double) height / designHeight });
    // Rounding down to thousandths keeps the scaled design inside the area: 1234 x 1000 gives a
    // limit of 0.77125, which becomes 0.771.
    return (float) std::max ((double) smallestFitFactor, std::floor (1000.0 * limit) / 1000.0);
}

float effectiveScale (bool fitToScreen, float chosenScale, int width, int height) noexcept
{
    const auto fit = fitFactorForArea (width, height);
    if (fitToScreen)
        return fit;
    if (width <= 0 || height <= 0 || scaleFitsArea (chosenScale, width, height))
        return chosenScale;
    return std::min (fit, chosenScale);
}
} // namespace velmor::ui
