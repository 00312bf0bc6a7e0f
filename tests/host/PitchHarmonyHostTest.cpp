// Pitch / Harmony in a slot of the built Velmora.vst3, set through its hosted
// parameters and measured from the rendered audio of a held note: "Pitch
// Shift" moves A3 up an octave, and "Diatonic Harmony" sets a third and a
// fifth above a held E4 in C major.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr float pitchHarmonyCode = 17.0f; // slot type codes are the effect type plus one
constexpr float pitchShiftMode = 0.0f, diatonicHarmonyMode = 2.0f;

class HostedPitchHarmony : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = hosttest::loadBundle (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);

        // One fully wet slot of Pitch / Harmony and nothing after the rack but unity gain.
        set ("FX Slot 1 Type Code", pitchHarmonyCode);
        set ("FX Slot 1 On", 1.0f);
        set ("FX Slot 1 Mix", 100.0f);
        set ("FX Slot 1 Output", 0.0f);
        set ("Master Gain", 0.0f);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    void set (const juce::String& name, float plain) { ASSERT_TRUE (plainValues.set (*instance, name, plain)) << name; }

    void prepare()
    {
        instance->releaseResources();
        instance->prepareToPlay (sampleRate, blockSize);
        // A block lets the slot ask for its sample memory, which the message
        // thread then serves; until then the slot passes the dry note.
        hosttest::record (*instance, {}, blockSize, blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    /** A second and a half of a held note, its first half second left out
        (the attack, the control ramps and the tracker's first estimates). */
    std::vector<float> heldNote (int note)
    {
        const auto held = hosttest::record (*instance, hosttest::noteOn (note), (int) (1.5 * sampleRate), blockSize);
        hosttest::record (*instance, hosttest::noteOff (note), (int) sampleRate / 2, blockSize);
        return { held.left.begin() + (std::ptrdiff_t) (sampleRate / 2), held.left.end() };
    }

    /** The frequency of the strongest component within 10 % of `hz`. */
    static double strongestNear (const std::vector<float>& x, double hz)
    {
        double best = hz, bestMagnitude = -1.0;
        for (double f = 0.9 * hz; f <= 1.1 * hz; f *= 1.0005)
            if (const double m = hosttest::magnitudeAt (x, f, sampleRate); m > bestMagnitude)
            {
                bestMagnitude = m;
                best = f;
            }
        return best;
    }

    /** The fundamental as a tuner reads it: the lag of the strongest
        autocorrelation within 10 % of the period of `hz`, refined between
        samples by a parabola through its neighbours. (The spectrum of a
        windowed shifter splits into lines a head rate apart, 16.7 Hz for an
        octave up with a 60 ms window, so its strongest line need not be the
        pitch heard; the period within each head's stretch is.) */
    static double fundamentalNear (const std::vector<float>& x, double hz)
    {
        const auto correlation = [&] (int lag)
        {
            double sum = 0.0;
            for (size_t i = 0; i + (size_t) lag < x.size(); ++i)
                sum += (double) x[i] * x[i + (size_t) lag];
            return sum;
        };
        const double period = sampleRate / hz;
        int bestLag = (int) period;
        double best = correlation (bestLag);
        for (int lag = (int) (0.9 * period); lag <= (int) (1.1 * period) + 1; ++lag)
            if (const double c = correlation (lag); c > best)
            {
                best = c;
                bestLag = lag;
            }
        const double before = correlation (bestLag - 1), after = correlation (bestLag + 1);
        const double offset = 0.5 * (before - after) / (before - 2.0 * best + after);
        return sampleRate / (bestLag + offset);
    }

    hosttest::PlainValues plainValues;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedPitchHarmony, PitchShiftAnOctaveUpPlaysA3At440Hz)
{
    set ("FX Slot 1 Pitch / Harmony Mode", pitchShiftMode);
    set ("FX Slot 1 Pitch / Harmony SHIFT / STEPS", 12.0f);
    for (const float quality : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (quality > 0.0f ? "quality HIGH" : "quality ECO");
        set ("FX Slot 1 Quality", quality);
        prepare();
        const auto wet = heldNote (57);
        const double fundamental = fundamentalNear (wet, 440.0);
        EXPECT_NEAR (fundamental / 440.0, 1.0, 0.01) << fundamental << " Hz";
        EXPECT_LT (hosttest::magnitudeAt (wet, 220.0, sampleRate),
                   0.1 * hosttest::magnitudeAt (wet, strongestNear (wet, 440.0), sampleRate))
            << "the played A3 itself is gone from the wet signal";
    }
}

TEST_F (HostedPitchHarmony, DiatonicHarmonyInCMajorSetsGAndBOverAHeldE)
{
    set ("FX Slot 1 Pitch / Harmony Mode", diatonicHarmonyMode);
    set ("FX Slot 1 Pitch / Harmony SHIFT / STEPS", 2.0f);
    set ("FX Slot 1 Pitch / Harmony VOICES", 2.0f);
    set ("FX Slot 1 Pitch / Harmony ROOT C=0", 0.0f);
    set ("FX Slot 1 Pitch / Harmony SCALE", 0.0f);
    prepare();
    const auto wet = heldNote (64);
    for (const double expected : { 392.0, 493.88 })
    {
        const double found = strongestNear (wet, expected);
        EXPECT_NEAR (found / expected, 1.0, 0.01) << expected << " Hz: found " << found;
        EXPECT_GT (hosttest::magnitudeAt (wet, found, sampleRate),
                   3.0 * hosttest::magnitudeAt (wet, 329.63, sampleRate))
            << "a harmony voice, not the held E";
    }
}

} // namespace
