// Vector motion heard through the built Velmora.vst3: route 1 takes
// "Vector Motion X" to the first filter's cutoff, so the motion of the pad
// shows as the brightness of a held note. A generated Orbit swings it at the
// motion's rate; a recorded path restored from a state block moves it along
// the path's points at the path's timing.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int heldNote = 45;       // A2, 110 Hz
constexpr int windowSamples = 873; // two periods of the held note, so its partials fall on whole bins
constexpr double windowRateHz = sampleRate / windowSamples;
constexpr int highestBin = 180; // about 10 kHz
constexpr float vectorMotionXSource = 25.0f;
constexpr float filter1CutoffDestination = 3.0f;

class HostedVectorMotion : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = hosttest::loadBundle (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        hosttest::restoreLayoutSound (*instance); // no start-up route moves what is measured
        prepare();
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    void prepare()
    {
        instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
    }

    void set (const juce::String& name, float plain) { ASSERT_TRUE (plainValues.set (*instance, name, plain)) << name; }

    /** Route 1: Vector Motion X to filter 1's cutoff, with the motion on. */
    void routeMotionToCutoff (float amountPercent)
    {
        set ("Filter Cutoff", 600.0f);
        set ("Mod 1 Source", vectorMotionXSource);
        set ("Mod 1 Destination", filter1CutoffDestination);
        set ("Mod 1 Amount", amountPercent);
        set ("Vector Motion", 1.0f);
    }

    /** The spectral centroid of each window of a held A2, from `skipSeconds` on. */
    std::vector<double> heldNoteTrack (double seconds, double skipSeconds)
    {
        const auto sound =
            hosttest::record (*instance, hosttest::noteOn (heldNote), (int) (sampleRate * seconds), blockSize);
        std::vector<double> track;
        for (size_t start = (size_t) (skipSeconds * sampleRate); start + windowSamples <= sound.left.size();
             start += windowSamples)
            track.push_back (hosttest::spectralCentroidHz (sound.left, start, windowSamples, highestBin, sampleRate));
        return track;
    }

    /** The centroid around `seconds` after the note start (a window either side), given the track's skip. */
    static double centroidAt (const std::vector<double>& track, double seconds, double skipSeconds)
    {
        const auto i = (size_t) std::lround ((seconds - skipSeconds) * windowRateHz);
        return (track[i - 1] + track[i] + track[i + 1]) / 3.0;
    }

    hosttest::PlainValues plainValues;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

double relativeSwing (const std::vector<double>& track)
{
    const auto [low, high] = std::minmax_element (track.begin(), track.end());
    return (*high - *low) / *low;
}

TEST_F (HostedVectorMotion, OrbitSwingsTheBrightnessAtItsRate)
{
    routeMotionToCutoff (50.0f);
    set ("Vector Motion Shape", 0.0f); // Orbit
    set ("Vector Motion Rate", 2.0f);

    const auto track = heldNoteTrack (2.5, 0.1);
    ASSERT_GT (track.front(), 0.0);
    EXPECT_GT (relativeSwing (track), 0.15);
    EXPECT_NEAR (hosttest::strongestSwingHz (track, 0.3, 10.0, windowRateHz), 2.0, 0.1);
}

TEST_F (HostedVectorMotion, WithoutMotionTheRoutedCutoffStaysStill)
{
    routeMotionToCutoff (50.0f);
    set ("Vector Motion", 0.0f);
    const auto track = heldNoteTrack (2.0, 0.1);
    EXPECT_LT (relativeSwing (track), 0.01);
}

/** A stored path record "VMP2": two timed points, as JUCE's base-64 text. */
juce::String twoPointPath (float fromX, float toX, float seconds)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x32504D56); // "VMP2"
    out.writeInt (2);
    out.writeFloat (seconds);
    for (const auto& [x, time] : { std::pair{ fromX, 0.0f }, std::pair{ toX, 1.0f } })
    {
        out.writeFloat (x);
        out.writeFloat (0.0f);
        out.writeFloat (time);
    }
    return out.getMemoryBlock().toBase64Encoding();
}

TEST_F (HostedVectorMotion, RestoredRecordedPathMovesTheBrightnessAlongIt)
{
    // A path from the pad's left half to its right half, looped at 0.5 Hz
    // without a smoothed return: the brightness rises through each 2 s cycle
    // and falls back at its end.
    const auto state = hosttest::stateEditedBy (*instance,
                                                [] (juce::XmlElement& root)
                                                {
                                                    auto* path = root.createNewChildElement ("VectorMotionPath");
                                                    path->setAttribute ("data", twoPointPath (-0.5f, 0.5f, 2.0f));
                                                });
    ASSERT_GT (state.getSize(), 0u);
    instance->setStateInformation (state.getData(), (int) state.getSize());
    prepare();

    routeMotionToCutoff (50.0f);
    set ("Vector Motion Recorded Shape", 1.0f);
    set ("Vector Motion Path Play", 1.0f);
    set ("Vector Path Playback", 0.0f); // Loop
    set ("Vector Motion Smooth Return", 0.0f);
    set ("Vector Motion Rate", 0.5f);

    constexpr double skip = 0.1, cycle = 2.0;
    const auto track = heldNoteTrack (4.4, skip);
    ASSERT_GT (track.size(), 200u);

    // Rising through the cycle: the path's first point is dark, its last
    // bright (the cutoff moves in semitones, so the brightness rises faster
    // towards the end).
    const double early = centroidAt (track, 0.2 * cycle, skip);
    const double middle = centroidAt (track, 0.5 * cycle, skip);
    const double late = centroidAt (track, 0.9 * cycle, skip);
    EXPECT_LT (early * 1.01, middle);
    EXPECT_LT (middle * 1.1, late);
    EXPECT_GT (relativeSwing (track), 0.2);

    // The loop takes the path's timing: the brightness falls back at 2 s.
    size_t largestDrop = 1;
    for (size_t i = 1; i < track.size(); ++i)
        if (track[i - 1] - track[i] > track[largestDrop - 1] - track[largestDrop])
            largestDrop = i;
    const double dropSeconds = skip + (double) largestDrop / windowRateHz;
    EXPECT_NEAR (dropSeconds, cycle, 0.1);

    // And the second cycle repeats the first.
    EXPECT_NEAR (centroidAt (track, cycle + 0.5 * cycle, skip), middle, 0.05 * middle);
}

} // namespace
