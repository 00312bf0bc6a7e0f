// The clean model's steep split set up through the hosted parameters of the
// built Velmora.vst3 and heard on a held saw at a 1 kHz cutoff: against the
// same sound in bypass, the harmonics above 2 kHz are gone and those well
// below the cutoff pass untouched.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int heldNote = 45; // A2, 110 Hz
constexpr double fundamentalHz = 110.0;
constexpr double attackSeconds = 0.5;
constexpr double measureSeconds = 1.0;

// Choice indices of the parameters the test sets.
constexpr float cleanMultiModel = 1.0f; // "Filter 1 Model 2": "Clean / Multi"
constexpr float lowPassResponse = 1.0f; // "Filter 1 Response 2": "LP"
constexpr float bypassResponse = 9.0f;  // "Filter 1 Response 2": "Bypass"
constexpr float steepSplitOn = 1.0f;    // "Filter 1 Steep Split"
constexpr float cleanDriveStyle = 0.0f; // "Filter 1 Drive Style": "Clean", linear at 0 dB drive

double levelDb (const std::vector<float>& x, double hz)
{
    return 20.0 * std::log10 (std::max (hosttest::magnitudeAt (x, hz, sampleRate), 1.0e-15));
}

class HostedSteepSplit : public testing::Test
{
protected:
    /** The held note's sustained sound with filter 1 on the steep split at 1 kHz, linear drive. */
    std::vector<float> heldSaw (float response)
    {
        const auto configure = [&] (juce::AudioPluginInstance& instance)
        {
            hosttest::restoreLayoutSound (instance); // no start-up route or scene moves the filter
            const auto set = [&] (const juce::String& name, float plain)
            { EXPECT_TRUE (plainValues.set (instance, name, plain)) << name; };
            set ("Filter 1 Model 2", cleanMultiModel);
            set ("Filter 1 Response 2", response);
            set ("Filter Cutoff", 1000.0f);
            set ("Filter 1 Steep Split", steepSplitOn);
            // The default tanh shaper ahead of the filter is heard only when the
            // filter is not bypassed; the linear style keeps the two sounds alike.
            set ("Filter 1 Drive Style", cleanDriveStyle);
        };
        const auto sound =
            hosttest::heldNoteSound (heldNote, sampleRate, blockSize, attackSeconds, measureSeconds, configure);
        EXPECT_FALSE (sound.left.empty()) << "the bundle loads";
        return sound.left;
    }

    hosttest::PlainValues plainValues;
};

TEST_F (HostedSteepSplit, HarmonicsAboveTwoKilohertzVanishAndTheLowOnesPass)
{
    const auto bypassed = heldSaw (bypassResponse);
    const auto filtered = heldSaw (lowPassResponse);
    ASSERT_FALSE (bypassed.empty());
    ASSERT_FALSE (filtered.empty());

    for (int harmonic = 1; harmonic * fundamentalHz < 300.0; ++harmonic)
    {
        const double hz = harmonic * fundamentalHz;
        EXPECT_NEAR (levelDb (filtered, hz), levelDb (bypassed, hz), 1.0) << hz << " Hz";
    }
    // Up to 10 kHz the bypassed saw's harmonics stand well clear of the floor.
    for (int harmonic = 19; harmonic * fundamentalHz <= 10000.0; ++harmonic)
    {
        const double hz = harmonic * fundamentalHz;
        ASSERT_GT (levelDb (bypassed, hz), -80.0) << hz << " Hz";
        EXPECT_GT (levelDb (bypassed, hz) - levelDb (filtered, hz), 80.0) << hz << " Hz";
    }
}

} // namespace
