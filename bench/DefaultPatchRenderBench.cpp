#include "Bench.h"

#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerRun = 375; // 2 s of audio at 48 kHz
constexpr int runs = 3;
constexpr int lowestNote = 24;
constexpr std::array<int, 5> heldNoteCounts{ 1, 8, 16, 32, 64 };

/** Plays `count` held notes (a chromatic cluster from C1 upwards, velocity
    100) through the processor with its default state: every source, filter
    and effect the default sound has, exactly as a host would hear it. The
    first block carries the notes; the measured blocks carry no MIDI. With
    displayPublishing every block publishes the display record, as while the
    editor shows live state. */
void renderDefaultStateNotes (int count, int repeats, bool displayPublishing = false)
{
    const double audioMillis = 1000.0 * blocksPerRun * blockSize / sampleRate;
    {
        VelmoraAudioProcessor processor;
        processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        if (auto* limit = processor.getParameterTree().getParameter ("voiceLimit"))
            limit->setValueNotifyingHost (1.0f);
        processor.getEngine().setDisplaySnapshotEnabled (displayPublishing);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer silence;
        for (int i = 0; i < 4; ++i)
            processor.processBlock (buffer, silence);

        juce::MidiBuffer chord;
        for (int k = 0; k < count; ++k)
            chord.addEvent (juce::MidiMessage::noteOn (1, lowestNote + k, (juce::uint8) 100), 0);
        processor.processBlock (buffer, chord);

        const auto renderRun = [&]
        {
            for (int block = 0; block < blocksPerRun; ++block)
                processor.processBlock (buffer, silence);
        };
        renderRun(); // warm-up
        const auto times = bench::timeRepeated (repeats, renderRun);

        char label[96];
        std::snprintf (label,
                       sizeof (label),
                       "default state: %d notes, 2 s at 48 kHz, block 256%s",
                       count,
                       displayPublishing ? ", display publishing" : "");
        bench::report (label, times);

        auto sorted = times;
        std::sort (sorted.begin(), sorted.end());
        const double medianMillis = std::max (sorted[sorted.size() / 2], 1.0e-9);
        std::printf ("  real-time factor %.2f x   %.2f %% of one core   %.4f %% per note\n",
                     audioMillis / medianMillis,
                     100.0 * medianMillis / audioMillis,
                     100.0 * medianMillis / audioMillis / count);
        processor.releaseResources();
    }
}

void benchDefaultStateRender()
{
    for (const int count : heldNoteCounts)
        renderDefaultStateNotes (count, runs);
}

/** One short run of 8 notes of the default state, for counting instructions
    with callgrind (4 s of audio: 2 x 96,000 frames per note at the default 2x). */
void benchQuickDefaultState()
{
    renderDefaultStateNotes (8, 1);
}

/** The quick run with a second measured run: for callgrind, the difference
    from the quick run is the cost of 2 s of sustained notes alone (the quick
    run's warm-up holds the attack and decay). */
void benchSustainedDefaultState()
{
    renderDefaultStateNotes (8, 2);
}

/** The same 8 notes while every block publishes the display record. */
void benchDisplayPublishingDefaultState()
{
    renderDefaultStateNotes (8, 1, true);
}

const bench::Registration defaultStateRender ("voice/defaultStateRender", benchDefaultStateRender);
const bench::Registration quickDefaultState ("voice/quickDefault8", benchQuickDefaultState);
const bench::Registration sustainedDefaultState ("voice/sustainedDefault8", benchSustainedDefaultState);
const bench::Registration displayPublishing ("voice/displayPublishingDefault8", benchDisplayPublishingDefaultState);

} // namespace
