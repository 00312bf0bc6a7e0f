/*
 * Plays one fixed script of notes through the engine for each row of a table and compares a hash
 * of the output with the one stored in that row. For every row, renderCase builds its own
 * snapshot, lays the default filter pair and then the row's setUp over it, and only then
 * constructs the rig, so the first block already runs with those settings. A row's second edit
 * goes into the same snapshot mid-note and reaches the engine through applyParameterSnapshot. The
 * returned hash object also carries a peak and a finite flag, which the test checks beside the
 * hash value.
 */
#include "../voice/OutputHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// Pins the exact engine output of passages whose filters run the default
// sound's channel settings (filter 1 the clean model's low-pass with the tanh
// shaper at unity drive, filter 2 the clean model in bypass) through notes,
// releases, retriggers, legato, the three qualities, unison and changes of
// those settings in the middle of a note. Recorded before the channel's
// per-sample path was reworked.
// Set VELMORA_PRINT_FILTER_CORE=1 to print the hashes of the current code.

namespace
{

using voicetest::HashedRender;
using voicetest::noteEvent;
using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;

// Counts the block that starts the first two notes, so the loop after it runs 39 times. With the
// block of note-offs and the 14 released blocks, a passage is 40 + 1 + 14 = 55 blocks long.
constexpr int heldBlocks = 40;
// Falls between the third note at block 10 and its retrigger at block 24, so an edit meets keys
// already held and the retrigger then starts under the new settings.
constexpr int changeBlock = 16;
constexpr int releasedBlocks = 14;

struct VoiceCase
{
    const char* label;
    SnapshotEdit setUp;  ///< after the default filter settings; may be empty
    SnapshotEdit change; ///< before changeBlock; may be empty
    uint64_t expectedHash;
};

/** The default sound's filter pair on top of the passages' starting sound. */
void defaultFilters (Snapshot& s)
{
    auto& f1 = s.synth.filterPair.filter1;
    f1.model = 0;
    f1.mode = 0;
    f1.cutoffHz = 18000.0f;
    f1.resonance = 0.0f;
    f1.drive = 1.0f;
    f1.driveStyle = 2;
    auto& f2 = s.synth.filterPair.filter2;
    f2.model = 0;
    // Mode 3 is the bypass. The two rows that leave it write a new cutoff in the same edit.
    f2.mode = 3;
    f2.cutoffHz = 18000.0f;
    f2.resonance = 0.0f;
    f2.drive = 1.0f;
    f2.driveStyle = 2;
}

voicetest::OutputHash renderCase (const VoiceCase& c)
{
    auto snapshot = HashedRender::startingSnapshot();
    defaultFilters (*snapshot);
    // Set before the row's setUp, so a row could still override it.
    snapshot->synth.sourceSwitches.sourceEnabled[1] = true;
    if (c.setUp)
        c.setUp (*snapshot);

    HashedRender rig (*snapshot);
    using Type = velmor::EngineEventType;
    rig.renderBlock ({ noteEvent (Type::noteOn, 40, 0.8f, 0), noteEvent (Type::noteOn, 52, 0.6f, 45) });
    for (int b = 1; b < heldBlocks; ++b)
    {
        if (b == changeBlock && c.change)
        {
            // The edit lands on top of what setUp left in the snapshot: the serial row changes
            // only filter 2 here and keeps its routing of 1.
            c.change (*snapshot);
            rig.engine->applyParameterSnapshot (*snapshot);
        }
        if (b == 10)
            rig.renderBlock ({ noteEvent (Type::noteOn, 59, 1.0f, 100) }); // a third note, or legato in mono
        else if (b == 24)
            rig.renderBlock ({ noteEvent (Type::noteOff, 59, 0.0f, 7), noteEvent (Type::noteOn, 59, 0.9f, 130) });
        else
            rig.renderBlock ({});
    }
    rig.renderBlock ({ noteEvent (Type::noteOff, 40, 0.0f, 0),
                       noteEvent (Type::noteOff, 52, 0.0f, 20),
                       noteEvent (Type::noteOff, 59, 0.0f, 40) });
    // The release is part of the hash too, so a difference that shows only after the note-offs
    // still changes the result.
    for (int b = 0; b < releasedBlocks; ++b)
        rig.renderBlock ({});
    return rig.hash;
}

const std::vector<VoiceCase>& voiceCases()
{
    // Built once, on the first call, and kept for the program's life, so the returned reference
    // stays valid.
    static const std::vector<VoiceCase> cases{
        { "default filters", {}, {}, 0x1b4f4b4636b01fe7ull },
        { "default filters, quality 0",
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; },
          {},
          0x976b76aa237d418full },
        { "default filters, quality 2",
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; },
          {},
          0x15c4139897d19d77ull },
        { "default filters, unison 4",
          [] (Snapshot& s) { s.synth.sourceCore.unisonVoices[0] = 4; },
          {},
          0xa6333fc64ca6a3f9ull },
        { "default filters, mono",
          [] (Snapshot& s) { s.synth.noteHandling.voiceMode = 1; },
          {},
          0xc74845e4a1fac83bull },
        { "default filters, legato",
          [] (Snapshot& s) { s.synth.noteHandling.voiceMode = 2; },
          {},
          0x8cd9cf739251ff13ull },
        { "default filters, both fed in parallel",
          [] (Snapshot& s)
          {
              s.synth.filterRouting.sourceFilterRoute[0] = 2;
              s.synth.filterRouting.sourceFilterRoute[1] = 1;
          },
          {},
          0x047e048099559d1full },
        { "default filters, serial, filter 2 leaves bypass mid-note",
          [] (Snapshot& s) { s.synth.filterPair.routing = 1; },
          [] (Snapshot& s)
          {
              s.synth.filterPair.filter2.mode = 1;
              s.synth.filterPair.filter2.cutoffHz = 300.0f;
          },
          0x3aad87a1d9d59adbull },
        { "filter 2 leaves bypass mid-note",
          [] (Snapshot& s) { s.synth.filterRouting.sourceFilterRoute[0] = 2; },
          [] (Snapshot& s)
          {
              s.synth.filterPair.filter2.mode = 0;
              s.synth.filterPair.filter2.cutoffHz = 900.0f;
          },
          0x919332e70445d0e3ull },
        { "filter 1 enters bypass mid-note",
          {},
          [] (Snapshot& s) { s.synth.filterPair.filter1.mode = 3; },
          0x695bc2afb0ee78c3ull },
        { "filter 1 cutoff and resonance mid-note",
          {},
          [] (Snapshot& s)
          {
              s.synth.filterPair.filter1.cutoffHz = 700.0f;
              s.synth.filterPair.filter1.resonance = 0.7f;
          },
          0x6ca4d80b5d7935abull },
        { "filter 1 drive and style mid-note",
          {},
          [] (Snapshot& s)
          {
              s.synth.filterPair.filter1.drive = 5.0f;
              s.synth.filterPair.filter1.driveStyle = 0;
          },
          0x6488efb2ea878ad7ull },
        { "filter 1 high-pass with the slope",
          [] (Snapshot& s)
          {
              s.synth.filterPair.filter1.mode = 1;
              s.synth.filterPair.filter1.cutoffHz = 150.0f;
              s.synth.filterPair.filter1.slope = true;
          },
          {},
          0x8af82092b5778cafull },
        { "filter 1 model change to the ladder mid-note",
          {},
          [] (Snapshot& s) { s.synth.filterPair.filter1.model = 1; },
          0x3e61584bb09271c3ull },
    };
    return cases;
}

TEST (FilterCoreVoiceRegression, PassagesKeepTheirRecordedOutput)
{
    // Only the variable's presence counts: any value, even 0, turns printing on.
    const bool print = std::getenv ("VELMORA_PRINT_FILTER_CORE") != nullptr;
    for (const auto& c : voiceCases())
    {
        const auto hash = renderCase (c);
        if (print)
        {
            std::printf ("    %s: 0x%016llxull\n", c.label, static_cast<unsigned long long> (hash.value));
            // Skips the checks below, so a printing run passes whatever the hashes are.
            continue;
        }
        EXPECT_TRUE (hash.finite) << c.label;
        // A hash recorded from silence would still match itself, so each passage must also exceed
        // this peak. The checks are EXPECTs, so one run reports all the rows that differ.
        EXPECT_GT (hash.peak, 0.01f) << c.label;
        EXPECT_EQ (hash.value, c.expectedHash) << c.label;
    }
}

} // namespace
