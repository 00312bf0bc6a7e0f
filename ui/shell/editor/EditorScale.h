#pragma once

#include <array>

namespace velmor::ui
{
static constexpr int designWidth = 1600;
static constexpr int designHeight = 1000;
static constexpr int numScaleSteps = 5;
static constexpr std::array<float, numScaleSteps> scaleSteps{ 0.75f, 0.9f, 1.0f, 1.25f, 1.5f };
static constexpr float largestScale = 1.5f;
static constexpr float smallestFitFactor = 0.001f;
static constexpr float unknownDisplayFitFactor = 0.9f;
static constexpr int fitMenuItemId = 100;

/** Index 0..4 of the step nearest to x; ties go to the lower step; not finite gives 1. */
int nearestScaleStep (float x) noexcept;
/** Whether a factor may be offered for an area of w x h design units. */
bool scaleFitsArea (float factor, int width, int height) noexcept;
/** The fit factor for an area of w x h design units (0.9 when unknown). */
float fitFactorForArea (int width, int height) noexcept;
/** The factor the editor uses: fit, the chosen step, or the smaller of both when the step does not fit. */
float effectiveScale (bool fitToScreen, float chosenScale, int width, int height) noexcept;
} // namespace velmor::ui
