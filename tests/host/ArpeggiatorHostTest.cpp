// The arpeggiator of the built Velmora.vst3, hosted through JUCE's VST3
// hosting: a held C-E-G chord played as a pattern, free running from the
// plug-in's tempo and locked to a host transport, measured from the audio.

#include "HostedPluginSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int c4 = 60, e4 = 64, g4 = 67;
constexpr double sixteenthAt120 = 6000.0; ///< samples of a 1/16 step at 120 BPM and 48 kHz
constexpr int onsetToleranceSamples = 32;

/** A host transport that plays from `startBeat` at a fixed tempo and moves on
    by every block the plug-in renders. */
class SteadyPlayHead : public juce::AudioPlayHead
{
public:
    SteadyPlayHead (double bpm, double startBeat)
        : bpm (bpm)
        , startBeat (startBeat)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setTimeInSamples (samplesDone);
        info.setPpqPosition (beatAt (samplesDone));
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{});
        return info;
    }

    double beatAt (int64_t sample) const { return startBeat + (double) sample * bpm / (60.0 * sampleRate); }

    int64_t samplesDone = 0;

private:
    double bpm, startBeat;
};

/** Renders whole blocks, the chord sent with the first one; moves the play head on. */
std::vector<float> recordChord (juce::AudioPluginInstance& instance, int samples, SteadyPlayHead* head = nullptr)
{
    juce::MidiBuffer midi;
    for (int note : { c4, e4, g4 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int done = 0; done < samples; done += blockSize)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
        midi.clear();
        if (head != nullptr)
            head->samplesDone += blockSize;
        for (int i = 0; i < blockSize; ++i)
            left.push_back (buffer.getSample (0, i));
    }
    return left;
}

/** Where a note starts: the first sample above 1 % of the loudest after at
    least `quietSamples` below it (the gate and the short release leave a gap
    between the steps). */
std::vector<int> onsets (const std::vector<float>& x, int quietSamples)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    const float threshold = 0.01f * peak;

    std::vector<int> found;
    int quiet = quietSamples;
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (std::abs (x[i]) > threshold)
        {
            if (quiet >= quietSamples)
                found.push_back (static_cast<int> (i));
            quiet = 0;
        }
        else
        {
            ++quiet;
        }
    }
    return found;
}

/** The one of C4, E4 and G4 whose fundamental is strongest in a note's body. */
int dominantNote (const std::vector<float>& x, int onset)
{
    const std::vector<float> body (x.begin() + onset + 400, x.begin() + onset + 3400);
    int best = -1;
    double bestMagnitude = -1.0;
    for (int note : { c4, e4, g4 })
    {
        const double hz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        if (const double m = hosttest::magnitudeAt (body, hz, sampleRate); m > bestMagnitude)
            bestMagnitude = m, best = note;
    }
    return best;
}

class HostedArpeggiator : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = hosttest::loadPrepared (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr) << "the bundle did not load";
        set ("Arpeggiator", 1.0f);
        set ("Arpeggiator Mode", 0.0f); // Up
        set ("Arpeggiator Rate", 2.0f); // 1/16
        set ("Amp Attack", 0.0f);
        set ("Amp Release", 5.0f); // a short tail leaves silence between the steps
    }

    void set (const juce::String& name, float plain) { ASSERT_TRUE (plainValues.set (*instance, name, plain)) << name; }

    hosttest::PlainValues plainValues;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedArpeggiator, HeldChordPlaysUpInSixteenthsAt120Bpm)
{
    set ("Performance Tempo", 120.0f);
    const auto sound = recordChord (*instance, 48000);
    const auto starts = onsets (sound, 600);

    ASSERT_GE (starts.size(), 7u);
    EXPECT_LE (starts[0], onsetToleranceSamples);
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR (starts[i] - starts[i - 1], sixteenthAt120, onsetToleranceSamples) << "step " << i;

    const std::vector<int> pattern{ c4, e4, g4 };
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        EXPECT_EQ (dominantNote (sound, starts[i]), pattern[i % 3]) << "step " << i;
}

TEST_F (HostedArpeggiator, SwingFiftyPercentAlternatesLongAndShortSteps)
{
    set ("Performance Tempo", 120.0f);
    set ("Arpeggiator Swing", 50.0f);
    const auto sound = recordChord (*instance, 48000);
    const auto starts = onsets (sound, 600);

    ASSERT_GE (starts.size(), 6u);
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR (starts[i] - starts[i - 1], i % 2 == 1 ? 7500.0 : 4500.0, onsetToleranceSamples) << "step " << i;
}

TEST_F (HostedArpeggiator, APlayingHostTransportPutsTheStepsOnItsGrid)
{
    // The plug-in's own tempo differs: the steps must follow the host.
    set ("Performance Tempo", 90.0f);
    SteadyPlayHead head (120.0, 0.1);
    instance->setPlayHead (&head);
    const auto sound = recordChord (*instance, 48000, &head);
    instance->setPlayHead (nullptr);
    const auto starts = onsets (sound, 600);

    // The first step sounds at once, mid-step; the next one (0.15 beats in)
    // cuts it without a gap, so the detector sees the later steps: each on a
    // host 1/16 line, 6,000 samples apart (the plug-in's 90 BPM would give 8,000).
    ASSERT_GE (starts.size(), 6u);
    EXPECT_LE (starts[0], onsetToleranceSamples);
    for (size_t i = 1; i < starts.size(); ++i)
    {
        const double sixteenths = head.beatAt (starts[i]) / 0.25;
        const double offGridSamples = std::abs (sixteenths - std::round (sixteenths)) * sixteenthAt120;
        EXPECT_LE (offGridSamples, onsetToleranceSamples) << "step " << i << " at " << starts[i];
        if (i > 1)
            EXPECT_NEAR (starts[i] - starts[i - 1], sixteenthAt120, onsetToleranceSamples) << "step " << i;
    }
}

} // namespace
