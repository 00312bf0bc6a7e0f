/*
 * Runs auditions through the whole processor: a request hands over a rendered slot or a live note,
 * and the blocks rendered afterwards show whether it sounds, at what level and pitch, and for how
 * long. The fixture installs a play head whose transport state the tests set by hand; the
 * processor learns of a change when it renders its next block. Refusals show up as a false result
 * or as silence. Two kinds of ending are kept apart: stopAudition fades over 5 ms, while a
 * starting transport, an all-notes-off and panic silence the very next block.
 */
#include "AuditionFixtures.h"
#include "ProcessorStateSupport.h"
#include "ProcessorTestRig.h"

#include "processor/ChordShapes.h"
#include "support/AllocationGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{

/** A host transport that plays or stands. */
class SwitchablePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (playing);
        info.setPpqPosition (0.0);
        return info;
    }

    bool playing = false;
};

/** The default sound is silent without notes, so whatever the processor puts
    out here is the audition. */
class Auditions : public ::testing::Test, protected ProcessorTestRig
{
protected:
    Auditions()
    {
        processor.setPlayHead (&head);
        // 0 dB is unity, so measured peaks are the slot's own levels.
        setPlain ("masterGain", 0.0f);
    }
    // head belongs to this class and the processor to its base, so head is destroyed first. The
    // processor keeps the raw pointer and must be given null before that.
    ~Auditions() override { processor.setPlayHead (nullptr); }

    /** Renders `seconds` in blocks and returns the left channel. */
    std::vector<float> listen (double seconds)
    {
        std::vector<float> out;
        const auto samples = static_cast<size_t> (seconds * sampleRate);
        // Rounds up to whole blocks, and each call carries on from the last, so listen also serves
        // to let time pass.
        while (out.size() < samples)
        {
            render();
            for (int i = 0; i < blockSize; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        return out;
    }

    // Exactly one block, so a result of 0 means a cut without even a 5 ms fade.
    float blockPeak()
    {
        render();
        return buffer.getMagnitude (0, 0, blockSize);
    }

    SwitchablePlayHead head;
    velmor::WavetableBankPtr sine = auditiontest::sineBank();
};

} // namespace

TEST_F (Auditions, TheDefaultSoundIsSilentWithoutAnAudition)
{
    EXPECT_EQ (auditiontest::peak (listen (0.5), 0, 24000), 0.0f);
}

TEST_F (Auditions, AWavetableAuditionPlaysItsSweepForOnePointEightSeconds)
{
    // The second argument forces the audition past the user's switch; false respects it.
    processor.auditionWavetable (sine, false);
    const auto out = listen (2.5);
    EXPECT_NEAR (auditiontest::peak (out, 24000, 72000), 0.125f, 0.01f);
    EXPECT_NEAR (static_cast<double> (auditiontest::soundingLength (out)) / sampleRate, 1.8, 0.002);
    EXPECT_NEAR (auditiontest::crossingFrequency (out, 4800, 72000, sampleRate), 130.81, 0.2);
}

TEST_F (Auditions, TheAuditionFollowsTheMasterGainOnlyBelowUnity)
{
    struct Case
    {
        float masterDb;
        float peak;
    };
    // -12 dB is a factor of 0.2512, while +6 dB must leave 0.125 as it is: only a master below
    // unity scales the audition.
    for (const auto c : { Case{ -12.0f, 0.125f * 0.2512f }, Case{ 0.0f, 0.125f }, Case{ 6.0f, 0.125f } })
    {
        SCOPED_TRACE (c.masterDb);
        setPlain ("masterGain", c.masterDb);
        processor.auditionWavetable (sine, false);
        EXPECT_NEAR (auditiontest::peak (listen (1.0), 12000, 48000), c.peak, 0.04f * c.peak);
        processor.stopAudition();
        listen (0.1);
    }
}

TEST_F (Auditions, TheWavetableAuditionIsRefusedWhereItMustNotPlay)
{
    struct Case
    {
        const char* what;
        std::function<void (VelmoraAudioProcessor&)> request;
    };
    const auto instrument = auditiontest::loopedSineInstrument();
    // The cases with no bank, with an instrument and offline are forced, which shows that forcing
    // does not override these reasons.
    const Case cases[] = {
        { "no bank", [] (VelmoraAudioProcessor& p) { p.auditionWavetable (nullptr, true); } },
        { "an instrument", [instrument] (VelmoraAudioProcessor& p) { p.auditionWavetable (instrument, true); } },
        { "auditions switched off",
          [this] (VelmoraAudioProcessor& p)
          {
              // The switch is turned back on before anything is rendered. The silence afterwards
              // therefore means that the request was dropped, not that playback was muted; the
              // offline case works the same way.
              p.setUiWavetableAudition (false);
              p.auditionWavetable (sine, false);
              p.setUiWavetableAudition (true);
          } },
        { "offline",
          [this] (VelmoraAudioProcessor& p)
          {
              p.setNonRealtime (true);
              p.auditionWavetable (sine, true);
              p.setNonRealtime (false);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.request (processor);
        EXPECT_EQ (auditiontest::peak (listen (0.2), 0, 9600), 0.0f);
    }

    // Forced, it ignores the switch.
    processor.setUiWavetableAudition (false);
    processor.auditionWavetable (sine, true);
    EXPECT_GT (auditiontest::peak (listen (0.5), 0, 24000), 0.1f);
}

TEST_F (Auditions, ASourceNoteAuditionPlaysAtItsPitch)
{
    ASSERT_TRUE (processor.auditionSourceNote (sine, 69, 100));
    const auto out = listen (2.0);
    EXPECT_NEAR (auditiontest::crossingFrequency (out, 4800, 72000, sampleRate), 440.0, 0.5);
    EXPECT_NEAR (static_cast<double> (auditiontest::soundingLength (out)) / sampleRate, 1.8, 0.002);
}

TEST_F (Auditions, NoteAuditionsAreRefusedWhileEditorNotesMayNotPlay)
{
    processor.setPreviewState (VelmoraAudioProcessor::previewFadeRequested);
    EXPECT_FALSE (processor.auditionSourceNote (sine, 60, 100)) << "a preview is pending";
    EXPECT_FALSE (processor.playInstrumentPreviewNote (auditiontest::loopedSineInstrument(), 60, 100));
    // Back to idle, or the refusals below could have this cause and not their own.
    processor.setPreviewState (VelmoraAudioProcessor::previewIdle);

    EXPECT_FALSE (processor.auditionSourceNote (nullptr, 60, 100));
    EXPECT_FALSE (processor.playInstrumentPreviewNote (sine, 60, 100)) << "a plain table is no instrument";

    head.playing = true;
    // The transport is read while a block is processed, so one block has to pass before the
    // requests can see it.
    render();
    EXPECT_FALSE (processor.auditionSourceNote (sine, 60, 100)) << "the host plays";
    EXPECT_FALSE (processor.playInstrumentPreviewNote (auditiontest::loopedSineInstrument(), 60, 100));
    const auto data = auditiontest::instrumentData (1000, [] (int) { return 0.5f; }, { auditiontest::zone (0, 1000) });
    // This call is judged by the output alone: once the transport stops again, a slot left waiting
    // would be heard.
    processor.auditionInstrumentZone (*data, 0);
    head.playing = false;
    EXPECT_EQ (auditiontest::peak (listen (0.2), 0, 9600), 0.0f);

    VelmoraAudioProcessor unprepared;
    EXPECT_FALSE (unprepared.auditionSourceNote (sine, 60, 100));
}

TEST_F (Auditions, StartingTheTransportStopsAnAuditionAndDropsAPublishedOne)
{
    processor.auditionWavetable (sine, false);
    listen (0.5);
    head.playing = true;
    EXPECT_EQ (blockPeak(), 0.0f) << "stopped at once";

    processor.auditionWavetable (sine, false); // published while the host plays
    // These blocks let the store take the waiting slot and drop it while the host still plays.
    listen (0.1);
    head.playing = false;
    EXPECT_EQ (auditiontest::peak (listen (0.5), 0, 24000), 0.0f) << "never played later";
}

TEST_F (Auditions, AnAllNotesOffStopsTheAudition)
{
    processor.auditionWavetable (sine, false);
    listen (0.5);
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    EXPECT_EQ (blockPeak(), 0.0f);
    EXPECT_EQ (auditiontest::peak (listen (0.5), 0, 24000), 0.0f);
}

TEST_F (Auditions, StopAuditionFadesOutAndDropsOnlyASingleEditorNote)
{
    processor.auditionWavetable (sine, false);
    listen (0.5);
    const int generation = processor.getAuditionGeneration();
    processor.stopAudition();
    EXPECT_EQ (processor.getAuditionGeneration(), generation + 1);
    render();
    // At 48 kHz the fade lasts 240 samples, and the first 24 still carry at least 90 percent of
    // the level.
    EXPECT_GT (buffer.getMagnitude (0, 0, 24), 0.05f) << "a fade, not a cut";
    EXPECT_EQ (buffer.getMagnitude (0, 240, blockSize - 240), 0.0f) << "silent after 5 ms";

    // A pending chord stays; a pending single note goes, its counter kept.
    ASSERT_TRUE (processor.queueChordCommand (1, 1, 3, 1, false));
    processor.stopAudition();
    EXPECT_TRUE (processor.isUiNoteCommandPending());

    // The command word keeps its counter in the upper 32 bits. Dropping the note clears the
    // pending state without moving that counter.
    velmor::ChordPlayer single;
    single.post (velmor::uinote::encodeSingleNote (60, 100));
    const uint64_t counter = single.getCommandWord() >> 32;
    single.dropPendingSingleNote();
    EXPECT_FALSE (single.isCommandPending());
    EXPECT_EQ (single.getCommandWord() >> 32, counter);
}

TEST_F (Auditions, RestoringAStateStopsTheAudition)
{
    const auto saved = statetest::save (processor);
    processor.auditionWavetable (sine, false);
    listen (0.5);
    statetest::load (processor, saved);
    listen (0.1);
    EXPECT_EQ (auditiontest::peak (listen (0.5), 0, 24000), 0.0f);
}

TEST_F (Auditions, SwitchingTheAuditionKeysOffStopsTheAudition)
{
    for (const bool wavetableKey : { true, false })
    {
        SCOPED_TRACE (wavetableKey);
        // The first pass leaves this switch off, and an unforced request would then be refused.
        processor.setUiWavetableAudition (true);
        processor.auditionWavetable (sine, false);
        listen (0.3);
        // Either switch ends the sweep, also the one named for instruments.
        if (wavetableKey)
            processor.setUiWavetableAudition (false);
        else
            processor.setUiInstrumentAutoPlay (false);
        listen (0.1);
        EXPECT_EQ (auditiontest::peak (listen (0.3), 0, 14400), 0.0f);
    }
}

TEST_F (Auditions, AnInstrumentNotePlaysUntilInvalidated)
{
    ASSERT_TRUE (processor.playInstrumentPreviewNote (auditiontest::loopedSineInstrument(), 69, 127));
    const auto held = listen (2.5);
    EXPECT_NEAR (auditiontest::peak (held, 48000 * 2, held.size()), 0.16f, 0.01f) << "past a rendered audition's end";
    EXPECT_NEAR (auditiontest::crossingFrequency (held, 4800, held.size(), sampleRate), 440.0, 0.5);

    processor.invalidateInstrumentPreview();
    const auto released = listen (0.3);
    const auto length = static_cast<double> (auditiontest::soundingLength (released));
    EXPECT_NEAR (length / sampleRate, 0.12, 0.002) << "a 120 ms release";
}

TEST_F (Auditions, AZoneAuditionPlaysTheZoneAndAMissingZoneChangesNothing)
{
    // A one-shot zone of 0.5 s of a 220 Hz sine.
    const auto data = auditiontest::instrumentData (
        48000,
        [] (int i) { return 0.5f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 220.0 * i / 48000.0)); },
        { auditiontest::zone (0, 24000) });
    processor.auditionInstrumentZone (*data, 0);
    const auto out = listen (1.0);
    EXPECT_NEAR (static_cast<double> (auditiontest::soundingLength (out)) / sampleRate, 0.5, 0.002);
    EXPECT_NEAR (auditiontest::crossingFrequency (out, 2400, 21600, sampleRate), 220.0, 0.5);

    // The sweep plays; asking for a zone the instrument does not have must not cut it.
    processor.auditionWavetable (sine, false);
    listen (0.5);
    // Index 1 is one past the only zone. Both requests have to return before anything is
    // cancelled, or the sweep would be lost.
    processor.auditionInstrumentZone (*data, 1);
    processor.auditionInstrumentZone (*data, -1);
    render();
    // A stop fade would have ended by sample 240, so sound from 256 on rules one out.
    EXPECT_GT (buffer.getMagnitude (0, 256, 256), 0.1f) << "no stop fade";
    EXPECT_GT (auditiontest::peak (listen (0.5), 0, 24000), 0.1f);
}

TEST_F (Auditions, AMonoOutputGetsTheMeanOfBothSides)
{
    // The layout changes between release and prepare, and the blocks then go straight to
    // processBlock with a buffer of one channel.
    processor.releaseResources();
    processor.setPlayConfigDetails (0, 1, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.auditionWavetable (sine, false);

    juce::AudioBuffer<float> mono (1, blockSize);
    float peakSeen = 0.0f;
    for (int block = 0; block < 200; ++block)
    {
        mono.clear();
        processor.processBlock (mono, midi);
        peakSeen = std::max (peakSeen, mono.getMagnitude (0, 0, blockSize));
    }
    // Adding both sides without halving would give 0.25.
    EXPECT_NEAR (peakSeen, 0.125f, 0.01f) << "a mono slot's mean is the slot itself";
}

TEST_F (Auditions, TheBlockAllocatesNothingWhileAnAuditionPlays)
{
    processor.auditionSourceNote (sine, 60, 100);
    // The first block, which picks the slot up, runs before counting starts, so the count covers
    // blocks in which the audition is already playing.
    render();
    velmor::test::ScopedAllocationCounter counter;
    for (int block = 0; block < 20; ++block)
        render();
    EXPECT_EQ (counter.allocations(), 0u);
}

TEST_F (Auditions, AFullResetStopsTheAuditionAtOnce)
{
    processor.auditionWavetable (sine, false);
    listen (0.3);
    // Unlike stopAudition, panic leaves no fade: the whole next block is zero.
    processor.panic();
    EXPECT_EQ (blockPeak(), 0.0f);
    EXPECT_EQ (auditiontest::peak (listen (0.3), 0, 14400), 0.0f);
}

namespace
{
/** A block's controller and what it does to an audition that waits for it. */
struct WaitingAuditionCase
{
    const char* what;
    int controller;
    int value;
    bool soundsInTheBlock;
    // Covers the 0.3 s after that block; false means the waiting audition was dropped, not
    // postponed.
    bool soundsLater;
};
} // namespace

/** The block's pre-scan reads every controller: the pedal pressed is an
    intent to play and the all-offs stop what is waiting; any other
    controller, however many, changes nothing for an audition. */
TEST_F (Auditions, AWaitingAuditionMeetsTheBlocksControllers)
{
    // Values below 64 count as pedal up, so 63 and 64 sit on either side of the switch.
    // Controllers 65 and 122 are direct neighbours of ones that act, which exposes a range
    // compared wrongly.
    const WaitingAuditionCase cases[] = {
        { "volume", 7, 100, true, true },
        { "pedal up", 64, 63, true, true },
        { "pedal pressed", 64, 64, false, false },
        { "controller 65", 65, 127, true, true },
        { "all sound off", 120, 0, false, false },
        { "all notes off", 123, 0, false, false },
        { "controller 122", 122, 0, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setPlain ("masterGain", 0.0f);
        listen (0.2);
        processor.auditionWavetable (sine, false);
        // Forty harmless controllers, numbers 20 to 49 over all 16 channels, stand on each side of
        // the tested one. A scan that looks only at the first or last events of the block would
        // miss it.
        for (int i = 0; i < 40; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, 20 + i % 30, i), i);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, c.controller, c.value), 50);
        for (int i = 0; i < 40; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, 20 + i % 30, 127 - i), 60 + i);
        EXPECT_EQ (blockPeak() > 0.0f, c.soundsInTheBlock);
        EXPECT_EQ (auditiontest::peak (listen (0.3), 0, 14400) > 0.0f, c.soundsLater);
        processor.stopAudition();
        listen (0.5);
        // Lifts the pedal that one case pressed, so the next case starts with it up.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
        listen (0.1);
    }
}
