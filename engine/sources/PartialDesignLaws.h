#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The laws that the Lumen harmonic source and the Overtone designer share
// when they design their partials from the 38 partial-structure controls.
// Stateless; any thread.

namespace velmor
{

/** Control k (1..38) of the partial-structure control table is element k - 1. */
namespace partialcontrol
{
inline constexpr size_t partials = 0;
inline constexpr size_t limit = 1;
inline constexpr size_t ratio = 2;
inline constexpr size_t tiltStart = 3;
inline constexpr size_t tilt = 4;
inline constexpr size_t parity = 5;
inline constexpr size_t shapeA = 6;
inline constexpr size_t shapeB = 7;
inline constexpr size_t shapeMorph = 8;
inline constexpr size_t shapeDepth = 9;
inline constexpr size_t section = 10;
inline constexpr size_t windowMode = 11;
inline constexpr size_t windowPosition = 12;
inline constexpr size_t windowSize = 13;
inline constexpr size_t windowGain = 14;
inline constexpr size_t clusterSize = 15;
inline constexpr size_t clusterDensity = 16;
inline constexpr size_t clusters = 17;
inline constexpr size_t randomDepth = 18;
inline constexpr size_t randomRate = 19;
inline constexpr size_t periodicDepth = 20;
inline constexpr size_t periods = 21;
inline constexpr size_t ratioFm = 22;
inline constexpr size_t modRatio = 23;
inline constexpr size_t sourceLevel = 24;
inline constexpr size_t windowFm = 25;
inline constexpr size_t clusterPosition = 26;
inline constexpr size_t modCoarse = 27;
inline constexpr size_t modFine = 28;
inline constexpr size_t oddPan = 29;
inline constexpr size_t evenPan = 30;
inline constexpr size_t imaging = 31;
inline constexpr size_t keyFollow = 32;
inline constexpr size_t mixerLevel = 33;
inline constexpr size_t modTuning = 34;
inline constexpr size_t modHz = 35;
inline constexpr size_t tuneOffset = 36;
inline constexpr size_t modWave = 37;
} // namespace partialcontrol

using PartialControls = std::array<float, 38>;

/** The fundamental's increment: the unit's increment times the key factor
    2^(((1 - KEY FOLLOW / 100)(60 - n) + TUNE OFFSET) / 12), n the note (60
    without one, a negative note). */
double partialFundamentalIncrement (const PartialControls& c, int note, double increment) noexcept;

/** The modulator's frequency in Hz by MOD TUNING (rounded): 1 the note
    (440 Hz at 69) moved by MOD COARSE and MOD FINE, or the fundamental so
    moved without a note; 2 MOD HZ; 3 MOD RATIO times the fundamental;
    otherwise the fundamental moved by MOD COARSE and MOD FINE. */
double partialModulatorHz (const PartialControls& c, int note, double fundamentalHz) noexcept;

/** The partials a design sounds: ceil(min(PARTIALS, LIMIT)) within 1..512
    (NaN gives 1). */
int partialDesignCount (float partials, float limit) noexcept;

/** The tilt exponent: sign(TILT) times {0, 0.644, 1.914, 5.055, 48} read
    linearly at 4 |TILT| (TILT -1 gives -48). */
double partialTiltPower (double tilt) noexcept;

/** The parity weight of partial n: even partials lose max(PARITY, 0), odd
    ones (the fundamental included) min(PARITY, 0). */
double partialParityWeight (int n, double parity) noexcept;

/** The spectral-profile gain at axis position y (partial octave less
    SECTION; 1 outside 0..1): profiles A and B morphed by MORPH (-1..1) and
    applied by DEPTH (up to 1 a blend toward the profile, above it a
    steepened contrast), clamped to 0..1. */
double partialProfileGain (double y, double shapeA, double shapeB, double morph, double depth) noexcept;

/** The source and mixer level laws together: 0 when either is at most
    1e-6, else 10^((70 c1 - 140 + 82 c2) / 20) (1 for 1 and the mixer's
    unity position 0.669951). */
double partialDesignLevel (double sourceLevel, double mixerLevel) noexcept;

/** The equal-power mid and side weights of a pan J in -1..1: mid
    (sin a + cos a) / sqrt 2, side (cos a - sin a) / sqrt 2 with
    a = (J + 1) pi / 4 (0 gives mid 1, -1 mid and side 0.7071). */
void equalPowerPanWeights (double pan, float& mid, float& side) noexcept;

/** lowbias32 of x (no salt). */
uint32_t partialHash (uint32_t x) noexcept;

/** The top 24 bits of partialHash(n 2654435769) over 2^24: partial n's
    constant random offset in [0, 1). */
double partialRandomOffset (int n) noexcept;

/** The modulator's waveform at phase x by MOD WAVE (rounded): 1 triangle,
    2 rising saw, 3 falling saw, 4 square, else sine. With clean edges the
    saw and square steps are smoothed over g = modulator increment. */
double partialModulatorWave (double x, int wave, bool cleanEdges, double g) noexcept;

/** True where RATIO FM and WINDOW FM are 0 and the deviation is finite:
    then a sample's ratio offset is 0 times a finite modulator value, a
    zero, and its window scale 0, whatever the modulator's phase (while it
    is finite: every wave is finite there). The offset's zero may carry
    either sign, which nothing reads: a partial's ratio (a sum with 1) is
    never -0, so the ratio plus the offset is the ratio, and the designs
    read the offset through a magnitude. The modulator's wave is then not
    needed, and +0 stands for the offset. */
inline bool modulationFree (const PartialControls& c, double deviation) noexcept
{
    return c[partialcontrol::ratioFm] == 0.0f && c[partialcontrol::windowFm] == 0.0f && std::isfinite (deviation);
}

/** std::remainder (x, 1.0): x less its nearest whole number (ties to the
    even one), a zero carrying the sign of x. For |x| < 1, where the
    partial engines' phase differences lie, without the library call: the
    subtractions are exact there. */
inline double nearestCycleOffset (double x) noexcept
{
    if (x > 0.5 && x < 1.0)
        return x - 1.0;
    if (x < -0.5 && x > -1.0)
        return x + 1.0;
    if (x >= -0.5 && x <= 0.5)
        return x;
    return std::remainder (x, 1.0);
}

} // namespace velmor
