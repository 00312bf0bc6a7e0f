/*
 * Computes moving accent colours purely from a position and a phase in seconds; no state is kept
 * between calls, so the caller's phase alone drives the animation. One table of stops feeds
 * spectrumColour, which the spectrum accent samples through a cosine and the colour cycle samples
 * at fixed positions. The plain accent blends two fixed colours instead, and
 * accentGradientForPhase samples that blend into a gradient.
 */
#include "ui/shell/lookandfeel/ColourRamps.h"

#include <array>
#include <cmath>

namespace velmor::ui
{
namespace
{
struct RampStop
{
    float position;
    juce::uint32 argb;
};

// Positions must rise strictly: spectrumColour takes the first stop not below x and divides by the
// gap to the stop before it.
constexpr std::array<RampStop, 8> spectrumStops{ {
    { 0.0f, 0xff25d2c6 },
    { 0.24f, 0xff27dceb },
    { 0.43f, 0xff34d7f7 },
    { 0.59f, 0xff3c9df7 },
    { 0.7f, 0xffbd7df0 },
    { 0.8f, 0xfff092c9 },
    { 0.9f, 0xffffb18a },
    { 1.0f, 0xffffbc76 },
} };

// The plain animated accent blends these two over most of a control's width.
constexpr juce::uint32 accentBlue = 0xff4b86d1;
constexpr juce::uint32 accentViolet = 0xffa177cf;
constexpr float blendStart = 0.04f, blendSpan = 0.92f; // so the blend spans 0.04..0.96
constexpr float swayDepth = 0.018f;
constexpr double swayPeriodSeconds = 48.0;

// The spectrum accent and the eight-colour cycle both go round once in this time.
constexpr double spectrumPeriodSeconds = 42.0;

constexpr juce::uint32 cycleStart = 0xff56d9ff;
// The spectrum stops after the cycle's first colour, in cycle order (it closes back to cycleStart).
constexpr std::array<float, 7> cycleSpectrumPositions{ 0.59f, 0.7f, 0.8f, 0.9f, 1.0f, 0.0f, 0.24f };

constexpr int gradientStops = 9; // at 0, 1/8, ..., 1
} // namespace

juce::Colour spectrumColour (float x)
{
    // NaN needs its own test, because x > end.position is false for it and the loop would carry it
    // into the proportion.
    if (std::isnan (x) || x <= spectrumStops.front().position)
        return juce::Colour (spectrumStops.front().argb);
    for (size_t i = 1; i < spectrumStops.size(); ++i)
    {
        const auto& end = spectrumStops[i];
        if (x > end.position)
            continue;
        const auto& start = spectrumStops[i - 1];
        // For x = 0.75 the loop stops at 0.8, so this gives (0.75 - 0.7) / 0.1 = 0.5, half way
        // between those two stops.
        const auto proportion = juce::jlimit (0.0f, 1.0f, (x - start.position) / (end.position - start.position));
        return juce::Colour (start.argb).interpolatedWith (juce::Colour (end.argb), proportion);
    }
    return juce::Colour (spectrumStops.back().argb);
}

juce::Colour animatedAccentColour (float position, double phase, bool spectrum)
{
    if (spectrum)
    {
        // The cosine repeats when travelled changes by 2, which takes 42 seconds, and folds the
        // ramp back and forth without a seam. At phase 0 positions 0..1 run up the ramp; at 21
        // seconds they run down it.
        const auto travelled = (double) position - 2.0 * phase / spectrumPeriodSeconds;
        return spectrumColour ((float) (0.5 - 0.5 * std::cos (travelled * juce::MathConstants<double>::pi)));
    }
    const auto sway = std::sin (phase * juce::MathConstants<double>::twoPi / swayPeriodSeconds) * swayDepth;
    const auto blend = juce::jlimit (0.0f, 1.0f, (float) sway + (position * blendSpan + blendStart));
    return juce::Colour (accentBlue).interpolatedWith (juce::Colour (accentViolet), blend);
}

juce::Colour accentCycleColour (double phase)
{
    std::array<juce::Colour, cycleSpectrumPositions.size() + 1> cycle;
    cycle[0] = juce::Colour (cycleStart);
    for (size_t i = 0; i < cycleSpectrumPositions.size(); ++i)
        cycle[i + 1] = spectrumColour (cycleSpectrumPositions[i]);

    // Subtracting the floor also wraps negative phases: -5.25 seconds is -0.125 turns, which
    // becomes 0.875 and lands on entry 7.
    const auto turns = std::isfinite (phase) ? phase / spectrumPeriodSeconds : 0.0;
    const auto u = (turns - std::floor (turns)) * (double) cycle.size();
    // The limit matters when a tiny negative phase rounds up to a full turn: u is then 8, index
    // stays 7 and f = 1 gives entry 0.
    const auto index = juce::jlimit (0, (int) cycle.size() - 1, (int) std::floor (u));
    const auto f = (float) (u - index);
    const auto eased = (3.0f - 2.0f * f) * f * f; // smoothstep: no jump in speed at a stop
    return cycle[(size_t) index].interpolatedWith (cycle[(size_t) (index + 1) % cycle.size()], eased);
}

juce::ColourGradient accentGradientForPhase (double phase)
{
    juce::ColourGradient gradient (animatedAccentColour (0.0f, phase, false),
                                   0.0f,
                                   0.5f,
                                   animatedAccentColour (1.0f, phase, false),
                                   1.0f,
                                   0.5f,
                                   false);
    // The constructor has already placed the stops at 0 and 1, so only k = 1..7 are added.
    for (int k = 1; k < gradientStops - 1; ++k)
    {
        const auto position = (float) k / (float) (gradientStops - 1);
        gradient.addColour (position, animatedAccentColour (position, phase, false));
    }
    return gradient;
}

} // namespace velmor::ui
