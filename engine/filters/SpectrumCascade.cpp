#include "engine/filters/SpectrumCascade.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/** The cascade's output from the last section's value, or 0 (and the states
    cleared) when a state ran away or the value is not finite. */
float finishedOutput (SpectrumCascade& cascade, double a, bool runaway) noexcept
{
    if (runaway || !std::isfinite (a))
    {
        cascade.clearStates();
        return 0.0f;
    }
    return static_cast<float> (std::clamp (a * cascade.outputGain, -outputLimit, outputLimit));
}

/** True when every section runs (gain above 0) as a bell. */
bool allBellsRun (const SpectrumCascade& cascade) noexcept
{
    bool all = true;
    for (const auto& s : cascade.sections)
        all &= s.bell & (s.gain > 0.0);
    return all;
}

#if defined(__SSE2__)
/** Two sections' values in one register: the left cascade's in the low lane. */
__m128d lanesOf (double low, double high) noexcept
{
    return _mm_set_pd (high, low);
}

/** One step of sections p (low lane) and q (high lane) on their inputs:
    the band and low outputs, the new states after the floor, and whether
    both states stayed within the runaway limit (a state the floor sets to 0
    was within it already, and a NaN state is not). */
struct SectionStep
{
    __m128d band, low, s1, s2, held;
};

SectionStep stepSections (const SpectrumSection& p, const SpectrumSection& q, __m128d value) noexcept
{
    const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    const __m128d floorLevel = _mm_set1_pd (stateFloor);
    const __m128d runawayLevel = _mm_set1_pd (runawayState);
    const __m128d two = _mm_set1_pd (2.0);
    const __m128d g = lanesOf (p.g, q.g);
    const __m128d s1 = lanesOf (p.s1, q.s1);
    const __m128d s2 = lanesOf (p.s2, q.s2);
    const __m128d band = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_sub_pd (value, s2), g), s1), lanesOf (p.h, q.h));
    const __m128d nextS1 = _mm_sub_pd (_mm_mul_pd (two, band), s1);
    const __m128d low = _mm_add_pd (_mm_mul_pd (g, band), s2);
    const __m128d nextS2 = _mm_sub_pd (_mm_mul_pd (two, low), s2);
    const __m128d size1 = _mm_and_pd (nextS1, magnitudeMask);
    const __m128d size2 = _mm_and_pd (nextS2, magnitudeMask);
    return { band,
             low,
             _mm_andnot_pd (_mm_cmplt_pd (size1, floorLevel), nextS1),
             _mm_andnot_pd (_mm_cmplt_pd (size2, floorLevel), nextS2),
             _mm_and_pd (_mm_cmple_pd (size1, runawayLevel), _mm_cmple_pd (size2, runawayLevel)) };
}

void storeStates (SpectrumSection& p, SpectrumSection& q, __m128d s1, __m128d s2) noexcept
{
    _mm_storel_pd (&p.s1, s1);
    _mm_storeh_pd (&q.s1, s1);
    _mm_storel_pd (&p.s2, s2);
    _mm_storeh_pd (&q.s2, s2);
}
#endif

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

        section.bellWeight = (section.secondDamping - section.k) * section.gain;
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
            a += s.bellWeight * band;
        else
            a = s.inputMix * a + s.bandMix * band + s.lowMix * low;
        runaway |= !(std::abs (s.s1) <= runawayState) || !(std::abs (s.s2) <= runawayState);
    }
    return finishedOutput (*this, a, runaway);
}

std::array<float, 2>
SpectrumCascade::processPair (SpectrumCascade& left, SpectrumCascade& right, double a, double b) noexcept
{
#if defined(__SSE2__)
    // The left cascade in the low lane, the right one in the high lane. A
    // section that does not run in a lane keeps that lane's value and
    // states, and each lane takes the bell's or the blend's value as its own
    // section does; the rest are the operations of process in its order.
    const auto select = [] (__m128d mask, __m128d chosen, __m128d other) noexcept
    { return _mm_or_pd (_mm_and_pd (mask, chosen), _mm_andnot_pd (mask, other)); };
    // Lane masks by which lanes' sections are bells: bit 0 the left, bit 1 the right.
    const __m128d laneMasks[4] = { _mm_setzero_pd(),
                                   _mm_castsi128_pd (_mm_set_epi64x (0, -1)),
                                   _mm_castsi128_pd (_mm_set_epi64x (-1, 0)),
                                   _mm_castsi128_pd (_mm_set1_epi64x (-1)) };

    __m128d value = lanesOf (std::isfinite (a) ? a : 0.0, std::isfinite (b) ? b : 0.0);
    __m128d calm = laneMasks[3];
    if (allBellsRun (left) && allBellsRun (right))
    {
        // Every section a running bell on both sides (a graphic curve of
        // bells): the same steps without the per-section choices.
        for (std::size_t i = 0; i < left.sections.size(); ++i)
        {
            auto& p = left.sections[i];
            auto& q = right.sections[i];
            const auto step = stepSections (p, q, value);
            calm = _mm_and_pd (calm, step.held);
            value = _mm_add_pd (value, _mm_mul_pd (lanesOf (p.bellWeight, q.bellWeight), step.band));
            storeStates (p, q, step.s1, step.s2);
        }
    }
    else
    {
        for (std::size_t i = 0; i < left.sections.size(); ++i)
        {
            auto& p = left.sections[i];
            auto& q = right.sections[i];
            const __m128d runs = _mm_cmpgt_pd (lanesOf (p.gain, q.gain), _mm_setzero_pd());
            const int running = _mm_movemask_pd (runs);
            if (running == 0)
                continue;
            const auto step = stepSections (p, q, value);
            const auto bellValue = [&]() noexcept
            { return _mm_add_pd (value, _mm_mul_pd (lanesOf (p.bellWeight, q.bellWeight), step.band)); };
            const auto blendValue = [&]() noexcept
            {
                return _mm_add_pd (_mm_add_pd (_mm_mul_pd (lanesOf (p.inputMix, q.inputMix), value),
                                               _mm_mul_pd (lanesOf (p.bandMix, q.bandMix), step.band)),
                                   _mm_mul_pd (lanesOf (p.lowMix, q.lowMix), step.low));
            };
            const int bells = (p.bell ? 1 : 0) | (q.bell ? 2 : 0);
            __m128d next;
            if (bells == 3)
                next = bellValue();
            else if (bells == 0)
                next = blendValue();
            else
                next = select (laneMasks[bells], bellValue(), blendValue());

            if (running == 3)
            {
                calm = _mm_and_pd (calm, step.held);
                value = next;
                storeStates (p, q, step.s1, step.s2);
            }
            else
            {
                calm = select (runs, _mm_and_pd (calm, step.held), calm);
                value = select (runs, next, value);
                storeStates (
                    p, q, select (runs, step.s1, lanesOf (p.s1, q.s1)), select (runs, step.s2, lanesOf (p.s2, q.s2)));
            }
        }
    }

    alignas (16) std::array<double, 2> values;
    _mm_store_pd (values.data(), value);
    const int calmLanes = _mm_movemask_pd (calm);
    return { finishedOutput (left, values[0], (calmLanes & 1) == 0),
             finishedOutput (right, values[1], (calmLanes & 2) == 0) };
#else
    return { left.process (a), right.process (b) };
#endif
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
