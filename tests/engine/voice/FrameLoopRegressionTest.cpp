/*
 * Plays one fixed three-note passage per table entry and compares the hash of the rendered output
 * with the value recorded in that entry. An entry is a label, up to three functions that edit one
 * shared parameter snapshot, and its hash. renderCase applies the first edit before the notes
 * start and the other two between blocks while notes sound, so the voices must take up the new
 * parameters mid-note. The small helpers above the table set groups of fields that several entries
 * share. Because the passage is the same for the whole table, changing its notes, offsets or block
 * counts invalidates the recorded hashes together.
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
using voicetest::expectRecordedHash;
using voicetest::expectDistinctHashes;

/** Pins the exact output of the voice's frame loop and output stage over
    passages that move what the loop decides once per output sample or per
    control interval: source pans (post-unison and plain), sub and noise
    switched on and off, the held noise tap, the excitation stages, the
    source graph and its sends, the three qualities with the half-band
    change-over, glides in mono and legato, drift, filters 3 and 4, grain
    clouds, followers and level changes in the middle of a note, note off
    and release. */
constexpr int heldBlocks = 96;
// Must lie in 1 to heldBlocks - 1, the range of renderCase's held loop; outside it the change
// would silently never be applied. Block 24 comes before the third note enters at block 48, so
// this change meets two sounding notes.
constexpr int changeBlock = 24;
// Block 60 comes after the third note's entry at block 48, so this change meets three held notes.
// It must stay above changeBlock, because laterChange builds on what change has set.
constexpr int secondChangeBlock = 60;
// Counted after the block that carries the note-offs: a passage is 96 held blocks, 1 release block
// and these 40, 137 in all.
constexpr int releasedBlocks = 40;

using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;

// The edits accumulate on one snapshot: a field set by edit keeps its value through both changes
// unless one of them writes it again.
struct FrameLoopCase
{
    const char* label;
    // Must not be empty: renderCase calls it without a check, and calling an empty std::function
    // throws.
    SnapshotEdit edit;        ///< the patch the notes start with
    SnapshotEdit change;      ///< applied on top of it at changeBlock (may be empty)
    SnapshotEdit laterChange; ///< applied on top of both at secondChangeBlock (may be empty)
    uint64_t expectedHash;
};

/** Three overlapping notes (the third enters mid-passage), all released together. */
OutputHash renderCase (const FrameLoopCase& c)
{
    // This snapshot lives for the whole passage, since the later changes edit it in place instead
    // of starting afresh.
    auto snapshot = HashedRender::startingSnapshot();
    c.edit (*snapshot);

    HashedRender rig (*snapshot);
    // Edits the running snapshot, then hands the whole of it to the engine, so the engine receives
    // the earlier edits along with the new one.
    const auto applyChange = [&] (const SnapshotEdit& change)
    {
        // An empty change returns before the engine is touched, so such a case gets no extra
        // snapshot application at that block.
        if (!change)
            return;
        change (*snapshot);
        rig.engine->applyParameterSnapshot (*snapshot);
    };

    using Type = velmor::EngineEventType;
    // This is block 0, which is why the held loop starts at 1. The second note begins at offset
    // 31, so a voice starts inside a block and not only at its edge.
    rig.renderBlock ({ noteEvent (Type::noteOn, 45, 0.9f, 0), noteEvent (Type::noteOn, 57, 0.6f, 31) });
    for (int b = 1; b < heldBlocks; ++b)
    {
        // Changes go in before the block is rendered, so block 24 is the first one heard with the
        // new parameters.
        if (b == changeBlock)
            applyChange (c.change);
        if (b == secondChangeBlock)
            applyChange (c.laterChange);

        std::vector<velmor::EngineEvent> events;
        // 96 / 2 = 48, which falls between the two changes: the third note starts on the
        // parameters of the first change and is then moved by the second.
        if (b == heldBlocks / 2)
            events.push_back (noteEvent (Type::noteOn, 69, 1.0f, 77));
        rig.renderBlock (events);
    }
    // The offsets rise in time order. The last two releases are one sample apart, so runs of 37
    // samples and of a single sample lie between the events.
    rig.renderBlock ({ noteEvent (Type::noteOff, 45, 0.0f, 3),
                       noteEvent (Type::noteOff, 57, 0.0f, 40),
                       noteEvent (Type::noteOff, 69, 0.0f, 41) });
    // The blocks after the note-offs count towards the hash too, so the release is pinned as well
    // as the held sound.
    for (int b = 0; b < releasedBlocks; ++b)
        rig.renderBlock ({});
    return rig.hash;
}

// Leaves source 0 as the starting snapshot has it and adds source 1 at a lower gain.
void twoSources (Snapshot& s)
{
    s.synth.sourceSwitches.sourceEnabled[1] = true;
    s.synth.sourceCore.gain[1] = 0.4f;
}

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

// Sets the mix as well as the model, so a case that wants another mix must write it after this
// call.
void drivenFilter (Snapshot& s)
{
    s.synth.filterPair.filter1.model = 4;
    s.synth.filterPair.filter1.mix = 0.7f;
}

// Writes the route into the stage's control array as a float; stage is used as an index without a
// range check.
void excitationOn (Snapshot& s, size_t stage, float route)
{
    constexpr size_t routeControl = 17;
    s.synth.voiceExtras.excitation[stage].enabled = true;
    s.synth.voiceExtras.excitation[stage].controls[routeControl] = route;
}

// The cases pass voiceMode 1 for mono and 2 for legato. The detached flag is set in both.
void glide (Snapshot& s, int voiceMode, float seconds)
{
    s.synth.noteHandling.voiceMode = voiceMode;
    s.synth.noteHandling.glideSeconds = seconds;
    s.synth.noteHandling.glideOnDetached = true;
}

// The table is built on the first call and then kept, so references into it stay valid and test
// registration can ask for its size at any time.
const std::vector<FrameLoopCase>& frameLoopCases()
{
    static const std::vector<FrameLoopCase> cases{
        { "two sources panned apart",
          [] (Snapshot& s)
          {
              twoSources (s);
              s.synth.sourceCore.pan[0] = -1.0f;
              s.synth.sourceCore.pan[1] = 0.35f;
          },
          {}, {}, 0x2e42d500bab3c0ecull },
        { "pans moved to the edges and back mid-note",
          [] (Snapshot& s) { twoSources (s); },
          [] (Snapshot& s)
          {
              s.synth.sourceCore.pan[0] = 1.0f;
              s.synth.sourceCore.pan[1] = -1.0f;
          },
          [] (Snapshot& s)
          {
              s.synth.sourceCore.pan[0] = 0.0f;
              s.synth.sourceCore.pan[1] = 0.0f;
          },
          0x534689b1ba08e619ull },
        { "post-unison pan at both edges over a unison stack",
          [] (Snapshot& s)
          {
              twoSources (s);
              s.synth.audioGraph.independentUnison = true;
              // The second change clears the flag of source 1 while its pan stays at 1.0, so that
              // source changes pan method without changing position.
              s.synth.pitchReference.postUnisonPan = { true, true, false, false };
              s.synth.sourceCore.unisonVoices = { 4, 2, 1, 1 };
              s.synth.sourceCore.pan[0] = -1.0f;
              s.synth.sourceCore.pan[1] = 1.0f;
          },
          [] (Snapshot& s) { s.synth.sourceCore.pan[0] = 0.25f; },
          [] (Snapshot& s) { s.synth.pitchReference.postUnisonPan[1] = false; },
          0x5f81b897b156c94eull },
        { "sub on, its waveform changed, then off",
          [] (Snapshot& s) { s.synth.subNoise.subGain = 0.6f; },
          [] (Snapshot& s) { s.synth.sourceSwitches.subEnabled = true; },
          [] (Snapshot& s)
          {
              s.synth.subNoise.subWaveform = 1;
              s.synth.sourceSwitches.subEnabled = false;
          },
          0x837e563a118b0c73ull },
        { "sub following source D at quality 0",
          [] (Snapshot& s)
          {
              subOn (s, 0.5f);
              s.synth.subNoise.subSource = true;
              s.synth.filterRouting.qualityMode = 0;
          },
          [] (Snapshot& s) { s.synth.subNoise.subGain = 0.9f; }, {}, 0x0f4954b89a03ae03ull },
        { "held white tap while the noise is off",
          [] (Snapshot& s)
          {
              // The noise switch is left alone here. From block 24 the tap flag is cleared while
              // the sub plays on.
              s.synth.subNoise.vectorWhiteTap = true;
              s.synth.subNoise.noiseType = 0;
              subOn (s, 0.2f);
          },
          [] (Snapshot& s) { s.synth.subNoise.vectorWhiteTap = false; }, {}, 0xcb562dcef2a051dfull },
        { "noise with density, width and vector modulation switched mid-note",
          [] (Snapshot& s)
          {
              noiseOn (s, 0.5f);
              s.synth.sourceCore.pan[0] = 0.5f;
              s.synth.subNoise.rateDensity = true;
              s.synth.subNoise.stereoWidth = 0.8f;
          },
          [] (Snapshot& s)
          {
              // Density and width stay set from the start, so these two fields act on top of them.
              s.synth.subNoise.vectorModulation = true;
              s.synth.subNoise.noiseType = 2;
          },
          [] (Snapshot& s) { s.synth.sourceSwitches.noiseEnabled = false; },
          0x8219ee517571c4c4ull },
        { "excitation stages routed to filter 2 and direct",
          [] (Snapshot& s)
          {
              excitationOn (s, 0, 1.0f);
              excitationOn (s, 1, 3.0f);
              s.synth.sourceCore.gain[0] = 0.3f;
          },
          [] (Snapshot& s) { s.synth.voiceExtras.excitation[0].enabled = false; }, {}, 0x7b6f8ae3dd39638bull },
        { "excitation stage switched on mid-note with the sub",
          [] (Snapshot& s) { subOn (s, 0.3f); },
          [] (Snapshot& s) { excitationOn (s, 1, 2.0f); }, {}, 0x24db7559983343f3ull },
        { "source graph with sends at quality 2, switched off mid-note",
          [] (Snapshot& s)
          {
              // The change clears only this flag; voiceSend keeps its 0.5, so the switch alone has
              // to end the sends.
              s.synth.audioGraph.audioGraphEnabled = true;
              s.synth.audioGraph.voiceSend = 0.5f;
              s.synth.filterRouting.qualityMode = 2;
              subOn (s, 0.4f);
          },
          [] (Snapshot& s) { s.synth.audioGraph.audioGraphEnabled = false; }, {}, 0x2ea13ca6c5a67a0full },
        { "source graph switched on mid-note at quality 0 over a driven filter",
          [] (Snapshot& s)
          {
              drivenFilter (s);
              s.synth.filterRouting.qualityMode = 0;
          },
          [] (Snapshot& s) { s.synth.audioGraph.audioGraphEnabled = true; },
          [] (Snapshot& s)
          {
              // Graph and quality move in the same snapshot: the passage runs quality 0 without
              // the graph, quality 0 with it, then quality 1 without it, with the driven filter
              // set throughout.
              s.synth.audioGraph.audioGraphEnabled = false;
              s.synth.filterRouting.qualityMode = 1;
          },
          0xd1349a4796c6c3cfull },
        { "half-band path at quality 2 switched off and on mid-note",
          [] (Snapshot& s)
          {
              // Only the mix moves afterwards, 0.7 to 0 to 0.5; model and quality stay, so the
              // path has to follow the mix alone.
              drivenFilter (s);
              s.synth.filterRouting.qualityMode = 2;
          },
          [] (Snapshot& s) { s.synth.filterPair.filter1.mix = 0.0f; },
          [] (Snapshot& s) { s.synth.filterPair.filter1.mix = 0.5f; },
          0xc3aae696990fd87full },
        { "qualities 0, 1 and 2 in turn with a driven filter 2",
          [] (Snapshot& s)
          {
              s.synth.filterPair.filter2.model = 8;
              s.synth.filterPair.filter2.mix = 0.6f;
              s.synth.filterPair.balance = 0.7f;
              s.synth.filterRouting.qualityMode = 0;
          },
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 1; },
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; },
          0x31d7b863c493820bull },
        { "LFO on filter 1 mix crosses the audible threshold",
          [] (Snapshot& s)
          {
              drivenFilter (s);
              // Must follow drivenFilter, which would otherwise put the mix back to 0.7. From a
              // base of 0, the mix is raised by the route alone.
              s.synth.filterPair.filter1.mix = 0.0f;
              addRoute (s, 1, 39, 0.4f);
          },
          {}, {}, 0xd98b14fa91292a5bull },
        { "mono glide between overlapping notes",
          [] (Snapshot& s)
          {
              // The glide time becomes 0.6 at block 24, so the third note at block 48 enters with
              // the longer time already set.
              glide (s, 1, 0.15f);
              subOn (s, 0.3f);
          },
          [] (Snapshot& s) { s.synth.noteHandling.glideSeconds = 0.6f; }, {}, 0xd38483d325c6fb17ull },
        { "legato glide at quality 2",
          [] (Snapshot& s)
          {
              glide (s, 2, 0.08f);
              s.synth.filterRouting.qualityMode = 2;
          },
          {}, {}, 0x5f5695c3c3e71397ull },
        { "drift of the motion control changed mid-note",
          [] (Snapshot& s)
          {
              twoSources (s);
              s.synth.scene.soundDnaMotion = 0.8f;
          },
          [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.0f; },
          [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.3f; },
          0x28346718a554aa4full },
        { "filters 3 and 4 fed by the sources, then cascaded",
          [] (Snapshot& s)
          {
              twoSources (s);
              subOn (s, 0.4f);
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.sourceFilter34Routes = { 1, 2, 0, 0, 3, 0 };
          },
          [] (Snapshot& s)
          {
              // The source routes are cleared in the same snapshot that turns on the cascade
              // input, so no block is rendered with both set.
              s.synth.voiceExtras.filters34InUse = false;
              s.synth.filterRouting.sourceFilter34Routes = {};
              s.synth.filterRouting.filter34Input = true;
              s.synth.filterRouting.filter34Routing = 1;
          },
          [] (Snapshot& s) { s.synth.filterRouting.filter34Routing = 0; },
          0xc6edfebf533997f3ull },
        { "grain cloud amount with the sources",
          [] (Snapshot& s)
          {
              twoSources (s);
              s.synth.voiceExtras.nebula.amount = 0.6f;
          },
          [] (Snapshot& s) { s.synth.voiceExtras.nebula.amount = 0.0f; }, {}, 0x6e9affdbdca1d945ull },
        { "output level, voice amp and source levels change mid-note",
          [] (Snapshot& s)
          {
              twoSources (s);
              s.synth.filterPair.ampOutputDb = -6.0f;
          },
          [] (Snapshot& s)
          {
              // From -6 to 12 dB is a step of 18 dB, a factor of about 7.9, taken while two notes
              // sound.
              s.synth.filterPair.ampOutputDb = 12.0f;
              s.synth.filterPair.vectorVoiceAmp = 0.4f;
              s.synth.sourceCore.gain[1] = 0.9f;
          },
          [] (Snapshot& s)
          {
              s.synth.filterPair.ampOutputDb = 0.0f;
              s.synth.filterPair.vectorVoiceAmp = -1.0f;
              // Source 1 remains, at the gain of 0.9 that the first change gave it.
              s.synth.sourceSwitches.sourceEnabled[0] = false;
          },
          0x125efea1ae4628afull },
        { "sources C and D set the headroom",
          [] (Snapshot& s)
          {
              s.synth.sourceSwitches.sourceEnabled = { true, true, true, true };
              // Source C is switched on but almost silent. The first change takes D's gain to 0
              // without clearing its switch, so gain and switch disagree for the rest of the
              // passage.
              s.synth.sourceCore.gain = { 0.5f, 0.3f, 0.006f, 0.2f };
          },
          [] (Snapshot& s) { s.synth.sourceCore.gain[3] = 0.0f; },
          [] (Snapshot& s) { s.synth.scene.vectorAmount = 0.5f; },
          0xa0657c90b2793337ull },
        { "followers on the filter and sum nodes",
          [] (Snapshot& s)
          {
              subOn (s, 0.4f);
              s.synth.contours.followers[1].enabled = true;
              s.synth.contours.followers[1].input = 6;
              // This second follower stays on when the change switches off the other one.
              s.synth.contours.followers[3].enabled = true;
              s.synth.contours.followers[3].input = 8;
          },
          [] (Snapshot& s) { s.synth.contours.followers[1].enabled = false; }, {}, 0xb14291330597d1ebull },
        { "sub and noise routes split, then back to both",
          [] (Snapshot& s)
          {
              subOn (s, 0.5f);
              s.synth.filterRouting.subFilterRoute = 1;
          },
          [] (Snapshot& s) { s.synth.filterRouting.subFilterRoute = 2; },
          [] (Snapshot& s) { s.synth.filterRouting.noiseFilterRoute = 3; },
          0x0936f11d5952cf9full },
    };
    return cases;
}

// Holds no state; the parameter is a position in frameLoopCases().
class FrameLoopRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FrameLoopRegression, RendersTheRecordedOutputExactly)
{
    const auto& c = frameLoopCases()[GetParam()];
    const auto hash = renderCase (c);
    expectRecordedHash ("frame loop", c.label, hash, c.expectedHash, 0.0f);
}

TEST (FrameLoopRegressionCases, DifferentPatchesRenderDifferentOutput)
{
    // Guards the guard: every case must exercise a path of its own.
    const auto& cases = frameLoopCases();
    // Two entries with the same hash would mean that what sets them apart never reached the
    // output, and one of them would guard nothing.
    expectDistinctHashes (cases);
}

// The range follows the table's size, so a new entry gets its test without an edit here. Tests are
// numbered by position, so inserting an entry in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P (Patches, FrameLoopRegression, ::testing::Range<size_t> (0, frameLoopCases().size()));

} // namespace
