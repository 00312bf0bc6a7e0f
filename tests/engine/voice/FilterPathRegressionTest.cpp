/*
 * Builds a table of filter patches, plays each one and compares a 64-bit hash of the result with
 * the value stored beside it. A case holds a label, an edit that sets up the parameter snapshot, a
 * second edit for the change during the note (often left empty) and the expected hash. Small
 * factory functions return these edits as closures, and they can be chained so that one patch
 * builds on another. The parameterised test gets an index, looks up its case, renders it and
 * compares the hash. A separate test takes the whole table and checks that its cases are distinct.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"

#include "MidNoteChangePassage.h"
#include "OutputHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using voicetest::OutputHash;
using voicetest::addRoute;
using voicetest::expectRecordedHash;
using voicetest::expectDistinctHashes;

/** Renders fixed passages through the voice's filter stage (every model the
    channels run, the drive shapers, the routings, the twin channels and the
    parameter changes in the middle of a note) and pins the exact output, so
    that reworking the per-frame filter work cannot change the sound. */
using FilterPathCase = voicetest::MidNoteChangeCase;
using SnapshotEdit = FilterPathCase::SnapshotEdit;

OutputHash renderCase (const FilterPathCase& c)
{
    return voicetest::renderMidNoteChange (c);
}

// Returns a reference into the caller's snapshot, so an assignment through it changes that
// snapshot and not a copy.
velmor::FilterSettings& filter1 (velmor::EngineParameterSnapshot& s)
{
    return s.synth.filterPair.filter1;
}

velmor::FilterSettings& filter2 (velmor::EngineParameterSnapshot& s)
{
    return s.synth.filterPair.filter2;
}

/** Filter 1 as a given model, with a cutoff low enough to be heard and some resonance. */
SnapshotEdit model1 (int model, int response = 0, float resonance = 0.5f)
{
    // Captures by value because the closure is stored in the case table and runs long after this
    // call's arguments are gone. Drive and mix are not written, so they keep what the snapshot
    // held before.
    return [=] (velmor::EngineParameterSnapshot& s)
    {
        filter1 (s).model = model;
        filter1 (s).mode = response;
        filter1 (s).cutoffHz = 1800.0f;
        filter1 (s).resonance = resonance;
    };
}

/** A ladder on filter 1 with a drive style and gain. */
SnapshotEdit drivenLadder (int driveStyle, float drive, float resonance)
{
    // The model is not written here: the patch is a ladder only as long as the snapshot already
    // selects one. This also lets the edit follow model1, as in the four pole loop case, where
    // model 20 survives, the cutoff drops from 1800 to 1400 Hz and drive style 2 with gain 2 is
    // added.
    return [=] (velmor::EngineParameterSnapshot& s)
    {
        filter1 (s).driveStyle = driveStyle;
        filter1 (s).drive = drive;
        filter1 (s).resonance = resonance;
        filter1 (s).cutoffHz = 1400.0f;
    };
}

/** Both filters fed by source 1, filter 2 a resonant OTA, in a routing. */
SnapshotEdit bothFed (int routing, bool strictSerial = false)
{
    return [=] (velmor::EngineParameterSnapshot& s)
    {
        s.synth.filterRouting.sourceFilterRoute[0] = 2;
        // By the labels in the table, 0 is parallel, 1 runs the first filter into the second, 2
        // the second into the first, and 3 is split.
        s.synth.filterPair.routing = routing;
        s.synth.filterPair.strictSerial = strictSerial;
        filter1 (s).cutoffHz = 2500.0f;
        filter1 (s).resonance = 0.4f;
        // The two filters get different cutoffs and resonances, and filter 1 keeps the snapshot's
        // model, so the order in which a serial routing runs them matters to the output.
        filter2 (s).model = 2;
        filter2 (s).cutoffHz = 900.0f;
        filter2 (s).resonance = 0.6f;
    };
}

// Joins two edits into one. The order counts: b runs last, so it wins for a field that both write.
SnapshotEdit both (SnapshotEdit a, SnapshotEdit b)
{
    return [=] (velmor::EngineParameterSnapshot& s)
    {
        a (s);
        b (s);
    };
}

// The table is built on the first call and lives until the program ends, so references to its
// cases stay valid, and the size used for the instantiation matches the table that the tests
// index.
const std::vector<FilterPathCase>& filterPathCases()
{
    using Snapshot = velmor::EngineParameterSnapshot;
    // Each row gives the label, the setup edit, the mid-note edit ({} for no change) and the hash.
    // The hash belongs to the exact edits in its row, so altering a number in a shared factory
    // such as model1 affects all rows built on it.
    static const std::vector<FilterPathCase> cases{
        { "default", [] (Snapshot&) {}, {}, 0x30f55e42ae01de27ull },
        { "ladder, neutral plain drive", drivenLadder (0, 1.0f, 0.7f), {}, 0xf2d0067421ef6af7ull },
        { "ladder, plain drive 4", drivenLadder (0, 4.0f, 0.3f), {}, 0x8836f1d9bbafa09bull },
        { "ladder, soft clip drive 6", drivenLadder (1, 6.0f, 0.5f), {}, 0xeaaefc34650dceffull },
        { "ladder, tanh drive 12", drivenLadder (2, 12.0f, 0.8f), {}, 0x0c7dd3cb52fac707ull },
        { "ladder, asymmetric drive 3", drivenLadder (3, 3.0f, 0.6f), {}, 0xc9e792371cc0f1cbull },
        { "ladder, drive style off", drivenLadder (4, 3.0f, 0.6f), {}, 0x263004fc6bf25b37ull },
        { "ladder high-pass", model1 (1, 1), {}, 0xbe4fc5a69307a08bull },
        { "ladder band-pass", model1 (1, 2), {}, 0x627af8053739ef07ull },
        { "ladder, self-oscillating", model1 (1, 0, 1.0f), {}, 0x896e0405a0a3e2fbull },
        { "ladder circuit",
          both (model1 (1, 0, 0.6f), [] (Snapshot& s) { filter1 (s).ladderCircuit = true; }),
          {},
          0x07c8dd2cd6dde89bull },
        { "clean low-pass", model1 (0, 0, 0.3f), {}, 0x1510c9975e46bfebull },
        { "clean high-pass", model1 (0, 1, 0.3f), {}, 0xe60e5586a65169dfull },
        { "OTA low-pass", model1 (2, 0, 0.7f), {}, 0xd5dd8ec4113097fbull },
        { "OTA notch", model1 (2, 4, 0.4f), {}, 0x5ec1d8b63adfdebfull },
        { "comb", model1 (3, 0, 0.6f), {}, 0xad724267100cb36full },
        { "formant", model1 (5, 6), {}, 0x4d61f195a9efc037ull },
        { "morphing state variable", model1 (12), {}, 0xe5dd3e2ed5ac4e9bull },
        { "one pole high-pass", model1 (13, 1), {}, 0xae90091d00b3972bull },
        { "all-pass dispersion", model1 (14), {}, 0x198bee55c9e52cf3ull },
        { "phaser difference", model1 (16), {}, 0x1ecb37d6453e645bull },
        { "all-pass high-pass", model1 (17), {}, 0x2c2d1409a467ed97ull },
        { "band-pass pair", model1 (18), {}, 0x35a76b6dfb99a6a7ull },
        { "damped negative comb", model1 (19), {}, 0x1727cd7c43b27e53ull },
        { "four pole loop", both (model1 (20, 0, 0.7f), drivenLadder (2, 2.0f, 0.7f)), {}, 0x15ecb89f3c26f693ull },
        { "parallel, both fed", bothFed (0), {}, 0x2565f3c4427352c3ull },
        { "parallel, balance and mix",
          both (bothFed (0),
                [] (Snapshot& s)
                {
                    s.synth.filterPair.balance = 0.3f;
                    // The two mixes differ, so exchanging them between the filters would be a
                    // different patch.
                    filter1 (s).mix = 0.6f;
                    filter2 (s).mix = 0.25f;
                }),
          {},
          0x11ad2f83b5da1bfbull },
        { "serial first to second", bothFed (1), {}, 0x2d0546ecaf4e9133ull },
        { "strict serial first to second", bothFed (1, true), {}, 0xb0386bd965150697ull },
        { "serial second to first", bothFed (2), {}, 0x207af9d04902a333ull },
        { "strict serial second to first", bothFed (2, true), {}, 0x6bad2c87627d7477ull },
        { "split", bothFed (3), {}, 0x3348354b92c986afull },
        { "stereo spread and cutoff spread",
          both (bothFed (0),
                [] (Snapshot& s)
                {
                    s.synth.filterPair.stereoSpread = 0.6f;
                    // The spreads have opposite signs and unequal sizes, which keeps the two
                    // filters' offsets distinguishable.
                    s.synth.filterPair.cutoffSpreads = { 7.0f, -5.0f };
                }),
          {},
          0xa78e444ee6d5bdc9ull },
        { "unison 3 into the ladder",
          both (model1 (1, 0, 0.6f), [] (Snapshot& s) { s.synth.sourceCore.unisonVoices[0] = 3; }),
          {},
          0x5adcf0e0293d1441ull },
        { "quality 0 resonant ladder",
          both (model1 (1, 0, 0.8f), [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; }),
          {},
          0x16ac31330002f9d3ull },
        { "quality 2 resonant ladder",
          both (model1 (1, 0, 0.8f), [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; }),
          {},
          0x0b405aacc0d21cdbull },
        { "LFO to drive, mix, balance and pan",
          both (bothFed (0),
                [] (Snapshot& s)
                {
                    // Four routes act in one patch, one with a negative amount, so a changed hash
                    // here does not tell by itself which route moved.
                    addRoute (s, 1, 38, 0.6f);
                    addRoute (s, 1, 39, -0.5f);
                    addRoute (s, 2, 44, 0.4f);
                    addRoute (s, 2, 45, 0.7f);
                }),
          {},
          0x13c30c4c7657cb24ull },
        { "cutoff and resonance change mid-note",
          model1 (1, 0, 0.3f),
          [] (Snapshot& s)
          {
              // Moves from the 1800 Hz and 0.3 set by model1, while the model and response stay
              // the same.
              filter1 (s).cutoffHz = 600.0f;
              filter1 (s).resonance = 0.9f;
          },
          0x3a2cfae387274897ull },
        { "drive change mid-note",
          drivenLadder (2, 1.0f, 0.5f),
          [] (Snapshot& s)
          {
              // Gain and style change together, from 1 to 9 and from style 2 to style 1, so this
              // covers a switch of shaper as well as a jump in level.
              filter1 (s).drive = 9.0f;
              filter1 (s).driveStyle = 1;
          },
          0x429283ff3fe81ff7ull },
        { "mix and balance ramps mid-note",
          bothFed (0),
          [] (Snapshot& s)
          {
              filter1 (s).mix = 0.2f;
              s.synth.filterPair.balance = 0.9f;
          },
          0xa78a989210a07ca7ull },
        { "routing change mid-note", bothFed (0), [] (Snapshot& s) { s.synth.filterPair.routing = 1; }, 0x39acb94de5373fc7ull },
        { "model change mid-note", model1 (1, 0, 0.5f), [] (Snapshot& s) { filter1 (s).model = 2; }, 0x71c0fe37926f9607ull },
        { "filter 1 mix to zero mid-note", model1 (1, 0, 0.5f), [] (Snapshot& s) { filter1 (s).mix = 0.0f; }, 0x3457fa5acca2bbbfull },
        { "filters 3 and 4 fed by the source",
          [] (Snapshot& s)
          {
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.sourceFilter34Routes[0] = 1;
              // Must be a reference: a plain auto would copy the setup and the writes below would
              // be lost.
              auto& f3 = s.synth.filterRouting.filter34Setups[0];
              f3.modelCode = 1;
              f3.cutoffHz = 1500.0f;
              f3.resonance = 0.5f;
              f3.driveStyle = 2;
              f3.drive = 2.0f;
          },
          {},
          0xd91a1e96c0f2a537ull },
    };
    return cases;
}

// The parameter is an index, not the case itself, so each test looks its case up in the table when
// it runs.
class FilterPathRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FilterPathRegression, RendersTheRecordedOutputExactly)
{
    const auto& c = filterPathCases()[GetParam()];
    const auto hash = renderCase (c);
    expectRecordedHash ("filter path", c.label, hash, c.expectedHash, 1.0e-3f);
}

TEST (FilterPathRegressionCases, DifferentPatchesRenderDifferentOutput)
{
    // Guards the guard: every case must exercise a path of its own.
    const auto& cases = filterPathCases();
    // This also catches a mid-note edit without effect. For example, the routing change starts
    // from bothFed (0), the same setup as "parallel, both fed"; if the change were ignored, both
    // would render alike and end up with equal hashes.
    expectDistinctHashes (cases);
}

// The range excludes its end, so indices run from 0 to size minus 1. Tests are named by index
// because GoogleTest names allow no spaces or commas, which the labels contain. Inserting a row in
// the middle therefore renumbers the tests after it.
INSTANTIATE_TEST_SUITE_P (Patches,
                          FilterPathRegression,
                          ::testing::Range<size_t> (0, filterPathCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

} // namespace
