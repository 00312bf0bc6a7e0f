#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"

#include "OutputHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using voicetest::noteEvent;
using voicetest::HashedRender;
using voicetest::OutputHash;
using voicetest::expectRecordedHash;
using voicetest::expectDistinctHashes;

/** Passages in which a source sits unheard (level 0) for a while and then
    starts to count: switched on, read by FM, ring or a warp slot, or changed
    in engine and back. Every output sample is pinned, so that skipping or
    shortening the render of an unheard unit cannot change what is heard
    later (its phase, its stored output for the taps, its de-click memory). */
constexpr int heldBlocks = 80;
constexpr int releasedBlocks = 20;

using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;

struct TimedChange
{
    int block;
    SnapshotEdit edit;
};

struct UnheardCase
{
    const char* label;
    SnapshotEdit edit;
    std::vector<TimedChange> changes; ///< applied in order, each on top of the earlier ones
    uint64_t expectedHash;
};

/** A with a level, B enabled at level 0 a fifth above it. */
void silentB (Snapshot& s)
{
    s.synth.sourceSwitches.sourceEnabled = { true, true, false, false };
    s.synth.sourceCore.gain = { 0.4f, 0.0f, 0.0f, 0.0f };
    s.synth.sourceCore.coarseSemitones[1] = 7;
}

void hearB (Snapshot& s)
{
    s.synth.sourceCore.gain[1] = 0.5f;
}

OutputHash renderCase (const UnheardCase& c)
{
    auto snapshot = HashedRender::startingSnapshot();
    silentB (*snapshot);
    c.edit (*snapshot);

    HashedRender rig (*snapshot);
    const auto renderBlock = [&] (const std::vector<velmor::EngineEvent>& events)
    {
        rig.renderBlock (events);
    };

    using Type = velmor::EngineEventType;
    renderBlock ({ noteEvent (Type::noteOn, 48, 0.8f, 0), noteEvent (Type::noteOn, 55, 0.6f, 41) });
    for (int b = 1; b < heldBlocks; ++b)
    {
        bool changed = false;
        for (const auto& change : c.changes)
            if (change.block == b)
            {
                change.edit (*snapshot);
                changed = true;
            }
        if (changed)
            rig.engine->applyParameterSnapshot (*snapshot);
        renderBlock ({});
    }
    renderBlock ({ noteEvent (Type::noteOff, 48, 0.0f, 0), noteEvent (Type::noteOff, 55, 0.0f, 5) });
    for (int b = 0; b < releasedBlocks; ++b)
        renderBlock ({});
    return rig.hash;
}

const std::vector<UnheardCase>& unheardCases()
{
    static const std::vector<UnheardCase> cases{
        { "B stays silent", [] (Snapshot&) {}, {}, 0xdc17feecfb292253ull },
        { "B switched on in the note", [] (Snapshot&) {}, { { 30, hearB } }, 0x90bd07e1c60b732bull },
        { "B off with a level, then switched on",
          [] (Snapshot& s)
          {
              s.synth.sourceSwitches.sourceEnabled[1] = false;
              hearB (s);
          },
          { { 45, [] (Snapshot& s) { s.synth.sourceSwitches.sourceEnabled[1] = true; } } },
          0x2379fbb2bc64c487ull },
        { "FM from silent B raised in the note",
          [] (Snapshot&) {},
          { { 30, [] (Snapshot& s) { s.synth.filterRouting.fmAmount = 0.5f; } } },
          0x611807de626721dfull },
        { "ring with silent B raised in the note",
          [] (Snapshot&) {},
          { { 30, [] (Snapshot& s) { s.synth.filterRouting.ringAmount = 0.7f; } } },
          0x2d836adcf4fc9037ull },
        { "A's warp slot starts reading silent B",
          [] (Snapshot& s) { s.synth.sourceCore.warpAmount[0] = 0.6f; },
          { { 30,
              [] (Snapshot& s)
              {
                  s.synth.voiceExtras.warpSlotTypes[0][0] = 1;
                  s.synth.voiceExtras.warpSlotTaps[0][0] = 2;
              } } },
          0x5a4ab3f9f3a2daf7ull },
        { "silent B changes engine and back, then sounds",
          [] (Snapshot&) {},
          { { 25, [] (Snapshot& s) { s.synth.sources[1].model = 1; } },
            { 32, [] (Snapshot& s) { s.synth.sources[1].model = 0; } },
            { 34, hearB } },
          0xe42cff58b7d86d13ull },
        { "unison 3 with hard sync, B silent then on",
          [] (Snapshot& s)
          {
              s.synth.sourceCore.unisonVoices = { 3, 3, 1, 1 };
              s.synth.filterRouting.syncMode = 1;
          },
          { { 30, hearB } },
          0x249dec990d057928ull },
        { "A silent under B, then A on",
          [] (Snapshot& s)
          {
              s.synth.sourceCore.gain = { 0.0f, 0.5f, 0.0f, 0.0f };
              s.synth.sourceCore.unisonVoices = { 2, 2, 1, 1 };
          },
          { { 30, [] (Snapshot& s) { s.synth.sourceCore.gain[0] = 0.4f; } } },
          0xb48554fb2dad7c3dull },
    };
    return cases;
}

class UnheardSourceRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (UnheardSourceRegression, RendersTheRecordedOutputExactly)
{
    const auto& c = unheardCases()[GetParam()];
    const auto hash = renderCase (c);
    expectRecordedHash ("unheard source", c.label, hash, c.expectedHash);
}

TEST (UnheardSourceRegressionCases, EveryChangeIsHeard)
{
    // Guards the guard: each passage differs from B staying silent and from every other passage.
    const auto& cases = unheardCases();
    expectDistinctHashes (cases);
}

INSTANTIATE_TEST_SUITE_P (Passages, UnheardSourceRegression, ::testing::Range<size_t> (0, unheardCases().size()));

} // namespace
