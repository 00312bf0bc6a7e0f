/*
 * Renders the same 55-block passage for a table of cases and compares a hash of the output with
 * the value stored in the table. The settings of a case are layered: the rig's starting snapshot,
 * the default stage over it, then the case's own set-up, and later the mid-note change on the same
 * snapshot object. The passage constants and the default stage are shared, so altering one of them
 * can move the stored hashes of many cases at once. The test loop gives each case a new rig, and
 * either prints the hash or checks it.
 */
#include "OutputHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// Pins the exact engine output of passages through the main filter stage as
// the processor's default sound sets it up: filter 1 the clean model's
// low-pass with the tanh shaper at unity drive, filter 2 the clean model in
// bypass, filter 1 into filter 2, every source, the sub and the noise routed
// to filter 1. The passages play notes, a retrigger, releases, the three
// qualities, stereo and mono inputs, and change the settings of the stage in
// the middle of a note (cutoff, resonance, mode, routing, mix, drive, bypass
// entered and left, the model). Recorded before the stage's frame path was
// reworked. Set VELMORA_PRINT_MAIN_FILTER_STAGE=1 to print the hashes of the
// current code instead of checking them.

namespace
{

using voicetest::HashedRender;
using voicetest::noteEvent;
using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;

// Blocks count from 0, and block 0 carries the first two notes, so the notes are held for blocks 0
// to 39. One release block and 14 more follow.
constexpr int heldBlocks = 40;
// Must lie between 1 and heldBlocks - 1, or the change is never applied. At 16 it falls after the
// third note and before the retrigger, so a changed setting meets held notes first and a new note
// 8 blocks later.
constexpr int changeBlock = 16;
constexpr int thirdNoteBlock = 10;
// Must differ from thirdNoteBlock: the two are branches of one if chain, and with equal values the
// retrigger would be skipped.
constexpr int retriggerBlock = 24;
constexpr int releasedBlocks = 14;

// Both edits are tested before they are called, because calling an empty std::function throws.
struct StageCase
{
    const char* label;
    SnapshotEdit setUp;  ///< after the default stage; may be empty
    SnapshotEdit change; ///< before changeBlock; may be empty
    uint64_t expectedHash;
};

// Returns a reference into the snapshot, so assigning through it edits the snapshot itself.
velmor::FilterSettings& filter1 (Snapshot& s)
{
    return s.synth.filterPair.filter1;
}

velmor::FilterSettings& filter2 (Snapshot& s)
{
    return s.synth.filterPair.filter2;
}

/** The default sound's filter stage on top of the passages' starting sound. */
void defaultStage (Snapshot& s)
{
    // Both filters get the same values here and differ only in the mode set below. The list holds
    // pointers because an initializer list cannot hold references.
    for (auto* f : { &filter1 (s), &filter2 (s) })
    {
        f->model = 0;
        f->cutoffHz = 18000.0f;
        f->resonance = 0.0f;
        f->drive = 1.0f;
        f->driveStyle = 2;
        f->mix = 1.0f;
    }
    filter1 (s).mode = 0;
    filter2 (s).mode = 3;
    // Routing values as the cases use them: 0 is parallel, 1 first into second, 2 second into
    // first, 3 split.
    s.synth.filterPair.routing = 1;
    auto& routing = s.synth.filterRouting;
    // Route values as the cases use them: 0 is filter 1, 1 filter 2, 2 both, 3 direct.
    routing.sourceFilterRoute = { 0, 0, 0, 0 };
    routing.subFilterRoute = 0;
    routing.noiseFilterRoute = 0;
    // Index 1 is source 2 in the case labels. It is switched on here because several cases pan or
    // reroute it, and 7 semitones up it is distinct from the source at index 0.
    s.synth.sourceSwitches.sourceEnabled[1] = true;
    s.synth.sourceCore.gain[1] = 0.35f;
    s.synth.sourceCore.coarseSemitones[1] = 7;
}

voicetest::OutputHash renderCase (const StageCase& c)
{
    auto snapshot = HashedRender::startingSnapshot();
    defaultStage (*snapshot);
    // Runs after defaultStage so that the case's values win over the defaults.
    if (c.setUp)
        c.setUp (*snapshot);

    // Built once the set-up is complete, so the first block already plays with these settings and
    // no transition from the default stage is heard.
    HashedRender rig (*snapshot);
    using Type = velmor::EngineEventType;
    rig.renderBlock ({ noteEvent (Type::noteOn, 43, 0.8f, 0), noteEvent (Type::noteOn, 55, 0.6f, 37) });
    for (int b = 1; b < heldBlocks; ++b)
    {
        if (b == changeBlock && c.change)
        {
            // Edits the snapshot that setUp already edited, so the set-up's values stay in force.
            // In "filter 1 mix mid-note" the cutoff is still 900 Hz when the mix drops to 0.35.
            // The edit must come before the snapshot is applied, and both before block 16 is
            // rendered.
            c.change (*snapshot);
            rig.engine->applyParameterSnapshot (*snapshot);
        }
        if (b == thirdNoteBlock)
            rig.renderBlock ({ noteEvent (Type::noteOn, 62, 1.0f, 90) }); // a third note, or legato in mono
        else if (b == retriggerBlock)
            rig.renderBlock ({ noteEvent (Type::noteOff, 62, 0.0f, 5), noteEvent (Type::noteOn, 62, 0.9f, 140) });
        else
            rig.renderBlock ({});
    }
    // Releases all three held notes within one block, at staggered positions. Note 62 is the one
    // started again by the retrigger.
    rig.renderBlock ({ noteEvent (Type::noteOff, 43, 0.0f, 0),
                       noteEvent (Type::noteOff, 55, 0.0f, 17),
                       noteEvent (Type::noteOff, 62, 0.0f, 33) });
    // Empty blocks let the releases play on, so the tails count towards the hash, which is read
    // only after them.
    for (int b = 0; b < releasedBlocks; ++b)
        rig.renderBlock ({});
    return rig.hash;
}

const std::vector<StageCase>& stageCases()
{
    // Built once on the first call and kept for the whole run, so the returned reference stays
    // valid for both uses in the test.
    static const std::vector<StageCase> cases{
        { "default stage", {}, {}, 0xf52e6d1125531e4bull },
        { "default stage, quality 0", [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; }, {}, 0xf9fbc4a0b986ebe7ull },
        { "default stage, quality 2", [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; }, {}, 0x6978b483c74207c7ull },
        { "default stage, stereo unison",
          [] (Snapshot& s)
          {
              s.synth.sourceCore.unisonVoices[0] = 3;
              s.synth.sourceCore.stereoSpread[0] = 1.0f;
          },
          {},
          0x14245aa3e4a87d22ull },
        { "default stage, a panned source", [] (Snapshot& s) { s.synth.sourceCore.pan[1] = 0.6f; }, {}, 0x32f08a56e949751full },
        { "default stage, mono", [] (Snapshot& s) { s.synth.noteHandling.voiceMode = 1; }, {}, 0x1a3347d46ea408f3ull },
        { "default stage, legato", [] (Snapshot& s) { s.synth.noteHandling.voiceMode = 2; }, {}, 0x28b850d29e4711a7ull },
        { "source 2 into filter 2, which leaves bypass mid-note",
          [] (Snapshot& s) { s.synth.filterRouting.sourceFilterRoute[1] = 1; },
          [] (Snapshot& s)
          {
              // Until this change source 2 passes through filter 2 in bypass. From block 16 the
              // same held notes run through mode 0 at 500 Hz.
              filter2 (s).mode = 0;
              filter2 (s).cutoffHz = 500.0f;
          },
          0x7d6cf0ab35ea7dc7ull },
        { "default stage, source 2 into both, strict serial",
          [] (Snapshot& s)
          {
              s.synth.filterRouting.sourceFilterRoute[1] = 2;
              s.synth.filterPair.strictSerial = true;
          },
          {},
          0xe191e9727c7e34abull },
        { "default stage, source 2 direct", [] (Snapshot& s) { s.synth.filterRouting.sourceFilterRoute[1] = 3; }, {}, 0xe5c6560d3b1327b7ull },
        { "default stage, filter 1 with the slope and resonance",
          [] (Snapshot& s)
          {
              filter1 (s).slope = true;
              filter1 (s).cutoffHz = 1200.0f;
              filter1 (s).resonance = 0.6f;
          },
          {},
          0xed5507d50e4cee23ull },
        { "filter 1 cutoff and resonance mid-note",
          {},
          [] (Snapshot& s)
          {
              filter1 (s).cutoffHz = 800.0f;
              filter1 (s).resonance = 0.8f;
          },
          0xe721c69dbf7a455full },
        { "filter 1 to high-pass mid-note",
          {},
          [] (Snapshot& s)
          {
              filter1 (s).mode = 1;
              filter1 (s).cutoffHz = 400.0f;
          },
          0xc373765a27fdc4b3ull },
        { "filter 1 to band-pass mid-note", {}, [] (Snapshot& s) { filter1 (s).mode = 2; }, 0x84dbb34342f5e813ull },
        { "filter 1 enters bypass mid-note", {}, [] (Snapshot& s) { filter1 (s).mode = 3; }, 0x15133e4ff3c49ccfull },
        { "filter 2 leaves bypass mid-note",
          {},
          [] (Snapshot& s)
          {
              filter2 (s).mode = 0;
              filter2 (s).cutoffHz = 600.0f;
              filter2 (s).resonance = 0.5f;
          },
          0x90ea98fddcbfde87ull },
        { "both filters change mode mid-note",
          [] (Snapshot& s)
          {
              // Takes filter 2 out of bypass before the notes start, so the later change moves
              // both filters at once: filter 1 from mode 0 to 3, filter 2 from mode 1 to 3.
              filter2 (s).mode = 1;
              filter2 (s).cutoffHz = 200.0f;
          },
          [] (Snapshot& s)
          {
              filter1 (s).mode = 3;
              filter2 (s).mode = 3;
          },
          0x111ebf7db982a26bull },
        { "routing to parallel mid-note", {}, [] (Snapshot& s) { s.synth.filterPair.routing = 0; }, 0x4a74189fcf790e27ull },
        { "routing to second into first mid-note",
          [] (Snapshot& s)
          {
              // Filter 2 is filtering from the start here, so the switch from routing 1 to 2
              // reorders two working filters instead of one filter and a bypass.
              filter2 (s).mode = 0;
              filter2 (s).cutoffHz = 2000.0f;
          },
          [] (Snapshot& s) { s.synth.filterPair.routing = 2; },
          0x2293c3995d27e0efull },
        { "routing to split mid-note",
          [] (Snapshot& s) { s.synth.filterRouting.sourceFilterRoute[1] = 2; },
          [] (Snapshot& s) { s.synth.filterPair.routing = 3; },
          0x79dd887e05419053ull },
        { "filter 1 mix mid-note",
          [] (Snapshot& s) { filter1 (s).cutoffHz = 900.0f; },
          [] (Snapshot& s) { filter1 (s).mix = 0.35f; },
          0xc3d0d2b8351fc457ull },
        { "filter 1 mix to 0 mid-note",
          [] (Snapshot& s) { filter1 (s).cutoffHz = 900.0f; },
          [] (Snapshot& s) { filter1 (s).mix = 0.0f; },
          0x4ba47aa2d13d376bull },
        { "filter 2 mix mid-note",
          [] (Snapshot& s)
          {
              filter2 (s).mode = 0;
              filter2 (s).cutoffHz = 700.0f;
          },
          [] (Snapshot& s) { filter2 (s).mix = 0.5f; },
          0xfdeede0591ec96dfull },
        { "filter 1 drive mid-note", {}, [] (Snapshot& s) { filter1 (s).drive = 6.0f; }, 0x247cb8c1aa071687ull },
        { "filter 1 drive style mid-note",
          [] (Snapshot& s) { filter1 (s).drive = 3.0f; },
          [] (Snapshot& s) { filter1 (s).driveStyle = 1; },
          0xfa94da227f8c4a43ull },
        { "filter 2 driven in bypass, then leaving it",
          [] (Snapshot& s) { filter2 (s).drive = 4.0f; },
          [] (Snapshot& s)
          {
              // The drive of 4 from the set-up stays, so filter 2 starts filtering while already
              // driven.
              filter2 (s).mode = 1;
              filter2 (s).cutoffHz = 300.0f;
          },
          0x08b6b3ccec91e347ull },
        { "filter 1 to the ladder mid-note", {}, [] (Snapshot& s) { filter1 (s).model = 1; }, 0x9add9f4d397ac72full },
        { "filter 2 to the ladder mid-note",
          {},
          [] (Snapshot& s)
          {
              // Model and mode change in one edit, so filter 2 leaves bypass directly into the
              // ladder.
              filter2 (s).model = 1;
              filter2 (s).mode = 0;
              filter2 (s).cutoffHz = 1500.0f;
          },
          0x359833640cedfbcfull },
    };
    return cases;
}

TEST (MainFilterStageRegression, PassagesKeepTheirRecordedOutput)
{
    // Only the presence of the variable counts: setting it to 0 or to an empty value also turns
    // printing on.
    const bool print = std::getenv ("VELMORA_PRINT_MAIN_FILTER_STAGE") != nullptr;
    for (const auto& c : stageCases())
    {
        const auto hash = renderCase (c);
        if (print)
        {
            // The cast matches %llx on platforms where uint64_t is unsigned long. The zero-padded
            // 16 digits and the ull suffix give a literal that can go straight into the table.
            std::printf ("    %s: 0x%016llxull\n", c.label, static_cast<unsigned long long> (hash.value));
            continue;
        }
        // These two checks look at the passage itself: a hash recorded from silence or from NaN
        // output would match just as exactly. EXPECT rather than ASSERT lets the remaining cases
        // run after a failure.
        EXPECT_TRUE (hash.finite) << c.label;
        EXPECT_GT (hash.peak, 0.01f) << c.label;
        EXPECT_EQ (hash.value, c.expectedHash) << c.label;
    }
    // Looks at the stored table rather than at rendered output, so it is left out when printing,
    // while the table may be waiting for new values.
    if (!print)
        voicetest::expectDistinctHashes (stageCases());
}

} // namespace
