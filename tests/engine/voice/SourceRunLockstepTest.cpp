/*
 * Plays each passage on two voices, one told how many samples ahead nothing will change and one
 * kept at a horizon of 1, and demands equal samples and equal source state. A second group of
 * tests holds a single voice, disturbs one input and reads runFramesLeft after one more sample to
 * see whether a run started, how far it may reach and whether it crosses the next control update.
 * The passages show that a run sounds right; the verdict tests show that runs happen at all, which
 * equal output alone could not. Many cases write voice members directly, so they depend on the
 * meaning of those fields.
 */
#include "engine/voice/Voice.h"

#include "engine/sources/SourceModelSettings.h"

#include "DefaultSoundSnapshot.h"
#include "HorizonPassage.h"
#include "OutputHash.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

using velmor::Voice;
using voicetest::addSourceRoute;
using voicetest::appendBlocks;
using voicetest::applyChange;
using voicetest::defaultSoundSnapshot;
using voicetest::HorizonBlock;
using voicetest::HorizonCase;
using voicetest::HorizonVoice;
using voicetest::releaseNote;
using voicetest::removeRoutes;
using voicetest::startNote;
using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;

/** The source stage renders a run of frames ahead while the voice knows that
    nothing outside it changes for a while. A voice told its horizon must play
    exactly what its twin plays frame by frame (horizon 1), sample for sample,
    and stand in the same state at every block end, whatever ends or forbids a
    run: the block end, the control update, a release that ends, a new note,
    a reset, a quality or rate change, FM, hard sync, ramps, routes, the pitch
    glide, the phase-offset glide, the display record. */
constexpr int lfo1Source = 1;
constexpr int perVoiceScope = 1;
constexpr int velocitySource = 5;
constexpr int modWheelSource = 6;
constexpr int osc2WaveDestination = 2;
constexpr int mseg1Source = 16;
constexpr int filter1CutoffDestination = 3;
constexpr int filter2CutoffDestination = 11;
constexpr int phaseDegreesDestination = 94;

// Sets the counts of A and B only; C and D keep what the snapshot holds.
void unison (Snapshot& s, int a, int b)
{
    s.synth.sourceCore.unisonVoices[0] = a;
    s.synth.sourceCore.unisonVoices[1] = b;
}

/** B's first warp slot: phase modulation from A's output of the previous frame (the ordered path). */
void slotPhaseModulation (Snapshot& s)
{
    s.synth.voiceExtras.warpSlotTypes[1] = { 1, 0 };
    s.synth.voiceExtras.warpSlotTaps[1] = { 1, 0 };
    s.synth.sourceCore.warpAmount[1] = 0.4f; // the first slot's amount
}

// Builds count blocks of equal length with no edit between them; publishing is handed on to
// appendBlocks for each call.
std::vector<HorizonBlock> blocksOf (int count, int samples, bool publishing = false)
{
    std::vector<HorizonBlock> blocks;
    appendBlocks (blocks, count, samples, publishing);
    return blocks;
}

// Joins the parts in the order given. The elements of an initializer_list are const, so the blocks
// are copied out, not moved.
std::vector<HorizonBlock> concat (std::initializer_list<std::vector<HorizonBlock>> parts)
{
    std::vector<HorizonBlock> blocks;
    for (const auto& part : parts)
        blocks.insert (blocks.end(), part.begin(), part.end());
    return blocks;
}

/** Start, the given blocks, release and a tail of 256-sample blocks. */
std::vector<HorizonBlock> played (std::vector<HorizonBlock> middle, int tailBlocks = 8)
{
    // Adds one block of 256 before the middle part and one with the release after it, so the
    // middle part plays with note 48 held unless it acts on the voice itself. With the default
    // tail the release has 9 blocks of 256, 2304 samples, to sound out.
    return concat (
        { { { 256, startNote (48, 0.8f, 1) } }, middle, { { 256, releaseNote() } }, blocksOf (tailBlocks, 256) });
}

// A block that comes with a change of the snapshot, for edits that reach the voice as parameters
// do.
HorizonBlock change (int samples, SnapshotEdit edit)
{
    return { samples, applyChange (std::move (edit)) };
}

// A block that comes with an action on the voice itself, for note starts, resets and direct writes
// to its members.
HorizonBlock doThen (int samples, voicetest::VoiceEdit edit)
{
    return { samples, std::move (edit) };
}

std::vector<HorizonBlock> oddSizes (int rounds = 2)
{
    std::vector<HorizonBlock> blocks;
    // One round is 11 blocks and 514 samples. The block of 1 leaves no later sample to render
    // ahead for, while neighbours such as 113 and 255 let a run grow before the block end cuts it.
    for (int round = 0; round < rounds; ++round)
        for (const int n : { 37, 1, 2, 113, 255, 5, 64, 3, 17, 8, 9 })
            blocks.push_back ({ n, {} });
    return blocks;
}

/** Source A on Vintage with its sub and pulse layers, B on Poly Circuit with regeneration. */
void modelledSources (Snapshot& s)
{
    // Sets the engine and its controls per source but leaves unison, gains and routes as they
    // were, so cases can lay other edits on top.
    s.synth.sources[0].model = 1;
    s.synth.sources[0].modelValues = { 0.5f, 0.3f, 0.0f };
    s.synth.sources[1].model = 6;
    s.synth.sources[1].modelValues = { 0.4f, 0.5f, 0.0f };
    s.synth.sourceSwitches.waves[1] = 0.4f;
}

/** A on the Overtone designer with its odd partials panned to one side (a
    side signal), B on the Lumen Harmonic source in random motion. */
void partialSources (Snapshot& s)
{
    constexpr int overtone = 13;
    constexpr size_t randomDepth = 18;
    constexpr size_t randomRate = 19;
    constexpr size_t oddPan = 29;
    // The stored defaults fill each source's control array first and single entries are then
    // overwritten. The copy must stay first, or it would put the default back over the panning and
    // the random motion.
    const auto controls = velmor::SourceModelSettings::defaults().tail.partialStructureControls;
    auto& a = s.synth.sources[0];
    std::copy (controls.begin(), controls.end(), a.partialStructureValues.begin());
    a.model = overtone;
    a.partialStructure = true;
    // A sends its odd partials fully to one side while B uses 0.6 further down, so the two sources
    // need side signals of different strength.
    a.partialStructureValues[oddPan] = -1.0f;
    auto& b = s.synth.sources[1];
    std::copy (controls.begin(), controls.end(), b.partialStructureValues.begin());
    b.model = overtone;
    b.spectralCore = 2;
    b.partialStructureValues[randomDepth] = 40.0f;
    b.partialStructureValues[randomRate] = 0.5f;
    b.partialStructureValues[oddPan] = 0.6f;
}

/** A in table mode with FM, the fold and noise on, B on the Lumen wavetable
    source with its gains smoothed and the carrier reset by its modulator. */
void waveCircuitSources (Snapshot& s)
{
    // Indices into waveCircuitValues, named here only for the entries this sound changes; the rest
    // keep the defaults copied in below.
    constexpr size_t freqMod = 3;
    constexpr size_t fold = 1;
    constexpr size_t noiseMod = 24;
    constexpr size_t noiseLevel = 26;
    constexpr size_t skewMod = 29;
    constexpr size_t phaseSkew = 0;
    const auto controls = velmor::SourceModelSettings::defaults().waveCircuitControls;
    auto& a = s.synth.sources[0];
    std::copy (controls.begin(), controls.end(), a.waveCircuitValues.begin());
    a.waveCircuit = true;
    a.waveCircuitValues[freqMod] = 0.5f;
    a.waveCircuitValues[fold] = 2.0f;
    a.waveCircuitValues[noiseMod] = 0.3f;
    a.waveCircuitValues[noiseLevel] = 0.2f;
    auto& b = s.synth.sources[1];
    std::copy (controls.begin(), controls.end(), b.waveCircuitValues.begin());
    // B reaches its source through spectralCore, while A switches waveCircuit on, so one passage
    // runs two different forms that read the same kind of control array.
    b.spectralCore = 2;
    b.lumenSmoothLevels = true;
    b.spectrumSync = true;
    b.waveCircuitValues[phaseSkew] = 0.3f;
    b.waveCircuitValues[skewMod] = 0.5f;
}

// The table is built on first use and lives until the process ends; the test holds references into
// it. Each entry gives a label, an edit of the starting sound and the blocks to play, with its
// changes tied to block starts. A new way to end or forbid a run deserves an entry here as well as
// one in the verdict tables.
const std::vector<HorizonCase>& lockstepCases()
{
    static const std::vector<HorizonCase> cases{
        { "held in blocks of 256", [] (Snapshot&) {}, played (blocksOf (12, 256)), 0 },
        { "blocks of odd sizes cut the runs", [] (Snapshot&) {}, played (oddSizes()), 0 },
        { "quality 0: one frame per sample",
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; },
          played (oddSizes()),
          0 },
        { "quality 2: runs of a whole control interval at 4x",
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; },
          played (oddSizes()),
          0 },
        { "a release that ends inside the block and inside a control interval",
          [] (Snapshot& s) { s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.00213f; },
          concat ({ played (blocksOf (4, 256), 2), { doThen (300, startNote (60, 0.7f, 2)) }, blocksOf (6, 256) }),
          0 },
        { "decay and attack without release",
          [] (Snapshot& s)
          {
              auto& amp = s.synth.noteHandling.ampEnvelope;
              amp.attackSeconds = 0.03f;
              amp.decaySeconds = 0.02f;
              amp.sustain = 0.0f;
          },
          played (oddSizes()),
          0 },
        { "drift motion moves at each control update",
          [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.8f; },
          played (oddSizes()),
          0 },
        { "FM switched on and off between blocks",
          [] (Snapshot&) {},
          played (concat ({ blocksOf (3, 256),
                            { change (256, [] (Snapshot& s) { s.synth.filterRouting.fmAmount = 0.5f; }) },
                            blocksOf (3, 256),
                            { change (100, [] (Snapshot& s) { s.synth.filterRouting.fmAmount = 0.0f; }) },
                            blocksOf (6, 256) })),
          0 },
        { "hard sync on a detuned B",
          [] (Snapshot& s)
          {
              // B runs 7 semitones above A, so the two cycles end at different times and the sync
              // resets fall inside B's cycle. The sync goes off halfway, which tests the step from
              // the frame path back to runs with the note still held.
              s.synth.sourceCore.coarseSemitones[1] = 7;
              s.synth.filterRouting.syncMode = 1;
          },
          played (concat ({ blocksOf (4, 256),
                            { change (256, [] (Snapshot& s) { s.synth.filterRouting.syncMode = 0; }) },
                            blocksOf (4, 256) })),
          0 },
        { "ring with unison 3",
          [] (Snapshot& s)
          {
              // Equal counts give each unit of A a partner in B; the next case uses 2 and 4, so
              // the counts do not match.
              unison (s, 3, 3);
              s.synth.filterRouting.ringAmount = 0.6f;
          },
          played (oddSizes()),
          0 },
        { "ring with B on its own unison",
          [] (Snapshot& s)
          {
              unison (s, 2, 4);
              s.synth.filterRouting.ringAmount = 0.8f;
          },
          concat ({ { doThen (256,
                              [] (Voice& v, Snapshot& s)
                              {
                                  // The value 2 is bit 1, which stands for source B. The
                                  // parameters must be applied before startNote so that the note
                                  // begins with B on its own unison. This case builds its own
                                  // first block for that reason, where played() would start the
                                  // note with no such edit.
                                  s.synth.voiceExtras.ownUnisonMask = 2; // the snapshot carries the mask
                                  v.applyParameters (s);
                                  v.startNote (50, 0.8f, 1, 1);
                              }) },
                    oddSizes(),
                    { { 256, releaseNote() } },
                    blocksOf (4, 256) }),
          0 },
        { "sculpt on the vector pad, then its amount ramps",
          [] (Snapshot& s)
          {
              s.synth.scene.vectorSculptMode = 3;
              s.synth.scene.vectorSculptAmount = 0.9f;
              s.synth.scene.vectorX = 0.2f;
              s.synth.scene.vectorY = 0.6f;
              s.synth.scene.vectorAmount = 0.4f;
          },
          played (concat ({ blocksOf (4, 256),
                            { change (256, [] (Snapshot& s) { s.synth.scene.vectorSculptAmount = 0.3f; }) },
                            blocksOf (6, 256) })),
          0 },
        { "levels and pans ramp after a change",
          [] (Snapshot& s) { unison (s, 3, 2); },
          played (concat ({ blocksOf (3, 256),
                            { change (256,
                                      [] (Snapshot& s)
                                      {
                                          // Gain, pan and spread change together, so several ramps
                                          // run at once while the odd block sizes that follow cut
                                          // through them at uneven places.
                                          s.synth.sourceCore.gain[0] = 0.1f;
                                          s.synth.sourceCore.pan = { -0.7f, 0.5f, 0.2f, -0.1f };
                                          s.synth.sourceCore.stereoSpread = { 0.9f, 0.3f, 0.5f, 0.5f };
                                      }) },
                            oddSizes (1) })),
          0 },
        { "phase offsets glide back after their route goes",
          [] (Snapshot& s)
          {
              // Removing the only route leaves the phase offsets away from their new resting
              // place, so they travel back over many frames; runs may begin again only when they
              // have arrived.
              unison (s, 4, 4);
              addSourceRoute (s, velocitySource, phaseDegreesDestination, 0.35f);
          },
          played (
              concat ({ blocksOf (3, 256), { change (256, [] (Snapshot& s) { removeRoutes (s); }) }, oddSizes (1) })),
          0 },
        { "a per-voice LFO route moves B's wave every frame",
          [] (Snapshot& s)
          {
              s.synth.lfoBlock.lfos[0].scope = perVoiceScope;
              addSourceRoute (s, lfo1Source, osc2WaveDestination, 0.4f);
          },
          played (blocksOf (6, 256)),
          0 },
        { "a looping MSEG moves filter 1's cutoff: the sources run between control updates",
          [] (Snapshot& s)
          {
              // The route reaches only a filter, so no input of the sources moves with it from
              // frame to frame. The modulation must go on while the sources render ahead.
              unison (s, 3, 1);
              s.synth.msegs[0].mode = 1;
              s.synth.msegs[0].durationSeconds = 0.04f;
              addSourceRoute (s, mseg1Source, filter1CutoffDestination, 0.5f);
          },
          played (concat ({ blocksOf (4, 256), oddSizes (1) })),
          0 },
        { "a per-voice LFO on filter 2's cutoff, then the same LFO on B's wave joins and goes",
          [] (Snapshot& s)
          {
              // A filter route leaves room for runs, the added route to B's wave takes it away,
              // and its removal gives it back, all on the same LFO and within one note.
              s.synth.lfoBlock.lfos[0].scope = perVoiceScope;
              addSourceRoute (s, lfo1Source, filter2CutoffDestination, -0.6f);
          },
          played (concat (
              { blocksOf (3, 256),
                { change (256, [] (Snapshot& s) { addSourceRoute (s, lfo1Source, osc2WaveDestination, 0.4f); }) },
                blocksOf (2, 256),
                { change (256,
                          [] (Snapshot& s)
                          {
                              // removeRoutes takes out the filter route too, so that one is added
                              // again to leave only the route to B's wave gone.
                              removeRoutes (s);
                              addSourceRoute (s, lfo1Source, filter2CutoffDestination, -0.6f);
                          }) },
                oddSizes (1) })),
          0 },
        { "a legato note glides",
          [] (Snapshot& s)
          {
              // The glide is also passed to startLegatoNote below, which moves the sounding voice
              // from note 48 to 55 without a new start.
              s.synth.noteHandling.voiceMode = 2;
              s.synth.noteHandling.glideSeconds = 0.06f;
          },
          played (concat ({ blocksOf (3, 256),
                            { doThen (256,
                                      [] (Voice& v, Snapshot&)
                                      { v.startLegatoNote (55, 0.8f, 1, 2, 0.06f, false, false, false, nullptr); }) },
                            oddSizes() })),
          0 },
        { "retrigger, steal, reset and prepare between blocks",
          [] (Snapshot&) {},
          played (concat ({ blocksOf (3, 256),
                            { doThen (77, startNote (48, 1.0f, 2)) },
                            blocksOf (3, 256),
                            { doThen (256, startNote (57, 0.5f, 3)) },
                            blocksOf (3, 256),
                            { doThen (256, [] (Voice& v, Snapshot&) { v.reset(); }) },
                            { doThen (256, startNote (50, 0.9f, 4)) },
                            blocksOf (3, 256),
                            { doThen (256,
                                      [] (Voice& v, Snapshot& s)
                                      {
                                          // The second prepare changes the rate, so a run made at
                                          // the old rate must not be played on. The snapshot is
                                          // applied again after it, and no new note is started
                                          // before the passage goes on.
                                          v.prepare (96000.0, {});
                                          v.applyParameters (s);
                                      }) },
                            blocksOf (3, 256) })),
          0 },
        { "quality changes between blocks",
          [] (Snapshot&) {},
          played (concat ({ blocksOf (2, 256),
                            { change (256, [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; }) },
                            oddSizes (1),
                            { change (33, [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; }) },
                            oddSizes (1),
                            { change (256, [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 1; }) },
                            blocksOf (2, 256) })),
          0 },
        { "every block publishes the display record", [] (Snapshot&) {}, played (blocksOf (8, 129, true)), 0 },
        { "warped A and unison 16",
          [] (Snapshot& s)
          {
              // Sixteen units on both A and B make the widest sums in this table, with a warp on A
              // alone.
              unison (s, 16, 16);
              s.synth.sourceCore.warpMode[0] = 4;
              s.synth.sourceCore.warpAmount[0] = 0.5f;
              s.synth.sourceCore.detuneCents = { 25.0f, 10.0f, 12.0f, 12.0f };
          },
          played (oddSizes (1)),
          0 },
        { "warp slots switch the ordered path on and off: its taps come from a run",
          [] (Snapshot& s) { unison (s, 2, 2); },
          played (concat ({ blocksOf (3, 256),
                            { change (256, slotPhaseModulation) },
                            oddSizes (1),
                            { change (256,
                                      [] (Snapshot& s) {
                                          // Only the types are cleared; the taps and the amount
                                          // stay set, so the case checks that an empty slot by
                                          // itself brings the runs back.
                                          s.synth.voiceExtras.warpSlotTypes[1] = { 0, 0 };
                                      }) },
                            oddSizes (1) })),
          0 },
        { "C and D fall silent and return",
          [] (Snapshot&) {},
          played (concat ({ blocksOf (2, 256),
                            { change (256,
                                      [] (Snapshot& s)
                                      {
                                          // Both gains fall to 0 in one change. The later change
                                          // raises C to 0.5 and leaves D at 0, so a returning
                                          // source plays beside one that stays silent.
                                          s.synth.sourceCore.gain[2] = 0.0f;
                                          s.synth.sourceCore.gain[3] = 0.0f;
                                      }) },
                            blocksOf (4, 256),
                            { change (256, [] (Snapshot& s) { s.synth.sourceCore.gain[2] = 0.5f; }) },
                            blocksOf (4, 256) })),
          0 },
        // Runs that cross control updates: each of these moves something the next update changes.
        { "held in blocks of 1024 and 1003: runs cross control updates",
          [] (Snapshot&) {},
          played (concat ({ blocksOf (3, 1024), blocksOf (3, 1003) })),
          0 },
        { "drift motion fades to 0: the last drift stands until the next update",
          [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.6f; },
          played (concat ({ blocksOf (2, 1003),
                            { change (997, [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.0f; }) },
                            oddSizes (3),
                            blocksOf (3, 1003) })),
          0 },
        { "a drift sampled before the motion went stands until the next update",
          [] (Snapshot&) {},
          played (concat ({ blocksOf (2, 1003),
                            { doThen (997, [] (Voice& v, Snapshot&) { v.control.driftValue = 0.2f; }) },
                            blocksOf (3, 1003) })),
          0 },
        { "drift motion with a drift sampled at +0",
          [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.8f; },
          played (concat ({ blocksOf (2, 1003),
                            { doThen (997, [] (Voice& v, Snapshot&) { v.control.driftValue = 0.0f; }) },
                            blocksOf (3, 1003) })),
          0 },
        { "the motion ramp stands at 0 for 40 frames, then lands on 0.4",
          [] (Snapshot&) {},
          played (concat ({ blocksOf (2, 1003),
                            { doThen (997,
                                      [] (Voice& v, Snapshot&)
                                      {
                                          // A ramp with step 0 reads 0 for 40 steps although it is
                                          // still on its way to 0.4. Judged by its current value
                                          // alone it would look settled, and a run could cross a
                                          // control update that then needs the new motion.
                                          auto& ramp = v.dnaMotionRamp;
                                          ramp.current = 0.0f;
                                          ramp.step = 0.0f;
                                          ramp.target = 0.4f;
                                          ramp.stepsLeft = 40;
                                      }) },
                            blocksOf (3, 1003) })),
          0 },
        { "a pitch written into the block: the next update runs in full",
          [] (Snapshot&) {},
          played (concat ({ blocksOf (2, 1003),
                            { doThen (997,
                                      [] (Voice& v, Snapshot&)
                                      {
                                          // Writes to the voice's own parameter block, past
                                          // applyParameters, and then marks the block as written.
                                          // The mark is how the voice learns that the next control
                                          // update may not repeat the last one.
                                          v.params.synth.sourceCore.coarseSemitones[1] = 5;
                                          v.params.markWritten();
                                      }) },
                            blocksOf (3, 1003) })),
          0 },
        { "the next update marked to run in full over a pitch written without a generation",
          [] (Snapshot&) {},
          played (concat ({ blocksOf (2, 1003),
                            { doThen (997,
                                      [] (Voice& v, Snapshot&)
                                      {
                                          v.params.synth.sourceCore.coarseSemitones[1] = 5;
                                          // Here the block is not marked as written. Clearing the
                                          // memo is the only sign that the next update must do its
                                          // full work, so the case tests that sign apart from the
                                          // mark used in the case above.
                                          v.control.repeatMemo.valid = false;
                                      }) },
                            blocksOf (3, 1003) })),
          0 },
        { "drift motion rises from 0 between blocks",
          [] (Snapshot&) {},
          played (concat ({ blocksOf (2, 1003),
                            { change (997, [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.5f; }) },
                            blocksOf (3, 1003) })),
          0 },
        { "the bend moves between blocks: the next update moves the pitch",
          [] (Snapshot&) {},
          played (concat ({ blocksOf (2, 1003),
                            { doThen (997, [] (Voice& v, Snapshot&) { v.noteState.pitchBendSemitones = 2.0f; }) },
                            { doThen (333, [] (Voice& v, Snapshot&) { v.noteState.pitchBendSemitones = -0.5f; }) },
                            blocksOf (3, 1003) })),
          0 },
        { "pans settle between control updates: the next update moves the layout",
          [] (Snapshot& s) { unison (s, 3, 2); },
          played (concat ({ blocksOf (2, 1003),
                            { change (997,
                                      [] (Snapshot& s)
                                      {
                                          // The pans reach their new values between two control
                                          // updates, but the layout that depends on them follows
                                          // only at the next one. A run may not carry the old
                                          // layout past that point.
                                          s.synth.sourceCore.pan = { -0.7f, 0.5f, 0.2f, -0.1f };
                                          s.synth.sourceCore.stereoSpread = { 0.9f, 0.3f, 0.5f, 0.5f };
                                      }) },
                            blocksOf (3, 1003) })),
          0 },
        { "a route goes between blocks: the next update runs in full",
          [] (Snapshot& s) { addSourceRoute (s, velocitySource, osc2WaveDestination, 0.4f); },
          played (concat (
              { blocksOf (2, 1003), { change (997, [] (Snapshot& s) { removeRoutes (s); }) }, blocksOf (3, 1003) })),
          0 },
        { "A on Vintage and B on Poly Circuit, held",
          modelledSources,
          played (concat ({ blocksOf (4, 1003), oddSizes (1) })),
          0 },
        { "the modelled sources change engine, Wave and controls between blocks",
          modelledSources,
          played (concat ({ blocksOf (2, 1003),
                            { change (997,
                                      [] (Snapshot& s)
                                      {
                                          // The engine, its shape and the Wave amount of A change
                                          // at once while the note holds, and B follows at a later
                                          // block of a different length. Each source thus changes
                                          // engine while the other keeps its own.
                                          s.synth.sources[0].model = 2;
                                          s.synth.sources[0].sourceShape = 3;
                                          s.synth.sourceSwitches.waves[0] = 0.8f;
                                      }) },
                            blocksOf (2, 1003),
                            { change (501,
                                      [] (Snapshot& s)
                                      {
                                          s.synth.sources[1].model = 3;
                                          s.synth.sources[1].modelValues = { 0.7f, 0.6f, 0.0f };
                                          s.synth.sources[1].character = 0.8f;
                                      }) },
                            oddSizes (1),
                            blocksOf (2, 1003) })),
          0 },
        { "A on the Overtone designer and B on Lumen Harmonic, both panning partials",
          partialSources,
          played (concat ({ blocksOf (3, 1003), oddSizes (1) })),
          0 },
        { "partial engines with unison spread, then changing form between blocks",
          [] (Snapshot& s)
          {
              // partialSources sets no unison, so the counts added here stand and each partial
              // engine has several units to spread.
              partialSources (s);
              unison (s, 3, 2);
          },
          played (concat ({ blocksOf (2, 1003),
                            { change (997,
                                      [] (Snapshot& s)
                                      {
                                          // A and B trade forms in one change: A moves to spectral
                                          // core 2 with the modal switch, B gives its core up but
                                          // keeps its partial controls.
                                          s.synth.sources[0].spectralCore = 2;
                                          s.synth.sources[0].lumenModal = true;
                                          s.synth.sources[1].spectralCore = 0;
                                      }) },
                            oddSizes (1),
                            { change (501,
                                      [] (Snapshot& s)
                                      {
                                          // A drops both its core and its partial structure, so it
                                          // ends the passage on another form than the two it has
                                          // already played.
                                          s.synth.sources[0].spectralCore = 0;
                                          s.synth.sources[0].partialStructure = false;
                                      }) },
                            blocksOf (2, 1003) })),
          0 },
        { "A in table mode and B on the Lumen wavetable, with unison, their controls moving between blocks",
          [] (Snapshot& s)
          {
              waveCircuitSources (s);
              unison (s, 3, 2);
          },
          played (concat ({ blocksOf (2, 1003),
                            { change (997,
                                      [] (Snapshot& s)
                                      {
                                          constexpr size_t freqMod = 3;
                                          constexpr size_t modType = 12;
                                          // The edits change single entries of the control arrays,
                                          // so both sources keep their form and their phase while
                                          // what drives them moves.
                                          s.synth.sources[0].waveCircuitValues[modType] = 1.0f;
                                          s.synth.sources[1].waveCircuitValues[freqMod] = 0.4f;
                                          s.synth.sources[1].spectrumAC = true;
                                      }) },
                            oddSizes (1),
                            { change (501,
                                      [] (Snapshot& s)
                                      {
                                          // A leaves table mode and B loses its smoothed gains
                                          // with both notes' units still running, so state held by
                                          // those forms must not leak into what follows.
                                          s.synth.sources[0].waveCircuit = false;
                                          s.synth.sources[1].lumenSmoothLevels = false;
                                      }) },
                            blocksOf (2, 1003) })),
          0 },
        { "quality 2 and quality 0 held in long blocks",
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; },
          played (concat ({ blocksOf (3, 1003),
                            { change (997, [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; }) },
                            blocksOf (3, 1003) })),
          0 },
    };
    return cases;
}

/** The first field of the source stage's lasting state where the twins differ, or empty. */
std::string firstStateDifference (const Voice& ahead, const Voice& reference)
{
    // Compares the bytes, so a NaN equals the same NaN and -0 differs from +0. It suits members
    // that hold their values in place and have no padding; a std::vector passed here would be
    // compared by its pointers.
    const auto same = [] (const auto& a, const auto& b) { return std::memcmp (&a, &b, sizeof (a)) == 0; };
    for (int s = 0; s < Voice::sourceCount; ++s)
        for (int u = 0; u < Voice::unitsPerSource; ++u)
        {
            const auto& a = ahead.sourceUnits (s)[static_cast<size_t> (u)];
            const auto& b = reference.sourceUnits (s)[static_cast<size_t> (u)];
            // Covers what a unit carries from frame to frame: phases, last output, smoothed shape,
            // filter memory and the countdown of its finish. A new lasting member of a unit has to
            // be added here, or the twins could part in it without a word until it reaches the
            // output.
            if (!same (a.phase, b.phase) || !same (a.driftPhases, b.driftPhases) ||
                !same (a.lastOutput, b.lastOutput) || a.cycleWrapped != b.cycleWrapped ||
                a.controlsSettled != b.controlsSettled || !same (a.smoothedShape, b.smoothedShape) ||
                !same (a.subPhase, b.subPhase) || !same (a.offsetPhase, b.offsetPhase) ||
                !same (a.finish.c1, b.finish.c1) || !same (a.finish.c2, b.finish.c2) ||
                !same (a.finish.z, b.finish.z) || !same (a.finish.engineReturn, b.finish.engineReturn) ||
                !same (a.finish.saturator.drive, b.finish.saturator.drive) || a.finish.countdown != b.finish.countdown)
                return "unit " + std::to_string (u) + " of source " + std::to_string (s);
        }
    const auto& x = ahead.sourceRender;
    const auto& y = reference.sourceRender;
    // The outputs of the last frame are state too, as the ordered path reads them one frame later;
    // a run must leave them as the frame path would.
    if (!same (x.previousOutputs, y.previousOutputs))
        return "the stored unit outputs";
    if (x.syncWrapMask != y.syncWrapMask)
        return "the sync wraps";
    if (!same (x.phaseOffsets, y.phaseOffsets))
        return "the phase offsets";
    if (!same (ahead.frame.sourcePairs, reference.frame.sourcePairs) ||
        !same (ahead.frame.ringPair, reference.frame.ringPair))
        return "the frame's pairs";
    // Looks only at the told voice. At a block end an edit may follow at once, and frames already
    // rendered past that point would still hold the old values.
    if (x.runFramesLeft != 0)
        return "a run reaching past the block";
    // Empty means no difference. The fields are read in a set order and the first mismatch is
    // returned, so a later one may be hidden behind it.
    return {};
}

// The parameter is an index into lockstepCases().
class SourceRunLockstep : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SourceRunLockstep, TheToldVoicePlaysItsFrameByFrameTwinExactly)
{
    const auto& c = lockstepCases()[GetParam()];
    // Both voices get the same sound and the same case; the last argument alone decides which one
    // is told its horizon.
    HorizonVoice ahead (defaultSoundSnapshot(), c, true);
    HorizonVoice reference (defaultSoundSnapshot(), c, false);

    // Where no run reaches past the sample, the lasting state is the frame path's.
    const auto difference = voicetest::playSideBySide (
        ahead,
        reference,
        c.blocks,
        [&] (size_t, int)
        {
            // In the middle of a run the sources of the told voice have already moved on to frames
            // the twin has yet to reach, so a comparison there would report a difference that is
            // no error. The check at the block end has no such exception.
            return ahead.voice->sourceRender.runFramesLeft == 0 ? firstStateDifference (*ahead.voice, *reference.voice)
                                                                : std::string{};
        },
        [&] (size_t) { return firstStateDifference (*ahead.voice, *reference.voice); });
    ASSERT_TRUE (difference.empty()) << c.label << ": " << difference;
    // Two silent voices would match in every sample, so the peak guards against a passage that
    // proves nothing.
    EXPECT_GT (ahead.hash.peak, 1.0e-3f) << c.label << ": the passage should not be silent";
}

INSTANTIATE_TEST_SUITE_P (Passages, SourceRunLockstep, ::testing::Range<size_t> (0, lockstepCases().size()));

//==============================================================================
// Where runs start

/** A voice of the default sound holding note 48 for 40 samples, then told a horizon of 64. */
struct HeldVoice
{
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<Snapshot> snapshot = std::make_unique<Snapshot> (defaultSoundSnapshot());

    explicit HeldVoice (const SnapshotEdit& edit)
    {
        // The edit comes before prepare, applyParameters and startNote, so the note begins with
        // the edited sound instead of ramping towards it.
        edit (*snapshot);
        voice->prepare (HorizonVoice::engineRate, {});
        voice->applyParameters (*snapshot);
        voice->startNote (48, 0.8f, 1, 1);
        // These 40 samples run at horizon 1, so no run is left over when a case looks at the
        // voice.
        for (int j = 0; j < 40; ++j)
            renderSample (1);
    }

    void renderSample (int horizon)
    {
        float left = 0.0f, right = 0.0f;
        // The horizon holds for this one sample and goes back to 1 after it. Left standing, it
        // would promise quiet for samples before which a case may still write to the voice.
        voice->renderHorizonSamples = horizon;
        voice->renderSample (left, right, false, false, 0);
        voice->renderHorizonSamples = 1;
    }

    /** The frames a run holds after the next sample with the given horizon. */
    int runAfterSample (int horizon)
    {
        renderSample (horizon);
        // Counts oversampled frames, not samples, and leaves out those the sample itself has used.
        // At two frames per sample a run of 8 frames leaves 6.
        return voice->sourceRender.runFramesLeft;
    }
};

/** A verdict case: a sound, a step done to the voice just before the told
    sample, and whether the verdict (a run starts, a run crosses the next
    control update) holds. */
struct VerdictCase
{
    const char* label;
    SnapshotEdit edit;
    // Runs after the 40 held samples and writes to the voice directly, so the told sample is the
    // first to meet the change.
    std::function<void (Voice&)> before; ///< done to the voice just before the told sample
    bool holds;
};

// Each entry differs from the default sound in one respect, or in a pair of them whose effect
// together is the point. The expected answer covers only whether a run starts; how long it may be
// is left to the tests below.
const std::vector<VerdictCase>& verdictCases()
{
    const auto nothing = [] (Voice&) {};
    static const std::vector<VerdictCase> cases{
        { "the default sound", [] (Snapshot&) {}, nothing, true },
        { "ring and unison 3",
          [] (Snapshot& s)
          {
              unison (s, 3, 3);
              s.synth.filterRouting.ringAmount = 0.5f;
          },
          nothing,
          true },
        { "FM", [] (Snapshot& s) { s.synth.filterRouting.fmAmount = 0.2f; }, nothing, false },
        { "hard sync", [] (Snapshot& s) { s.synth.filterRouting.syncMode = 1; }, nothing, false },
        { "a route",
          [] (Snapshot& s) { addSourceRoute (s, velocitySource, osc2WaveDestination, 0.4f); },
          nothing,
          false },
        { "a route to filter 1's cutoff alone",
          [] (Snapshot& s) { addSourceRoute (s, mseg1Source, filter1CutoffDestination, 0.4f); },
          nothing,
          true },
        { "a route to filter 2's cutoff beside a route to B's wave",
          [] (Snapshot& s)
          {
              // One harmless route does not excuse another: the route to filter 2 alone would let
              // a run start, but the one to B's wave feeds a source input.
              addSourceRoute (s, mseg1Source, filter2CutoffDestination, 0.4f);
              addSourceRoute (s, velocitySource, osc2WaveDestination, 0.4f);
          },
          nothing,
          false },
        { "a route to filter 1's cutoff beside the wheel at 0 on B's wave",
          [] (Snapshot& s)
          {
              // The wheel stands at 0, so its route adds nothing to B's wave and the sources'
              // inputs stay still. The next entry moves the wheel to 0.5 under the same routes and
              // expects the opposite answer.
              addSourceRoute (s, mseg1Source, filter1CutoffDestination, 0.4f);
              addSourceRoute (s, modWheelSource, osc2WaveDestination, 0.4f);
          },
          nothing,
          true },
        { "the same with the wheel moved",
          [] (Snapshot& s)
          {
              addSourceRoute (s, mseg1Source, filter1CutoffDestination, 0.4f);
              addSourceRoute (s, modWheelSource, osc2WaveDestination, 0.4f);
          },
          [] (Voice& v) { v.expressionInputs[0] = 0.5f; },
          false },
        { "ramps running", [] (Snapshot&) {}, [] (Voice& v) { v.ramps.countdown = 50; }, false },
        { "a pitch glide", [] (Snapshot&) {}, [] (Voice& v) { v.glideFramesLeft = 40; }, false },
        { "phase offsets gliding",
          [] (Snapshot&) {},
          [] (Voice& v)
          {
              // Sets a target that the offset has not reached, and the flag that says so, which is
              // the state a moving offset is in halfway through its glide.
              v.sourceRender.phaseOffsetTargets[1][0] = 0.3f;
              v.control.phaseOffsetsMoving = true;
          },
          false },
        { "the key released, a long release ahead", [] (Snapshot&) {}, [] (Voice& v) { v.release(); }, true },
        { "warp slots: the ordered path", slotPhaseModulation, nothing, false },
        { "a looping amplitude envelope", [] (Snapshot&) {}, [] (Voice& v) { v.envelopes[0].loop = true; }, false },
        { "spectral frames on A", [] (Snapshot&) {}, [] (Voice& v) { v.hasSpectralFrames[0] = true; }, false },
        { "A's unit on the FM operators with a moving FM lane (the FM index offset)",
          [] (Snapshot&) {},
          [] (Voice& v)
          {
              // The engine is written straight into the unit's settings. With both FM lanes at 0.2
              // the index moves from frame to frame; the following entry uses the same engine with
              // the lanes at rest and expects a run.
              v.sourceUnitsA[0].settings.head.engineId = 4;
              v.fmSmoothedShared = 0.2f;
              v.fmSmoothedPerSource.fill (0.2f);
          },
          false },
        { "A's unit on the FM operators, its FM lane at rest",
          [] (Snapshot&) {},
          [] (Voice& v) { v.sourceUnitsA[0].settings.head.engineId = 4; },
          true },
        { "A's unit on the Overtone engine (its side signal rides the run)",
          [] (Snapshot&) {},
          [] (Voice& v) { v.sourceUnitsA[0].settings.head.engineId = 13; },
          true },
        { "A's unit on a modelled engine without a side signal",
          [] (Snapshot&) {},
          [] (Voice& v) { v.sourceUnitsA[0].settings.head.engineId = 3; },
          true },
        { "A's phase offset at -0",
          [] (Snapshot&) {},
          [] (Voice& v) { v.sourceRender.phaseOffsets[0][0] = -0.0f; },
          false },
    };
    return cases;
}

// A verdict that is too strict would not fail the lockstep test, as the frame path is always right
// there. This test catches that loss as well as a run that starts where it must not.
TEST (SourceRunVerdicts, RunsStartOnlyWhereTheInputsStandStill)
{
    for (const auto& c : verdictCases())
    {
        // Each case gets a new voice, since the direct writes of one would otherwise carry over
        // into the next.
        HeldVoice held (c.edit);
        c.before (*held.voice);
        const int left = held.runAfterSample (64);
        EXPECT_EQ (left > 0, c.holds) << c.label << ": " << left << " frames of a run left";
    }
}

TEST (SourceRunVerdicts, TheHorizonAndTheControlUpdateBoundTheRun)
{
    HeldVoice held ([] (Snapshot&) {});
    // With a horizon of 1 the current sample is all that is promised, so nothing may be held for
    // later.
    EXPECT_EQ (held.runAfterSample (1), 0) << "horizon 1: the frame path";

    // What is left of a run after the sample lies within the horizon's
    // remaining samples and, where the drift moves at each control update,
    // before the next one.
    for (const int horizon : { 2, 3, 5, 9, 64 })
    {
        // The drift motion makes every control update change a source input, so here the update
        // bounds the run as well as the horizon.
        HeldVoice voice ([] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.8f; });
        const int left = voice.runAfterSample (horizon);
        const auto& v = *voice.voice;
        // The told sample itself is one of the horizon's samples. At horizon 5 and two frames per
        // sample, at most 4 * 2 = 8 frames may be left.
        EXPECT_LE (left, (horizon - 1) * v.oversamplingFactor) << "horizon " << horizon;
        // Strictly less, because the frame on which the countdown runs out already belongs to the
        // update that moves the drift.
        EXPECT_LT (left, v.controlCountdown) << "horizon " << horizon;
        // For horizons of 2, 3 and 5 the test sets only the upper bounds and accepts that no run
        // starts; from 9 on a run is required.
        if (horizon >= 9)
        {
            EXPECT_GT (left, 0) << "horizon " << horizon;
        }
    }

    // A release about to end: the run stops with the frame that stops the voice, or before it.
    HeldVoice released ([] (Snapshot& s) { s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.0001f; });
    released.voice->release();
    const int left = released.runAfterSample (64);
    const auto& envelope = released.voice->envelopes[0];
    // The bound below is read from the envelope's current stage, so it means something only while
    // that stage is still the release. An ASSERT ends the test here if the release is already
    // over.
    ASSERT_EQ (envelope.stage, velmor::Envelope::release);
    EXPECT_GT (left, 0) << "a run within the release";
    // The frames still to play in the release are its length less its position; a run may use up
    // all of them but not one more.
    EXPECT_LE (left, envelope.stageLength - envelope.stagePosition);
}

//==============================================================================
// Runs across control updates

const std::vector<VerdictCase>& crossingCases()
{
    const auto nothing = [] (Voice&) {};
    static const std::vector<VerdictCase> cases{
        { "the default sound", [] (Snapshot&) {}, nothing, true },
        { "quality 2", [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; }, nothing, true },
        { "ring and unison 3",
          [] (Snapshot& s)
          {
              // Ring and unison add work per frame but no input that a control update would move,
              // so the run may cross.
              unison (s, 3, 3);
              s.synth.filterRouting.ringAmount = 0.5f;
          },
          nothing,
          true },
        { "drift motion", [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.8f; }, nothing, false },
        { "the motion ramp moving",
          [] (Snapshot&) {},
          [] (Voice& v) { v.dnaMotionRamp.setTargetValue (0.5f); },
          false },
        { "a drift sampled before the motion went",
          [] (Snapshot&) {},
          [] (Voice& v) { v.control.driftValue = 0.01f; },
          false },
        { "drift motion with a drift sampled at +0",
          [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.8f; },
          [] (Voice& v) { v.control.driftValue = 0.0f; },
          false },
        { "the drift at -0", [] (Snapshot&) {}, [] (Voice& v) { v.control.driftValue = -0.0f; }, false },
        { "the bend moved since the last update",
          [] (Snapshot&) {},
          [] (Voice& v) { v.noteState.pitchBendSemitones = 1.0f; },
          false },
        { "the ramps still moving at the last update",
          [] (Snapshot&) {},
          [] (Voice& v) { v.control.repeatMemo.rampsSettled = false; },
          false },
        { "the next update runs in full",
          [] (Snapshot&) {},
          [] (Voice& v) { v.control.repeatMemo.valid = false; },
          false },
        { "the parameter block written since the last update",
          [] (Snapshot&) {},
          [] (Voice& v) { v.params.markWritten(); },
          false },
    };
    return cases;
}

// An update may be crossed only if it would repeat the last one for the sources. The cases break
// that in turn: by drift, by bend, by ramps that had not settled, by a cleared memo and by a
// written parameter block.
TEST (SourceRunVerdicts, RunsCrossOnlyControlUpdatesThatChangeNoSourceInput)
{
    for (const auto& c : crossingCases())
    {
        HeldVoice held (c.edit);
        held.renderSample (1); // past the control update of the 41st sample's first frame
        c.before (*held.voice);
        // The horizon is counted in samples and the lanes in frames. As a sample takes at least
        // one frame, this horizon never ends the run before the lanes are full.
        const int left = held.runAfterSample (velmor::SourceRenderState::runCapacity); // a horizon past the lanes
        const auto& v = *held.voice;
        // The countdown gives the frames to the next update, so a remainder at least that large
        // includes the frame on which the update falls. On a smaller one the run stops ahead of
        // it.
        EXPECT_EQ (left >= v.controlCountdown, c.holds)
            << c.label << ": " << left << " frames of a run left, the next control update in " << v.controlCountdown;
        if (c.holds)
        {
            // A full run less the frames the told sample has played: at two frames per sample, two
            // fewer than the lanes hold. Equality also shows that no update cut the run short on
            // the way.
            EXPECT_EQ (left, velmor::SourceRenderState::runCapacity - v.oversamplingFactor)
                << c.label << ": a run fills its lanes";
        }
    }
}

} // namespace
