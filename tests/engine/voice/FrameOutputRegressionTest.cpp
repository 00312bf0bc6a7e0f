/*
 * Holds notes for 90 blocks on each listed patch, edits that patch up to twice while they sound,
 * and checks a hash of the render against the recorded value. renderCase() keeps one snapshot for
 * the whole run, so the second edit works on the result of the first. Two notes start in block 0
 * and a third joins at block 45, between the edits at 30 and 60; a case may also ask for the first
 * note to be struck again. After the note-offs, 30 empty blocks let the release be rendered too.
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

/** Pins the exact output of the frame loop and the voice's output stage:
    sub, noise, post-unison pan, the output gains, the de-click, the
    anti-alias and half-band paths at every quality, ramps that move after a
    parameter change in the middle of a note, and stages switched on and off
    while a note sounds. */
constexpr int heldBlocks = 90;
// The two changes cut the held part into thirds of 30 blocks, leaving each patch time to sound.
// Both must stay below heldBlocks, or the loop never reaches them.
constexpr int changeBlock = 30;
constexpr int secondChangeBlock = 60;
constexpr int releasedBlocks = 30;

using SnapshotEdit = std::function<void (velmor::EngineParameterSnapshot&)>;

struct FrameOutputCase
{
    const char* label;
    SnapshotEdit edit;        ///< the patch the notes start with
    SnapshotEdit change;      ///< applied on top of it at changeBlock (may be empty)
    SnapshotEdit laterChange; ///< applied on top of both at secondChangeBlock (may be empty)
    bool retrigger;           ///< plays the held note again while it sounds
    // Recorded for this exact score, so altering a block count, an event or the starting snapshot
    // makes every value in the table stale.
    uint64_t expectedHash;
};

OutputHash renderCase (const FrameOutputCase& c)
{
    auto snapshot = HashedRender::startingSnapshot();
    // Applied before the rig exists, so the first notes already start with this patch.
    c.edit (*snapshot);

    HashedRender rig (*snapshot);
    const auto renderBlock = [&] (const std::vector<velmor::EngineEvent>& events)
    {
        rig.renderBlock (events);
    };
    const auto applyChange = [&] (const SnapshotEdit& change)
    {
        // An empty std::function throws when called, so a case with {} for a change has to stop
        // here.
        if (!change)
            return;
        // The snapshot outlives each call, so a field the later change does not touch keeps the
        // value from the first one.
        change (*snapshot);
        rig.engine->applyParameterSnapshot (*snapshot);
    };

    using Type = velmor::EngineEventType;
    // Renders block 0 outside the loop, which therefore counts from 1 to 89.
    renderBlock ({ noteEvent (Type::noteOn, 48, 0.8f, 0), noteEvent (Type::noteOn, 55, 0.5f, 17) });
    for (int b = 1; b < heldBlocks; ++b)
    {
        // The change goes in before the events of the same block are rendered, so a note starting
        // in that block already uses the new patch.
        if (b == changeBlock)
            applyChange (c.change);
        if (b == secondChangeBlock)
            applyChange (c.laterChange);

        std::vector<velmor::EngineEvent> events;
        // 90 / 2 = 45, so the change at block 30 meets two held notes and the one at block 60
        // meets three.
        if (b == heldBlocks / 2)
            events.push_back (noteEvent (Type::noteOn, 64, 1.0f, 100));
        // 90 / 3 = 30 is also changeBlock: in a case with both, the change would come first. The
        // one case that retriggers has no changes, so its de-click is heard alone.
        if (c.retrigger && b == heldBlocks / 3)
            events.push_back (noteEvent (Type::noteOn, 48, 0.9f, 0));
        renderBlock (events);
    }
    // Note 48 gets a single note-off even when it was struck twice.
    renderBlock ({ noteEvent (Type::noteOff, 48, 0.0f, 0),
                   noteEvent (Type::noteOff, 55, 0.0f, 5),
                   noteEvent (Type::noteOff, 64, 0.0f, 9) });
    for (int b = 0; b < releasedBlocks; ++b)
        renderBlock ({});
    return rig.hash;
}

using Snapshot = velmor::EngineParameterSnapshot;

void subOn (Snapshot& s, float gain)
{
    // Switching the sub on is part of this helper, so the case that turns it on mid-note sets
    // subGain directly instead.
    s.synth.sourceSwitches.subEnabled = true;
    s.synth.subNoise.subGain = gain;
}

void drivenFilter (Snapshot& s)
{
    // Used both as a starting patch and as a mid-note change. The case that leaves the half-band
    // path again resets only the model to 1, so the mix stays at 0.8.
    s.synth.filterPair.filter1.model = 4;
    s.synth.filterPair.filter1.mix = 0.8f;
}

const std::vector<FrameOutputCase>& frameOutputCases()
{
    static const std::vector<FrameOutputCase> cases{
        { "sub square at quality 0",
          [] (Snapshot& s)
          {
              subOn (s, 0.5f);
              s.synth.subNoise.subWaveform = 1;
              s.synth.filterRouting.qualityMode = 0;
          },
          {}, {}, false, 0xac42bdd4833bbb57ull },
        { "sub routed direct at quality 2",
          [] (Snapshot& s)
          {
              subOn (s, 0.7f);
              s.synth.filterRouting.subFilterRoute = 3;
              s.synth.filterRouting.qualityMode = 2;
          },
          {}, {}, false, 0x0ea0c68ed07942f7ull },
        { "sub and noise routes change mid-note",
          [] (Snapshot& s) { subOn (s, 0.6f); },
          [] (Snapshot& s)
          {
              // The routes part here, the sub to 0 and the noise to 1, and both go to 2 at block
              // 60. Only the sub is switched on by this case.
              s.synth.filterRouting.subFilterRoute = 0;
              s.synth.filterRouting.noiseFilterRoute = 1;
          },
          [] (Snapshot& s)
          {
              s.synth.filterRouting.subFilterRoute = 2;
              s.synth.filterRouting.noiseFilterRoute = 2;
          },
          false, 0xfc846d41efe79193ull },
        { "sub switched on, then off, mid-note",
          [] (Snapshot& s) { s.synth.subNoise.subGain = 0.8f; },
          [] (Snapshot& s) { s.synth.sourceSwitches.subEnabled = true; },
          [] (Snapshot& s) { s.synth.sourceSwitches.subEnabled = false; },
          false, 0x468fc3bb2035757bull },
        { "noise on with stereo width",
          [] (Snapshot& s)
          {
              s.synth.sourceSwitches.noiseEnabled = true;
              s.synth.subNoise.noiseGain = 0.4f;
              s.synth.subNoise.stereoWidth = 0.5f;
          },
          {}, {}, false, 0xce1016bb4d6db242ull },
        { "post-unison pan of an independent unison",
          [] (Snapshot& s)
          {
              s.synth.audioGraph.independentUnison = true;
              // The pan starts at 0.6 and moves to -0.9 at block 30, so it passes through the
              // centre with this flag on and three unison voices set.
              s.synth.pitchReference.postUnisonPan[0] = true;
              s.synth.sourceCore.pan[0] = 0.6f;
              s.synth.sourceCore.unisonVoices[0] = 3;
          },
          [] (Snapshot& s) { s.synth.sourceCore.pan[0] = -0.9f; }, {}, false, 0xbc14c90faca0e3ebull },
        { "source gain, pan and output level ramp mid-note",
          [] (Snapshot&) {},
          [] (Snapshot& s)
          {
              // Four fields move in one edit. At block 60 only the output level and balance
              // change, the level dropping 15 dB from 6 to -9, while gain, pan and cutoff stay
              // where they were put here.
              s.synth.sourceCore.gain[0] = 0.3f;
              s.synth.sourceCore.pan[0] = -0.4f;
              s.synth.filterPair.ampOutputDb = 6.0f;
              s.synth.filterPair.filter1.cutoffHz = 900.0f;
          },
          [] (Snapshot& s)
          {
              s.synth.filterPair.ampOutputDb = -9.0f;
              s.synth.filterPair.balance = 0.2f;
          },
          false, 0x49539c986020aae8ull },
        { "driven filter takes the half-band path",
          [] (Snapshot& s) { drivenFilter (s); }, {}, {}, false, 0x1e722158248f9547ull },
        { "half-band path switched on and off mid-note",
          [] (Snapshot&) {},
          [] (Snapshot& s) { drivenFilter (s); },
          [] (Snapshot& s) { s.synth.filterPair.filter1.model = 1; },
          false, 0x78277d006766811full },
        { "driven filter at quality 2",
          [] (Snapshot& s)
          {
              drivenFilter (s);
              // The only setting that differs from the earlier driven filter case, so the two
              // hashes separate the qualities on an otherwise equal patch.
              s.synth.filterRouting.qualityMode = 2;
          },
          {}, {}, false, 0x5ef6b327e38a25d3ull },
        { "retriggered note de-clicks",
          [] (Snapshot& s) { subOn (s, 0.4f); }, {}, {}, true, 0x3eeb25621bf20b3full },
        { "follower, voice amp and master tuning",
          [] (Snapshot& s)
          {
              s.synth.contours.followers[0].enabled = true;
              s.synth.filterPair.vectorVoiceAmp = 0.7f;
              s.synth.pitchReference.masterTuningSemitones = 3.0f;
          },
          {}, {}, false, 0x7794f4fc04824667ull },
        { "quality changed mid-note",
          [] (Snapshot& s) { subOn (s, 0.5f); },
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; },
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; },
          false, 0xe18d8a0602fb295bull },
        { "LFO 1 to sub level and source A pan with post-unison pan",
          [] (Snapshot& s)
          {
              subOn (s, 0.5f);
              s.synth.audioGraph.independentUnison = true;
              // Set together with the pan route below, so the modulated pan of source 0 is the one
              // applied after the unison. Both routes share source 1, so sub level and pan move
              // from the same signal.
              s.synth.pitchReference.postUnisonPan[0] = true;
              addRoute (s, 1, 34, 0.6f);
              addRoute (s, 1, 7, 0.5f);
          },
          {}, {}, false, 0xf4a891cb96e52575ull },
        { "LFO 1 to amp level, route added mid-note",
          [] (Snapshot&) {},
          [] (Snapshot& s) { addRoute (s, 1, 33, -0.5f); },
          [] (Snapshot& s) { s.synth.routes[0].amount = 0.3f; },
          false, 0x76a93a1bbef9b1bfull },
    };
    return cases;
}

class FrameOutputRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FrameOutputRegression, RendersTheRecordedOutputExactly)
{
    // Looks the case up by index, so the label has to go along in the check below to name the
    // patch.
    const auto& c = frameOutputCases()[GetParam()];
    const auto hash = renderCase (c);
    expectRecordedHash ("frame output", c.label, hash, c.expectedHash);
}

TEST (FrameOutputRegressionCases, DifferentPatchesRenderDifferentOutput)
{
    // Guards the guard: every case must exercise a path of its own.
    const auto& cases = frameOutputCases();
    expectDistinctHashes (cases);
}

// The size is taken from the list itself, so the indices run from 0 to the last case however many
// there are.
INSTANTIATE_TEST_SUITE_P (Patches,
                          FrameOutputRegression,
                          ::testing::Range<size_t> (0, frameOutputCases().size()));

} // namespace
