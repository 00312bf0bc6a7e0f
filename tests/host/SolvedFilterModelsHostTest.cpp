// The Voltage LP, the five circuit models and the State Variable model set
// up through the hosted parameters of the built Velmora.vst3 and heard on a
// held saw with the cutoff at 1 kHz: the 4.4 kHz harmonic falls against the
// bypassed filter by about two octaves of the model's slope, and resonance
// lifts the harmonics around the cutoff.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int heldNote = 45;         // A2, 110 Hz: its 20th and 40th harmonics sit at 2.2 and 4.4 kHz
constexpr double noteHz = 110.0;
constexpr double lowerHarmonicHz = 2200.0;
constexpr double upperHarmonicHz = 4400.0;
constexpr double attackSeconds = 0.5;
constexpr double measureSeconds = 1.0;
constexpr float cutoffHz = 1000.0f;
constexpr double octavesToUpperHarmonic = 2.0; // 4.4 kHz lies a little over two octaves above the cutoff

// Choice indices of the parameters the test sets.
constexpr float lowPassResponse = 1.0f; // "Filter 1 Response 2": "LP"
constexpr float bypassResponse = 9.0f;  // "Filter 1 Response 2": "Bypass"
constexpr float twelveDbSlope = 0.0f;   // "Filter 1 Slope": one section of the sectioned models

struct SolvedModelCase
{
    std::string label;
    const char* parameter; ///< the model switch of filter 1
    float choice;
    double slopeDbPerOctave;
};

void PrintTo (const SolvedModelCase& c, std::ostream* os)
{
    *os << c.label;
}

// With their default settings the Compass circuit runs its 12 dB pair; the
// 12 dB slope choice gives State Variable and Prism one section.
const SolvedModelCase solvedModelCases[]{
    { "VoltageLp", "Filter 1 Voltage Model", 1.0f, 24.0 },
    { "Palisade", "Filter 1 Circuit Model", 1.0f, 24.0 },
    { "Contour", "Filter 1 Circuit Model", 2.0f, 24.0 },
    { "Cinder", "Filter 1 Circuit Model", 3.0f, 24.0 },
    { "Compass", "Filter 1 Circuit Model", 4.0f, 12.0 },
    { "Prism", "Filter 1 Circuit Model", 5.0f, 12.0 },
    { "StateVariable", "Filter 1 Model 2", 3.0f, 12.0 },
};

/** Magnitude (dB) of the Hann-windowed spectrum of x at frequency hz. */
double levelDb (const std::vector<float>& x, double hz)
{
    return 20.0 * std::log10 (std::max (hosttest::magnitudeAt (x, hz, sampleRate), 1.0e-12));
}

class HostedSolvedFilterModel : public testing::TestWithParam<SolvedModelCase>
{
protected:
    /** The held note's sustained sound with filter 1 on the case's model at 1 kHz. */
    std::vector<float> heldSaw (float response, float resonancePercent)
    {
        const auto configure = [&] (juce::AudioPluginInstance& instance)
        {
            hosttest::restoreLayoutSound (instance); // no start-up route or scene moves the filter
            const auto set = [&] (const juce::String& name, float plain)
            { EXPECT_TRUE (plainValues.set (instance, name, plain)) << name; };
            set (GetParam().parameter, GetParam().choice);
            set ("Filter 1 Response 2", response);
            set ("Filter 1 Slope", twelveDbSlope);
            set ("Filter Cutoff", cutoffHz);
            set ("Filter Resonance", resonancePercent);
        };
        const auto sound =
            hosttest::heldNoteSound (heldNote, sampleRate, blockSize, attackSeconds, measureSeconds, configure);
        EXPECT_FALSE (sound.left.empty()) << "the bundle loads";
        return sound.left;
    }

    hosttest::PlainValues plainValues;
};

TEST_P (HostedSolvedFilterModel, TheUpperHarmonicFallsByAboutTwoOctavesOfTheSlope)
{
    const auto bypassed = heldSaw (bypassResponse, 0.0f);
    const auto filtered = heldSaw (lowPassResponse, 0.0f);
    ASSERT_FALSE (bypassed.empty());
    ASSERT_FALSE (filtered.empty());
    const double fall = levelDb (bypassed, upperHarmonicHz) - levelDb (filtered, upperHarmonicHz);
    const double lowerFall = levelDb (bypassed, lowerHarmonicHz) - levelDb (filtered, lowerHarmonicHz);
    // The 4.4 kHz harmonic, a little over two octaves above the cutoff, is
    // lowered by at least about two octaves of the slope: 12 dB models by 27
    // to 30 dB, 24 dB models by 58 to 66 (Cinder, whose peak lies at 0.6 of
    // the cutoff, by 80). The octave from 2.2 kHz up falls by about the
    // slope itself.
    const double slope = GetParam().slopeDbPerOctave;
    EXPECT_GT (fall, 0.9 * octavesToUpperHarmonic * slope);
    EXPECT_NEAR (fall - lowerFall, slope, 0.45 * slope);
}

TEST_P (HostedSolvedFilterModel, ResonanceLiftsTheHarmonicsNearTheCutoff)
{
    const auto plain = heldSaw (lowPassResponse, 0.0f);
    const auto resonant = heldSaw (lowPassResponse, 90.0f);
    ASSERT_FALSE (plain.empty());
    ASSERT_FALSE (resonant.empty());
    // The harmonics from 550 Hz to 1.32 kHz: the strongest lift among them.
    double lift = -1.0e9;
    for (int harmonic = 5; harmonic <= 12; ++harmonic)
    {
        const double hz = harmonic * noteHz;
        lift = std::max (lift, levelDb (resonant, hz) - levelDb (plain, hz));
    }
    EXPECT_GT (lift, 4.0);
}

INSTANTIATE_TEST_SUITE_P (Models,
                          HostedSolvedFilterModel,
                          testing::ValuesIn (solvedModelCases),
                          [] (const auto& info) { return info.param.label; });

} // namespace
