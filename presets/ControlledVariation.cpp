/*
 * Moves a list of controls toward one of six style rows, with every choice drawn from one seed.
 * computeControlledVariation seeds the generator, uses the first draw to pick the row, then hands
 * each control's own draw to movedValue, clamps what comes back and keeps it only if it really
 * changed. Because the draws form one sequence, adding, removing or reordering controls changes
 * the result of those that follow. No state outlives a call.
 */
#include "presets/ControlledVariation.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{

constexpr int kStyleCount = 6;
constexpr int kStyleColumns = 11;

/** Target columns per style: wave, warp, spread, grain, motion (absolute
    targets); cutoff (octaves); resonance, drive (additive, dB for drive);
    LFO rate (octaves); FX mix (additive); envelope (octaves). */
constexpr float kStyles[kStyleCount][kStyleColumns] = {
    { 21.0f, 7.0f, 48.0f, 6.0f, 8.0f, -0.9f, 5.0f, 1.6f, -0.3f, 3.0f, 0.12f },
    { 81.0f, 18.0f, 64.0f, 9.0f, 20.0f, 0.5f, 13.0f, 0.8f, -0.1f, 8.0f, 0.25f },
    { 60.0f, 5.0f, 82.0f, 2.0f, 14.0f, 1.0f, -5.0f, -0.5f, -0.45f, 12.0f, 0.42f },
    { 45.0f, 14.0f, 51.0f, 7.0f, 29.0f, -0.5f, 10.0f, 1.0f, 0.4f, -6.0f, -0.46f },
    { 33.0f, 9.0f, 88.0f, 4.0f, 43.0f, 0.1f, 2.0f, 0.2f, -0.65f, 17.0f, 0.58f },
    { 72.0f, 23.0f, 57.0f, 11.0f, 16.0f, 0.7f, 8.0f, 2.4f, 0.25f, 5.0f, -0.2f },
};

// Added to the seed before mixing, and used as the state itself when the mix comes out as 0.
constexpr uint32_t kGoldenRatioWord = 0x9E3779B9u;
constexpr float kChangeThreshold = 1.0e-6f;

// The randomised cutoff lands between these two frequencies (Hz).
constexpr float kRandomCutoffLowHz = 650.0f;
constexpr float kRandomCutoffHighHz = 18000.0f;
// The decay envelope moves 0.55 of the envelope column's octaves.
constexpr float kDecayColumnShare = 0.55f;

/** Seeded xorshift32; the seed is spread by the MurmurHash3 finaliser first. */
class VariationGenerator
{
public:
    explicit VariationGenerator (uint32_t seed)
    {
        uint32_t x = seed + kGoldenRatioWord;
        x ^= x >> 16;
        x *= 0x85EBCA6Bu;
        x ^= x >> 13;
        x *= 0xC2B2AE35u;
        x ^= x >> 16;
        // Xorshift maps 0 to 0, so a zero state would give nothing but zeros from then on.
        state = x == 0 ? kGoldenRatioWord : x;
    }

    uint32_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

private:
    uint32_t state;
};

float lerp (float a, float b, float t) noexcept
{
    // A full step returns b itself, since a + (b - a) can miss b by a rounding error.
    return t == 1.0f ? b : a + t * (b - a);
}

// Works in octaves: g from -1 to 1 runs evenly in log2 from the low to the high frequency. With a
// control range wide enough for both limits, g = 0 aims at their geometric mean, about 3420 Hz. A
// control whose maximum is below 650 Hz gets that maximum as both ends, so g no longer matters.
float randomisedCutoff (const VariationControl& control, float g, float step) noexcept
{
    const auto low =
        control.maximum < kRandomCutoffLowHz ? control.maximum : std::max (control.minimum, kRandomCutoffLowHz);
    const auto high = control.maximum < kRandomCutoffHighHz ? control.maximum : std::max (low, kRandomCutoffHighHz);
    const auto target = std::log2 (low) + (std::log2 (high) - std::log2 (low)) * (0.5f * g + 0.5f);
    // The current value is raised to at least 1 Hz because log2 of zero or a negative number is
    // not finite.
    return std::exp2 (lerp (std::log2 (std::max (control.current, 1.0f)), target, step));
}

float movedValue (const VariationControl& control, const float* style, float g, float step, bool randomise) noexcept
{
    const auto current = control.current;

    switch (control.kind)
    {
        case VariationControlKind::wave:
            return lerp (current, style[0] + 14.0f * g, step);
        case VariationControlKind::warp:
            return lerp (current, style[1] + 5.0f * g, step);
        case VariationControlKind::spread:
            return lerp (current, style[2] + 7.0f * g, step);
        case VariationControlKind::grain:
            return lerp (current, style[3] + 2.0f * g, step);
        case VariationControlKind::motion:
            return lerp (current, style[4] + 4.0f * g, step);
        case VariationControlKind::cutoff:
            return randomise ? randomisedCutoff (control, g, step)
                             : current * std::exp2 ((style[5] + 0.15f * g) * step);
        case VariationControlKind::resonance:
            return current + (style[6] + 3.0f * g) * step;
        case VariationControlKind::drive:
            return current + (style[7] + 0.4f * g) * step;
        case VariationControlKind::lfoRate:
            return current * std::exp2 ((style[8] + 0.12f * g) * step);
        case VariationControlKind::fxMix:
            return current + (style[9] + 2.0f * g) * step;
        case VariationControlKind::decay:
            return current * std::exp2 ((kDecayColumnShare * style[10] + 0.1f * g) * step);
        case VariationControlKind::release:
            return current * std::exp2 ((style[10] + 0.12f * g) * step);
    }

    // Reached only by a kind value outside the enumeration, which leaves the control where it was.
    return current;
}

} // namespace

float variationAmountFraction (float amountPercent) noexcept
{
    // The finite test comes before the cap, so positive infinity gives 0 and not 1, while 250 is
    // capped to 100 and gives 1.
    if (!std::isfinite (amountPercent) || amountPercent < 0.0f)
        return 0.0f;

    return std::min (amountPercent, 100.0f) / 100.0f;
}

std::vector<VariationChange> computeControlledVariation (const std::vector<VariationControl>& controls,
                                                         const VariationOptions& options)
{
    std::vector<VariationChange> changes;

    // The negated comparison and the finite test turn an amount of zero, below zero, NaN or
    // infinity into an empty result.
    if (!std::isfinite (options.amount) || !(options.amount > 0.0f) || controls.empty())
        return changes;

    VariationGenerator generator (options.seed);
    const auto* style = kStyles[generator.next() % kStyleCount];
    // An amount of 0.5 gives a step of 0.5 when randomising and 0.16 when mutating.
    const auto step = std::min (options.amount, 1.0f) * (options.randomise ? 1.0f : kMutateStepScale);

    for (const auto& control : controls)
    {
        const auto draw = generator.next();
        // The size test guards the array index; a section number of 6 or more has no lock and
        // counts as unlocked.
        const auto locked = control.section < options.locks.size() && options.locks[(size_t) control.section];

        if (locked || !std::isfinite (control.current))
            continue;

        // (draw >> 8) is a 24-bit value; scaled by 2^-23 it spans [0, 2).
        const auto g = static_cast<float> (static_cast<double> (draw >> 8) * std::ldexp (1.0, -23) - 1.0);
        const auto moved = movedValue (control, style, g, step, options.randomise);
        // std::clamp requires minimum <= maximum, so each control must arrive with its range in
        // order.
        const auto value = std::clamp (moved, control.minimum, control.maximum);

        // Compared after clamping, so a control already at its limit and pushed further outward
        // reports no change.
        if (std::abs (value - control.current) > kChangeThreshold)
            changes.push_back ({ control.index, value });
    }

    return changes;
}

} // namespace velmor
