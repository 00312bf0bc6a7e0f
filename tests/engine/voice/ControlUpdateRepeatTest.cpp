/*
 * Checks that the voice's control-rate update reuses stored results only where a full run would
 * have given the same ones. Two tables of passages are each played on a pair of voices, and the
 * tables differ in how the reference voice is forced out of its shortcut: one clears the flag of
 * the stored run, the other spoils a stored pan value. Companion tests make sure the passages are
 * audible. The remaining tests drive a single voice by hand and read its counters and offsets, to
 * see when stored results are dropped and when they survive.
 */
#include "OutputHash.h"
#include "TwinVoicePassage.h"

#include "engine/EngineParameterSnapshot.h"
#include "engine/modulation/ModSources.h"
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::Voice;
using voicetest::addRoute;
using voicetest::expectTwinsAgree;
using voicetest::parameterChange;
using voicetest::PassageEvent;
using voicetest::PlayedVoice;
using voicetest::sameBits;
using voicetest::SnapshotEdit;

/** The control-rate update keeps what its last complete run derived while
    every input repeats (no route, offsets +0, the same parameter block, glide
    position, bend, tuning slot, rate and smoothed values). These tests play
    the same passage on two voices: one renders as usual, the other forgets
    the stored run before every frame, so each of its updates runs in full.
    Every frame both must agree bit for bit, in their output and in the state
    the update derives. */
constexpr int passageFrames = 3000;

// The setup edits the snapshot before the voice starts, and the events then act on the running
// voice, its snapshot or both. Events are listed in rising frame order and must lie below
// passageFrames to be played; two may share a frame, as the wheel cases further down do.
struct RepeatCase
{
    const char* label;
    SnapshotEdit setup;
    std::vector<PassageEvent> events;
};

/** Compares what the control update derives; returns the first difference. */
const char* firstDifference (const Voice& tracked, const Voice& reference)
{
    // The comparison is by bits and not with ==, which would take +0 and -0 for equal and a NaN
    // for different from itself. The first mismatch ends the search, so when several things differ
    // the message names the one checked earliest.
    if (!sameBits (tracked.control.liveOffsets, reference.control.liveOffsets))
        return "live offsets";
    if (!sameBits (tracked.control.driftValue, reference.control.driftValue))
        return "drift value";
    if (!sameBits (tracked.control.envelopeTimingOffsets, reference.control.envelopeTimingOffsets))
        return "envelope timing offsets";
    if (!sameBits (tracked.control.noiseSampleClockRatio, reference.control.noiseSampleClockRatio))
        return "noise clock ratio";
    // The loops do not ask whether a source is enabled or a unit is sounding. A stale value in an
    // idle unit counts as a difference too, since it could be heard once that unit comes into use.
    for (int s = 0; s < Voice::sourceCount; ++s)
        for (int u = 0; u < Voice::unitsPerSource; ++u)
        {
            const auto& a = tracked.sourceUnits (s)[static_cast<size_t> (u)];
            const auto& b = reference.sourceUnits (s)[static_cast<size_t> (u)];
            if (!sameBits (a.frequency, b.frequency) || !sameBits (a.phaseIncrement, b.phaseIncrement))
                return "unit frequency";
            if (!sameBits (a.characterTarget, b.characterTarget) || !sameBits (a.driftTarget, b.driftTarget))
                return "unit character or drift";
        }
    if (!sameBits (tracked.subUnit.frequency, reference.subUnit.frequency))
        return "sub frequency";
    if (!sameBits (tracked.sourceReferenceHz, reference.sourceReferenceHz))
        return "reference frequencies";
    // The layout, its total count and the pan gains share one label, as do the parts of the filter
    // cache below, so a failure there needs a closer look to find the exact member.
    if (!sameBits (tracked.unisonLayout.cache, reference.unisonLayout.cache) ||
        !sameBits (tracked.unisonLayout.totalCount, reference.unisonLayout.totalCount) ||
        !sameBits (tracked.unisonPanGainTables, reference.unisonPanGainTables))
        return "unison layout";
    if (!sameBits (tracked.outputState.filterCache.mainPitch, reference.outputState.filterCache.mainPitch) ||
        !sameBits (tracked.outputState.filterCache.mainRamps, reference.outputState.filterCache.mainRamps) ||
        !sameBits (tracked.outputState.filterCache.mainOffsets, reference.outputState.filterCache.mainOffsets) ||
        !sameBits (tracked.outputState.filterCache.mainRouteOffsets,
                   reference.outputState.filterCache.mainRouteOffsets) ||
        !sameBits (tracked.outputState.filterCache.extraKey, reference.outputState.filterCache.extraKey))
        return "filter settings";
    if (!sameBits (tracked.sourceRender.plainLoopUnits, reference.sourceRender.plainLoopUnits))
        return "unit plan";
    if (!sameBits (tracked.filterStageGains, reference.filterStageGains))
        return "filter stage gains";
    // Besides the resulting rate, the three offsets from routes are compared, because an offset
    // left over from an earlier update may not show in the rate at once.
    for (size_t k = 0; k < tracked.lfos.size(); ++k)
        if (!sameBits (tracked.lfos[k].rateHz, reference.lfos[k].rateHz) ||
            !sameBits (tracked.lfos[k].rateModulationOctaves, reference.lfos[k].rateModulationOctaves) ||
            !sameBits (tracked.lfos[k].phaseModulation, reference.lfos[k].phaseModulation) ||
            !sameBits (tracked.lfos[k].amountModulation, reference.lfos[k].amountModulation))
            return "LFO modulation";
    // A null result means the two voices agree; otherwise the text names the state that differs.
    return nullptr;
}

/** What the engine does with a bend: the voice's bend, then its pitch. */
PassageEvent bend (int frame, float semitones)
{
    // The amount is captured by value, because the function runs long after this call has
    // returned. Calling updatePitch here makes the bend take effect at once, unlike the passage
    // below that writes the bend alone and leaves it to the next update.
    return { frame,
             [semitones] (Voice& voice, EngineParameterSnapshot&)
             {
                 voice.noteState.pitchBendSemitones = semitones;
                 voice.updatePitch();
             } };
}

const std::vector<RepeatCase>& repeatCases()
{
    // The first entry has no events, so it shows the plain case of one held note repeating its
    // run. In the second, the bends at frames 300 and 301 follow each other directly, and the one
    // at 2000 writes the 0 that already stands since frame 1203, so a write without a change is
    // covered as well.
    static const std::vector<RepeatCase> cases{
        { "one source, nothing moves", [] (EngineParameterSnapshot&) {}, {} },
        { "bends up, down and back",
          [] (EngineParameterSnapshot&) {},
          { bend (300, 1.5f), bend (301, -2.0f), bend (1203, 0.0f), bend (2000, 0.0f) } },
        { "a bend written alone, taken up by the next update",
          [] (EngineParameterSnapshot&) {},
          { { 400, [] (Voice& voice, EngineParameterSnapshot&) { voice.noteState.pitchBendSemitones = 3.0f; } },
            { 1500, [] (Voice& voice, EngineParameterSnapshot&) { voice.noteState.pitchBendSemitones = -1.0f; } } } },
        { "parameter changes mid-note that the update reads",
          [] (EngineParameterSnapshot& s) { s.synth.sourceCore.unisonVoices[0] = 3; },
          { parameterChange (400, [] (EngineParameterSnapshot& s) { s.synth.sourceCore.coarseSemitones[0] = 5; }),
            parameterChange (700, [] (EngineParameterSnapshot& s) { s.synth.sourceCore.fineCents[0] = -20.0f; }),
            parameterChange (900, [] (EngineParameterSnapshot& s) { s.synth.pitchReference.masterTuningSemitones = 2.0f; }),
            parameterChange (1100,
                             [] (EngineParameterSnapshot& s)
                             {
                                 // Octave base and contour change in one edit, so a single update
                                 // has to take up both.
                                 s.synth.contours.discreteOctaveBase[0] = 1;
                                 s.synth.contours.octaveContour[0] = 0.25f;
                             }),
            parameterChange (1300, [] (EngineParameterSnapshot& s) { s.synth.sourceCore.detuneCents[0] = 40.0f; }),
            parameterChange (1500, [] (EngineParameterSnapshot& s) { s.synth.sourceCore.pan[0] = -0.5f; }),
            parameterChange (1700, [] (EngineParameterSnapshot& s) { s.synth.filterPair.filter1.cutoffHz = 700.0f; }),
            parameterChange (1900, [] (EngineParameterSnapshot& s) { s.synth.lfoBlock.ratePosition[0] = 0.6f; }),
            parameterChange (2100, [] (EngineParameterSnapshot& s) { s.synth.sources[0].character = 0.8f; }),
            parameterChange (2300,
                             [] (EngineParameterSnapshot& s)
                             {
                                 s.synth.subNoise.directSampleClock = true;
                                 s.synth.subNoise.samplePitchPosition = 0.8f;
                             }),
            parameterChange (2500, [] (EngineParameterSnapshot& s) { s.synth.contours.tunings[0] = 30.0f; }) } },
        { "a legato note glides",
          [] (EngineParameterSnapshot&) {},
          { { 500, [] (Voice& voice, EngineParameterSnapshot&) { voice.startLegatoNote (64, 0.7f, 1, 2, 0.02f, false, false, false, nullptr); } },
            { 1800, [] (Voice& voice, EngineParameterSnapshot&) { voice.startLegatoNote (52, 0.7f, 1, 3, 0.005f, false, false, false, nullptr); } } } },
        { "routes come in mid-note and go again",
          [] (EngineParameterSnapshot&) {},
          { parameterChange (600,
                             [] (EngineParameterSnapshot& s)
                             {
                                 // While these routes stand, the update may not repeat a stored
                                 // run. They last from frame 600 to 1500, which is 900 of the 3000
                                 // frames and leaves up to 2100 for the 750 that the companion
                                 // test requires to be exceeded.
                                 addRoute (s, 1, 5, 0.4f);  // LFO 1 to OSC1 Pitch
                                 addRoute (s, 3, 3, 0.5f);  // ENV 2 to filter 1 cutoff
                                 addRoute (s, 5, 61, 0.3f); // velocity to LFO 1 rate
                             }),
            parameterChange (1500, [] (EngineParameterSnapshot& s) { s.synth.routes = {}; }) } },
        { "the motion drifts the pitch at the control rate",
          [] (EngineParameterSnapshot& s) { s.synth.scene.soundDnaMotion = 0.8f; },
          { parameterChange (1400, [] (EngineParameterSnapshot& s) { s.synth.scene.soundDnaMotion = 0.0f; }) } },
        { "release, then a new note, then a reset and a note",
          [] (EngineParameterSnapshot&) {},
          { { 700, [] (Voice& voice, EngineParameterSnapshot&) { voice.release(); } },
            { 1000, [] (Voice& voice, EngineParameterSnapshot&) { voice.startNote (40, 1.0f, 1, 4); } },
            { 1900, [] (Voice& voice, EngineParameterSnapshot&) { voice.reset(); } },
            { 1950, [] (Voice& voice, EngineParameterSnapshot&) { voice.startNote (70, 0.5f, 1, 5); } } } },
        { "the quality mode changes mid-note",
          [] (EngineParameterSnapshot& s) { s.synth.filterRouting.qualityMode = 0; },
          { parameterChange (800, [] (EngineParameterSnapshot& s) { s.synth.filterRouting.qualityMode = 2; }),
            parameterChange (2000, [] (EngineParameterSnapshot& s) { s.synth.filterRouting.qualityMode = 1; }) } },
        { "filters 3 and 4 fed while the cutoffs move",
          [] (EngineParameterSnapshot& s)
          {
              // Filters 3 and 4 stay marked as in use throughout. At frame 1600 only the feed from
              // the first source is set to 0, so the update must notice the route value and not
              // just the flag.
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.sourceFilter34Routes[0] = 3;
          },
          { parameterChange (500, [] (EngineParameterSnapshot& s) { s.synth.filterPair.filter1.cutoffHz = 900.0f; }),
            parameterChange (1600, [] (EngineParameterSnapshot& s) { s.synth.filterRouting.sourceFilter34Routes[0] = 0; }) } },
        { "the tempo moves a tempo-synced LFO with a rate position",
          [] (EngineParameterSnapshot& s)
          {
              // The new tempo arrives through setTempo and not through a parameter change. The
              // update therefore has to notice it by the LFO's rate and cannot rely on a new
              // parameter block.
              s.synth.lfoBlock.lfos[0].tempoSync = true;
              s.synth.lfoBlock.ratePosition[0] = 0.3f;
              s.synth.lfoBlock.rateLaw[0] = true;
          },
          { { 900, [] (Voice& voice, EngineParameterSnapshot&) { voice.setTempo (150.0); } } } },
        { "source C ramps in and out of its gate between updates",
          [] (EngineParameterSnapshot& s)
          {
              // Source C is index 2: switched on, but with gain 0 at first. Its gain rises to 0.6
              // at frame 500 and returns to 0 at frame 1500, while the first source keeps its 0.5
              // so that the passage is never without a sounding source.
              s.synth.sourceSwitches.sourceEnabled = { true, false, true, false };
              s.synth.sourceCore.gain = { 0.5f, 0.0f, 0.0f, 0.0f };
          },
          { parameterChange (500, [] (EngineParameterSnapshot& s) { s.synth.sourceCore.gain[2] = 0.6f; }),
            parameterChange (1500, [] (EngineParameterSnapshot& s) { s.synth.sourceCore.gain[2] = 0.0f; }) } },
        { "a grain cloud reads the source pitch",
          [] (EngineParameterSnapshot& s) { s.synth.voiceExtras.nebula.amount = 0.5f; },
          { bend (600, 0.7f),
            parameterChange (1200, [] (EngineParameterSnapshot& s) { s.synth.voiceExtras.nebula.amount = 0.0f; }) } },
    };
    return cases;
}

class ControlUpdateRepeat : public ::testing::TestWithParam<size_t>
{
};

TEST_P (ControlUpdateRepeat, KeptRunsMatchACompleteUpdateEveryTime)
{
    const auto& c = repeatCases()[GetParam()];
    // Clearing the flag once would not be enough: a complete run stores its results and marks them
    // valid again, and the next update would then reuse them.
    expectTwinsAgree (c, passageFrames, [] (Voice& voice) { voice.control.repeatMemo.valid = false; }, firstDifference);
}

TEST_P (ControlUpdateRepeat, ThePassageSoundsAndKeepsRuns)
{
    // Guards the comparison: a silent passage, or one that never keeps a run, proves nothing.
    const auto& c = repeatCases()[GetParam()];
    // The callback looks at the flag on each frame, so this counts frames on which a stored run is
    // held and not the number of updates that were skipped.
    int keptFrames = 0;
    const float peak = voicetest::playPassage (
        c, passageFrames, [&keptFrames] (Voice& voice) { keptFrames += voice.control.repeatMemo.valid ? 1 : 0; });
    // Both limits are strict. With 3000 frames the second asks for at least 751 with a stored run,
    // so a change that made the update give up its stored run nearly everywhere would fail here,
    // although the twin comparison would still pass.
    EXPECT_GT (peak, 1.0e-3f) << c.label;
    EXPECT_GT (keptFrames, passageFrames / 4) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Passages, ControlUpdateRepeat, ::testing::Range<size_t> (0, repeatCases().size()));

TEST (ControlUpdateRepeatKey, EveryWriterOfTheParameterBlockMovesItsGeneration)
{
    // The first route slot is emptied, so the first half of the test looks at a plain parameter
    // application.
    PlayedVoice played ([] (EngineParameterSnapshot& s) { s.synth.routes[0] = {}; });
    auto& voice = *played.voice;

    auto before = voice.params.generation;
    // The snapshot has not been edited since the voice was built. The generation must therefore
    // move because the block was written, whether or not any value in it changed.
    voice.applyParameters (*played.snapshot);
    EXPECT_NE (voice.params.generation, before) << "parameter application";

    // The route application writes the block and the restore writes it back.
    addRoute (*played.snapshot, 6, 33, 0.5f); // mod wheel to amp level
    voice.applyParameters (*played.snapshot);
    // The wheel is turned up so that its route has something to add. At 0 the route could rest,
    // and the update would have no reason to write the block.
    voice.expressionInputs[0] = 1.0f;
    // The generation is read again at this point, after the second application, so that the move
    // made by that application is not mistaken for one made by the update.
    before = voice.params.generation;
    // The update is called directly, without waiting for the frame countdown, so nothing but the
    // update lies between the two readings.
    voice.runControlUpdate();
    EXPECT_NE (voice.params.generation, before) << "route application";
}

TEST (ControlUpdateRepeatKey, AHeldNoteWithoutRoutesKeepsItsRunUntilAnInputMoves)
{
    PlayedVoice played ([] (EngineParameterSnapshot&) {});
    auto& voice = *played.voice;
    for (int n = 0; n < 64; ++n)
        played.renderFrame();
    // An assertion that ends the test is used because the rest shows nothing if no run is stored:
    // a voice that updates in full each time would pick up the tuning anyway.
    ASSERT_TRUE (voice.control.repeatMemo.valid);

    // A tuning written into the block and marked reaches the live offsets at the next update.
    voice.params.synth.pitchReference.masterTuningSemitones = 5.0f;
    // Writing a field directly does not tell the voice that its block changed. Without this mark
    // the stored run would still look current, and the live offset would keep the old tuning.
    voice.params.markWritten();
    // One full control interval is enough for an update to fall within the loop, wherever the
    // countdown stood when the tuning was written.
    for (int n = 0; n < voice.controlBlock; ++n)
        played.renderFrame();
    EXPECT_FLOAT_EQ (voice.control.liveOffsets[velmor::VoiceControlState::masterTuningEntry], 5.0f);
}

/** MSEG 1 (the voice's own) looping over 20 ms on filter 1's cutoff: each
    update moves the cutoff and nothing else, unless the case moves more. */
void msegOnTheCutoff (EngineParameterSnapshot& s)
{
    // Because this modulation keeps moving, an update cannot simply repeat the last run. That
    // leads the voice to the narrower shortcut, in which the cutoffs are derived anew and the rest
    // is kept.
    auto& mseg = s.synth.msegs[0];
    mseg.mode = 1;
    mseg.durationSeconds = 0.02f;
    addRoute (s, velmor::modSourceMseg1, 3, 0.5f); // filter 1 cutoff
}

// The extra edit is captured by value, since the returned function outlives this call.
SnapshotEdit withCutoffMseg (SnapshotEdit more)
{
    return [more] (EngineParameterSnapshot& s)
    {
        msegOnTheCutoff (s);
        // The extra edit runs last, so it adds its routes to the cutoff route and may override
        // anything set before it.
        more (s);
    };
}

/** The wheel moved, as the engine hands it over before a render (which wakes routes resting on it). */
void moveWheel (Voice& voice, float value)
{
    // The value must be written first, as the check decides from the inputs whether routes may
    // rest. Without the check, routes that had gone to rest would stay out of the next update even
    // though the wheel had moved.
    voice.expressionInputs[0] = value;
    voice.checkRouteRest();
}

PassageEvent wheelAt (int frame, float value)
{
    return { frame, [value] (Voice& voice, EngineParameterSnapshot&) { moveWheel (voice, value); } };
}

/** The wheel alone on filter 1's cutoff: at rest its routes rest. */
void wheelOnTheCutoff (EngineParameterSnapshot& s)
{
    addRoute (s, velmor::modSourceModWheel, 3, 0.5f); // filter 1 cutoff
}

/** Passages beside the routed cutoff in which something else moves between
    two updates: each such update must derive what a complete one does. */
const std::vector<RepeatCase>& cutoffOnlyCases()
{
    // Most of these passages keep a cutoff moving and add one further input, so a shortcut that
    // overlooks that input leaves a stale value which firstDifference reports. The first entry
    // needs no events because the MSEG moves by itself.
    static const std::vector<RepeatCase> cases{
        { "only the cutoff moves", msegOnTheCutoff, {} },
        { "both cutoffs move, three unison units",
          withCutoffMseg (
              [] (EngineParameterSnapshot& s)
              {
                  // The same source drives both filters with opposite signs, 0.5 and -0.3, so a
                  // mix-up between the two stored cutoffs would show.
                  addRoute (s, velmor::modSourceMseg1, 11, -0.3f); // filter 2 cutoff
                  s.synth.sourceCore.unisonVoices[0] = 3;
                  s.synth.sourceCore.detuneCents[0] = 20.0f;
              }),
          {} },
        { "a bend written between updates",
          msegOnTheCutoff,
          { { 700, [] (Voice& voice, EngineParameterSnapshot&) { voice.noteState.pitchBendSemitones = 2.0f; } },
            { 1500, [] (Voice& voice, EngineParameterSnapshot&) { voice.noteState.pitchBendSemitones = 0.0f; } } } },
        { "LFO 1 on OSC 1's pitch beside it",
          withCutoffMseg ([] (EngineParameterSnapshot& s) { addRoute (s, velmor::modSourceLfo1, 5, 0.2f); }),
          {} },
        { "a standing LFO rate offset, then the wheel moves it",
          withCutoffMseg (
              [] (EngineParameterSnapshot& s)
              {
                  // Velocity stays fixed during the note, so this route gives LFO 1's rate an
                  // offset that stands still. The wheel adds to the same destination at frame 900
                  // and drops out again at 1800, when the offset must return to the velocity part
                  // alone.
                  addRoute (s, velmor::modSourceVelocity, 61, 0.3f); // LFO 1 rate
                  addRoute (s, velmor::modSourceModWheel, 61, 0.4f);
              }),
          { wheelAt (900, 0.7f), wheelAt (1800, 0.0f) } },
        { "the wheel on the unison detune",
          withCutoffMseg (
              [] (EngineParameterSnapshot& s)
              {
                  // Several units are needed for the detune to have a spread to change. The wheel
                  // goes to 1.0 and then to 0.2, so the second move lands on a value other than
                  // the starting one.
                  s.synth.sourceCore.unisonVoices[0] = 3;
                  addRoute (s, velmor::modSourceModWheel, 48, 0.5f); // unison detune
              }),
          { wheelAt (800, 1.0f), wheelAt (1600, 0.2f) } },
        { "the wheel on OSC 1's pan",
          withCutoffMseg (
              [] (EngineParameterSnapshot& s)
              {
                  s.synth.sourceCore.unisonVoices[0] = 2;
                  addRoute (s, velmor::modSourceModWheel, 7, 0.5f); // OSC 1 pan
              }),
          { wheelAt (800, 1.0f) } },
        { "a pan ramp running across updates",
          withCutoffMseg ([] (EngineParameterSnapshot& s) { s.synth.sourceCore.unisonVoices[0] = 2; }),
          { parameterChange (900, [] (EngineParameterSnapshot& s) { s.synth.sourceCore.pan[0] = -0.6f; }) } },
        { "parameter changes the pitch and the LFOs read",
          withCutoffMseg ([] (EngineParameterSnapshot& s) { addRoute (s, velmor::modSourceVelocity, 61, 0.3f); }),
          { parameterChange (500, [] (EngineParameterSnapshot& s) { s.synth.sourceCore.coarseSemitones[0] = 7; }),
            parameterChange (900, [] (EngineParameterSnapshot& s) { s.synth.lfoBlock.ratePosition[0] = 0.6f; }),
            parameterChange (1300, [] (EngineParameterSnapshot& s) { s.synth.pitchReference.masterTuningSemitones = -1.0f; }),
            parameterChange (1700, [] (EngineParameterSnapshot& s) { s.synth.lfoBlock.lfos[0].rateHz = 9.0f; }) } },
        { "a route to OSC 1's pitch comes and goes",
          msegOnTheCutoff,
          { parameterChange (700, [] (EngineParameterSnapshot& s) { addRoute (s, velmor::modSourceVelocity, 5, 0.4f); }),
            parameterChange (1500,
                             [] (EngineParameterSnapshot& s)
                             {
                                 // Clearing the routes also takes the MSEG route, so it is set up
                                 // again. Otherwise the cutoff would stand still after frame 1500,
                                 // and the passage would no longer test the cutoff shortcut.
                                 s.synth.routes = {};
                                 msegOnTheCutoff (s);
                             }) } },
        { "a legato glide, then a new note",
          msegOnTheCutoff,
          { { 600, [] (Voice& voice, EngineParameterSnapshot&) { voice.startLegatoNote (64, 0.7f, 1, 2, 0.01f, false, false, false, nullptr); } },
            { 1800, [] (Voice& voice, EngineParameterSnapshot&) { voice.startNote (45, 0.9f, 1, 3); } } } },
        { "the tempo moves a synced LFO with a rate offset",
          withCutoffMseg (
              [] (EngineParameterSnapshot& s)
              {
                  // The synced rate and the offset from velocity both enter the LFO's speed. After
                  // the tempo change at frame 900 the offset is still the same, so an unchanged
                  // offset alone must not be taken as proof that the LFO is unchanged.
                  s.synth.lfoBlock.lfos[0].tempoSync = true;
                  s.synth.lfoBlock.ratePosition[0] = 0.3f;
                  s.synth.lfoBlock.rateLaw[0] = true;
                  addRoute (s, velmor::modSourceVelocity, 61, 0.3f);
              }),
          { { 900, [] (Voice& voice, EngineParameterSnapshot&) { voice.setTempo (150.0); } } } },
        { "a grain cloud reads the source pitch through a bend",
          withCutoffMseg ([] (EngineParameterSnapshot& s) { s.synth.voiceExtras.nebula.amount = 0.5f; }),
          { { 800, [] (Voice& voice, EngineParameterSnapshot&) { voice.noteState.pitchBendSemitones = -1.5f; } } } },
        // The update before the write ran without its routes, so the write and
        // the routes' own move the block as often as two updates' routes would.
        { "a tuning written while the wheel's routes rest, then the wheel wakes them",
          wheelOnTheCutoff,
          { parameterChange (900, [] (EngineParameterSnapshot& s) { s.synth.sourceCore.coarseSemitones[0] = 7; }),
            wheelAt (900, 0.8f),
            wheelAt (1500, 0.0f),
            parameterChange (1800, [] (EngineParameterSnapshot& s) { s.synth.sourceCore.coarseSemitones[0] = -5; }),
            wheelAt (1800, 0.4f) } },
    };
    return cases;
}

class CutoffOnlyUpdate : public ::testing::TestWithParam<size_t>
{
};

// The reference's stored pans are made to differ from any pan, so each of
// its updates runs in full.
TEST_P (CutoffOnlyUpdate, MatchesACompleteUpdateEveryTime)
{
    const auto& c = cutoffOnlyCases()[GetParam()];
    // The bit pattern is a NaN with a payload of its own. It is unequal to any number with ==, and
    // by bits it also differs from any pan a voice would hold, so the stored pans fail to match
    // under either kind of comparison. The valid flag is left alone here, unlike in the first twin
    // test.
    const auto forget = [] (Voice& voice)
    { voice.control.repeatMemo.rampValues[0] = std::bit_cast<float> (0x7fc0deadu); };
    expectTwinsAgree (c, passageFrames, forget, firstDifference);
}

TEST_P (CutoffOnlyUpdate, ThePassageSounds)
{
    const auto& c = cutoffOnlyCases()[GetParam()];
    // The empty callback only listens, and no kept runs are counted: with a cutoff in motion there
    // may be none to count. Which updates take the cutoff shortcut is checked by the verdict test
    // below.
    EXPECT_GT (voicetest::playPassage (c, passageFrames, [] (Voice&) {}), 1.0e-3f) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Passages, CutoffOnlyUpdate, ::testing::Range<size_t> (0, cutoffOnlyCases().size()));

// Which updates keep the LFO offsets they would derive again: a mark left in
// LFO 1's amount offset after one update survives the next only if that
// update moved nothing but the cutoffs.
TEST (CutoffOnlyUpdateVerdict, KeepsTheLfoOffsetsOnlyWhenNothingButTheCutoffsMoved)
{
    struct VerdictCase
    {
        const char* label;
        SnapshotEdit setup;
        // Runs once per case, right after one update and well before the next, so whatever it
        // moves is seen for the first time by the update under test.
        std::function<void (Voice&)> betweenUpdates;
        // True if that update is expected to leave the LFO offsets as they are, false if it has to
        // derive them again.
        bool kept;
    };
    // The first entry is the only one expected to keep the mark. Without it, a voice that derived
    // everything on each update would pass the whole table.
    const std::vector<VerdictCase> cases{
        { "nothing else moves", msegOnTheCutoff, [] (Voice&) {}, true },
        { "a bend", msegOnTheCutoff, [] (Voice& v) { v.noteState.pitchBendSemitones = 1.0f; }, false },
        { "the wheel on the unison detune",
          withCutoffMseg ([] (EngineParameterSnapshot& s) { addRoute (s, velmor::modSourceModWheel, 48, 0.5f); }),
          [] (Voice& v) { moveWheel (v, 0.5f); },
          false },
        { "a write of the block", msegOnTheCutoff, [] (Voice& v) { v.params.markWritten(); }, false },
        { "a note start pending", msegOnTheCutoff, [] (Voice& v) { v.control.noteStartPending = true; }, false },
        { "a pan moved", msegOnTheCutoff, [] (Voice& v) { v.ramps.sourcePans[0].current = 0.25f; }, false },
        { "the wheel wakes routes that rested", wheelOnTheCutoff, [] (Voice& v) { moveWheel (v, 0.5f); }, false },
        { "a write of the block while the routes rested, then the wheel wakes them",
          wheelOnTheCutoff,
          [] (Voice& v)
          {
              // This is the last passage of cutoffOnlyCases cut down to a single interval.
              // Counting the moves of the block cannot tell it from ordinary routed updates, so
              // the voice has to know that the routes rested before.
              v.params.markWritten();
              moveWheel (v, 0.5f);
          },
          false },
    };
    // The routes in these cases lead to the cutoff and the unison detune, never to LFO 1's amount,
    // so an update that derives the offset again would not arrive at this value by itself.
    constexpr float mark = 0.123f;
    for (const auto& c : cases)
    {
        PlayedVoice played (c.setup);
        auto& voice = *played.voice;
        // Forty intervals put the start of the note well behind, so the verdict is taken on a
        // voice that has already been through many updates. Each case builds its own voice, which
        // keeps a mark or a wheel position from carrying over.
        for (int n = 0; n < 40 * voice.controlBlock; ++n)
            played.renderFrame();
        // Just after an update, with the next a whole interval away.
        while (voice.controlCountdown != voice.controlBlock)
            played.renderFrame();
        // The mark goes in after the update has finished; set earlier, it could be overwritten by
        // an update that is not the one being judged.
        voice.lfos[0].amountModulation = mark;
        c.betweenUpdates (voice);
        // The loop runs one whole interval so that the next update is included. A shorter loop
        // could end before it, and the mark would then survive in the cases that expect it to be
        // lost.
        for (int n = 0; n < voice.controlBlock; ++n)
            played.renderFrame();
        EXPECT_EQ (voice.lfos[0].amountModulation == mark, c.kept) << c.label;
    }
}

} // namespace
