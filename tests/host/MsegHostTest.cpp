// MSEG 1 looping over its default shape, routed through the hosted parameters
// of the built Velmora.vst3 to the first filter's cutoff, heard as a listener
// would: the brightness of a held note follows the shape, once a second.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int heldNote = 45; // A2, 110 Hz

// Two periods of the held note per window (about 18 ms), as the LFO host test.
constexpr int windowSamples = 873;
constexpr int highestBin = 180; // about 10 kHz

/** The default shape's levels at its first seven points, 1/7 s apart in a 1 s loop. */
constexpr std::array<double, 7> defaultLevels{ 0.0, 1.0, 0.6, 0.2, 0.75, 0.35, 0.55 };

/** 1 for the same order, -1 for the reversed order (no ties in these inputs). */
double rankCorrelation (const std::vector<double>& a, const std::vector<double>& b)
{
    const auto ranks = [] (const std::vector<double>& v)
    {
        std::vector<size_t> order (v.size());
        std::iota (order.begin(), order.end(), 0);
        std::sort (order.begin(), order.end(), [&v] (size_t i, size_t j) { return v[i] < v[j]; });
        std::vector<double> rank (v.size());
        for (size_t r = 0; r < order.size(); ++r)
            rank[order[r]] = static_cast<double> (r);
        return rank;
    };

    const auto ra = ranks (a), rb = ranks (b);
    const double n = static_cast<double> (a.size());
    double squared = 0.0;
    for (size_t i = 0; i < ra.size(); ++i)
        squared += (ra[i] - rb[i]) * (ra[i] - rb[i]);
    return 1.0 - 6.0 * squared / (n * (n * n - 1.0));
}

class HostedMseg : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = hosttest::loadPrepared (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        hosttest::restoreLayoutSound (*instance); // no start-up route moves the cutoff
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    void set (const juce::String& name, float plain) { ASSERT_TRUE (plainValues.set (*instance, name, plain)) << name; }

    /** The centroid of the window centred `seconds` after the note-on. */
    double brightnessAt (const std::vector<float>& sound, double seconds) const
    {
        const double centre = seconds * sampleRate + instance->getLatencySamples();
        return hosttest::spectralCentroidHz (
            sound, (size_t) (centre - windowSamples / 2), windowSamples, highestBin, sampleRate);
    }

    hosttest::PlainValues plainValues;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedMseg, ALoopingMsegMovesTheBrightnessAlongItsShapeOnceASecond)
{
    set ("Filter Cutoff", 300.0f);
    set ("MSEG 1 Mode", 1.0f); // Loop
    set ("MSEG 1 Duration", 1000.0f);
    set ("Mod 1 Source", 16.0f);     // MSEG 1
    set ("Mod 1 Destination", 3.0f); // Filter1 Cutoff
    set ("Mod 1 Amount", 100.0f);

    const auto sound =
        hosttest::record (*instance, hosttest::noteOn (heldNote), (int) sampleRate * 3 + blockSize, blockSize);

    std::vector<double> levels (defaultLevels.begin(), defaultLevels.end());
    std::vector<std::vector<double>> cycles;
    for (const int cycle : { 1, 2 })
    {
        std::vector<double> brightness;
        for (size_t point = 0; point < defaultLevels.size(); ++point)
            brightness.push_back (brightnessAt (sound.left, cycle + static_cast<double> (point) / 7.0));
        cycles.push_back (brightness);

        SCOPED_TRACE (testing::Message() << "cycle " << cycle);
        EXPECT_GT (rankCorrelation (brightness, levels), 0.95) << "the brightness follows the shape's levels";
        const auto [low, high] = std::minmax_element (brightness.begin(), brightness.end());
        EXPECT_GT (*high / *low, 1.2) << "the shape moves the cutoff audibly";
    }

    for (size_t point = 0; point < defaultLevels.size(); ++point)
        EXPECT_NEAR (cycles[1][point] / cycles[0][point], 1.0, 0.03) << "point " << point << " a second later";
}

TEST_F (HostedMseg, WithoutARouteTheMsegLeavesTheNoteAsItWas)
{
    set ("MSEG 1 Mode", 1.0f);
    set ("MSEG 1 Duration", 1000.0f);
    const auto looping = hosttest::record (*instance, hosttest::noteOn (heldNote), (int) sampleRate, blockSize);

    auto plain = hosttest::loadPrepared (sampleRate, blockSize);
    ASSERT_NE (plain, nullptr);
    hosttest::restoreLayoutSound (*plain);
    const auto unchanged = hosttest::record (*plain, hosttest::noteOn (heldNote), (int) sampleRate, blockSize);
    plain->releaseResources();

    EXPECT_EQ (looping.left, unchanged.left);
    EXPECT_EQ (looping.right, unchanged.right);
}

} // namespace
