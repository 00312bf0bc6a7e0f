// The melody clip played by the hosted bundle in time with the host's transport.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr double kBpm = 120.0;
constexpr int kHalfBeatSamples = 12000; // 250 ms at 120 BPM

/** A host transport at a fixed tempo that moves on by every block rendered. */
class RunningPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (kBpm);
        info.setIsPlaying (playing);
        info.setTimeInSamples (samplesDone);
        info.setPpqPosition ((double) samplesDone * kBpm / (60.0 * kRate));
        return info;
    }

    int64_t samplesDone = 0;
    bool playing = true;
};

std::vector<float> renderLeft (juce::AudioPluginInstance& instance, RunningPlayHead& head, int samples)
{
    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int done = 0; done < samples; done += kBlock)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
        if (head.playing)
            head.samplesDone += kBlock;
        for (int i = 0; i < kBlock; ++i)
            left.push_back (buffer.getSample (0, i));
    }
    return left;
}

std::vector<float> slice (const std::vector<float>& x, int start, int length)
{
    return { x.begin() + start, x.begin() + start + length };
}

float peakOf (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    return peak;
}

TEST (NoteClipHost, ClipPlaysItsNotesEveryHalfBeatAndStopsWithTheTransport)
{
    auto instance = hosttest::loadPrepared (kRate, kBlock);
    ASSERT_NE (instance, nullptr);

    // C4 E4 G4 C5, half a beat each, looping every 2 beats, with playback switched on.
    const auto state = hosttest::stateEditedBy (*instance,
                                                [] (juce::XmlElement& root)
                                                {
                                                    auto* enabled =
                                                        root.getChildByAttribute ("id", "noteClipEnabledV92");
                                                    ASSERT_NE (enabled, nullptr);
                                                    enabled->setAttribute ("value", 1.0);
                                                    auto* clip = root.createNewChildElement ("NoteClipV92");
                                                    clip->setAttribute ("length", 2.0);
                                                    clip->setAttribute ("loop", 1);
                                                    const int pitches[] = { 60, 64, 67, 72 };
                                                    for (int i = 0; i < 4; ++i)
                                                    {
                                                        auto* note = clip->createNewChildElement ("Note");
                                                        note->setAttribute ("beat", 0.5 * i);
                                                        note->setAttribute ("length", 0.5);
                                                        note->setAttribute ("pitch", pitches[i]);
                                                        note->setAttribute ("velocity", 0.9);
                                                    }
                                                });
    ASSERT_GT (state.getSize(), 0u);
    instance->setStateInformation (state.getData(), (int) state.getSize());

    RunningPlayHead head;
    instance->setPlayHead (&head);
    const auto sound = renderLeft (*instance, head, 2 * (int) kRate);

    // Each quarter second holds its own pitch, heard within 20 ms of its start.
    const double pitches[] = { 261.63, 329.63, 392.0, 523.25 };
    constexpr int settle = 960, window = 9600; // 20 ms, 200 ms
    for (int segment = 0; segment < 8; ++segment)
    {
        const auto part = slice (sound, segment * kHalfBeatSamples + settle, window);
        const int expected = segment % 4;
        const double target = hosttest::magnitudeAt (part, pitches[expected], kRate);
        EXPECT_GT (target, 0.0) << segment;
        for (int other = 0; other < 4; ++other)
            if (other != expected)
                EXPECT_GT (target, 1.5 * hosttest::magnitudeAt (part, pitches[other], kRate))
                    << "segment " << segment << " heard " << pitches[other] << " Hz over " << pitches[expected]
                    << " Hz";
    }

    // The transport stops: the clip's note ends and the output dies away.
    const float playingPeak = peakOf (sound);
    ASSERT_GT (playingPeak, 0.01f);
    head.playing = false;
    const auto after = renderLeft (*instance, head, 2 * (int) kRate);
    EXPECT_LT (peakOf (slice (after, (int) after.size() - 12000, 12000)), 0.01f * playingPeak) << "no note hangs";
    instance->setPlayHead (nullptr);
    instance->releaseResources();
}

} // namespace
