/*
 * Plays pairs of identically set-up voices in step and requires their output runs to agree bit for
 * bit, with one twin held to the per-frame loop by frameOutputRunReference. The main test crosses
 * a table of voice states with a table of chunk lengths; playInLockstep compares samples, slots,
 * sends and state after each step, and the test then checks how many frames the chunk path took.
 * The edge-value tests let openLongRun bring both twins to an open run, write the same special
 * values into both, and compare one call over the whole run in expectTheSameRun. Edits must reach
 * both twins in the same order, since any difference in input would look like a difference between
 * the paths.
 */
#include "engine/voice/Voice.h"

#include "DefaultSoundSnapshot.h"
#include "FrameOutputRunPassage.h"
#include "HorizonPassage.h"
#include "SourceGraphPassage.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using velmor::ExcitationStage;
using velmor::Voice;
using voicetest::applyChange;
using voicetest::defaultSoundSnapshot;
using voicetest::FrameOutputRunCase;
using voicetest::FrameOutputRunVoice;
using voicetest::HorizonBlock;
using voicetest::releaseNote;
using voicetest::Snapshot;
using voicetest::startNote;
using SnapshotEdit = std::function<void (Snapshot&)>;

/** The frame-output run renders a steady chunk stage by stage, its verdicts
    checked once per chunk. Twin voices play the same passage; after each
    sample that leaves frames waiting in the open source run, both take the
    next chunk through renderFrameOutputRun, one by its chunk path and one by
    the reference loop of per-frame calls. Every chunk's slots, every output
    sample and the state the chunk leaves must agree bit for bit, for every
    voice state of the table and every chunk length; the main cases must have
    taken most of their chunk frames by the chunk path. */

struct LockstepCase
{
    // Names the case in messages and in the printed table, but also steers a check: a label that
    // contains "grain cloud" makes the main test require that the reference's cloud for source A
    // was initialised.
    const char* label;
    SnapshotEdit setup;
    // Played in order, and a block's before, where set, runs on both twins ahead of the block's
    // first sample. The edge-state table leaves this empty because its test plays
    // heldUntilALongRun instead.
    std::vector<HorizonBlock> blocks;
    double minimumSteadyShare; ///< of the chunk frames, by the chunk path (0: any); below 0: none
    // Called once for each twin, so it may depend only on the voice and the chunk number it is
    // given. A callback that counted its own calls would edit the twins differently.
    std::function<void (Voice&, int)> beforeChunk = {}; ///< done to both twins before each chunk
    // The source graph needs this to take the chunk path: the row whose caller takes no sends
    // expects no steady frames, while the same set-up with sends must take most of them.
    bool takesSends = false; ///< the chunks hand each frame's sends to slots (the source graph)
};

/** The chunk lengths of the table: always 1, always 2 (or what is left), the whole run, or in turn. */
struct ChunkPolicy
{
    const char* label;
    // The second argument is the number of frames left in the open run, and the result is the
    // length asked for. Both twins get the same function, so their chunks start and end on the
    // same frames.
    std::function<int (int, int)> frames;
};

const std::vector<ChunkPolicy>& chunkPolicies()
{
    // The "two frames" policy answers 2 even with a single frame left, so it counts on the caller
    // to cut the length to what the run still holds.
    static const std::vector<ChunkPolicy> policies{
        { "one frame", [] (int, int) { return 1; } },
        { "two frames", [] (int, int) { return 2; } },
        { "the whole run", [] (int, int left) { return left; } },
        { "1, 2, all, 3, all but one in turn", voicetest::chunkFrames },
    };
    return policies;
}

// Compares the bytes and not the values. With == a +0 would pass for a -0, and a NaN would differ
// even from itself; here the first pair differs and a NaN matches a NaN of the same bits. Padding
// bytes in T would be compared too, so a type with padding needs its members compared one by one.
template <typename T>
bool sameBits (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** The first state the chunk leaves that differs between the twins, or null. */
const char* stateDifference (const Voice& a, const Voice& b)
{
    // The order of the checks decides only which name gets reported, since any one difference
    // fails the case. The run's indices come first because twins at different frames would differ
    // in much of the rest as a consequence.
    if (a.sourceRender.runNextFrame != b.sourceRender.runNextFrame ||
        a.sourceRender.runFramesLeft != b.sourceRender.runFramesLeft)
        return "the source run's indices";
    if (!sameBits (a.frame.sourcePairs, b.frame.sourcePairs))
        return "the frame's source pairs";
    if (!sameBits (a.frame.ringPair, b.frame.ringPair))
        return "the frame's ring pair";
    if (a.outputState.subRun.aheadFrames != b.outputState.subRun.aheadFrames ||
        a.outputState.subRun.usedFrames != b.outputState.subRun.usedFrames)
        return "the sub run's counts";
    // The cast compiles only while the phase is 64 bits wide, and it compares the bits, so a phase
    // one rounding step apart counts as a difference.
    if (std::bit_cast<uint64_t> (a.subUnit.phase) != std::bit_cast<uint64_t> (b.subUnit.phase))
        return "the sub phase";
    if (a.routeRampsActive != b.routeRampsActive)
        return "the route-ramp flag";
    // Both the value and the steps left are needed: two ramps can stand at the same value with
    // different distances to go, and would part only in a later chunk.
    for (size_t k = 0; k < a.routeRamps.size(); ++k)
        if (!sameBits (a.routeRamps[k].current, b.routeRamps[k].current) ||
            a.routeRamps[k].stepsLeft != b.routeRamps[k].stepsLeft)
            return "a route ramp";
    if (!sameBits (a.noteStartState.lastOutput, b.noteStartState.lastOutput))
        return "the last output";
    if (a.outputState.nodes.capture != b.outputState.nodes.capture)
        return "the node capture";
    // The level is compared even when neither twin marks it valid, so a stale value left behind
    // has to match as well.
    if (a.outputState.outputLevel.valid != b.outputState.outputLevel.valid ||
        !sameBits (a.outputState.outputLevel.level, b.outputState.outputLevel.level))
        return "the kept output level";
    if (!sameBits (a.routingChangeOver.lastPair, b.routingChangeOver.lastPair))
        return "the filters' last output";
    if (a.note != b.note)
        return "the note";
    // A path that draws a different number of random values leaves a different seed, which shows
    // here even when the noise is not heard in the output.
    if (a.voiceSeed != b.voiceSeed || a.noteSeeds.stereoNoiseSeed != b.noteSeeds.stereoNoiseSeed)
        return "the noise's white generators";
    if (!sameBits (a.noiseState.generator.rows, b.noiseState.generator.rows) ||
        !sameBits (a.noiseState.generator.brown, b.noiseState.generator.brown) ||
        !sameBits (a.noiseState.stereo.rows, b.noiseState.stereo.rows) ||
        a.noiseState.generator.rowCounter != b.noiseState.generator.rowCounter)
        return "the noise's colour state";
    // The held tap is spread over two structs: its value and countdown in noiseState, its
    // generator in renderCoefficients. Comparing all three catches a hold that ends a frame early
    // even if the output has not changed yet.
    if (!sameBits (a.noiseState.held, b.noiseState.held) ||
        a.noiseState.holdFramesLeft != b.noiseState.holdFramesLeft ||
        a.renderCoefficients.holdGenerator != b.renderCoefficients.holdGenerator)
        return "the noise's held tap";
    if (!sameBits (a.noiseToneFilter.states, b.noiseToneFilter.states))
        return "the noise tone filter";
    if (!sameBits (a.frame.sends, b.frame.sends))
        return "the frame's sends";
    for (size_t k = 0; k < a.nebulaStates.size(); ++k)
    {
        const auto& x = a.nebulaStates[k];
        const auto& y = b.nebulaStates[k];
        // The grains are compared as one block of bytes, so their places count: the same grains in
        // another order are a difference.
        if (!sameBits (x.grains, y.grains) || x.generatorState != y.generatorState ||
            !sameBits (x.cachedBaseHz, y.cachedBaseHz) || x.initialised != y.initialised || x.layerMode != y.layerMode)
            return "a grain cloud";
    }
    // The dirty flag belongs to the graph as a whole and is simply compared again with each
    // contour. A contour's result must agree even where it is not valid on either twin.
    for (size_t k = 0; k < a.sourceGraph.contours.size(); ++k)
        if (a.sourceGraph.dirty != b.sourceGraph.dirty ||
            a.sourceGraph.contours[k].valid != b.sourceGraph.contours[k].valid ||
            !sameBits (a.sourceGraph.contours[k].result, b.sourceGraph.contours[k].result))
            return "the source graph's gains";
    for (size_t k = 0; k < a.excitationStages.size(); ++k)
    {
        const auto& x = a.excitationStages[k];
        const auto& y = b.excitationStages[k];
        // Time and phases are compared by bits, so an accumulator that adds its steps in another
        // order, and so rounds differently, fails here before the difference grows large enough to
        // hear.
        if (!sameBits (x.time, y.time) || !sameBits (x.carrierPhase, y.carrierPhase) ||
            !sameBits (x.modulatorPhase, y.modulatorPhase) || !sameBits (x.decays, y.decays))
            return "an excitation stage's time, phases or decays";
        // The refresh counter can differ while the sound still agrees, because it acts only when
        // the next refresh falls due. Checking it after each sample puts the failure at the step
        // that caused it.
        if (x.noise.generatorState != y.noise.generatorState || x.refreshCounter != y.refreshCounter ||
            !sameBits (x.toneFilter.states, y.toneFilter.states) ||
            !sameBits (x.noiseLowPass.states, y.noiseLowPass.states))
            return "an excitation stage's noise or filters";
        for (size_t j = 0; j < x.noiseBandPasses.size(); ++j)
            if (!sameBits (x.noiseBandPasses[j].states, y.noiseBandPasses[j].states))
                return "an excitation stage's band-passes";
    }
    // Null means that all the state listed above agrees. The main filters' own states are not part
    // of the list, which is why the long-run test compares them separately.
    return nullptr;
}

// A default-made result is what playInLockstep returns after a difference, so the zeros mean
// something only once the caller has ruled out a failure.
struct LockstepResult
{
    // The frames taken in chunks by the tracked twin, by whichever path; the main test measures
    // steadyFrames as a share of this count.
    int chunkFrames = 0;
    int64_t steadyFrames = 0;
    bool cloudRendered = false; ///< the reference rendered source A's cloud
};

/** Plays the case on the twins; stops at the first difference. */
LockstepResult playInLockstep (const LockstepCase& c, const ChunkPolicy& policy)
{
    // The local name hides the passage function for the rest of this body. Both twins are built
    // from this one case and from a fresh default snapshot each, so no edit from an earlier row
    // carries over.
    const FrameOutputRunCase passage{ c.label, c.setup, c.blocks, 0 };
    FrameOutputRunVoice tracked (defaultSoundSnapshot(), passage);
    FrameOutputRunVoice reference (defaultSoundSnapshot(), passage);
    // The one setting in which the twins differ. It is set before the first sample, so the
    // reference goes frame by frame from the start of the passage.
    reference.voice->frameOutputRunReference = true;
    tracked.chunkPolicy = policy.frames;
    reference.chunkPolicy = policy.frames;
    tracked.beforeChunk = c.beforeChunk;
    reference.beforeChunk = c.beforeChunk;
    tracked.takeSends = c.takesSends;
    reference.takeSends = c.takesSends;

    const std::string where = std::string (c.label) + ", " + policy.label;
    // Counts over the whole passage while j starts again with each block, so a failure names a
    // single place in the case.
    int sample = 0;
    for (const auto& block : c.blocks)
    {
        if (block.before)
        {
            // Each twin edits its own snapshot. With a shared one, an edit that builds on the
            // present value would be applied twice.
            block.before (*tracked.voice, *tracked.snapshot);
            block.before (*reference.voice, *reference.snapshot);
        }
        for (int j = 0; j < block.samples; ++j, ++sample)
        {
            std::array<float, 2> a{};
            std::array<float, 2> b{};
            tracked.renderSample (j, block, a);
            reference.renderSample (j, block, b);

            EXPECT_TRUE (sameBits (a, b)) << where << ": output at sample " << sample;
            EXPECT_EQ (tracked.lastChunk, reference.lastChunk) << where << ": chunk at sample " << sample;
            // The ASSERT macros return without a value, so they cannot be used in a function that
            // returns a result; the condition is repeated here to stop by hand. Going on would
            // report the same divergence again for each later sample.
            if (!sameBits (a, b) || tracked.lastChunk != reference.lastChunk)
                return {};

            // lastChunk is zero when no chunk followed this sample, and then nothing is compared.
            // The check above has already shown that both twins took the same length, so one bound
            // serves both.
            for (int i = 0; i < tracked.lastChunk; ++i)
            {
                const auto slot = static_cast<size_t> (i);
                EXPECT_TRUE (sameBits (tracked.slots[slot], reference.slots[slot]))
                    << where << ": slot " << i << " of the chunk after sample " << sample;
                EXPECT_TRUE (sameBits (tracked.sendSlots[slot], reference.sendSlots[slot]))
                    << where << ": the sends of slot " << i << " of the chunk after sample " << sample;
                if (!sameBits (tracked.slots[slot], reference.slots[slot]) ||
                    !sameBits (tracked.sendSlots[slot], reference.sendSlots[slot]))
                    return {};
            }

            // Runs after each sample, whether or not a chunk followed it, so that a divergence is
            // reported at the step where it first appears.
            const char* difference = stateDifference (*tracked.voice, *reference.voice);
            // The message streams the pointer only when the check fails, and then it is not null.
            EXPECT_EQ (difference, nullptr) << where << ": " << difference << " after sample " << sample;
            if (difference != nullptr)
                return {};
        }
    }

    // If the reference had taken the chunk path too, the comparisons above would have set that
    // path against itself and proved nothing.
    EXPECT_EQ (reference.voice->steadyFrameOutputFrames, 0) << where << ": the reference took the chunk path";
    EXPECT_EQ (tracked.hash.value, reference.hash.value) << where;
    // Whether the cloud ran is read from the reference, so the answer tells about the set-up and
    // does not depend on the chunk path under test.
    return { tracked.chunkTotal, tracked.voice->steadyFrameOutputFrames, reference.voice->nebulaStates[0].initialised };
}

/** Start, held blocks, blocks of odd sizes, the middle, release and a tail. */
std::vector<HorizonBlock> passage (std::vector<HorizonBlock> middle = {})
{
    return voicetest::oddBlockPassage ({ 50, 4, 8 }, std::move (middle));
}

/** The passage with an edit of the voice itself right after the note starts. */
std::vector<HorizonBlock> afterStart (voicetest::VoiceEdit edit)
{
    auto blocks = passage();
    // Copied out before it is replaced, because the new callback has to call it. The first block
    // must have a callback: calling an empty std::function throws.
    auto start = blocks.front().before;
    blocks.front().before = [start, edit] (Voice& voice, Snapshot& snapshot)
    {
        // The note starts first, so the edit works on the voice as the start leaves it and is not
        // undone by it.
        start (voice, snapshot);
        edit (voice, snapshot);
    };
    return blocks;
}

// The change falls on the first sample of a 256-sample block and is followed by blocks of 256, 100
// and 31, which gives 643 samples in which a fade it sets off can run and the voice can settle
// again.
std::vector<HorizonBlock> withChange (SnapshotEdit edit)
{
    return passage ({ { 256, applyChange (std::move (edit)) }, { 256, {} }, { 100, {} }, { 31, {} } });
}

void allSourcesOn (Snapshot& s)
{
    for (auto& enabled : s.synth.sourceSwitches.sourceEnabled)
        enabled = true;
    // Four different gains, so that a path which mixed up two sources would change the sum.
    s.synth.sourceCore.gain = { 0.8f, 0.6f, 0.5f, 0.4f };
}

// Brings allSourcesOn with it, so a set-up that calls this need not call both. Settings made after
// the call win over those made here.
void pannedUnison (Snapshot& s)
{
    allSourcesOn (s);
    s.synth.audioGraph.independentUnison = true;
    // Source C has the post-unison pan off although its pan below is 0.7, and it plays a single
    // unison voice, so sources with and without the pan meet in the same frame.
    s.synth.pitchReference.postUnisonPan = { true, true, false, true };
    s.synth.sourceCore.pan = { 0.5f, -0.3f, 0.7f, -1.0f };
    s.synth.sourceCore.unisonVoices = { 3, 2, 1, 4 };
}

// A heard sub keeps the voice off the chunk path: the two cases that switch it on from the start
// are barred, and those that switch it on and off again assert no share.
void subOn (Snapshot& s, float gain)
{
    s.synth.sourceSwitches.subEnabled = true;
    s.synth.subNoise.subGain = gain;
}

/** The noise source on at a linear level, of a type (0 white, 1 pink, 2 brown, 3..14 textures). */
void noiseOn (Snapshot& s, int type, float gain)
{
    s.synth.sourceSwitches.noiseEnabled = true;
    s.synth.subNoise.noiseType = type;
    // The level is not limited to 1; the brown noise cases use 1.2 and 1.1.
    s.synth.subNoise.noiseGain = gain;
}

/** Excitation stage 0 or 1 on in a mode (0 noise burst .. 4 FM tone). */
velmor::ExcitationSettings& stageOn (Snapshot& s, size_t stage, float mode)
{
    // The reference goes back to the caller so that it can set further controls in the snapshot
    // itself. Callers bind it, or its controls, with auto&; a copy would take the edits and lose
    // them. The stage must be within the excitation array, which is not checked here.
    auto& settings = s.synth.voiceExtras.excitation[stage];
    settings.enabled = true;
    settings.controls[velmor::ExcitationStage::mode] = mode;
    return settings;
}

/** The grain cloud at an amount over sources A..D, standing from the note's start. */
std::vector<HorizonBlock> cloudStanding (float amount, std::vector<HorizonBlock> middle = {})
{
    auto blocks = passage (std::move (middle));
    auto start = blocks.front().before;
    blocks.front().before = [start, amount] (Voice& voice, Snapshot& snapshot)
    {
        // The amount is put into the snapshot and applied before the note starts, so the start
        // already sees a cloud that is on.
        snapshot.synth.voiceExtras.nebula.amount = amount;
        voice.applyParameters (snapshot);
        start (voice, snapshot);
        // Puts the ramp at the amount at once instead of letting it fade in. It comes after the
        // start so that nothing the start does to the ramp remains. The amount should be the one
        // the case's set-up wrote; the table passes the same number to both.
        voice.nebulaAmountRamp.setCurrentAndTargetValue (amount);
    };
    return blocks;
}

// Sets the snapshot alone and leaves the amount ramp as it is, so the table pairs it with
// cloudStanding at the same amount.
void cloudOver (Snapshot& s, float amount)
{
    allSourcesOn (s);
    s.synth.voiceExtras.nebula.amount = amount;
}

constexpr double mostly = 0.5;
constexpr double barred = -1.0; ///< a verdict fails throughout: no frame by the chunk path

// The last two fields may be left out, which means no callback and no sends. A row's set-up edits
// a default snapshot made anew for each twin, so rows do not depend on their order.
const std::vector<LockstepCase>& lockstepCases()
{
    static const std::vector<LockstepCase> cases{
        { "the default sound", [] (Snapshot&) {}, passage(), mostly },
        { "quality 0", [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; }, passage(), mostly },
        { "quality 2", [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; }, passage(), mostly },
        { "stereo sources with unison and the post-unison pan", pannedUnison, passage(), mostly },
        { "mixed source routes with split routing",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              s.synth.filterPair.routing = 3;
              // The labels in this table bear out the codes: 0 is filter 1, 1 is filter 2, 2 is
              // both and 3 is direct. Here sources A to D go to both, filter 1, filter 2 and
              // direct, so a single frame meets all four.
              s.synth.filterRouting.sourceFilterRoute = { 2, 0, 1, 3 };
          },
          passage(),
          mostly },
        { "every source to filter 2, the sub and noise routes to filter 1",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              s.synth.filterRouting.sourceFilterRoute = { 1, 1, 1, 1 };
              s.synth.filterRouting.subFilterRoute = 0;
              s.synth.filterRouting.noiseFilterRoute = 0;
          },
          passage(),
          mostly },
        { "every source direct, a dropped route",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              // The 7 lies outside the codes 0 to 3, so source D is dropped while it is still
              // switched on; its signal must reach neither a filter nor the direct sum.
              s.synth.filterRouting.sourceFilterRoute = { 3, 3, 3, 7 };
          },
          passage(),
          mostly },
        { "the ring on A and B, sources to both",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              s.synth.filterRouting.ringAmount = 0.7f;
              // With every source sent to both filters and the ring on as well, each filter input
              // is a sum of several terms, and the order of adding them has to match to the last
              // bit.
              s.synth.filterRouting.sourceFilterRoute = { 2, 2, 2, 2 };
          },
          passage(),
          mostly },
        { "the ring with split routing",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              s.synth.filterRouting.ringAmount = 0.5f;
              s.synth.filterPair.routing = 3;
          },
          passage(),
          mostly },
        { "an output gain other than 1",
          [] (Snapshot& s) { s.synth.filterPair.ampOutputDb = 4.5f; },
          passage(),
          mostly },
        { "filters 3 and 4 cascaded in series",
          [] (Snapshot& s)
          {
              // This switch is what feeds filters 3 and 4 from the main path. The rows that send
              // sources straight to them use filters34InUse and the source routes instead.
              s.synth.filterRouting.filter34Input = true;
              s.synth.filterRouting.filter34Routing = 1;
              s.synth.filterRouting.filter34StereoSpread = 0.4f;
          },
          passage(),
          mostly },
        { "filters 3 and 4 cascaded half to each",
          [] (Snapshot& s)
          {
              // The same cascade with routing 0, where the balance weighs the two filters; 0.2
              // keeps their shares unequal, so exchanging them would show.
              s.synth.filterRouting.filter34Input = true;
              s.synth.filterRouting.filter34Routing = 0;
              s.synth.filterRouting.filter34Balance = 0.2f;
          },
          passage(),
          mostly },
        { "the unheard sub's route change fades",
          [] (Snapshot&) {},
          withChange ([] (Snapshot& s) { s.synth.filterRouting.subFilterRoute = 3; }),
          0.0 },
        { "the sub heard", [] (Snapshot& s) { subOn (s, 0.6f); }, passage(), barred },
        { "the sub switched on, then off",
          [] (Snapshot&) {},
          passage ({ { 256, applyChange ([] (Snapshot& s) { subOn (s, 0.5f); }) },
                     { 256, {} },
                     { 77, applyChange ([] (Snapshot& s) { s.synth.sourceSwitches.subEnabled = false; }) },
                     { 256, {} } }),
          0.0 },
        { "the noise on", [] (Snapshot& s) { s.synth.sourceSwitches.noiseEnabled = true; }, passage(), mostly },
        { "white noise heard", [] (Snapshot& s) { noiseOn (s, 0, 0.8f); }, passage(), mostly },
        { "pink noise, stereo, through its low-pass tone filter",
          [] (Snapshot& s)
          {
              // The noise combines four settings here: pink colour, stereo width, the tone
              // filter's mode and its frequency. The colour rows, stereo rows and tone filter
              // states are all compared, so a step left out on one channel is found.
              noiseOn (s, 1, 0.5f);
              s.synth.subNoise.stereoWidth = 0.7f;
              s.synth.voiceExtras.noiseToneMode = 1;
              s.synth.voiceExtras.noiseToneFrequencyHz = 3000.0f;
          },
          passage(),
          mostly },
        { "brown noise on filter 1 and the sub on direct, the ring on",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              noiseOn (s, 2, 1.2f);
              // The noise goes to filter 1 while the sub's route points direct, which keeps the
              // two routes from being taken for one another. The sub is not switched on here; only
              // its route is set.
              s.synth.filterRouting.noiseFilterRoute = 0;
              s.synth.filterRouting.subFilterRoute = 3;
              s.synth.filterRouting.ringAmount = 0.6f;
          },
          passage(),
          mostly },
        { "a noise texture with split routing and the ring",
          [] (Snapshot& s)
          {
              noiseOn (s, 9, 0.4f);
              s.synth.filterPair.routing = 3;
              s.synth.filterRouting.ringAmount = 0.5f;
          },
          passage(),
          mostly },
        { "pink noise under the square-root level law",
          [] (Snapshot& s)
          {
              noiseOn (s, 1, 0.3f);
              s.synth.pitchReference.sourceLevelLaw = true;
          },
          passage(),
          mostly },
        { "the noise's route changes while it plays",
          [] (Snapshot& s) { noiseOn (s, 1, 0.6f); },
          withChange ([] (Snapshot& s) { s.synth.filterRouting.noiseFilterRoute = 3; }),
          mostly },
        { "white noise with the sub and noise routes on \"Both\", the sources straight to filter 1",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              noiseOn (s, 0, 0.9f);
              // With every source routed to filter 1, the noise on "Both" is what the routes send
              // to filter 2, so the two filter inputs hold different sets of terms.
              s.synth.filterRouting.sourceFilterRoute = { 0, 0, 0, 0 };
              s.synth.filterRouting.subFilterRoute = 2;
              s.synth.filterRouting.noiseFilterRoute = 2;
          },
          passage(),
          mostly },
        { "pink noise by \"Both\" in split routing with the ring and a struck bar, the sources direct",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              noiseOn (s, 1, 0.7f);
              s.synth.filterPair.routing = 3;
              // The sources all bypass the filters, which leaves the noise, the ring and the
              // struck bar as the signals to be split between them.
              s.synth.filterRouting.sourceFilterRoute = { 3, 3, 3, 3 };
              s.synth.filterRouting.subFilterRoute = 2;
              s.synth.filterRouting.noiseFilterRoute = 2;
              s.synth.filterRouting.ringAmount = 0.4f;
              auto& c = stageOn (s, 0, 2.0f).controls;
              c[ExcitationStage::decay] = 3000.0f;
              c[ExcitationStage::route] = 1.0f;
          },
          passage(),
          mostly },
        { "brown noise by \"Both\" beside a struck bar, the sources straight to filter 2",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              noiseOn (s, 2, 1.1f);
              // The mirror of the white noise row above: the sources all go to filter 2, and the
              // noise on "Both" is what the routes send to filter 1 from outside the stages.
              s.synth.filterRouting.sourceFilterRoute = { 1, 1, 1, 1 };
              s.synth.filterRouting.subFilterRoute = 2;
              s.synth.filterRouting.noiseFilterRoute = 2;
              auto& c = stageOn (s, 0, 2.0f).controls;
              c[ExcitationStage::decay] = 3000.0f;
              c[ExcitationStage::route] = 3.0f;
          },
          passage(),
          mostly },
        { "a struck bar by \"Both\" and FM tone on filter 2 over sources sent direct",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              s.synth.filterRouting.sourceFilterRoute = { 3, 3, 3, 3 };
              // Two references into two stages of the same snapshot. The stages take different
              // routes, so their outputs must be kept apart until they are added to the filter
              // inputs.
              auto& bar = stageOn (s, 0, 2.0f).controls;
              bar[ExcitationStage::decay] = 4000.0f;
              bar[ExcitationStage::route] = 2.0f;
              auto& tone = stageOn (s, 1, 4.0f).controls;
              tone[ExcitationStage::fmIndex] = 1.5f;
              tone[ExcitationStage::route] = 1.0f;
          },
          passage(),
          mostly },
        { "the held white tap of the noise",
          [] (Snapshot& s)
          {
              // Sets the tap and the noise type but not the noise switch. What this row is after
              // is the tap's value, countdown and generator, which stateDifference compares by
              // themselves.
              s.synth.subNoise.vectorWhiteTap = true;
              s.synth.subNoise.noiseType = 0;
          },
          passage(),
          mostly },
        { "the first excitation stage",
          [] (Snapshot& s) { s.synth.voiceExtras.excitation[0].enabled = true; },
          passage(),
          mostly },
        { "the second excitation stage",
          [] (Snapshot& s) { s.synth.voiceExtras.excitation[1].enabled = true; },
          passage(),
          mostly },
        { "a struck bar with its tone filter, sent direct",
          [] (Snapshot& s)
          {
              auto& c = stageOn (s, 0, 2.0f).controls;
              c[ExcitationStage::decay] = 5000.0f;
              c[ExcitationStage::toneMode] = 2.0f;
              c[ExcitationStage::tone] = 800.0f;
              c[ExcitationStage::route] = 3.0f;
          },
          passage(),
          mostly },
        { "band-passed stereo noise below its pitch, with the noise and split routing",
          [] (Snapshot& s)
          {
              auto& c = stageOn (s, 1, 0.0f).controls;
              // Several controls move the band-passes and the pan at once, and the split routing
              // and pink noise come on top, so the stage's stereo signal and the noise share the
              // filter inputs.
              c[ExcitationStage::noiseColour] = 16.0f;
              c[ExcitationStage::coarse] = -24.0f;
              c[ExcitationStage::keyFollow] = 50.0f;
              c[ExcitationStage::pan] = -0.4f;
              noiseOn (s, 1, 0.5f);
              s.synth.filterPair.routing = 3;
          },
          passage(),
          mostly },
        { "both stages, an FM tone to filter 2 and decaying pink noise to filter 1",
          [] (Snapshot& s)
          {
              auto& tone = stageOn (s, 0, 4.0f).controls;
              tone[ExcitationStage::fmIndex] = 2.0f;
              tone[ExcitationStage::modRatio] = 1.5f;
              tone[ExcitationStage::route] = 1.0f;
              auto& noise = stageOn (s, 1, 3.0f).controls;
              noise[ExcitationStage::noiseColour] = 1.0f;
              noise[ExcitationStage::decay] = 2000.0f;
              // Route 0 sends this stage to filter 1 while the other goes to filter 2. The call
              // that follows only switches the sources on and sets their gains, so its place after
              // the stages does not matter.
              noise[ExcitationStage::route] = 0.0f;
              allSourcesOn (s);
          },
          passage(),
          mostly },
        { "an FM impact with the stereo sources panned",
          [] (Snapshot& s)
          {
              pannedUnison (s);
              auto& c = stageOn (s, 0, 1.0f).controls;
              c[ExcitationStage::fmIndex] = 4.0f;
              c[ExcitationStage::pitchDrop] = 12.0f;
          },
          passage(),
          mostly },
        { "a stage switched on while the note plays",
          [] (Snapshot&) {},
          withChange ([] (Snapshot& s) { stageOn (s, 0, 2.0f); }),
          mostly },
        { "a follower",
          [] (Snapshot& s)
          {
              // A single enabled follower is enough to keep the whole passage off the chunk path.
              s.synth.contours.followers[3].enabled = true;
              s.synth.contours.followers[3].input = 6;
          },
          passage(),
          barred },
        { "filters 3 and 4 fed by source A",
          [] (Snapshot& s)
          {
              s.synth.voiceExtras.filters34InUse = true;
              // The first four entries are sources A to D and the last is the noise; 1 means
              // filter 3, 2 filter 4, 3 both, and 0 leaves the signal on the main filters. The
              // rows that use these routes set filters34InUse with them.
              s.synth.filterRouting.sourceFilter34Routes = { 1, 0, 0, 0, 0, 0 };
          },
          passage(),
          mostly },
        { "source A on both two-stage filters 3 and 4, in parallel and in series",
          [] (Snapshot& s)
          {
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.sourceFilter34Routes = { 3, 0, 0, 0, 0, 0 };
              for (auto& setup : s.synth.filterRouting.filter34Setups)
              {
                  // These two settings together choose the two-stage form for both filters. The
                  // passage starts in parallel, and the change in the middle turns it to series,
                  // so one run of the case covers both forms.
                  setup.legacyModel = false;
                  setup.steepSlope = true;
              }
          },
          withChange ([] (Snapshot& s) { s.synth.filterRouting.filter34Routing = 1; }),
          mostly },
        { "sources A and B apart on two-stage filters 3 and 4, in parallel and in series",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.sourceFilter34Routes = { 1, 2, 0, 0, 0, 0 };
              for (auto& setup : s.synth.filterRouting.filter34Setups)
              {
                  setup.legacyModel = false;
                  setup.steepSlope = true;
              }
              // The two filters differ in cutoff, resonance, mix and both gains. A path that ran
              // one filter with the other's settings, or handed A to filter 4 and B to filter 3,
              // would give other bits.
              s.synth.filterRouting.filter34Setups[0].cutoffHz = 900.0f;
              s.synth.filterRouting.filter34Setups[1].cutoffHz = 5200.0f;
              s.synth.filterRouting.filter34Setups[1].resonance = 0.7f;
              s.synth.filterRouting.filter34Setups[1].inputGain = 1.4f;
              s.synth.filterRouting.filter34Setups[0].mix = 0.75f;
              s.synth.filterRouting.filter34Setups[1].outputGain = 0.6f;
              s.synth.filterRouting.filter34Balance = 0.35f;
          },
          withChange ([] (Snapshot& s) { s.synth.filterRouting.filter34Routing = 1; }),
          mostly },
        { "every source on filters 3 and 4, each by another route, split",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.filter34Routing = 3;
              // Source D carries 7, outside the codes 0 to 3, and bothFilters34 is set for it
              // below, so an odd code and the flag meet in the same source.
              s.synth.filterRouting.sourceFilter34Routes = { 2, 1, 3, 7, 1, 2 };
              s.synth.filterRouting.bothFilters34 = { false, false, false, true, false, true };
          },
          passage(),
          mostly },
        { "panned sources on filters 3 and 4 in strict series, the rest on filter 2",
          [] (Snapshot& s)
          {
              pannedUnison (s);
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.filter34Routing = 2;
              s.synth.filterRouting.filter34StrictSerial = true;
              s.synth.filterRouting.sourceFilter34Routes = { 1, 0, 2, 0, 0, 0 };
              // The main route is set for all four sources, but A and C go to filters 3 and 4, so
              // it decides only for B and D.
              s.synth.filterRouting.sourceFilterRoute = { 1, 1, 1, 1 };
              s.synth.filterRouting.filter34Setups[1].inputGain = 1.5f;
              s.synth.filterRouting.filter34Setups[1].outputGain = 0.7f;
          },
          passage(),
          mostly },
        { "sources on filters 3 and 4 with their balance and spread, the ring on",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.ringAmount = 0.6f;
              s.synth.filterRouting.filter34Balance = 0.3f;
              s.synth.filterRouting.filter34StereoSpread = -0.5f;
              s.synth.filterRouting.sourceFilter34Routes = { 3, 3, 0, 0, 0, 0 };
              s.synth.filterRouting.filter34Setups[0].mix = 0.6f;
          },
          passage(),
          mostly },
        { "every source on filters 3 and 4: nothing for the main filters",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              s.synth.voiceExtras.filters34InUse = true;
              // Sources A and C go to filter 3, B and D to filter 4. The main filters get no
              // source signal, and the output and the states left behind must still match.
              s.synth.filterRouting.sourceFilter34Routes = { 1, 2, 1, 2, 0, 0 };
          },
          passage(),
          mostly },
        { "filters 3 and 4's cutoff and mix moved while sources feed them",
          [] (Snapshot& s)
          {
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.sourceFilter34Routes = { 1, 2, 0, 0, 0, 0 };
          },
          withChange (
              [] (Snapshot& s)
              {
                  // Moving the cutoff and the mix may take frames off the chunk path while they
                  // settle, so the row asks only for agreement and for some chunk frames.
                  s.synth.filterRouting.filter34Setups[0].cutoffHz = 700.0f;
                  s.synth.filterRouting.filter34Setups[1].mix = 0.4f;
              }),
          0.0 },
        { "white noise heard on filter 3 beside source A on filter 4",
          [] (Snapshot& s)
          {
              noiseOn (s, 0, 0.8f);
              s.synth.voiceExtras.filters34InUse = true;
              // Noise alone and a source on filter 3 alone both take the chunk path in earlier
              // rows. Together, with the noise itself on filter 3, they must not, so this row
              // guards the verdict that joins the two.
              s.synth.filterRouting.sourceFilter34Routes = { 2, 0, 0, 0, 0, 1 };
          },
          passage(),
          barred },
        { "an excitation stage beside source A on filters 3 and 4",
          [] (Snapshot& s)
          {
              // As with the noise above, the stage and the source on filter 3 are each allowed by
              // themselves and barred as a pair.
              s.synth.voiceExtras.excitation[0].enabled = true;
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.sourceFilter34Routes = { 1, 0, 0, 0, 0, 0 };
          },
          passage(),
          barred },
        { "the grain cloud fading in",
          [] (Snapshot& s) { s.synth.voiceExtras.nebula.amount = 0.5f; },
          afterStart ([] (Voice& voice, Snapshot&) { voice.nebulaAmountRamp.setCurrentAndTargetValue (0.5f); }),
          mostly },
        { "the grain cloud over every source at quality 0",
          [] (Snapshot& s)
          {
              // The amount has to be repeated in cloudStanding below, which sets the ramp: this
              // value reaches the snapshot only.
              cloudOver (s, 1.0f);
              s.synth.filterRouting.qualityMode = 0;
          },
          cloudStanding (1.0f),
          mostly },
        { "the grain cloud over every source at quality 1",
          [] (Snapshot& s) { cloudOver (s, 0.7f); },
          cloudStanding (0.7f),
          mostly },
        { "the grain cloud over every source at quality 2",
          [] (Snapshot& s)
          {
              cloudOver (s, 1.0f);
              s.synth.filterRouting.qualityMode = 2;
          },
          cloudStanding (1.0f),
          mostly },
        { "the grain cloud on source A alone, short grains, no spread or travel",
          [] (Snapshot& s)
          {
              s.synth.voiceExtras.nebula.amount = 0.8f;
              // Short grains end and restart more often, so more of them fall due within a single
              // run.
              s.synth.voiceExtras.nebula.sizeMs = 15.0f;
              s.synth.voiceExtras.nebula.spread = 0.0f;
              s.synth.voiceExtras.nebula.travel = 0.0f;
          },
          cloudStanding (0.8f),
          mostly },
        { "the grain cloud over panned unison sources with the ring",
          [] (Snapshot& s)
          {
              pannedUnison (s);
              s.synth.voiceExtras.nebula.amount = 0.6f;
              s.synth.filterRouting.ringAmount = 0.5f;
          },
          cloudStanding (0.6f),
          mostly },
        { "the grain cloud with pink noise and an excitation stage",
          [] (Snapshot& s)
          {
              cloudOver (s, 0.9f);
              noiseOn (s, 1, 0.5f);
              // The returned settings are not needed, since the stage keeps its default controls
              // apart from the mode.
              stageOn (s, 0, 2.0f);
          },
          cloudStanding (0.9f),
          mostly },
        { "the grain cloud with the sub heard",
          [] (Snapshot& s)
          {
              cloudOver (s, 1.0f);
              // Shows that the heard sub bars the chunk path for a standing cloud too, and not
              // only for the plain sources.
              subOn (s, 0.6f);
          },
          cloudStanding (1.0f),
          barred },
        { "the grain cloud with the sub switched on, then off",
          [] (Snapshot& s) { cloudOver (s, 1.0f); },
          cloudStanding (1.0f,
                         { { 256, applyChange ([] (Snapshot& s) { subOn (s, 0.5f); }) },
                           { 256, {} },
                           { 77, applyChange ([] (Snapshot& s) { s.synth.sourceSwitches.subEnabled = false; }) },
                           { 256, {} } }),
          0.0 },
        { "the grain cloud with sources A and B on filters 3 and 4",
          [] (Snapshot& s)
          {
              cloudOver (s, 1.0f);
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.sourceFilter34Routes = { 1, 2, 0, 0, 0, 0 };
          },
          cloudStanding (1.0f),
          mostly },
        { "the grain cloud with grains placed due at a run's edges",
          [] (Snapshot& s) { cloudOver (s, 1.0f); },
          cloudStanding (1.0f),
          mostly,
          [] (Voice& voice, int chunk)
          {
              // Every third chunk, source A's grains 0..2 become due at the
              // chunk's first frame, the run's last frame and just past the run.
              auto& cloud = voice.nebulaStates[0];
              const int left = voice.sourceRender.runFramesLeft;
              // The grains are touched only once the cloud is running and holds at least the three
              // that are written below. Both twins have the same state and chunk number here, so
              // both take the same way through this test.
              if (chunk % 3 != 0 || !cloud.initialised || cloud.layerMode || cloud.grainCount < 3)
                  return;
              cloud.grains[0].age = 1.0;
              // A grain falls due when its age reaches 1, and it ages by ageStep each frame. With
              // 10 frames left and a step of 0.01, grain 1 starts at 0.91 and gets there after
              // nine steps, on the run's last frame; grain 2 starts at 0.90 and gets there one
              // frame later. Rounding may shift this a little, but equally on both twins.
              cloud.grains[1].age = 1.0 - (left - 1) * cloud.grains[1].ageStep;
              cloud.grains[2].age = 1.0 - left * cloud.grains[2].ageStep;
          } },
        { "the grain cloud and a retrigger's de-click",
          [] (Snapshot& s) { cloudOver (s, 1.0f); },
          cloudStanding (1.0f, { { 200, startNote (55, 0.6f, 2) }, { 256, {} } }),
          0.0 },
        { "the route-ramp flag left on with the ramps at rest",
          [] (Snapshot& s)
          {
              s.synth.filterRouting.subFilterRoute = 2;
              s.synth.filterRouting.noiseFilterRoute = 2;
          },
          passage(),
          mostly,
          [] (Voice& voice, int chunk)
          {
              // Raises the flag before chunks 7, 57, 107 and so on, though no ramp is moving. The
              // flag is part of the compared state, so both paths must treat it alike, and the row
              // still asks for half the frames by the chunk path.
              if (chunk % 50 == 7)
                  voice.routeRampsActive = true;
          } },
        { "the voice amp set", [] (Snapshot& s) { s.synth.filterPair.vectorVoiceAmp = 0.7f; }, passage(), barred },
        { "a retrigger's de-click and a new note",
          [] (Snapshot&) {},
          passage ({ { 200, startNote (55, 0.6f, 2) }, { 256, {} }, { 77, startNote (43, 1.0f, 3) }, { 256, {} } }),
          0.0 },
        { "a short release",
          [] (Snapshot& s) { s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.004f; },
          passage(),
          0.0 },
        { "the source graph through filters 1 and 2 with sends",
          voicetest::sourceGraphThroughFilters,
          passage(),
          mostly,
          {},
          true },
        { "the source graph at quality 0",
          [] (Snapshot& s)
          {
              voicetest::sourceGraphThroughFilters (s);
              s.synth.filterRouting.qualityMode = 0;
          },
          passage(),
          mostly,
          {},
          true },
        { "the source graph by every kind of node route",
          voicetest::sourceGraphEveryRoute,
          passage(),
          mostly,
          {},
          true },
        { "the source graph with the post-unison pan and an output gain",
          [] (Snapshot& s)
          {
              pannedUnison (s);
              // Runs after pannedUnison, so where both write the same setting, the graph's value
              // stands.
              voicetest::sourceGraphEveryRoute (s);
              s.synth.filterPair.ampOutputDb = -2.5f;
          },
          passage(),
          mostly,
          {},
          true },
        { "the source graph with pink noise direct and both excitation stages",
          [] (Snapshot& s)
          {
              voicetest::sourceGraphThroughFilters (s);
              noiseOn (s, 1, 0.5f);
              // Written after the graph set-up so that this destination is the one that stands.
              // The noise then goes direct while the two stages take routes of their own.
              s.synth.voiceExtras.audioGraphNodes[voicetest::graphNoiseNode].destination = voicetest::graphDirect;
              stageOn (s, 0, 2.0f).controls[ExcitationStage::route] = 3.0f;
              stageOn (s, 1, 0.0f).controls[ExcitationStage::route] = 2.0f;
          },
          passage(),
          mostly,
          {},
          true },
        { "the source graph with filters 3 and 4 cascaded after it",
          [] (Snapshot& s)
          {
              voicetest::sourceGraphThroughFilters (s);
              s.synth.filterRouting.filter34Input = true;
              s.synth.filterRouting.filter34Routing = 1;
          },
          passage(),
          mostly,
          {},
          true },
        { "the source graph's sends and series to parallel moved while it plays",
          voicetest::sourceGraphThroughFilters,
          withChange (
              [] (Snapshot& s)
              {
                  // The change reaches three things while the note sounds: the sends of the first
                  // node, the destination of filter 2's node and the graph's series-to-parallel
                  // amount. The voice must settle soon enough for half the chunk frames to be
                  // steady.
                  auto& nodes = s.synth.voiceExtras.audioGraphNodes;
                  nodes[0].sends = { 0.5f, 0.02f };
                  nodes[voicetest::graphFilter2Node].destination = voicetest::graphBus2;
                  s.synth.audioGraph.seriesToParallel = 0.9f;
              }),
          mostly,
          {},
          true },
        { "the source graph with a retrigger's send de-click and a new note",
          voicetest::sourceGraphThroughFilters,
          passage ({ { 200, startNote (55, 0.6f, 2) }, { 256, {} }, { 77, startNote (43, 1.0f, 3) }, { 256, {} } }),
          0.0,
          {},
          true },
        { "the source graph with sources on filters 3 and 4",
          [] (Snapshot& s)
          {
              voicetest::sourceGraphThroughFilters (s);
              s.synth.voiceExtras.filters34InUse = true;
              // One source on filter 3 is enough to bar the graph from the chunk path, although
              // the row that cascades filters 3 and 4 after the graph is allowed.
              s.synth.filterRouting.sourceFilter34Routes = { 1, 0, 0, 0, 0, 0 };
          },
          passage(),
          barred,
          {},
          true },
        { "the source graph where the caller takes no sends", voicetest::sourceGraphThroughFilters, passage(), barred },
        { "the grain cloud through the source graph with sends",
          [] (Snapshot& s)
          {
              // Starts from the cloud over all sources and puts the graph on top, so the grains
              // reach the output by the node routes and the sends instead of the plain mix.
              cloudOver (s, 1.0f);
              voicetest::sourceGraphEveryRoute (s);
          },
          cloudStanding (1.0f),
          mostly,
          {},
          true },
    };
    return cases;
}

TEST (FrameOutputRunLockstepTest, ChunkPathMatchesTheReferenceLoop)
{
    for (const auto& c : lockstepCases())
        for (const auto& policy : chunkPolicies())
        {
            const auto result = playInLockstep (c, policy);
            // Ends the whole test at the first failing pair. The result is then the empty one, and
            // the checks below would add misleading failures about chunks and shares.
            if (::testing::Test::HasFailure())
                return;
            std::printf ("[FrameOutputRunLockstep] %-64s %-34s %6lld of %6d chunk frames by the chunk path\n",
                         c.label,
                         policy.label,
                         static_cast<long long> (result.steadyFrames),
                         result.chunkFrames);
            // Without a single chunk, the slot and state comparisons would have had no chunk path
            // to judge and the case would pass for nothing.
            EXPECT_GT (result.chunkFrames, 0) << c.label << ", " << policy.label << ": no chunk was taken";
            // Two clouds that never start also agree, so the cases named for the cloud must show
            // that it ran.
            if (std::string (c.label).find ("grain cloud") != std::string::npos)
                EXPECT_TRUE (result.cloudRendered) << c.label << ", " << policy.label << ": no cloud was rendered";
            // A barred case must have no steady frames at all. Its share of -1 then lets the check
            // below pass by itself: with 800 chunk frames it asks that 0 be at least -800. For a
            // share of 0.5 the same check asks for 400.
            if (c.minimumSteadyShare < 0.0)
                EXPECT_EQ (result.steadyFrames, 0) << c.label << ", " << policy.label << ": the chunk path ran";
            EXPECT_GE (static_cast<double> (result.steadyFrames), c.minimumSteadyShare * result.chunkFrames)
                << c.label << ", " << policy.label << ": the chunk path took " << result.steadyFrames << " of "
                << result.chunkFrames << " chunk frames";
        }
}

/** The values a source or ring lane may hold that the float rules treat
    apart: -0 (a sum starting at +0 turns it into +0 unless all terms are
    -0), subnormals, infinities and NaN (the flush turns them into +0). */
struct LaneValues
{
    const char* label;
    std::array<float, 4> sources; ///< A..D, both sides
    // Written to both ring lanes except on frame 7, where the second lane gets +0.
    float ring;
};

const std::vector<LaneValues>& laneValues()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    // Some rows reach their special value only in a sum: 3.0e38 is finite, but two of them make
    // 6.0e38, past the largest float of about 3.4e38, and so infinity; infinities of opposite sign
    // add up to NaN. The ring's sign is varied against the sources because -0 plus +0 gives +0.
    static const std::vector<LaneValues> values{
        { "every source and the ring -0", { -0.0f, -0.0f, -0.0f, -0.0f }, -0.0f },
        { "-0 sources, a +0 ring", { -0.0f, -0.0f, -0.0f, -0.0f }, 0.0f },
        { "subnormal sources and ring", { tiny, -tiny, tiny, 0.0f }, -tiny },
        { "an infinite source", { inf, 0.25f, 0.0f, 0.0f }, 0.0f },
        { "opposite infinities", { inf, -inf, 0.0f, 0.0f }, 0.5f },
        { "a NaN ring", { 0.5f, 0.0f, 0.0f, 0.0f }, nan },
        { "a NaN source", { 0.1f, nan, 0.0f, 0.0f }, 0.0f },
        { "values that overflow the filter input", { 3.0e38f, 3.0e38f, 0.0f, 0.0f }, 0.0f },
    };
    return values;
}

/** Voice states whose chunk path the lane values go through. */
const std::vector<LockstepCase>& edgeStates()
{
    // The edge test reads only the label, the set-up and takesSends, so the blocks are empty and
    // the share is 0.0. The rows of the source graph have to ask for sends, or the check that the
    // chunk path ran would fail.
    static const std::vector<LockstepCase> states{
        { "the default sound", [] (Snapshot&) {}, {}, 0.0 },
        { "every source to filter 2 with split routing",
          [] (Snapshot& s)
          {
              // With every source on filter 2 in split routing, filter 1 gets none of the special
              // source values, while filter 2 gets their sum.
              s.synth.filterRouting.sourceFilterRoute = { 1, 1, 1, 1 };
              s.synth.filterPair.routing = 3;
          },
          {},
          0.0 },
        { "mixed routes and the pan",
          [] (Snapshot& s)
          {
              pannedUnison (s);
              // Each of the four route codes appears once, so every special row sends its values
              // to filter 1, to both filters, direct and to filter 2 in the same frame.
              s.synth.filterRouting.sourceFilterRoute = { 0, 2, 3, 1 };
          },
          {},
          0.0 },
        { "an output gain other than 1", [] (Snapshot& s) { s.synth.filterPair.ampOutputDb = -3.0f; }, {}, 0.0 },
        { "sources on filters 3 and 4 beside filter 1",
          [] (Snapshot& s)
          {
              s.synth.voiceExtras.filters34InUse = true;
              // Sources A, B and C take filter 3, filter 4 and both, while D stays on the main
              // path, so a NaN in one lane has to clear in the same places on both twins.
              s.synth.filterRouting.sourceFilter34Routes = { 1, 2, 3, 0, 0, 0 };
          },
          {},
          0.0 },
        { "sources on filters 3 and 4 in series",
          [] (Snapshot& s)
          {
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.filter34Routing = 1;
              s.synth.filterRouting.sourceFilter34Routes = { 1, 0, 2, 0, 0, 0 };
          },
          {},
          0.0 },
        { "the source graph through filters 1 and 2", voicetest::sourceGraphThroughFilters, {}, 0.0, {}, true },
        { "the source graph by every kind of node route", voicetest::sourceGraphEveryRoute, {}, 0.0, {}, true },
        // A frame skips a silent signal; an infinite gain must not turn its zeros into NaN.
        { "the source graph with infinite stored sends on OSC B's node and a muted filter 2's",
          [] (Snapshot& s)
          {
              voicetest::sourceGraphEveryRoute (s);
              constexpr float inf = std::numeric_limits<float>::infinity();
              auto& nodes = s.synth.voiceExtras.audioGraphNodes;
              // Zero times infinity is NaN, so multiplying a silent source by this send would put
              // NaN into the bus, while skipping the source leaves the bus as it was. The second
              // send stays 0 to keep the other bus apart.
              nodes[1].sends = { inf, 0.0f };
              nodes[voicetest::graphFilter2Node].sends = { 0.05f, inf };
              s.synth.filterPair.vectorOutput[1] = 0.0f; // output position 0 mutes filter 2
              s.synth.filterPair.filter2.levelContour = 0.0f;
          },
          {},
          0.0,
          {},
          true },
    };
    return states;
}

/** Plays a voice and its reference (the frame by frame loop) in step
    through held until a long run is open; returns the frames left in it. */
int openLongRun (Voice& a,
                 Voice& b,
                 Snapshot& snapshotA,
                 Snapshot& snapshotB,
                 const std::vector<HorizonBlock>& held,
                 int atLeast = 9)
{
    // Later blocks are still visited after the run has opened. They render nothing then, but a
    // before of theirs would still be called, so only the first block should have one.
    for (const auto& block : held)
    {
        if (block.before)
        {
            block.before (a, snapshotA);
            block.before (b, snapshotB);
        }
        // Only a's run is watched; callers check afterwards that b has as many frames left. If the
        // blocks end first, the result is below atLeast, which callers must treat as a failure.
        for (int j = 0; j < block.samples && a.sourceRender.runFramesLeft < atLeast; ++j)
        {
            std::array<float, 2> out{};
            // Tells both voices how many samples remain in the block, this one included: 256 at
            // the start of a full block and 1 at its last sample. Both must get the same number to
            // open the same runs.
            a.renderHorizonSamples = b.renderHorizonSamples = block.samples - j;
            // The outputs are thrown away, b's overwriting a's, because this loop only brings the
            // voices to the same point. No chunk is rendered here.
            a.renderSample (out[0], out[1], false, false, 0);
            b.renderSample (out[0], out[1], false, false, 0);
        }
    }
    return a.sourceRender.runFramesLeft;
}

/** The open run's frames on both voices: the same slots, sends and states. */
void expectTheSameRun (Voice& a, Voice& b, int frames, bool takesSends, const std::string& where)
{
    // Sized for the longest run, so frames must not exceed runCapacity. The zeros make a slot that
    // one path leaves unwritten show up, unless the other path wrote +0 there.
    std::array<std::array<float, 2>, velmor::SourceRenderState::runCapacity> slotsA{}, slotsB{};
    using SendSlots = std::array<std::array<float, Voice::sendCount>, velmor::SourceRenderState::runCapacity>;
    SendSlots sendsA{}, sendsB{};
    // A null pointer tells the voice that the caller takes no sends. Both send arrays then stay
    // zero, and the comparison below holds for them.
    a.renderFrameOutputRun (slotsA.data(), frames, takesSends ? sendsA.data() : nullptr);
    b.renderFrameOutputRun (slotsB.data(), frames, takesSends ? sendsB.data() : nullptr);
    // Without this the per-frame loop could have served both voices, and the special values would
    // never have met the chunk path.
    EXPECT_GT (a.steadyFrameOutputFrames, 0) << where << ": the chunk path did not run";
    for (int i = 0; i < frames; ++i)
    {
        EXPECT_TRUE (sameBits (slotsA[static_cast<size_t> (i)], slotsB[static_cast<size_t> (i)]))
            << where << ": slot " << i;
        EXPECT_TRUE (sameBits (sendsA[static_cast<size_t> (i)], sendsB[static_cast<size_t> (i)]))
            << where << ": the sends of slot " << i;
    }
    const char* difference = stateDifference (a, b);
    EXPECT_EQ (difference, nullptr) << where << ": " << difference;
}

const std::vector<HorizonBlock>& heldUntilALongRun()
{
    // Up to 808 samples of one held note. Only the first block has a callback, as openLongRun
    // needs.
    static const std::vector<HorizonBlock> held{
        { 256, startNote (50, 0.8f, 1) }, { 256, {} }, { 256, {} }, { 40, {} }
    };
    return held;
}

TEST (FrameOutputRunLockstepTest, EdgeValuesInTheRunLanesTakeTheSameSteps)
{
    const auto& held = heldUntilALongRun();
    for (const auto& state : edgeStates())
        for (const auto& values : laneValues())
        {
            const FrameOutputRunCase passageCase{ state.label, state.setup, held, 0 };
            FrameOutputRunVoice tracked (defaultSoundSnapshot(), passageCase);
            FrameOutputRunVoice reference (defaultSoundSnapshot(), passageCase);
            reference.voice->frameOutputRunReference = true;
            // Play both until a long run is open.
            auto& a = *tracked.voice;
            auto& b = *reference.voice;
            const int frames = openLongRun (a, b, *tracked.snapshot, *reference.snapshot, held);
            // The special values go up to frame 7, so nine frames leave frame 8 as an ordinary one
            // after them, where anything they left in a filter can show. The test must stop here
            // if the run is shorter, because the writes below would go past its frames.
            ASSERT_GE (frames, 9) << state.label << ": no long run opened";
            ASSERT_EQ (frames, b.sourceRender.runFramesLeft);

            // The special values on frames 1, 4 and 7 of the next chunk, on one side or both.
            for (Voice* voice : { &a, &b })
            {
                auto& run = voice->sourceRender;
                for (const int f : { 1, 4, 7 })
                {
                    // The lanes are indexed from the start of the run, so the next frame's place
                    // is added: with runNextFrame at 3, frame 4 of the chunk lies at index 7.
                    const auto k = static_cast<size_t> (run.runNextFrame + f);
                    for (size_t src = 0; src < 4; ++src)
                    {
                        run.runSourceLanes[src][0][k] = values.sources[src];
                        // The three frames differ in which sides are set. Frame 1 has sources and
                        // ring on both, frame 4 has the sources on the first side alone, and frame
                        // 7 has the ring on the first side alone, so a path that takes one side
                        // for both is found out.
                        if (f != 4)
                            run.runSourceLanes[src][1][k] = values.sources[src];
                    }
                    run.runRingLanes[0][k] = values.ring;
                    run.runRingLanes[1][k] = f == 7 ? 0.0f : values.ring;
                }
            }
            expectTheSameRun (a, b, frames, state.takesSends, std::string (state.label) + ", " + values.label);
        }
}

TEST (FrameOutputRunLockstepTest, GraphFilterStatesThatAreNotFiniteTakeTheSameSteps)
{
    // A state of filter 1's or filter 2's post filter (both channels, which
    // keeps them twins) set to a value whose steps leave the finite floats,
    // which the flushes clear, before a run through the source graph.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const auto& held = heldUntilALongRun();
    // Two filters, two states and four values make 16 runs, each on new voices so that a value set
    // for one cannot linger into the next.
    for (const size_t filter : { size_t{ 0 }, size_t{ 1 } })
        for (const bool secondState : { false, true })
            for (const float value : { inf, -inf, std::numeric_limits<float>::quiet_NaN(), FLT_MAX })
            {
                const FrameOutputRunCase passageCase{ "graph", voicetest::sourceGraphThroughFilters, held, 0 };
                FrameOutputRunVoice tracked (defaultSoundSnapshot(), passageCase);
                FrameOutputRunVoice reference (defaultSoundSnapshot(), passageCase);
                reference.voice->frameOutputRunReference = true;
                auto& a = *tracked.voice;
                auto& b = *reference.voice;
                const int frames = openLongRun (a, b, *tracked.snapshot, *reference.snapshot, held);
                ASSERT_GE (frames, 9) << "no long run opened";
                ASSERT_EQ (frames, b.sourceRender.runFramesLeft);
                // Channels 0 and 1 belong to filter 1, channels 2 and 3 to filter 2. The states
                // are set after the run has opened and just before it is rendered, so no ordinary
                // sample can clear them first.
                for (Voice* voice : { &a, &b })
                    for (const size_t channel : { 2 * filter, 2 * filter + 1 })
                    {
                        // The conditional below yields the member itself and not a copy of it, so
                        // the assignment writes into the filter.
                        auto& postFilter = voice->mainFilters[channel].postFilterA;
                        (secondState ? postFilter.ic2eq : postFilter.ic1eq) = value;
                    }
                expectTheSameRun (a,
                                  b,
                                  frames,
                                  true,
                                  "filter " + std::to_string (filter + 1) +
                                      (secondState ? ", state 2 " : ", state 1 ") + std::to_string (value));
            }
}

/** Set-ups whose graph filters both take the settled steps, so that over a
    long run filter 2 steps a stretch behind filter 1, their recursions side
    by side: twins, a filter held in bypass, channels apart, no cascade. */
const std::vector<std::pair<const char*, SnapshotEdit>>& sideBySideSetUps()
{
    static const std::vector<std::pair<const char*, SnapshotEdit>> setUps{
        { "both filters wet", voicetest::sourceGraphThroughFilters },
        { "filter 2 held in bypass",
          [] (Snapshot& s)
          {
              voicetest::sourceGraphThroughFilters (s);
              // With the mix at 0 the filter is in bypass, but it keeps its place in the cascade,
              // so the other filter's steps must not be taken for its own. The row after this one
              // has the roles the other way round.
              s.synth.filterPair.filter2.mix = 0.0f;
          } },
        { "filter 1 held in bypass",
          [] (Snapshot& s)
          {
              voicetest::sourceGraphThroughFilters (s);
              s.synth.filterPair.filter1.mix = 0.0f;
          } },
        { "channels apart",
          [] (Snapshot& s)
          {
              // The panned unison gives the two channels different signals. The graph set-up
              // follows it, so that its routes stand.
              pannedUnison (s);
              voicetest::sourceGraphThroughFilters (s);
          } },
        { "filter 1 on Main, not cascading",
          [] (Snapshot& s)
          {
              voicetest::sourceGraphThroughFilters (s);
              // Filter 1 no longer feeds filter 2 here, so filter 2 does not have to wait for
              // filter 1's results.
              s.synth.voiceExtras.audioGraphNodes[voicetest::graphFilter1Node].destination = voicetest::graphMain;
          } },
    };
    return setUps;
}

/** What a long run meets: a post filter state of one graph filter (both
    channels) set before it, or source values deep in it that end the
    filters' settled stretches there (on both channels or on the left alone). */
struct LongRunEvent
{
    const char* label;
    int filter = -1; ///< the filter whose state is set (-1: none)
    // Read only when filter is 0 or above.
    float state = 0.0f;
    // Counted from the next frame of the run. Each must lie below the 200 frames that the test
    // guarantees; the largest in use is 190.
    std::vector<int> frames{}; ///< frames of the run whose source values are set
    float source = 0.0f;
    // Setting the left channel alone makes two channels that were equal differ in the middle of
    // the run.
    bool leftOnly = false;
};

const std::vector<LongRunEvent>& longRunEvents()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The smallest normal float is about 1.2e-38, so 1.0e-40 is subnormal but not zero.
    constexpr float subnormal = 1.0e-40f;
    // The first row leaves every field at its default and so plays the run undisturbed. The silent
    // row names both neighbouring frames, such as 63 and 64, and lone ones, such as 100, so that
    // stretches are ended by one frame and by two.
    static const std::vector<LongRunEvent> events{
        { "nothing" },
        { "filter 2's states subnormal", 1, subnormal },
        { "filter 2's states infinite", 1, inf },
        { "filter 2's states NaN", 1, std::numeric_limits<float>::quiet_NaN() },
        { "filter 1's states subnormal", 0, subnormal },
        { "filter 1's states infinite", 0, -inf },
        { "silent sources deep in the run", -1, 0.0f, { 63, 64, 100, 130, 131, 190 }, 0.0f },
        { "subnormal sources on the left", -1, 0.0f, { 70, 150 }, subnormal, true },
        { "a NaN source on the left", -1, 0.0f, { 129 }, std::numeric_limits<float>::quiet_NaN(), true },
    };
    return events;
}

TEST (FrameOutputRunLockstepTest, GraphFiltersSideBySideTakeTheSameStepsOverALongRun)
{
    // Long enough to hold the deepest event, at frame 190, with ordinary frames after it in which
    // its effect on the filters can show.
    constexpr int longRun = 200;
    const auto& held = heldUntilALongRun();
    for (const auto& [label, setup] : sideBySideSetUps())
        for (const auto& event : longRunEvents())
        {
            const std::string where = std::string (label) + ", " + event.label;
            const FrameOutputRunCase passageCase{ label, setup, held, 0 };
            FrameOutputRunVoice tracked (defaultSoundSnapshot(), passageCase);
            FrameOutputRunVoice reference (defaultSoundSnapshot(), passageCase);
            reference.voice->frameOutputRunReference = true;
            auto& a = *tracked.voice;
            auto& b = *reference.voice;
            const int frames = openLongRun (a, b, *tracked.snapshot, *reference.snapshot, held, longRun);
            ASSERT_GE (frames, longRun) << where << ": no long run opened";
            ASSERT_EQ (frames, b.sourceRender.runFramesLeft);
            for (Voice* voice : { &a, &b })
            {
                if (event.filter >= 0)
                    for (const auto channel : { 2 * event.filter, 2 * event.filter + 1 })
                    {
                        auto& postFilter = voice->mainFilters[static_cast<size_t> (channel)].postFilterA;
                        // Both states of both channels take the same value, so the event does not
                        // itself make the channels differ.
                        postFilter.ic1eq = postFilter.ic2eq = event.state;
                    }
                auto& run = voice->sourceRender;
                for (const int f : event.frames)
                {
                    const auto k = static_cast<size_t> (run.runNextFrame + f);
                    // All four sources get the value, so no ordinary source signal covers it in
                    // those frames. The ring lanes are left as they are.
                    for (size_t src = 0; src < 4; ++src)
                        for (size_t channel = 0; channel < (event.leftOnly ? 1u : 2u); ++channel)
                            run.runSourceLanes[src][channel][k] = event.source;
                }
            }
            expectTheSameRun (a, b, frames, true, where);
            // The graph filters' states too: a value the steps should have
            // flushed may leave the slots as they are and show only here.
            for (size_t unit = 0; unit < 4; ++unit)
            {
                const auto& x = a.mainFilters[unit];
                const auto& y = b.mainFilters[unit];
                EXPECT_TRUE (sameBits (x.postFilterA.ic1eq, y.postFilterA.ic1eq) &&
                             sameBits (x.postFilterA.ic2eq, y.postFilterA.ic2eq) &&
                             sameBits (x.lastOutput, y.lastOutput))
                    << where << ": the states of filter unit " << unit;
            }
        }
}

TEST (FrameOutputRunLockstepTest, ZeroFramesDoNothing)
{
    // The blocks are only there to fill the case; the test starts the note and plays the samples
    // itself.
    const LockstepCase c{ "held", [] (Snapshot&) {}, passage(), 0.0 };
    const FrameOutputRunCase passageCase{ c.label, c.setup, c.blocks, 0 };
    FrameOutputRunVoice played (defaultSoundSnapshot(), passageCase);
    played.voice->startNote (50, 0.8f, 1, 1);
    for (int n = 0; n < 64; ++n)
    {
        std::array<float, 2> out{};
        // Counts down from 64 to 1, as openLongRun does for a block of 64 samples.
        played.voice->renderHorizonSamples = 64 - n;
        played.voice->renderSample (out[0], out[1], false, false, 0);
    }
    const auto before = played.voice->sourceRender.runNextFrame;
    // A value that the call would hardly produce by chance, so a write to the slot would be seen.
    std::array<float, 2> slot{ 3.0f, 3.0f };
    played.voice->renderFrameOutputRun (&slot, 0);
    // The run's place, the slot and the steady count must all be as before the call. The count of
    // 0 also shows that the 64 single samples added nothing to it, so elsewhere it tells of chunks
    // alone.
    EXPECT_EQ (played.voice->sourceRender.runNextFrame, before);
    EXPECT_EQ (slot[0], 3.0f);
    EXPECT_EQ (played.voice->steadyFrameOutputFrames, 0);
}

} // namespace
