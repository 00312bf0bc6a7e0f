/*
 * Renders a fixed passage of three notes through the engine for a set of patches and compares a
 * hash of the output with a recorded value. Each case edits a starting snapshot, renderCase plays
 * the passage into a HashedRender, and the hash that gathers there is checked against the table.
 * Because the comparison is exact, even an inaudible numeric difference fails it.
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
using voicetest::addRoute;
using voicetest::expectRecordedHash;
using voicetest::expectDistinctHashes;

/** Renders fixed passages through the whole voice path and pins the exact
    output, so that reworking the per-frame work cannot change the sound. */
constexpr int heldBlocks = 120;
// Blocks rendered after the one that carries the note-offs, so a case runs 120 + 1 + 40 = 161
// blocks.
constexpr int releasedBlocks = 40;

using SnapshotEdit = std::function<void (velmor::EngineParameterSnapshot&)>;

struct RegressionCase
{
    const char* label;
    SnapshotEdit edit;
    uint64_t expectedHash;
};

OutputHash renderCase (const SnapshotEdit& edit)
{
    auto snapshot = HashedRender::startingSnapshot();
    // The edit comes before the rig is built, so the first block already plays the edited patch.
    edit (*snapshot);

    HashedRender rig (*snapshot);
    const auto renderBlock = [&] (const std::vector<velmor::EngineEvent>& events)
    {
        rig.renderBlock (events);
    };

    using Type = velmor::EngineEventType;
    // This is held block 0, which is why the loop below starts at 1. The third note joins in block
    // 60, while the first two are held.
    renderBlock ({ noteEvent (Type::noteOn, 48, 0.8f, 0), noteEvent (Type::noteOn, 55, 0.5f, 17) });
    for (int b = 1; b < heldBlocks; ++b)
        renderBlock (b == heldBlocks / 2 ? std::vector{ noteEvent (Type::noteOn, 64, 1.0f, 100) }
                                         : std::vector<velmor::EngineEvent>{});
    renderBlock ({ noteEvent (Type::noteOff, 48, 0.0f, 0),
                   noteEvent (Type::noteOff, 55, 0.0f, 5),
                   noteEvent (Type::noteOff, 64, 0.0f, 9) });
    // Keeps hashing after the note-offs, so the release is pinned as well as the held sound.
    for (int b = 0; b < releasedBlocks; ++b)
        renderBlock ({});
    return rig.hash;
}

const std::vector<RegressionCase>& regressionCases()
{
    // Built once, on the first call, so the reference returned stays valid for the rest of the
    // run.
    static const std::vector<RegressionCase> cases{
        { "one source", [] (velmor::EngineParameterSnapshot&) {}, 0x9d1f07ec229711cfull },
        { "two sources with sub and noise",
          [] (velmor::EngineParameterSnapshot& s)
          {
              s.synth.sourceSwitches.sourceEnabled[1] = true;
              s.synth.sourceSwitches.subEnabled = true;
              s.synth.sourceSwitches.noiseEnabled = true;
              s.synth.subNoise.subGain = 0.6f;
              s.synth.subNoise.noiseGain = 0.3f;
          },
          0x7fd0e408defa93e3ull },
        { "four sources, unison 3",
          [] (velmor::EngineParameterSnapshot& s)
          {
              s.synth.sourceSwitches.sourceEnabled = { true, true, true, true };
              s.synth.sourceCore.unisonVoices = { 3, 1, 2, 1 };
          },
          0x5f7cf9f44761f053ull },
        { "quality 0", [] (velmor::EngineParameterSnapshot& s) { s.synth.filterRouting.qualityMode = 0; }, 0x697f48219f9b66f3ull },
        { "quality 2", [] (velmor::EngineParameterSnapshot& s) { s.synth.filterRouting.qualityMode = 2; }, 0xab49e953c91422f3ull },
        { "LFO 1 to amp level", [] (velmor::EngineParameterSnapshot& s) { addRoute (s, 1, 33, 0.5f); }, 0xce076ca8c7dc64cfull },
        { "LFO 2 and 3 to amp level and sub level",
          [] (velmor::EngineParameterSnapshot& s)
          {
              // The sub has to sound, or the route to its level would leave no trace in the
              // output.
              s.synth.sourceSwitches.subEnabled = true;
              s.synth.subNoise.subGain = 0.5f;
              // As the label tells, the source numbers do not run on: LFO 2 is 2 but LFO 3 is 28.
              // Destination 33 is the amp level and 34 the sub level.
              addRoute (s, 2, 33, -0.4f);
              addRoute (s, 28, 34, 0.7f);
          },
          0x8c853239578deeb3ull },
    };
    return cases;
}

class VoiceRenderRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (VoiceRenderRegression, RendersTheRecordedOutputExactly)
{
    const auto& c = regressionCases()[GetParam()];
    const auto hash = renderCase (c.edit);
    expectRecordedHash ("regression", c.label, hash, c.expectedHash);
}

TEST (VoiceRenderRegressionCases, DifferentPatchesRenderDifferentOutput)
{
    // Guards the guard: every case must exercise a path of its own.
    const auto& cases = regressionCases();
    // Two equal hashes would mean that an edit had no effect on the sound, and its case would then
    // guard nothing.
    expectDistinctHashes (cases);
}

// The range is half open and gives indices 0 to 6 for the seven cases. Its end must follow the
// length of the table: a case added without raising it is not rendered, and an end beyond the
// table would index past the vector.
INSTANTIATE_TEST_SUITE_P (Patches, VoiceRenderRegression, ::testing::Range<size_t> (0, 7));

} // namespace
