/*
 * Drives the processor's block callback with awkward block sizes, channel counts, MIDI streams and
 * parameter timing, and checks the resulting audio, voices, peaks or applied snapshot. The usual
 * path is to queue MIDI or set plain parameter values, render, then read; a value set without a
 * later render has not yet reached the snapshot being checked. Allocation counts start only after
 * warm-up blocks have run. State replacement and parameter batches are held open across a render,
 * then closed and followed by another, to show both what is held back and that it arrives
 * afterwards.
 */
#include "ProcessorTestRig.h"

#include "support/AllocationGuard.h"
#include "support/LayoutSound.h"

namespace
{

// GoogleTest builds a new fixture for each TEST_F, so parameters, voices and queued MIDI do not
// carry over from one test to the next.
class AudioBlockRender : public testing::Test
{
protected:
    ProcessorTestRig rig;
};

TEST_F (AudioBlockRender, AZeroSampleBlockRunsAndAppliesTheSnapshot)
{
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    rig.setPlain ("filter2CutoffHz", 1234.0f);

    // An empty block leaves no audio to judge by. A processor that returned early for it would
    // keep the earlier cutoff and fail the 1234 check.
    rig.render (0);

    EXPECT_TRUE (rig.processor.getEngine().hasAppliedSnapshot());
    EXPECT_FLOAT_EQ (rig.applied().filterPair.filter2.cutoffHz, 1234.0f);
}

TEST_F (AudioBlockRender, ABlockLargerThanPreparedRendersFiniteAudioWithoutAllocating)
{
    rig.render();
    // The extra 17 samples keep the length off a whole multiple of the prepared size, so a shorter
    // tail is rendered too.
    rig.render (ProcessorTestRig::blockSize * 4 + 17);
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    rig.midi.addEvent (juce::MidiMessage::noteOff (1, 60), ProcessorTestRig::blockSize * 3);

    // Counting begins after the MIDI is queued, because addEvent may grow the MIDI buffer's
    // storage. The direct processBlock call keeps the rig's own work out of the count.
    velmor::test::ScopedAllocationCounter counter;
    rig.processor.processBlock (rig.buffer, rig.midi);
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_TRUE (rig.bufferIsFinite());
}

TEST (AudioBlockRenderChunks, ANoteInABlockLongerThanPreparedStartsAtItsOwnSampleOfTheChunkThatHoldsIt)
{
    constexpr int prepared = ProcessorTestRig::blockSize;
    constexpr int hostBlock = prepared * 4;
    // Sound may begin a little after the note's own sample, for instance when a waveform or
    // envelope starts from zero, so the onset gets a window instead of one exact position.
    constexpr int soundWithin = 64;
    // The offsets fall on and around chunk edges: prepared - 1 is the last sample of the first
    // chunk and prepared the first of the second. A note at prepared + 188 that was started at its
    // chunk's beginning would sound 188 samples early and fail the lower bound.
    for (const int offset : { 0, 5, prepared - 1, prepared, prepared + 188, 3 * prepared - 2, 3 * prepared + 300 })
    {
        SCOPED_TRACE (offset);
        // A new rig for each offset keeps the previous note's tail from being taken for the first
        // sound.
        ProcessorTestRig rig;
        rig.render();
        rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), offset);
        rig.render (hostBlock);

        const float* left = rig.buffer.getReadPointer (0);
        // Stays -1 when the whole block is silent, which fails the lower bound even for offset 0.
        int firstSound = -1;
        for (int i = 0; i < hostBlock && firstSound < 0; ++i)
            if (left[i] != 0.0f)
                firstSound = i;
        EXPECT_GE (firstSound, offset) << "nothing sounds before the note";
        EXPECT_LT (firstSound, offset + soundWithin) << "the note sounds from its own sample";
    }
}

TEST_F (AudioBlockRender, ProcessBlockAllocatesNothingAfterWarmUp)
{
    for (int i = 0; i < 4; ++i)
        rig.render();

    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    rig.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 10);
    rig.midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 20);
    // The sustain pedal goes down before the note-off at sample 400, so the release is handled
    // with the pedal held.
    rig.midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 30);
    rig.midi.addEvent (juce::MidiMessage::noteOff (1, 60), 400);

    velmor::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 8; ++i)
        rig.processor.processBlock (rig.buffer, rig.midi);
    EXPECT_EQ (counter.allocations(), 0u);
    // Frees are counted as well, since returning memory to the heap can also stall an audio
    // thread.
    EXPECT_EQ (counter.deallocations(), 0u);
    EXPECT_TRUE (rig.bufferIsFinite());
}

TEST_F (AudioBlockRender, AHostParameterChangeReachesTheEngineInTheNextBlock)
{
    rig.render();
    rig.setPlain ("filter2CutoffHz", 777.0f);
    rig.setPlain ("osc3CoarseSemitones", -7.0f);

    rig.render();

    EXPECT_FLOAT_EQ (rig.applied().filterPair.filter2.cutoffHz, 777.0f);
    // Parameter ids number the oscillators from one and the snapshot from zero, so osc3 is index
    // 2.
    EXPECT_EQ (rig.applied().sourceCore.coarseSemitones[2], -7);
}

TEST_F (AudioBlockRender, AnOverlappingStateReplacementKeepsTheOldSnapshot)
{
    rig.setPlain ("filter2CutoffHz", 500.0f);
    rig.render();
    ASSERT_FLOAT_EQ (rig.applied().filterPair.filter2.cutoffHz, 500.0f);

    {
        // The state thread's bracket, held across the whole block.
        velmor::StateReplacementGuard::Scope replacing (
            const_cast<velmor::StateReplacementGuard&> (rig.processor.getStateReplacementGuard()));
        rig.setPlain ("filter2CutoffHz", 900.0f);
        rig.render();
        EXPECT_FLOAT_EQ (rig.applied().filterPair.filter2.cutoffHz, 500.0f);
    }

    // The scope has ended and 900 is not set again, so this block must pick up the change made
    // while the guard was held.
    rig.render();
    EXPECT_FLOAT_EQ (rig.applied().filterPair.filter2.cutoffHz, 900.0f);
}

TEST_F (AudioBlockRender, AnOpenBatchKeepsTheFmAndSceneBlocksOfTheLastClosedBatch)
{
    // No start-up route moves the second filter's cutoff read below.
    velmor::test::restoreLayoutSound (rig.processor);
    rig.setPlain ("sceneOwnXY", 0.0f); // the pad's own X, not the scene's position, is in force
    // The snapshot holds a hundredth of these plain values: 40 becomes 0.4 and 20 becomes 0.2.
    rig.setPlain ("osc2Fm4Index", 40.0f);
    rig.setPlain ("vectorX", 20.0f);
    rig.render();
    ASSERT_FLOAT_EQ (rig.applied().sourceSwitches.sourceFmBanks[1].index, 0.4f);
    ASSERT_FLOAT_EQ (rig.applied().scene.vectorX, 0.2f);

    rig.processor.beginParameterBatch();
    rig.setPlain ("osc2Fm4Index", 90.0f);
    rig.setPlain ("vectorX", 80.0f);
    rig.setPlain ("fm4Index", 70.0f);          // the shared bank is read live
    rig.setPlain ("filter2CutoffHz", 2222.0f); // and so is everything else
    rig.render();

    EXPECT_FLOAT_EQ (rig.applied().sourceSwitches.sourceFmBanks[1].index, 0.4f);
    EXPECT_FLOAT_EQ (rig.applied().scene.vectorX, 0.2f);
    EXPECT_FLOAT_EQ (rig.applied().sourceSwitches.sharedFmBank.index, 0.7f);
    EXPECT_FLOAT_EQ (rig.applied().filterPair.filter2.cutoffHz, 2222.0f);

    // Neither value is written again; closing the batch alone must let 90 and 80 through as 0.9
    // and 0.8.
    rig.processor.endParameterBatch();
    rig.render();
    EXPECT_FLOAT_EQ (rig.applied().sourceSwitches.sourceFmBanks[1].index, 0.9f);
    EXPECT_FLOAT_EQ (rig.applied().scene.vectorX, 0.8f);
}

TEST_F (AudioBlockRender, ChannelsFromTheThirdOnAreClearedAndMonoRenders)
{
    juce::AudioBuffer<float> wide (4, ProcessorTestRig::blockSize);
    wide.clear();
    // Filled with ones so that channels the processor left untouched would show a magnitude of 1.
    for (int channel = 2; channel < 4; ++channel)
        for (int i = 0; i < wide.getNumSamples(); ++i)
            wide.setSample (channel, i, 1.0f);

    rig.processor.processBlock (wide, rig.midi);
    EXPECT_EQ (wide.getMagnitude (2, 0, wide.getNumSamples()), 0.0f);
    EXPECT_EQ (wide.getMagnitude (3, 0, wide.getNumSamples()), 0.0f);

    juce::AudioBuffer<float> mono (1, ProcessorTestRig::blockSize);
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    rig.processor.processBlock (mono, rig.midi);
    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (mono.getSample (0, i)));
}

TEST_F (AudioBlockRender, AnUnpreparedProcessorRendersSilence)
{
    VelmoraAudioProcessor unprepared;
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.applyGain (0.0f);
    // A non-zero input tells real silencing from a callback that just returns and passes its input
    // through.
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.5f);
    juce::MidiBuffer midi;

    unprepared.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}

TEST_F (AudioBlockRender, TheAllOffControllersReachTheNotesThroughADenseControllerStream)
{
    // Plain controllers take a shorter way through the block's conversion
    // than the two all-off controllers: those must still stop the notes.
    struct Case
    {
        const char* label;
        int controller, channel;
        // held means an active voice still has its key down; sounding means a voice of the note is
        // active at all. After all notes off the release tail still sounds, so the two differ.
        bool held, sounding;
    };
    const Case cases[] = {
        { "all notes off releases the note", 123, 1, false, true },
        { "all sound off silences it", 120, 1, false, false },
        { "all notes off on another channel", 123, 2, true, true },
        { "reset all controllers is a plain controller", 121, 1, true, true },
        { "a plain controller", 74, 1, true, true },
    };

    constexpr int note = 57;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The rig is shared by all cases, so notes left by the previous one are stopped in a block
        // of their own before the new note starts.
        rig.midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        rig.midi.addEvent (juce::MidiMessage::allSoundOff (1), 0);
        rig.render();
        rig.midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        rig.render();

        // Controllers 20 to 59 stay clear of sustain (64) and the channel mode messages (120 and
        // up). The last event, i = 199, is controller 59 with value 71 on channel 2 at sample 200,
        // ahead of the tested controller at 300.
        for (int i = 0; i < 200; ++i)
            rig.midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 3, 20 + i % 40, i % 128), 1 + i);
        rig.midi.addEvent (juce::MidiMessage::controllerEvent (c.channel, c.controller, 0), 300);
        rig.render();

        const auto& pool = rig.processor.getEngine().getVoicePool();
        bool held = false, sounding = false;
        for (int i = 0; i < velmor::SynthEngine::maxVoices; ++i)
        {
            if (pool[i].isActive() && pool[i].note == note)
            {
                sounding = true;
                held = held || pool[i].keyHeld;
            }
        }
        EXPECT_EQ (held, c.held);
        EXPECT_EQ (sounding, c.sounding);
    }
}

// Both conditions are needed: 5 and 5 agree while a load is running, and 4 and 6 are both even
// although a load ran between them.
TEST (SnapshotApplyDecision, NeedsAnEvenUnchangedLoadCounter)
{
    EXPECT_TRUE (velmor::presetLoadIdle (4, 4));
    EXPECT_FALSE (velmor::presetLoadIdle (5, 5)); // a load is running
    EXPECT_FALSE (velmor::presetLoadIdle (4, 5)); // a load started during the bank reads
    EXPECT_FALSE (velmor::presetLoadIdle (4, 6)); // a whole load ran in between
}

TEST_F (AudioBlockRender, OutputPeaksAreTakenOnceAndCollectedOnlyWhileMetering)
{
    rig.processor.setMeteringEnabled (true);
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0);
    float loudest = 0.0f;
    for (int i = 0; i < 8; ++i)
    {
        rig.render();
        // Tracked over all eight blocks, so a peak that kept just the latest block would fall
        // short once the note has passed its loudest point.
        loudest = juce::jmax (loudest, rig.buffer.getMagnitude (0, 0, rig.buffer.getNumSamples()));
    }
    ASSERT_GT (loudest, 0.001f) << "the note sounds";
    const auto peaks = rig.processor.takeOutputPeaks();
    EXPECT_NEAR (peaks[0], loudest, 1e-6f) << "the loudest sample of every block since the last take";
    EXPECT_GT (peaks[1], 0.001f);
    const auto again = rig.processor.takeOutputPeaks();
    EXPECT_EQ (again[0], 0.0f) << "taking resets";
    EXPECT_EQ (again[1], 0.0f);

    rig.processor.setMeteringEnabled (false);
    // No note-off was queued, so the zero peak below comes from metering being off, not from a
    // released note.
    rig.render();
    const auto unmetered = rig.processor.takeOutputPeaks();
    EXPECT_EQ (unmetered[0], 0.0f) << "no editor, no peaks";
}

} // namespace
