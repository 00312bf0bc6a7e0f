/*
 * Plays notes through the whole processor and checks how much delay line memory the voice filters
 * hold at each stage. The filter 1 model arrives through a parameter or a saved state, while the
 * comb circuit is switched on directly in the engine's voice pool. After prepare or a render, the
 * tests read the pool's byte count, the sounding voice's filters and the engine's service flag.
 * The last test depends on order: a render raises the request, serviceVoiceMemory settles it, and
 * the same two steps later give the memory back.
 */
#include "ProcessorTestRig.h"

#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// The voices' filters hold their comb delay lines only while a filter's comb
// model runs its circuit or resonator; the processor serves them at prepare
// and from the async update that the block render asks for.

namespace
{

constexpr int combModel = static_cast<int> (velmor::FilterModel::comb);

const velmor::VoicePool& voicesOf (VelmoraAudioProcessor& processor)
{
    return processor.getEngine().getVoicePool();
}

// Scans from index 0 and returns the first active voice, which is the one playing when a test has
// sent a single note. The result is null when nothing sounds, so callers assert on it before use.
// The pointer refers into the engine's own pool and must not outlive the processor.
const velmor::Voice* soundingVoice (VelmoraAudioProcessor& processor)
{
    const auto& pool = voicesOf (processor);
    for (int v = 0; v < velmor::VoicePool::voiceCount; ++v)
        if (pool[v].isActive())
            return &pool[v];
    return nullptr;
}

/** Switches the comb circuit on in filter 1 (both channels) of every voice,
    as a setting of the sound would; the comb model then reads the lines. */
void switchFilter1CombCircuitOn (VelmoraAudioProcessor& processor)
{
    // Writes to the voices directly and bypasses the parameters, so call it before the prepare or
    // render whose result depends on the circuit.
    auto& pool = processor.getEngine().getVoicePool();
    for (int v = 0; v < velmor::VoicePool::voiceCount; ++v)
        for (const size_t k : { size_t{ 0 }, size_t{ 1 } })
            pool[v].mainFilters[k].setStageEnabled (velmor::FilterStageSwitch::combCircuit, true);
}

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));
    return peak;
}

void setFilter1Model (VelmoraAudioProcessor& processor, int choice)
{
    // setValueNotifyingHost takes a normalised value, hence the conversion from the choice index.
    // ASSERT_NE returns from the enclosing function, which is why this helper is void; a failure
    // ends the helper and not the calling test.
    auto* parameter = processor.getParameterTree().getParameter ("filter1Model");
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (choice)));
}

TEST (ProcessorVoiceMemory, TheDefaultSoundHoldsNoVoiceDelayLines)
{
    ProcessorTestRig rig;
    EXPECT_EQ (voicesOf (rig.processor).getLineMemoryBytes(), 0u);
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    for (int block = 0; block < 4; ++block)
        rig.render();
    EXPECT_FALSE (rig.processor.getEngine().needsMemoryService());
    EXPECT_EQ (voicesOf (rig.processor).getLineMemoryBytes(), 0u);
}

TEST (ProcessorVoiceMemory, TheCombModelOnItsPlainLineSoundsWithoutVoiceDelayLines)
{
    ProcessorTestRig rig;
    rig.setPlain ("filter1Model", static_cast<float> (combModel));
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // The largest peak of the four blocks is kept, so the note may take more than one block to
    // become audible.
    float peak = 0.0f;
    for (int block = 0; block < 4; ++block)
    {
        rig.render();
        peak = std::max (peak, peakOf (rig.buffer));
    }
    const auto* voice = soundingVoice (rig.processor);
    ASSERT_NE (voice, nullptr);
    // Shows that the voice really runs the comb model; without this, zero bytes could just mean
    // that the model change never arrived.
    EXPECT_EQ (voice->mainFilters[0].model, combModel);
    EXPECT_FALSE (rig.processor.getEngine().needsMemoryService());
    EXPECT_EQ (voicesOf (rig.processor).getLineMemoryBytes(), 0u);
    EXPECT_TRUE (rig.bufferIsFinite());
    EXPECT_GT (peak, 1.0e-3f);
}

TEST (ProcessorVoiceMemory, ACombStateLoadedBeforePrepareSoundsFromTheFirstBlock)
{
    juce::MemoryBlock state;
    {
        // The source processor is destroyed at the end of this scope, so the state block is all
        // that passes to the second processor.
        VelmoraAudioProcessor source;
        setFilter1Model (source, combModel);
        source.getStateInformation (state);
    }

    VelmoraAudioProcessor processor;
    // The state and the circuit switch must both be in place before prepareToPlay, since the
    // checks right after it expect the lines to be there already.
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    switchFilter1CombCircuitOn (processor);
    processor.prepareToPlay (ProcessorTestRig::sampleRate, ProcessorTestRig::blockSize);

    // Served at prepare: nothing waits for the async update.
    auto& engine = processor.getEngine();
    EXPECT_FALSE (engine.needsMemoryService());
    EXPECT_FALSE (engine.hasMemoryFailure());
    const auto& pool = voicesOf (processor);
    // Covers the whole pool although no note has been played yet: any voice may be the one that
    // the first note starts.
    for (int v = 0; v < velmor::VoicePool::voiceCount; ++v)
        for (int k = 0; k < 2; ++k)
        {
            const auto& channel = pool[v].mainFilters[static_cast<size_t> (k)];
            ASSERT_EQ (channel.model, combModel) << "voice " << v;
            ASSERT_GT (channel.lineMemory.getHeldBytes(), 0u) << "voice " << v;
        }

    juce::AudioBuffer<float> buffer (2, ProcessorTestRig::blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);

    EXPECT_EQ (processor.getAppliedSnapshot().synth.filterPair.filter1.model, combModel);
    const auto* voice = soundingVoice (processor);
    ASSERT_NE (voice, nullptr);
    EXPECT_TRUE (voice->mainFilters[0].lineMemory.isAttached());
    EXPECT_TRUE (voice->mainFilters[1].lineMemory.isAttached());
    const float peak = peakOf (buffer);
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (peak, 1.0e-3f);
    processor.releaseResources();
}

TEST (ProcessorVoiceMemory, AModelChangeWhilePlayingIsServedAndSwitchingAwayFreesTheLines)
{
    ProcessorTestRig rig;
    auto& engine = rig.processor.getEngine();
    switchFilter1CombCircuitOn (rig.processor);
    rig.setPlain ("filter1Model", static_cast<float> (combModel));
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    rig.render();

    // The note start asked for the lines on the audio thread; the async update serves them.
    const auto* voice = soundingVoice (rig.processor);
    // From here the voice pointer is reused across later renders, which works because the note is
    // held and no other note is sent.
    ASSERT_NE (voice, nullptr);
    EXPECT_TRUE (engine.needsMemoryService());
    EXPECT_FALSE (voice->mainFilters[0].lineMemory.isAttached());
    // Calling the service directly runs it at this point on the test's thread, so the checks below
    // need no message loop.
    rig.processor.serviceVoiceMemory();
    EXPECT_FALSE (engine.needsMemoryService());
    const auto blockBytes = voice->mainFilters[0].lineMemory.getHeldBytes();
    EXPECT_GT (blockBytes, 0u);
    EXPECT_EQ (voice->mainFilters[1].lineMemory.getHeldBytes(), blockBytes);
    EXPECT_EQ (voicesOf (rig.processor).getLineMemoryBytes(), 2 * blockBytes); // the one sounding voice's filter 1
    rig.render();
    EXPECT_TRUE (rig.bufferIsFinite());

    // Back to the clean model while the note sounds: the lines are let go and freed.
    rig.setPlain ("filter1Model", 0.0f);
    // The new model reaches the voice during this render. The lines are then no longer wanted, but
    // their bytes stay held until the service call below, so the service flag stands for pending
    // frees as well as pending allocations.
    rig.render();
    EXPECT_FALSE (voice->mainFilters[0].lineMemory.isWanted());
    EXPECT_TRUE (engine.needsMemoryService());
    rig.processor.serviceVoiceMemory();
    EXPECT_EQ (voicesOf (rig.processor).getLineMemoryBytes(), 0u);
    EXPECT_FALSE (engine.needsMemoryService());
}

} // namespace
