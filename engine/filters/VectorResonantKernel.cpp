/*
 * Designs a fourth-order integrator chain from a table of six coefficients per variant and
 * resonance breakpoint. `design` picks the interval, interpolates a row, limits the feedback
 * coefficient, and only then derives the terms that solve the chain without a delay and builds the
 * map from `stepOf`. In terms of the normalised frequency s, the chain is (c4 s + c5) / (s^4 + c0
 * s^3 + c1 s^2 + c2 s + c3). `prepare` has to run before `design`, which uses the sample rate;
 * `design` itself leaves the states alone.
 */
#include "engine/filters/VectorResonantKernel.h"

#include "engine/filters/FilterBitEquality.h"
#include "engine/filters/FilterKernelLimits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double stabilityMargin = 0.999; // keeps c3 just inside the chain's stable region
// Start index of the last interval, 5 for 7 breakpoints, so that j + 1 still names a table row.
constexpr int lastInterval = vectorResonantBreakpointCount - 2;

/** The interval of the breakpoints that holds resonance q: the first of the
    tests q > 0.03, 0.1, 0.3, 0.6, 0.85 that fails picks it, so above 0.85 it
    is the last one (0.85 .. 0.95). */
int intervalOf (double q) noexcept
{
    // Resonance 0.45 passes 0.03, 0.1 and 0.3 and stops at 0.6, which gives j = 3. Neighbouring
    // intervals share a row, so the coefficients do not jump where one hands over to the next.
    int j = 0;
    while (j < lastInterval && q > vectorResonantBreakpoints[static_cast<std::size_t> (j + 1)])
        ++j;
    return j;
}

} // namespace

// The values must rise strictly: the search stops at the first one not exceeded, and `design`
// divides by the gap between neighbours.
const std::array<double, vectorResonantBreakpointCount> vectorResonantBreakpoints{
    0.0, 0.03, 0.1, 0.3, 0.6, 0.85, 0.95
};

// c0 to c3 are positive in every row, which keeps the solved denominator above 1. The gain at 0 Hz
// is c5 / c3, so the first variant, whose c5 is negative, inverts the signal there: its first row
// gives about -0.95.
const std::array<std::array<VectorResonantRow, vectorResonantBreakpointCount>, vectorResonantVariantCount>
    vectorResonantTable{ {
        { {
            { 4.60164289638, 7.7746743059788, 4.3023152287632, 0.38085239488849, -0.0317160957912, -0.36103879580737 },
            { 5.3483184209622,
              9.5227505637302,
              5.3751102854646,
              0.72152429249618,
              -0.026448596137867,
              -0.68273611438122 },
            { 6.3804447197628,
              11.536842799032,
              6.6243038396944,
              1.5912524160984,
              -0.014068907604726,
              -1.5072956207649 },
            { 5.3368264810075, 9.330529562739, 5.3212647496574, 2.8484366038858, -0.11818393623877, -2.6980879808404 },
            { 5.4526516694322, 9.6580789217463, 5.5221376153233, 5.4366558084071, -0.1790281301678, -5.1486703241406 },
            { 5.6091237872725, 10.00413497368, 5.7091000360393, 7.7962738888993, -0.20970459864745, -7.3837876495734 },
            { 5.5917374288344, 9.9617834278867, 5.6922842275032, 8.6116537517195, -0.24200883934735, -8.1563403443725 },
        } },
        { {
            { 6.5692512343746,
              12.535079218351,
              6.6780459392577,
              0.31650214413599,
              0.0098942608139421,
              0.35500388852832 },
            { 6.6208673307537,
              12.657011996275,
              6.7486370303394,
              0.66367166033017,
              0.019526538030028,
              0.74439540493228 },
            { 6.633274817822, 12.682924489386, 6.7633545503838, 1.4674571334899, 0.042606698502982, 1.6459143299424 },
            { 6.6367460163707, 12.683109215928, 6.7644154261201, 3.7544154224975, 0.10891666105468, 4.2109848682868 },
            { 6.6336812699995, 12.662237125131, 6.7566531363852, 7.1675636595167, 0.21089561483345, 8.0393955083025 },
            { 6.5997892539621, 12.572502859627, 6.7187433858698, 9.9396270275857, 0.30659708954932, 11.148532860909 },
            { 6.4999606190635, 12.342072007815, 6.6158429073045, 10.849400773001, 0.37063638530242, 12.168167989744 },
        } },
        { {
            { 4.0471254369514, 6.132142316467, 4.1272066619795, 1.0411293456528, 0.022294408232393, 0.83262295127527 },
            { 4.0484631270023, 6.1326249623074, 4.1270630666617, 1.1650305229902, 0.024953251574214, 0.93170991172536 },
            { 4.0495636273692, 6.1330475032123, 4.1271808744976, 1.4542570854895, 0.031166576641348, 1.1630137682213 },
            { 4.0513711564926, 6.1335127914925, 4.1278283948496, 2.2808620717348, 0.048962598836289, 1.8240906206584 },
            { 4.0534632656756, 6.1335692706284, 4.1287052204638, 3.5210578839216, 0.075777363011546, 2.8159471733233 },
            { 4.0537807872476, 6.1314636350518, 4.1281782445894, 4.5530328450664, 0.098492708136418, 3.6412364499527 },
            { 4.047694442318, 6.1220571513485, 4.1216929802579, 4.9573647449796, 0.10845812244558, 3.9645118292898 },
        } },
    } };

void VectorResonantKernel::prepare (double rate) noexcept
{
    filterKernelLimits::prepareKernel (*this, filterKernelLimits::rateOf (rate));
}

void VectorResonantKernel::design (int newVariant, float cutoffHz, float resonance) noexcept
{
    const int v = std::clamp (newVariant, 0, vectorResonantVariantCount - 1);
    const float fc = filterKernelLimits::cutoffOf (cutoffHz, sampleRate);
    const float q = filterKernelLimits::resonanceOf (resonance);
    // The variant starts at 0, a valid choice, so it is the cached -1 values, outside the clamped
    // ranges, that force the first design through.
    if (v == variant && fc == cachedCutoffHz && q == cachedResonance)
        return;
    variant = v;
    cachedCutoffHz = fc;
    cachedResonance = q;

    const int j = intervalOf (q);
    const double low = vectorResonantBreakpoints[static_cast<std::size_t> (j)];
    const double high = vectorResonantBreakpoints[static_cast<std::size_t> (j + 1)];
    // Resonance 1 would give 1.5 here; the clamp holds everything above 0.95 at the last row
    // instead of extrapolating towards instability.
    const double t = std::clamp ((q - low) / (high - low), 0.0, 1.0);
    const auto& rows = vectorResonantTable[static_cast<std::size_t> (v)];
    for (std::size_t i = 0; i < coefficients.size(); ++i)
    {
        const double a = rows[static_cast<std::size_t> (j)][i];
        const double b = rows[static_cast<std::size_t> (j + 1)][i];
        coefficients[i] = a + (b - a) * t;
    }

    // Keep the feedback coefficient inside the stable region of the chain.
    auto& c = coefficients;
    // The Routh-Hurwitz bound for the quartic denominator: c3 must stay below (c0 c1 c2 - c2^2) /
    // c0^2. Trapezoidal integration keeps a stable chain stable, so the bound serves every cutoff.
    // The last row of the third variant gives a limit of about 5.19, and its c3 of 4.96 passes
    // unchanged.
    const double limit = stabilityMargin * (c[1] * c[0] * c[2] - c[2] * c[2]) / (c[0] * c[0]);
    if (c[3] > limit)
    {
        // Scaling c4 and c5 along with c3 preserves the gain at 0 Hz (c5 / c3) and the zero set by
        // c5 / c4.
        const double scale = limit / c[3];
        c[3] *= scale;
        c[4] *= scale;
        c[5] *= scale;
    }

    // The cutoff stops at 0.44 fs, so the tangent stays finite and positive, at most about 5.24.
    g = std::tan (std::numbers::pi * fc / sampleRate);
    // Each term is built from the one before, so the order matters. Expanded, f1 is c1 g + c2 g^2
    // + c3 g^3: the weight of the second state once the later integrators are substituted into the
    // feedback sum.
    f3 = c[3] * g;
    f2 = (c[2] + c[3] * g) * g;
    f1 = (c[1] + f2) * g;
    inverseDenominator = 1.0 / ((f1 + c[0]) * g + 1.0);
    // Built last, since `stepOf` reads g, the f terms, the denominator and the output
    // coefficients.
    map.build ([this] (std::array<double, 4>& s, double x) noexcept { return stepOf (s, x); });
}

bool VectorResonantKernel::sameAs (const VectorResonantKernel& other) const noexcept
{
    using filterBits::same;
    // The map is not compared because it follows from the values that are; the sample rate matters
    // only to the next design.
    return same (states, other.states) && same (coefficients, other.coefficients) && same (f1, other.f1) &&
           same (f2, other.f2) && same (f3, other.f3) && same (g, other.g) &&
           same (inverseDenominator, other.inverseDenominator) && drive.sameAs (other.drive) &&
           same (cachedCutoffHz, other.cachedCutoffHz) && same (cachedResonance, other.cachedResonance) &&
           variant == other.variant;
}

} // namespace velmor
