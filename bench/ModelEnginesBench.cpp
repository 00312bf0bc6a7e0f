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
constexpr int runs = 5;
constexpr int heldNotes = 64;
constexpr int quickNotes = 8;
constexpr int lowestNote = 24;
/** One processor with 64 sounding voices stays under this share of one core. */
constexpr double coreBudgetPercent = 15.0;

/** How a source picks an engine: "EngineV2" 1..6 selects engines 0..5, "EngineV3" turns engine 6 on. */
struct EngineChoice
{
    const char* label;
    float engineV2;
    float engineV3;
};

constexpr EngineChoice fmOperatorsChoice{ "source A on FM Operators", 5.0f, 0.0f };
constexpr EngineChoice voltageChoice{ "source A on Voltage", 6.0f, 0.0f };

constexpr std::array<EngineChoice, 5> choices{ {
    { "default sound (wavetable)", 0.0f, 0.0f },
    { "source A on Vintage", 2.0f, 0.0f },
    { "source A on Hard Digital", 3.0f, 0.0f },
    { "source A on Electric", 4.0f, 0.0f },
    { "source A on Poly Circuit", 0.0f, 1.0f },
} };

void setPlain (VelmoraAudioProcessor& processor, const char* id, float plain)
{
    if (auto* parameter = processor.getParameterTree().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/** 64 held notes (a chromatic cluster from C1, velocity 100) of the default
    state with source A on one engine, 48 kHz stereo, block 256: the first
    block carries the notes, the measured blocks carry no MIDI. */
void renderHeldNotes (const EngineChoice& choice, int notes = heldNotes, int repeats = runs)
{
    VelmoraAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    if (auto* limit = processor.getParameterTree().getParameter ("voiceLimit"))
        limit->setValueNotifyingHost (1.0f);
    setPlain (processor, "osc1EngineV2", choice.engineV2);
    setPlain (processor, "osc1EngineV3", choice.engineV3);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer silence;
    for (int i = 0; i < 4; ++i)
        processor.processBlock (buffer, silence);

    juce::MidiBuffer chord;
    for (int k = 0; k < notes; ++k)
        chord.addEvent (juce::MidiMessage::noteOn (1, lowestNote + k, (juce::uint8) 100), 0);
    processor.processBlock (buffer, chord);

    const auto renderRun = [&]
    {
        for (int block = 0; block < blocksPerRun; ++block)
            processor.processBlock (buffer, silence);
    };
    renderRun(); // warm-up: the attack and decay
    const auto times = bench::timeRepeated (repeats, renderRun);

    char label[96];
    std::snprintf (label, sizeof (label), "%d held notes, %s, 2 s", notes, choice.label);
    bench::report (label, times);

    // The best run is the least disturbed by the other processes on the machine.
    const double audioMillis = 1000.0 * blocksPerRun * blockSize / sampleRate;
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

void benchModelEngines()
{
    for (const auto& choice : choices)
        renderHeldNotes (choice);
}

/** One short run of 8 notes on each choice, for counting instructions with callgrind. */
void benchQuickModelEngines()
{
    for (const auto& choice : choices)
        renderHeldNotes (choice, quickNotes, 1);
}

void benchVoltage()
{
    renderHeldNotes (voltageChoice);
}

void benchFmOperators()
{
    renderHeldNotes (fmOperatorsChoice);
}

const bench::Registration modelEngines ("sources/modelEngines64", benchModelEngines);
const bench::Registration voltage ("sources/voltage64", benchVoltage);
const bench::Registration fmOperators ("sources/fmOperators64", benchFmOperators);
const bench::Registration quickModelEngines ("sources/quickModelEngines8", benchQuickModelEngines);

} // namespace
