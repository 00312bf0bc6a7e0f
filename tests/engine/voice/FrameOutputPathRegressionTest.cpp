/*
 * Plays one fixed score through the engine for each patch in a table and compares a hash of the
 * render with the recorded one. A case edits the starting snapshot before the rig is built, and up
 * to two more edits go onto that same snapshot while notes sound, so later edits keep what earlier
 * ones set. The score runs in block order: two notes at 0, the change at 12, a third note at 20,
 * its repeat at 26, the later change at 32, the note-offs at 40 and then 60 empty blocks. The
 * table is indexed by the parameterized test and is also handed whole to a check for distinct
 * hashes.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"

#include "OutputHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using voicetest::addRoute;
using voicetest::expectDistinctHashes;
using voicetest::expectRecordedHash;
using voicetest::HashedRender;
using voicetest::noteEvent;
using voicetest::OutputHash;

/** Pins the exact output of each road through the frame output around the
    filters: the plain road and the staged one, the sub and noise heard and
    unheard and switched mid-note, route ramps that move, every main route of
    the sources, split routing, the excitation stages, the followers, filters
    3 and 4 cascaded and fed by the sources, the source graph, the grain
    clouds, the de-click of a retrigger and of a steal, the release to idle
    and every quality. Most blocks carry no event, so the engine renders them
    whole (the voices see a render horizon above one sample). */
constexpr int changeBlock = 12;
// The change and note blocks must lie from 1 to releaseBlock - 1, the only blocks the loop in
// renderPathCase() visits; one placed outside would silently never happen. Moving any of them
// alters the input behind every recorded hash.
constexpr int stealBlock = 20;
constexpr int retriggerBlock = 26;
constexpr int laterChangeBlock = 32;
constexpr int releaseBlock = 40;
constexpr int releasedBlocks = 60; ///< longer than the default 0.25 s release: every voice reaches idle

using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;

struct PathCase
{
    const char* label;
    SnapshotEdit edit;        ///< the patch the notes start with
    SnapshotEdit change;      ///< applied on top of it at changeBlock (may be empty)
    SnapshotEdit laterChange; ///< applied on top of both at laterChangeBlock (may be empty)
    // Depends on the score, the block counts and the starting snapshot as much as on the edits, so
    // a change to any of those calls for new values throughout the table.
    uint64_t expectedHash;
};

OutputHash renderPathCase (const PathCase& c)
{
    auto snapshot = HashedRender::startingSnapshot();
    // Two voices: the third note steals one while it sounds.
    snapshot->synth.filterPair.voiceLimit = 2;
    // Runs after the voice limit is set, so an edit that wrote voiceLimit itself would replace the
    // 2 and could undo the steal.
    c.edit (*snapshot);

    // Built from the edited snapshot, so the patch is in place before the first note and is not a
    // change heard mid-note.
    HashedRender rig (*snapshot);
    const auto applyChange = [&] (const SnapshotEdit& change)
    {
        // Calling an empty std::function throws, so a case without this change leaves here, and
        // the engine is not handed an unchanged snapshot either.
        if (!change)
            return;
        // Edits the running snapshot and not a fresh one: at laterChangeBlock it still holds what
        // the first change wrote.
        change (*snapshot);
        rig.engine->applyParameterSnapshot (*snapshot);
    };

    using Type = velmor::EngineEventType;
    // This is block 0, which is why the loop below starts at 1.
    rig.renderBlock ({ noteEvent (Type::noteOn, 48, 0.8f, 0), noteEvent (Type::noteOn, 55, 0.5f, 17) });
    for (int b = 1; b < releaseBlock; ++b)
    {
        // Both changes are applied before their block is rendered, so the whole of that block is
        // played with the new patch.
        if (b == changeBlock)
            applyChange (c.change);
        if (b == laterChangeBlock)
            applyChange (c.laterChange);

        std::vector<velmor::EngineEvent> events;
        if (b == stealBlock)
            events.push_back (noteEvent (Type::noteOn, 60, 1.0f, 40));
        // Note 60 has had no note-off since stealBlock, six blocks earlier, so it is struck again
        // while held.
        if (b == retriggerBlock)
            events.push_back (noteEvent (Type::noteOn, 60, 0.7f, 3));
        rig.renderBlock (events);
    }
    // All three notes are released although only two voices exist, so the score need not know
    // whether 48 or 55 lost its voice to 60.
    rig.renderBlock ({ noteEvent (Type::noteOff, 48, 0.0f, 0),
                       noteEvent (Type::noteOff, 55, 0.0f, 5),
                       noteEvent (Type::noteOff, 60, 0.0f, 9) });
    for (int b = 0; b < releasedBlocks; ++b)
        rig.renderBlock ({});
    return rig.hash;
}

void allSourcesOn (Snapshot& s)
{
    for (auto& enabled : s.synth.sourceSwitches.sourceEnabled)
        enabled = true;
    // Writes all four gains at once, so a case that wants another gain for one source has to set
    // it after this call.
    s.synth.sourceCore.gain = { 0.8f, 0.6f, 0.5f, 0.4f };
}

// The switch and the gain are separate fields: a case that sets only subGain prepares a level
// without turning the sub on.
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

void sourceRoutes (Snapshot& s, std::array<int32_t, 4> routes)
{
    // Replaces the routes of all four sources, so a source meant to keep its route has to be given
    // it again.
    s.synth.filterRouting.sourceFilterRoute = routes;
}

// The list is built on the first call and lives until the program ends, so references into it stay
// valid. Its order fixes the index of each test.
const std::vector<PathCase>& pathCases()
{
    static const std::vector<PathCase> cases{
        { "plain road at quality 0",
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; },
          {},
          {},
          0xc60a101271b201bbull },
        { "plain road at quality 1",
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 1; },
          {},
          {},
          0x04918de25460e96bull },
        { "plain road at quality 2",
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; },
          {},
          {},
          0xd63fe8be477b7117ull },
        { "all sources to filter 1, quality changed mid-note",
          allSourcesOn,
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; },
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; },
          0x8558b6ff02887023ull },
        { "sources to filter 2, direct, both and dropped",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              // Read with the label, source 0 goes to filter 2 (1), source 1 direct (3), source 2
              // to both (2), and source 3 is dropped (5). At block 12 all four routes are
              // replaced.
              sourceRoutes (s, { 1, 3, 2, 5 });
          },
          [] (Snapshot& s) {
              sourceRoutes (s, { 2, 2, 0, 1 });
          },
          {},
          0x4feafa0a63525783ull },
        { "split routing with sources on both",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              // Routing goes from 3 to 1 at block 12 and back to 3 at block 32, while the source
              // and sub routes set below stay as they are.
              s.synth.filterPair.routing = 3;
              sourceRoutes (s, { 2, 0, 1, 2 });
              subOn (s, 0.5f);
          },
          [] (Snapshot& s) { s.synth.filterPair.routing = 1; },
          [] (Snapshot& s) { s.synth.filterPair.routing = 3; },
          0x9dc9192299d1329bull },
        { "sub unheard, heard, then unheard again mid-note",
          [] (Snapshot& s) { s.synth.subNoise.subGain = 0.7f; },
          [] (Snapshot& s) { s.synth.sourceSwitches.subEnabled = true; },
          [] (Snapshot& s) { s.synth.sourceSwitches.subEnabled = false; },
          0x20edd8b77c740807ull },
        { "sub heard from the start, switched off mid-note",
          [] (Snapshot& s)
          {
              subOn (s, 0.6f);
              s.synth.subNoise.subWaveform = 1;
          },
          [] (Snapshot& s) { s.synth.sourceSwitches.subEnabled = false; },
          {},
          0x4f37002be5646d2bull },
        { "sub an octave down, its level to 0 and back",
          [] (Snapshot& s)
          {
              // The sub stays switched on throughout; only its gain moves, from 0.5 to 0 to 0.9.
              // Silence comes here from the level, where the two cases above use the switch.
              subOn (s, 0.5f);
              s.synth.subNoise.subOctave = -2;
          },
          [] (Snapshot& s) { s.synth.subNoise.subGain = 0.0f; },
          [] (Snapshot& s) { s.synth.subNoise.subGain = 0.9f; },
          0xcd5fbcec087822dbull },
        { "noise on, then off, mid-note",
          [] (Snapshot& s)
          {
              // The noise gain stays at 0.5 while its switch goes off at block 12 and on again at
              // block 32; the sub keeps sounding through both.
              noiseOn (s, 0.5f);
              subOn (s, 0.25f);
          },
          [] (Snapshot& s) { s.synth.sourceSwitches.noiseEnabled = false; },
          [] (Snapshot& s) { s.synth.sourceSwitches.noiseEnabled = true; },
          0x78f5509904c18cf7ull },
        { "noise white tap held for the vector",
          [] (Snapshot& s)
          {
              // This edit asks for the white tap but does not set noiseEnabled, so it exercises
              // the tap apart from the noise switch.
              s.synth.subNoise.vectorWhiteTap = true;
              s.synth.subNoise.noiseType = 0;
              subOn (s, 0.35f);
              s.synth.filterRouting.subFilterRoute = 0;
          },
          {},
          {},
          0x34f2aa6f4d39eee3ull },
        { "sub and noise route ramps move mid-note",
          [] (Snapshot& s)
          {
              subOn (s, 0.6f);
              noiseOn (s, 0.3f);
          },
          [] (Snapshot& s)
          {
              // The two routes part here, to 3 and 0, and meet again at 2 at block 32, so each
              // change moves both.
              s.synth.filterRouting.subFilterRoute = 3;
              s.synth.filterRouting.noiseFilterRoute = 0;
          },
          [] (Snapshot& s)
          {
              s.synth.filterRouting.subFilterRoute = 2;
              s.synth.filterRouting.noiseFilterRoute = 2;
          },
          0x7de4a14ea6155067ull },
        { "sub routed to filter 2 with split routing",
          [] (Snapshot& s)
          {
              subOn (s, 0.6f);
              s.synth.filterRouting.subFilterRoute = 1;
              s.synth.filterPair.routing = 3;
          },
          {},
          {},
          0xc49cf410bc349437ull },
        { "excitation stage on, then off",
          [] (Snapshot& s)
          {
              // Slot 0 runs alone at first, both slots run from block 12, and slot 1 runs alone
              // from block 32, because the later change switches off slot 0 only.
              s.synth.voiceExtras.excitation[0].enabled = true;
              subOn (s, 0.45f);
              s.synth.filterRouting.subFilterRoute = 3;
          },
          [] (Snapshot& s) { s.synth.voiceExtras.excitation[1].enabled = true; },
          [] (Snapshot& s) { s.synth.voiceExtras.excitation[0].enabled = false; },
          0x2e99b62573f4f04full },
        { "followers read the sum and filter 1",
          [] (Snapshot& s)
          {
              subOn (s, 0.4f);
              // Two followers start, and the change at block 12 turns off only the first, so the
              // third runs on to the end with its own input.
              s.synth.contours.followers[0].enabled = true;
              s.synth.contours.followers[0].input = 8;
              s.synth.contours.followers[2].enabled = true;
              s.synth.contours.followers[2].input = 6;
              addRoute (s, 1, 33, 0.2f);
          },
          [] (Snapshot& s) { s.synth.contours.followers[0].enabled = false; },
          {},
          0x8f12bd1c579bf80full },
        { "filters 3 and 4 cascaded, in series then half to each",
          [] (Snapshot& s)
          {
              // The routing moves from 1 to 0 while the input is on. At block 32 the input alone
              // is switched off and the routing stays at 0.
              s.synth.filterRouting.filter34Input = true;
              s.synth.filterRouting.filter34Routing = 1;
          },
          [] (Snapshot& s) { s.synth.filterRouting.filter34Routing = 0; },
          [] (Snapshot& s) { s.synth.filterRouting.filter34Input = false; },
          0x7bdf8917a57ac277ull },
        { "filters 3 and 4 fed by the sources and the sub",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              subOn (s, 0.5f);
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.sourceFilter34Routes = { 1, 0, 2, 3 };
              // Indices 0 to 3 are taken by the four sources, so index 4 is the one after them; by
              // the label it belongs to the sub.
              s.synth.filterRouting.bothFilters34[4] = true;
          },
          [] (Snapshot& s) { s.synth.filterRouting.filter34Routing = 3; },
          [] (Snapshot& s) { s.synth.voiceExtras.filters34InUse = false; },
          0xf24cb7a18c66decbull },
        { "source graph on, then off",
          [] (Snapshot& s)
          {
              s.synth.audioGraph.audioGraphEnabled = true;
              // The send stays at 0.5 when the graph is switched off at block 12, so the switch
              // alone makes that change.
              s.synth.audioGraph.voiceSend = 0.5f;
          },
          [] (Snapshot& s) { s.synth.audioGraph.audioGraphEnabled = false; },
          {},
          0x7f4e3825b7c2944full },
        { "grain clouds fade in over the sources",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              sourceRoutes (s, { 0, 1, 0, 1 });
              s.synth.voiceExtras.nebula.amount = 0.6f;
          },
          [] (Snapshot& s) { s.synth.voiceExtras.nebula.amount = 0.0f; },
          {},
          0x11e945bcc7f5e177ull },
        { "output level, voice amp and LFO to amp level mid-note",
          [] (Snapshot& s) { s.synth.filterPair.vectorVoiceAmp = 0.4f; },
          [] (Snapshot& s)
          {
              // Level and route are added here on top of the voice amp of 0.4. Both remain when
              // the later change sets that amp to -1, so all three act together from block 12 to
              // block 32.
              s.synth.filterPair.ampOutputDb = -6.0f;
              addRoute (s, 1, 33, 0.5f);
          },
          [] (Snapshot& s) { s.synth.filterPair.vectorVoiceAmp = -1.0f; },
          0xc099a67f4469f4ffull },
        { "extra sources sounding set the headroom",
          [] (Snapshot& s)
          {
              allSourcesOn (s);
              // Set after allSourcesOn(), which would otherwise write 0.5 over it. The gains then
              // run 0.8, 0.6, 0.005, 0.4, with the last falling to 0.002 at block 12 and the third
              // rising to 1.0 at block 32.
              s.synth.sourceCore.gain[2] = 0.005f;
          },
          [] (Snapshot& s) { s.synth.sourceCore.gain[3] = 0.002f; },
          [] (Snapshot& s) { s.synth.sourceCore.gain[2] = 1.0f; },
          0x331264375d4739ebull },
        { "LFO 1 to sub level with the sub heard",
          [] (Snapshot& s)
          {
              subOn (s, 0.5f);
              addRoute (s, 1, 34, 0.8f);
          },
          {},
          {},
          0xbce85811c85d837bull },
        { "warp slot taps the sub and the noise",
          [] (Snapshot& s)
          {
              subOn (s, 0.3f);
              // The slot type stays 3 when the sub's gain falls to 0 at block 12, so the tap
              // remains set while the sub has no level of its own.
              s.synth.voiceExtras.warpSlotTypes[0][0] = 3;
          },
          [] (Snapshot& s) { s.synth.subNoise.subGain = 0.0f; },
          {},
          0x5eadac6062d505b3ull },
    };
    return cases;
}

class FrameOutputPathRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FrameOutputPathRegression, RendersTheRecordedOutputExactly)
{
    // The parameter is an index and not the case itself; the label passed below says which patch
    // failed.
    const auto& c = pathCases()[GetParam()];
    const auto hash = renderPathCase (c);
    expectRecordedHash ("frame output path", c.label, hash, c.expectedHash, 1.0e-4f);
}

TEST (FrameOutputPathRegressionCases, DifferentPatchesRenderDifferentOutput)
{
    // Guards the guard: every case must exercise a path of its own.
    expectDistinctHashes (pathCases());
}

// The end of the range is exclusive, so each index is valid, and a case added to the list gets its
// test without a change here.
INSTANTIATE_TEST_SUITE_P (Patches, FrameOutputPathRegression, ::testing::Range<size_t> (0, pathCases().size()));

} // namespace
