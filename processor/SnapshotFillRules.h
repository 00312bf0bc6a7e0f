#pragma once

#include <algorithm>
#include <cmath>

namespace velmor
{

/** The small conversion rules of the snapshot fill. Pure; any thread. */

/** The filter model of a versioned model choice 1..5; choice 0 keeps the old model. */
constexpr int filterModelFromChoice (int oldModel, int choice) noexcept
{
    switch (choice)
    {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 4;
        case 4:
            return 5;
        case 5:
            return 3;
        default:
            return oldModel;
    }
}

/** The filter response of a versioned response choice 1..9 (9 is response 3). */
constexpr int filterResponseFromChoice (int choice) noexcept
{
    if (choice == 9)
        return 3;
    if (choice == 4 || choice == 5 || choice == 6 || choice == 7 || choice == 8)
        return choice;
    return choice >= 1 && choice <= 3 ? choice - 1 : 0;
}

/** The response a model starts with when no response is chosen. */
constexpr int defaultFilterResponse (int model) noexcept
{
    return model == 5 ? 6 : (model == 3 ? 7 : 0);
}

/** A response the model can play: response 3 always; otherwise the model's own set. */
constexpr int validFilterResponse (int model, int response) noexcept
{
    if (response == 3)
        return 3;

    switch (model)
    {
        case 0:
            return (response == 0 || response == 1 || response == 2 || response == 4 || response == 5) ? response : 0;
        case 2:
        case 4:
            return (response == 0 || response == 1 || response == 2 || response == 4) ? response : 0;
        case 3:
            return response == 8 ? 8 : 7;
        case 5:
            return 6;
        default:
            return 0;
    }
}

/** low when x is not finite or below low, else min (x, high). */
inline float clampOrFloor (float x, float low, float high) noexcept
{
    return (!std::isfinite (x) || x < low) ? low : std::min (x, high);
}

/** A percentage as a cubic level: clamp (x / 100, 0, 1) cubed; 0 when not finite. */
inline float cubicLevel (float x) noexcept
{
    if (!std::isfinite (x))
        return 0.0f;

    const float amount = std::clamp (x * 0.01f, 0.0f, 1.0f);
    return amount * amount * amount;
}

/** Beats of a short division 0..8: 1/32, 1/16, 1/8, 1/4 in straight, dotted and triplet. */
constexpr double shortDivisionToBeats (int index) noexcept
{
    if (index < 0)
        return 1.0 / 32.0;
    if (index > 8)
        return 1.0 / 4.0;

    constexpr double bases[] = { 1.0 / 32.0, 1.0 / 16.0, 1.0 / 8.0, 1.0 / 4.0 };
    const double base = bases[index / 3];
    const int kind = index % 3;
    return kind == 1 ? base * 1.5 : (kind == 2 ? base * 2.0 / 3.0 : base);
}

/** clamp ((x - start) / (end - start), 0, 1); 0 for an empty range. */
inline float normaliseToRange (float start, float end, float x) noexcept
{
    if (!(end > start))
        return 0.0f;

    return std::clamp ((x - start) / (end - start), 0.0f, 1.0f);
}

} // namespace velmor
