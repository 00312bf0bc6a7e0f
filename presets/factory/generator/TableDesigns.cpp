#include "TableDesigns.h"

#include "TableSynthesis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace velmor::factoryContent
{

namespace
{

constexpr double twoPi = 2.0 * std::numbers::pi;

/** Formants are placed as if the table's fundamental were A2. */
constexpr double formantReferenceHz = 110.0;

double lerp (double a, double b, double x)
{
    return a + (b - a) * x;
}

double bell (double x, double centre, double width)
{
    const auto d = (x - centre) / width;
    return std::exp (-d * d);
}

double fraction (double x)
{
    return x - std::floor (x);
}

/** A phase in [0, 2 pi) that depends only on the harmonic and a seed, so that
    dense spectra do not pile up into one tall peak. */
double scatteredPhase (int harmonic, uint32_t seed)
{
    auto h = (uint32_t) harmonic * 0x9E3779B1u ^ seed * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return twoPi * (double) (h & 0xFFFFu) / 65536.0;
}

std::function<std::vector<double> (double)> spectral (SpectralShape shape)
{
    return [shape] (double t)
    {
        Spectrum spectrum;
        shape (t, spectrum);
        return frameFromSpectrum (spectrum);
    };
}

std::function<std::vector<double> (double)> shaped (WaveShape shape)
{
    return [shape] (double t) { return frameFromShape (shape, t); };
}

double pulse (double p, double duty)
{
    return fraction (p) < duty ? 1.0 : -1.0;
}

/** A wave folder: a ramp through it comes out as a triangle. */
double fold (double x)
{
    return std::asin (std::sin (std::numbers::pi * 0.5 * x)) * 2.0 / std::numbers::pi;
}

double triangle (double p)
{
    const auto q = fraction (p);
    return q < 0.5 ? 4.0 * q - 1.0 : 3.0 - 4.0 * q;
}

//==============================================================================
// Vowels as three formants (centre and width in Hz).

struct Vowel
{
    std::array<double, 3> centreHz;
    std::array<double, 3> widthHz;
};

constexpr Vowel vowelA{ { 730.0, 1090.0, 2440.0 }, { 160.0, 180.0, 260.0 } };
constexpr Vowel vowelE{ { 530.0, 1840.0, 2480.0 }, { 140.0, 200.0, 260.0 } };
constexpr Vowel vowelI{ { 270.0, 2290.0, 3010.0 }, { 120.0, 220.0, 300.0 } };
constexpr Vowel vowelO{ { 570.0, 840.0, 2410.0 }, { 140.0, 160.0, 260.0 } };
constexpr Vowel vowelU{ { 300.0, 870.0, 2240.0 }, { 120.0, 160.0, 240.0 } };

/** The vowel at t along a path of vowels, each pair blended smoothly. */
template <size_t count>
Vowel vowelAlong (const std::array<Vowel, count>& path, double t)
{
    const auto position = std::clamp (t, 0.0, 1.0) * (double) (count - 1);
    const auto index = std::min ((size_t) position, count - 2);
    const auto x = position - (double) index;
    const auto blend = x * x * (3.0 - 2.0 * x);

    Vowel v{};
    for (size_t k = 0; k < 3; ++k)
    {
        v.centreHz[k] = lerp (path[index].centreHz[k], path[index + 1].centreHz[k], blend);
        v.widthHz[k] = lerp (path[index].widthHz[k], path[index + 1].widthHz[k], blend);
    }
    return v;
}

double formantGain (const Vowel& vowel, int harmonic)
{
    constexpr std::array<double, 3> formantLevels{ 1.0, 0.7, 0.35 };
    const auto hz = formantReferenceHz * harmonic;
    double gain = 0.0;
    for (size_t k = 0; k < 3; ++k)
        gain += formantLevels[k] * bell (hz, vowel.centreHz[k], vowel.widthHz[k]);
    return gain;
}

//==============================================================================
// The collection.

void amberBloom (double t, Spectrum& s)
{
    // A warm, almost triangular tone whose harmonics bloom open into a bright saw.
    const auto slope = 2.0 - t;
    const auto cutoff = 4.0 + 90.0 * std::pow (t, 1.6);
    for (int n = 1; n <= highestHarmonic; ++n)
    {
        const auto even = n % 2 == 0 ? 1.0 - 0.3 * t : 1.0;
        s.amplitude[(size_t) n] = std::pow (n, -slope) / (1.0 + std::pow (n / cutoff, 4.0)) * even;
    }
}

double circuitRibbon (double t, double p)
{
    // Pulse width from a square down to a thin 6 % pulse.
    return pulse (p, 0.5 - 0.44 * t);
}

void cobaltWeave (double t, Spectrum& s)
{
    // Odd and even harmonics weave in and out while their phases drift apart.
    const auto evenLevel = 0.5 - 0.5 * std::cos (twoPi * 0.75 * t);
    const auto cutoff = 24.0 + 220.0 * t;
    for (int n = 1; n <= highestHarmonic; ++n)
    {
        const auto level = n % 2 == 1 ? 1.0 : evenLevel;
        s.amplitude[(size_t) n] = level / n / (1.0 + std::pow (n / cutoff, 3.0));
        s.phase[(size_t) n] = (n - 1) * 0.35 * std::sin (std::numbers::pi * t);
    }
}

void darkLens (double t, Spectrum& s)
{
    // A dark low-passed saw whose resonant peak is focused upwards.
    const auto centre = 2.0 + 30.0 * std::pow (t, 1.3);
    for (int n = 1; n <= highestHarmonic; ++n)
    {
        const auto body = 1.0 / n / (1.0 + std::pow (n / centre, 6.0));
        const auto peak = 0.9 * bell (n, centre, 0.6 + 0.08 * centre) / std::sqrt (n);
        s.amplitude[(size_t) n] = body + peak;
    }
}

void driftReed (double t, Spectrum& s)
{
    // A reed: odd harmonics over weak even ones, a formant drifting up.
    const auto formant = 3.0 + 12.0 * t;
    for (int n = 1; n <= highestHarmonic; ++n)
    {
        const auto source = n % 2 == 1 ? std::pow (n, -0.9) : 0.06 / n;
        const auto shape = 0.35 + bell (n, formant, 2.0 + 0.2 * formant);
        s.amplitude[(size_t) n] = source * shape / (1.0 + std::pow (n / 50.0, 4.0));
        s.phase[(size_t) n] = n * 0.2 * t;
    }
}

void haloShards (double t, Spectrum& s)
{
    // A round tone with shards of high harmonics passing from one set of primes to a higher one.
    constexpr std::array lowShards{ 7, 11, 13, 17 };
    constexpr std::array highShards{ 19, 23, 29, 31, 37 };
    s.amplitude[1] = 1.0;
    s.amplitude[2] = 0.3;
    for (const auto n : lowShards)
        s.amplitude[(size_t) n] += 0.45 * (1.0 - t);
    for (const auto n : highShards)
        s.amplitude[(size_t) n] += 0.45 * t;
    for (int n = 3; n <= 80; ++n)
        s.amplitude[(size_t) n] += 0.08 * t * bell (n, 25.0, 7.0);
    for (int n = 1; n <= highestHarmonic; ++n)
        s.phase[(size_t) n] = scatteredPhase (n, 6);
}

double iceTeeth (double t, double p)
{
    // A saw hard-synced to the cycle, its own rate rising from 1 to 7 times the cycle.
    const auto ratio = 1.0 + 6.0 * std::pow (t, 1.2);
    return 2.0 * fraction (p * ratio) - 1.0;
}

void loomVoices (double t, Spectrum& s)
{
    // A choir on one breath: "a", "o", "u", "e", "i".
    static constexpr std::array path{ vowelA, vowelO, vowelU, vowelE, vowelI };
    const auto vowel = vowelAlong (path, t);
    for (int n = 1; n <= highestHarmonic; ++n)
        s.amplitude[(size_t) n] = std::pow (n, -0.7) * (0.03 + 1.6 * formantGain (vowel, n));
    s.amplitude[1] += 0.6;
}

void lunarChimes (double t, Spectrum& s)
{
    // Chime partials on the triangular numbers, their weight moving upwards;
    // a second set of partials rings in.
    constexpr std::array chimes{ 1, 3, 6, 10, 15, 21, 28, 36 };
    constexpr std::array late{ 2, 5, 11, 23 };
    for (size_t k = 0; k < chimes.size(); ++k)
        s.amplitude[(size_t) chimes[k]] = std::exp (-(double) k * (1.3 - t));
    for (const auto n : late)
        s.amplitude[(size_t) n] += 0.35 * t;
    s.amplitude[1] = 1.0;
    for (int n = 1; n <= highestHarmonic; ++n)
        s.phase[(size_t) n] = scatteredPhase (n, 9);
}

double magnetWidth (double t, double p)
{
    // A sine driven into saturation until it is nearly square, with a little
    // asymmetry adding even harmonics.
    const auto drive = 0.6 + 11.0 * std::pow (t, 1.5);
    const auto x = std::sin (twoPi * p) + 0.3 * t * std::sin (2.0 * twoPi * p);
    return std::tanh (drive * x) / std::tanh (drive);
}

void mirageNotch (double t, Spectrum& s)
{
    // A saw with a deep notch, and its octave echo, sweeping through the spectrum.
    const auto centre = 1.0 + 5.5 * t;
    for (int n = 1; n <= highestHarmonic; ++n)
    {
        const auto octave = std::log2 ((double) n);
        const auto notch = 1.0 - 0.95 * bell (octave, centre, 0.18) - 0.7 * bell (octave, centre + 1.0, 0.14);
        s.amplitude[(size_t) n] = std::max (0.0, notch) / n;
    }
    s.amplitude[1] = std::max (s.amplitude[1], 0.4);
}

void nocturneAir (double t, Spectrum& s)
{
    // A soft, nearly pure tone that gathers a breathy layer of air.
    s.amplitude[1] = 1.0;
    s.amplitude[2] = 0.18;
    s.amplitude[3] = 0.07 + 0.1 * t;
    s.amplitude[4] = 0.04;
    for (int n = 5; n <= 14; ++n)
        s.amplitude[(size_t) n] += 0.12 * t * bell (n, 7.0, 2.0);
    for (int n = 12; n <= 300; ++n)
        s.amplitude[(size_t) n] += 0.035 * std::pow (t, 1.3) * std::exp (-(n - 12) / 120.0);
    for (int n = 1; n <= highestHarmonic; ++n)
        s.phase[(size_t) n] = n >= 12 ? scatteredPhase (n, 12) : 0.0;
}

double orbitBreath (double t, double p)
{
    // Phase distortion: a cosine whose first half-cycle is squeezed ever
    // shorter, turning it into a saw-like resonant sweep.
    const auto knee = 0.45 - 0.42 * t;
    const auto warped = p < knee ? 0.5 * p / knee : 0.5 + 0.5 * (p - knee) / (1.0 - knee);
    return -std::cos (twoPi * warped);
}

void prismBow (double t, Spectrum& s)
{
    // A bowed saw lit by one octave band at a time, from the lowest to the highest.
    const auto band = 0.5 + 5.5 * t;
    for (int n = 1; n <= highestHarmonic; ++n)
    {
        const auto lit = 0.35 + 1.6 * bell (std::log2 ((double) n), band, 0.45);
        s.amplitude[(size_t) n] = lit * std::pow (n, -1.1);
    }
}

void ribbonVowels (double t, Spectrum& s)
{
    // A narrow pulse speaking "i", "e", "a", "o", "u".
    static constexpr std::array path{ vowelI, vowelE, vowelA, vowelO, vowelU };
    const auto vowel = vowelAlong (path, t);
    for (int n = 1; n <= highestHarmonic; ++n)
    {
        const auto source = std::abs (std::sin (std::numbers::pi * n * 0.3)) / n + 0.2 / n;
        s.amplitude[(size_t) n] = source * (0.15 + 2.5 * formantGain (vowel, n));
    }
    s.amplitude[1] = std::max (s.amplitude[1], 0.5);
}

double sandLoom (double t, double p)
{
    // A sine folded back on itself more and more often, slightly off centre.
    const auto gain = 1.0 + 5.0 * t;
    return std::sin (std::numbers::pi * 0.5 * gain * (std::sin (twoPi * p) + 0.15 * t));
}

double solarAlloy (double t, double p)
{
    // Two-operator FM at a 2:1 ratio, the index rising from 0 to 6.
    const auto index = 6.0 * std::pow (t, 1.3);
    return std::sin (twoPi * p + index * std::sin (2.0 * twoPi * p));
}

void tidalComb (double t, Spectrum& s)
{
    // A saw through a comb whose teeth spread apart.
    const auto spacing = 2.0 + 6.0 * t;
    for (int n = 1; n <= highestHarmonic; ++n)
    {
        const auto c = std::cos (std::numbers::pi * (n - 1) / spacing);
        s.amplitude[(size_t) n] = (0.15 + 0.85 * c * c) / n;
    }
}

double vaporWound (double t, double p)
{
    // A triangle leaning over into a saw, with a slow ring on its third harmonic.
    const auto skew = 0.5 + 0.49 * t;
    const auto q = fraction (p);
    const auto leaning = q < skew ? -1.0 + 2.0 * q / skew : 1.0 - 2.0 * (q - skew) / (1.0 - skew);
    return leaning * (1.0 + 0.25 * t * std::sin (3.0 * twoPi * p));
}

double vesperAlloy (double t, double p)
{
    // FM at 3:1 with a 5:1 operator feeding the modulator: bright metal.
    const auto index = 0.3 + 3.5 * t;
    const auto modulator = std::sin (3.0 * twoPi * p + 0.5 * index * std::sin (5.0 * twoPi * p));
    return std::sin (twoPi * p + index * modulator);
}

//==============================================================================
// The starter tables.

void velvetPrism (double t, Spectrum& s)
{
    // Soft odd harmonics over quiet even ones, opening into a full bright spectrum.
    const auto cutoff = 3.0 + 60.0 * t * t;
    for (int n = 1; n <= highestHarmonic; ++n)
    {
        const auto level = n % 2 == 1 ? 1.0 : 0.25 + 0.6 * t;
        s.amplitude[(size_t) n] = level * std::pow (n, -0.8) * std::exp (-(n - 1) / cutoff);
    }
}

void hollowGlass (double t, Spectrum& s)
{
    // A rounded square that takes on glassy upper partials.
    constexpr std::array glass{ 9, 15, 21, 27, 33 };
    const auto cutoff = 3.0 + 40.0 * t;
    for (int n = 1; n <= highestHarmonic; n += 2)
        s.amplitude[(size_t) n] = 1.0 / n / (1.0 + std::pow (n / cutoff, 4.0));
    for (const auto n : glass)
        s.amplitude[(size_t) n] += 0.25 * t;
}

void pocketWood (double t, Spectrum& s)
{
    // The modes of a struck wooden bar, brightening as it is struck harder.
    s.amplitude[1] = 1.0;
    s.amplitude[2] = 0.1 * t;
    s.amplitude[3] = 0.05 + 0.15 * t;
    s.amplitude[4] = 0.45 - 0.2 * t;
    s.amplitude[9] = 0.2 + 0.2 * t;
    s.amplitude[16] = 0.1 * t * t;
    for (int n = 5; n <= 40; ++n)
        s.amplitude[(size_t) n] += 0.02 * t / n * 10.0 * bell (n, 12.0, 6.0);
}

void bellConstellation (double t, Spectrum& s)
{
    // Partials on the Fibonacci numbers, brightness wandering around the set.
    constexpr std::array stars{ 1, 2, 3, 5, 8, 13, 21, 34, 55 };
    for (size_t k = 0; k < stars.size(); ++k)
    {
        const auto turn = 0.5 + 0.5 * std::cos (twoPi * ((double) k / (double) stars.size() - t));
        s.amplitude[(size_t) stars[k]] = (0.15 + 0.85 * turn) / std::sqrt ((double) k + 1.0);
    }
    s.amplitude[1] = 1.0;
    for (int n = 1; n <= highestHarmonic; ++n)
        s.phase[(size_t) n] = scatteredPhase (n, 21);
}

double foldQuorrel (double t, double p)
{
    // A triangle pushed through a wave folder, harder and off centre.
    const auto gain = 1.0 + 4.0 * t;
    return fold (gain * triangle (p) + 0.1 * t);
}

double pulseAlloy (double t, double p)
{
    // Two pulses in one cycle: the first narrows, the second slides in after it.
    const auto first = pulse (p, 0.5 - 0.35 * t);
    const auto second = pulse (p + 0.25 * t, 0.2);
    return first + 0.6 * second;
}

void orbitalOrgan (double t, Spectrum& s)
{
    // Drawbar registrations, 16' to 1', blended from a mellow trio to full organ.
    constexpr std::array drawbarHarmonics{ 1, 2, 3, 4, 6, 8, 10, 12, 16 };
    constexpr std::array<std::array<double, 9>, 4> registrations{ {
        { 8, 8, 8, 0, 0, 0, 0, 0, 0 },
        { 8, 0, 6, 8, 0, 4, 0, 0, 0 },
        { 6, 8, 8, 6, 4, 4, 2, 2, 4 },
        { 4, 6, 8, 8, 6, 6, 6, 4, 8 },
    } };
    const auto position = t * 3.0;
    const auto index = std::min ((size_t) position, (size_t) 2);
    const auto x = position - (double) index;
    for (size_t k = 0; k < drawbarHarmonics.size(); ++k)
    {
        const auto level = lerp (registrations[index][k], registrations[index + 1][k], x) / 8.0;
        s.amplitude[(size_t) drawbarHarmonics[k]] = level;
    }
}

void vowelLattice (double t, Spectrum& s)
{
    // A saw through the five vowels in order.
    static constexpr std::array path{ vowelA, vowelE, vowelI, vowelO, vowelU };
    const auto vowel = vowelAlong (path, t);
    for (int n = 1; n <= highestHarmonic; ++n)
        s.amplitude[(size_t) n] = (0.05 + 1.8 * formantGain (vowel, n)) / n;
    s.amplitude[1] += 0.5;
}

} // namespace

const std::vector<TableDesign>& collectionDesigns()
{
    static const std::vector<TableDesign> designs{
        { "Amber Bloom", 0.9141f, spectral (amberBloom) },     { "Circuit Ribbon", 0.8592f, shaped (circuitRibbon) },
        { "Cobalt Weave", 0.8576f, spectral (cobaltWeave) },   { "Dark Lens", 0.8416f, spectral (darkLens) },
        { "Drift Reed", 0.8846f, spectral (driftReed) },       { "Halo Shards", 0.8388f, spectral (haloShards) },
        { "Ice Teeth", 0.8753f, shaped (iceTeeth) },           { "Loom Voices", 0.8258f, spectral (loomVoices) },
        { "Lunar Chimes", 0.9122f, spectral (lunarChimes) },   { "Magnet Width", 0.9787f, shaped (magnetWidth) },
        { "Mirage Notch", 0.8631f, spectral (mirageNotch) },   { "Nocturne Air", 0.9903f, spectral (nocturneAir) },
        { "Orbit Breath", 0.8421f, shaped (orbitBreath) },     { "Prism Bow", 0.8299f, spectral (prismBow) },
        { "Ribbon Vowels", 0.8166f, spectral (ribbonVowels) }, { "Sand Loom", 0.9863f, shaped (sandLoom) },
        { "Solar Alloy", 0.8501f, shaped (solarAlloy) },       { "Tidal Comb", 0.8496f, spectral (tidalComb) },
        { "Vapor Wound", 0.9070f, shaped (vaporWound) },       { "Vesper Alloy", 0.8624f, shaped (vesperAlloy) },
    };
    return designs;
}

const std::vector<TableDesign>& starterDesigns()
{
    static const std::vector<TableDesign> designs{
        { "Velvet Prism", 0.9312f, spectral (velvetPrism) },
        { "Hollow Glass", 0.8874f, spectral (hollowGlass) },
        { "Pocket Wood", 0.9045f, spectral (pocketWood) },
        { "Bell Constellation", 0.8521f, spectral (bellConstellation) },
        { "Fold Quorrel", 0.8967f, shaped (foldQuorrel) },
        { "Pulse Alloy", 0.9436f, shaped (pulseAlloy) },
        { "Orbital Organ", 0.9188f, spectral (orbitalOrgan) },
        { "Vowel Lattice", 0.8702f, spectral (vowelLattice) },
    };
    return designs;
}

} // namespace velmor::factoryContent
