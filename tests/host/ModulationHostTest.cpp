// A modulation route set up through the hosted parameters of the built
// Velmora.vst3 (LFO 1 to the first filter's cutoff), heard as a listener would:
// the brightness of a held note rises and falls at the LFO's rate.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int heldNote = 45;                // A2, 110 Hz

// Each analysis window holds exactly two periods of the held note (about
// 18 ms), so the note's partials fall on whole bins and the measured
// brightness does not wobble with where a window starts in the waveform.
constexpr double heldNoteHz = 110.0;
constexpr int windowSamples = 873;          // 2 / 110 Hz at 48 kHz, rounded
constexpr double windowRateHz = sampleRate / windowSamples;
constexpr int highestBin = 180;             // about 10 kHz

/** Spectral centroid in Hz of the window of x starting at `first`. */
double spectralCentroidHz (const std::vector<float>& x, size_t first)
{
    return hosttest::spectralCentroidHz (x, first, windowSamples, highestBin, sampleRate);
}

/** The centroid of each successive window from `first` on. */
std::vector<double> centroidTrack (const std::vector<float>& x, size_t first)
{
    std::vector<double> track;

    for (size_t start = first; start + windowSamples <= x.size(); start += windowSamples)
        track.push_back (spectralCentroidHz (x, start));

    return track;
}

/** The frequency between lowHz and highHz at which the track swings most. */
double strongestSwingHz (const std::vector<double>& track, double lowHz, double highHz)
{
    return hosttest::strongestSwingHz (track, lowHz, highHz, windowRateHz);
}

class HostedModulation : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = hosttest::loadBundle (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        hosttest::restoreLayoutSound (*instance); // no start-up route moves what is measured
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    void set (const juce::String& name, float plain)
    {
        ASSERT_TRUE (plainValues.set (*instance, name, plain)) << name;
    }

    /** Routes LFO 1 to the first filter's cutoff at `amountPercent`, the LFO at rateHz. */
    void routeLfoToCutoff (float amountPercent, float rateHz)
    {
        set ("Filter Cutoff", 600.0f);
        set ("LFO 1 Rate", rateHz);
        set ("Mod 1 Source", 1.0f);       // LFO 1
        set ("Mod 1 Destination", 3.0f);  // Filter1 Cutoff
        set ("Mod 1 Amount", amountPercent);
    }

    /** The centroid track of two seconds of a held A2, after its attack. */
    std::vector<double> heldNoteTrack()
    {
        const auto sound = hosttest::record (*instance, hosttest::noteOn (heldNote), (int) sampleRate * 2 + blockSize, blockSize);
        return centroidTrack (sound.left, (size_t) (sampleRate * 0.1));
    }

    hosttest::PlainValues plainValues;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

double relativeSwing (const std::vector<double>& track)
{
    const auto [low, high] = std::minmax_element (track.begin(), track.end());
    return (*high - *low) / *low;
}

TEST_F (HostedModulation, TheCutoffSweepsAtTheLfoRate)
{
    for (const float rateHz : { 1.0f, 2.0f, 4.0f })
    {
        SCOPED_TRACE (testing::Message() << "LFO rate " << rateHz << " Hz");
        instance->releaseResources();
        instance->prepareToPlay (sampleRate, blockSize);
        routeLfoToCutoff (50.0f, rateHz);

        const auto track = heldNoteTrack();
        ASSERT_GT (track.front(), 0.0);

        // The brightness swings by far more than any window-to-window jitter
        // (an amount of 0 stays within 1 %), and the swing repeats at the
        // LFO's rate.
        EXPECT_GT (relativeSwing (track), 0.15);
        EXPECT_NEAR (strongestSwingHz (track, 0.3, 10.0), rateHz, 0.1);

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        hosttest::record (*instance, off, (int) sampleRate, blockSize);
    }
}

TEST_F (HostedModulation, AnAmountOfZeroLeavesTheCutoffStill)
{
    routeLfoToCutoff (0.0f, 2.0f);
    const auto track = heldNoteTrack();
    ASSERT_GT (track.front(), heldNoteHz * 0.9);
    EXPECT_LT (relativeSwing (track), 0.01);
}

} // namespace
