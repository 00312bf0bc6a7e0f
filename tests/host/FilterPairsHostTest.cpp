// Filters 1 and 3 set up through the hosted parameters of the built
// Velmora.vst3 and heard on a held saw: OSC 1 routed to filter 3 takes that
// filter's own low-pass, and filter 1's cutoff spread places its left and
// right channels an octave apart.

#include "HeldNoteSpectrum.h"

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

// Choice indices and values of the parameters the tests set.
constexpr float routeToFilter3 = 1.0f;  // "OSC 1 Source Filter": "Filter 3"
constexpr float cleanMultiModel = 1.0f; // "Filter 1 Model 2": "Clean / Multi"
constexpr float lowPassResponse = 1.0f; // "Filter 1 Response 2": "LP"
constexpr float bypassResponse = 9.0f;  // "Filter 1 Response 2": "Bypass"
constexpr float brightFrame = 100.0f;   // "OSC1 Wavetable Position" (%): the core table's last frame

/** Parameter ids with the plain values to set, in order. */
using Settings = std::vector<std::pair<const char*, float>>;

struct HeldSound
{
    std::vector<float> left, right;
};

class HostedFilterPairs : public testing::Test
{
protected:
    /** The held note's sustained sound after the given parameters (id, plain value) were set. */
    HeldSound heldSaw (const Settings& settings)
    {
        const auto configure = [&] (juce::AudioPluginInstance& instance)
        {
            for (const auto& [id, plain] : settings)
                EXPECT_TRUE (hosttest::setThroughHost (instance, reference, id, plain)) << id;
        };
        auto sound =
            hosttest::heldNoteSound (heldNote, sampleRate, blockSize, attackSeconds, measureSeconds, configure);
        EXPECT_FALSE (sound.left.empty()) << "the bundle loads";
        return { std::move (sound.left), std::move (sound.right) };
    }

    VelmoraAudioProcessor reference;
};

double levelDb (const std::vector<float>& x, double hz)
{
    return 20.0 * std::log10 (std::max (hosttest::magnitudeAt (x, hz, sampleRate), 1.0e-12));
}

/** The energy (dB) of the saw's harmonics from 2 kHz to 10 kHz. */
double highBandEnergyDb (const std::vector<float>& x)
{
    constexpr double lowHz = 2000.0;
    constexpr double highHz = 10000.0;
    double energy = 0.0;
    for (double hz = std::ceil (lowHz / fundamentalHz) * fundamentalHz; hz <= highHz; hz += fundamentalHz)
    {
        const double m = hosttest::magnitudeAt (x, hz, sampleRate);
        energy += m * m;
    }
    return 10.0 * std::log10 (std::max (energy, 1.0e-24));
}

TEST_F (HostedFilterPairs, OscillatorOneThroughFilterThreeTakesItsLowPass)
{
    // OSC 1 alone on the core table's brightest frame: the default sound's
    // other sources, sub and noise switched off.
    const Settings oscillatorOneAlone{
        { "osc2Enabled", 0.0f }, { "osc3Enabled", 0.0f },  { "osc4Enabled", 0.0f },
        { "subEnabled", 0.0f },  { "noiseEnabled", 0.0f }, { "wavetablePosition", brightFrame },
    };
    Settings routedSettings = oscillatorOneAlone;
    routedSettings.insert (
        routedSettings.end(),
        { { "osc1SourceFilter", routeToFilter3 }, { "sourceFilter3Mode", 0.0f }, { "sourceFilter3Cutoff", 500.0f } });
    const auto direct = heldSaw (oscillatorOneAlone);
    const auto routed = heldSaw (routedSettings);
    ASSERT_FALSE (direct.left.empty());
    ASSERT_FALSE (routed.left.empty());

    // The fundamental passes the 500 Hz low-pass: the route carries the source.
    EXPECT_GT (levelDb (routed.left, fundamentalHz), levelDb (direct.left, fundamentalHz) - 12.0);
    EXPECT_GT (highBandEnergyDb (direct.left), -40.0) << "the unfiltered frame is bright";
    EXPECT_LE (highBandEnergyDb (routed.left), highBandEnergyDb (direct.left) - 18.0);
}

TEST_F (HostedFilterPairs, CutoffSpreadPlacesTheChannelsAnOctaveApart)
{
    const auto bypassed = heldSaw ({ { "filter1ModelV2", cleanMultiModel },
                                     { "filter1ResponseV2", bypassResponse },
                                     { "filterCutoffHz", 1000.0f },
                                     { "filter1CutoffSpread", 12.0f } });
    const auto spread = heldSaw ({ { "filter1ModelV2", cleanMultiModel },
                                   { "filter1ResponseV2", lowPassResponse },
                                   { "filterCutoffHz", 1000.0f },
                                   { "filter1CutoffSpread", 12.0f } });
    ASSERT_FALSE (spread.left.empty());

    // Left at 707 Hz, right at 1414 Hz: above both, the right channel lowers a
    // harmonic an octave higher as much as the left lowers the one below it.
    const auto fall = [&] (const std::vector<float>& filtered, const std::vector<float>& dry, double hz)
    { return levelDb (dry, hz) - levelDb (filtered, hz); };
    for (const double hz : { 2200.0, 3300.0 })
    {
        const double leftFall = fall (spread.left, bypassed.left, hz);
        const double rightFall = fall (spread.right, bypassed.right, 2.0 * hz);
        EXPECT_GT (leftFall, 6.0) << hz;
        EXPECT_NEAR (rightFall, leftFall, 2.0) << hz;
        // At the same frequency the right channel, an octave higher, passes clearly more.
        EXPECT_GT (fall (spread.left, bypassed.left, hz) - fall (spread.right, bypassed.right, hz), 6.0) << hz;
    }
}

} // namespace
