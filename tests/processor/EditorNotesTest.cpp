/*
 * Exercises the notes that do not come from the host's MIDI alone: single notes and chords queued
 * from the editor, the keyboard latch, the preview fade and audition, and the note clip that
 * follows the host transport. Tests set the processor up, add MIDI, render block by block and then
 * ask the engine which keys are held or measure the last block. Editor notes are looked for on
 * channel 16 and clip notes on channel 1, which tells the sources apart. Tests of the transport
 * use a play head that they move on themselves. Several tests also count allocations while audio
 * renders.
 */
#include "ProcessorTestRig.h"

#include "processor/VelmoraKeyboardLatch.h"
#include "support/AllocationGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>

namespace
{

/** A host transport at a fixed tempo that moves on by the blocks rendered. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    // Tempo, play state and beat are read afresh on each call, so a test can change the public
    // fields between two blocks and the next query reports the new values.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setPpqPosition (beat);
        return info;
    }

    // Converts samples to beats at 48 kHz, so the rendering must use that rate too. At 120 BPM a
    // 512-sample block adds 512 * 120 / 2,880,000, about 0.0213 beats.
    void advance (int samples) { beat += samples * bpm / (60.0 * 48000.0); }

    double bpm = 120.0, beat = 0.0;
    bool playing = true;
};

// The rig is a protected base, so test bodies use its processor, buffer and midi directly.
// GoogleTest builds a new fixture for each test, so no processor state carries over.
class EditorNotes : public ::testing::Test, protected ProcessorTestRig
{
protected:
    // Measures only the block rendered last, as the largest absolute sample of either channel.
    float blockPeak() const
    {
        return std::max (buffer.getMagnitude (0, 0, buffer.getNumSamples()),
                         buffer.getMagnitude (1, 0, buffer.getNumSamples()));
    }

    bool anyKeyHeld (int channel)
    {
        for (int note = 0; note < 128; ++note)
            if (processor.getEngine().isKeyHeld (channel, note))
                return true;
        return false;
    }

    // The head moves after the render, so that during a block it reports the beat at which the
    // block starts.
    void renderWithHead (TestPlayHead& head)
    {
        render();
        head.advance (blockSize);
    }

    // Removes the old clip before adding the new one, so that a single clip child is left, then
    // has the processor take it from the state. The null undo manager keeps both edits out of any
    // undo history.
    void putClip (const char* xml)
    {
        auto& state = processor.getParameterTree().state;
        state.removeChild (state.getChildWithName ("NoteClipV92"), nullptr);
        state.appendChild (juce::ValueTree::fromXml (xml), nullptr);
        processor.syncNoteClipFromState();
    }
};

TEST_F (EditorNotes, SingleNoteSoundsForOneSecond)
{
    const int generation = processor.getAuditionGeneration();
    ASSERT_TRUE (processor.queueUiNote (69, 100));
    EXPECT_EQ (processor.getAuditionGeneration(), generation + 1) << "the note cancels any audition";
    render();
    EXPECT_TRUE (processor.getEngine().isKeyHeld (16, 69));
    EXPECT_GT (blockPeak(), 0.0f);

    // With the block above, this makes 93 blocks of 512 samples, 47,616 in all, just short of one
    // second. The two renders after the check bring the total to 48,640, past the release at
    // 48,000.
    for (int done = blockSize; done < 48000 - blockSize; done += blockSize)
        render();
    EXPECT_TRUE (processor.getEngine().isKeyHeld (16, 69));
    render();
    render();
    EXPECT_FALSE (processor.getEngine().isKeyHeld (16, 69)) << "released after one second";
}

TEST_F (EditorNotes, ChordSoundsAndTheSameChordTwiceRestarts)
{
    ASSERT_TRUE (processor.queueChordCommand (1, 1, 4, 2, false));
    render();
    for (int note : { 60, 64, 67 })
        EXPECT_TRUE (processor.getEngine().isKeyHeld (16, note)) << note;
    // The held keys look the same whether the first chord rings on or a second one began, so the
    // started word is kept to tell them apart.
    const auto firstStart = processor.getChordPlayer().getStartedWord();

    ASSERT_TRUE (processor.queueChordCommand (1, 1, 4, 2, false));
    render();
    EXPECT_NE (processor.getChordPlayer().getStartedWord(), firstStart) << "the second post is a command of its own";
    EXPECT_TRUE (processor.getEngine().isKeyHeld (16, 60));
}

enum class Blocker
{
    notPrepared,
    hostRunning,
    offline,
    pedalDown,
    keyboardNoteHeld,
    latchedNote,
    previewPending
};

// Joins the fixture with GoogleTest's parameter interface, so one test body runs once for each
// blocker on a new processor.
class EditorNoteRefusals : public EditorNotes, public ::testing::WithParamInterface<Blocker>
{
};

TEST_P (EditorNoteRefusals, QueueUiNoteAndTheGateRefuse)
{
    TestPlayHead head;
    switch (GetParam())
    {
        case Blocker::notPrepared:
        {
            // Uses a processor of its own that this case never prepares, and returns early because
            // the checks below look at the fixture's processor.
            VelmoraAudioProcessor fresh;
            EXPECT_FALSE (fresh.queueUiNote (60, 100));
            EXPECT_TRUE (fresh.canPlayUiNotes (false));
            return;
        }
        case Blocker::hostRunning:
            processor.setPlayHead (&head);
            // One block is rendered with the playing head attached, so the processor has met the
            // running transport before the note is tried.
            render();
            break;
        case Blocker::offline:
            processor.setNonRealtime (true);
            break;
        case Blocker::pedalDown:
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
            render();
            break;
        case Blocker::keyboardNoteHeld:
            // The key goes straight into the keyboard state with no render after it, so the
            // refusal must not depend on a block having run.
            processor.getKeyboardState().noteOn (1, 50, 1.0f);
            break;
        case Blocker::latchedNote:
            processor.getKeyboardLatch().setEnabled (true);
            midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90), 0);
            render();
            // The key is up again after this block, so the latch is what still holds the note when
            // the editor's note is tried.
            midi.addEvent (juce::MidiMessage::noteOff (1, 50), 0);
            render();
            break;
        case Blocker::previewPending:
            processor.setPreviewState (VelmoraAudioProcessor::previewFadeRequested);
            break;
    }

    // Read after the setup above, so that only a change made by the refused call can fail the
    // comparison.
    const int generation = processor.getAuditionGeneration();
    EXPECT_FALSE (processor.queueUiNote (60, 100));
    EXPECT_EQ (processor.getAuditionGeneration(), generation) << "a refused note leaves auditions alone";
    if (GetParam() != Blocker::previewPending)
        EXPECT_FALSE (processor.canPlayUiNotes (true));
    // The head is a local object, so it is detached before it goes out of scope while the
    // processor lives on.
    processor.setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          EditorNoteRefusals,
                          ::testing::Values (Blocker::notPrepared,
                                             Blocker::hostRunning,
                                             Blocker::offline,
                                             Blocker::pedalDown,
                                             Blocker::keyboardNoteHeld,
                                             Blocker::latchedNote,
                                             Blocker::previewPending));

TEST_F (EditorNotes, PreviewFadesToSilenceThenAuditionsThroughTheLimiter)
{
    // A ringing note first, so the fade has something to silence.
    ASSERT_TRUE (processor.queueUiNote (57, 127));
    for (int i = 0; i < 8; ++i)
        render();
    ASSERT_GT (blockPeak(), 0.0f);

    processor.setPreviewState (VelmoraAudioProcessor::previewFadeRequested);
    render(); // 10.7 ms of the 12 ms fade
    // The 12 ms fade is 576 samples long and ends 64 samples into this second block. The peak is
    // therefore measured on the third block, the first with no part of the fade in it.
    render();
    EXPECT_EQ (processor.getPreviewState(), VelmoraAudioProcessor::previewSilent);
    render();
    EXPECT_EQ (blockPeak(), 0.0f) << "silent while the browser loads";

    // The chord is queued while the preview is silent, and the state change after it starts the
    // audition with that chord waiting.
    ASSERT_TRUE (processor.queueChordCommand (1, 1, 4, 2, false));
    processor.setPreviewState (VelmoraAudioProcessor::previewStartAudition);

    // 120 ms of look-ahead are silent, then the audition plays at or below 0.75.
    float early = 0.0f, later = 0.0f;
    // Runs 11 blocks, 5,632 samples, which stay inside the 5,760 samples of look-ahead. A twelfth
    // block would reach into the audition and break the check for exact silence.
    for (int done = 0; done < 5760 - blockSize; done += blockSize)
    {
        render();
        early = std::max (early, blockPeak());
    }
    for (int i = 0; i < 100; ++i)
    {
        render();
        later = std::max (later, blockPeak());
    }
    EXPECT_EQ (processor.getPreviewState(), VelmoraAudioProcessor::previewIdle) << "the start was consumed";
    EXPECT_EQ (early, 0.0f);
    EXPECT_GT (later, 0.01f);
    EXPECT_LE (later, 0.75f + 1.0e-5f);
}

TEST_F (EditorNotes, LatchHoldsMidiNotesUntilTheSecondPress)
{
    processor.getKeyboardLatch().setEnabled (true);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0);
    render();
    midi.addEvent (juce::MidiMessage::noteOff (1, 62), 0);
    render();
    EXPECT_TRUE (processor.getEngine().isKeyHeld (1, 62)) << "latched past its note-off";

    midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0);
    render();
    EXPECT_FALSE (processor.getEngine().isKeyHeld (1, 62)) << "the second press releases it";

    // A note above the latch's reach of channels passes untouched: channel 0 cannot come from MIDI,
    // so the bypass is covered by the filter table; here the latch off releases what is held.
    midi.addEvent (juce::MidiMessage::noteOn (2, 70, (juce::uint8) 100), 0);
    render();
    // Note 70 is sent no note-off, so its release can only come from switching the latch off.
    processor.getKeyboardLatch().setEnabled (false);
    render();
    EXPECT_FALSE (processor.getEngine().isKeyHeld (2, 70));
}

TEST_F (EditorNotes, NoteClipInputDropsIncomingNotesWhileTheClipPlays)
{
    // The note fills the whole four-beat loop, so it has no gap that could explain a released key.
    // Its pitch, 72, differs from the incoming 40, which shows which source reached the engine.
    putClip (R"(<NoteClipV92 length="4" loop="1"><Note beat="0" length="4" pitch="72"/></NoteClipV92>)");
    setPlain ("noteClipEnabledV92", 1.0f);
    setPlain ("noteClipInputV92", 1.0f);
    TestPlayHead head;
    processor.setPlayHead (&head);

    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);
    renderWithHead (head);
    EXPECT_TRUE (processor.getEngine().isKeyHeld (1, 72));
    EXPECT_FALSE (processor.getEngine().isKeyHeld (1, 40));

    head.playing = false;
    renderWithHead (head);
    EXPECT_FALSE (processor.getEngine().isKeyHeld (1, 72)) << "nothing hangs at transport stop";
    processor.setPlayHead (nullptr);
}

TEST_F (EditorNotes, ClipOverflowEndsInAnAllOff)
{
    // 256 notes in a 1/64-beat loop: a 4,096-sample block at 400 BPM holds thousands of events.
    juce::String xml = R"(<NoteClipV92 length="0.015625" loop="1">)";
    // Starts lie about 0.000061 beats apart and each note lasts 0.00005, so one ends before the
    // next begins. At 400 BPM and 48 kHz the loop takes 112.5 samples and a 4,096-sample block
    // covers some 36 passes, each with 256 note-ons and as many note-offs.
    for (int i = 0; i < 256; ++i)
        xml << "<Note beat=\"" << (i * 0.015625 / 256.0) << "\" length=\"0.00005\" pitch=\"" << (36 + i % 60) << "\"/>";
    xml << "</NoteClipV92>";
    putClip (xml.toRawUTF8());
    setPlain ("noteClipEnabledV92", 1.0f);
    TestPlayHead head;
    head.bpm = 400.0;
    processor.setPlayHead (&head);
    // Preparing for the larger block and resizing the buffer come before the counter exists, so
    // their allocations are not charged to processBlock.
    processor.prepareToPlay (sampleRate, 4096);

    buffer.setSize (2, 4096);
    {
        velmor::test::ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (counter.allocations(), 0u);
    }
    EXPECT_FALSE (anyKeyHeld (1)) << "the all-off at the block's end leaves nothing hanging";
    EXPECT_TRUE (bufferIsFinite());
    processor.setPlayHead (nullptr);
}

TEST_F (EditorNotes, TwoThousandEventsInOneBlockDropTheRestWithoutAllocating)
{
    // The channel follows from the same i as the note, so there are 128 different channel and note
    // pairs, each struck 15 or 16 times in the block. The events are added before the counter
    // starts, because the MIDI buffer may grow here.
    for (int i = 0; i < 2000; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) 100), i % blockSize);
    velmor::test::ScopedAllocationCounter counter;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_TRUE (bufferIsFinite());
}

TEST_F (EditorNotes, ClipWithoutAUsablePlayHeadStaysSilent)
{
    putClip (R"(<NoteClipV92 length="2"><Note beat="0" length="1" pitch="60"/></NoteClipV92>)");
    setPlain ("noteClipEnabledV92", 1.0f);
    TestPlayHead head;
    processor.setPlayHead (&head);
    renderWithHead (head);
    ASSERT_TRUE (processor.getEngine().isKeyHeld (1, 60));

    // A beat that is not a number stays so through advance, so the test has to set a real one
    // before its next step.
    head.beat = std::numeric_limits<double>::quiet_NaN();
    renderWithHead (head);
    EXPECT_FALSE (processor.getEngine().isKeyHeld (1, 60)) << "no hanging note";
    // Beat 0.5 lies inside the note, which runs from 0 to 1, so the silence that follows is due to
    // the zero tempo and not to the position.
    head.beat = 0.5;
    head.bpm = 0.0;
    renderWithHead (head);
    EXPECT_FALSE (anyKeyHeld (1)) << "tempo 0: the clip is silent";
    processor.setPlayHead (nullptr);
}

TEST_F (EditorNotes, PanicStopsClipLatchKeyboardAndCommand)
{
    putClip (R"(<NoteClipV92 length="4"><Note beat="0" length="4" pitch="65"/></NoteClipV92>)");
    setPlain ("noteClipEnabledV92", 1.0f);
    TestPlayHead head;
    processor.setPlayHead (&head);
    processor.getKeyboardLatch().setEnabled (true);
    // No note-off follows for this key, so it is still down when panic is called.
    midi.addEvent (juce::MidiMessage::noteOn (3, 50, (juce::uint8) 100), 0);
    renderWithHead (head);
    ASSERT_TRUE (processor.getEngine().isKeyHeld (1, 65));
    ASSERT_TRUE (processor.getEngine().isKeyHeld (3, 50));

    processor.panic();
    renderWithHead (head);
    renderWithHead (head);
    EXPECT_FALSE (processor.getKeyboardLatch().isEnabled());
    EXPECT_FALSE (processor.getEngine().isKeyHeld (1, 65)) << "the clip is suspended while the transport runs";
    EXPECT_FALSE (processor.getEngine().isKeyHeld (3, 50));
    EXPECT_FALSE (processor.isUiNoteCommandPending());

    // The block rendered at a stop lets the processor see a stop and then a start. The beat has
    // reached only about 0.09 by the restart, still inside the clip's four-beat note, so that note
    // is due to sound.
    head.playing = false;
    renderWithHead (head);
    head.playing = true;
    renderWithHead (head);
    EXPECT_TRUE (processor.getEngine().isKeyHeld (1, 65)) << "a new start of the transport plays the clip again";
    processor.setPlayHead (nullptr);
}

TEST_F (EditorNotes, PeakMetersIgnoreNonFiniteSamples)
{
    juce::AudioBuffer<float> samples (1, 4);
    samples.setSample (0, 0, 0.25f);
    samples.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
    samples.setSample (0, 2, -std::numeric_limits<float>::infinity());
    // The largest finite value comes last and is negative: the result 0.5 shows that the scan goes
    // on past the NaN and the infinity and compares absolute values.
    samples.setSample (0, 3, -0.5f);
    EXPECT_FLOAT_EQ (VelmoraAudioProcessor::channelPeak (samples, 0, 4), 0.5f);
    samples.clear();
    EXPECT_EQ (VelmoraAudioProcessor::channelPeak (samples, 0, 4), 0.0f);
}

TEST_F (EditorNotes, MonoFoldMakesBothChannelsEqualAfter25Ms)
{
    processor.setMonoFold (true);
    processor.getStereoAnalysis().setEnabled (true);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // Four blocks are about 43 ms. The last one starts at 32 ms, after the 25 ms have passed, so
    // every sample in it can be compared for exact equality.
    for (int i = 0; i < 4; ++i)
        render();
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << i;
    velmor::StereoReadings readings;
    ASSERT_TRUE (processor.getStereoAnalysis().read (readings));
    EXPECT_NEAR (readings.correlation, 1.0f, 1.0e-3f);
}

TEST_F (EditorNotes, EverythingAtOnceRendersWithoutAllocating)
{
    putClip (
        R"(<NoteClipV92 length="1"><Note beat="0" length="0.25" pitch="60"/><Note beat="0.5" length="0.25" pitch="67"/></NoteClipV92>)");
    setPlain ("noteClipEnabledV92", 1.0f);
    processor.setMeteringEnabled (true);
    processor.setMonoFold (true);
    processor.getStereoAnalysis().setEnabled (true);
    processor.getKeyboardLatch().setEnabled (true);
    TestPlayHead head;

    // Counting starts once the clip and the switches are set, and it covers the editor calls, the
    // added MIDI and both render loops.
    velmor::test::ScopedAllocationCounter counter;
    // Editor side first: a pattern, latched notes, a preview fade and an audition.
    ASSERT_TRUE (processor.queueChordCommand (5, 1, 3, 1, true));
    for (int i = 0; i < 100; ++i)
    {
        // The fade gets ten blocks, about 107 ms, before the audition is started at block 50, well
        // over its 12 ms.
        if (i == 40)
            processor.setPreviewState (VelmoraAudioProcessor::previewFadeRequested);
        if (i == 50)
            processor.setPreviewState (VelmoraAudioProcessor::previewStartAudition);
        // Adds notes 40 to 44 at blocks 10, 30, 50, 70 and 90 without note-offs, so they are still
        // held when the clip begins.
        if (i % 20 == 10)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i / 20, (juce::uint8) 100), 0);
        render();
    }
    // Then the host plays the clip over the latched notes.
    processor.setPlayHead (&head);
    // A hundred blocks at 120 BPM are about 2.1 beats, more than twice the clip's length, so the
    // end of the clip is passed while allocations are counted.
    for (int i = 0; i < 100; ++i)
        renderWithHead (head);
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_GT (processor.getLoadReadings().peakPercent, 0.0f);
    EXPECT_TRUE (processor.getVectorDisplay().valid);
    processor.setPlayHead (nullptr);
}

} // namespace
