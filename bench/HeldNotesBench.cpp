/*
 * Measures how much of one core a processor needs to sustain a held chord. A fresh processor is
 * prepared, shaped by the caller's setup and given its notes in one block; the timed runs then
 * render on from that state, so voices and block numbers carry over from run to run. The times are
 * finally set against the length of the audio rendered.
 */
#include "HeldNotesBench.h"

#include "Bench.h"

#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdio>

namespace bench
{

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerRun = 375; // 2 s of audio at 48 kHz
constexpr int lowestNote = 24;
/** One processor with 64 sounding voices stays under this share of one core. */
constexpr double coreBudgetPercent = 15.0;
} // namespace

void setPlain (VelmoraAudioProcessor& processor, const char* id, float plain)
{
    // The setter takes a normalised 0 to 1 value, so the plain value first passes through the
    // parameter's own range.
    if (auto* parameter = processor.getParameterTree().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Notes rise by semitones from 24, so at most 104 fit below the MIDI limit of 127. At least one
// repeat is needed, because the best and median are read from the measured times.
void renderHeldNotes (const char* name,
                      const std::function<void (VelmoraAudioProcessor&)>& setup,
                      int notes,
                      int repeats,
                      const EveryBlock& everyBlock)
{
    VelmoraAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    // Normalised 1 is the top of the parameter's range. It is set before setup runs, so setup can
    // still lower it.
    if (auto* limit = processor.getParameterTree().getParameter ("voiceLimit"))
        limit->setValueNotifyingHost (1.0f);
    setup (processor);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer silence;
    for (int i = 0; i < 4; ++i)
        processor.processBlock (buffer, silence);

    juce::MidiBuffer chord;
    for (int k = 0; k < notes; ++k)
        chord.addEvent (juce::MidiMessage::noteOn (1, lowestNote + k, (juce::uint8) 100), 0);
    processor.processBlock (buffer, chord);

    // The warm-up run counts too: with everyBlock given, the first measured block has number 375.
    int blockNumber = 0;
    const auto renderRun = [&]
    {
        for (int block = 0; block < blocksPerRun; ++block)
        {
            if (everyBlock)
                everyBlock (processor, blockNumber++);
            processor.processBlock (buffer, silence);
        }
    };
    renderRun(); // warm-up: the attack and decay
    const auto times = timeRepeated (repeats, renderRun);

    char label[128];
    std::snprintf (label, sizeof (label), "%d held notes, %s, 2 s", notes, name);
    report (label, times);

    // The best run is the least disturbed by the other processes on the machine.
    const double audioMillis = 1000.0 * blocksPerRun * blockSize / sampleRate;
    // 375 blocks of 256 samples last 2000 ms, so a best run of 100 ms gives 5 %.
    const double bestPercent = 100.0 * *std::min_element (times.begin(), times.end()) / audioMillis;
    auto sorted = times;
    std::sort (sorted.begin(), sorted.end());
    const double medianPercent = 100.0 * sorted[sorted.size() / 2] / audioMillis;
    std::printf ("  %.2f %% of one core (median %.2f %%): %s the budget of %.0f %%\n",
                 bestPercent,
                 medianPercent,
                 bestPercent < coreBudgetPercent ? "within" : "ABOVE",
                 coreBudgetPercent);
    processor.releaseResources();
}

} // namespace bench
