#include "Bench.h"

#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr double blockMillis = 1000.0 * blockSize / sampleRate;
constexpr int lowestNote = 24;
constexpr int silentBlocksBetweenChords = 8;

/** A processor with its default state, polyphony set to 64, prepared at
    48 kHz with blocks of 256 and run for a few silent blocks. */
std::unique_ptr<VelmoraAudioProcessor> makeDefaultProcessor()
{
    auto processor = std::make_unique<VelmoraAudioProcessor>();
    processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    if (auto* limit = processor->getParameterTree().getParameter ("voiceLimit"))
        limit->setValueNotifyingHost (1.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer silence;
    for (int i = 0; i < 4; ++i)
        processor->processBlock (buffer, silence);
    return processor;
}

juce::MidiBuffer chordAt (int count, int offset)
{
    juce::MidiBuffer chord;
    for (int k = 0; k < count; ++k)
        chord.addEvent (juce::MidiMessage::noteOn (1, lowestNote + k, (juce::uint8) 100), offset);
    return chord;
}

double fastest (std::vector<double> times)
{
    return *std::min_element (times.begin(), times.end());
}

double median (std::vector<double> times)
{
    const auto middle = times.begin() + static_cast<std::ptrdiff_t> (times.size() / 2);
    std::nth_element (times.begin(), middle, times.end());
    return *middle;
}

/** The block in which count notes start on idle voices at the given offset,
    tried again and again: between tries all sound is stopped and the voices
    return to idle, and each try times one idle block just before its chord
    block, so that a try's extra time is the chord's cost at the machine's
    load of that moment. Kept per try, so the median and the fastest can
    both be read. */
struct ChordBlockTimes
{
    std::vector<double> idleMillis;
    std::vector<double> chordMillis;

    /** The chord block's time above its own idle block, per note, in microseconds. */
    std::vector<double> perVoiceMicros (int count) const
    {
        std::vector<double> extra;
        for (size_t k = 0; k < chordMillis.size(); ++k)
            extra.push_back (1000.0 * (chordMillis[k] - idleMillis[k]) / count);
        return extra;
    }

    /** The fastest chord block above the fastest idle block, per note, in
        microseconds (a try's own difference can fall below zero when its
        idle block was interrupted). */
    double fastestPerVoiceMicros (int count) const
    {
        return 1000.0 * (fastest (chordMillis) - fastest (idleMillis)) / count;
    }
};

ChordBlockTimes timeChordBlock (VelmoraAudioProcessor& processor, int count, int offset, int tries)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer silence;
    juce::MidiBuffer allSoundOff;
    allSoundOff.addEvent (juce::MidiMessage::allSoundOff (1), 0);
    auto chord = chordAt (count, offset);

    ChordBlockTimes times;
    for (int attempt = 0; attempt < tries; ++attempt)
    {
        processor.processBlock (buffer, allSoundOff);
        for (int i = 0; i < silentBlocksBetweenChords; ++i)
            processor.processBlock (buffer, silence);

        times.idleMillis.push_back (bench::timeRepeated (1, [&] { processor.processBlock (buffer, silence); }).front());
        times.chordMillis.push_back (bench::timeRepeated (1, [&] { processor.processBlock (buffer, chord); }).front());
    }
    return times;
}

/** Note starts of the default sound through the processor.

    First the cost of starting one voice, the median (and the fastest) of
    singleVoiceTries tries: with one frame (the note at the block's last
    sample: allocation, parameter application, note start and the note's
    first frame, which runs its first control update) and with its whole
    first block of 256 frames (the note at sample 0). The per-voice figure is
    the block's time above the idle block just before it.

    Then the blocks in which 1, 16 or 64 notes start at the first or the last
    sample, as a share of the block's real time (medians of chordTries). */
void benchNoteStarts()
{
    constexpr int singleVoiceTries = 201;
    constexpr int chordTries = 41;

    auto processor = makeDefaultProcessor();

    const auto oneFrame = timeChordBlock (*processor, 1, blockSize - 1, singleVoiceTries);
    const auto firstBlock = timeChordBlock (*processor, 1, 0, singleVoiceTries);
    std::printf ("one voice start with its first frame (note at sample %d): median %6.2f us, fastest %6.2f us "
                 "(%d tries)\n",
                 blockSize - 1,
                 median (oneFrame.perVoiceMicros (1)),
                 oneFrame.fastestPerVoiceMicros (1),
                 singleVoiceTries);
    std::printf ("one voice start with its first block (note at sample 0, %d frames): median %6.2f us, fastest %6.2f "
                 "us (%d tries)\n",
                 blockSize,
                 median (firstBlock.perVoiceMicros (1)),
                 firstBlock.fastestPerVoiceMicros (1),
                 singleVoiceTries);

    for (const int count : { 1, 16, 64 })
    {
        for (const int offset : { 0, blockSize - 1 })
        {
            const auto times = timeChordBlock (*processor, count, offset, chordTries);
            const double chordMillis = median (times.chordMillis);
            std::printf ("note start: %2d notes at sample %3d  block median %7.3f ms = %6.1f %% of the block's real "
                         "time (fastest %6.1f %%);  per voice median %7.2f us above its idle block (idle %.3f ms)\n",
                         count,
                         offset,
                         chordMillis,
                         100.0 * chordMillis / blockMillis,
                         100.0 * fastest (times.chordMillis) / blockMillis,
                         median (times.perVoiceMicros (count)),
                         median (times.idleMillis));
        }
    }
}

/** The moving passage: a chord of voices notes (polyphony 64) restarted
    every 2 s and released after 1.8 s, so that every chord start meets the
    previous chord's releases and steals some of them; 10 s of audio after
    one warm-up chord. Reported beside the same chord held for 10 s. */
void benchMovingPassage (int voices)
{
    constexpr int chordPeriodBlocks = 375;  // 2 s
    constexpr int releaseAfterBlocks = 337; // 1.8 s
    constexpr int passageBlocks = 5 * chordPeriodBlocks;
    constexpr double passageMillis = 1000.0 * passageBlocks * blockSize / sampleRate;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer silence;
    auto chord = chordAt (voices, 0);
    juce::MidiBuffer release;
    for (int k = 0; k < voices; ++k)
        release.addEvent (juce::MidiMessage::noteOff (1, lowestNote + k), 0);

    const auto playMoving = [&] (VelmoraAudioProcessor& processor)
    {
        for (int block = 0; block < passageBlocks; ++block)
        {
            const int inPeriod = block % chordPeriodBlocks;
            processor.processBlock (buffer, inPeriod == 0 ? chord : inPeriod == releaseAfterBlocks ? release : silence);
        }
    };

    auto moving = makeDefaultProcessor();
    playMoving (*moving); // warm-up: the first chord meets no releases
    const double movingMillis = fastest (bench::timeRepeated (3, [&] { playMoving (*moving); }));

    auto held = makeDefaultProcessor();
    held->processBlock (buffer, chord);
    for (int block = 0; block < passageBlocks; ++block)
        held->processBlock (buffer, silence);
    const double heldMillis = fastest (bench::timeRepeated (3,
                                                            [&]
                                                            {
                                                                for (int block = 0; block < passageBlocks; ++block)
                                                                    held->processBlock (buffer, silence);
                                                            }));

    std::printf ("moving passage: %2d-note chords every 2 s released after 1.8 s, 10 s  %8.2f ms = %5.1f %% of one "
                 "core;  held chord %8.2f ms = %5.1f %%;  ratio %.2f\n",
                 voices,
                 movingMillis,
                 100.0 * movingMillis / passageMillis,
                 heldMillis,
                 100.0 * heldMillis / passageMillis,
                 movingMillis / heldMillis);
}

/** The one block that callgrind counts (--toggle-collect=*playCountedBlock*). */
[[gnu::noinline]] void
playCountedBlock (VelmoraAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
}

/** For instruction counts: one block in which count notes start at the
    given offset on idle voices of a warm processor, then one block of the
    held chord. */
void countChordBlock (int count, int offset)
{
    auto processor = makeDefaultProcessor();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer silence;
    auto chord = chordAt (count, offset);
    playCountedBlock (*processor, buffer, chord);
    playCountedBlock (*processor, buffer, silence);
    std::printf ("counted: %d notes at sample %d, then one held block\n", count, offset);
}

/** The start block and the held block that follows it, kept apart so that
    callgrind counts each on its own (--toggle-collect=*playCountedStartBlock*
    and --toggle-collect=*playCountedHeldBlock*, read inclusive). */
volatile int countedStartBlocks = 0;
volatile int countedHeldBlocks = 0;

// Each counts its calls after the block, so that the compiler neither folds
// the two into one nor turns the call into a jump callgrind cannot toggle on.
[[gnu::noinline]] void
playCountedStartBlock (VelmoraAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
    countedStartBlocks = countedStartBlocks + 1;
}

[[gnu::noinline]] void
playCountedHeldBlock (VelmoraAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
    countedHeldBlocks = countedHeldBlocks + 1;
}

/** For instruction counts of the start alone: count notes start at the given
    offset on idle voices of a warm processor (after a first chord started,
    rang and was silenced, so that every lazily built table exists), then
    one block of the held chord. */
void countStartApart (int count, int offset)
{
    auto processor = makeDefaultProcessor();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer silence;
    juce::MidiBuffer allSoundOff;
    allSoundOff.addEvent (juce::MidiMessage::allSoundOff (1), 0);
    auto chord = chordAt (count, offset);
    processor->processBlock (buffer, chord);
    for (int i = 0; i < 4; ++i)
        processor->processBlock (buffer, silence);
    processor->processBlock (buffer, allSoundOff);
    for (int i = 0; i < silentBlocksBetweenChords; ++i)
        processor->processBlock (buffer, silence);

    playCountedStartBlock (*processor, buffer, chord);
    playCountedHeldBlock (*processor, buffer, silence);
    std::printf ("counted apart: %d notes at sample %d, then one held block\n", count, offset);
}

const bench::Registration noteStarts ("voice/noteStarts", benchNoteStarts);
const bench::Registration countedApart1 ("voice/countedStartApart1", [] { countStartApart (1, 0); });
const bench::Registration countedApartLate1 ("voice/countedStartApartLate1",
                                             [] { countStartApart (1, blockSize - 1); });
const bench::Registration countedApart64 ("voice/countedStartApart64", [] { countStartApart (64, 0); });
const bench::Registration countedApartLate64 ("voice/countedStartApartLate64",
                                              [] { countStartApart (64, blockSize - 1); });
const bench::Registration countedStarts64 ("voice/countedChordStart64", [] { countChordBlock (64, 0); });
const bench::Registration countedStartsLate16 ("voice/countedChordStartLate16",
                                               [] { countChordBlock (16, blockSize - 1); });
const bench::Registration moving64 ("voice/movingChords64", [] { benchMovingPassage (64); });
const bench::Registration moving16 ("voice/movingChords16", [] { benchMovingPassage (16); });

} // namespace
