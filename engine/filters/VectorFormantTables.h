#pragma once

#include <array>

namespace velmor
{

/** The formant table of the Vector Formants kernel, by vowel point m (0..8),
    structure point s (0..2) and resonance point r (0..3): per point a short
    impulse (24 taps at 48 kHz) and sixteen damped resonators.

    A resonator entry is its frequency (Hz), decay rate (per second), cosine
    and sine amplitudes I and J and weight K: 2 for a resonant pair, 1 for a
    single real pole (frequency 0), 0 for an empty slot (I = J = 0, frequency
    0, decay 14000).

    The table is generated once, deterministically, from a vowel chart and a
    few measured entries (see VectorFormantTables.cpp); `vectorFormantTables`
    builds it on first use, which `FilterUnit::prepare` triggers, so that the
    audio thread only reads. */
inline constexpr int formantVowelPoints = 9;
inline constexpr int formantStructurePoints = 3;
inline constexpr int formantResonancePoints = 4;
inline constexpr int formantTablePoints = formantVowelPoints * formantStructurePoints * formantResonancePoints;
inline constexpr int formantImpulseTaps = 24;
inline constexpr int formantResonatorSlots = 16;
inline constexpr double formantTableRateHz = 48000.0;
inline constexpr double emptyFormantDecay = 14000.0;

struct FormantResonatorEntry
{
    double frequencyHz = 0.0;
    double decayPerSecond = emptyFormantDecay;
    double cosineAmplitude = 0.0; ///< I
    double sineAmplitude = 0.0;   ///< J
    double weight = 0.0;          ///< K
};

using FormantImpulse = std::array<double, formantImpulseTaps>;
using FormantResonators = std::array<FormantResonatorEntry, formantResonatorSlots>;

struct VectorFormantTables
{
    std::array<FormantImpulse, formantTablePoints> impulses;
    std::array<FormantResonators, formantTablePoints> resonators;
};

/** The row of a table point: vowel first, then structure, then resonance. */
constexpr int formantTablePoint (int vowel, int structure, int resonance) noexcept
{
    return (vowel * formantStructurePoints + structure) * formantResonancePoints + resonance;
}

/** The generated table (a function-local static, built on the first call). */
const VectorFormantTables& vectorFormantTables();

/** Generates the table; `vectorFormantTables` keeps one copy of the result. */
VectorFormantTables generateVectorFormantTables();

} // namespace velmor
