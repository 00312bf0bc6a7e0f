/*
 * Renders one fixed passage of notes and bends through the engine for each entry of a table of
 * sound settings, then compares a hash of the output with the one recorded in that entry. An entry
 * carries its settings as functions that edit a parameter snapshot: one runs before the engine is
 * built, and up to two more run while the notes are held. The edits work on the same snapshot one
 * after another, so what an earlier edit set stays in force until a later one undoes it. A second
 * test looks at the table as a whole, to keep the recorded hashes apart from each other.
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

/** Pins the exact output of passages whose sound runs through the voices'
    control-rate update: routes to pitch, filters, LFO rate, phase and depth
    and envelope times, added and removed in the middle of a note; pitch
    bend, master tuning, glide, tuning tables and octave contours; parameter
    changes mid-note with and without routes; a unison count held at note
    start; the three quality modes. Reworking how the update detects that
    nothing changed must leave every sample as it was. */
constexpr int heldBlocks = 70;
// Blocks 33 and 52 carry no events in passageEvents. They lie between the bend of block 27, the
// retrigger of block 44 and the bend back in block 60, so a parameter change lands while notes 48,
// 55 and 64 sound and does not coincide with a new note.
constexpr int firstChangeBlock = 33;
constexpr int secondChangeBlock = 52;
// A case renders 101 blocks in total: 70 held, one that carries the three note-offs, and these 30
// for the tails.
constexpr int releasedBlocks = 30;

using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;
using Type = velmor::EngineEventType;

// The expected hash belongs to the edits and the passage together. Changing an edit, a block
// constant or an event in passageEvents means the hash has to be recorded again.
struct ControlCase
{
    const char* label;
    SnapshotEdit edit;
    SnapshotEdit firstChange;  ///< applied on top at firstChangeBlock; empty: none
    SnapshotEdit secondChange; ///< applied on top at secondChangeBlock; empty: none
    uint64_t expectedHash;
};

velmor::EngineEvent bendEvent (float value, int offset)
{
    // The helper is given a note and velocity of 0 because a bend uses neither; its amount goes
    // into the value field, which is filled in afterwards.
    auto event = noteEvent (Type::pitchBend, 0, 0.0f, offset);
    event.value = value;
    return event;
}

/** The notes and bends every case plays: two notes, a third later, bends up
    and down, a retriggered note, then the release of all three. */
std::vector<velmor::EngineEvent> passageEvents (int block)
{
    // The block numbers must stay below heldBlocks, since renderCase asks for events only in its
    // first loop; an entry for block 70 would not be played. Within a block the events stand in
    // rising offset order.
    switch (block)
    {
        case 0:
            return { noteEvent (Type::noteOn, 48, 0.8f, 0), noteEvent (Type::noteOn, 55, 0.45f, 17) };
        case 9:
            return { bendEvent (0.5f, 40) };
        case 20:
            return { noteEvent (Type::noteOn, 64, 1.0f, 100) };
        case 27:
            return { bendEvent (-0.25f, 3) };
        case 44:
            // Note 55 is released at offset 3 and struck again at offset 200 of the same block, so
            // the new start comes while the old note has had just 197 offsets to fade.
            return { noteEvent (Type::noteOff, 55, 0.3f, 3), noteEvent (Type::noteOn, 55, 0.7f, 200) };
        case 60:
            return { bendEvent (0.0f, 128) };
        default:
            return {};
    }
}

OutputHash renderCase (const ControlCase& c)
{
    auto snapshot = HashedRender::startingSnapshot();
    // This edit is called without a check, and calling an empty std::function throws, so each
    // entry needs one even if it does nothing. It runs before the rig is built, which makes the
    // very first block use the edited settings.
    c.edit (*snapshot);

    HashedRender rig (*snapshot);
    for (int b = 0; b < heldBlocks; ++b)
    {
        // The inner choice mixes a stored function with a temporary, so the whole expression
        // yields a temporary copy. Binding it to a const reference keeps that copy alive until the
        // end of the loop pass.
        const SnapshotEdit& change = b == firstChangeBlock ? c.firstChange : b == secondChangeBlock ? c.secondChange : SnapshotEdit{};
        if (change)
        {
            // The edit builds on the snapshot as it stands, and the engine then receives it before
            // the block is rendered, so the change holds from the start of block 33 or 52.
            change (*snapshot);
            rig.engine->applyParameterSnapshot (*snapshot);
        }
        rig.renderBlock (passageEvents (b));
    }
    // These are the three notes still held after the loop; 55 is there because of its retrigger in
    // block 44. The differing offsets make the releases begin at different points in the block.
    rig.renderBlock ({ noteEvent (Type::noteOff, 48, 0.0f, 0),
                       noteEvent (Type::noteOff, 55, 0.6f, 5),
                       noteEvent (Type::noteOff, 64, 0.0f, 9) });
    for (int b = 0; b < releasedBlocks; ++b)
        rig.renderBlock ({});
    return rig.hash;
}

// Source ids and destinations the cases route.
constexpr int lfo1 = 1;
// The ids are written as plain numbers, so they have to follow the engine's own numbering. If that
// moved, the routes would reach other targets and the hashes would change without any change in
// the update itself.
constexpr int lfo2 = 2;
constexpr int env2 = 3;
constexpr int velocitySource = 5;
constexpr int keyTrack = 19;

constexpr int filter1Cutoff = 3;
constexpr int filter1Resonance = 4;
constexpr int osc1Pitch = 5;
constexpr int osc2Pitch = 6;
constexpr int allPitch = 31;
constexpr int ampLevel = 33;
constexpr int osc1Character = 53;
constexpr int osc1Drift = 57;
constexpr int lfo1Rate = 61;
constexpr int env1Release = 67;
constexpr int env2Attack = 68;
constexpr int lfo1Phase = 81;
constexpr int lfo2Amount = 86;
// This is the route destination for the count, not the count itself, which the cases set through
// sourceCore.unisonVoices.
constexpr int unisonVoices = 636;

// Index 1 is the second source. Cases that move its pitch, such as a route to osc2Pitch or a
// change of coarseSemitones[1], need it switched on and given a gain, or the change would not
// reach the output.
void twoSources (Snapshot& s)
{
    s.synth.sourceSwitches.sourceEnabled[1] = true;
    s.synth.sourceCore.gain[1] = 0.4f;
}

const std::vector<ControlCase>& controlCases()
{
    // The table is built on the first call and then kept, so it is ready whenever the test
    // registration asks for its size, and references into it stay valid for the whole run.
    static const std::vector<ControlCase> cases{
        { "starting sound: bends, a retrigger and the release", [] (Snapshot&) {}, {}, {}, 0xe84c471b228400d7ull },
        { "LFO 1 to OSC1 pitch, LFO 2 to all pitch, both removed mid-note",
          [] (Snapshot& s)
          {
              twoSources (s);
              addRoute (s, lfo1, osc1Pitch, 0.3f);
              addRoute (s, lfo2, allPitch, -0.2f);
              addRoute (s, env2, osc2Pitch, 0.1f);
          },
          removeRoutes,
          {},
          0x00a5895a8904c383ull },
        { "master tuning, changed twice mid-note",
          [] (Snapshot& s) { s.synth.pitchReference.masterTuningSemitones = 3.5f; },
          [] (Snapshot& s) { s.synth.pitchReference.masterTuningSemitones = -7.0f; },
          [] (Snapshot& s) { s.synth.pitchReference.masterTuningSemitones = 0.0f; },
          0x909cdc49d5149afbull },
        { "mono glide with a bend",
          [] (Snapshot& s)
          {
              s.synth.noteHandling.voiceMode = 1;
              // The glide time rises to 0.3 at block 33. The next note-on after that is the one in
              // block 44.
              s.synth.noteHandling.glideSeconds = 0.08f;
          },
          [] (Snapshot& s) { s.synth.noteHandling.glideSeconds = 0.3f; },
          {},
          0xbd250d7b7468ae2full },
        { "legato glide at quality 0",
          [] (Snapshot& s)
          {
              s.synth.noteHandling.voiceMode = 2;
              s.synth.noteHandling.glideSeconds = 0.05f;
              s.synth.filterRouting.qualityMode = 0;
          },
          {},
          {},
          0xde33c0465e4be62bull },
        { "quality 2, unison 3 with detune changed mid-note",
          [] (Snapshot& s)
          {
              // Three units are needed here: the detune of 45 at block 33 and the curve at block
              // 52 shape the spread between units, which a single unit does not have.
              s.synth.filterRouting.qualityMode = 2;
              s.synth.sourceCore.unisonVoices[0] = 3;
              s.synth.sourceCore.detuneCents[0] = 20.0f;
          },
          [] (Snapshot& s) { s.synth.sourceCore.detuneCents[0] = 45.0f; },
          [] (Snapshot& s) { s.synth.voiceExtras.unisonCurve = 0.7f; },
          0xc8bab2067d576aaeull },
        { "LFO rate, phase and depth routes added mid-note and removed",
          [] (Snapshot& s) { s.synth.lfoBlock.lfos[0].rateHz = 3.0f; },
          [] (Snapshot& s)
          {
              // Routes to an LFO's rate, phase or amount are not heard by themselves. The last two
              // routes put both LFOs on the cutoff, so the first three show up in the sound, with
              // LFO 1 also changing how far LFO 2 swings.
              addRoute (s, env2, lfo1Rate, 0.7f);
              addRoute (s, velocitySource, lfo1Phase, 0.4f);
              addRoute (s, lfo1, lfo2Amount, -0.5f);
              addRoute (s, lfo2, filter1Cutoff, 0.6f);
              addRoute (s, lfo1, filter1Cutoff, 0.3f);
          },
          removeRoutes,
          0xdd3c0262f4ba68f3ull },
        { "envelope time routes added mid-note and removed",
          [] (Snapshot& s)
          {
              s.synth.envelopeBlock.envelope (2).attackSeconds = 0.2f;
              // With ENV 2 on the amp level, a change to its attack time becomes audible.
              addRoute (s, env2, ampLevel, -0.4f);
          },
          [] (Snapshot& s)
          {
              addRoute (s, keyTrack, env2Attack, 0.5f);
              addRoute (s, velocitySource, env1Release, -0.6f);
          },
          [] (Snapshot& s)
          {
              // The amp level route is put back with its old amount right after the removal, so
              // that from block 52 the difference is just the two envelope time routes.
              removeRoutes (s);
              addRoute (s, env2, ampLevel, -0.4f);
          },
          0xe3d08e35348dfe43ull },
        { "filter routes, then the cutoff and resonance change mid-note",
          [] (Snapshot& s)
          {
              // The base cutoff drops to 600 at block 33 with the routes still in place. When they
              // go at block 52 the cutoff must settle on that newer base and not on 2000.
              s.synth.filterPair.filter1.cutoffHz = 2000.0f;
              s.synth.filterPair.filter1.resonance = 0.4f;
              s.synth.filterPair.filter1.keyTracking = 0.5f;
              addRoute (s, lfo1, filter1Cutoff, 0.4f);
              addRoute (s, env2, filter1Resonance, 0.3f);
          },
          [] (Snapshot& s)
          {
              s.synth.filterPair.filter1.cutoffHz = 600.0f;
              s.synth.filterPair.filter1.resonance = 0.7f;
          },
          removeRoutes,
          0x1bced72daed66493ull },
        { "coarse, fine, detune and pan change mid-note without routes",
          [] (Snapshot& s)
          {
              twoSources (s);
              s.synth.filterPair.filter1.cutoffHz = 3000.0f;
          },
          [] (Snapshot& s)
          {
              s.synth.sourceCore.coarseSemitones[1] = 7;
              s.synth.sourceCore.fineCents[0] = -13.0f;
              s.synth.sourceCore.pan[0] = 0.6f;
              s.synth.filterPair.filter1.cutoffHz = 900.0f;
          },
          [] (Snapshot& s)
          {
              s.synth.sourceCore.unisonVoices[0] = 2;
              s.synth.sourceCore.gain[0] = 0.2f;
          },
          0x0083f22eff6eb0d5ull },
        { "unison count routed from velocity, held at note start",
          [] (Snapshot& s)
          {
              // The notes start with velocities 0.8, 0.45 and 1.0, so the route gives them
              // different amounts. After the base count rises to 4 at block 33 only note 55 starts
              // again, in block 44; no note starts after the route goes at block 52.
              s.synth.sourceCore.unisonVoices[0] = 2;
              addRoute (s, velocitySource, unisonVoices, 0.8f);
          },
          [] (Snapshot& s) { s.synth.sourceCore.unisonVoices[0] = 4; },
          removeRoutes,
          0xc76e5f5117493b0full },
        { "unison 4 drifting with the motion",
          [] (Snapshot& s)
          {
              s.synth.sourceCore.unisonVoices[0] = 4;
              s.synth.scene.soundDnaMotion = 0.6f;
          },
          [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.0f; },
          {},
          0xf887fd61018bb11aull },
        { "character and drift routes",
          [] (Snapshot& s)
          {
              addRoute (s, lfo1, osc1Character, 0.5f);
              addRoute (s, lfo2, osc1Drift, 0.8f);
          },
          {},
          removeRoutes,
          0xee3f263a5171c693ull },
        { "octave contour, tuning table and the direct noise clock",
          [] (Snapshot& s)
          {
              twoSources (s);
              s.synth.contours.discreteOctaveBase = { 0, 1, 0, 0 };
              s.synth.contours.octaveContour = { 0.125f, -0.25f, 0.0f, 0.0f };
              s.synth.contours.tunings = { 0.0f, 12.0f, -7.0f, 3.0f, 0.0f, 0.0f, 25.0f, -40.0f };
              s.synth.sourceSwitches.noiseEnabled = true;
              s.synth.subNoise.noiseGain = 0.3f;
              s.synth.subNoise.directSampleClock = true;
              s.synth.subNoise.samplePitchPosition = 0.7f;
          },
          [] (Snapshot& s) { s.synth.contours.octaveContour[0] = -0.125f; },
          [] (Snapshot& s) { s.synth.subNoise.samplePitchPosition = 0.2f; },
          0xdcac2cdf8e3ea543ull },
        { "LFO rate positions set and moved mid-note, LFO 1 to amp level",
          [] (Snapshot& s)
          {
              // Both LFOs get a position, while the rate law is set for LFO 2 alone.
              s.synth.lfoBlock.ratePosition[0] = 0.4f;
              s.synth.lfoBlock.ratePosition[1] = 0.7f;
              s.synth.lfoBlock.rateLaw[1] = true;
              addRoute (s, lfo1, ampLevel, 0.5f);
              addRoute (s, lfo2, filter1Cutoff, 0.5f);
          },
          [] (Snapshot& s) { s.synth.lfoBlock.ratePosition[0] = 0.8f; },
          [] (Snapshot& s) { s.synth.lfoBlock.ratePosition[1] = -1.0f; },
          0xd0bf0824b7f9cb77ull },
        { "filters 3 and 4 fed, their cutoff moved mid-note",
          [] (Snapshot& s)
          {
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.sourceFilter34Routes[0] = 1;
          },
          [] (Snapshot& s) { s.synth.filterPair.filter1.cutoffHz = 1200.0f; },
          [] (Snapshot& s) { s.synth.filterRouting.sourceFilter34Routes[0] = 3; },
          0xfe57e98e00364ee3ull },
    };
    return cases;
}

// The parameter is an index into controlCases, so reordering the table renumbers the tests; the
// label in a failure message tells which case it was.
class ControlUpdateRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (ControlUpdateRegression, RendersTheRecordedOutputExactly)
{
    const auto& c = controlCases()[GetParam()];
    const auto hash = renderCase (c);
    expectRecordedHash ("control", c.label, hash, c.expectedHash, 1.0e-3f);
}

TEST (ControlUpdateRegressionCases, DifferentPatchesRenderDifferentOutput)
{
    // Guards the guard: every case must exercise a path of its own.
    const auto& cases = controlCases();
    // The whole table goes in because a clash shows only between two entries, and the indexed test
    // above sees one at a time.
    expectDistinctHashes (cases);
}

// The range excludes its end: sixteen entries give the indices 0 to 15. A new entry is picked up
// without a change here.
INSTANTIATE_TEST_SUITE_P (Patches, ControlUpdateRegression, ::testing::Range<size_t> (0, controlCases().size()));

} // namespace
