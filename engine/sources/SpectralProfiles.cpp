#include "engine/sources/SpectralProfiles.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmor
{

namespace
{

struct ControlPoint
{
    double x;
    double value;
};

/** One profile: its envelope through control points (interpolated so that
    it never overshoots them), and a number of notches spread over the axis
    (0 for a smooth profile). */
struct ProfileRecipe
{
    std::vector<ControlPoint> envelope;
    int notches = 0;
};

constexpr int steps = SpectralProfileTable::pointCount - 1;
/** A notch reaches 1 again this far from its centre (2.5 points). */
constexpr double notchHalfWidth = 2.5 / steps;
/** Notches stay this far from the points the envelope is pinned at, so
    the pinned values hold exactly. */
constexpr double notchClearance = 2.0 * notchHalfWidth;

// The envelopes' control points. Positions 0, 0.25, 0.5, 0.75 and 1 carry
// the values each profile is known by; the points between them shape it.
const std::array<ProfileRecipe, SpectralProfileTable::profileCount>& recipes()
{
    static const std::array<ProfileRecipe, SpectralProfileTable::profileCount> r{ {
        // 0: open low half, a falling top with a deep hollow at 0.75.
        { { { 0, 1 }, { 0.25, 1 }, { 0.5, 0.985 }, { 0.62, 0.42 }, { 0.75, 0.001 }, { 0.88, 0.35 }, { 1, 1 } }, 72 },
        // 1: a comb of hollows at the quarter points.
        { { { 0, 1 },
            { 0.12, 0.32 },
            { 0.25, 0.001 },
            { 0.375, 0.22 },
            { 0.5, 0.008 },
            { 0.62, 0.18 },
            { 0.75, 0.001 },
            { 0.87, 0.4 },
            { 1, 1 } },
          64 },
        // 2: the middle held down, the top opening from 0.75.
        { { { 0, 1 },
            { 0.12, 0.38 },
            { 0.25, 0 },
            { 0.375, 0.14 },
            { 0.5, 0 },
            { 0.62, 0.28 },
            { 0.75, 0.51 },
            { 0.88, 0.82 },
            { 1, 1 } },
          80 },
        // 3: a gently dipping envelope.
        { { { 0, 1 }, { 0.25, 0.72 }, { 0.5, 0.9 }, { 0.75, 0.6 }, { 1, 1 } }, 58 },
        // 4: a dark tilt, the very top lifted back to 1.
        { { { 0, 1 }, { 0.3, 0.78 }, { 0.6, 0.32 }, { 0.9, 0.12 }, { 1, 1 } }, 0 },
        // 5: a presence bump.
        { { { 0, 1 }, { 0.3, 0.45 }, { 0.55, 0.95 }, { 0.8, 0.4 }, { 1, 1 } }, 0 },
        // 6: a scooped middle.
        { { { 0, 1 }, { 0.2, 0.6 }, { 0.5, 0.25 }, { 0.8, 0.6 }, { 1, 1 } }, 0 },
        // 7: bright: the low middle thinned.
        { { { 0, 1 }, { 0.15, 0.3 }, { 0.4, 0.5 }, { 0.7, 0.9 }, { 1, 1 } }, 0 },
        // 8: a broad band-stop from about 0.3 to 0.7.
        { { { 0, 1 }, { 0.3, 1 }, { 0.4, 0.12 }, { 0.5, 0.037 }, { 0.6, 0.12 }, { 0.7, 1 }, { 1, 1 } }, 0 },
        // 9: a narrow band-stop high up.
        { { { 0, 1 }, { 0.6, 1 }, { 0.68, 0.05 }, { 0.76, 1 }, { 1, 1 } }, 0 },
        // 10: two soft hollows.
        { { { 0, 1 }, { 0.2, 0.35 }, { 0.4, 0.9 }, { 0.6, 0.3 }, { 0.8, 0.85 }, { 1, 1 } }, 0 },
        // 11: a slow wave over the axis.
        { { { 0, 1 }, { 0.125, 0.7 }, { 0.375, 0.95 }, { 0.625, 0.55 }, { 0.875, 0.8 }, { 1, 1 } }, 0 },
    } };
    return r;
}

/** Monotone cubic (Fritsch-Carlson) interpolation through the control
    points: it passes through every point and stays between neighbours, so
    the envelope keeps within 0..1. */
double envelopeAt (const std::vector<ControlPoint>& p, double x)
{
    const size_t n = p.size();
    size_t k = 0;
    while (k + 2 < n && x > p[k + 1].x)
        ++k;

    const auto secant = [&] (size_t i) { return (p[i + 1].value - p[i].value) / (p[i + 1].x - p[i].x); };
    const auto tangent = [&] (size_t i)
    {
        if (i == 0)
            return secant (0);
        if (i == n - 1)
            return secant (n - 2);
        const double a = secant (i - 1);
        const double b = secant (i);
        if (a * b <= 0.0)
            return 0.0;
        return 2.0 / (1.0 / a + 1.0 / b); // harmonic mean: no overshoot
    };

    const double h = p[k + 1].x - p[k].x;
    const double t = (x - p[k].x) / h;
    const double d = secant (k);
    double m0 = tangent (k);
    double m1 = tangent (k + 1);
    if (d == 0.0)
        m0 = m1 = 0.0;
    else
    {
        // Limit the end slopes so the cubic stays monotone on the interval.
        m0 = std::clamp (m0 / d, 0.0, 3.0) * d;
        m1 = std::clamp (m1 / d, 0.0, 3.0) * d;
    }

    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p[k].value + (t3 - 2 * t2 + t) * h * m0 + (-2 * t3 + 3 * t2) * p[k + 1].value +
           (t3 - t2) * h * m1;
}

/** A small integer hash (lowbias32) for the notches' jitter. */
uint32_t mix (uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

/** The notch centres: evenly spread with a jitter of up to a third of their
    spacing, leaving out the ones too near a pinned control point. */
std::vector<double> notchCentres (const ProfileRecipe& recipe, int profile)
{
    std::vector<double> centres;
    const double spacing = 1.0 / (recipe.notches + 1);
    for (int k = 1; k <= recipe.notches; ++k)
    {
        const uint32_t h = mix (static_cast<uint32_t> (profile * 1000 + k) * 2654435769u);
        const double jitter = ((h >> 8) / 16777216.0 - 0.5) * (2.0 / 3.0) * spacing;
        const double c = k * spacing + jitter;
        const bool clear = std::none_of (recipe.envelope.begin(),
                                         recipe.envelope.end(),
                                         [c] (const ControlPoint& p) { return std::abs (p.x - c) < notchClearance; });
        if (clear)
            centres.push_back (c);
    }
    return centres;
}

/** 1 away from every notch, falling quadratically to 0 at a notch centre. */
double notchGain (const std::vector<double>& centres, double x)
{
    double g = 1.0;
    for (const double c : centres)
    {
        const double d = std::abs (x - c) / notchHalfWidth;
        if (d < 1.0)
            g = std::min (g, d * d);
    }
    return g;
}

SpectralProfileTable buildProfiles()
{
    SpectralProfileTable table;
    for (int s = 0; s < SpectralProfileTable::profileCount; ++s)
    {
        const auto& recipe = recipes()[static_cast<size_t> (s)];
        const auto centres = notchCentres (recipe, s);
        auto& out = table.profiles[static_cast<size_t> (s)];
        for (int i = 0; i <= steps; ++i)
        {
            const double x = static_cast<double> (i) / steps;
            const double v = envelopeAt (recipe.envelope, x) * notchGain (centres, x);
            out[static_cast<size_t> (i)] = static_cast<float> (std::clamp (v, 0.0, 1.0));
        }
        out.front() = 1.0f;
        out.back() = 1.0f;
    }
    return table;
}

} // namespace

const SpectralProfileTable& spectralProfiles() noexcept
{
    static const SpectralProfileTable table = buildProfiles();
    return table;
}

float readSpectralProfile (int shape, double x) noexcept
{
    const auto& curve =
        spectralProfiles()
            .profiles[static_cast<size_t> (std::clamp (shape, 0, SpectralProfileTable::profileCount - 1))];
    const double position = std::clamp (x, 0.0, 1.0) * steps;
    const int i = std::min (static_cast<int> (position), steps - 1);
    const double t = position - i;
    const auto a = static_cast<double> (curve[static_cast<size_t> (i)]);
    const auto b = static_cast<double> (curve[static_cast<size_t> (i + 1)]);
    return static_cast<float> (a + (b - a) * t);
}

} // namespace velmor
