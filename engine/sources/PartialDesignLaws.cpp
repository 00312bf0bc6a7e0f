/*
 * Turns control values of the partial structure into the numbers a design works with: pitch,
 * partial count, gains, pan weights, random offsets and the modulator's waveform. The functions
 * here keep no state between calls, so they need no set order. Partial weights are plain factors
 * or exponents that the caller combines. One function returns the fundamental as an increment
 * while partialModulatorHz expects it in Hz, so the caller converts in between.
 */
#include "engine/sources/PartialDesignLaws.h"

#include "engine/sources/SourceReaders.h"
#include "engine/sources/SpectralProfiles.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor
{

namespace
{

// Equals PartialWorkspace::size, so a count capped here stays within the per-partial arrays.
constexpr int maximumPartials = 512;
constexpr std::array<double, 5> tiltPowers{ 0.0, 0.644, 1.914, 5.055, 48.0 };
constexpr double quarterPi = 0.78539816339744830962;
// Odd, so multiplying by it modulo 2^32 gives different partial numbers different hash inputs.
constexpr uint32_t partialSpread = 2654435769u;

enum class ModTuning
{
    coarseAndFine = 0,
    trackedNote = 1,
    fixedHz = 2,
    ratio = 3,
};

enum class ModulatorWave
{
    sine = 0,
    triangle = 1,
    risingSaw = 2,
    fallingSaw = 3,
    square = 4,
};

/** The two-sample polynomial step correction at phase y for a step width g. */
double edgeCorrection (double y, double g) noexcept
{
    if (g <= 0.0)
        return 0.0;
    // Just after the wrap the correction climbs from -1 to 0, and just before it from 0 to 1.
    // Subtracted from a rising saw, it brings both sides of the jump to 0.
    if (y < g)
    {
        const double t = y / g;
        return 2.0 * t - t * t - 1.0;
    }
    if (y > 1.0 - g)
    {
        const double t = (y - 1.0) / g;
        return t * t + 2.0 * t + 1.0;
    }
    return 0.0;
}

} // namespace

double partialFundamentalIncrement (const PartialControls& c, int note, double increment) noexcept
{
    const double n = note >= 0 ? note : 60.0;
    // With KEY FOLLOW 0, note 72 gives 2^(-12/12), half the increment; at 100 the note drops out.
    return std::exp2 (((1.0 - 0.01 * c[partialcontrol::keyFollow]) * (60.0 - n) + c[partialcontrol::tuneOffset]) /
                      12.0) *
           increment;
}

double partialModulatorHz (const PartialControls& c, int note, double fundamentalHz) noexcept
{
    namespace pc = partialcontrol;
    const double semitones = c[pc::modCoarse] + 0.01 * c[pc::modFine];
    switch (static_cast<ModTuning> (std::lround (c[pc::modTuning])))
    {
        case ModTuning::trackedNote:
            if (note >= 0)
                return 440.0 * std::exp2 ((semitones + note - 69.0) / 12.0);
            // Without a note this leaves the switch for the fundamental-based formula below.
            break;
        case ModTuning::fixedHz:
            return c[pc::modHz];
        case ModTuning::ratio:
            return fundamentalHz * c[pc::modRatio];
        case ModTuning::coarseAndFine:
        default:
            break;
    }
    return std::exp2 (semitones / 12.0) * fundamentalHz;
}

int partialDesignCount (float partials, float limit) noexcept
{
    const double n = std::ceil (std::min (static_cast<double> (partials), static_cast<double> (limit)));
    // Written as a negation so that a NaN n also gives 1.
    if (!(n >= 1.0))
        return 1;
    // Capping before the cast keeps huge or infinite values out of the int conversion. PARTIALS
    // 12.3 with LIMIT 64 gives 13.
    return static_cast<int> (std::min (n, static_cast<double> (maximumPartials)));
}

double partialTiltPower (double tilt) noexcept
{
    const double c = std::min (4.0 * std::abs (tilt), 4.0);
    // Stops at 3 so that k + 1 stays in the table; TILT 1 then reads the last entry with fraction
    // 1. TILT 0.375 gives c = 1.5 and 0.644 + 1.27 * 0.5 = 1.279.
    const int k = std::min (static_cast<int> (c), 3);
    const double magnitude = tiltPowers[static_cast<size_t> (k)] +
                             (tiltPowers[static_cast<size_t> (k + 1)] - tiltPowers[static_cast<size_t> (k)]) * (c - k);
    return tilt < 0.0 ? -magnitude : (tilt > 0.0 ? magnitude : 0.0);
}

double partialParityWeight (int n, double parity) noexcept
{
    return n % 2 == 0 ? 1.0 - std::max (parity, 0.0) : 1.0 + std::min (parity, 0.0);
}

double partialProfileGain (double y, double shapeA, double shapeB, double morph, double depth) noexcept
{
    // At DEPTH 0 a finite blend p gives 1 + (p - 1) 0 = 1 whatever the
    // profiles read (they read values in 0..1), so they are not read.
    if (depth == 0.0 && std::isfinite (morph))
        return 1.0;
    double a = 1.0;
    double b = 1.0;
    if (y >= 0.0 && y <= 1.0)
    {
        a = readSpectralProfile (static_cast<int> (std::lround (std::clamp (shapeA, 0.0, 11.0))), y);
        b = readSpectralProfile (static_cast<int> (std::lround (std::clamp (shapeB, 0.0, 11.0))), y);
    }
    // MORPH -1 reads profile A alone, 1 profile B alone.
    const double m = (morph + 1.0) * 0.5;
    const double p = (1.0 - m) * a + m * b;
    if (depth <= 1.0)
        return std::clamp (1.0 + (p - 1.0) * depth, 0.0, 1.0);
    // z is 0 at DEPTH 1, so both branches meet at p. Above that, p = 0.35 stays put while higher
    // values rise and lower ones fall: at DEPTH 2, 0.4 gives 5.4, clamped to 1.
    const double z = std::pow (depth - 1.0, 5.0);
    return std::clamp ((100.0 * z + 1.0) * p - 35.0 * z, 0.0, 1.0);
}

double partialDesignLevel (double sourceLevel, double mixerLevel) noexcept
{
    // Makes a closed level truly silent: by the formula alone, source 0 with the mixer at unity
    // would still pass at -70 dB.
    if (!(sourceLevel > 1.0e-6) || !(mixerLevel > 1.0e-6))
        return 0.0;
    const double c1 = std::expm1 (-1.5 * sourceLevel) / std::expm1 (-1.5);
    const double c2 = std::expm1 (-2.0 * mixerLevel) / std::expm1 (-2.0);
    return std::pow (10.0, (70.0 * c1 - 140.0 + 82.0 * c2) / 20.0);
}

void equalPowerPanWeights (double pan, float& mid, float& side) noexcept
{
    // (sin a + cos a) / sqrt 2 = cos (J pi / 4) and (cos a - sin a) / sqrt 2
    // = -sin (J pi / 4): the same weights, exact at the centre.
    const double b = std::clamp (pan, -1.0, 1.0) * quarterPi;
    // The squares of the two weights sum to 1 at any pan.
    mid = static_cast<float> (std::cos (b));
    side = static_cast<float> (-std::sin (b));
}

uint32_t partialHash (uint32_t x) noexcept
{
    return hashUnit (x, 0u);
}

double partialRandomOffset (int n) noexcept
{
    // Dropping the low 8 bits leaves at most 2^24 - 1, so the result stays below 1.
    return static_cast<double> (partialHash (static_cast<uint32_t> (n) * partialSpread) >> 8) * (1.0 / 16777216.0);
}

double partialModulatorWave (double x, int wave, bool cleanEdges, double g) noexcept
{
    switch (static_cast<ModulatorWave> (wave))
    {
        case ModulatorWave::triangle:
            return 1.0 - 4.0 * std::abs (x - 0.5);
        case ModulatorWave::risingSaw:
            return 2.0 * x - 1.0 - (cleanEdges ? edgeCorrection (x, g) : 0.0);
        case ModulatorWave::fallingSaw:
            return 1.0 - 2.0 * x + (cleanEdges ? edgeCorrection (x, g) : 0.0);
        case ModulatorWave::square:
        {
            double v = x < 0.5 ? 1.0 : -1.0;
            if (cleanEdges)
            {
                // The square also steps at 0.5, in the opposite direction, so the same correction
                // is taken half a cycle on and subtracted.
                double shifted = x + 0.5;
                shifted -= std::floor (shifted);
                v += edgeCorrection (x, g) - edgeCorrection (shifted, g);
            }
            return v;
        }
        case ModulatorWave::sine:
        default:
            return lookupSine (x);
    }
}

} // namespace velmor
