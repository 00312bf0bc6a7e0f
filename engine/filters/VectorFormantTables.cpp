#include "engine/filters/VectorFormantTables.h"

#include <cmath>
#include <numbers>

// The formant table is measured at a few entries only; every other entry
// follows from a vowel chart by fixed rules:
//
// - Vowel points 0..8 walk through nine vowel colours, close front to close
//   back and on to a bright close vowel (i, I, e, E, a, O, o, u, y). The chart
//   gives each vowel's five formant frequencies and decay rates for the
//   largest body (structure 0) at the widest bandwidths (resonance 0).
// - Structure points 0..2 shrink the body: every frequency and decay rate
//   (bandwidths follow the frequencies) is scaled by 1, 1.17 and 1.37.
// - Resonance points 0..3 narrow the formants: their decay rates are scaled
//   by 1, 0.62, 0.4 and 0.25; the broad resonators below keep theirs.
// - Slots 0..4 hold the formants F1..F5, each a resonant pair whose peak gain
//   is set by its amplitude (|A| = gain x decay / 48000) and whose phase
//   leans by 0.8 x decay / (2 pi f); F1 to F3 peak near unity, F4 and F5 lower.
//   Slot 5 is a weak broad band between F1 and F2, slot 6 the broad body
//   resonance between F2 and F3, slot 7 a weak presence band between F4 and
//   F5, slot 8 a real pole that tilts the spectrum; slots 9..15 are empty.
// - The impulse is the measured one of point (0, 0, 0): its first eight taps
//   as measured, its last lobe the difference of two Gaussian pulses fitted to
//   them. Other points scale it by the vowel's body level and by 1 - 0.12 r,
//   and read it faster by the structure's scale (a smaller body rings shorter).
// - The measured entries below replace what the rules give at their places
//   (the chart is built from them, so the rules land within rounding).

namespace velmor
{
namespace
{

constexpr int formantCount = 5;
constexpr int lowBandSlot = 5;
constexpr int bodySlot = 6;
constexpr int presenceSlot = 7;
constexpr int tiltSlot = 8;

constexpr std::array<double, formantStructurePoints> structureScale{ 1.0, 1.17, 1.37 };
constexpr std::array<double, formantResonancePoints> resonanceNarrowing{ 1.0, 0.62, 0.4, 0.25 };
constexpr std::array<double, formantCount> formantPeakGain{ 1.035, 1.016, 1.008, 0.42, 0.26 };
constexpr double phaseLean = 0.8;
constexpr double impulseResonanceFade = 0.12; // the impulse's level falls by this share per resonance point

// The broad bands of slots 5 and 7: bandwidth (Hz) and peak gain.
constexpr double lowBandWidthHz = 350.0;
constexpr double lowBandPeak = 0.1;
constexpr double presenceWidthHz = 900.0;
constexpr double presencePeak = 0.08;

struct VowelChartRow
{
    std::array<double, formantCount> frequencyHz;
    std::array<double, formantCount> decayPerSecond;
    double bodyLevel; ///< level of the impulse
};

// Measured entries of point (0, 0, 0), (4, 1, 2) and (8, 2, 3).
constexpr FormantResonatorEntry measuredI1{ 263.238633747, 375.669991721, 0.00792626388648, 0.00190831857891, 2.0 };
constexpr FormantResonatorEntry measuredI2{ 2297.92036468, 617.520459117, 0.0130914299454, 0.000415525401916, 2.0 };
constexpr FormantResonatorEntry measuredI3{ 2997.8986533, 733.212371984, 0.0153347699786, 0.000399823889729, 2.0 };
constexpr FormantResonatorEntry measuredBody{ 2587.33389884, 6753.73269849, -0.0179246879803, -0.015622689318, 2.0 };
constexpr FormantResonatorEntry measuredTilt{ 0.0, 2636.58335345, -0.00872868262387, 0.0, 1.0 };
constexpr FormantResonatorEntry measuredA1{ 837.670572214, 169.569980866, 0.00361511742004, 0.000133839928514, 2.0 };
constexpr FormantResonatorEntry measuredY3{ 4799.8587202, 250.560358128, 0.00528843879843, 2.71791607923e-05, 2.0 };

constexpr std::array<double, 8> measuredImpulseStart{ -0.0385838287394,  -0.0474688879097, -0.0492548154062,
                                                      -0.044252055193,   -0.0338842513065, -0.0203169346213,
                                                      -0.00629295348858, 0.000866962143346 };

// The last lobe of the measured impulse: a negative pulse and a later, wider positive one.
constexpr double leadPulseLevel = 0.0597;
constexpr double leadPulseCentre = 2.02;
constexpr double leadPulseWidth = 3.86;
constexpr double lagPulseLevel = 0.0135;
constexpr double lagPulseCentre = 5.6;
constexpr double lagPulseWidth = 7.0;

const std::array<VowelChartRow, formantVowelPoints> vowelChart{ {
    { { measuredI1.frequencyHz, measuredI2.frequencyHz, measuredI3.frequencyHz, 3400.0, 3950.0 },
      { measuredI1.decayPerSecond, measuredI2.decayPerSecond, measuredI3.decayPerSecond, 880.0, 1100.0 },
      1.0 },
    { { 390.0, 1990.0, 2550.0, 3450.0, 3980.0 }, { 340.0, 560.0, 700.0, 880.0, 1100.0 }, 1.05 },
    { { 480.0, 2020.0, 2620.0, 3500.0, 4051.0 }, { 330.0, 520.0, 690.0, 900.0, 1150.0 }, 1.1 },
    { { 560.0, 1800.0, 2560.0, 3450.0, 3980.0 }, { 340.0, 480.0, 680.0, 880.0, 1100.0 }, 1.15 },
    { { measuredA1.frequencyHz / structureScale[1], 1220.0, 2600.0, 3400.0, 3900.0 },
      { measuredA1.decayPerSecond / (structureScale[1] * resonanceNarrowing[2]), 420.0, 640.0, 860.0, 1080.0 },
      1.2 },
    { { 600.0, 950.0, 2550.0, 3350.0, 3850.0 }, { 330.0, 380.0, 620.0, 850.0, 1050.0 }, 1.15 },
    { { 480.0, 820.0, 2500.0, 3300.0, 3800.0 }, { 320.0, 360.0, 600.0, 840.0, 1040.0 }, 1.1 },
    { { 320.0, 800.0, 2300.0, 3250.0, 3750.0 }, { 302.8, 350.0, 580.0, 830.0, 1030.0 }, 1.0 },
    { { 300.0, 1750.0, measuredY3.frequencyHz / structureScale[2], 3800.0, 4051.0 },
      { 330.0, 520.0, measuredY3.decayPerSecond / (structureScale[2] * resonanceNarrowing[3]), 900.0, 1150.0 },
      0.95 },
} };

/** A resonant pair of the given peak gain: |A| = peak x decay / 48000, its
    phase leaning with the bandwidth. */
FormantResonatorEntry resonantPair (double frequencyHz, double decay, double peak, double lean) noexcept
{
    const double amplitude = peak * decay / formantTableRateHz;
    const double phase = lean * decay / (2.0 * std::numbers::pi * frequencyHz);
    return { frequencyHz, decay, amplitude * std::cos (phase), amplitude * std::sin (phase), 2.0 };
}

FormantResonators resonatorsAt (int vowel, int structure, int resonance) noexcept
{
    const auto& chart = vowelChart[static_cast<std::size_t> (vowel)];
    const double scale = structureScale[static_cast<std::size_t> (structure)];
    const double narrowing = resonanceNarrowing[static_cast<std::size_t> (resonance)];
    const auto& f = chart.frequencyHz;

    FormantResonators slots{};
    for (std::size_t i = 0; i < formantCount; ++i)
        slots[i] =
            resonantPair (f[i] * scale, chart.decayPerSecond[i] * scale * narrowing, formantPeakGain[i], phaseLean);

    const double lowBandDecay = std::numbers::pi * lowBandWidthHz * scale;
    slots[lowBandSlot] = resonantPair (std::sqrt (f[0] * f[1]) * scale, lowBandDecay, lowBandPeak, 0.0);

    // The body sits where it was measured relative to F2 and F3; its level and
    // bandwidth scale with the body's size.
    const double bodyRatio = measuredBody.frequencyHz / std::sqrt (measuredI2.frequencyHz * measuredI3.frequencyHz);
    slots[bodySlot] = { bodyRatio * std::sqrt (f[1] * f[2]) * scale,
                        measuredBody.decayPerSecond * scale,
                        measuredBody.cosineAmplitude * scale,
                        measuredBody.sineAmplitude * scale,
                        2.0 };

    const double presenceDecay = std::numbers::pi * presenceWidthHz * scale;
    slots[presenceSlot] = resonantPair (std::sqrt (f[3] * f[4]) * scale, presenceDecay, presencePeak, 0.0);

    slots[tiltSlot] = { 0.0, measuredTilt.decayPerSecond * scale, measuredTilt.cosineAmplitude * scale, 0.0, 1.0 };
    return slots; // slots 9..15 stay empty
}

/** The measured impulse of point (0, 0, 0). */
FormantImpulse measuredImpulse() noexcept
{
    FormantImpulse taps{};
    for (std::size_t n = 0; n < taps.size(); ++n)
    {
        if (n < measuredImpulseStart.size())
        {
            taps[n] = measuredImpulseStart[n];
            continue;
        }
        const double t = static_cast<double> (n);
        const double lead = (t - leadPulseCentre) / leadPulseWidth;
        const double lag = (t - lagPulseCentre) / lagPulseWidth;
        taps[n] = -leadPulseLevel * std::exp (-lead * lead) + lagPulseLevel * std::exp (-lag * lag);
    }
    return taps;
}

/** The measured impulse read at time t (in taps), linearly interpolated; 0 past its end. */
double impulseAt (const FormantImpulse& taps, double t) noexcept
{
    const auto j = static_cast<std::size_t> (t);
    if (j >= taps.size())
        return 0.0;
    const double next = j + 1 < taps.size() ? taps[j + 1] : 0.0;
    return taps[j] + (next - taps[j]) * (t - static_cast<double> (j));
}

FormantImpulse impulseAt (const FormantImpulse& measured, int vowel, int structure, int resonance) noexcept
{
    const double level = vowelChart[static_cast<std::size_t> (vowel)].bodyLevel *
                         (1.0 - impulseResonanceFade * static_cast<double> (resonance));
    const double pace = structureScale[static_cast<std::size_t> (structure)];
    FormantImpulse taps{};
    for (std::size_t n = 0; n < taps.size(); ++n)
        taps[n] = level * impulseAt (measured, static_cast<double> (n) * pace);
    return taps;
}

} // namespace

VectorFormantTables generateVectorFormantTables()
{
    VectorFormantTables tables{};
    const auto measured = measuredImpulse();
    for (int m = 0; m < formantVowelPoints; ++m)
        for (int s = 0; s < formantStructurePoints; ++s)
            for (int r = 0; r < formantResonancePoints; ++r)
            {
                const auto point = static_cast<std::size_t> (formantTablePoint (m, s, r));
                tables.impulses[point] = impulseAt (measured, m, s, r);
                tables.resonators[point] = resonatorsAt (m, s, r);
            }

    auto& first = tables.resonators[static_cast<std::size_t> (formantTablePoint (0, 0, 0))];
    first[0] = measuredI1;
    first[1] = measuredI2;
    first[2] = measuredI3;
    first[bodySlot] = measuredBody;
    first[tiltSlot] = measuredTilt;
    tables.resonators[static_cast<std::size_t> (formantTablePoint (4, 1, 2))][0] = measuredA1;
    tables.resonators[static_cast<std::size_t> (formantTablePoint (8, 2, 3))][2] = measuredY3;
    return tables;
}

const VectorFormantTables& vectorFormantTables()
{
    static const VectorFormantTables tables = generateVectorFormantTables();
    return tables;
}

} // namespace velmor
