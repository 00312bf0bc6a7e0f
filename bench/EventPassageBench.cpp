#include "Bench.h"
#include "DefaultStateSnapshot.h"

#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerRun = 375; // 2 s of audio at 48 kHz
constexpr int heldNotes = 8;
constexpr int lowestNote = 36;

/** The engine snapshot of the processor's default state, with room for every voice. */
std::unique_ptr<velmor::EngineParameterSnapshot> defaultStateSnapshot()
{
    auto snapshot = bench::defaultStateSnapshot (sampleRate, blockSize);
    snapshot->synth.filterPair.voiceLimit = 64;
    return snapshot;
}

velmor::EngineEvent noteEvent (velmor::EngineEventType type, int note, int offset, float value = 0.0f)
{
    velmor::EngineEvent event;
    event.type = static_cast<int32_t> (type);
    event.note = note;
    event.velocity = 0.8f;
    event.value = value;
    event.sampleOffset = offset;
    return event;
}

/** Eight notes of the default state played straight into the engine: every
    fourth block one note ends at offset 60 and another starts at offset 180;
    with bends, every block also carries two pitch-bend events. Runs through
    the voice runs between events, or with every block with events on the
    per-sample voice path. */
void playEventPassage (bool withBends, bool runsBetweenEvents)
{
    const auto snapshot = defaultStateSnapshot();
    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (sampleRate, blockSize);
    engine->applyParameterSnapshot (*snapshot);
    engine->setVoiceRunsBetweenEvents (runsBetweenEvents);

    std::vector<float> left (blockSize), right (blockSize);
    std::vector<velmor::EngineEvent> chord;
    for (int k = 0; k < heldNotes; ++k)
        chord.push_back (noteEvent (velmor::EngineEventType::noteOn, lowestNote + 2 * k, 0));
    engine->renderBlock (left.data(), right.data(), blockSize, chord.data(), static_cast<int> (chord.size()));

    int block = 0;
    const auto renderRun = [&]
    {
        std::vector<velmor::EngineEvent> events;
        events.reserve (4);
        for (int b = 0; b < blocksPerRun; ++b, ++block)
        {
            events.clear();
            if (block % 4 == 0)
            {
                const int slot = (block / 4) % heldNotes;
                events.push_back (noteEvent (velmor::EngineEventType::noteOff, lowestNote + 2 * slot, 60));
                events.push_back (noteEvent (velmor::EngineEventType::noteOn, lowestNote + 2 * slot, 180));
            }
            if (withBends)
            {
                events.insert (events.begin(), noteEvent (velmor::EngineEventType::pitchBend, 0, 32, 0.1f));
                events.push_back (noteEvent (velmor::EngineEventType::pitchBend, 0, 224, 0.0f));
            }
            engine->renderBlock (left.data(), right.data(), blockSize, events.empty() ? nullptr : events.data(),
                                 static_cast<int> (events.size()));
        }
    };
    renderRun(); // warm-up
    const auto times = bench::timeRepeated (1, renderRun);

    char label[128];
    std::snprintf (label, sizeof (label), "default state engine: 8 notes, a note every 4 blocks%s, %s, 2 s",
                   withBends ? ", two bends a block" : "", runsBetweenEvents ? "voice runs" : "per sample");
    bench::report (label, times);
}

const bench::Registration notesRuns ("engine/eventNotes8/runs", [] { playEventPassage (false, true); });
const bench::Registration notesPerSample ("engine/eventNotes8/perSample", [] { playEventPassage (false, false); });
const bench::Registration bendsRuns ("engine/eventBends8/runs", [] { playEventPassage (true, true); });
const bench::Registration bendsPerSample ("engine/eventBends8/perSample", [] { playEventPassage (true, false); });

} // namespace
