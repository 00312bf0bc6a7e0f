#include "fx/algorithms/VocalBandsTables.h"

#include <cmath>
#include <numbers>

namespace velmor::vocalBands
{

namespace
{
/** Formant frequencies (Hz) of the nine vowel positions at structure 0 and
    resonance 0, from an open front vowel through the close front and
    rounded vowels to the close back vowel. */
constexpr std::array<std::array<double, kFormants>, kPositions> kVowelChart { {
    { 597.35, 1036.761, 2241.499, 2453.628, 2751.623 },
    { 520.0, 1320.0, 2350.0, 2600.0, 3050.0 },
    { 430.0, 1720.0, 2480.0, 2820.0, 3300.0 },
    { 330.0, 2050.0, 2720.0, 3100.0, 3550.0 },
    { 264.349, 1609.272, 2180.0, 2650.0, 3250.0 },
    { 300.0, 1450.0, 2250.0, 2700.0, 3200.0 },
    { 420.0, 890.0, 2350.0, 2650.0, 3050.0 },
    { 380.0, 730.0, 2300.0, 2600.0, 3000.0 },
    { 348.338, 596.08, 2250.0, 2550.0, 2950.0 },
} };

/** The open vowel's five formants at resonance 0 and at resonance point 3
    (resonance 0.9), measured: the anchors of the resonance law. */
struct FormantAnchor
{
    double frequency, damping, cosine, sine;
};
constexpr std::array<FormantAnchor, kFormants> kWideAnchors { {
    { 597.35, 364.804, 0.017, 0.002 },
    { 1036.761, 426.226, 0.02, 0.002 },
    { 2241.499, 660.599, 0.028, 0.004 },
    { 2453.628, 696.934, 0.029, -0.002 },
    { 2751.623, 786.857, 0.035, -0.001 },
} };
constexpr std::array<FormantAnchor, kFormants> kNarrowAnchors { {
    { 600.05, 128.712, 0.006, 0.0 },
    { 1039.34, 150.086, 0.007, 0.0 },
    { 2249.8, 232.31, 0.011, 0.0 },
    { 2450.22, 253.829, 0.012, 0.0 },
    { 2749.765, 275.368, 0.013, 0.0 },
} };

/** Structure lengthens (0) or shortens the tract: every frequency scales by these. */
constexpr std::array<double, kStructures> kStructureScale { 1.0, 1.14, 1.3 };

/** The body's first eight samples at the open vowel, structure 0, resonance 0. */
constexpr std::array<double, 8> kBodyOnset { -0.2593, -0.2443, -0.2106, -0.1619, -0.1037, -0.042, 0.0163, 0.0491 };

double roundTo (double x, double step) noexcept
{
    return std::round (x / step) * step;
}

/** The body of the open vowel at structure 0, resonance 0 over continuous
    time t (samples at 48 kHz): the measured onset, then a damped swing that
    continues it with its last value and slope and dies out by sample 23. */
double baseBody (double t) noexcept
{
    if (t < 0.0)
        return 0.0;
    const auto onsetEnd = static_cast<double> (kBodyOnset.size() - 1);
    if (t <= onsetEnd)
    {
        const auto i = static_cast<std::size_t> (t);
        const double f = t - static_cast<double> (i);
        const double next = i + 1 < kBodyOnset.size() ? kBodyOnset[i + 1] : kBodyOnset[i];
        return kBodyOnset[i] + (next - kBodyOnset[i]) * f;
    }
    const double u = t - onsetEnd;
    const double value = kBodyOnset.back();
    const double slope = kBodyOnset.back() - kBodyOnset[kBodyOnset.size() - 2];
    const double omega = std::numbers::pi / 9.0;
    const double window = u >= 16.0 ? 0.0 : 0.5 * (1.0 + std::cos (std::numbers::pi * u / 16.0));
    return (value * std::cos (omega * u) + slope / omega * std::sin (omega * u)) * std::exp (-u / 7.0) * window;
}

/** Resonance point m (0..3) as the fraction of the way from the wide to the narrow anchors. */
double resonanceFraction (int m) noexcept
{
    return static_cast<double> (m) / static_cast<double> (kResonances - 1);
}

FormantAnchor formantAt (int position, int structure, int m, int k) noexcept
{
    const auto& wide = kWideAnchors[static_cast<std::size_t> (k)];
    const auto& narrow = kNarrowAnchors[static_cast<std::size_t> (k)];
    const double x = resonanceFraction (m);

    // Frequency: the chart value, drawn towards the narrow anchor's pull as
    // the band narrows, scaled by the structure.
    const double chart = kVowelChart[static_cast<std::size_t> (position)][static_cast<std::size_t> (k)];
    const double pull = std::pow (narrow.frequency / wide.frequency, x);
    const double frequency = chart * pull * kStructureScale[static_cast<std::size_t> (structure)];

    // Damping: geometric between the anchors, growing with the square root
    // of the frequency ratio to the open vowel's formant (wider bands higher up).
    const double dampingRatio = std::sqrt (chart * kStructureScale[static_cast<std::size_t> (structure)] / wide.frequency);
    const double damping = wide.damping * std::pow (narrow.damping / wide.damping, x) * dampingRatio;

    // Amplitudes: the cosine amplitude per unit of damping follows the
    // anchors geometrically (so the peak level stays put), the sine part
    // fades to 0 at the narrowest band.
    const double perDamping = std::pow (wide.cosine / wide.damping, 1.0 - x) * std::pow (narrow.cosine / narrow.damping, x);
    const double cosine = damping * perDamping;
    const double sine = wide.sine * (1.0 - x);
    return { frequency, damping, cosine, sine };
}
} // namespace

Tables generate()
{
    Tables t;
    for (int p = 0; p < kPositions; ++p)
        for (int s = 0; s < kStructures; ++s)
            for (int m = 0; m < kResonances; ++m)
            {
                const auto row = static_cast<std::size_t> (gridPoint (p, s, m));
                // Body: the open vowel's body, stretched in time by the
                // position and structure (a longer tract rings slower) and
                // softened as the formants take over with resonance.
                const double stretch = (1.0 + 0.05 * p) * kStructureScale[static_cast<std::size_t> (s)];
                const double level = 1.0 - 0.2 * resonanceFraction (m);
                for (int n = 0; n < kBodyTaps; ++n)
                    t.body[row][static_cast<std::size_t> (n)] =
                        static_cast<float> (roundTo (level * baseBody (static_cast<double> (n) / stretch), 1.0e-4));
                for (int k = 0; k < kFormants; ++k)
                {
                    const auto f = formantAt (p, s, m, k);
                    t.formants[row][static_cast<std::size_t> (k)] = { static_cast<float> (roundTo (f.frequency, 1.0e-3)),
                                                                      static_cast<float> (roundTo (f.damping, 1.0e-3)),
                                                                      static_cast<float> (roundTo (f.cosine, 1.0e-3)),
                                                                      static_cast<float> (roundTo (f.sine, 1.0e-3)) };
                }
            }
    return t;
}

const Tables& tables()
{
    static const Tables generated = generate();
    return generated;
}

} // namespace velmor::vocalBands
