#pragma once

#include <array>
#include <functional>
#include <vector>

/* Band-limited single-cycle frames for the factory table generator. A frame is
   described either by its harmonic spectrum or by a wave shape drawn at a high
   resolution; both end as 2048 samples holding harmonics 1..highestHarmonic
   only, so the tables themselves carry no aliasing. Build tool only. */

namespace velmor::factoryContent
{

inline constexpr int frameLength = 2048;
inline constexpr int framesPerTable = 64;
inline constexpr int highestHarmonic = 1000;

/** Amplitude and phase (radians, added to a sine) of harmonics 0..highestHarmonic; index 0 is unused. */
struct Spectrum
{
    std::array<double, highestHarmonic + 1> amplitude{};
    std::array<double, highestHarmonic + 1> phase{};
};

/** A wave shape: the value at cycle position p in [0, 1) of the frame at morph position t in [0, 1]. */
using WaveShape = std::function<double (double t, double p)>;

/** A spectral design: fills the spectrum of the frame at morph position t. */
using SpectralShape = std::function<void (double t, Spectrum& spectrum)>;

/** One frame from a spectrum: the sum of the harmonics' sines. */
std::vector<double> frameFromSpectrum (const Spectrum& spectrum);

/** One frame from a wave shape: drawn at 16 times the frame resolution, then
    cut to harmonics 1..highestHarmonic (the mean removed). */
std::vector<double> frameFromShape (const WaveShape& shape, double t);

/** The 64 frames of a table, frame f at morph position f / 63, one after the
    other, scaled together so that the loudest sample of the table is 0.95. */
std::vector<float> renderTable (const std::function<std::vector<double> (double t)>& frameAt);

} // namespace velmor::factoryContent
