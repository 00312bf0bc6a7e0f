// An SFZ instrument of two regions written by the test, imported into the
// library and chosen for the first source through the state block of the
// built Velmora.vst3: each key range plays its own sample at the pitch of
// its root key, measured from the rendered audio.

#include "HeldNoteSpectrum.h"
#include "HostedPluginSupport.h"
#include "library/SfzTestSupport.h"
#include "library/VelmoraWavetableLibrary.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using namespace hosttest;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int sampleFrames = 48000; // one second per region, longer than the measured note
constexpr int sineRoot = 48;
constexpr int squareRoot = 72;

double noteHz (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

std::vector<float> slice (const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    return { x.begin() + (std::ptrdiff_t) (fromSeconds * rate), x.begin() + (std::ptrdiff_t) (toSeconds * rate) };
}

/** The frequency within hz ± 3 % where the windowed spectrum peaks (0.05 Hz steps). */
double peakNear (const std::vector<float>& x, double hz)
{
    double best = hz, bestMagnitude = -1.0;
    for (double f = hz * 0.97; f <= hz * 1.03; f += 0.05)
        if (const double m = magnitudeAt (x, f, rate); m > bestMagnitude)
            best = f, bestMagnitude = m;
    return best;
}

class HostedSfzInstrument : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto folder = incoming.child ("Duo");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (velmor::test::writeAudio (folder.getChildFile ("sine.wav"),
                                               { velmor::test::sineSamples (sampleFrames, noteHz (sineRoot), rate) },
                                               rate));
        ASSERT_TRUE (
            velmor::test::writeAudio (folder.getChildFile ("Square.flac"),
                                      { velmor::test::squareSamples (sampleFrames, noteHz (squareRoot), rate) },
                                      rate));
        const auto sfz = folder.getChildFile ("Duo.sfz");
        ASSERT_TRUE (sfz.replaceWithText ("<group>ampeg_release=0.05\n"
                                          "<region>sample=sine.wav lokey=0 hikey=59 pitch_keycenter=48\n"
                                          "<region>sample=Square.flac lokey=60 hikey=127 pitch_keycenter=72\n"));

        VelmoraWavetableLibrary library;
        const auto imported = library.importInstrument (sfz, "Strings");
        ASSERT_TRUE (imported.success) << imported.message;
        ASSERT_EQ (imported.message, "Imported instrument: Duo (2 zones)");
        instrumentId = imported.entryId;
    }

    /** A fresh instance playing the instrument on source A alone, in Mono. */
    std::unique_ptr<juce::AudioPluginInstance> instance()
    {
        return soloSourceAInstance (reference, instrumentId, rate, blockSize);
    }

    /** The held part of a note: 0.1 to 0.4 seconds after its start. */
    std::vector<float> heldNote (juce::AudioPluginInstance& plugin, int note)
    {
        const auto held = record (plugin, noteOn (note), (int) (0.4 * rate), blockSize).left;
        record (plugin, noteOff (note), (int) (0.2 * rate), blockSize);
        return slice (held, 0.1, 0.4);
    }

    velmor::test::ScopedLibraryRoot root;
    velmor::test::TemporaryFolder incoming;
    VelmoraAudioProcessor reference;
    juce::String instrumentId;
};

TEST_F (HostedSfzInstrument, TheLowRegionPlaysACleanSineAtItsRoot)
{
    auto plugin = instance();
    ASSERT_NE (plugin, nullptr);
    const auto x = heldNote (*plugin, sineRoot);
    ASSERT_GT (rmsOf (x), 1.0e-3);

    const double f0 = noteHz (sineRoot); // 130.8 Hz
    EXPECT_NEAR (peakNear (x, f0), f0, 0.3);
    const double fundamental = magnitudeAt (x, f0, rate);
    for (int h = 2; h <= 5; ++h)
        EXPECT_LT (magnitudeAt (x, f0 * h, rate) / fundamental, 0.01) << "harmonic " << h;
}

TEST_F (HostedSfzInstrument, TheHighRegionPlaysASquareWithOddHarmonics)
{
    auto plugin = instance();
    ASSERT_NE (plugin, nullptr);
    const auto x = heldNote (*plugin, squareRoot);
    ASSERT_GT (rmsOf (x), 1.0e-3);

    const double f0 = noteHz (squareRoot); // 523.3 Hz
    EXPECT_NEAR (peakNear (x, f0), f0, 0.5);
    const double fundamental = magnitudeAt (x, f0, rate);
    EXPECT_NEAR (magnitudeAt (x, f0 * 3, rate) / fundamental, 1.0 / 3.0, 0.05);
    EXPECT_NEAR (magnitudeAt (x, f0 * 5, rate) / fundamental, 1.0 / 5.0, 0.04);
    for (int h = 2; h <= 4; h += 2)
        EXPECT_LT (magnitudeAt (x, f0 * h, rate) / fundamental, 0.02) << "even harmonic " << h;
}

TEST_F (HostedSfzInstrument, AKeyBetweenTheRootsPlaysItsRegionTransposed)
{
    auto plugin = instance();
    ASSERT_NE (plugin, nullptr);
    const auto x = heldNote (*plugin, sineRoot + 7); // still the sine region, a fifth up
    const double expected = noteHz (sineRoot + 7);
    EXPECT_NEAR (peakNear (x, expected), expected, 0.4);
    EXPECT_LT (magnitudeAt (x, expected * 3, rate) / magnitudeAt (x, expected, rate), 0.01) << "not the square";
}

} // namespace
