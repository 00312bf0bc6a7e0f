#include "engine/voice/Voice.h"

#include "engine/modulation/ModSources.h"
#include "engine/sources/SourceModelSettings.h"

#include "SourceGraphPassage.h"
#include "SteadyRunPassage.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

using velmor::Voice;
using voicetest::SteadyEdit;
using voicetest::steadyNote;
using voicetest::SteadyPassage;
using voicetest::steadyPassages;
using voicetest::steadyRelease;
using voicetest::SteadyRender;
using voicetest::SteadySnapshot;

/** The steady runs against the frame loop without them: twin voices play
    each passage through the whole-block path, one with steady runs and one
    with every frame through renderFrame, and must agree bit for bit in
    every output sample and send (the sends start at -0 here and there, which
    the frame loop's +0 turns into +0), in the state the runs' counters leave
    and in the blocks played after the passage. The twin with the runs must
    have rendered frames through them wherever the passage holds any. */

constexpr int tailSamples = 3000; ///< played after the passage, to see the state it left

template <typename T>
bool sameBits (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** The first of the values that steps 1 to 8 and the source run move that differs, or nullptr. */
const char* firstStateDifference (const Voice& a, const Voice& b)
{
    if (!sameBits (a.control.driftPhase, b.control.driftPhase))
        return "drift phase";
    if (a.controlCountdown != b.controlCountdown)
        return "control countdown";
    if (a.unreadRunFramesLeft != b.unreadRunFramesLeft || a.unreadRunLength != b.unreadRunLength)
        return "unread run";
    if (a.unreadModulatorFrames != b.unreadModulatorFrames)
        return "unread modulator frames";
    if (a.ampEnvelopeHeld != b.ampEnvelopeHeld || !sameBits (a.envelopes[0].level, b.envelopes[0].level) ||
        a.envelopes[0].stage != b.envelopes[0].stage)
        return "amplitude envelope";
    // The lane index of a closed run is read by nothing (the next run starts
    // at 0); a run the steady twin opened from a full frame that knew its
    // place in the sample may have reached one frame further.
    if (a.sourceRender.runFramesLeft != b.sourceRender.runFramesLeft ||
        (a.sourceRender.runFramesLeft > 0 && a.sourceRender.runNextFrame != b.sourceRender.runNextFrame))
        return "source run";
    if (!sameBits (a.frame.sourcePairs, b.frame.sourcePairs) || !sameBits (a.frame.ringPair, b.frame.ringPair))
        return "frame source pairs";
    if (!sameBits (a.frame.sends, b.frame.sends) || a.frame.lastFrame != b.frame.lastFrame)
        return "frame sends and flags";
    if (a.displayStateValid != b.displayStateValid)
        return "display record";
    if (!sameBits (a.noteStartState.lastOutput, b.noteStartState.lastOutput))
        return "last output";
    for (size_t k = 0; k < a.nebulaStates.size(); ++k)
        if (!sameBits (a.nebulaStates[k].grains, b.nebulaStates[k].grains) ||
            a.nebulaStates[k].generatorState != b.nebulaStates[k].generatorState)
            return "grain cloud";
    return nullptr;
}

void expectSameRender (const SteadyRender& steady, const SteadyRender& reference, const char* label, const char* part)
{
    ASSERT_EQ (steady.left.size(), reference.left.size());
    for (size_t n = 0; n < steady.left.size(); ++n)
    {
        ASSERT_TRUE (sameBits (steady.left[n], reference.left[n])) << label << ", " << part << ", left, sample " << n;
        ASSERT_TRUE (sameBits (steady.right[n], reference.right[n]))
            << label << ", " << part << ", right, sample " << n;
        ASSERT_TRUE (sameBits (steady.sends[n], reference.sends[n]))
            << label << ", " << part << ", sends, sample " << n;
    }
}

/** Plays a passage on the twins and expects them to agree (see above). */
void expectLockstep (const SteadyPassage& p)
{
    SteadyRender steady (p, {});
    SteadyRender reference (p, [] (Voice& v) { v.steadyRunsEnabled = false; });
    steady.signedZeroSends = true;
    reference.signedZeroSends = true;

    steady.play (p, 0, p.samples);
    reference.play (p, 0, p.samples);
    expectSameRender (steady, reference, p.label, "passage");
    const char* difference = firstStateDifference (*steady.voice, *reference.voice);
    EXPECT_EQ (difference, nullptr) << p.label << ": " << difference << " differs after the passage";

    // Whatever the passage left sounding plays on in whole blocks.
    steady.play (p, p.samples, p.samples + tailSamples);
    reference.play (p, p.samples, p.samples + tailSamples);
    expectSameRender (steady, reference, p.label, "tail");

    EXPECT_EQ (reference.voice->steadyRunFrames, 0u) << p.label;
    if (p.steadyRuns)
    {
        EXPECT_GT (steady.voice->steadyRunFrames, 0u) << p.label << ": no steady run was rendered";
    }
    else
    {
        EXPECT_EQ (steady.voice->steadyRunFrames, 0u) << p.label;
    }
}

constexpr int velocitySource = 5;
constexpr int ampOutputDbDestination = 644;

void routeVelocityTo (SteadySnapshot& s, int destination, float amount)
{
    for (auto& route : s.synth.routes)
        if (!route.enabled || route.source == 0)
        {
            route = {};
            route.enabled = true;
            route.source = velocitySource;
            route.destination = destination;
            route.amount = amount;
            return;
        }
}

void removeRoutes (SteadySnapshot& s)
{
    for (auto& route : s.synth.routes)
        route.enabled = false;
}

/** Passages that move what a steady run's verdict reads inside source runs. */
const std::vector<SteadyPassage>& verdictPassages()
{
    static const std::vector<SteadyPassage> passages{
        { "a route to the output level removed: the output gain glides inside source runs",
          true,
          [] (SteadySnapshot& s) { routeVelocityTo (s, ampOutputDbDestination, 0.6f); },
          24000,
          voicetest::steadyWholeBlocks,
          0,
          { { 0, steadyNote (48, 1) }, { 10240, voicetest::steadyChange (removeRoutes) } },
          0 },
        { "the motion moving through whole blocks, then standing",
          true,
          [] (SteadySnapshot& s) { s.synth.scene.soundDnaMotion = 0.7f; },
          24000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (55, 1) },
            { 9000, voicetest::steadyChange ([] (SteadySnapshot& s) { s.synth.scene.soundDnaMotion = 0.1f; }) } },
          0 },
        { "a held note through blocks of 1000 at quality 2",
          true,
          [] (SteadySnapshot& s) { voicetest::steadyQuality (s, 2); },
          24000,
          { 1000 },
          0,
          { { 0, steadyNote (41, 1) }, { 15500, steadyRelease() } },
          0 },
    };
    return passages;
}

/** Sources A and B on filters 3 and 4 beside the main filters. */
void feedFilters34 (SteadySnapshot& s)
{
    s.synth.sourceSwitches.sourceEnabled[1] = true;
    s.synth.sourceCore.gain[1] = 0.5f;
    s.synth.voiceExtras.filters34InUse = true;
    s.synth.filterRouting.sourceFilter34Routes = { 1, 2, 0, 0, 0, 0 };
    s.synth.filterRouting.filter34Setups[0].cutoffHz = 2000.0f;
    s.synth.filterRouting.filter34Setups[1].cutoffHz = 1500.0f;
}

/** Passages with sources on filters 3 and 4, their ramps moving after
    changes between blocks, and a nonlinear filter 3 whose drive verdict
    (which re-arms the half-band hold) turns as its mix fades out and in. */
const std::vector<SteadyPassage>& extraFilterPassages()
{
    static const std::vector<SteadyPassage> passages{
        { "sources on filters 3 and 4, their cutoffs, resonance, drive, mix and routing moved between blocks",
          true,
          feedFilters34,
          48000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (48, 1) },
            { 6000,
              voicetest::steadyChange (
                  [] (SteadySnapshot& s)
                  {
                      s.synth.filterRouting.filter34Setups[0].cutoffHz = 600.0f;
                      s.synth.filterRouting.filter34Setups[0].resonance = 0.6f;
                  }) },
            { 14000,
              voicetest::steadyChange (
                  [] (SteadySnapshot& s)
                  {
                      s.synth.filterRouting.filter34Setups[1].drive = 3.0f;
                      s.synth.filterRouting.filter34Setups[1].mix = 0.5f;
                  }) },
            { 22000,
              voicetest::steadyChange (
                  [] (SteadySnapshot& s)
                  {
                      s.synth.filterRouting.filter34Routing = 1;
                      s.synth.filterRouting.sourceFilter34Routes = { 3, 0, 0, 0, 0, 0 };
                  }) },
            { 30000, steadyRelease() },
            { 36000, steadyNote (55, 2) } },
          0 },
        { "a source on filter 3 of a nonlinear model at quality 2, its mix faded out and in",
          true,
          [] (SteadySnapshot& s)
          {
              feedFilters34 (s);
              s.synth.filterRouting.filter34Setups[0].modelCode = 4;
              voicetest::steadyQuality (s, 2);
          },
          40000,
          voicetest::steadyWholeBlocks,
          0,
          { { 0, steadyNote (50, 1) },
            { 10000,
              voicetest::steadyChange ([] (SteadySnapshot& s)
                                       { s.synth.filterRouting.filter34Setups[0].mix = 0.0f; }) },
            { 25000,
              voicetest::steadyChange ([] (SteadySnapshot& s)
                                       { s.synth.filterRouting.filter34Setups[0].mix = 1.0f; }) } },
          0 },
    };
    return passages;
}

/** MSEG 1 looping over 500 ms on filter 1's cutoff; ENV 2 and 3 restarted
    by the cycles of LFO 1 and MSEG 1 (with gates), ENV 4 by OSC A's, ENV 1..4
    synced to the tempo. */
void msegOnTheCutoffBesideTriggers (SteadySnapshot& s)
{
    auto& contours = s.synth.contours;
    contours.triggerSource[0] = 1;
    contours.cycleGate[0] = 0.25f;
    contours.triggerSource[1] = 5;
    contours.cycleGate[1] = 0.5f;
    contours.grainTrigger[2] = 1;
    contours.envelopeSync = { true, true, true, true };
    s.synth.lfoBlock.lfos[0].rateHz = 3.0f;
    auto& mseg = s.synth.msegs[0];
    mseg.mode = 1;
    mseg.durationSeconds = 0.5f;
    for (auto& route : s.synth.routes)
        if (!route.enabled || route.source == 0)
        {
            route = {};
            route.enabled = true;
            route.source = velmor::modSourceMseg1;
            route.destination = 3; // Filter1 Cutoff
            route.amount = 0.5f;
            return;
        }
}

/** Long passages whose steady runs cross control updates, or must stop at
    them: the updates repeat and move nothing, or run in full (a route), or
    sample a moving drift (motion above 0). */
const std::vector<SteadyPassage>& crossingPassages()
{
    static const std::vector<SteadyPassage> passages{
        { "default sound held for two seconds over whole blocks, then released inside a block",
          true,
          {},
          96000,
          voicetest::steadyWholeBlocks,
          0,
          { { 0, steadyNote (48, 1) }, { 90007, steadyRelease() } },
          0 },
        { "default sound held at quality 2 (4x) over odd blocks",
          true,
          [] (SteadySnapshot& s) { voicetest::steadyQuality (s, 2); },
          48000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (53, 1) } },
          0 },
        { "a velocity route to the output level: every update runs in full, no run is steady",
          true,
          [] (SteadySnapshot& s) { routeVelocityTo (s, ampOutputDbDestination, 0.3f); },
          48000,
          voicetest::steadyWholeBlocks,
          0,
          { { 0, steadyNote (48, 1) } },
          0,
          false },
        { "the motion standing above 0: every update samples a moving drift",
          true,
          [] (SteadySnapshot& s) { s.synth.scene.soundDnaMotion = 0.5f; },
          48000,
          voicetest::steadyWholeBlocks,
          0,
          { { 0, steadyNote (48, 1) } },
          0 },
        { "parameter changes between blocks of a long held note, then the motion back to 0",
          true,
          {},
          81920,
          voicetest::steadyWholeBlocks,
          0,
          { { 0, steadyNote (48, 1) },
            { 20480,
              voicetest::steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.filter1.cutoffHz = 1200.0f; }) },
            { 30720, voicetest::steadyChange ([] (SteadySnapshot& s) { s.synth.scene.soundDnaMotion = 0.4f; }) },
            { 51200, voicetest::steadyChange ([] (SteadySnapshot& s) { s.synth.scene.soundDnaMotion = 0.0f; }) },
            { 61440, voicetest::steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.ampOutputDb = -3.0f; }) } },
          0 },
        { "the stereo one-source sound with the sub held long, a retrigger inside a block",
          false,
          voicetest::steadyStereoSub,
          60000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (43, 1) }, { 40001, steadyNote (47, 2) } },
          0 },
        { "the default sound with MSEG 1 looping on filter 1's cutoff beside cycle, grain and synced envelopes",
          true,
          msegOnTheCutoffBesideTriggers,
          72000,
          voicetest::steadyOddBlocks,
          5,
          { { 0, steadyNote (48, 1) }, { 40000, steadyNote (53, 2, 48.0, 0.05f) }, { 60011, steadyRelease() } },
          0 },
    };
    return passages;
}

/** Passages whose steady runs step a moving ENV 1: attacks, holds and
    delays, decays and releases of every curve law, restarts of a sounding
    note (the de-click offset decays through the chunks), the sub heard, the
    output gain scaled and a panned source, over whole and odd blocks. */
const std::vector<SteadyPassage>& movingPassages()
{
    static const std::vector<SteadyPassage> passages{
        { "attacks, decays and releases of the default sound, restarted while sounding",
          true,
          {},
          60000,
          voicetest::steadyWholeBlocks,
          0,
          { { 0, steadyNote (48, 1) },
            { 4003, steadyNote (55, 2) },
            { 20000, steadyRelease() },
            { 24100, steadyNote (43, 3) },
            { 30000, steadyRelease() },
            { 50000, steadyNote (60, 4) } },
          0 },
        { "curved stages over odd blocks, released in the decay, restarted in the release",
          true,
          [] (SteadySnapshot& s)
          {
              auto& amp = s.synth.noteHandling.ampEnvelope;
              amp.attackSeconds = 0.03f;
              amp.decaySeconds = 0.2f;
              amp.attackCurve = 0.6f;
              amp.decayCurve = -0.4f;
              amp.releaseCurve = 0.8f;
          },
          40000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (50, 1) },
            { 4000, steadyRelease() },
            { 9000, steadyNote (57, 2) },
            { 30000, steadyRelease() },
            { 31500, steadyNote (45, 3) } },
          0 },
        { "the exponential curve law with a delay and a hold, publishing",
          true,
          [] (SteadySnapshot& s)
          {
              auto& amp = s.synth.noteHandling.ampEnvelope;
              amp.tail.delaySeconds = 0.012f;
              amp.holdSeconds = 0.02f;
              amp.attackCurve = -0.7f;
              amp.releaseCurve = -0.5f;
              s.synth.pitchReference.envelopeCurveLaw = true;
          },
          30000,
          voicetest::steadyOddBlocks,
          7,
          { { 0, steadyNote (52, 1) }, { 15000, steadyRelease() }, { 22000, steadyNote (64, 2) } },
          0 },
        { "the output gain raised and a long release through whole blocks at quality 2",
          true,
          [] (SteadySnapshot& s)
          {
              s.synth.filterPair.ampOutputDb = 4.5f;
              s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.6f;
              voicetest::steadyQuality (s, 2);
          },
          48000,
          voicetest::steadyWholeBlocks,
          0,
          { { 0, steadyNote (48, 1) }, { 6000, steadyRelease() }, { 20000, steadyNote (53, 2) } },
          0 },
        { "the stereo one-source sound with the sub heard, restarted in its attack and release",
          false,
          voicetest::steadyStereoSub,
          40000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (40, 1) },
            { 300, steadyNote (44, 2) },
            { 12000, steadyRelease() },
            { 14000, steadyNote (47, 3) },
            { 30000, steadyRelease() } },
          0 },
    };
    return passages;
}

/** The grain cloud over every source of the default sound at a quality mode. */
void cloudOverEverySource (SteadySnapshot& s, int mode, float amount)
{
    voicetest::steadyQuality (s, mode);
    s.synth.voiceExtras.nebula.amount = amount;
    for (auto& enabled : s.synth.sourceSwitches.sourceEnabled)
        enabled = true;
    s.synth.sourceCore.gain = { 0.8f, 0.6f, 0.5f, 0.4f };
}

/** Held notes with the grain cloud standing, at the three quality modes, through odd blocks. */
const std::vector<SteadyPassage>& cloudPassages()
{
    static const std::vector<SteadyPassage> passages{
        { "the grain cloud over every source at quality 0, restarted and released",
          true,
          [] (SteadySnapshot& s) { cloudOverEverySource (s, 0, 1.0f); },
          30000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (48, 1) }, { 14000, steadyNote (53, 2) }, { 25000, steadyRelease() } },
          0 },
        { "the grain cloud over every source at quality 1, publishing",
          true,
          [] (SteadySnapshot& s) { cloudOverEverySource (s, 1, 0.75f); },
          24000,
          voicetest::steadyOddBlocks,
          5,
          { { 0, steadyNote (57, 1) }, { 20000, steadyRelease() } },
          0 },
        { "the grain cloud over every source at quality 2",
          true,
          [] (SteadySnapshot& s) { cloudOverEverySource (s, 2, 1.0f); },
          20000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (41, 1) }, { 16000, steadyRelease() } },
          0 },
        { "the grain cloud on the one-source sound with the sub heard",
          false,
          [] (SteadySnapshot& s)
          {
              voicetest::steadyStereoSub (s);
              s.synth.voiceExtras.nebula.amount = 1.0f;
          },
          20000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (45, 1) }, { 15000, steadyRelease() } },
          0 },
    };
    return passages;
}

TEST (SteadyRunLockstepCloud, HeldNotesWithTheCloudRenderAsEveryFrameThroughRenderFrame)
{
    for (const auto& p : cloudPassages())
        expectLockstep (p);
}

TEST (SteadyRunLockstepCoverage, AHeldNoteWithTheCloudRendersMostFrameOutputsInChunks)
{
    // Past the 15 ms fade-in the cloud amount stands, and the frame outputs
    // of the steady runs go by the chunk path with the clouds blended first
    // (a heard sub keeps each frame's output apart, so its passage is left out).
    for (const auto& passage : cloudPassages())
    {
        if (!passage.defaultSound)
            continue;
        auto p = passage;
        p.steps.resize (1);
        SteadyRender steady (p, {});
        steady.play (p, 0, p.samples);
        const auto frames =
            static_cast<uint64_t> (p.samples) * static_cast<uint64_t> (steady.voice->oversamplingFactor);
        EXPECT_TRUE (steady.voice->nebulaStates[0].initialised) << p.label << ": no cloud was rendered";
        EXPECT_GT (steady.voice->steadyFrameOutputFrames, static_cast<int64_t> (frames / 2))
            << p.label << ": of " << frames << " frames";
    }
}

class SteadyRunLockstep : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SteadyRunLockstep, SteadyRunsRenderAsEveryFrameThroughRenderFrame)
{
    expectLockstep (steadyPassages()[GetParam()]);
}

TEST (SteadyRunLockstepVerdicts, RunsThatMeetMovingInputsRenderAsEveryFrameThroughRenderFrame)
{
    for (const auto& p : verdictPassages())
        expectLockstep (p);
}

TEST (SteadyRunLockstepExtraFilters, SourcesOnFilters3And4RenderAsEveryFrameThroughRenderFrame)
{
    for (const auto& p : extraFilterPassages())
        expectLockstep (p);
}

TEST (SteadyRunLockstepCoverage, AHeldNoteWithSourcesOnFilters3And4RendersMostFramesInSteadyRuns)
{
    // Filters 3 and 4 of the clean model drive nothing nonlinear: the
    // samples stay settled, and the frame outputs run in chunks.
    auto p = extraFilterPassages()[0];
    p.steps.resize (1);
    p.samples = 24000;
    SteadyRender steady (p, {});
    steady.play (p, 0, p.samples);
    const auto frames = static_cast<uint64_t> (p.samples) * static_cast<uint64_t> (steady.voice->oversamplingFactor);
    EXPECT_GT (steady.voice->steadyRunFrames, frames * 3 / 4) << "of " << frames << " frames";
    EXPECT_GT (steady.voice->steadyFrameOutputFrames, static_cast<int64_t> (frames / 2))
        << "of " << frames << " frames";
}

TEST (SteadyRunLockstepCoverage, AHeldNoteOfTheDefaultSoundRendersMostFramesInSteadyRuns)
{
    // Held over whole blocks, the frames outside steady runs are those at
    // the source runs' and the unread runs' ends and the publishing frames.
    const auto& p = steadyPassages()[0];
    SteadyRender steady (p, {});
    steady.play (p, 0, p.samples);
    const auto frames = static_cast<uint64_t> (p.samples) * static_cast<uint64_t> (steady.voice->oversamplingFactor);
    EXPECT_GT (steady.voice->steadyRunFrames, frames * 3 / 4) << "of " << frames << " frames";
}

/** Source A of the default sound on a modelled engine (7 and above): the
    output is brought down through the half-band path, which such an engine
    holds on by re-arming its hold every sample. */
void sourceAOn (SteadySnapshot& s, int engine)
{
    s.synth.sources[0].model = engine;
}

const std::vector<SteadyPassage>& halfbandPassages()
{
    constexpr int reed = 7;
    constexpr int crosswind = 9;
    constexpr int prism = 11;
    constexpr int lumen = 12;
    constexpr int overtone = 13;
    static const std::vector<SteadyPassage> passages{
        { "Reed held over whole blocks, then released inside a block",
          true,
          [] (SteadySnapshot& s) { sourceAOn (s, reed); },
          48000,
          voicetest::steadyWholeBlocks,
          0,
          { { 0, steadyNote (48, 1) }, { 40007, steadyRelease() } },
          0 },
        { "Prism held at quality 2 (4x) over odd blocks",
          true,
          [] (SteadySnapshot& s)
          {
              sourceAOn (s, prism);
              voicetest::steadyQuality (s, 2);
          },
          24000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (53, 1) } },
          0 },
        { "Lumen held, then source A back on the wavetable: the hold runs out inside runs",
          true,
          [] (SteadySnapshot& s) { sourceAOn (s, lumen); },
          24000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (45, 1) },
            { 12000, voicetest::steadyChange ([] (SteadySnapshot& s) { sourceAOn (s, 0); }) } },
          0 },
        { "Lumen held, then the wavetable, then Lumen again inside a settled run on the pick path",
          true,
          [] (SteadySnapshot& s) { sourceAOn (s, lumen); },
          48000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (45, 1) },
            { 12000, voicetest::steadyChange ([] (SteadySnapshot& s) { sourceAOn (s, 0); }) },
            { 30000, voicetest::steadyChange ([] (SteadySnapshot& s) { sourceAOn (s, lumen); }) } },
          0 },
        { "the Overtone designer panning its odd partials, held over odd blocks, released inside a block",
          true,
          [] (SteadySnapshot& s)
          {
              constexpr size_t oddPan = 29;
              const auto controls = velmor::SourceModelSettings::defaults().tail.partialStructureControls;
              std::copy (controls.begin(), controls.end(), s.synth.sources[0].partialStructureValues.begin());
              sourceAOn (s, overtone);
              s.synth.sources[0].partialStructure = true;
              s.synth.sources[0].partialStructureValues[oddPan] = -1.0f;
          },
          24000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (50, 1) }, { 20011, steadyRelease() } },
          0 },
        { "Lumen Modal held at quality 2 (4x) over whole blocks",
          true,
          [] (SteadySnapshot& s)
          {
              sourceAOn (s, overtone);
              s.synth.sources[0].spectralCore = 2;
              s.synth.sources[0].lumenModal = true;
              s.synth.sources[0].modelValues = { 0.75f / 7.75f, 0.1f, 0.6f }; // a few long-ringing partials
              voicetest::steadyQuality (s, 2);
          },
          12000,
          voicetest::steadyWholeBlocks,
          0,
          { { 0, steadyNote (47, 1) } },
          0 },
        { "Crosswind held with publishing blocks",
          true,
          [] (SteadySnapshot& s) { sourceAOn (s, crosswind); },
          24000,
          voicetest::steadyWholeBlocks,
          3,
          { { 0, steadyNote (60, 1) } },
          0 },
    };
    return passages;
}

TEST (SteadyRunLockstepHalfband, ModelledEnginesOnTheHalfbandPathRenderAsEveryFrameThroughRenderFrame)
{
    for (const auto& p : halfbandPassages())
        expectLockstep (p);
}

TEST (SteadyRunLockstepCoverage, AHeldModelledEngineRendersMostFramesInSteadyRuns)
{
    // Reed, and the Overtone designer with its side signal.
    for (const size_t k : { size_t{ 0 }, size_t{ 4 } })
    {
        const auto& p = halfbandPassages()[k];
        SteadyRender steady (p, {});
        const int held = std::min (36000, p.samples - 4000);
        steady.play (p, 0, held);
        const auto frames = static_cast<uint64_t> (held) * static_cast<uint64_t> (steady.voice->oversamplingFactor);
        EXPECT_GT (steady.voice->steadyRunFrames, frames / 2) << p.label << ": of " << frames << " frames";
    }
}

/** Filter 1 on a solved circuit (model 4, or 7 and above), which holds the
    half-band path on by re-arming its hold every sample while it is driven
    and heard. */
void filter1On (SteadySnapshot& s, int model)
{
    s.synth.filterPair.filter1.model = model;
}

const std::vector<SteadyPassage>& circuitPassages()
{
    constexpr int stateVariable = 4;
    constexpr int palisade = 7;
    constexpr int cinder = 9;
    constexpr int prism = 11;
    constexpr int bypass = 3;
    static const std::vector<SteadyPassage> passages{
        { "filter 1 on Palisade held over odd blocks, released inside a block",
          true,
          [] (SteadySnapshot& s) { filter1On (s, palisade); },
          36000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (45, 1) }, { 30011, steadyRelease() } },
          0 },
        { "filter 1 on Palisade held, bypassed, then on its low-pass again",
          true,
          [] (SteadySnapshot& s) { filter1On (s, palisade); },
          36000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (50, 1) },
            { 9000, voicetest::steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.filter1.mode = bypass; }) },
            { 24000, voicetest::steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.filter1.mode = 0; }) } },
          0 },
        { "filter 1 on Cinder held at quality 2 (4x), its mix taken to 0 and back",
          true,
          [] (SteadySnapshot& s)
          {
              filter1On (s, cinder);
              voicetest::steadyQuality (s, 2);
          },
          24000,
          voicetest::steadyWholeBlocks,
          0,
          { { 0, steadyNote (52, 1) },
            { 6000, voicetest::steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.filter1.mix = 0.0f; }) },
            { 16000, voicetest::steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.filter1.mix = 1.0f; }) } },
          0 },
        { "filter 1 on State Variable and filter 2 on Prism held with publishing blocks",
          true,
          [] (SteadySnapshot& s)
          {
              filter1On (s, stateVariable);
              s.synth.filterPair.filter2.model = prism;
          },
          24000,
          voicetest::steadyWholeBlocks,
          3,
          { { 0, steadyNote (57, 1) } },
          0 },
        // At quality 0 (1x) every frame is an output sample and the runs
        // follow no decimation hold.
        { "filter 1 on Palisade at quality 0 held over odd blocks, bypassed and back, released inside a block",
          true,
          [] (SteadySnapshot& s)
          {
              filter1On (s, palisade);
              voicetest::steadyQuality (s, 0);
          },
          30000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (45, 1) },
            { 8000, voicetest::steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.filter1.mode = bypass; }) },
            { 16000, voicetest::steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.filter1.mode = 0; }) },
            { 26011, steadyRelease() } },
          0 },
        { "filter 1 on State Variable and filter 2 on Prism at quality 0, with publishing blocks",
          true,
          [] (SteadySnapshot& s)
          {
              filter1On (s, stateVariable);
              s.synth.filterPair.filter2.model = prism;
              voicetest::steadyQuality (s, 0);
          },
          20000,
          voicetest::steadyOddBlocks,
          2,
          { { 0, steadyNote (57, 1) } },
          0 },
        { "filter 1 on Cinder, quality 0 to 2 and back mid-note",
          true,
          [] (SteadySnapshot& s)
          {
              filter1On (s, cinder);
              voicetest::steadyQuality (s, 0);
          },
          24000,
          voicetest::steadyWholeBlocks,
          0,
          { { 0, steadyNote (52, 1) },
            { 8192, voicetest::steadyChange ([] (SteadySnapshot& s) { voicetest::steadyQuality (s, 2); }) },
            { 16384, voicetest::steadyChange ([] (SteadySnapshot& s) { voicetest::steadyQuality (s, 0); }) } },
          0 },
    };
    return passages;
}

TEST (SteadyRunLockstepCircuits, SolvedCircuitsRenderAsEveryFrameThroughRenderFrame)
{
    for (const auto& p : circuitPassages())
        expectLockstep (p);
}

TEST (SteadyRunLockstepCoverage, AHeldNoteThroughASolvedCircuitRendersMostFramesInSteadyRuns)
{
    // The circuit re-arms the half-band hold every sample; before the runs
    // took that path, every frame of such a note was rendered in full.
    const auto& p = circuitPassages()[0];
    SteadyRender steady (p, {});
    constexpr int held = 24000;
    steady.play (p, 0, held);
    const auto frames = static_cast<uint64_t> (held) * static_cast<uint64_t> (steady.voice->oversamplingFactor);
    EXPECT_GT (steady.voice->steadyRunFrames, frames / 2) << "of " << frames << " frames";
}

TEST (SteadyRunLockstepCoverage, AHeldNoteThroughASolvedCircuitAtQuality0RendersMostFramesInSteadyRuns)
{
    // At 1x every frame used to be rendered in full, the twin channels
    // following each other sample by sample.
    const auto& p = circuitPassages()[4];
    SteadyRender steady (p, {});
    constexpr int held = 7000;
    steady.play (p, 0, held);
    ASSERT_EQ (steady.voice->oversamplingFactor, 1);
    EXPECT_GT (steady.voice->steadyRunFrames, static_cast<uint64_t> (held / 2)) << "of " << held << " frames";
}

TEST (SteadyRunLockstepCircuits, SteadyRunsThroughASolvedCircuitAllocateNothing)
{
    // A held Palisade note at the default 2x and at quality 0 (1x), up to
    // the first change of its passage.
    for (const auto& [passage, held] : { std::pair{ size_t{ 0 }, 24000 }, std::pair{ size_t{ 4 }, 7000 } })
    {
        const auto& p = circuitPassages()[passage];
        SteadyRender steady (p, {});
        steady.left.reserve (static_cast<size_t> (held));
        steady.right.reserve (static_cast<size_t> (held));
        steady.sends.reserve (static_cast<size_t> (held));
        steady.play (p, 0, 2000);
        const auto before = steady.voice->steadyRunFrames;
        velmor::test::ScopedAllocationCounter counter;
        steady.play (p, 2000, held);
        EXPECT_EQ (counter.allocations(), 0u) << p.label;
        EXPECT_GT (steady.voice->steadyRunFrames, before) << p.label << ": the held note should render steady runs";
    }
}

/** The source graph's sends and routing moved by parameter application between blocks. */
SteadyEdit graphSendsMoved()
{
    return voicetest::steadyChange (
        [] (SteadySnapshot& s)
        {
            auto& nodes = s.synth.voiceExtras.audioGraphNodes;
            nodes[0].sends = { 0.4f, 0.1f };
            nodes[voicetest::graphFilter2Node].sends = { 0.0f, 0.3f };
            s.synth.audioGraph.voiceSend = 0.2f;
        });
}

SteadyEdit graphRoutingMoved()
{
    return voicetest::steadyChange (
        [] (SteadySnapshot& s)
        {
            s.synth.audioGraph.seriesToParallel = 0.8f;
            s.synth.voiceExtras.audioGraphNodes[voicetest::graphFilter2Node].destination = voicetest::graphBus2;
            s.synth.filterPair.filter1.cutoffHz = 1200.0f;
        });
}

/** Notes through the source graph: its sends and routing moved between
    blocks, releases, notes started while the voice still sounds (the send
    de-click), at each quality, with the noise and an excitation stage
    heard, and the graph switched on while a note plays. */
const std::vector<SteadyPassage>& graphPassages()
{
    using voicetest::sourceGraphThroughFilters;
    static const std::vector<SteadyPassage> passages{
        { "the source graph through the filters: sends and routing moved, a release, new notes",
          true,
          sourceGraphThroughFilters,
          40000,
          voicetest::steadyOddBlocks,
          5,
          { { 0, steadyNote (48, 1) },
            { 8000, graphSendsMoved() },
            { 14000, graphRoutingMoved() },
            { 20000, steadyRelease() },
            { 23000, steadyNote (55, 2) },
            { 31000, steadyRelease() },
            { 36000, steadyNote (43, 3) } },
          0 },
        { "the source graph at quality 0",
          true,
          [] (SteadySnapshot& s)
          {
              sourceGraphThroughFilters (s);
              voicetest::steadyQuality (s, 0);
          },
          30000,
          voicetest::steadyWholeBlocks,
          3,
          { { 0, steadyNote (50, 1) },
            { 7000, graphSendsMoved() },
            { 15000, steadyNote (57, 2) },
            { 24000, steadyRelease() } },
          0 },
        { "the source graph at quality 2 over odd blocks",
          true,
          [] (SteadySnapshot& s)
          {
              sourceGraphThroughFilters (s);
              voicetest::steadyQuality (s, 2);
          },
          30000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (45, 1) },
            { 9000, graphRoutingMoved() },
            { 18000, steadyRelease() },
            { 22000, steadyNote (52, 2) } },
          0 },
        { "the source graph by every route with pink noise and a struck bar, retriggered",
          true,
          [] (SteadySnapshot& s)
          {
              voicetest::sourceGraphEveryRoute (s);
              s.synth.sourceSwitches.noiseEnabled = true;
              s.synth.subNoise.noiseType = 1;
              s.synth.subNoise.noiseGain = 0.4f;
              auto& stage = s.synth.voiceExtras.excitation[0];
              stage.enabled = true;
              stage.controls[velmor::ExcitationStage::mode] = 2.0f;
              stage.controls[velmor::ExcitationStage::route] = 1.0f;
          },
          30000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (48, 1) },
            { 10000, steadyNote (53, 2) },
            { 17000, graphSendsMoved() },
            { 24000, steadyRelease() } },
          0 },
        { "the source graph switched on while a note plays",
          true,
          {},
          24000,
          voicetest::steadyWholeBlocks,
          0,
          { { 0, steadyNote (48, 1) },
            { 6400, voicetest::steadyChange (sourceGraphThroughFilters) },
            { 18000, steadyRelease() } },
          0 },
    };
    return passages;
}

TEST (SteadyRunLockstepSourceGraph, GraphRoutingRendersAsEveryFrameThroughRenderFrame)
{
    for (const auto& p : graphPassages())
        expectLockstep (p);
}

TEST (SteadyRunLockstepCoverage, AHeldNoteThroughTheSourceGraphRendersMostFramesInSteadyChunks)
{
    // At the default 2x and at quality 0 (1x): the frames outside steady
    // runs are those at the source runs' and the unread runs' ends.
    for (const size_t passage : { size_t{ 0 }, size_t{ 1 } })
    {
        auto p = graphPassages()[passage];
        p.steps.resize (1);
        p.samples = 7000;
        SteadyRender steady (p, {});
        steady.play (p, 0, p.samples);
        const auto frames =
            static_cast<uint64_t> (p.samples) * static_cast<uint64_t> (steady.voice->oversamplingFactor);
        EXPECT_GT (steady.voice->steadyRunFrames, frames * 3 / 4) << p.label << ", of " << frames << " frames";
        EXPECT_GT (steady.voice->steadyFrameOutputFrames, static_cast<int64_t> (frames / 2))
            << p.label << ", of " << frames << " frames";
    }
}

TEST (SteadyRunLockstepSourceGraph, SteadyRunsThroughTheSourceGraphAllocateNothing)
{
    const auto& p = graphPassages()[0];
    constexpr int held = 7000;
    SteadyRender steady (p, {});
    steady.left.reserve (static_cast<size_t> (held));
    steady.right.reserve (static_cast<size_t> (held));
    steady.sends.reserve (static_cast<size_t> (held));
    steady.play (p, 0, 2000);
    const auto before = steady.voice->steadyRunFrames;
    velmor::test::ScopedAllocationCounter counter;
    steady.play (p, 2000, held);
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_GT (steady.voice->steadyRunFrames, before) << "the held note should render steady runs";
}

TEST (SteadyRunLockstepCrossing, RunsAcrossControlUpdatesRenderAsEveryFrameThroughRenderFrame)
{
    for (const auto& p : crossingPassages())
        expectLockstep (p);
}

TEST (SteadyRunLockstepCoverage, AHeldNoteOfTheDefaultSoundCrossesItsControlUpdatesInSteadyRuns)
{
    // Once the note sustains, runs stopping short of every control update
    // (one frame in the control block at least) would leave more than 3 % of
    // the frames out.
    constexpr int sustainFrom = 24000;
    constexpr int sustainTo = 88000;
    const auto& p = crossingPassages()[0];
    SteadyRender steady (p, {});
    steady.play (p, 0, sustainFrom);
    const auto before = steady.voice->steadyRunFrames;
    steady.play (p, sustainFrom, sustainTo);
    const auto frames =
        static_cast<uint64_t> (sustainTo - sustainFrom) * static_cast<uint64_t> (steady.voice->oversamplingFactor);
    EXPECT_GT (steady.voice->steadyRunFrames - before, frames * 97 / 100) << "of " << frames << " frames";
}

TEST (SteadyRunLockstepCoverage, UpdatesThatMoveTheDriftKeepRunsShortOfThem)
{
    // With the motion above 0 each update samples a new drift: the runs stop
    // short of it, so at least one frame in each control block is full.
    const auto& p = crossingPassages()[3];
    SteadyRender steady (p, {});
    steady.play (p, 0, p.samples);
    const auto frames = static_cast<uint64_t> (p.samples) * static_cast<uint64_t> (steady.voice->oversamplingFactor);
    const auto controlBlock = static_cast<uint64_t> (steady.voice->controlBlock);
    EXPECT_GT (steady.voice->steadyRunFrames, 0u);
    EXPECT_LE (steady.voice->steadyRunFrames, frames - frames / controlBlock);
}

class MovingEnvelopeRunLockstep : public ::testing::TestWithParam<size_t>
{
};

TEST_P (MovingEnvelopeRunLockstep, RunsThatStepAMovingEnvelopeRenderAsEveryFrameThroughRenderFrame)
{
    const auto& p = movingPassages()[GetParam()];
    expectLockstep (p);

    // Chunks cut short inside the runs start at later frames of a run's levels.
    SteadyRender cut (p, [] (Voice& v) { v.steadyChunkFramesLimit = 5; });
    SteadyRender reference (p, [] (Voice& v) { v.steadyRunsEnabled = false; });
    cut.play (p, 0, p.samples);
    reference.play (p, 0, p.samples);
    expectSameRender (cut, reference, p.label, "chunks of 5 frames");

    // Guards the guard: the passage's attacks, decays and releases went through steady runs.
    SteadyRender steady (p, {});
    steady.play (p, 0, p.samples);
    EXPECT_GT (steady.voice->movingAmpRunFrames, steady.voice->steadyRunFrames / 8) << p.label;
}

TEST (MovingEnvelopeRunCoverage, RestartsOfASoundingNoteDecayTheirOffsetInSteadyChunks)
{
    for (size_t k : { size_t{ 0 }, size_t{ 1 } })
    {
        const auto& p = movingPassages()[k];
        SteadyRender steady (p, {});
        steady.play (p, 0, p.samples);
        EXPECT_GT (steady.voice->declickChunkFrames, 100u) << p.label;
    }
}

TEST (MovingEnvelopeRunCoverage, ReleasesEndingInsideRunsLeaveTheUnheardSubAsFrameByFrame)
{
    // The unheard sub advances ahead over the frames the release provably
    // sounds, never past the frame that ends the note: once the voice is
    // idle, both twins' sub units stand where the frame loop left them.
    const std::vector<SteadyPassage> passages{
        steadyPassages()[3],
        { "the default release ending inside a block",
          true,
          {},
          40000,
          voicetest::steadyOddBlocks,
          0,
          { { 0, steadyNote (48, 1) }, { 9000, steadyRelease() } },
          0 },
    };
    for (const auto& p : passages)
    {
        SteadyRender steady (p, {});
        SteadyRender reference (p, [] (Voice& v) { v.steadyRunsEnabled = false; });
        steady.play (p, 0, p.samples);
        reference.play (p, 0, p.samples);
        ASSERT_FALSE (steady.voice->isActive()) << p.label;
        const auto& a = steady.voice->subUnit;
        const auto& b = reference.voice->subUnit;
        EXPECT_TRUE (sameBits (a.phase, b.phase)) << p.label;
        EXPECT_TRUE (sameBits (a.driftPhases, b.driftPhases)) << p.label;
        EXPECT_EQ (steady.voice->outputState.subRun.aheadFrames, 0) << p.label;
        EXPECT_GT (steady.voice->movingAmpRunFrames, 0u) << p.label;
    }
}

TEST (MovingEnvelopeRunCoverage, TheDefaultSoundRendersItsAttackDecayAndReleaseInSteadyRuns)
{
    // Of the first note's 10 ms attack, 150 ms decay and, released after
    // 0.4 s, its 250 ms release, the frames outside steady runs are those at
    // the stages' and the runs' ends.
    const SteadyPassage p{ "one note of the default sound",
                           true,
                           {},
                           40000,
                           voicetest::steadyWholeBlocks,
                           0,
                           { { 0, steadyNote (48, 1) }, { 19200, steadyRelease() } },
                           0 };
    SteadyRender steady (p, {});
    steady.play (p, 0, p.samples);
    const auto movingFrames = static_cast<uint64_t> ((0.010 + 0.150 + 0.250) * SteadyRender::engineRate) *
                              static_cast<uint64_t> (steady.voice->oversamplingFactor);
    EXPECT_GT (steady.voice->movingAmpRunFrames, movingFrames * 3 / 4) << "of " << movingFrames << " frames";
    EXPECT_FALSE (steady.voice->isActive());
}

INSTANTIATE_TEST_SUITE_P (Passages, SteadyRunLockstep, ::testing::Range<size_t> (0, steadyPassages().size()));
INSTANTIATE_TEST_SUITE_P (Passages, MovingEnvelopeRunLockstep, ::testing::Range<size_t> (0, movingPassages().size()));

} // namespace
