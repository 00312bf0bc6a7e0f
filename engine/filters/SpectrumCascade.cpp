#include "engine/filters/SpectrumCascade.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr int shapeCount = 4;
constexpr int bellMode = 6;
constexpr float middleValue = 0.5f; ///< what a non-finite position, width or level takes

// Band law: 514.46 Hz x 2500^(offset + position - 1 + shift / 136.8): a band
// at the middle of the range with offset 0.5 sits at 514.46 Hz, and the
// whole range spans 2500 times in frequency.
constexpr double bandBaseHz = 514.46085720908479;
constexpr double bandSpan = 2500.0;
constexpr double shiftSpanSemitones = 136.8;
constexpr double maximumShiftSemitones = 144.0;
constexpr double minimumBandHz = 1.0;
constexpr double maximumBandShare = 0.44; ///< of the internal rate

// Width law: L = 2 x resonance x width; the damping k runs from 2 (L = 0)
// down to about 0.019 (L = 1), the bell's own term from 0 up to 1.658.
constexpr double widthDampingScale = 52.945751744713228;
constexpr double widthDampingOffset = 0.5;
constexpr double bellDampingScale = 1.6580792685042935;

constexpr double outputGainScale = 3.998596; ///< level 0.5 gives unity: 4 x 0.999649 x level^2

constexpr double runawayState = 1.0e12;
constexpr double stateFloor = 1.0e-30; ///< states below it are 0, so a decaying cascade never turns subnormal
constexpr double outputLimit = 1.0e8;

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

double lerp (double a, double b, double t) noexcept
{
    return a + (b - a) * t;
}

struct MixTriple
{
    double input;
    double band;
    double low;
};

/** How one shape's band mixes the section's input, band and low outputs. */
MixTriple mixOf (const CurvePoint& point, double k, double bellDamping) noexcept
{
    if (point.kind == 0)
        return { 1.0, 0.0, 0.0 };
    switch (std::clamp (point.shape, 0, bellMode))
    {
        case 0:
            return { 1.0, -k, -1.0 }; // high-pass
        case 1:
            return { 0.0, 0.0, 1.0 }; // low-pass
        case 2:
            return { 1.0, 0.0, 0.0 }; // pass
        case 3:
            return { 1.0, -2.0 * k, 0.0 }; // all-pass
        case 4:
            return { k / 2.0, (1.0 - k / 2.0) * k, 0.0 };
        case 5:
            return { 1.0, -k, 0.0 }; // notch
        default:
            return { 1.0, bellDamping - k, 0.0 }; // bell
    }
}

bool samePoint (const CurvePoint& a, const CurvePoint& b) noexcept
{
    return a.kind == b.kind && a.x == b.x && a.y == b.y && a.shape == b.shape;
}

/** Exact comparison of two blocks (a NaN never equals, so it redesigns). */
bool sameBlock (const CurveBank& a, const CurveBank& b) noexcept
{
    if (a.graphicEnabled != b.graphicEnabled || !(a.morph == b.morph))
        return false;
    for (std::size_t s = 0; s < a.curves.size(); ++s)
    {
        if (!(a.curves[s].value == b.curves[s].value))
            return false;
        for (std::size_t p = 0; p < a.curves[s].points.size(); ++p)
            if (!samePoint (a.curves[s].points[p], b.curves[s].points[p]))
                return false;
    }
    return true;
}

} // namespace

void SpectrumCascade::configure (const CurveBank& block,
                                 float positionOffset,
                                 float resonance,
                                 float shiftSemitones) noexcept
{
    const float a = std::clamp (finiteOr (positionOffset, middleValue), 0.0f, 1.0f);
    const float b = std::clamp (finiteOr (resonance, 0.0f), 0.0f, 1.0f);
    const float c = std::clamp (finiteOr (shiftSemitones, 0.0f),
                                static_cast<float> (-maximumShiftSemitones),
                                static_cast<float> (maximumShiftSemitones));
    if (designed && a == cachedPosition && b == cachedResonance && c == cachedShift && sameBlock (block, designedBlock))
        return;
    designedBlock = block;
    cachedPosition = a;
    cachedResonance = b;
    cachedShift = c;
    designed = true;

    // The morph runs through the four shapes: 0 the first, 1 the last alone.
    const double o = (shapeCount - 1) * std::clamp (static_cast<double> (finiteOr (block.morph, 0.0f)), 0.0, 1.0);
    const int t = std::min (static_cast<int> (std::floor (o)), shapeCount - 2);
    const double d = o - t;
    const auto& lower = block.curves[static_cast<std::size_t> (t)];
    const auto& upper = block.curves[static_cast<std::size_t> (t + 1)];

    const double w =
        std::clamp (lerp (finiteOr (lower.value, middleValue), finiteOr (upper.value, middleValue), d), 0.0, 1.0);
    outputGain = outputGainScale * w * w;

    const double shift = c / shiftSpanSemitones;
    const double maximumHz = std::max (minimumBandHz, maximumBandShare * internalRate);
    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        const auto& p = lower.points[i];
        const auto& q = upper.points[i];
        auto& section = sections[i];

        section.gain = lerp (p.kind != 0 ? 1.0 : 0.0, q.kind != 0 ? 1.0 : 0.0, d);

        const double position =
            std::clamp (lerp (finiteOr (p.x, middleValue), finiteOr (q.x, middleValue), d), 0.0, 1.0);
        const double f =
            std::clamp (bandBaseHz * std::pow (bandSpan, a + position - 1.0 + shift), minimumBandHz, maximumHz);

        const double width = std::clamp (lerp (finiteOr (p.y, middleValue), finiteOr (q.y, middleValue), d), 0.0, 1.0);
        const double l = std::clamp (2.0 * b * width, 0.0, 1.0);
        const double l4 = (l * l) * (l * l);
        section.secondDamping = bellDampingScale * l4;
        section.k = 1.0 / (widthDampingScale * l4 + widthDampingOffset);

        section.bell = std::clamp (p.shape, 0, bellMode) == bellMode && std::clamp (q.shape, 0, bellMode) == bellMode;
        if (!section.bell)
        {
            // A bell keeps the mix it had; any other pair blends the two shapes' mixes.
            const auto m0 = mixOf (p, section.k, section.secondDamping);
            const auto m1 = mixOf (q, section.k, section.secondDamping);
            section.inputMix = lerp (m0.input, m1.input, d);
            section.bandMix = lerp (m0.band, m1.band, d);
            section.lowMix = lerp (m0.low, m1.low, d);
        }

        section.g = std::tan (std::numbers::pi * f / internalRate);
        section.h = 1.0 / ((section.g + section.k) * section.g + 1.0);
    }
}

float SpectrumCascade::process (double x) noexcept
{
    double a = std::isfinite (x) ? x : 0.0;
    bool runaway = false;
    for (auto& s : sections)
    {
        if (!(s.gain > 0.0))
            continue;
        const double band = ((a - s.s2) * s.g + s.s1) * s.h;
        s.s1 = 2.0 * band - s.s1;
        const double low = s.g * band + s.s2;
        s.s2 = 2.0 * low - s.s2;
        if (std::abs (s.s1) < stateFloor)
            s.s1 = 0.0;
        if (std::abs (s.s2) < stateFloor)
            s.s2 = 0.0;
        if (s.bell)
            a += (s.secondDamping - s.k) * s.gain * band;
        else
            a = s.inputMix * a + s.bandMix * band + s.lowMix * low;
        runaway |= !(std::abs (s.s1) <= runawayState) || !(std::abs (s.s2) <= runawayState);
    }
    if (runaway || !std::isfinite (a))
    {
        clearStates();
        return 0.0f;
    }
    return static_cast<float> (std::clamp (a * outputGain, -outputLimit, outputLimit));
}

void SpectrumCascade::clearStates() noexcept
{
    for (auto& s : sections)
    {
        s.s1 = 0.0;
        s.s2 = 0.0;
    }
    oversamplerA = {};
    oversamplerB = {};
    heldInput = 0.0;
    heldOutput = 0.0;
    decimationPhase = 0;
}

} // namespace velmor
