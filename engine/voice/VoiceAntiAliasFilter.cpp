#include "engine/sources/FloatFlush.h"
#include "engine/voice/VoiceRecords.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr double twoPi = 6.283185307179586;
constexpr double cornerOfBaseRate = 0.45;
constexpr double minimumCornerHz = 10.0;

/** Twice the section Q values 0.5411961 and 1.3065630 of a fourth-order Butterworth response. */
constexpr double sectionDivisors[2]{ 1.082392200292394, 2.613125929752754 };

int factorForQuality (int quality) noexcept
{
    return quality >= 4 ? 4 : quality >= 2 ? 2 : 1;
}

void designLowPassSection (BiquadSection& section, double w, double divisor) noexcept
{
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / divisor;
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - cosW) / 2.0 / a0;

    section.coefficients = { static_cast<float> (b0),
                             static_cast<float> ((1.0 - cosW) / a0),
                             static_cast<float> (b0),
                             static_cast<float> (-2.0 * cosW / a0),
                             static_cast<float> ((1.0 - alpha) / a0) };
}

/** One transposed direct form II section with every value flushed. */
float processSection (BiquadSection& section, float x) noexcept
{
    const auto& c = section.coefficients;
    auto& s = section.state;
    const float y = flushFloat (c[0] * x + s[0]);
    s[0] = flushFloat (c[1] * x - c[3] * y + s[1]);
    s[1] = flushFloat (c[2] * x - c[4] * y);
    return y;
}

} // namespace

void AntiAliasFilter::prepare (double newBaseRate, int newFactor) noexcept
{
    baseRate = newBaseRate;
    factor = factorForQuality (newFactor);
    clearState();

    if (factor == 1)
        return;

    const double corner = std::max (cornerOfBaseRate * newBaseRate, minimumCornerHz);
    const double oversampledRate = std::max (std::max (newBaseRate, 1.0) * factor, 1.0);
    const double cornerHz = std::min (corner, cornerOfBaseRate * oversampledRate);
    const double w = twoPi * cornerHz / oversampledRate;

    for (size_t k = 0; k < sections.size(); ++k)
        designLowPassSection (sections[k], w, sectionDivisors[k]);
}

float AntiAliasFilter::process (float x) noexcept
{
    if (factor == 1)
        return x;

    return processSection (sections[1], processSection (sections[0], flushFloat (x)));
}

namespace sampleRender
{

float antiAliasFrames (AntiAliasFilter& filter, const std::array<float, 4>& frames, int count) noexcept
{
    const int n = std::clamp (count, 0, 4);
    if (filter.factor == 1)
        return n > 0 ? frames[static_cast<size_t> (n - 1)] : 0.0f;

    // The same operations as process() per frame, with both sections held in locals.
    BiquadSection first = filter.sections[0];
    BiquadSection second = filter.sections[1];
    float y = 0.0f;
    for (int i = 0; i < n; ++i)
        y = processSection (second, processSection (first, flushFloat (frames[static_cast<size_t> (i)])));

    filter.sections[0].state = first.state;
    filter.sections[1].state = second.state;
    return y;
}

} // namespace sampleRender

} // namespace velmor
