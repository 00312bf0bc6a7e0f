// The clean model's Vector ladder kernels set up through the hosted
// parameters of the built Velmora.vst3 and heard on a held saw: how much more
// they lower a harmonic an octave higher shows their slope.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int heldNote = 45; // A2, 110 Hz: its 20th and 40th harmonics sit at 2.2 and 4.4 kHz
constexpr double lowerHarmonicHz = 2200.0;
constexpr double upperHarmonicHz = 4400.0;
constexpr double attackSeconds = 0.5;
constexpr double measureSeconds = 1.0;

// Choice indices of the parameters the test sets.
constexpr float cleanMultiModel = 1.0f; // "Filter 1 Model 2": "Clean / Multi"
constexpr float lowPassResponse = 1.0f; // "Filter 1 Response 2": "LP"
constexpr float bypassResponse = 9.0f;  // "Filter 1 Response 2": "Bypass"
constexpr float vectorLadder6 = 2.0f;   // "Filter 1 Response Law": "Vector ladder 6"
constexpr float vectorLadder24 = 5.0f;  // "Filter 1 Response Law": "Vector ladder 24"

/** Magnitude (dB) of the Hann-windowed spectrum of x at frequency hz. */
double levelDb (const std::vector<float>& x, double hz)
{
    return 20.0 * std::log10 (std::max (hosttest::magnitudeAt (x, hz, sampleRate), 1.0e-12));
}

class HostedFilterKernel : public testing::Test
{
protected:
    /** The held note's sustained sound with filter 1 on the clean model at 1 kHz. */
    std::vector<float> heldSaw (float response, float responseLaw)
    {
        const auto configure = [&] (juce::AudioPluginInstance& instance)
        {
            const auto set = [&] (const juce::String& name, float plain)
            { EXPECT_TRUE (plainValues.set (instance, name, plain)) << name; };
            set ("Filter 1 Model 2", cleanMultiModel);
            set ("Filter 1 Response 2", response);
            set ("Filter Cutoff", 1000.0f);
            set ("Filter 1 Response Law", responseLaw);
        };
        const auto sound =
            hosttest::heldNoteSound (heldNote, sampleRate, blockSize, attackSeconds, measureSeconds, configure);
        EXPECT_FALSE (sound.left.empty()) << "the bundle loads";
        return sound.left;
    }

    /** How many dB more the kernel lowers the upper harmonic than the lower one. */
    double extraFallDb (float responseLaw)
    {
        const auto bypassed = heldSaw (bypassResponse, responseLaw);
        const auto filtered = heldSaw (lowPassResponse, responseLaw);
        const double lowerFall = levelDb (bypassed, lowerHarmonicHz) - levelDb (filtered, lowerHarmonicHz);
        const double upperFall = levelDb (bypassed, upperHarmonicHz) - levelDb (filtered, upperHarmonicHz);
        return upperFall - lowerFall;
    }

    hosttest::PlainValues plainValues;
};

TEST_F (HostedFilterKernel, TheHeldSawHasBothHarmonics)
{
    const auto bypassed = heldSaw (bypassResponse, vectorLadder24);
    ASSERT_FALSE (bypassed.empty());
    // A saw's harmonics fall as 1 / n: the 40th lies 6 dB under the 20th.
    EXPECT_NEAR (levelDb (bypassed, lowerHarmonicHz) - levelDb (bypassed, upperHarmonicHz), 6.0, 2.0);
}

TEST_F (HostedFilterKernel, TheFourPoleLadderFallsTwentyFourDbAnOctave)
{
    // Above a 1 kHz cutoff the octave from 2.2 to 4.4 kHz lies close to the
    // asymptote: four poles give about 22 of their 24 dB there.
    EXPECT_NEAR (extraFallDb (vectorLadder24), 24.0, 3.0);
}

TEST_F (HostedFilterKernel, TheOnePoleLadderFallsSixDbAnOctave)
{
    EXPECT_NEAR (extraFallDb (vectorLadder6), 6.0, 1.0);
}

} // namespace
