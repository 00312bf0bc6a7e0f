// The tone scene bank through the hosted parameters of the built Velmora.vst3:
// the pad's corners set the pitch and the first filter's cutoff of a held note,
// measured from the rendered sound.

#include "HostedPluginSupport.h"
#include "OctaveToneScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int heldNote = 57; // A3, 220 Hz
constexpr int recordedSamples = 48000;
constexpr size_t settledSamples = 14400; // past the attack
constexpr double probeHz = 3520.0;       // the 8th harmonic at 440 Hz, the 16th at 220 Hz

class HostedScene : public testing::Test
{
protected:
    /** A held A3 with the tone bank at full depth and the pad at (x, y) percent;
        `layered` keeps the Init sound's layers, the tone scene at its own position. */
    std::vector<float> heldNoteAt (float xPercent, float yPercent, bool layered = false)
    {
        auto instance = hosttest::loadPrepared (sampleRate, blockSize);
        if (instance == nullptr)
            return {};

        // The layout's own scene setup, without the lanes the start-up macro templates add.
        hosttest::restoreLayoutSound (*instance);

        const auto set = [&] (const char* name, float plain)
        { EXPECT_TRUE (plainValues.set (*instance, name, plain)) << name; };
        // The Init sound layers its scenes, each at its own position; here the
        // pad itself moves the one tone scene.
        if (!layered)
        {
            set ("Scene Layers", 0.0f);
            set ("Scene Independent XY", 0.0f); // Linked
        }
        hosttest::setOctaveToneScene (set);
        set (layered ? "Scene 1 Position X" : "Vector X", xPercent);
        set (layered ? "Scene 1 Position Y" : "Vector Y", yPercent);

        const auto sound = hosttest::record (*instance, hosttest::noteOn (heldNote), recordedSamples, blockSize);
        instance->releaseResources();
        return { sound.left.begin() + (std::ptrdiff_t) settledSamples, sound.left.end() };
    }

    hosttest::PlainValues plainValues;
};

TEST_F (HostedScene, CornerCPlaysAnOctaveUpThroughTheDarkerFilter)
{
    const auto cornerC = heldNoteAt (0.0f, 0.0f);
    const auto cornerA = heldNoteAt (0.0f, 100.0f);
    ASSERT_FALSE (cornerC.empty());
    ASSERT_FALSE (cornerA.empty());

    const auto at = [] (const std::vector<float>& x, double hz) { return hosttest::magnitudeAt (x, hz, sampleRate); };

    // Corner C: +12 semitones, nothing left at 220 Hz.
    EXPECT_LT (at (cornerC, 220.0), 0.02 * at (cornerC, 440.0));
    // Corner A: the note as played, its fundamental the strongest partial.
    EXPECT_GT (at (cornerA, 220.0), 1.5 * at (cornerA, 440.0));
    EXPECT_GT (at (cornerA, 220.0), 20.0 * at (cornerA, 110.0));

    // A saw's nth harmonic is 1/n of its fundamental. Through the 18 kHz
    // filter of corner A the 16th keeps that; through corner C's 2 kHz the 8th
    // (an octave and a bit above the cutoff) falls well below it.
    const double openRatio = at (cornerA, probeHz) / at (cornerA, 220.0) * 16.0;
    const double darkRatio = at (cornerC, probeHz) / at (cornerC, 440.0) * 8.0;
    EXPECT_GT (openRatio, 0.7);
    EXPECT_LT (darkRatio, 0.45);
    EXPECT_LT (darkRatio, 0.5 * openRatio);
}

TEST_F (HostedScene, TheInitSoundsLayeredToneSceneFollowsItsOwnPosition)
{
    const auto at = [] (const std::vector<float>& x, double hz) { return hosttest::magnitudeAt (x, hz, sampleRate); };
    const auto cornerC = heldNoteAt (0.0f, 0.0f, true);
    const auto cornerA = heldNoteAt (0.0f, 100.0f, true);
    ASSERT_FALSE (cornerC.empty());
    ASSERT_FALSE (cornerA.empty());
    EXPECT_LT (at (cornerC, 220.0), 0.02 * at (cornerC, 440.0));
    EXPECT_GT (at (cornerA, 220.0), 1.5 * at (cornerA, 440.0));
}

} // namespace
