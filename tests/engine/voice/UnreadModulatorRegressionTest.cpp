/*
 * Renders scripted passages block by block through a whole engine and compares a hash of the
 * result with a recorded one. renderCase keeps one snapshot for the passage; in each block it
 * places the fixed notes, lets the case's script edit the snapshot or switch the display, passes
 * changes to the engine, renders, and feeds the hash. Edits therefore add up from block to block.
 * The order of these steps is part of what the hashes record, as are the notes and block counts,
 * so altering any of them calls for new hashes in the table.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"

#include "OutputHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

using voicetest::HashedRender;
using voicetest::noteEvent;
using voicetest::OutputHash;
using voicetest::addRoute;
using voicetest::removeRoutes;
using voicetest::expectRecordedHash;
using voicetest::expectDistinctHashes;

/** Pins the exact output of passages in which modulators run unread for a
    while and then start (or stop) being read: routes reading ENV 2..8 and LFOs
    added and removed mid-note, the display switched on and off, a note
    released while nothing reads its envelopes, envelopes that finish or loop
    unread, settings and quality changed under an unread envelope, retrigger,
    legato and mono. Every sample, and every display word while the display is
    on, must stay as recorded. */
constexpr int heldBlocks = 96;
// Counted from the block that carries the note-offs: blocks 96 to 143 are the release, 144 blocks
// in all.
constexpr int releasedBlocks = 48;
// Note 55 ends and starts again within this one block, so scripts that want to act after the
// retrigger begin at retriggerBlock + 1.
constexpr int retriggerBlock = 52;

using Snapshot = velmor::EngineParameterSnapshot;
using Type = velmor::EngineEventType;

/** What a script does at one block: edits the snapshot (return true to apply
    it), switches the display, adds events. */
struct BlockStep
{
    // Refers to the passage's one snapshot, so an edit stays for later blocks. An edit made while
    // returning false would reach the engine only with the next step that returns true.
    Snapshot& snapshot;
    int block;
    // Holds the current state on entry and the wanted state on return; a script that leaves it
    // alone keeps the display as it is.
    bool display;
    std::vector<velmor::EngineEvent> events;
};
using Script = std::function<bool (BlockStep&)>;

// start shapes the snapshot before the engine is set up with it, script then acts during the
// passage, and expectedHash belongs to exactly this pair.
struct UnreadCase
{
    const char* label;
    std::function<void (Snapshot&)> start;
    Script script;
    uint64_t expectedHash;
};

// Source ids and named destinations the cases route.
constexpr int lfo1 = 1;
constexpr int lfo2 = 2;
constexpr int env2 = 3;
constexpr int env3 = 4;
// The ids do not follow on from the first four: ENV 3 is 4 but ENV 4 is 30, so an id cannot be
// worked out from the modulator's number.
constexpr int lfo3 = 28;
constexpr int lfo4 = 29;
constexpr int env4 = 30;
constexpr int lfo5 = 34;
constexpr int env5 = 38;
constexpr int env6 = 39;
constexpr int env8 = 41;

constexpr int filter1Cutoff = 3;
constexpr int ampLevel = 33;
// Routing to this one makes a modulator drive another modulator, as the LFO case does with ENV 2
// in its last step.
constexpr int lfo1Rate = 61;

// Every case gets the same notes, so differences between hashes come from the start settings and
// the script alone.
OutputHash renderCase (const UnreadCase& c)
{
    auto snapshot = HashedRender::startingSnapshot();
    c.start (*snapshot);

    HashedRender rig (*snapshot);
    bool display = false;
    const auto totalBlocks = heldBlocks + releasedBlocks;
    for (int b = 0; b < totalBlocks; ++b)
    {
        // Built anew for each block: events start empty, while display carries over from the block
        // before.
        BlockStep step{ *snapshot, b, display, {} };
        if (b == 0)
            step.events = { noteEvent (Type::noteOn, 48, 0.8f, 0), noteEvent (Type::noteOn, 55, 0.45f, 17) };
        if (b == 20)
            step.events = { noteEvent (Type::noteOn, 64, 1.0f, 100) };
        if (b == retriggerBlock)
            step.events = { noteEvent (Type::noteOff, 55, 0.3f, 3), noteEvent (Type::noteOn, 55, 0.7f, 200) };
        if (b == heldBlocks)
            step.events = { noteEvent (Type::noteOff, 48, 0.0f, 0),
                            noteEvent (Type::noteOff, 55, 0.6f, 5),
                            noteEvent (Type::noteOff, 64, 0.0f, 9) };

        // The script sees the events already filled in. An empty std::function would throw when
        // called, hence the test before the call.
        if (c.script && c.script (step))
            rig.engine->applyParameterSnapshot (*snapshot);
        // The engine is told only when the state changes, and before the render, so the block that
        // switches the display on already adds its words to the hash.
        if (step.display != display)
        {
            display = step.display;
            rig.engine->setDisplaySnapshotEnabled (display);
        }

        rig.renderBlock (step.events);
        // With the display off no words are added, so the hash then covers the output alone.
        if (display)
            for (const uint32_t word : rig.engine->readDisplaySnapshot().words)
                rig.hash.addWord (word);
    }
    return rig.hash;
}

/** ENV 2..8 give their level to the routes (the default amount is 0). */
void envelopeAmounts (Snapshot& s)
{
    // Envelopes are numbered from 1 and the array from 0, starting at ENV 2: n = 2 reads
    // amounts[0] = 0.9 and n = 8 reads amounts[6] = -0.75. The values all differ, so mixing up two
    // envelopes would show.
    auto& block = s.synth.envelopeBlock;
    const float amounts[] = { 0.9f, 0.7f, -0.6f, 0.8f, 0.5f, 0.4f, -0.75f };
    for (int n = 2; n <= 8; ++n)
        block.envelope (n).tail.amount = amounts[n - 2];
}

void slowEnvelopes (Snapshot& s)
{
    // Has to come first: it gives ENV 6 an amount of 0.5, which the line further down replaces
    // with -0.6.
    envelopeAmounts (s);
    auto& block = s.synth.envelopeBlock;
    block.envelope (2).attackSeconds = 0.4f;
    block.envelope (2).decaySeconds = 0.6f;
    block.envelope (2).sustain = 0.3f;
    block.envelope (2).releaseSeconds = 0.8f;
    block.envelope (2).attackCurve = 0.6f;
    block.envelope (2).decayCurve = -0.4f;
    block.envelope (3).tail.delaySeconds = 0.05f;
    block.envelope (3).holdSeconds = 0.1f;
    block.envelope (4).releaseCurve = 0.7f;
    block.envelope (5).attackSeconds = 0.3f;
    block.envelope (5).velocity = 0.5f;
    block.envelope (6).tail.amount = -0.6f;
    block.envelope (8).decaySeconds = 0.2f;
    block.envelope (8).sustain = 0.0f;
}

void unreadLfoShapes (Snapshot& s)
{
    envelopeAmounts (s);
    // Unlike envelope (n), this array counts from 0, so lfos[0] is LFO 1. Each of the four gets
    // its own rate, which keeps their phases apart.
    auto& lfos = s.synth.lfoBlock.lfos;
    lfos[0].waveform = 5;
    lfos[0].rateHz = 7.3f;
    lfos[1].oneShot = true;
    lfos[1].rateHz = 3.1f;
    lfos[1].delaySeconds = 0.05f;
    lfos[1].fadeInSeconds = 0.2f;
    lfos[2].waveform = 2;
    lfos[2].rateHz = 11.0f;
    lfos[3].smoothingSeconds = 0.02f;
    lfos[3].rateHz = 5.0f;
}

void quality (Snapshot& s, int mode)
{
    s.synth.filterRouting.qualityMode = mode;
}

/** ENV 2..4 routed from a block on, removed again later. */
Script envelopeRoutesBetween (int from, int until)
{
    // Captured by value, because the script lives on in the static case list long after this call
    // has returned.
    return [from, until] (BlockStep& step)
    {
        if (step.block == from)
        {
            addRoute (step.snapshot, env2, filter1Cutoff, 0.7f);
            addRoute (step.snapshot, env3, ampLevel, -0.4f);
            addRoute (step.snapshot, env4, filter1Cutoff, -0.3f);
            return true;
        }
        // An until of heldBlocks + releasedBlocks is 144, one past the last block, so the routes
        // then stay to the end of the passage.
        if (step.block == until)
        {
            removeRoutes (step.snapshot);
            return true;
        }
        return false;
    };
}

const std::vector<UnreadCase>& unreadCases()
{
    // Built on the first call and kept, so the references the tests take stay valid. Each hash
    // belongs to the whole entry above it: changing a setting, a block number or a route there
    // means recording it again.
    static const std::vector<UnreadCase> cases{
        { "default sound, display on then off then on",
          [] (Snapshot&) {},
          [] (BlockStep& step)
          {
              // The display is on in blocks 9 to 39 and 70 to 143. The script returns false
              // throughout because it leaves the snapshot untouched.
              if (step.block == 9 || step.block == 70)
                  step.display = true;
              if (step.block == 40)
                  step.display = false;
              return false;
          },
          0x5ce88f723b533540ull },
        { "slow envelopes, ENV 2..4 routed mid-attack and removed",
          slowEnvelopes,
          envelopeRoutesBetween (6, 60),
          0x602d290d028706bbull },
        { "slow envelopes, ENV 2..4 routed only in the release",
          slowEnvelopes,
          envelopeRoutesBetween (heldBlocks + 7, heldBlocks + 30),
          0x1353ae77497119cbull },
        { "ENV 5, 6 and 8 routed mid-note and removed",
          slowEnvelopes,
          [] (BlockStep& step)
          {
              // The three envelopes go unread for 11 blocks, are read for 64 (11 to 74), and run
              // unread again through the release.
              if (step.block == 11)
              {
                  addRoute (step.snapshot, env5, filter1Cutoff, 0.5f);
                  addRoute (step.snapshot, env6, ampLevel, 0.4f);
                  addRoute (step.snapshot, env8, filter1Cutoff, -0.6f);
                  return true;
              }
              if (step.block == 75)
              {
                  removeRoutes (step.snapshot);
                  return true;
              }
              return false;
          },
          0x99de9163a0e9cdb3ull },
        { "short ENV 2 finishes unread, looping ENV 3 cycles unread, both routed later",
          [] (Snapshot& s)
          {
              envelopeAmounts (s);
              // ENV 2 needs 0.01 + 0.02 = 0.03 s and is over before its route arrives in block 33.
              // ENV 3 goes round every 0.034 s in AD mode, while ENV 4 loops without that mode and
              // with a loop speed of its own.
              auto& e2 = s.synth.envelopeBlock.envelope (2);
              e2.tail.adMode = true;
              e2.attackSeconds = 0.01f;
              e2.decaySeconds = 0.02f;
              auto& e3 = s.synth.envelopeBlock.envelope (3);
              e3.tail.loop = true;
              e3.tail.adMode = true;
              e3.attackSeconds = 0.013f;
              e3.decaySeconds = 0.021f;
              auto& e4 = s.synth.envelopeBlock.envelope (4);
              e4.tail.loop = true;
              e4.attackSeconds = 0.02f;
              e4.decaySeconds = 0.03f;
              e4.releaseSeconds = 0.04f;
              e4.tail.loopSpeed = 0.3f;
          },
          envelopeRoutesBetween (33, 80),
          0x51a32305ac9e367bull },
        { "ENV 2 settings change while unread (sustain, times, curve law), then routed",
          slowEnvelopes,
          [] (BlockStep& step)
          {
              auto& block = step.snapshot.synth.envelopeBlock;
              // Nothing is routed yet in blocks 5 and 30, so both sets of changes land on unread
              // envelopes.
              if (step.block == 5)
              {
                  block.envelope (2).attackSeconds = 0.2f; // mid-attack: re-timed
                  block.envelope (3).sustain = 0.9f;
                  return true;
              }
              if (step.block == 30)
              {
                  block.envelope (3).sustain = 0.2f; // in sustain: glides
                  block.envelope (4).tail.adMode = true;
                  step.snapshot.synth.pitchReference.envelopeCurveLaw = true;
                  return true;
              }
              // One block after the last change, so the new settings are first applied and run
              // unread, and only then read.
              if (step.block == 31)
              {
                  addRoute (step.snapshot, env3, filter1Cutoff, 0.8f);
                  addRoute (step.snapshot, env2, ampLevel, 0.3f);
                  return true;
              }
              // The routes from block 31 are still in place, so this change meets ENV 2 while it
              // is read, in contrast to the earlier ones.
              if (step.block == heldBlocks + 2)
              {
                  block.envelope (2).releaseSeconds = 0.3f; // mid-release, read
                  return true;
              }
              return false;
          },
          0xc9167b64d22516d3ull },
        { "envelope amounts change while unread, then routed",
          slowEnvelopes,
          [] (BlockStep& step)
          {
              auto& levels = step.snapshot.synth.lfoBlock.envelopeLevels;
              // The levels change in block 8 and the routes follow in block 9, so one block runs
              // on the new levels with no reader. The change in block 50 then happens with both
              // routes active.
              if (step.block == 8)
              {
                  levels[1] = -0.5f;
                  levels[2] = 0.4f;
                  levels[0] = 0.7f;
                  return true;
              }
              if (step.block == 9)
              {
                  addRoute (step.snapshot, env2, filter1Cutoff, 0.9f);
                  addRoute (step.snapshot, env3, ampLevel, 0.5f);
                  return true;
              }
              if (step.block == 50)
              {
                  levels[1] = 0.8f;
                  return true;
              }
              return false;
          },
          0x2963144a1413c8c7ull },
        { "display on while envelopes are unread in the release",
          slowEnvelopes,
          [] (BlockStep& step)
          {
              // No route is ever added here; the display is the one thing that changes, and its
              // words enter the hash for 17 blocks, 99 to 115.
              if (step.block == heldBlocks + 3)
                  step.display = true;
              if (step.block == heldBlocks + 20)
                  step.display = false;
              return false;
          },
          0x9ffddfbb59050476ull },
        { "unread LFOs, routed mid-note, removed, LFO 5 on and off",
          unreadLfoShapes,
          [] (BlockStep& step)
          {
              auto& s = step.snapshot;
              // LFO 1 and 3 are read from block 14 to 29 and then left alone, so they go back from
              // read to unread.
              if (step.block == 14)
              {
                  addRoute (s, lfo1, ampLevel, 0.8f);
                  addRoute (s, lfo3, filter1Cutoff, 0.3f);
                  return true;
              }
              if (step.block == 30)
              {
                  removeRoutes (s);
                  // Index 0 of this switch belongs to LFO 5, which is lfos[4]. It is enabled here
                  // but routed in block 44, so it first runs 14 blocks unread.
                  s.synth.lfoBlock.lfo5to8Enabled[0] = true;
                  s.synth.lfoBlock.lfos[4].rateHz = 6.0f;
                  return true;
              }
              if (step.block == 44)
              {
                  addRoute (s, lfo2, ampLevel, 0.5f);
                  addRoute (s, lfo4, filter1Cutoff, -0.4f);
                  addRoute (s, lfo5, filter1Cutoff, 0.6f);
                  return true;
              }
              if (step.block == 66)
              {
                  removeRoutes (s);
                  s.synth.lfoBlock.lfo5to8Enabled[0] = false;
                  // The rate changes while LFO 1 has no reader; it is routed again only in block
                  // 80.
                  s.synth.lfoBlock.lfos[0].rateHz = 2.5f;
                  return true;
              }
              if (step.block == 80)
              {
                  // Here the reader of ENV 2 is the rate of LFO 1, which is itself read through
                  // its route to the level.
                  addRoute (s, env2, lfo1Rate, 0.5f);
                  addRoute (s, lfo1, ampLevel, 0.4f);
                  return true;
              }
              return false;
          },
          0x841d27344ab82d87ull },
        { "FM lane reads ENV 2 from mid-note",
          slowEnvelopes,
          [] (BlockStep& step)
          {
              auto& switches = step.snapshot.synth.sourceSwitches;
              if (step.block == 12)
              {
                  // This field has its own numbering: ENV 2 is 5 here but 3 as a route source, so
                  // the constant env2 does not fit.
                  switches.sharedFmBank.modulationSource = 5; // ENV 2
                  switches.sharedFmBank.modulationDepth = 0.6f;
                  return true;
              }
              if (step.block == 60)
              {
                  // Only the source is taken away; the depth stays at 0.6.
                  switches.sharedFmBank.modulationSource = 0;
                  return true;
              }
              return false;
          },
          0x3f9626a17910e3bfull },
        { "legato, ENV 2..4 routed mid-note",
          [] (Snapshot& s)
          {
              // Routed from block 25, after note 64 has joined in block 20, and until block 70, so
              // the retrigger in block 52 falls while the envelopes are read.
              slowEnvelopes (s);
              s.synth.noteHandling.voiceMode = 2;
          },
          envelopeRoutesBetween (25, 70),
          0x6030ddf2b1e5bb27ull },
        { "mono retrigger, ENV 2..4 routed after the retrigger",
          [] (Snapshot& s)
          {
              // The routes span blocks 53 to 105 and so also cover the note-offs in block 96.
              slowEnvelopes (s);
              s.synth.noteHandling.voiceMode = 1;
          },
          envelopeRoutesBetween (retriggerBlock + 1, heldBlocks + 10),
          0x5288484889d01477ull },
        { "quality 0, ENV 2..4 and LFO 1 routed mid-note",
          [] (Snapshot& s)
          {
              slowEnvelopes (s);
              quality (s, 0);
          },
          [] (BlockStep& step)
          {
              if (step.block == 17)
                  addRoute (step.snapshot, lfo1, filter1Cutoff, 0.4f);
              // The call has to stand left of the ||. With the block test first, block 17 would
              // skip it and the envelope routes would never be added.
              return envelopeRoutesBetween (17, 64) (step) || step.block == 17;
          },
          0x09d9de98081de2f7ull },
        { "quality 2, ENV 2..4 routed mid-note",
          [] (Snapshot& s)
          {
              slowEnvelopes (s);
              quality (s, 2);
          },
          envelopeRoutesBetween (10, 58),
          0x0ad3bb420657ee8bull },
        { "quality changes under unread envelopes",
          slowEnvelopes,
          [] (BlockStep& step)
          {
              // ENV 2 passes through two quality changes, in blocks 4 and 27, before its route in
              // block 28 reads it; the third, in block 101, comes in the release with the route
              // still there.
              if (step.block == 4)
              {
                  quality (step.snapshot, 2);
                  return true;
              }
              if (step.block == 27)
              {
                  quality (step.snapshot, 0);
                  return true;
              }
              if (step.block == 28)
              {
                  addRoute (step.snapshot, env2, filter1Cutoff, 0.7f);
                  return true;
              }
              if (step.block == heldBlocks + 5)
              {
                  quality (step.snapshot, 1);
                  return true;
              }
              return false;
          },
          0xf1010a2d46b350ebull },
        { "looping envelopes released while unread, routed in the release",
          [] (Snapshot& s)
          {
              envelopeAmounts (s);
              auto& e3 = s.synth.envelopeBlock.envelope (3);
              e3.tail.loop = true;
              e3.tail.adMode = true;
              e3.attackSeconds = 0.017f;
              e3.decaySeconds = 0.023f;
              auto& e4 = s.synth.envelopeBlock.envelope (4);
              e4.tail.loop = true;
              e4.attackSeconds = 0.03f;
              e4.decaySeconds = 0.02f;
              e4.releaseSeconds = 0.05f;
              // The routes arrive four blocks after the note-offs, so the notes need a release
              // long enough to be still sounding then; on a silent voice the routes would change
              // nothing.
              s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.6f;
          },
          envelopeRoutesBetween (heldBlocks + 4, heldBlocks + releasedBlocks),
          0xa744de217eb01ea3ull },
        { "first-note and global LFOs unread, then routed",
          [] (Snapshot& s)
          {
              unreadLfoShapes (s);
              // Set on top of the shapes, so LFO 2 is both one-shot and global here.
              s.synth.lfoBlock.lfos[0].triggerMode = 3;
              s.synth.lfoBlock.lfos[1].scope = 0;
          },
          [] (BlockStep& step)
          {
              // Routes are added once, in block 37, and stay, so the LFOs are read through the
              // rest of the hold and the whole release.
              if (step.block != 37)
                  return false;
              addRoute (step.snapshot, lfo1, ampLevel, 0.7f);
              addRoute (step.snapshot, lfo2, filter1Cutoff, 0.5f);
              addRoute (step.snapshot, lfo3, ampLevel, -0.3f);
              return true;
          },
          0xbb28706720f821e7ull },
    };
    return cases;
}

class UnreadModulatorRegression : public ::testing::TestWithParam<size_t>
{
};

// The parameter is an index into unreadCases, so a failing test is named by the case's position;
// the label passed on tells which passage it is.
TEST_P (UnreadModulatorRegression, RendersTheRecordedOutputExactly)
{
    const auto& c = unreadCases()[GetParam()];
    const auto hash = renderCase (c);
    expectRecordedHash ("unread modulators", c.label, hash, c.expectedHash, 0.0f);
}

TEST (UnreadModulatorRegressionCases, DifferentPassagesRenderDifferentOutput)
{
    // Guards the guard: every case must exercise a path of its own.
    const auto& cases = unreadCases();
    // A new case pasted with the hash of another one is caught here.
    expectDistinctHashes (cases);
}

// The 17 is the length of unreadCases and does not follow it: a case added to the list needs a
// higher bound to be rendered, and a bound above the length would index past the end.
INSTANTIATE_TEST_SUITE_P (Passages, UnreadModulatorRegression, ::testing::Range<size_t> (0, 17));

} // namespace
