#pragma once

// The four-note melody the clip tests play at 120 BPM on a running host
// transport, and the check that each half beat holds its own pitch.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace hosttest
{

inline constexpr double kClipRate = 48000.0;
inline constexpr int kClipBlock = 256;
inline constexpr double kClipBpm = 120.0;
inline constexpr int kHalfBeatSamples = 12000; // 250 ms at 120 BPM

/** C4 E4 G4 C5: the melody's MIDI notes and their frequencies. */
inline constexpr int kMelodyNotes[] = { 60, 64, 67, 72 };
inline constexpr double kMelodyHz[] = { 261.63, 329.63, 392.0, 523.25 };

/** A host transport at a fixed tempo that moves on by every block rendered while it plays. */
class RunningPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (kClipBpm);
        info.setIsPlaying (playing);
        info.setTimeInSamples (samplesDone);
        info.setPpqPosition ((double) samplesDone * kClipBpm / (60.0 * kClipRate));
        return info;
    }

    int64_t samplesDone = 0;
    bool playing = true;
};

/** The left channel of `samples` rendered in whole blocks, the transport moving with them. */
inline std::vector<float> renderClipLeft (juce::AudioPluginInstance& instance, RunningPlayHead& head, int samples)
{
    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, kClipBlock);
    juce::MidiBuffer midi;
    for (int done = 0; done < samples; done += kClipBlock)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
        if (head.playing)
            head.samplesDone += kClipBlock;
        for (int i = 0; i < kClipBlock; ++i)
            left.push_back (buffer.getSample (0, i));
    }
    return left;
}

/** Each of the first `halfBeats` quarter seconds holds the melody's pitch of
    that half beat, heard within 20 ms of its start and clearly over the other three. */
inline void expectMelodyInTime (const std::vector<float>& sound, int halfBeats)
{
    constexpr int settle = 960, window = 9600; // 20 ms, 200 ms
    for (int segment = 0; segment < halfBeats; ++segment)
    {
        const auto first = sound.begin() + segment * kHalfBeatSamples + settle;
        const std::vector<float> part (first, first + window);
        const int expected = segment % 4;
        const double target = magnitudeAt (part, kMelodyHz[expected], kClipRate);
        EXPECT_GT (target, 0.0) << segment;
        for (int other = 0; other < 4; ++other)
            if (other != expected)
                EXPECT_GT (target, 1.5 * magnitudeAt (part, kMelodyHz[other], kClipRate))
                    << "segment " << segment << " heard " << kMelodyHz[other] << " Hz over " << kMelodyHz[expected]
                    << " Hz";
    }
}

} // namespace hosttest
