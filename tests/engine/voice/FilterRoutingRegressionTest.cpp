/*
 * Renders one fixed script of notes for each row of a table of filter settings and compares a hash
 * of the output with the one stored in the row. A row starts from a common snapshot plus its
 * set-up edit; its timed edits then alter that same snapshot between blocks, so they accumulate.
 * Small functions return edits that capture their settings, and these can be chained. The output
 * depends on the note script, the block counts and the order of edits, so changing one of these
 * calls for new hashes. A further test looks for rows that share a hash.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"

#include "OutputHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

using voicetest::HashedRender;
using voicetest::noteEvent;
using voicetest::OutputHash;
using voicetest::addRoute;
using voicetest::expectRecordedHash;
using voicetest::expectDistinctHashes;

/** Passages through every way the voice routes its filter pairs: the two
    serial orders, strict serial, parallel, split, mixes of 0 and partial
    mixes, the branch pan, the captured filter nodes, the direct pair, the
    extra pair in each of its routings, and settings that change in the middle
    of a note (several times in one passage). The hashes were recorded from
    the routing before its frame paths were chosen per setting, so a path that
    takes a different float operation, or a stale choice, is heard here. */
constexpr int heldBlocks = 48;
// The render loop includes its upper bound, so 65 blocks are played: 0 to 47 with notes held, 48
// with the note offs, and 16 more for the tail.
constexpr int releasedBlocks = 16;

using SnapshotEdit = std::function<void (velmor::EngineParameterSnapshot&)>;

struct TimedEdit
{
    // Must lie from 0 to 64 to take effect. An edit at 16 or 32 is in place before the note that
    // starts in that block.
    int block; ///< applied before this block
    SnapshotEdit edit;
};

struct RoutingCase
{
    const char* label;
    SnapshotEdit setUp;
    std::vector<TimedEdit> changes;
    uint64_t expectedHash;
};

// Builds the note script shared by the cases. With 48 held blocks the labels come to 0, 16, 32 and
// 48; they move with heldBlocks, while the block numbers of the timed edits are fixed and would
// not follow.
std::vector<velmor::EngineEvent> eventsOfBlock (int block)
{
    using Type = velmor::EngineEventType;
    switch (block)
    {
        case 0:
            return { noteEvent (Type::noteOn, 45, 0.8f, 0), noteEvent (Type::noteOn, 57, 0.6f, 31) };
        case heldBlocks / 3:
            return { noteEvent (Type::noteOn, 64, 1.0f, 77) };
        case 2 * heldBlocks / 3:
            // Note 57 has been held since block 0 and is released only at block 48, so this note
            // on meets a key that is still down.
            return { noteEvent (Type::noteOn, 57, 0.9f, 120) }; // a retrigger
        case heldBlocks:
            return { noteEvent (Type::noteOff, 45, 0.0f, 0),
                     noteEvent (Type::noteOff, 57, 0.0f, 3),
                     noteEvent (Type::noteOff, 64, 0.0f, 11) };
        default:
            return {};
    }
}

OutputHash renderCase (const RoutingCase& c)
{
    auto snapshot = HashedRender::startingSnapshot();
    // Runs before the rig is built, so that the engine starts in the case's settings rather than
    // changing to them.
    c.setUp (*snapshot);

    HashedRender rig (*snapshot);
    for (int b = 0; b <= heldBlocks + releasedBlocks; ++b)
    {
        // Edits for the same block are gathered, in row order, into a single application; a block
        // without edits gets none.
        bool changed = false;
        for (const auto& change : c.changes)
            if (change.block == b)
            {
                // Works on what the earlier edits left: after routingOf (7) at block 16, routingOf
                // (1) at block 30 replaces the routing and keeps all else.
                change.edit (*snapshot);
                changed = true;
            }
        if (changed)
            rig.engine->applyParameterSnapshot (*snapshot);
        rig.renderBlock (eventsOfBlock (b));
    }
    return rig.hash;
}

velmor::FilterSettings& filter1 (velmor::EngineParameterSnapshot& s)
{
    return s.synth.filterPair.filter1;
}

velmor::FilterSettings& filter2 (velmor::EngineParameterSnapshot& s)
{
    return s.synth.filterPair.filter2;
}

// Runs a and then b, so b wins where both write a field: extraCascaded sets filter34Balance to
// 0.6, and an edit chained after it can leave 0.3. Both are captured by copy because the returned
// function outlives the parameters.
SnapshotEdit both (SnapshotEdit a, SnapshotEdit b)
{
    return [=] (velmor::EngineParameterSnapshot& s)
    {
        a (s);
        b (s);
    };
}

/** The filter settings of the processor's default sound: the clean model on
    both filters (filter 2 in its fourth response), filter 1 into filter 2,
    every source, the sub and the noise into filter 1; the sources panned
    apart so that the two channels differ. */
void defaultLike (velmor::EngineParameterSnapshot& s)
{
    auto& sources = s.synth.sourceSwitches;
    sources.sourceEnabled = { true, true, true, true };
    sources.subEnabled = true;
    sources.noiseEnabled = true;
    auto& core = s.synth.sourceCore;
    core.gain = { 0.5f, 0.3f, 0.25f, 0.2f };
    core.pan = { -0.4f, 0.3f, 0.0f, 0.6f };
    auto& routing = s.synth.filterRouting;
    // Route codes as the table uses them: 0 is filter 1, 1 is filter 2, 2 is both and 3 is the
    // direct pair.
    routing.sourceFilterRoute = { 0, 0, 0, 0 };
    routing.subFilterRoute = 0;
    routing.noiseFilterRoute = 0;
    // Routing codes used below: 0 is parallel, 1 first to second, 2 second to first and 3 split.
    s.synth.filterPair.routing = 1;
    filter1 (s).model = 0;
    filter2 (s).model = 0;
    filter2 (s).mode = 3;
}

/** The default-like sound with audible cutoffs on both filters (filter 2 a high-pass). */
void defaultLikeVoiced (velmor::EngineParameterSnapshot& s)
{
    // Has to come first: it puts filter 2 in mode 3, which this function then replaces with 1.
    defaultLike (s);
    filter1 (s).cutoffHz = 2200.0f;
    filter1 (s).resonance = 0.4f;
    filter2 (s).mode = 1;
    filter2 (s).cutoffHz = 900.0f;
    filter2 (s).resonance = 0.3f;
}

/** Source 1 into filter 1, source 2 into filter 2 (source 2 panned), both
    resonant and of different models, in a routing. */
SnapshotEdit bothFed (int routing, bool strictSerial = false)
{
    return [=] (velmor::EngineParameterSnapshot& s)
    {
        auto& sources = s.synth.sourceSwitches;
        sources.sourceEnabled[1] = true;
        s.synth.sourceCore.gain[1] = 0.4f;
        s.synth.sourceCore.pan[1] = 0.5f;
        s.synth.filterRouting.sourceFilterRoute = { 0, 1, 0, 0 };
        s.synth.filterPair.routing = routing;
        // Written even when false, so the edit gives the same result whatever strictness the
        // snapshot had before.
        s.synth.filterPair.strictSerial = strictSerial;
        filter1 (s).cutoffHz = 2500.0f;
        filter1 (s).resonance = 0.4f;
        // Different models, cutoffs and resonances make the result depend on which filter comes
        // first, so the two serial orders can be told apart.
        filter2 (s).model = 2;
        filter2 (s).cutoffHz = 900.0f;
        filter2 (s).resonance = 0.6f;
    };
}

// Writes both mixes, so an edit meant to move one has to repeat the other: mixes (0.4f, 1.0f)
// lowers filter 1 and keeps filter 2 full.
SnapshotEdit mixes (float mix1, float mix2)
{
    return [=] (velmor::EngineParameterSnapshot& s)
    {
        filter1 (s).mix = mix1;
        filter2 (s).mix = mix2;
    };
}

// Leaving out strictSerial switches it off: in the walk through the modes, routingOf (2) at block
// 32 ends the strictness that block 26 set. The routing isn't range checked here, which lets a
// case pass 7.
SnapshotEdit routingOf (int routing, bool strictSerial = false)
{
    return [=] (velmor::EngineParameterSnapshot& s)
    {
        s.synth.filterPair.routing = routing;
        s.synth.filterPair.strictSerial = strictSerial;
    };
}

SnapshotEdit balanceOf (float balance)
{
    return [=] (velmor::EngineParameterSnapshot& s) { s.synth.filterPair.balance = balance; };
}

SnapshotEdit panOf (float pan)
{
    return [=] (velmor::EngineParameterSnapshot& s) { s.synth.filterPair.stereoSpread = pan; };
}

/** Followers 1 and 2 on the filter 1 and filter 2 nodes, so that the routing captures them. */
void followFilterNodes (velmor::EngineParameterSnapshot& s)
{
    auto& followers = s.synth.contours.followers;
    followers[0].enabled = true;
    followers[0].input = 6;
    followers[1].enabled = true;
    followers[1].input = 7;
}

/** Filters 3 and 4 switched on, set up, and with LFO routes that move their
    mixes, drives and cutoffs. */
void extraPairSetUp (velmor::EngineParameterSnapshot& s)
{
    s.synth.voiceExtras.filters34InUse = true;
    // Destinations 1735 and 1737 are the cutoffs of filters 3 and 4, 1760 is the drive of filter 3
    // and 1792 the mix of filter 4. The LFOs go on moving them between parameter edits, so a path
    // chosen when the parameters were applied must still suit them frames later.
    addRoute (s, 1, 1761, 0.8f);
    addRoute (s, 2, 1792, 0.6f);
    addRoute (s, 1, 1760, 0.5f);
    addRoute (s, 2, 1735, -0.3f);
    addRoute (s, 1, 1737, 0.2f);
    // Index 0 is filter 3 and index 1 is filter 4. They differ in model, cutoff, resonance and
    // drive, so exchanging them changes the sound; filter 3 keeps the mix of the starting
    // snapshot.
    auto& setups = s.synth.filterRouting.filter34Setups;
    setups[0].modelCode = 1;
    setups[0].cutoffHz = 1500.0f;
    setups[0].resonance = 0.5f;
    setups[0].driveStyle = 2;
    setups[0].drive = 2.0f;
    setups[1].modelCode = 2;
    setups[1].cutoffHz = 700.0f;
    setups[1].resonance = 0.6f;
    setups[1].driveStyle = 1;
    setups[1].drive = 1.5f;
    setups[1].mix = 0.7f;
}

/** Filters 3 and 4 fed by source 1 (on filter 3) and source 2 (on both), in a routing. */
SnapshotEdit extraFedBySources (int routing, bool strictSerial = false)
{
    return [=] (velmor::EngineParameterSnapshot& s)
    {
        extraPairSetUp (s);
        s.synth.sourceSwitches.sourceEnabled[1] = true;
        s.synth.sourceCore.gain[1] = 0.4f;
        s.synth.sourceCore.pan[1] = -0.5f;
        auto& r = s.synth.filterRouting;
        // These codes differ from those of sourceFilterRoute: here 1 means filter 3 and 3 means
        // both filters, whereas 3 there means the direct pair.
        r.sourceFilter34Routes[0] = 1;
        r.sourceFilter34Routes[1] = 3;
        r.filter34Routing = routing;
        r.filter34StrictSerial = strictSerial;
        r.filter34Balance = 0.4f;
    };
}

/** Filters 3 and 4 after filters 1 and 2, in a routing. */
SnapshotEdit extraCascaded (int routing)
{
    // Routing 3 is the split one, which its case expects to run as parallel. That case also
    // overrides the balance with 0.3, which sets it apart from the parallel case up to block 9,
    // when extraReapplied puts both at 0.45.
    return [=] (velmor::EngineParameterSnapshot& s)
    {
        extraPairSetUp (s);
        auto& r = s.synth.filterRouting;
        // Feeds the pair from filters 1 and 2. extraFedBySources leaves this flag alone, and one
        // case built on it turns the flag on at block 24.
        r.filter34Input = true;
        r.filter34Routing = routing;
        r.filter34Balance = 0.6f;
    };
}

SnapshotEdit extraBalanceOf (float balance)
{
    return [=] (velmor::EngineParameterSnapshot& s) { s.synth.filterRouting.filter34Balance = balance; };
}

// Both edits fall while notes are held, so the parameters are applied twice in the middle of the
// LFO movement, each time with a new balance.
std::vector<TimedEdit> extraReapplied()
{
    return { { 9, extraBalanceOf (0.45f) }, { 27, extraBalanceOf (0.55f) } };
}

const std::vector<RoutingCase>& routingCases()
{
    using Snapshot = velmor::EngineParameterSnapshot;
    // A test is known by its row index, so inserting a row renumbers those after it. Rows share
    // the edit functions, so a changed constant in one of them can alter the output of each row
    // built on it.
    static const std::vector<RoutingCase> cases{
        // The default sound's settings and their neighbours.
        { "default-like serial clean pair", defaultLike, {}, 0xcc4cc2db6c37980full },
        { "default-like, audible cutoffs", defaultLikeVoiced, {}, 0xfe696bf469540246ull },
        { "default-like, unison 3",
          both (defaultLikeVoiced,
                [] (Snapshot& s) {
                    // Uneven counts make sources with one voice and sources with several meet in
                    // the same filter, as defaultLike routes all four to filter 1.
                    s.synth.sourceCore.unisonVoices = { 3, 1, 2, 1 };
                }),
          {},
          0x1be90336a99108cdull },
        { "default-like, quality 0",
          both (defaultLikeVoiced, [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; }),
          {},
          0xf5887c1d33f26a59ull },
        { "default-like, quality 2",
          both (defaultLikeVoiced, [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; }),
          {},
          0xad6ccf739d3cd77dull },
        { "default-like, filter 1 mix partial, 0, then full",
          defaultLikeVoiced,
          { { 12, mixes (0.4f, 1.0f) }, { 22, mixes (0.0f, 1.0f) }, { 34, mixes (1.0f, 1.0f) } },
          0x273ef583522eb360ull },
        { "default-like, filter 2 mix 0, then partial",
          defaultLikeVoiced,
          { { 10, mixes (1.0f, 0.0f) }, { 28, mixes (1.0f, 0.7f) } },
          0x81ebcb87793902e2ull },
        { "default-like, both mixes 0",
          both (defaultLikeVoiced, mixes (0.0f, 0.0f)),
          { { 30, mixes (0.5f, 0.0f) } },
          0x557d50bf53c2fb6dull },
        { "default-like, a source on the direct pair",
          both (defaultLikeVoiced, [] (Snapshot& s) { s.synth.filterRouting.sourceFilterRoute[2] = 3; }),
          {},
          0x2c5378e9b27a35a0ull },
        { "default-like, drive and drive style change",
          defaultLikeVoiced,
          { { 14,
              [] (Snapshot& s)
              {
                  filter1 (s).drive = 6.0f;
                  filter1 (s).driveStyle = 1;
              } },
            { 30, [] (Snapshot& s) { filter2 (s).driveStyle = 4; } } },
          0xb5a709faf3b3444aull },
        { "default-like, LFO routes to drives, mixes, balance and pan",
          both (defaultLikeVoiced,
                [] (Snapshot& s)
                {
                    addRoute (s, 1, 38, 0.5f);
                    addRoute (s, 1, 39, -0.4f);
                    addRoute (s, 2, 41, 0.3f);
                    addRoute (s, 2, 42, -0.6f);
                    addRoute (s, 1, 44, 0.4f);
                    addRoute (s, 2, 45, 0.7f);
                }),
          {},
          0xaa14afb98bda8aa5ull },
        { "default-like, filter nodes captured, mixes move",
          both (defaultLikeVoiced, followFilterNodes),
          { { 16, mixes (0.0f, 0.6f) }, { 32, mixes (0.8f, 1.0f) } },
          0x5d3025ef2d9c3ab6ull },

        // Serial orders, strict and not, with partial mixes.
        { "serial first to second, partial mixes", both (bothFed (1), mixes (0.6f, 0.3f)), {}, 0xc194ed605470fb6full },
        { "serial second to first, partial mixes", both (bothFed (2), mixes (0.3f, 0.8f)), {}, 0x2d9db32af6e83a03ull },
        { "strict serial first to second, first mix 0",
          both (bothFed (1, true), mixes (0.0f, 0.9f)),
          { { 26, mixes (0.5f, 0.9f) } },
          0x528b102fa03b8ee5ull },
        { "strict serial second to first, second mix 0",
          both (bothFed (2, true), mixes (0.9f, 0.0f)),
          { { 26, mixes (0.9f, 0.5f) } },
          0x5ac5798b0bd184d0ull },

        // Parallel and split: balance, mixes and pan.
        { "parallel, balance to each end and back",
          bothFed (0),
          { { 10, balanceOf (0.0f) }, { 22, balanceOf (1.0f) }, { 34, balanceOf (0.5f) } },
          0xd254f992bc077d9aull },
        { "parallel, filter 1 mix 0, filter 2 partial",
          both (bothFed (0), mixes (0.0f, 0.35f)),
          {},
          0xd5ca808ba3581c29ull },
        { "parallel, balance 0 with the filter nodes captured",
          both (both (bothFed (0), balanceOf (0.0f)), followFilterNodes),
          { { 30, balanceOf (0.7f) } },
          0xa6705eea67721a41ull },
        { "split, pan one way then the other",
          both (bothFed (3), panOf (0.5f)),
          { { 18, panOf (-0.7f) }, { 32, panOf (0.0f) } },
          0xf9e3132f0c0973daull },
        { "split, sub and noise on both filters",
          both (bothFed (3),
                [] (Snapshot& s)
                {
                    s.synth.sourceSwitches.subEnabled = true;
                    s.synth.sourceSwitches.noiseEnabled = true;
                    s.synth.filterRouting.subFilterRoute = 2;
                    s.synth.filterRouting.noiseFilterRoute = 2;
                }),
          {},
          0x407423a5ed87c8bfull },
        { "parallel mono ladders, spread apart mid-note",
          [] (Snapshot& s)
          {
              // Feeds source 1 to both filters, which start with equal cutoffs and resonances; the
              // edit at block 20 then gives them spreads of opposite sign while notes are held.
              s.synth.filterRouting.sourceFilterRoute[0] = 2;
              filter1 (s).cutoffHz = 1200.0f;
              filter1 (s).resonance = 0.6f;
              filter2 (s).cutoffHz = 1200.0f;
              filter2 (s).resonance = 0.6f;
          },
          { { 20,
              [] (Snapshot& s)
              {
                  s.synth.filterPair.stereoSpread = 0.5f;
                  s.synth.filterPair.cutoffSpreads = { 5.0f, -3.0f };
              } } },
          0x76c4611bd6be8fecull },
        { "serial mono ladders, both twin",
          [] (Snapshot& s)
          {
              s.synth.filterPair.routing = 1;
              filter1 (s).cutoffHz = 3000.0f;
              filter1 (s).resonance = 0.5f;
              filter2 (s).cutoffHz = 800.0f;
              filter2 (s).resonance = 0.2f;
          },
          { { 24, mixes (0.5f, 1.0f) } },
          0xbe83e2d2764ace7full },

        // Routing switches in the middle of a note.
        { "routing walks through every mode",
          both (bothFed (0), mixes (0.8f, 0.6f)),
          { { 8, routingOf (1) },
            { 14, routingOf (3) },
            { 20, routingOf (2, true) },
            { 26, routingOf (1, true) },
            { 32, routingOf (2) },
            { 38, routingOf (0) } },
          0xa1a4231b2bc1029dull },
        { "routing outside the range keeps the direct pair",
          both (bothFed (1), [] (Snapshot& s) { s.synth.filterRouting.sourceFilterRoute[2] = 3; }),
          { { 16, routingOf (7) }, { 30, routingOf (1) } },
          0x7adfd69b7853cef3ull },

        // Filters 3 and 4 with LFO routes to their cutoff, resonance, drive
        // and mix; each passage also applies the parameters again mid-note.
        { "extra pair fed by sources, parallel", extraFedBySources (0), extraReapplied(), 0x70957e7637b5072dull },
        { "extra pair fed by sources, serial 3 to 4", extraFedBySources (1), extraReapplied(), 0x64303adfac927b1full },
        { "extra pair fed by sources, serial 4 to 3", extraFedBySources (2), extraReapplied(), 0xeaa8c4262d284ac2ull },
        { "extra pair fed by sources, strict serial",
          extraFedBySources (1, true),
          extraReapplied(),
          0xd19677f9a6f874a7ull },
        { "extra pair fed by sources, split, panned",
          both (extraFedBySources (3), [] (Snapshot& s) { s.synth.filterRouting.filter34StereoSpread = 0.6f; }),
          extraReapplied(),
          0x98e18f73293331d3ull },
        { "extra pair cascaded, serial",
          both (defaultLikeVoiced, extraCascaded (1)),
          extraReapplied(),
          0x9581f06e80f4875full },
        { "extra pair cascaded, parallel",
          both (defaultLikeVoiced, extraCascaded (0)),
          extraReapplied(),
          0x91ff4c7c3d92f996ull },
        { "extra pair cascaded, split runs as parallel",
          both (both (defaultLikeVoiced, extraCascaded (3)),
                [] (Snapshot& s) { s.synth.filterRouting.filter34Balance = 0.3f; }),
          extraReapplied(),
          0xbbecdabc816500a6ull },
        { "extra pair routing and input change mid-note",
          extraFedBySources (0),
          { { 8, extraBalanceOf (0.45f) },
            { 12, [] (Snapshot& s) { s.synth.filterRouting.filter34Routing = 2; } },
            { 24, [] (Snapshot& s) { s.synth.filterRouting.filter34Input = true; } },
            { 36, [] (Snapshot& s) { s.synth.filterRouting.filter34Routing = 3; } } },
          0x3c6489f034db1bacull },
    };
    return cases;
}

class FilterRoutingRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FilterRoutingRegression, RendersTheRecordedOutputExactly)
{
    const auto& c = routingCases()[GetParam()];
    const auto hash = renderCase (c);
    // The label goes along because the name of the test holds just the row index.
    expectRecordedHash ("filter routing", c.label, hash, c.expectedHash, 1.0e-3f);
}

// Runs once over the whole table. Two rows with the same hash would mean that the settings in
// which they differ leave the output unchanged.
TEST (FilterRoutingRegressionCases, DifferentPatchesRenderDifferentOutput)
{
    // Guards the guard: every case must exercise a path of its own.
    const auto& cases = routingCases();
    expectDistinctHashes (cases);
}

// Labels contain spaces and commas, which GoogleTest doesn't accept in parameter names, so the
// tests are named by index, the first row ending in /0.
INSTANTIATE_TEST_SUITE_P (Patches,
                          FilterRoutingRegression,
                          ::testing::Range<size_t> (0, routingCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

} // namespace
