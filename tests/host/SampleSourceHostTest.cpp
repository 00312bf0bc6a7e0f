// A sample (a WAV with its settings file in a temporary library root) chosen
// for source A through the state block of the built Velmora.vst3, measured
// from the rendered audio: a one-shot that ends, a loop that holds, the grain
// clock that keeps the pitch, and white noise through the six-band resonator.

#include "HeldNoteSpectrum.h"
#include "HostedPluginSupport.h"
#include "RecordedSample.h"
#include "library/LibraryTestSupport.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{

using namespace hosttest;

using recorded::blockSize;
using recorded::rate;
using recorded::sine;
using recorded::sineHz;
// Written into each settings file as sampleRoot, so key 72 lies 12 semitones above it and reads
// the sample at 2^(12/12) = 2 times its speed.
constexpr int sampleRootKey = 60;
/** An octave above the root: the 500 Hz sample sounds 1,000 Hz for half its second. */
constexpr int octaveUp = 72;
/** A3, 220 Hz, for the resonator. */
constexpr int resonatorKey = 57;
// Must change together with resonatorKey: 440 * 2^((57 - 69) / 12) = 220.
constexpr double resonatorHz = 220.0;

std::vector<float> whiteNoise()
{
    // The fixed seed gives the same noise on every run, so the peak thresholds don't meet a new
    // signal each time.
    std::mt19937 random (17);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    std::vector<float> x ((size_t) (2 * rate));
    for (auto& v : x)
        v = u (random);
    return x;
}

using recorded::prominence;
using recorded::rms;
using recorded::slice;

class HostedSampleSource : public ::testing::Test
{
protected:
    void SetUp() override { root.wavetables().createDirectory(); }

    // The ASSERT macros need a void function and return only from this one, so after a failed
    // write the calling test still runs on to its own checks.
    void writeSample (const char* name, const std::vector<float>& x, const juce::String& settings)
    {
        const auto wav = root.wavetables().getChildFile (name);
        ASSERT_TRUE (velmor::test::writeMonoWav (wav, x, rate));
        // The settings sit beside the WAV under the same base name: Once.wav gets Once.velmorawt.
        ASSERT_TRUE (wav.withFileExtension ("velmorawt").replaceWithText (settings));
    }

    /** A fresh instance playing the library entry on source A alone, with parameters set through the host. */
    std::unique_ptr<juce::AudioPluginInstance> instance (const juce::String& entry,
                                                         std::vector<std::pair<const char*, float>> values = {})
    {
        return recorded::sourceAInstance (reference, entry, values);
    }

    // The tests here use mode 1 for the one-shot, 2 for the grain clock and 3 for the loop.
    static juce::String settings (int mode)
    {
        return "<VelmoraWavetable sampleMode=\"" + juce::String (mode) + "\" sampleRoot=\"" +
               juce::String (sampleRootKey) + "\"/>";
    }

    // Declared before the processor, so the temporary root is set up first and outlives it.
    velmor::test::ScopedLibraryRoot root;
    VelmoraAudioProcessor reference;
};

TEST_F (HostedSampleSource, AOneShotAnOctaveUpSoundsTwiceItsPitchForHalfItsLengthThenStops)
{
    // The file has to be in the library before the instance is made, because the entry
    // "user:Once.wav" refers to it by name.
    writeSample ("Once.wav", sine(), settings (1));
    auto plugin = instance ("user:Once.wav");
    ASSERT_NE (plugin, nullptr);

    const auto held = record (*plugin, noteOn (octaveUp), (int) (1.0 * rate), blockSize).left;
    // At double speed the one-second sample ends at 0.5 s; this window stops short of that, and
    // the silent one starts 0.1 s after it.
    const auto sounding = slice (held, 0.1, 0.45);
    ASSERT_GT (rms (sounding), 1.0e-3);
    EXPECT_GT (prominence (sounding, 2.0 * sineHz, 150.0), 30.0) << "1,000 Hz";
    // Fails if the key were ignored, since the sample would then sound at 500 Hz.
    EXPECT_GT (magnitudeAt (sounding, 2.0 * sineHz, rate), 10.0 * magnitudeAt (sounding, sineHz, rate));
    EXPECT_LT (rms (slice (held, 0.6, 1.0)), 1.0e-4 * rms (sounding)) << "silent once the sample ends";
}

TEST_F (HostedSampleSource, ALoopHoldsItsPitchPastTheSample)
{
    writeSample ("Loop.wav", sine(), settings (3));
    auto plugin = instance ("user:Loop.wav");
    ASSERT_NE (plugin, nullptr);

    const auto held = record (*plugin, noteOn (octaveUp), (int) (2.0 * rate), blockSize).left;
    const auto early = rms (slice (held, 0.1, 0.45));
    // Starts a full second after an unlooped sample would have ended at this key.
    const auto late = slice (held, 1.5, 2.0);
    ASSERT_GT (early, 1.0e-3);
    // A 5 % band is about 0.4 dB, so a slow fade across the loops would show.
    EXPECT_NEAR (rms (late) / early, 1.0, 0.05);
    EXPECT_GT (prominence (late, 2.0 * sineHz, 150.0), 30.0);
}

TEST_F (HostedSampleSource, TheGrainClockKeepsThePitch)
{
    writeSample ("Grains.wav", sine(), settings (2));
    auto plugin = instance ("user:Grains.wav");
    ASSERT_NE (plugin, nullptr);

    const auto held = record (*plugin, noteOn (octaveUp), (int) (2.0 * rate), blockSize).left;
    // Without the grains, playback at double speed would have run out at 0.5 s, well before this
    // window.
    const auto late = slice (held, 1.0, 2.0);
    ASSERT_GT (rms (late), 1.0e-3) << "the grains go on past the sample's half second";
    EXPECT_GT (magnitudeAt (late, 2.0 * sineHz, rate), 10.0 * magnitudeAt (late, sineHz, rate));
    EXPECT_GT (prominence (late, 2.0 * sineHz, 150.0), 10.0);
}

TEST_F (HostedSampleSource, WhiteNoiseThroughTheSixBandResonatorPeaksAtItsRatios)
{
    // Looping matters here: three semitones below the root, two seconds of noise last about 2.4 s,
    // less than the 3 s recorded.
    writeSample ("Noise.wav", whiteNoise(), settings (3));
    auto plugin = instance ("user:Noise.wav",
                            { { "osc1LumenResonatorMixV217", 100.0f },
                              { "osc1LumenResonatorResonanceV217", 100.0f },
                              { "osc1LumenResonatorModelV229", 1.0f } });
    ASSERT_NE (plugin, nullptr);

    const auto held = record (*plugin, noteOn (resonatorKey), (int) (3.0 * rate), blockSize).left;
    // Leaves out the first second, so the onset of the note doesn't count towards the peaks.
    const auto measured = slice (held, 1.0, 3.0);
    ASSERT_GT (rms (measured), 1.0e-5);
    for (const double ratio : { 1.0, 2.0, 3.0, 4.0, 6.0, 8.0 })
        EXPECT_GT (prominence (measured, resonatorHz * ratio, 30.0), 10.0) << ratio;
    // The fifth multiple is missing from the ratios above, so a plain harmonic series on 220 Hz
    // would pass the loop but fail here.
    EXPECT_LT (prominence (measured, 5.0 * resonatorHz, 30.0), 3.0) << "no peak at 1,100 Hz";
}

} // namespace
