#pragma once

#include <array>

namespace velmor
{

/** The vowel model of "Vocal Bands": a grid of 9 vowel positions x 3
    structure points x 4 resonance points (resonance 0, 0.3, 0.6, 0.9). Per
    grid point a body impulse response of 24 samples at 48 kHz and five
    formants, each (frequency Hz, damping 1/s, cosine amplitude, sine
    amplitude): damping is the pole's decay rate, so the pole radius is
    exp(-damping / fs).

    The tables are generated once, deterministically (generateVocalBandsTables
    explains the laws); vocalBandsTables keeps one copy, built on first use,
    which VocalBands::prepare triggers so that the audio thread only reads. */
namespace vocalBands
{
inline constexpr int kPositions = 9;
inline constexpr int kStructures = 3;
inline constexpr int kResonances = 4;
inline constexpr int kGridPoints = kPositions * kStructures * kResonances;
inline constexpr int kBodyTaps = 24;
inline constexpr int kFormants = 5;
inline constexpr int kFormantColumns = 4; ///< frequency, damping, cosine amplitude, sine amplitude
inline constexpr double kTableRateHz = 48000.0;

/** The row of a grid point: position first, then structure, then resonance. */
constexpr int gridPoint (int position, int structure, int resonance) noexcept
{
    return position * kStructures * kResonances + structure * kResonances + resonance;
}

struct Tables
{
    std::array<std::array<float, kBodyTaps>, kGridPoints> body{};
    std::array<std::array<std::array<float, kFormantColumns>, kFormants>, kGridPoints> formants{};
};

/** The generated tables (a function-local static, built on the first call). */
const Tables& tables();

/** Generates the tables; `tables` keeps one copy of the result. */
Tables generate();
} // namespace vocalBands

} // namespace velmor
