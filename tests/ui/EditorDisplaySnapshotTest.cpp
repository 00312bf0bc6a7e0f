// The live display as the editor meets it: opening the editor turns the
// engine's display publishing on; a chord played through processBlock on a
// thread of its own shows up in the records the message thread reads (voice
// count, newest note, ENV 1's stage, the scope of the rendered output); the
// release empties it; closing the editor makes reads empty again. The audio
// is the same bit for bit with the editor open or not.

#include "EditorTestSupport.h"

#include "engine/EngineDisplaySnapshot.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace
{
using velmor::EngineDisplaySnapshot;
using velmor::test::EditorFixture;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int chord[] = { 60, 64, 67 };
constexpr int newestNote = 67;
constexpr int heldBlocks = 120;    ///< 0.64 s: through the 0.2 s attack and 0.2 s decay into sustain
constexpr int releasedBlocks = 60; ///< 0.32 s after a 0.1 s release
constexpr int env1Level = 4, env1Progress = 5, env1Stage = 6;
constexpr int attackStage = 1, sustainStage = 4;
constexpr int scopeEntries = 128;
constexpr int samplesPerScopeEntry = 4; ///< 48 kHz / 12 kHz

void setPlain (VelmoraAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** A slow amplifier envelope, so that each stage lasts many blocks. */
void slowEnvelope (VelmoraAudioProcessor& processor)
{
    setPlain (processor, "attackMs", 200.0f);
    setPlain (processor, "decayMs", 200.0f);
    setPlain (processor, "releaseMs", 100.0f);
}

/** Renders blocks and keeps the stereo output. */
struct BlockRenderer
{
    VelmoraAudioProcessor& processor;
    juce::AudioBuffer<float> buffer{ 2, blockSize };
    std::vector<float> left, right;

    void render (juce::MidiBuffer& midi)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        midi.clear();
        for (int i = 0; i < blockSize; ++i)
        {
            left.push_back (buffer.getSample (0, i));
            right.push_back (buffer.getSample (1, i));
        }
    }

    void renderPassage (int firstBlock, int blocks, const std::function<void (int)>& afterBlock)
    {
        for (int b = firstBlock; b < firstBlock + blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (int k = 0; k < 3; ++k)
                    midi.addEvent (juce::MidiMessage::noteOn (1, chord[k], 0.8f), k);
            if (b == heldBlocks)
                for (int k = 0; k < 3; ++k)
                    midi.addEvent (juce::MidiMessage::noteOff (1, chord[k]), k);
            render (midi);
            if (afterBlock)
                afterBlock (b);
        }
    }
};

/** The scope the display shows for an output: the last 128 means of four mono samples. */
std::vector<float> decimatedScope (const std::vector<float>& left, const std::vector<float>& right)
{
    std::vector<float> entries;
    const size_t first = left.size() - (size_t) (scopeEntries * samplesPerScopeEntry);
    for (int e = 0; e < scopeEntries; ++e)
    {
        float sum = 0.0f;
        for (int i = 0; i < samplesPerScopeEntry; ++i)
        {
            const size_t s = first + (size_t) (e * samplesPerScopeEntry + i);
            sum += (left[s] + right[s]) * 0.5f;
        }
        entries.push_back (sum / (float) samplesPerScopeEntry);
    }
    return entries;
}

TEST_F (EditorFixture, TheDisplayShowsAChordRenderedOnTheAudioThread)
{
    slowEnvelope (*processor);
    processor->prepareToPlay (sampleRate, blockSize);
    openEditor();
    auto& engine = processor->getEngine();
    BlockRenderer renderer{ *processor };

    // Opening the editor turned publishing on: one silent block publishes.
    {
        juce::MidiBuffer midi;
        renderer.render (midi);
    }
    auto first = engine.readDisplaySnapshot();
    ASSERT_NE (first.getInt (EngineDisplaySnapshot::versionWord), 0) << "the editor turns publishing on";
    EXPECT_EQ (first.getInt (0), 0);
    renderer.left.clear();
    renderer.right.clear();

    // The audio thread waits after each held block until the message thread has
    // seen its record, so that every stage of ENV 1 is read.
    std::atomic<int> blocksRendered{ 0 };
    std::atomic<int> blocksRead{ 0 };
    std::thread audio (
        [&]
        {
            renderer.renderPassage (0,
                                    heldBlocks,
                                    [&] (int b)
                                    {
                                        blocksRendered.store (b + 1);
                                        while (blocksRead.load() < b + 1)
                                            std::this_thread::yield();
                                    });
        });

    std::vector<int> stages;
    std::set<int> notesSeen;
    uint32_t lastVersion = first.getInt (EngineDisplaySnapshot::versionWord);
    for (int b = 0; b < heldBlocks; ++b)
    {
        while (blocksRendered.load() < b + 1)
            std::this_thread::yield();
        EngineDisplaySnapshot record;
        do
            record = engine.readDisplaySnapshot();
        while ((uint32_t) record.getInt (EngineDisplaySnapshot::versionWord) == lastVersion ||
               record.getInt (EngineDisplaySnapshot::versionWord) == 0);
        lastVersion = (uint32_t) record.getInt (EngineDisplaySnapshot::versionWord);
        EXPECT_EQ (record.getInt (0), 3) << "block " << b;
        notesSeen.insert (record.getInt (1));
        if (stages.empty() || stages.back() != record.getInt (env1Stage))
            stages.push_back (record.getInt (env1Stage));
        blocksRead.store (b + 1);
    }
    audio.join();

    EXPECT_EQ (notesSeen, std::set<int>{ newestNote }) << "the newest note is the displayed one";
    ASSERT_GE (stages.size(), 2u);
    EXPECT_EQ (stages.front(), attackStage);
    EXPECT_EQ (stages.back(), sustainStage);
    EXPECT_TRUE (std::is_sorted (stages.begin(), stages.end())) << "attack, then decay, then sustain";

    const auto held = engine.readDisplaySnapshot();
    EXPECT_FLOAT_EQ (held.getFloat (env1Progress), 1.0f) << "sustain shows progress 1";
    EXPECT_GT (held.getFloat (env1Level), 0.0f);
    const auto scope = decimatedScope (renderer.left, renderer.right);
    double scopeEnergy = 0.0;
    for (int e = 0; e < scopeEntries; ++e)
    {
        EXPECT_NEAR (held.getFloat (EngineDisplaySnapshot::scopeFirstWord + e), scope[(size_t) e], 1.0e-6f) << e;
        scopeEnergy += std::abs (scope[(size_t) e]);
    }
    EXPECT_GT (scopeEnergy, 0.01) << "the chord is heard";

    // The release runs free while the message thread keeps reading.
    std::atomic<bool> releaseDone{ false };
    std::thread release (
        [&]
        {
            renderer.renderPassage (heldBlocks, releasedBlocks, {});
            releaseDone.store (true);
        });
    int readsDuringRelease = 0;
    while (!releaseDone.load())
    {
        const auto record = engine.readDisplaySnapshot();
        const int count = record.getInt (0);
        EXPECT_TRUE (count == 0 || count == 3) << count;
        ++readsDuringRelease;
    }
    release.join();
    EXPECT_GT (readsDuringRelease, 0);

    const auto after = engine.readDisplaySnapshot();
    EXPECT_EQ (after.getInt (0), 0) << "the released chord has stopped";
    EXPECT_EQ (after.getInt (1), -1);

    closeEditor();
    EXPECT_EQ (engine.readDisplaySnapshot().words, EngineDisplaySnapshot{}.words) << "closed: reads are empty";

    // The same passage without an editor, so without publishing, renders the same samples.
    auto plain = std::make_unique<VelmoraAudioProcessor>();
    slowEnvelope (*plain);
    plain->prepareToPlay (sampleRate, blockSize);
    BlockRenderer plainRenderer{ *plain };
    {
        juce::MidiBuffer midi;
        plainRenderer.render (midi);
    }
    plainRenderer.left.clear();
    plainRenderer.right.clear();
    plainRenderer.renderPassage (0, heldBlocks + releasedBlocks, {});
    ASSERT_EQ (plainRenderer.left.size(), renderer.left.size());
    EXPECT_TRUE (plainRenderer.left == renderer.left) << "left channel differs with publishing on";
    EXPECT_TRUE (plainRenderer.right == renderer.right) << "right channel differs with publishing on";
}
} // namespace
