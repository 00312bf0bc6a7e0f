/*
 * Renders a fixed two-to-three-note passage through the whole engine for a table of patches and
 * compares one hash per patch with a recorded value. Each case edits a starting snapshot,
 * renderCase builds an engine from it and plays the passage block by block, and the rig's hash
 * gathers the result, including the display words when the case asks for them. Some cases edit the
 * same snapshot again halfway and apply it to the running engine, so modulators must carry their
 * state across the change. A second test checks the table itself, because two cases with equal
 * hashes would mean one of them adds nothing.
 */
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
using voicetest::addRoute;
using voicetest::expectRecordedHash;
using voicetest::expectDistinctHashes;

/** Pins the exact output of passages whose sound depends on the per-voice
    modulators: routes reading LFOs, envelopes and note values, modulators that
    run unread until a route or the display starts reading them, and the
    display record itself. Reworking how the modulators are evaluated must
    leave every sample and every display word as it was. */
constexpr int heldBlocks = 90;
// Halfway through the held part, and also the base for two other events: note 64 starts at block
// 45 / 2 = 22 and note 55 is replayed at block 45 + 10 = 55. Moving it shifts all three and so
// invalidates recorded hashes.
constexpr int changeBlock = 45;
// These follow the block that carries the note-offs, so a full render is 90 + 1 + 30 = 121 blocks.
constexpr int releasedBlocks = 30;

using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;

// One patch with its optional mid-note change. The table fills the members by position, so their
// order here must match the initializers in modulationCases.
struct ModulationCase
{
    const char* label;
    SnapshotEdit edit;
    SnapshotEdit changeMidNote; ///< applied on top of edit at changeBlock; empty: no change
    bool display;               ///< publish the display record (and hash it)
    // Switching display for a case also changes this value, since the display words go into the
    // same hash as the render.
    uint64_t expectedHash;
};

// Plays the passage for one case and returns the accumulated hash. The timing of notes, blocks and
// event offsets is shared by the whole table, so changing any of it here means recording the
// hashes again.
OutputHash renderCase (const ModulationCase& c)
{
    auto snapshot = HashedRender::startingSnapshot();
    // The edit comes before the rig is built, so the engine starts out with the patch instead of
    // switching to it while running.
    c.edit (*snapshot);

    HashedRender rig (*snapshot);
    rig.engine->setDisplaySnapshotEnabled (c.display);
    const auto renderBlock = [&] (const std::vector<velmor::EngineEvent>& events)
    {
        rig.renderBlock (events);
        // Read after each block, so a display word that is wrong for a single block still changes
        // the hash.
        if (c.display)
            for (const uint32_t word : rig.engine->readDisplaySnapshot().words)
                rig.hash.addWord (word);
    };

    using Type = velmor::EngineEventType;
    // The second note starts at offset 17 rather than on the block boundary and has a different
    // velocity, which gives the two voices different modulator timing and note values.
    renderBlock ({ noteEvent (Type::noteOn, 48, 0.8f, 0), noteEvent (Type::noteOn, 55, 0.45f, 17) });
    for (int b = 1; b < heldBlocks; ++b)
    {
        // An empty std::function tests false. Calling one would throw, so cases without a change
        // must be skipped here.
        if (b == changeBlock && c.changeMidNote)
        {
            // The edit lands on the snapshot the case already changed, so the engine receives the
            // original patch plus the change and not the change alone.
            c.changeMidNote (*snapshot);
            rig.engine->applyParameterSnapshot (*snapshot);
        }
        std::vector<velmor::EngineEvent> events;
        if (b == changeBlock / 2)
            events = { noteEvent (Type::noteOn, 64, 1.0f, 100) };
        // Release and restart of note 55 fall in one block, at offsets 3 and 200, so the new note
        // begins while the released one has had very little time to fade.
        if (b == changeBlock + 10)
            events = { noteEvent (Type::noteOff, 55, 0.3f, 3), noteEvent (Type::noteOn, 55, 0.7f, 200) };
        renderBlock (events);
    }
    // The release velocities differ (0, 0.6 and 0), which matters to the case that routes release
    // velocity.
    renderBlock ({ noteEvent (Type::noteOff, 48, 0.0f, 0),
                   noteEvent (Type::noteOff, 55, 0.6f, 5),
                   noteEvent (Type::noteOff, 64, 0.0f, 9) });
    // Empty blocks let the release stages run on, so envelope tails are part of the hash as well.
    for (int b = 0; b < releasedBlocks; ++b)
        renderBlock ({});
    return rig.hash;
}

// Source ids and named destinations the cases route.
constexpr int lfo1 = 1;
constexpr int lfo2 = 2;
constexpr int env2 = 3;
constexpr int env3 = 4;
constexpr int velocitySource = 5;
constexpr int modWheel = 6;
constexpr int mseg1 = 16;
constexpr int env1 = 18;
constexpr int keyTrack = 19;
constexpr int noteRandom = 20;
constexpr int gate = 21;
// LFO and envelope ids do not run on from the first ones: lfo1 + 2 would be 3, which is ENV 2.
// Each needs its own constant.
constexpr int lfo3 = 28;
constexpr int env4 = 30;
constexpr int releaseVelocitySource = 31;
constexpr int lfo5 = 34;
constexpr int env5 = 38;
constexpr int noteAlternate1 = 45;

// Destinations have a numbering of their own that overlaps the sources, for example 3 is both this
// and env2. Since both are plain ints, swapping the arguments of addRoute compiles and silently
// routes something else.
constexpr int filter1Cutoff = 3;
constexpr int ampLevel = 33;
constexpr int subLevel = 34;
constexpr int lfo1Rate = 61;
constexpr int env2Attack = 68;
constexpr int lfo1Phase = 81;
constexpr int lfo2Amount = 86;
constexpr int env3Amount = 91;

// Switches the sub oscillator on at half gain, so that a route into the sub level has a signal to
// act on.
void withSub (Snapshot& s)
{
    s.synth.sourceSwitches.subEnabled = true;
    s.synth.subNoise.subGain = 0.5f;
}

// Gives the first four LFOs clearly different settings without routing them. The cases using it
// rely on that: one adds routes mid-note, the other leaves the display as the reader.
void unreadLfoShapes (Snapshot& s)
{
    auto& lfos = s.synth.lfoBlock.lfos;
    lfos[0].waveform = 5; // sample and hold
    lfos[0].rateHz = 7.3f;
    lfos[1].oneShot = true;
    lfos[1].rateHz = 3.1f;
    lfos[1].delaySeconds = 0.05f;
    lfos[1].fadeInSeconds = 0.2f;
    lfos[2].waveform = 2;
    lfos[2].rateHz = 11.0f;
    lfos[2].startPhase = 0.3f;
    lfos[3].smoothingSeconds = 0.02f;
    lfos[3].waveform = 3;
    lfos[3].rateHz = 5.0f;
}

const std::vector<ModulationCase>& modulationCases()
{
    static const std::vector<ModulationCase> cases{
        { "default sound, display on", [] (Snapshot&) {}, {}, true, 0xafb62349f9ccf7d6ull },
        { "LFO 1 and LFO 3 to cutoff",
          [] (Snapshot& s)
          {
              addRoute (s, lfo1, filter1Cutoff, 0.8f);
              addRoute (s, lfo3, filter1Cutoff, -0.3f);
          },
          {},
          false,
          0x0a063401d72189ebull },
        { "envelopes 1 to 5 routed",
          [] (Snapshot& s)
          {
              withSub (s);
              addRoute (s, env2, ampLevel, -0.5f);
              addRoute (s, env3, subLevel, 0.6f);
              addRoute (s, env4, ampLevel, 0.4f);
              addRoute (s, env1, filter1Cutoff, 0.2f);
              addRoute (s, env5, filter1Cutoff, -0.3f);
              s.synth.lfoBlock.envelopeLevels[1] = -0.6f; // ENV 2 bipolar and negative
              // envelope() counts from one while envelopeLevels above counts from zero, so this is
              // ENV 3 and index 1 above is ENV 2.
              s.synth.envelopeBlock.envelope (3).tail.loop = true;
              s.synth.envelopeBlock.envelope (3).tail.adMode = true;
              s.synth.envelopeBlock.envelope (3).attackSeconds = 0.02f;
              s.synth.envelopeBlock.envelope (3).decaySeconds = 0.03f;
              s.synth.envelopeBlock.envelope (5).velocity = 0.5f;
          },
          {},
          false,
          0x1f09054cfae6d017ull },
        { "note values routed",
          [] (Snapshot& s)
          {
              addRoute (s, velocitySource, filter1Cutoff, 0.3f);
              addRoute (s, keyTrack, ampLevel, 0.5f);
              addRoute (s, noteRandom, ampLevel, -0.2f, gate);
              addRoute (s, noteAlternate1, filter1Cutoff, -0.25f);
              addRoute (s, releaseVelocitySource, filter1Cutoff, 0.4f);
              addRoute (s, modWheel, ampLevel, 0.5f);
          },
          {},
          false,
          0xd8aa00f68d116af3ull },
        { "routes into LFO rate, phase and amount and envelope time and amount",
          [] (Snapshot& s)
          {
              // These routes form a chain: key tracking sets ENV 2's attack, ENV 2 moves LFO 1's
              // rate, LFO 1 scales LFO 2 and LFO 2 reaches the cutoff. Evaluating the links in
              // another order would change the samples.
              addRoute (s, env2, lfo1Rate, 0.7f);
              addRoute (s, velocitySource, lfo1Phase, 0.4f);
              addRoute (s, lfo1, lfo2Amount, -0.5f);
              addRoute (s, lfo2, filter1Cutoff, 0.9f);
              addRoute (s, keyTrack, env2Attack, 0.5f);
              addRoute (s, velocitySource, env3Amount, -0.8f);
              addRoute (s, env3, ampLevel, 0.5f);
          },
          {},
          false,
          0x3fa87c10c7533013ull },
        { "unread LFOs of every kind, then routed mid-note",
          [] (Snapshot& s) { unreadLfoShapes (s); },
          [] (Snapshot& s)
          {
              // The LFOs have run unread for blocks 0 to 44 by now, so what these routes read
              // depends on the phases and random states kept up during that time.
              addRoute (s, lfo1, ampLevel, 0.8f);
              addRoute (s, lfo2, ampLevel, 0.5f);
              addRoute (s, lfo3, filter1Cutoff, 0.3f);
              addRoute (s, 29, filter1Cutoff, -0.4f); // LFO 4
          },
          false,
          0xb51b8cc75d377803ull },
        { "unread LFOs of every kind, display on",
          [] (Snapshot& s) { unreadLfoShapes (s); },
          [] (Snapshot& s) { s.synth.lfoBlock.lfos[0].rateHz = 2.0f; },
          true,
          0xe627e8220911cc06ull },
        { "chaos and bit pattern LFOs routed",
          [] (Snapshot& s)
          {
              s.synth.lfoBlock.lfos[0].chaos = true;
              s.synth.lfoBlock.lfos[1].shiftBitCount = 5;
              s.synth.lfoBlock.lfos[1].shiftSeed = 77;
              s.synth.lfoBlock.lfos[1].rateHz = 9.0f;
              addRoute (s, lfo1, ampLevel, 0.6f);
              addRoute (s, lfo2, filter1Cutoff, 0.3f);
              addRoute (s, 47, ampLevel, 0.3f); // LFO 1 chaos Z
          },
          {},
          false,
          0x53f1e63736109037ull },
        { "LFO 5 switched on and a global LFO 2",
          [] (Snapshot& s)
          {
              // Index 0 of this array belongs to LFO 5, which is lfos[4] in the block below. The
              // mid-note change clears the same flag while the route stays in place.
              s.synth.lfoBlock.lfo5to8Enabled[0] = true;
              s.synth.lfoBlock.lfos[4].rateHz = 6.0f;
              s.synth.lfoBlock.lfos[1].scope = 0;
              addRoute (s, lfo5, filter1Cutoff, 0.7f);
              addRoute (s, lfo2, filter1Cutoff, 0.2f);
          },
          [] (Snapshot& s) { s.synth.lfoBlock.lfo5to8Enabled[0] = false; },
          false,
          0x1cbcdb87b0f991a7ull },
        { "per-voice MSEG 1 routed",
          [] (Snapshot& s)
          {
              s.synth.msegs[0].pointCount = 3;
              s.synth.msegs[0].pointLevels[0] = -0.5f;
              s.synth.msegs[0].pointLevels[1] = 0.8f;
              s.synth.msegs[0].pointLevels[2] = 0.1f;
              addRoute (s, mseg1, ampLevel, 0.7f);
          },
          {},
          false,
          0x01d0e6406f6c748bull },
        { "FM lanes read LFO 1 and velocity, LFO 1 to amp level",
          [] (Snapshot& s)
          {
              s.synth.sourceSwitches.sharedFmBank.modulationSource = 1;
              s.synth.sourceSwitches.sharedFmBank.modulationDepth = 0.5f;
              s.synth.voiceExtras.ownFmBank[0] = true;
              // FM lanes number their sources separately from the routes: 16 is velocity here,
              // whereas a route with source 16 reads MSEG 1 and velocity is 5.
              s.synth.sourceSwitches.sourceFmBanks[0].modulationSource = 16;
              s.synth.sourceSwitches.sourceFmBanks[0].modulationDepth = -0.7f;
              addRoute (s, lfo1, ampLevel, 0.3f);
          },
          {},
          true,
          0x8d90edbaa14d3e9eull },
        { "routes removed mid-note",
          [] (Snapshot& s) { addRoute (s, lfo1, ampLevel, 0.6f); },
          [] (Snapshot& s)
          {
              // Walks the complete route array, so the voice is left without routes whatever slot
              // addRoute picked.
              for (auto& route : s.synth.routes)
                  route.enabled = false;
          },
          false,
          0x46f275f76b1dad9bull },
        { "legato with routes, quality 0",
          [] (Snapshot& s)
          {
              s.synth.noteHandling.voiceMode = 2;
              s.synth.filterRouting.qualityMode = 0;
              addRoute (s, lfo1, filter1Cutoff, 0.6f);
              addRoute (s, env2, filter1Cutoff, 0.4f);
          },
          {},
          false,
          0x87f6913bece7f417ull },
        { "mono, quality 2, display on",
          [] (Snapshot& s)
          {
              s.synth.noteHandling.voiceMode = 1;
              s.synth.filterRouting.qualityMode = 2;
              s.synth.lfoBlock.lfos[0].rateHz = 4.0f;
          },
          [] (Snapshot& s) { s.synth.lfoBlock.lfos[0].waveform = 5; },
          true,
          0xe794d9e8ab3a4f8eull },
    };
    return cases;
}

// The parameter is an index into modulationCases(), which keeps the std::function members out of
// the test parameter.
class VoiceModulationRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (VoiceModulationRegression, RendersTheRecordedOutputExactly)
{
    const auto& c = modulationCases()[GetParam()];
    const auto hash = renderCase (c);
    expectRecordedHash ("modulation", c.label, hash, c.expectedHash);
}

// Receives the table and not any renders, so it can work from the recorded values. Together with
// the exact comparison above, distinct values mean distinct output.
TEST (VoiceModulationRegressionCases, DifferentPatchesRenderDifferentOutput)
{
    // Guards the guard: every case must exercise a path of its own.
    const auto& cases = modulationCases();
    expectDistinctHashes (cases);
}

// The end is exclusive, giving indices 0 to 13 for the 14 cases. A case added to the table is not
// rendered until this count grows, and too high a count would index past the vector.
INSTANTIATE_TEST_SUITE_P (Patches, VoiceModulationRegression, ::testing::Range<size_t> (0, 14));

} // namespace
