#include "Bench.h"

#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerRun = 375; // 2 s of audio at 48 kHz
constexpr int heldNotes = 8;
constexpr int lowestNote = 24;

/** The default state's 8 held notes through processBlock while the editor
    shows live state: every block publishes the display record, so the newest
    voice fills its display record on every block's last frame. For counting
    instructions with callgrind (4 s of audio, 3,072,000 voice-frames at 2x). */
void benchDisplayPublishingDefault8()
{
    VelmoraAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    if (auto* limit = processor.getParameterTree().getParameter ("voiceLimit"))
        limit->setValueNotifyingHost (1.0f);
    processor.getEngine().setDisplaySnapshotEnabled (true);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer silence;
    for (int i = 0; i < 4; ++i)
        processor.processBlock (buffer, silence);

    juce::MidiBuffer chord;
    for (int k = 0; k < heldNotes; ++k)
        chord.addEvent (juce::MidiMessage::noteOn (1, lowestNote + k, (juce::uint8) 100), 0);
    processor.processBlock (buffer, chord);

    const auto renderRun = [&]
    {
        for (int block = 0; block < blocksPerRun; ++block)
            processor.processBlock (buffer, silence);
    };
    renderRun(); // warm-up
    bench::report ("default state, display publishing: 8 notes, 2 s at 48 kHz, block 256",
                   bench::timeRepeated (1, renderRun));
    processor.releaseResources();
}

const bench::Registration displayPublishing ("voice/displayPublishingDefault8", benchDisplayPublishingDefault8);

} // namespace
