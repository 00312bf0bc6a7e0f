/*
 * Plays one fixed three-note passage per patch on a fresh engine and compares the hash of the
 * rendered samples with the constant stored beside the patch. A table row supplies two edits: the
 * first shapes the snapshot before the engine is built, the second alters that same snapshot while
 * the notes are held. The parameterised test renders a row and checks its hash, and a second test
 * compares the stored constants with one another. Samples enter the hash in order, so changing
 * block counts, note offsets or event timing calls for new constants.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"

#include "OutputHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using voicetest::noteEvent;
using voicetest::HashedRender;
using voicetest::OutputHash;
using voicetest::expectRecordedHash;
using voicetest::expectDistinctHashes;

/** Renders fixed passages through the whole voice path with the oscillator
    settings that pick each of the unit's roads (plain, coloured, bent,
    warped, drifting, unison, FM, sync and ring, sub) and pins the exact
    output; half way through the held notes a second snapshot moves the table
    position, Character and warp, so that the smoothed and cached oscillator
    state must follow a change in the middle of a note. */
constexpr int heldBlocks = 120;
// Counted after the block that carries the note-offs: 40 * 256 = 10240 samples, about 0.21 s of
// release at 48 kHz, all of it hashed.
constexpr int releasedBlocks = 40;

using SnapshotEdit = std::function<void (velmor::EngineParameterSnapshot&)>;

struct RegressionCase
{
    const char* label;
    SnapshotEdit edit;
    // Applied on top of edit, not to a fresh snapshot: in the unison case the four voices and the
    // phase spread stay while moveSourceA changes position and Character.
    SnapshotEdit midway;
    uint64_t expectedHash;
};

OutputHash renderCase (const RegressionCase& c)
{
    auto snapshot = HashedRender::startingSnapshot();
    c.edit (*snapshot);

    // The rig applies the snapshot in its constructor, so edit has to run first or the opening
    // notes would sound with the starting patch.
    HashedRender rig (*snapshot);
    const auto renderBlock = [&] (const std::vector<velmor::EngineEvent>& events)
    {
        rig.renderBlock (events);
    };

    using Type = velmor::EngineEventType;
    renderBlock ({ noteEvent (Type::noteOn, 45, 0.9f, 0), noteEvent (Type::noteOn, 57, 0.6f, 31) });
    for (int b = 1; b < heldBlocks; ++b)
    {
        // Comes before block 60 is rendered, so the change lands at sample 60 * 256 = 15360. Note
        // 69 has joined by then, in block 40 at sample 40 * 256 + 77 = 10317, and all three notes
        // are held through the change.
        if (b == heldBlocks / 2)
        {
            c.midway (*snapshot);
            // With noChange this call still happens, so that case covers applying an identical
            // snapshot in mid-note.
            rig.engine->applyParameterSnapshot (*snapshot);
        }
        // Both branches spell out a vector because the conditional operator needs a common type; a
        // bare {} cannot stand there.
        renderBlock (b == heldBlocks / 3 ? std::vector{ noteEvent (Type::noteOn, 69, 1.0f, 77) }
                                         : std::vector<velmor::EngineEvent>{});
    }
    renderBlock ({ noteEvent (Type::noteOff, 45, 0.0f, 0),
                   noteEvent (Type::noteOff, 57, 0.0f, 3),
                   noteEvent (Type::noteOff, 69, 0.0f, 8) });
    for (int b = 0; b < releasedBlocks; ++b)
        renderBlock ({});
    return rig.hash;
}

void moveSourceA (velmor::EngineParameterSnapshot& s)
{
    s.synth.sourceCore.wavetablePosition[0] = 0.8f;
    s.synth.sources[0].character = 0.6f;
}

void noChange (velmor::EngineParameterSnapshot&) {}

using Snapshot = velmor::EngineParameterSnapshot;

// The table is built on the first call and lives until the program ends, so the tests can hold
// references to its rows.
const std::vector<RegressionCase>& regressionCases()
{
    static const std::vector<RegressionCase> cases{
        { "plain source, position and Character move", [] (Snapshot&) {}, moveSourceA, 0x0b0666ce1de3e92bull },
        { "plain source, nothing moves", [] (Snapshot&) {}, noChange, 0xa4c8d0be5a9e289bull },
        { "dark Character, back to neutral",
          [] (Snapshot& s) { s.synth.sources[0].character = 0.1f; },
          [] (Snapshot& s) { s.synth.sources[0].character = 0.35f; }, 0x22d727472d4d223full },
        { "bend and formant controls",
          [] (Snapshot& s) { s.synth.sources[0].modelValues = { 0.5f, 0.3f, 0.0f }; },
          [] (Snapshot& s) { s.synth.sources[0].modelValues = { 0.0f, 0.0f, 0.0f }; }, 0x14d05b98dc308c57ull },
        { "drift on, then off",
          [] (Snapshot& s) { s.synth.sources[0].drift = 6.0f; },
          [] (Snapshot& s) { s.synth.sources[0].drift = 0.0f; }, 0xbb87f7b1b8e1075bull },
        { "warp switched on midway",
          [] (Snapshot&) {},
          [] (Snapshot& s) { s.synth.sourceCore.warpMode[0] = 5; s.synth.sourceCore.warpAmount[0] = 0.5f; }, 0xb0f441f78e239783ull },
        { "unison 4 with phase spread",
          [] (Snapshot& s) { s.synth.sourceCore.unisonVoices[0] = 4; s.synth.sourceCore.unisonPhaseSpread[0] = 0.7f; },
          moveSourceA, 0x95d6500a4ac516a1ull },
        { "B modulates A's phase",
          [] (Snapshot& s) { s.synth.sourceSwitches.sourceEnabled[1] = true; s.synth.filterRouting.fmAmount = 0.4f; },
          moveSourceA, 0xc538591a7e7c5143ull },
        { "hard sync and ring",
          [] (Snapshot& s) {
              s.synth.sourceSwitches.sourceEnabled[1] = true;
              s.synth.filterRouting.syncMode = 1;
              s.synth.filterRouting.ringAmount = 0.5f;
          },
          moveSourceA, 0xbadfaddcaa5bea57ull },
        { "sub on, quality 0",
          [] (Snapshot& s) {
              s.synth.sourceSwitches.subEnabled = true;
              s.synth.subNoise.subGain = 0.7f;
              s.synth.filterRouting.qualityMode = 0;
          },
          moveSourceA, 0xbc30878a5d2c7f93ull },
        { "four sources at quality 2",
          [] (Snapshot& s) {
              s.synth.sourceSwitches.sourceEnabled = { true, true, true, true };
              s.synth.filterRouting.qualityMode = 2;
          },
          [] (Snapshot& s) { s.synth.sourceCore.wavetablePosition = { 0.1f, 0.2f, 0.9f, 0.5f }; }, 0x83bcf89899966573ull },
    };
    return cases;
}

// The parameter is an index into regressionCases(), which the test body looks up without a bounds
// check.
class OscillatorVoiceRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (OscillatorVoiceRegression, RendersTheRecordedOutputExactly)
{
    const auto& c = regressionCases()[GetParam()];
    const auto hash = renderCase (c);
    expectRecordedHash ("oscillator regression", c.label, hash, c.expectedHash);
}

TEST (OscillatorVoiceRegressionCases, DifferentPatchesRenderDifferentOutput)
{
    // Guards the guard: every case must exercise a path of its own.
    const auto& cases = regressionCases();
    expectDistinctHashes (cases);
}

// The end of the range is exclusive: indices 0 to 10 cover the eleven rows. It has to follow the
// table's size, since a row beyond it would not be rendered and an index past the last row would
// read outside the vector.
INSTANTIATE_TEST_SUITE_P (Patches, OscillatorVoiceRegression, ::testing::Range<size_t> (0, 11));

} // namespace
