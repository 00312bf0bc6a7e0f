/*
 * Tests SynthEngine from the outside: starting values, clamped inputs, event timing within a
 * block, the display snapshot and the voice budget. PreparedEngine gives each of its tests an
 * engine that is prepared, has a default snapshot applied and runs at unit gain. Its render fills
 * the output buffers with a non-zero value before the block, so samples the engine did not write
 * stand out. Key, controller and macro state is read back through the engine's getters rather than
 * judged from the samples.
 */
#include "engine/SynthEngine.h"
#include "engine/sources/OscillatorSpectralState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using velmor::EngineEvent;
using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using velmor::SynthEngine;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Velocity is fixed at 0.8; value matters to the controller events, and channel 0 addresses all
// channels in the tests below.
EngineEvent makeEvent (EngineEventType type, int offset, int channel = 1, int note = 60, float value = 0.0f)
{
    EngineEvent event;
    event.type = static_cast<int> (type);
    event.sampleOffset = offset;
    event.channel = channel;
    event.note = note;
    event.velocity = 0.8f;
    event.value = value;
    return event;
}

class PreparedEngine : public testing::Test
{
protected:
    void SetUp() override
    {
        engine->prepare (sampleRate, blockSize);
        engine->applyParameterSnapshot (*snapshot);
        engine->setOutputGain (1.0f);
    }

    void render (int n, const std::vector<EngineEvent>& events = {}, bool stereo = true)
    {
        left.assign (static_cast<size_t> (n), 0.25f);
        right.assign (static_cast<size_t> (n), 0.25f);
        engine->renderBlock (left.data(), stereo ? right.data() : nullptr, n, events.data(), static_cast<int> (events.size()));
    }

    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    std::vector<float> left, right;
};

TEST (SynthEngine, FreshEngineStartsIdleAt44100WithTheFullBudget)
{
    auto engine = std::make_unique<SynthEngine>();
    // Read before prepare and before a snapshot, so these are the values the constructor leaves.
    EXPECT_EQ (engine->getSampleRate(), 44100.0);
    EXPECT_EQ (engine->getVoiceBudget(), 64);
    EXPECT_EQ (engine->countActiveVoices(), 0);
    EXPECT_FALSE (engine->hasAppliedSnapshot());
    EXPECT_EQ (engine->getCurrentSnapshot().synth.filterPair.filter1.cutoffHz, 18000.0f);

    for (int i = 0; i < SynthEngine::maxVoices; ++i)
        EXPECT_FALSE (engine->getVoicePool()[i].isActive());
}

TEST (SynthEngine, DestroyingWithInstalledSpectralStatesFreesThem)
{
    auto engine = std::make_unique<SynthEngine>();
    velmor::OscillatorSpectralState* expected = nullptr;
    // The slot takes the state only while it holds expected, here null. On success the engine owns
    // the pointer and frees it, so the test must not delete it.
    EXPECT_TRUE (engine->getSpectralSlot (4095).compare_exchange_strong (expected, new velmor::OscillatorSpectralState()));
    engine.reset(); // a leak checker would flag the state if the engine kept it
}

TEST (SynthEngine, PrepareClampsTheBlockSize)
{
    auto engine = std::make_unique<SynthEngine>();
    engine->prepare (sampleRate, 20000);
    EXPECT_EQ (engine->getMaxBlockSize(), 16384);
    // Values below the range are raised: a rate of 0 becomes 1 and a block of -5 becomes 0, where
    // 20000 was lowered to 16384.
    engine->prepare (0.0, -5);
    EXPECT_EQ (engine->getSampleRate(), 1.0);
    EXPECT_EQ (engine->getMaxBlockSize(), 0);
}

TEST (SynthEngine, FirstSnapshotAlwaysCountsAndInstallsTheBuiltInBanks)
{
    auto engine = std::make_unique<SynthEngine>();
    engine->prepare (sampleRate, blockSize);
    EXPECT_FALSE (engine->hasAppliedSnapshot());
    // A default snapshot may match what a new engine already holds (both have a cutoff of 18000),
    // so the first one has to count even without a difference.
    engine->applyParameterSnapshot (EngineParameterSnapshot {});
    EXPECT_TRUE (engine->hasAppliedSnapshot());

    const auto& applied = engine->getCurrentSnapshot().synth;
    EXPECT_EQ (applied.filterPair.filter2.cutoffHz, 18000.0f);
    EXPECT_EQ (applied.filterPair.voiceLimit, 16);
    EXPECT_EQ (applied.sourceCore.unisonVoices[0], 1);
    EXPECT_EQ (applied.randomStreams.noteRandomStart, 321);

    const auto* core = engine->getSourceBank (0);
    ASSERT_NE (core, nullptr);
    const auto changes = engine->getSourceBankChangeCount();
    // Four nulls match the state the first snapshot left, so nothing counts as changed.
    engine->setSourceBanks (nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ (engine->getSourceBankChangeCount(), changes);

    const velmor::WavetableBank other;
    // The new bank moves the count by exactly one; passing the same pointer again below is no
    // change.
    engine->setSourceBanks (nullptr, &other, nullptr, nullptr);
    EXPECT_EQ (engine->getSourceBank (1), &other);
    EXPECT_EQ (engine->getSourceBankChangeCount(), changes + 1);
    engine->setSourceBanks (nullptr, &other, nullptr, nullptr);
    EXPECT_EQ (engine->getSourceBankChangeCount(), changes + 1);
}

TEST_F (PreparedEngine, NullLeftChannelOrEmptyBlockTouchesNothing)
{
    std::vector<float> untouched (8, 0.25f);
    // A null left channel is enough to drop the call, even with a usable right channel and a
    // positive length.
    engine->renderBlock (nullptr, untouched.data(), 8, nullptr, 0);
    engine->renderBlock (untouched.data(), untouched.data(), 0, nullptr, 0);
    engine->renderBlock (untouched.data(), untouched.data(), -3, nullptr, 0);

    for (float sample : untouched)
        EXPECT_EQ (sample, 0.25f);
}

TEST_F (PreparedEngine, AnIdleEngineWritesSilenceOverWhateverTheBufferHeld)
{
    render (blockSize);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (left[i], 0.0f);
        ASSERT_EQ (right[i], 0.0f);
    }
}

TEST_F (PreparedEngine, MonoOutputEqualsTheLeftChannelOfStereo)
{
    const std::vector<EngineEvent> events { makeEvent (EngineEventType::noteOn, 3), makeEvent (EngineEventType::noteOff, 90) };

    // A second engine is needed because rendering moves an engine's state on; the same one would
    // not start its mono block where the stereo block started.
    auto twin = std::make_unique<SynthEngine>();
    twin->prepare (sampleRate, blockSize);
    twin->applyParameterSnapshot (*snapshot);
    twin->setOutputGain (1.0f);

    render (blockSize, events, true);
    std::vector<float> mono (blockSize, 0.25f);
    twin->renderBlock (mono.data(), nullptr, blockSize, events.data(), static_cast<int> (events.size()));

    EXPECT_EQ (mono, left);
}

TEST_F (PreparedEngine, EveryVoiceIsLeftWithAOneSampleHorizonAfterABlock)
{
    // A horizon left above 1 would let a voice render ahead across the next
    // block's events. The whole-block path ends at 1 on its last sample, so
    // the case that matters is a voice going idle inside such a block.
    render (blockSize, { makeEvent (EngineEventType::noteOn, 0, 1, 60), makeEvent (EngineEventType::noteOff, 1, 1, 60) });
    // Caps the wait at 4000 blocks of 255 samples, about 21 seconds at 48 kHz, in case a voice
    // does not end; the ASSERT below then fails.
    int blocks = 0;
    while (engine->countActiveVoices() > 0 && blocks < 4000)
    {
        render (blockSize - 1); // no events: the whole-block path; odd, so the end falls inside a block
        ++blocks;
    }

    ASSERT_EQ (engine->countActiveVoices(), 0);
    for (int i = 0; i < SynthEngine::maxVoices; ++i)
        EXPECT_EQ (engine->getVoicePool()[i].renderHorizonSamples, 1) << "voice " << i;
}

TEST_F (PreparedEngine, EventsTakeEffectOnlyWhenDueWithinTheBlock)
{
    // 63 is the last offset inside a block of 64, so the events at 63 and 64 test both sides of
    // the limit.
    render (64, { makeEvent (EngineEventType::noteOn, 10, 1, 60), makeEvent (EngineEventType::noteOn, 63, 2, 61),
                  makeEvent (EngineEventType::noteOn, 64, 3, 62) });

    EXPECT_TRUE (engine->isKeyHeld (1, 60));
    EXPECT_TRUE (engine->isKeyHeld (2, 61));
    EXPECT_FALSE (engine->isKeyHeld (3, 62)) << "an event at offset n is lost";
}

TEST_F (PreparedEngine, SameOffsetEventsApplyInListOrder)
{
    // The two pairs are mirrored: on then off leaves key 60 up, off then on leaves key 64 down.
    // Sorting events of one offset by type would break one of them.
    render (16, { makeEvent (EngineEventType::noteOn, 4, 1, 60), makeEvent (EngineEventType::noteOff, 4, 1, 60),
                  makeEvent (EngineEventType::noteOff, 5, 1, 64), makeEvent (EngineEventType::noteOn, 5, 1, 64) });

    EXPECT_FALSE (engine->isKeyHeld (1, 60));
    EXPECT_TRUE (engine->isKeyHeld (1, 64));
}

TEST_F (PreparedEngine, ControllerEventsReachTheirChannels)
{
    // The sustain event on channel 0 reaches all 16 channels, while the bend on channel 5 stays
    // there. Macro 7 first takes 0.625; the event for macro 42 is then clamped to 7, and its NaN,
    // counted as 0, overwrites that value.
    render (32, { makeEvent (EngineEventType::sustain, 0, 0, 0, 1.0f), makeEvent (EngineEventType::pitchBend, 1, 5, 0, -1.0f),
                  makeEvent (EngineEventType::macroValue, 2, 1, 7, 0.625f),
                  makeEvent (EngineEventType::macroValue, 3, 1, 42, std::nanf ("")) });

    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_TRUE (engine->isSustainOn (channel)) << "channel " << channel;

    EXPECT_EQ (engine->getChannelBend (5), -1.0f);
    EXPECT_EQ (engine->getChannelBend (4), 0.0f);
    EXPECT_EQ (engine->getMacroValue (7), 0.0f) << "a non-finite value counts as 0, the index is clamped";

    // Releasing all notes in the same block must leave the macro value alone.
    render (32, { makeEvent (EngineEventType::macroValue, 0, 1, 3, 0.625f), makeEvent (EngineEventType::allNotes, 0, 0) });
    EXPECT_EQ (engine->getMacroValue (3), 0.625f);
}

TEST_F (PreparedEngine, AllNotesOnChannelZeroReleasesEveryChannel)
{
    render (8, { makeEvent (EngineEventType::noteOn, 0, 1, 60), makeEvent (EngineEventType::noteOn, 0, 9, 70) });
    ASSERT_TRUE (engine->isKeyHeld (9, 70));

    render (8, { makeEvent (EngineEventType::allNotes, 2, 0) });
    EXPECT_FALSE (engine->isKeyHeld (1, 60));
    EXPECT_FALSE (engine->isKeyHeld (9, 70));
}

TEST_F (PreparedEngine, DisplayReadsAreEmptyUntilPublishedAndWhileOff)
{
    auto empty = engine->readDisplaySnapshot();
    EXPECT_EQ (empty.getInt (velmor::EngineDisplaySnapshot::noteWord), -1);
    EXPECT_EQ (empty.getInt (velmor::EngineDisplaySnapshot::versionWord), 0);

    engine->setDisplaySnapshotEnabled (true);
    // Switching the display on publishes nothing by itself; the version stays 0 until a block is
    // rendered.
    EXPECT_EQ (engine->readDisplaySnapshot().getInt (velmor::EngineDisplaySnapshot::versionWord), 0);

    render (1);
    const auto published = engine->readDisplaySnapshot();
    // The version grows by 2 with each block rendered here, whatever its length: 2 after the block
    // of 1 sample, 4 after the one of 256.
    EXPECT_EQ (published.getInt (velmor::EngineDisplaySnapshot::versionWord), 2);
    EXPECT_EQ (published.getInt (velmor::EngineDisplaySnapshot::voiceCountWord), 0);
    EXPECT_EQ (published.getFloat (1074), 18000.0f);

    render (blockSize);
    EXPECT_EQ (engine->readDisplaySnapshot().getInt (velmor::EngineDisplaySnapshot::versionWord), 4);

    // Switching off hides what was already published, so the version reads 0 again and not 4.
    engine->setDisplaySnapshotEnabled (false);
    EXPECT_EQ (engine->readDisplaySnapshot().getInt (velmor::EngineDisplaySnapshot::versionWord), 0);
}

TEST (SynthEngine, VoiceBudgetFollowsTheMeasuredLoad)
{
    auto engine = std::make_unique<SynthEngine>();
    engine->prepare (sampleRate, blockSize);

    // Load per voice is the load over the voice count: 0.5 / 16 = 0.03125.
    engine->adaptVoiceBudget (0.5, 16);
    EXPECT_DOUBLE_EQ (engine->getRenderLoadPerVoice(), 0.03125);
    EXPECT_EQ (engine->getVoiceBudget(), 20);

    // The reset drops the earlier measurement, so that the next values depend on one load alone.
    engine->reset();
    engine->adaptVoiceBudget (2.0, 4);
    // 0.375 is 1.5 / 4 and not 2.0 / 4, so the load of 2.0 enters as 1.5.
    EXPECT_DOUBLE_EQ (engine->getRenderLoadPerVoice(), 0.375);
    EXPECT_EQ (engine->getVoiceBudget(), 8);

    // A light load on 3 voices does not raise the budget again, and a NaN load is passed over.
    engine->adaptVoiceBudget (0.01, 3);
    EXPECT_EQ (engine->getVoiceBudget(), 8);
    engine->adaptVoiceBudget (std::nan (""), 16);
    EXPECT_EQ (engine->getVoiceBudget(), 8);

    // With no voices there is nothing to divide by: the measurement goes back to 0 and the budget
    // to the full 64, although the load is high.
    engine->adaptVoiceBudget (0.9, 0);
    EXPECT_EQ (engine->getVoiceBudget(), 64);
    EXPECT_EQ (engine->getRenderLoadPerVoice(), 0.0);
}

TEST (SynthEngine, TempoAndGainAreClamped)
{
    auto engine = std::make_unique<SynthEngine>();
    // The tempo is kept to 20..400, and NaN gives 120. The clamped value also goes into the
    // engine's current snapshot, so the two must agree.
    engine->setFreeTempo (500.0);
    EXPECT_EQ (engine->getFreeTempo(), 400.0);
    EXPECT_EQ (engine->getCurrentSnapshot().synth.arpSequencer.tempoBpm, 400.0f);
    engine->setFreeTempo (10.0);
    EXPECT_EQ (engine->getFreeTempo(), 20.0);
    engine->setFreeTempo (std::nan (""));
    EXPECT_EQ (engine->getFreeTempo(), 120.0);

    // The gain is kept to 0..4, and a gain of 0 is written to masterGain in the snapshot as the
    // finite value -100.
    engine->setOutputGain (9.0f);
    EXPECT_EQ (engine->getOutputGain(), 4.0f);
    engine->setOutputGain (-1.0f);
    EXPECT_EQ (engine->getOutputGain(), 0.0f);
    EXPECT_EQ (engine->getCurrentSnapshot().synth.filterPair.masterGain, -100.0f);
}

} // namespace
