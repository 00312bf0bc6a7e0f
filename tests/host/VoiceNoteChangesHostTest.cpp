// Note changes and per-voice modulation of the built Velmora.vst3, hosted
// through JUCE's VST3 hosting and measured from the audio: a legato glide, a
// modulation envelope restarted by each LFO cycle and by a transport start
// that restarts its LFO or MSEG, and a source tuned to a ratio of another.

#include "HeldNoteSpectrum.h"
#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int c4 = 60, e4 = 64, a3 = 57;
constexpr double c4Hz = 261.6255653;
constexpr double e4Hz = 329.6275569;

/** The pitch of a window by autocorrelation, refined by a parabola through the best lag. */
double pitchHz (const std::vector<float>& x, size_t first, int windowSamples, double lowHz, double highHz)
{
    const int shortest = static_cast<int> (sampleRate / highHz);
    const int longest = static_cast<int> (sampleRate / lowHz) + 1;
    std::vector<double> r (static_cast<size_t> (longest + 2), 0.0);

    for (int lag = shortest - 1; lag <= longest + 1; ++lag)
    {
        double sum = 0.0, energyA = 0.0, energyB = 0.0;
        for (int i = 0; i < windowSamples; ++i)
        {
            const double a = x[first + static_cast<size_t> (i)];
            const double b = x[first + static_cast<size_t> (i + lag)];
            sum += a * b;
            energyA += a * a;
            energyB += b * b;
        }
        r[static_cast<size_t> (lag)] = sum / std::sqrt (energyA * energyB + 1.0e-30);
    }

    int best = shortest;
    for (int lag = shortest; lag <= longest; ++lag)
        if (r[static_cast<size_t> (lag)] > r[static_cast<size_t> (best)])
            best = lag;

    const double left = r[static_cast<size_t> (best - 1)], mid = r[static_cast<size_t> (best)],
                 right = r[static_cast<size_t> (best + 1)];
    const double denominator = left - 2.0 * mid + right;
    const double shift = denominator != 0.0 ? 0.5 * (left - right) / denominator : 0.0;
    return sampleRate / (best + shift);
}

double rms (const std::vector<float>& x, size_t first, size_t count)
{
    double sum = 0.0;
    for (size_t i = first; i < first + count; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / static_cast<double> (count));
}

/** A host transport at 120 BPM that stands until `startSample`, then plays
    from beat 0 and moves on with every block rendered. */
class StartingPlayHead : public juce::AudioPlayHead
{
public:
    explicit StartingPlayHead (int64_t start) : startSample (start) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        const bool playing = samplesDone >= startSample;
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (playing);
        info.setTimeInSamples (playing ? samplesDone - startSample : 0);
        info.setPpqPosition (playing ? static_cast<double> (samplesDone - startSample) * 2.0 / sampleRate : 0.0);
        return info;
    }

    const int64_t startSample;
    int64_t samplesDone = 0;
};

class HostedVoiceNoteChanges : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = hosttest::loadPrepared (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    void set (const char* id, float plain) { ASSERT_TRUE (setOn (*instance, id, plain)) << id; }
    bool setOn (juce::AudioPluginInstance& target, const char* id, float plain)
    {
        return hosttest::setThroughHost (target, reference, id, plain);
    }

    /** One silent block: the host hands the parameter changes over with it,
        so that the note of the next block starts on the new settings. */
    static void settle (juce::AudioPluginInstance& target) { hosttest::record (target, {}, blockSize, blockSize); }

    size_t latency() const { return static_cast<size_t> (instance->getLatencySamples()); }

    VelmoraAudioProcessor reference;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

//==============================================================================
TEST_F (HostedVoiceNoteChanges, LegatoGlidesFromC4ToE4In100MsWithoutANewAttack)
{
    set ("voiceMode", 2.0f); // Legato
    set ("glideMs", 100.0f);
    set ("filterCutoffHz", 2000.0f);

    // C4 at once, E4 half a second later while C4 is still held.
    constexpr int changeSample = 24064; // a block boundary: 94 blocks
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, c4, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, e4, (juce::uint8) 100), changeSample);

    hosttest::Recording sound;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int done = 0; done < changeSample + 24000; done += blockSize)
    {
        juce::MidiBuffer block;
        for (const auto metadata : midi)
            if (metadata.samplePosition >= done && metadata.samplePosition < done + blockSize)
                block.addEvent (metadata.getMessage(), metadata.samplePosition - done);
        buffer.clear();
        instance->processBlock (buffer, block);
        sound.left.insert (sound.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    const auto& x = sound.left;
    const size_t change = static_cast<size_t> (changeSample) + latency();
    constexpr int window = 960; // 20 ms
    const auto pitchAround = [&] (double secondsAfterChange)
    {
        const auto centre = static_cast<double> (change) + secondsAfterChange * sampleRate;
        return pitchHz (x, static_cast<size_t> (centre) - window / 2, window, 200.0, 420.0);
    };

    EXPECT_NEAR (pitchAround (-0.05), c4Hz, 1.5) << "C4 before the change";
    // Half-way through the glide (a straight line in semitones) the pitch is D4.
    const double midway = c4Hz * std::pow (2.0, 2.0 / 12.0);
    EXPECT_NEAR (pitchAround (0.05), midway, 5.0) << "half-way";
    EXPECT_GT (pitchAround (0.025), c4Hz + 5.0) << "the glide has begun";
    EXPECT_LT (pitchAround (0.075), e4Hz - 5.0) << "the glide has not ended";
    EXPECT_NEAR (pitchAround (0.12), e4Hz, 1.5) << "E4 after 100 ms";
    EXPECT_NEAR (pitchAround (0.3), e4Hz, 1.5) << "and it stays there";

    // No new attack: the level through the change stays where the held C4 was.
    const double before = rms (x, change - 4800, 2400);
    for (size_t at = change - 480; at < change + 4800; at += 480)
    {
        const double level = rms (x, at, 480);
        EXPECT_GT (level, 0.7 * before) << "no dip at " << static_cast<long> (at - change);
        EXPECT_LT (level, 1.3 * before) << "no attack at " << static_cast<long> (at - change);
    }
}

//==============================================================================
TEST_F (HostedVoiceNoteChanges, AnEnvelopeOnTheLfoCycleBrightensOncePerCycle)
{
    // Route 1 is this test's own, not a start-up route.
    hosttest::restoreLayoutSound (*instance);
    // The sub and the noise reach the output past the filter: off, so that
    // only the filtered oscillators are heard.
    set ("subEnabled", 0.0f);
    set ("noiseEnabled", 0.0f);
    set ("filterCutoffHz", 300.0f);
    set ("wavetablePosition", 100.0f); // the brightest frame, so that the cutoff is heard
    set ("lfo1RateHz", 2.0f);           // a cycle every 0.5 s
    set ("env2TriggerSourceV24", 1.0f); // "LFO 1 cycle"
    set ("env2CycleGateV68", 25.0f);
    set ("env2AttackMs", 5.0f);
    set ("env2DecayMs", 150.0f);
    set ("env2Sustain", 50.0f);
    set ("env2ReleaseMs", 20.0f);
    set ("mod1Source", 3.0f);      // ENV 2
    set ("mod1Destination", 3.0f); // Filter1 Cutoff
    set ("mod1Amount", 100.0f);
    settle (*instance);

    const auto sound =
        hosttest::record (*instance, hosttest::noteOn (a3), static_cast<int> (sampleRate * 2.6), blockSize);

    constexpr int window = 873; // two periods of A3
    constexpr int highestBin = 180;
    const auto brightnessAt = [&] (double seconds)
    {
        const double centre = seconds * sampleRate + static_cast<double> (latency());
        return hosttest::spectralCentroidHz (
            sound.left, static_cast<size_t> (centre - window / 2), window, highestBin, sampleRate);
    };

    // Before the first wrap the envelope waits: the note is as dark as the cutoff.
    const double dark = brightnessAt (0.3);
    for (int cycle = 1; cycle <= 4; ++cycle)
    {
        SCOPED_TRACE (testing::Message() << "cycle " << cycle);
        const double wrap = 0.5 * cycle;
        const double peak = brightnessAt (wrap + 0.03);
        const double gated = brightnessAt (wrap + 0.3); // released a quarter cycle after the wrap
        EXPECT_GT (peak, 1.3 * dark) << "the envelope opens the filter at the wrap";
        EXPECT_GT (peak, 1.3 * gated) << "and has released before the next one";
        EXPECT_NEAR (gated / dark, 1.0, 0.1);
        if (cycle > 1)
            EXPECT_NEAR (peak / brightnessAt (wrap - 0.47), 1.0, 0.05) << "the same peak each cycle";
    }
}

//==============================================================================
TEST_F (HostedVoiceNoteChanges, OscillatorTwoAtRatioThreeOfOscillatorOneSoundsThreeTimesTheNote)
{
    // OSC 2 alone: the default sound's other sources, sub and noise would
    // play the note itself.
    const std::initializer_list<std::pair<const char*, float>> oscillatorTwoAlone{
        { "oscillatorGain", -100.0f },  { "osc2Gain", -6.0f },  { "osc3Gain", -100.0f },
        { "osc4Gain", -100.0f },        { "subEnabled", 0.0f }, { "noiseEnabled", 0.0f },
        { "filterCutoffHz", 18000.0f },
    };
    for (const auto& [name, value] : oscillatorTwoAlone)
        set (name, value);
    settle (*instance);
    const auto plain = hosttest::record (*instance, hosttest::noteOn (a3), static_cast<int> (sampleRate), blockSize);
    instance->reset();

    auto tuned = hosttest::loadPrepared (sampleRate, blockSize);
    ASSERT_NE (tuned, nullptr);
    for (const auto& [name, value] : oscillatorTwoAlone)
        ASSERT_TRUE (setOn (*tuned, name, value)) << name;
    for (const auto& [name, value] :
         std::initializer_list<std::pair<const char*, float>>{ { "osc2VectorPitchV91", 1.0f },
                                                               { "osc2VectorPitchSourceV91", 0.0f }, // OSC A
                                                               { "osc2VectorPitchRatioV91", 3.0f } })
        ASSERT_TRUE (setOn (*tuned, name, value)) << name;
    settle (*tuned);
    const auto ratio = hosttest::record (*tuned, hosttest::noteOn (a3), static_cast<int> (sampleRate), blockSize);
    tuned->releaseResources();

    const std::vector<float> plainTail (plain.left.begin() + 9600, plain.left.end());
    const std::vector<float> ratioTail (ratio.left.begin() + 9600, ratio.left.end());
    const double noteHz = 220.0;

    // Untuned, OSC 2 plays the note with its harmonics.
    EXPECT_GT (hosttest::magnitudeAt (plainTail, noteHz, sampleRate),
               0.3 * hosttest::magnitudeAt (plainTail, 3.0 * noteHz, sampleRate));

    // At ratio 3 its lowest partial is three times the note; nothing sounds at the note or its octave.
    const double third = hosttest::magnitudeAt (ratioTail, 3.0 * noteHz, sampleRate);
    EXPECT_GT (third, 30.0 * hosttest::magnitudeAt (ratioTail, noteHz, sampleRate));
    EXPECT_GT (third, 30.0 * hosttest::magnitudeAt (ratioTail, 2.0 * noteHz, sampleRate));
    EXPECT_GT (third, 0.3 * hosttest::magnitudeAt (plainTail, noteHz, sampleRate)) << "at a comparable level";
}

//==============================================================================
/** ENV 2 or ENV 3 on the cutoff, started by the cycles of LFO 1 or MSEG 1,
    which wrap by themselves only after two or four seconds. A note plays a
    second with the transport stopped; then the transport starts. */
struct TransportTrigger
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings; ///< the trigger and its cycle's source
    const char* transportSwitch;                          ///< the source's "Transport" choice
};

void PrintTo (const TransportTrigger& c, std::ostream* out)
{
    *out << c.name;
}

class HostedTransportTrigger : public HostedVoiceNoteChanges,
                               public testing::WithParamInterface<TransportTrigger>
{
protected:
    /** The brightness just before and 30 ms after the transport start. */
    std::pair<double, double> brightnessAroundStart (bool followTransport)
    {
        auto target = hosttest::loadPrepared (sampleRate, blockSize);
        if (target == nullptr)
        {
            ADD_FAILURE() << "no instance";
            return {};
        }
        hosttest::restoreLayoutSound (*target);
        std::vector<std::pair<const char*, float>> settings{
            { "subEnabled", 0.0f },        { "noiseEnabled", 0.0f },   { "filterCutoffHz", 300.0f },
            { "wavetablePosition", 100.0f }, { "mod1Destination", 3.0f }, { "mod1Amount", 100.0f },
        };
        settings.insert (settings.end(), GetParam().settings.begin(), GetParam().settings.end());
        settings.emplace_back (GetParam().transportSwitch, followTransport ? 1.0f : 0.0f);
        for (const auto& [id, value] : settings)
            EXPECT_TRUE (setOn (*target, id, value)) << id;
        settle (*target);

        constexpr int64_t start = 188 * blockSize; // about a second in, at a block boundary
        StartingPlayHead head (start);
        target->setPlayHead (&head);
        hosttest::Recording sound;
        juce::AudioBuffer<float> buffer (2, blockSize);
        auto midi = hosttest::noteOn (a3);
        while (head.samplesDone < start + static_cast<int64_t> (sampleRate / 2))
        {
            buffer.clear();
            target->processBlock (buffer, midi);
            midi.clear();
            head.samplesDone += blockSize;
            sound.left.insert (sound.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        target->setPlayHead (nullptr);
        const auto lag = static_cast<double> (target->getLatencySamples());
        target->releaseResources();

        constexpr int window = 873; // two periods of A3
        constexpr int highestBin = 180;
        const auto brightnessAt = [&] (double secondsFromStart)
        {
            const double centre = static_cast<double> (start) + secondsFromStart * sampleRate + lag;
            return hosttest::spectralCentroidHz (
                sound.left, static_cast<size_t> (centre - window / 2), window, highestBin, sampleRate);
        };
        return { brightnessAt (-0.1), brightnessAt (0.03) };
    }
};

TEST_P (HostedTransportTrigger, ATransportStartRestartsTheEnvelopeThroughItsCycleSource)
{
    const auto [waiting, started] = brightnessAroundStart (true);
    EXPECT_GT (started, 1.3 * waiting) << "the restarted cycle starts the envelope, which opens the filter";

    const auto [before, after] = brightnessAroundStart (false);
    EXPECT_NEAR (after / before, 1.0, 0.1) << "a source that ignores the transport starts nothing";
    EXPECT_NEAR (before / waiting, 1.0, 0.1) << "both wait alike before the start";
}

INSTANTIATE_TEST_SUITE_P (
    CycleSources,
    HostedTransportTrigger,
    testing::Values (
        TransportTrigger{ "lfo1Cycle",
                          { { "lfo1RateHz", 0.5f },
                            { "env2TriggerSourceV24", 1.0f }, // "LFO 1 cycle"
                            { "env2AttackMs", 5.0f },
                            { "env2Sustain", 100.0f },
                            { "mod1Source", 3.0f } }, // ENV 2
                          "lfo1TransportRetrigger" },
        TransportTrigger{ "mseg1Cycle",
                          { { "mseg1Mode", 1.0f }, // Loop
                            { "mseg1RateMode", 0.0f },
                            { "mseg1DurationMs", 4000.0f },
                            { "env3TriggerSourceV24", 5.0f }, // "MSEG 1 cycle"
                            { "env3AttackMs", 5.0f },
                            { "env3Sustain", 100.0f },
                            { "mod1Source", 4.0f } }, // ENV 3
                          "mseg1TransportRetrigger" }),
    [] (const testing::TestParamInfo<TransportTrigger>& info) { return info.param.name; });

} // namespace
