/*
 * Plays short passages on a voice and compares a hash of all they output with a recorded value,
 * bit for bit. A case joins a setup for the default sound, a list of blocks with edits between
 * them, and the hash; small helpers write the snapshot fields and build the block lists.
 * FrameOutputRunVoice applies the setup before the voice takes its parameters, then hashes the
 * samples and the chunk slots in playing order. Block sizes, edit values and chunk sizes therefore
 * all feed the recorded numbers, and changing a shared helper disturbs the hash of the cases built
 * on it.
 */
#include "engine/voice/Voice.h"

#include "DefaultSoundSnapshot.h"
#include "FrameOutputRunPassage.h"
#include "HorizonPassage.h"
#include "OutputHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace
{

using voicetest::applyChange;
using voicetest::defaultSoundSnapshot;
using voicetest::expectDistinctHashes;
using voicetest::expectRecordedHash;
using voicetest::FrameOutputRunCase;
using voicetest::FrameOutputRunVoice;
using voicetest::HorizonBlock;
using voicetest::releaseNote;
using voicetest::Snapshot;
using voicetest::startNote;
using SnapshotEdit = std::function<void (Snapshot&)>;

/** Pins the output of passages whose open source runs are partly taken
    through the frame-output run (FrameOutputRunPassage.h), so that a faster
    frame-output run keeps every bit: the default sound, stereo sources with
    unison and the post-unison pan, the sub heard and unheard, the noise,
    route changes that fade, an output gain other than 1, mixed source
    routes and split routing, the ring, a retrigger's de-click, a release
    inside a run, the excitation stages and the followers, and filters 3 and
    4 cascaded, at each quality. */

/** Start, blocks of odd sizes with the given edits between them, release and a tail. */
std::vector<HorizonBlock> passage (std::vector<HorizonBlock> middle = {})
{
    // Note 48 sounds for 256 + 6 * 256 + 477 = 2269 sample steps before the middle blocks begin.
    // Frames taken in chunks come on top, since a chunk does not advance the step count of its
    // block.
    return voicetest::oddBlockPassage ({ 48, 6, 10 }, std::move (middle));
}

// The edit runs once, before the block's first sample, so a change lands between blocks and not
// part-way through one.
HorizonBlock change (int samples, SnapshotEdit edit)
{
    return { samples, applyChange (std::move (edit)) };
}

std::vector<HorizonBlock> withChanges (std::initializer_list<SnapshotEdit> edits)
{
    std::vector<HorizonBlock> middle;
    // One edit spans 256 + 256 + 100 + 31 = 643 sample steps, so with two edits the second lands
    // 643 steps after the first and the release follows 1286 steps after the first.
    for (const auto& edit : edits)
    {
        middle.push_back (change (256, edit));
        for (const int n : { 256, 100, 31 })
            middle.push_back ({ n, {} });
    }
    return passage (middle);
}

void allSourcesOn (Snapshot& s)
{
    for (auto& enabled : s.synth.sourceSwitches.sourceEnabled)
        enabled = true;
    // Four different gains, so that two sources swapped by mistake would not add up to the same
    // mix.
    s.synth.sourceCore.gain = { 0.8f, 0.6f, 0.5f, 0.4f };
}

// Mixes both states in one sound: the third source has the post-unison pan off and a single unison
// voice, while the others have it on with two to four voices.
void pannedUnison (Snapshot& s)
{
    allSourcesOn (s);
    s.synth.audioGraph.independentUnison = true;
    s.synth.pitchReference.postUnisonPan = { true, true, false, true };
    s.synth.sourceCore.pan = { 0.5f, -0.3f, 0.7f, 1.0f };
    s.synth.sourceCore.unisonVoices = { 3, 2, 1, 4 };
}

// Leaves the sub's filter route alone; cases that need a particular route set it themselves.
void subOn (Snapshot& s, float gain)
{
    s.synth.sourceSwitches.subEnabled = true;
    s.synth.subNoise.subGain = gain;
}

void noiseOn (Snapshot& s, float gain)
{
    s.synth.sourceSwitches.noiseEnabled = true;
    s.synth.subNoise.noiseGain = gain;
}

// Called by the two quality cases only; the others play in the mode the default sound brings.
void quality (Snapshot& s, int mode)
{
    s.synth.filterRouting.qualityMode = mode;
}

const std::vector<FrameOutputRunCase>& guardCases()
{
    // Built on the first call and shared by both tests. A new case needs a hash of its own, as
    // CasesAreDistinct takes the whole table.
    static const std::vector<FrameOutputRunCase> cases{
        { "the default sound", [] (Snapshot&) {}, passage(), 0xff9997100531b7abull },
        { "the default sound at quality 0", [] (Snapshot& s) { quality (s, 0); }, passage(), 0xa56631d22efec4afull },
        { "the default sound at quality 2", [] (Snapshot& s) { quality (s, 2); }, passage(), 0xaf19e3d578d7e473ull },
        { "stereo sources with unison and the post-unison pan", pannedUnison, passage(), 0x61bccf3ed90c2904ull },
        { "the pan moved mid-note",
          pannedUnison,
          withChanges ({ [] (Snapshot& s) {
              // Moves only the pans; the post-unison flags and voice counts from the setup are not
              // written here.
              s.synth.sourceCore.pan = { -0.9f, 0.2f, 0.0f, -1.0f };
          } }),
          0x701e06238a9a1aa7ull },
        { "the sub unheard, heard, then unheard again",
          [] (Snapshot& s) { s.synth.subNoise.subGain = 0.7f; },
          withChanges ({ [] (Snapshot& s) { s.synth.sourceSwitches.subEnabled = true; },
                         [] (Snapshot& s) { s.synth.sourceSwitches.subEnabled = false; } }),
          0x59973f3c2841a5f3ull },
        { "the sub heard an octave down",
          [] (Snapshot& s)
          {
              subOn (s, 0.6f);
              s.synth.subNoise.subOctave = -2;
          },
          passage(),
          0xa6aaf460c7fb9f3full },
        { "the noise on, then off",
          [] (Snapshot& s) { noiseOn (s, 0.5f); },
          withChanges ({ [] (Snapshot& s) { s.synth.sourceSwitches.noiseEnabled = false; } }),
          0x18f6e8bd471395cbull },
        { "sub and noise route changes fade",
          [] (Snapshot& s)
          {
              subOn (s, 0.6f);
              noiseOn (s, 0.3f);
          },
          withChanges ({ [] (Snapshot& s)
                         {
                             s.synth.filterRouting.subFilterRoute = 3;
                             s.synth.filterRouting.noiseFilterRoute = 0;
                         },
                         [] (Snapshot& s)
                         {
                             s.synth.filterRouting.subFilterRoute = 2;
                             s.synth.filterRouting.noiseFilterRoute = 2;
                         } }),
          0x8a5bd5e6ffd248ebull },
        { "the unheard sub's route changes fade, source A to filter 2",
          [] (Snapshot& s) { s.synth.filterRouting.sourceFilterRoute[0] = 1; },
          withChanges ({ [] (Snapshot& s) { s.synth.filterRouting.subFilterRoute = 1; },
                         [] (Snapshot& s) { s.synth.filterRouting.subFilterRoute = 2; } }),
          0xe7a6b0fad135fd7full },
        { "an output gain other than 1",
          [] (Snapshot& s) { s.synth.filterPair.ampOutputDb = 5.0f; },
          withChanges ({ [] (Snapshot& s) { s.synth.filterPair.ampOutputDb = -7.5f; } }),
          0xc8db91c68ab32c43ull },
        { "mixed source routes, then split routing",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              s.synth.filterRouting.sourceFilterRoute = { 1, 3, 2, 5 };
          },
          withChanges ({ [] (Snapshot& s)
                         {
                             // Changes the routing and all four source routes in one edit: 1 to 2,
                             // 3 to 0, 2 to 1 and 5 to 2.
                             s.synth.filterPair.routing = 3;
                             s.synth.filterRouting.sourceFilterRoute = { 2, 0, 1, 2 };
                         },
                         [] (Snapshot& s) {
                             // Writes the source routes only, not the routing set by the edit
                             // before.
                             s.synth.filterRouting.sourceFilterRoute = { 3, 3, 3, 3 };
                         } }),
          0xcff7e2d418683bdbull },
        { "every source to filter 2, then to both",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              s.synth.filterRouting.sourceFilterRoute = { 1, 1, 1, 1 };
          },
          withChanges ({ [] (Snapshot& s) {
              s.synth.filterRouting.sourceFilterRoute = { 2, 2, 2, 2 };
          } }),
          0x370162b533c8a263ull },
        { "the ring on sources A and B",
          [] (Snapshot& s)
          {
              // The helper has turned on all four sources, so the other two sound beside the
              // ringing pair.
              allSourcesOn (s);
              s.synth.filterRouting.ringAmount = 0.6f;
          },
          passage(),
          0x3525fb2245202797ull },
        { "a retrigger's de-click and a new note inside the passage",
          [] (Snapshot&) {},
          passage ({ { 200, startNote (55, 0.6f, 2) }, { 256, {} }, { 77, startNote (43, 1.0f, 3) }, { 256, {} } }),
          0x96bc9205d16f255full },
        { "a short release that ends inside a run",
          [] (Snapshot& s) { s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.004f; },
          passage(),
          0x38f4157650fab007ull },
        { "the excitation stage and a follower on",
          [] (Snapshot& s)
          {
              // The edits switch the excitation off first and the follower second, so the passage
              // covers both on, the follower alone, then neither.
              s.synth.voiceExtras.excitation[0].enabled = true;
              subOn (s, 0.45f);
              s.synth.filterRouting.subFilterRoute = 3;
              s.synth.contours.followers[0].enabled = true;
              s.synth.contours.followers[0].input = 8;
          },
          withChanges ({ [] (Snapshot& s) { s.synth.voiceExtras.excitation[0].enabled = false; },
                         [] (Snapshot& s) { s.synth.contours.followers[0].enabled = false; } }),
          0x528ad5ab4d5fe3d7ull },
        { "filters 3 and 4 cascaded in series, then half to each",
          [] (Snapshot& s)
          {
              s.synth.filterRouting.filter34Input = true;
              s.synth.filterRouting.filter34Routing = 1;
          },
          withChanges ({ [] (Snapshot& s) { s.synth.filterRouting.filter34Routing = 0; },
                         [] (Snapshot& s) { s.synth.filterRouting.filter34Input = false; } }),
          0xf8eb5eea8e30fa3full },
    };
    return cases;
}

TEST (FrameOutputRunRegressionTest, PassagesThroughTheFrameOutputRunKeepTheirOutput)
{
    for (const auto& c : guardCases())
    {
        // A fresh voice for each case: the hash accumulates, and the chunk count picks the next
        // chunk's size modulo 5, so a reused voice would start the next case in mid-cycle with the
        // old hash.
        FrameOutputRunVoice played (defaultSoundSnapshot(), c);
        voicetest::playFrameOutputRunCase (c, played, [] {});
        expectRecordedHash ("FrameOutputRun", c.label, played.hash, c.expectedHash, 1.0e-4f);
        // Without this check a voice that never left frames waiting could still match a hash made
        // by renderSample alone, and the frame-output run would go untested.
        EXPECT_GT (played.chunks, 0) << c.label << ": no chunk went through the frame-output run";
    }
}

TEST (FrameOutputRunRegressionTest, CasesAreDistinct)
{
    // Plays nothing and works from the table. Many cases share the plain passage, so a setup that
    // never reached the output would record the same hash as the default sound.
    expectDistinctHashes (guardCases());
}

} // namespace
