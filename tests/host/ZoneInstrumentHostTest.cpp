// A zone instrument (a WAV with its zone settings file in a temporary library
// root) chosen for source A through the state block of the built
// Velmora.vst3, measured from the rendered audio: round-robin zones on
// repeated notes, key tracking from the zone root, a loop that holds past
// the sample and the zone release.

#include "HeldNoteSpectrum.h"
#include "HostedPluginSupport.h"
#include "library/LibraryTestSupport.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using namespace hosttest;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int regionSamples = 24000; // half a second per zone
constexpr std::array<double, 3> zoneHz{ 300.0, 400.0, 500.0 };
/** 4800 samples hold whole cycles of 300, 400 and 500 Hz: the loop is seamless. */
constexpr int loopStart = 4800;
constexpr int loopEnd = 19200;
constexpr int rootKey = 60;
constexpr float zoneReleaseSeconds = 0.1f;

/** Three regions, each a sine of its zone's frequency from phase 0. */
std::vector<float> zoneSamples()
{
    std::vector<float> x;
    for (const double hz : zoneHz)
        for (int i = 0; i < regionSamples; ++i)
            x.push_back ((float) (0.5 * std::sin (2.0 * std::numbers::pi * hz * i / rate)));
    return x;
}

juce::String zoneSettings()
{
    juce::String text ("<VelmoraWavetable sampleMode=\"4\" sampleRoot=\"60\">");
    for (int z = 0; z < 3; ++z)
    {
        const int first = z * regionSamples;
        text << "<Zone first=\"" << first << "\" end=\"" << first + regionSamples << "\" loopStart=\""
             << first + loopStart << "\" loopEnd=\"" << first + loopEnd << "\" root=\"" << rootKey
             << "\" rate=\"48000\" releaseSeconds=\"" << zoneReleaseSeconds
             << "\" sequenceGroup=\"1\" sequenceLength=\"3\" sequencePosition=\"" << z + 1 << "\"/>";
    }
    return text + "</VelmoraWavetable>";
}

/** Of the candidate frequencies, the one with the largest magnitude, and its lead over the next. */
struct Dominant
{
    double hz = 0.0;
    double lead = 0.0;
};

Dominant dominantOf (const std::vector<float>& x)
{
    const std::array<double, 6> candidates{ 150.0, 300.0, 400.0, 500.0, 600.0, 800.0 };
    std::array<double, 6> m{};
    for (size_t k = 0; k < candidates.size(); ++k)
        m[k] = magnitudeAt (x, candidates[k], rate);
    const auto best = (size_t) (std::max_element (m.begin(), m.end()) - m.begin());
    double next = 0.0;
    for (size_t k = 0; k < m.size(); ++k)
        if (k != best)
            next = std::max (next, m[k]);
    return { candidates[best], next > 0.0 ? m[best] / next : 1.0e9 };
}

std::vector<float> slice (const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    const auto a = (std::ptrdiff_t) (fromSeconds * rate);
    const auto b = (std::ptrdiff_t) std::min ((double) x.size(), toSeconds * rate);
    return { x.begin() + a, x.begin() + b };
}

double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

class HostedZoneInstrument : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.wavetables().createDirectory();
        const auto wav = root.wavetables().getChildFile ("Zones.wav");
        ASSERT_TRUE (velmor::test::writeMonoWav (wav, zoneSamples(), rate));
        ASSERT_TRUE (wav.withFileExtension ("velmorawt").replaceWithText (zoneSettings()));
    }

    /** A fresh instance playing the zone instrument on source A alone, in Mono. */
    std::unique_ptr<juce::AudioPluginInstance> instance()
    {
        return soloSourceAInstance (reference, "user:Zones.wav", rate, blockSize);
    }

    velmor::test::ScopedLibraryRoot root;
    VelmoraAudioProcessor reference;
};

TEST_F (HostedZoneInstrument, RoundRobinZonesPlayInTurnOnFourNotesOfOneKey)
{
    auto plugin = instance();
    ASSERT_NE (plugin, nullptr);

    const double expected[] = { 300.0, 400.0, 500.0, 300.0 };
    for (int n = 0; n < 4; ++n)
    {
        const auto held = record (*plugin, noteOn (rootKey), (int) (0.4 * rate), blockSize).left;
        record (*plugin, noteOff (rootKey), (int) (0.3 * rate), blockSize);

        const auto window = slice (held, 0.1, 0.4);
        ASSERT_GT (rms (window), 1.0e-3) << "note " << n;
        const auto d = dominantOf (window);
        EXPECT_EQ (d.hz, expected[n]) << "note " << n;
        EXPECT_GT (d.lead, 10.0) << "note " << n;
    }
}

TEST_F (HostedZoneInstrument, ANoteAnOctaveAboveTheRootSoundsAnOctaveUp)
{
    auto plugin = instance();
    ASSERT_NE (plugin, nullptr);
    const auto held = record (*plugin, noteOn (rootKey + 12), (int) (0.4 * rate), blockSize).left;
    const auto d = dominantOf (slice (held, 0.1, 0.4));
    EXPECT_EQ (d.hz, 600.0) << "the first zone (300 Hz at its root) twice as fast";
    EXPECT_GT (d.lead, 10.0);
}

TEST_F (HostedZoneInstrument, ALoopedZoneHoldsPastItsSampleAndItsReleaseFallsSeventyTwoDecibels)
{
    auto plugin = instance();
    ASSERT_NE (plugin, nullptr);

    // The zone holds half a second of sound; the note is held for two.
    const auto held = record (*plugin, noteOn (rootKey), (int) (2.0 * rate), blockSize).left;
    const auto early = rms (slice (held, 0.1, 0.4));
    const auto late = rms (slice (held, 1.6, 2.0));
    ASSERT_GT (early, 1.0e-3);
    EXPECT_NEAR (late / early, 1.0, 0.05) << "the loop holds the level";
    EXPECT_EQ (dominantOf (slice (held, 1.6, 2.0)).hz, 300.0);

    const auto tail = record (*plugin, noteOff (rootKey), (int) (0.3 * rate), blockSize).left;
    const double after = rms (slice (tail, zoneReleaseSeconds, zoneReleaseSeconds + 0.05));
    EXPECT_LT (20.0 * std::log10 (std::max (after, 1.0e-12) / late), -72.0);
}

} // namespace
