/*
 * Checks how far three random generators of a SynthEngine move when notes start and end under
 * different stream settings. A test sets the streams in the fixture's snapshot, plays blocks with
 * note events, then compares each generator's next draw with that of a freshly seeded one advanced
 * by the expected count. Engine and snapshot live through a whole test, so the draws of successive
 * blocks add up.
 */
#include "engine/SynthEngine.h"

#include "EngineEventBuilders.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace
{

using enginetest::noteEvent;
using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using velmor::SynthEngine;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

// The engine's default skips: note random 321, phase first 320, phase extra 403.
constexpr unsigned long long noteRandomStart = 321;
constexpr unsigned long long phaseFirstStart = 320;
constexpr unsigned long long phaseExtraStart = 403;

// After n discarded draws the next call gives draw n + 1 of the seeded sequence: seededAfter
// (320)() is the 321st.
std::mt19937_64 seededAfter (unsigned long long skips)
{
    std::mt19937_64 generator (5489u);
    generator.discard (skips);
    return generator;
}

// Maps a 64-bit draw onto the unit range: 2^63 gives 0.5. Rounding in the conversions can turn the
// largest draws into exactly 1.0.
float scaled (uint64_t draw)
{
    return static_cast<float> (static_cast<double> (draw) * 0x1p-64);
}

class ReferenceSequence : public testing::Test
{
protected:
    void SetUp() override { engine->prepare (sampleRate, blockSize); }

    // Applies the snapshot before rendering one block, so settings changed since the last call
    // reach the engine ahead of the events. The samples are dropped; the tests look at the
    // engine's state afterwards.
    void play (std::vector<velmor::EngineEvent> events)
    {
        engine->applyParameterSnapshot (*snapshot);
        std::vector<float> left (blockSize), right (blockSize);
        engine->renderBlock (left.data(), right.data(), blockSize, events.data(), static_cast<int> (events.size()));
    }

    /** Where each generator stands, as draws after its seeding. */
    void expectGeneratorsAfter (unsigned long long noteRandom, unsigned long long first, unsigned long long extra)
    {
        auto generators = engine->getRandomGenerators();
        EXPECT_EQ (generators[0](), seededAfter (noteRandom)()) << "note random";
        EXPECT_EQ (generators[1](), seededAfter (first)()) << "phase first";
        EXPECT_EQ (generators[2](), seededAfter (extra)()) << "phase extra";
    }

    velmor::RandomStreamBlock& streams() { return snapshot->synth.randomStreams; }

    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
};

struct DrawCase
{
    const char* label;
    int32_t releaseDraws;
    unsigned long long drawnAtRelease;
};

class ReleasedNoteDraws : public ReferenceSequence, public testing::WithParamInterface<DrawCase>
{
};

TEST_P (ReleasedNoteDraws, EveryNoteTakesTheWholeStrideOfTheNoteRandomSequence)
{
    const auto& c = GetParam();
    streams().vectorNoteRandom = true;
    streams().noteRandomStride = 5;
    streams().noteOffRandomDraws = c.releaseDraws;

    // With two release draws the note-on takes 3 and the release 2; with 16 requested the note-on
    // takes 2 and the release 3. The phase generators move only at the release here.
    play ({ noteEvent (EngineEventType::noteOn, 60) });
    play ({ noteEvent (EngineEventType::noteOff, 60) });

    // The release takes its draws off the stride: five in all per note.
    expectGeneratorsAfter (noteRandomStart + 5, phaseFirstStart + c.drawnAtRelease, phaseExtraStart + c.drawnAtRelease);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          ReleasedNoteDraws,
                          testing::Values (DrawCase{ "no release draws", 0, 0 },
                                           DrawCase{ "two release draws", 2, 2 },
                                           DrawCase{ "16 requested: 3, the stride less the pair", 16, 3 }));

TEST_F (ReferenceSequence, TheReleasedNoteMemoryCountsEveryRememberedNoteOfTheKey)
{
    streams().vectorNoteRandom = true;
    streams().noteRandomStride = 5;
    streams().noteOffRandomDraws = 16;
    streams().referenceRandomReleaseSeconds = 1.0f;

    // Both note-ons fall on the same key, so the single note-off later has to draw for two notes.
    play ({ noteEvent (EngineEventType::noteOn, 60), noteEvent (EngineEventType::noteOn, 60) });
    ASSERT_EQ (engine->getReleasedNotes().countActive(), 2);
    EXPECT_EQ (engine->getReleasedNotes().holdSamples, 48000);
    play ({ noteEvent (EngineEventType::noteOff, 60) });

    // Two note-ons of 2 draws each, then 3 draws for each of the two remembered notes.
    expectGeneratorsAfter (noteRandomStart + 2 * 2 + 2 * 3, phaseFirstStart + 6, phaseExtraStart + 6);
}

TEST_F (ReferenceSequence, APhaseStreamFillsTheStartingVoicesTableAndKeepsItsStride)
{
    streams().osc1PhaseStream = true;
    streams().noisePhaseStream = true;
    streams().osc1PhaseStride = 10;
    streams().noteOffRandomDraws = 4;

    play ({ noteEvent (EngineEventType::noteOn, 60) });
    const auto& voice = engine->getVoicePool()[0];
    ASSERT_TRUE (voice.isActive());

    const float shared = scaled (seededAfter (phaseFirstStart)());
    // Counted from the start of 403, the rows read the extra sequence after 403, 514, 625 and 736
    // draws.
    const std::array<unsigned long long, 4> rowSkips{ 0, 111, 222, 333 }; // the sources' extra offsets
    for (size_t row = 0; row < 4; ++row)
    {
        EXPECT_EQ (voice.startPhaseTable[row][0], shared) << "row " << row;
        EXPECT_EQ (voice.startPhaseTable[row][1], scaled (seededAfter (phaseExtraStart + rowSkips[row])()))
            << "row " << row;
    }
    EXPECT_EQ (voice.noteState.noiseStartPosition, scaled (seededAfter (phaseFirstStart + 422)()))
        << "the noise stream's value at its offset";

    // The stride less the 4 release draws at the note-on, the 4 at the release.
    play ({ noteEvent (EngineEventType::noteOff, 60) });
    // Values taken at far offsets leave no trace in the position: phase first ends at 330 although
    // the noise value lies after 742 draws. The note random generator moves by the 4 release draws
    // alone.
    expectGeneratorsAfter (noteRandomStart + 4, phaseFirstStart + 10, phaseExtraStart + 10);
}

TEST_F (ReferenceSequence, WithoutAPhaseStreamTheTableIsLeftAlone)
{
    // The snapshot keeps its default stream settings, so a note-on must draw nothing.
    play ({ noteEvent (EngineEventType::noteOn, 60) });
    for (const auto& row : engine->getVoicePool()[0].startPhaseTable)
        for (const float value : row)
            EXPECT_EQ (value, 0.0f);
    expectGeneratorsAfter (noteRandomStart, phaseFirstStart, phaseExtraStart);
}

} // namespace
