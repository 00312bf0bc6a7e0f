// Effects loaded into the rack of the built Velmora.vst3 through its hosted
// parameters: a note played through them changes and stays finite, and the
// latency the host is told matches the rack's own, both when the instance is
// prepared and when the slots change while it plays.

#include "HostedPluginSupport.h"

#include "fx/rack/FxRack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Slot type codes are the effect type plus one.
constexpr int emptyCode = 1;
constexpr int spaceReverbCode = 15;
constexpr int characterDelayCode = 16;
constexpr int spectralFormantCode = 23;
constexpr int lookaheadLimiterCode = 30;

struct SlotPair
{
    const char* label;
    int firstCode, secondCode;
    int latencySamples; ///< one analysis frame (1024) for Spectral Formant, 5 ms (240) for the limiter's lookahead
};

constexpr SlotPair slotPairs[] = {
    { "Space Reverb, Character Delay", spaceReverbCode, characterDelayCode, 0 },
    { "Spectral Formant, empty", spectralFormantCode, emptyCode, 1024 },
    { "Spectral Formant, Lookahead Limiter", spectralFormantCode, lookaheadLimiterCode, 1264 },
    { "Lookahead Limiter, Space Reverb", lookaheadLimiterCode, spaceReverbCode, 240 },
};

/** The latency a rack of its own reports for the two slots, all on branch A in LINEAR routing. */
int rackLatency (const SlotPair& slots)
{
    auto rack = std::make_unique<velmor::FxRack> (0);
    auto config = std::make_unique<velmor::FxRackConfiguration>();
    rack->prepare (sampleRate);
    config->slots[0].type = slots.firstCode - 1;
    config->slots[1].type = slots.secondCode - 1;
    rack->configure (*config);
    return rack->reportedLatency;
}

/** Lets the asynchronous notifications between plug-in and host arrive. */
void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

class HostedFxRack : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = hosttest::loadBundle (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        prepare (*instance);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    static void prepare (juce::AudioProcessor& processor)
    {
        processor.releaseResources();
        processor.prepareToPlay (sampleRate, blockSize);
        deliverMessages();
    }

    void loadSlots (juce::AudioProcessor& processor, const SlotPair& slots)
    {
        ASSERT_TRUE (plainValues.set (processor, "FX Slot 1 Type Code", (float) slots.firstCode));
        ASSERT_TRUE (plainValues.set (processor, "FX Slot 1 On", 1.0f));
        ASSERT_TRUE (plainValues.set (processor, "FX Slot 2 Type Code", (float) slots.secondCode));
        ASSERT_TRUE (plainValues.set (processor, "FX Slot 2 On", 1.0f));
    }

    /** Half a second of A4, then two seconds after its note-off, both channels end to end. */
    std::vector<float> playNote()
    {
        const auto held = hosttest::record (*instance, hosttest::noteOn (69), (int) sampleRate / 2, blockSize);
        const auto tail = hosttest::record (*instance, hosttest::noteOff (69), (int) sampleRate * 2, blockSize);
        std::vector<float> sound = held.left;
        sound.insert (sound.end(), tail.left.begin(), tail.left.end());
        sound.insert (sound.end(), held.right.begin(), held.right.end());
        sound.insert (sound.end(), tail.right.begin(), tail.right.end());
        return sound;
    }

    void renderSilence() { hosttest::record (*instance, {}, blockSize * 4, blockSize); }

    hosttest::PlainValues plainValues;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedFxRack, TwoEffectsChangeTheNoteAndKeepItFinite)
{
    const auto dry = playNote();
    ASSERT_GT (*std::max_element (dry.begin(), dry.end()), 0.01f);

    loadSlots (*instance, slotPairs[0]);
    prepare (*instance);
    const auto wet = playNote();
    ASSERT_EQ (wet.size(), dry.size());

    float largestDifference = 0.0f;
    for (size_t i = 0; i < wet.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (wet[i])) << "sample " << i;
        largestDifference = std::max (largestDifference, std::abs (wet[i] - dry[i]));
    }

    EXPECT_GT (largestDifference, 0.01f);
}

TEST_F (HostedFxRack, AReverbRingsOnAfterTheDryNoteHasDied)
{
    // Half a second of note, two seconds after note-off: the dry voice is
    // silent in the last half second, a reverb slot still sounds there.
    const auto tailRms = [] (const std::vector<float>& sound)
    {
        const size_t channel = sound.size() / 2, last = (size_t) sampleRate / 2;
        double sum = 0.0;
        for (size_t i = channel - last; i < channel; ++i)
            sum += (double) sound[i] * sound[i];
        return std::sqrt (sum / (double) last);
    };

    const auto dry = playNote();
    EXPECT_LT (tailRms (dry), 1.0e-6);

    ASSERT_TRUE (plainValues.set (*instance, "FX Slot 1 Type Code", (float) spaceReverbCode));
    ASSERT_TRUE (plainValues.set (*instance, "FX Slot 1 On", 1.0f));
    prepare (*instance);
    const auto wet = playNote();
    EXPECT_GT (tailRms (wet), 1.0e-4) << "the reverb's tail";
}

TEST_F (HostedFxRack, ThePreparedLatencyIsTheRacksOwn)
{
    for (const auto& slots : slotPairs)
    {
        SCOPED_TRACE (slots.label);
        loadSlots (*instance, slots);
        prepare (*instance);

        VelmoraAudioProcessor direct;
        direct.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        loadSlots (direct, slots);
        prepare (direct);

        const int expected = rackLatency (slots);
        EXPECT_EQ (expected, slots.latencySamples);
        EXPECT_EQ (direct.getLatencySamples(), expected);
        EXPECT_EQ (instance->getLatencySamples(), expected);

        // Playing on does not change what the host was told.
        renderSilence();
        deliverMessages();
        EXPECT_EQ (instance->getLatencySamples(), expected);
        direct.releaseResources();
    }
}

struct TopologyCase
{
    const char* label;
    int routingMode;   ///< 0 LINEAR, 1 PARALLEL A/B, 2 SEND / RETURN
    int secondBranch;  ///< the branch of slot 2: 0 A, 1 B, 2 post
};

constexpr TopologyCase topologies[] = {
    { "LINEAR", 0, 0 },
    { "PARALLEL, second slot on B", 1, 1 },
    { "SEND / RETURN, second slot post", 2, 2 },
};

/** The latency a rack of its own reports for the two slots in a topology. */
int rackLatency (const SlotPair& slots, const TopologyCase& topology)
{
    auto rack = std::make_unique<velmor::FxRack> (0);
    auto config = std::make_unique<velmor::FxRackConfiguration>();
    rack->prepare (sampleRate);
    config->slots[0].type = slots.firstCode - 1;
    config->slots[1].type = slots.secondCode - 1;
    config->routingMode = topology.routingMode;
    config->slotBranch[1] = topology.secondBranch;
    rack->configure (*config);
    return rack->reportedLatency;
}

TEST_F (HostedFxRack, ANoteSoundsThroughTwoSlotsInEveryTopology)
{
    const auto dry = playNote();

    // The topology is not a parameter: it travels in the state's rack layout.
    const auto loadTopology = [this] (const SlotPair& slots, const TopologyCase& topology)
    {
        loadSlots (*instance, slots);
        const auto state = hosttest::stateEditedBy (*instance, [&] (juce::XmlElement& root)
        {
            auto* rack = root.getChildByName ("FxRackState");
            ASSERT_NE (rack, nullptr);
            rack->setAttribute ("topologySchema", 1);
            rack->setAttribute ("routingMode", topology.routingMode);
            rack->setAttribute ("slot2Branch", topology.secondBranch);
        });
        ASSERT_GT (state.getSize(), 0u);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        prepare (*instance);
    };

    for (const auto& topology : topologies)
    {
        SCOPED_TRACE (topology.label);

        // Two slots that report latency: the host is told the rack's figure for the topology.
        loadTopology (slotPairs[2], topology);
        EXPECT_EQ (instance->getLatencySamples(), rackLatency (slotPairs[2], topology));

        // Two slots that are heard: the note comes through, finite and changed.
        loadTopology (slotPairs[0], topology);
        const auto wet = playNote();
        ASSERT_EQ (wet.size(), dry.size());
        double difference = 0.0, energy = 0.0;
        for (size_t i = 0; i < wet.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (wet[i])) << "sample " << i;
            difference += std::abs (wet[i] - dry[i]);
            energy += std::abs (wet[i]);
        }
        EXPECT_GT (energy / (double) wet.size(), 1.0e-3) << "the note is heard";
        EXPECT_GT (difference / (double) wet.size(), 1.0e-3) << "the slots change it";
    }

    EXPECT_NE (rackLatency (slotPairs[2], topologies[0]), rackLatency (slotPairs[2], topologies[1]))
        << "the topologies differ in latency";
}

TEST_F (HostedFxRack, TheHostLearnsALatencyChangeWhilePlaying)
{
    ASSERT_EQ (instance->getLatencySamples(), 0);

    for (const auto& slots : { slotPairs[2], slotPairs[1], slotPairs[3], slotPairs[0] })
    {
        SCOPED_TRACE (slots.label);
        loadSlots (*instance, slots);
        renderSilence();
        deliverMessages();
        EXPECT_EQ (instance->getLatencySamples(), slots.latencySamples);
    }
}

} // namespace
