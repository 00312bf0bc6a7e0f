/*
 * Two voices built from the same edit receive the same frames: one through runSettledMainFilters
 * or processMainFiltersRun, the other frame by frame through processMainFilters. The table behind
 * lockstepCases feeds one parameterised test, which walks each case through 70 runs and hands both
 * voices to firstDifference after each. The MainFilterRunStraightLoop tests call the straight loop
 * by hand; it returns how many leading frames it took, and 0 means the next frame must go through
 * the per-frame path. The comparisons hold only while each edit between runs reaches both voices
 * and neither skips or repeats a frame the other has run.
 */
#include "FilterRunPassage.h"
#include "support/AllocationGuard.h"

#include "engine/voice/VoiceFilterApartRun.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// The main filters fed in runs of frames against the per-frame path on twin
// voices: the same inputs (mono, stereo, silent, subnormal, NaN and infinite
// frames inside runs), runs of 1 to 128 frames, a table of voice states (the
// default sound, every routing, mixes, drives and styles, a routing fade,
// captured nodes, filters leaving bypass, other models). After every run the
// outputs, every channel's states and counts, the fade and the captured
// nodes must be the same bits, and so must what both voices render after.

namespace
{

using voicetest::clearedFirst;
using voicetest::filter1;
using voicetest::filter2;
using voicetest::FilterRunEdit;
using voicetest::FilterRunInputs;
using voicetest::FilterRunVoice;
using voicetest::onKernel;
using voicetest::onStage;
using voicetest::routing;
using Snapshot = velmor::EngineParameterSnapshot;
using Frames = std::vector<std::array<float, 2>>;

/** Something done to both voices before the run of a given chunk. */
using BetweenRuns = std::function<void (FilterRunVoice&, int chunk)>;

// Used in a cycle by chunk number. One cycle is 205 frames, so the 70 chunks feed 2050 frames to
// each voice.
constexpr std::array<int, 7> runLengths{ 1, 2, 5, 16, 128, 16, 37 };
// A multiple of 14, twice the number of lengths. Because 7 is odd, each length falls on even and
// on odd chunks equally often, five times each, so both ways of running a chunk meet each length.
// The odd chunks, whose straight frames are counted, come to 1025 frames.
constexpr int chunkCount = 70;

// One row of the table below. The rows are positional initialisers, so the order of these fields
// is fixed by the table: a new field belongs at the end, or each row has to change.
struct LockstepCase
{
    // Shown only in the failure trace. The test's own name is the row's index.
    const char* label;
    FilterRunEdit setUp; ///< may be empty: the default sound
    FilterRunInputs inputs;
    BetweenRuns between;   ///< may be empty
    int straightPercent;   ///< the least share of the frames the straight loop must take
};

// Changes filter 1 only; filter 2 keeps the drive and style of the sound being edited.
FilterRunEdit driven (float drive, int style)
{
    // The values are captured by copy because the returned edit is stored in the static table and
    // called long after this function has returned.
    return [drive, style] (Snapshot& s)
    {
        filter1 (s).drive = drive;
        filter1 (s).driveStyle = style;
    };
}

// Mode 3 is the bypass mode the case labels speak of. Cutoff and model are left as they were, so
// this can follow another edit: after routing (0, false) it leaves the parallel routing in place.
void bothInBypass (Snapshot& s)
{
    filter1 (s).mode = 3;
    filter2 (s).mode = 3;
}

// Both filters get mode 0 but different cutoffs, 2500 and 5000 Hz, so the two pairs run on
// different settings. Used in both(), its place in the order matters, since onModel writes the
// same mode and cutoff fields for its filter.
void bothWet (Snapshot& s)
{
    filter1 (s).mode = 0;
    filter1 (s).cutoffHz = 2500.0f;
    filter2 (s).mode = 0;
    filter2 (s).cutoffHz = 5000.0f;
}

// The chunk's parity picks the filter, and the value moves on after each four chunks. Chunks 0 and
// 1 set the mixes of filters 1 and 2 to 1.0, chunks 4 and 5 set them to 0.4, chunks 8 and 9 to 0,
// chunks 12 and 13 to 0.75, and chunk 16 starts again at 1.0.
void movingMix (FilterRunVoice& rig, int chunk)
{
    // Includes both ends, 0 and 1, as well as values between them. Current and target are set
    // together, so the mix jumps between runs and does not glide inside one.
    constexpr std::array<float, 4> mixes{ 1.0f, 0.4f, 0.0f, 0.75f };
    rig.voice->ramps.mixes[chunk % 2 == 0 ? 0 : 1].setCurrentAndTargetValue (
        mixes[static_cast<size_t> (chunk / 4) % mixes.size()]);
}

// Writes the routing straight into the voice's parameters, without rig.change; the filter stage
// finds the change by itself at its next frame and starts the fade.
void changingRouting (FilterRunVoice& rig, int chunk)
{
    // Chunks 4, 16, 28, 40 and 52 set routing 1, 0, 2, 3 and 1. Chunk 64 wraps round to the first
    // entry and writes 1 again, which is no change. The twelve chunks between two writes hold at
    // least one full cycle of run lengths, 205 frames, for the fade to run in.
    constexpr std::array<int, 5> modes{ 1, 0, 2, 3, 1 };
    if (chunk % 12 == 4)
        rig.voice->params.synth.filterPair.routing = modes[static_cast<size_t> (chunk / 12) % modes.size()];
}

// Switches node capture on for seven chunks out of twenty, so both switches happen with the
// filters already running.
void toggledCapture (FilterRunVoice& rig, int chunk)
{
    if (chunk % 20 == 5)
        rig.voice->outputState.nodes.capture = true;
    // The last switch on, at chunk 65, has no matching switch off because chunk 72 does not exist.
    // Capture therefore stays on through the final runs and the 512 rendered frames.
    if (chunk % 20 == 12)
        rig.voice->outputState.nodes.capture = false;
}

/** Parameter changes between runs: the channels are written (their counts move) and settle again. */
void changedFilters (FilterRunVoice& rig, int chunk)
{
    // The four changes are 15 chunks apart, which is more than two cycles of run lengths and over
    // 400 frames, so each has time to settle before the next. Filter 1 is retuned here and put in
    // bypass at chunk 40; filter 2 becomes wet at chunk 25 and returns to bypass at chunk 55.
    if (chunk == 10)
        rig.change ([] (Snapshot& s) { filter1 (s).cutoffHz = 900.0f; });
    if (chunk == 25)
        rig.change ([] (Snapshot& s) { filter2 (s).mode = 0; });
    if (chunk == 40)
        rig.change ([] (Snapshot& s) { filter1 (s).mode = 3; });
    if (chunk == 55)
        rig.change ([] (Snapshot& s) { filter2 (s).mode = 3; });
}

/** Single channels written between runs through their own setters, with no
    frame in between: the pairs' settled verdicts must not outlive the writes. */
void channelsWrittenDirectly (FilterRunVoice& rig, int chunk)
{
    // Channels 0 and 1 belong to filter 1, channels 2 and 3 to filter 2.
    auto& units = rig.voice->mainFilters;
    // Only one channel of filter 1's pair is written, so its two channels no longer have the same
    // settings. A run that still relied on the earlier verdict would treat them as twins and give
    // the wrong bits.
    if (chunk == 8)
        units[1].setCutoffAndResonance (5000.0f, 0.2f);
    // The other channel gets the same values twelve chunks later. The settings match again, but
    // the channels' states have run on different settings since chunk 8, so equal settings alone
    // do not make the pair twins.
    if (chunk == 20)
        units[0].setCutoffAndResonance (5000.0f, 0.2f);
    // Suspends one channel of filter 2 while its partner runs on; at chunk 45 the partner's mode
    // changes as well.
    if (chunk == 30)
        units[3].suspend();
    if (chunk == 45)
        units[2].setMode (1);
}

/** Drives ramps and offsets between runs, so that the route cache must follow. */
void movingDriveAndBalance (FilterRunVoice& rig, int chunk)
{
    // The periods 9, 7 and 11 share no factor, so the departures mostly come singly and sometimes
    // meet. Chunk 3 moves the drive alone, chunk 30 moves drive and balance together (30 % 9 is 3,
    // 30 % 7 is 2), and chunk 39 moves drive and pan. The next chunk brings each one back to its
    // resting value, so the cached route has to follow in both directions.
    auto& r = rig.voice->ramps;
    r.drives[0].setCurrentAndTargetValue (chunk % 9 == 3 ? 2.0f : 1.0f);
    r.balance.setCurrentAndTargetValue (chunk % 7 == 2 ? 0.3f : 0.5f);
    r.branchPan.setCurrentAndTargetValue (chunk % 11 == 6 ? 0.25f : 0.0f);
}

/** Filter 1 or 2 on a solved model (4, 6 to 11), as a resonant low-pass that sounds. */
FilterRunEdit onModel (int filter, int model)
{
    // Copies of both numbers are kept, as the edit outlives this call. It writes five fields of
    // one filter and leaves slope, drive and mix alone, so those can be set by a second edit
    // through both().
    return [filter, model] (Snapshot& s)
    {
        // Only 1 selects filter 1; a different number means filter 2.
        auto& f = filter == 1 ? filter1 (s) : filter2 (s);
        f.model = model;
        f.mode = 0;
        f.cutoffHz = 1800.0f;
        f.resonance = 0.6f;
    };
}

// Gives onKernel (1, 0) a name of its own, so that it can stand as a set-up by itself or as one
// half of both().
void cleanLowPass (Snapshot& s)
{
    onKernel (1, 0) (s);
}

/** Two edits, one after the other. */
FilterRunEdit both (FilterRunEdit first, FilterRunEdit second)
{
    // The edits are copied into the result, so nested calls own what they need. Neither may be
    // empty: calling an empty std::function throws, and an empty set-up is allowed only directly
    // in a table row.
    return [first, second] (Snapshot& s)
    {
        // The order decides where both edits write the same field. In both (bothWet, onModel (1,
        // 4)) filter 1's cutoff is first 2500 and ends as 1800, while filter 2 keeps its 5000.
        first (s);
        second (s);
    };
}

// A static inside a function is built at its first call. The test registration asks for the
// table's size during static initialisation, when a table at namespace scope in another order
// could still be empty. The returned reference stays valid for the whole program, so tests may
// hold references to rows.
const std::vector<LockstepCase>& lockstepCases()
{
    using In = FilterRunInputs;
    // The last number is a lower bound and not an expected share. A 0 accepts whatever the
    // straight loop takes, even nothing, and leaves only the bit comparison; a 10 goes with cases
    // where changes between runs or turning inputs send more frames to the per-frame path. Adding
    // a row in the middle renumbers the tests after it.
    static const std::vector<LockstepCase> cases{
        { "default sound", {}, In::monoFilter1, {}, 33 },
        { "default sound, mono everywhere", {}, In::monoEverywhere, {}, 33 },
        { "default sound, turning inputs", {}, In::monoTurning, {}, 33 },
        { "default sound, silent stretches", {}, In::silentStretches, {}, 33 },
        { "default sound, stereo", {}, In::stereo, {}, 33 },
        { "default sound, stereo into filter 1", {}, In::stereoFilter1, {}, 33 },
        { "default sound, stereo turning", {}, In::stereoTurning, {}, 33 },
        { "default sound, quality 0", [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; }, In::monoTurning, {}, 33 },
        { "both held in bypass", bothInBypass, In::monoTurning, {}, 33 },
        { "both wet", bothWet, In::monoTurning, {}, 33 },
        { "parallel", routing (0, false), In::monoEverywhere, {}, 33 },
        { "parallel, turning", routing (0, false), In::monoTurning, {}, 33 },
        { "parallel, both in bypass", [] (Snapshot& s) { routing (0, false) (s); bothInBypass (s); }, In::monoTurning, {}, 33 },
        { "split, stereo", routing (3, false), In::stereo, {}, 33 },
        { "parallel, stereo into filter 1", routing (0, false), In::stereoFilter1, {}, 33 },
        { "parallel, both in bypass, stereo turning", [] (Snapshot& s) { routing (0, false) (s); bothInBypass (s); }, In::stereoTurning, {}, 33 },
        { "both wet, stereo", bothWet, In::stereo, {}, 33 },
        { "both held in bypass, stereo turning", bothInBypass, In::stereoTurning, {}, 33 },
        { "filter 2 into filter 1, stereo into filter 1", routing (2, false), In::stereoFilter1, {}, 33 },
        { "strict 1 to 2, stereo turning", routing (1, true), In::stereoTurning, {}, 33 },
        { "strict 2 to 1, both wet, stereo", [] (Snapshot& s) { routing (2, true) (s); bothWet (s); }, In::stereo, {}, 33 },
        { "filter 1 mix 0.4, stereo", [] (Snapshot& s) { filter1 (s).mix = 0.4f; }, In::stereo, {}, 33 },
        { "drive and balance moving between runs, stereo", routing (0, false), In::stereo, movingDriveAndBalance, 10 },
        { "routing changes and fades, stereo", {}, In::stereo, changingRouting, 10 },
        { "filters changed between runs, stereo", {}, In::stereoTurning, changedFilters, 10 },
        { "channels written directly between runs, stereo", {}, In::stereo, channelsWrittenDirectly, 10 },
        { "filter 2 into filter 1", routing (2, false), In::monoEverywhere, {}, 33 },
        { "filter 2 into filter 1, turning", routing (2, false), In::monoTurning, {}, 33 },
        { "strict 1 to 2", routing (1, true), In::monoTurning, {}, 33 },
        { "strict 2 to 1", routing (2, true), In::monoEverywhere, {}, 33 },
        { "strict 2 to 1, both wet", [] (Snapshot& s) { routing (2, true) (s); bothWet (s); }, In::monoTurning, {}, 33 },
        { "filter 1 mix 0.4", [] (Snapshot& s) { filter1 (s).mix = 0.4f; }, In::monoTurning, {}, 33 },
        { "mixes moving between runs", {}, In::monoEverywhere, movingMix, 0 },
        { "drive and balance moving between runs", routing (0, false), In::monoEverywhere, movingDriveAndBalance, 0 },
        { "drive 1, style 1", driven (1.0f, 1), In::monoFilter1, {}, 0 },
        { "drive 3, style 2", driven (3.0f, 2), In::turning, {}, 0 },
        { "drive 3, style 3", driven (3.0f, 3), In::monoFilter1, {}, 0 },
        { "routing changes and fades", {}, In::monoEverywhere, changingRouting, 10 },
        { "captured nodes for a while", {}, In::monoTurning, toggledCapture, 33 },
        { "filters changed between runs", {}, In::monoTurning, changedFilters, 10 },
        { "channels written directly between runs", {}, In::monoEverywhere, channelsWrittenDirectly, 10 },
        { "filter 1 resonant with the second stage",
          [] (Snapshot& s)
          {
              // Cutoff and resonance are set along with the slope, so the second stage has a
              // resonant filter 1 before it.
              filter1 (s).cutoffHz = 1500.0f;
              filter1 (s).resonance = 0.6f;
              filter1 (s).slope = true;
          },
          In::turning,
          {},
          0 },
        { "filter 1 the ladder", [] (Snapshot& s) { filter1 (s).model = 1; }, In::turning, {}, 0 },
        { "both the OTA model",
          [] (Snapshot& s)
          {
              // Both filters change model here, so there is no settled pair of the default model
              // left beside them.
              filter1 (s).model = 2;
              filter2 (s).model = 2;
          },
          In::silentStretches,
          {},
          0 },
        { "stereo cutoff spread",
          [] (Snapshot& s) { s.synth.filterPair.cutoffSpreads = { 5.0f, 5.0f }; },
          In::monoFilter1,
          {},
          0 },
        { "stereo cutoff spread, stereo",
          [] (Snapshot& s) { s.synth.filterPair.cutoffSpreads = { 5.0f, 5.0f }; },
          In::stereo,
          {},
          33 },
        { "filter 1 on the Vector ladder", onKernel (1, 5), In::monoFilter1, {}, 33 },
        { "filter 1 on the Vector ladder, turning", onKernel (1, 5), In::monoTurning, {}, 33 },
        { "filter 1 on Vector Formants, silent stretches", onKernel (1, 10), In::silentStretches, {}, 33 },
        { "filter 1 on Contour 24, stereo", onKernel (1, 11), In::stereo, {}, 0 },
        { "filter 1 on Vector SVF, filters changed between runs", onKernel (1, 1), In::monoTurning, changedFilters, 10 },
        { "strict 1 to 2, filter 1 on Vector SVF, faint then loud", both (routing (1, true), onKernel (1, 1)), In::faintThenLoud, clearedFirst, 33 },
        { "filter 1 on the Vector ladder, faint then loud", onKernel (1, 5), In::faintThenLoud, clearedFirst, 33 },
        { "strict 1 to 2, filter 1 on Contour One, faint then loud", both (routing (1, true), onKernel (1, 14)), In::faintThenLoud, clearedFirst, 33 },
        { "parallel, filter 2 on Contour State",
          both (routing (0, false), onKernel (2, 13)),
          In::monoTurning,
          {},
          33 },
        { "filter 2 into filter 1 on the Vector Ring",
          both (routing (2, false), onKernel (1, 9)),
          In::monoEverywhere,
          {},
          33 },
        { "strict 1 to 2, filter 1 on Vector Resonant E",
          both (routing (1, true), onKernel (1, 7)),
          In::monoTurning,
          {},
          33 },
        { "1 to 2, filter 1 on Contour State, filter 2 fed and turning",
          both (routing (1, false), onKernel (1, 13)),
          In::monoTurning,
          {},
          33 },
        { "strict 1 to 2, filter 1 on Vector Formants, both fed",
          both (routing (1, true), onKernel (1, 10)),
          In::monoEverywhere,
          {},
          33 },
        { "1 to 2, filter 1 on Palisade, filter 2 fed and turning",
          both (routing (1, false), onModel (1, 7)),
          In::monoTurning,
          {},
          33 },
        { "filter 1 on State Variable", onModel (1, 4), In::monoFilter1, {}, 33 },
        { "filter 1 on State Variable, 24 dB, turning",
          both (onModel (1, 4), [] (Snapshot& s) { filter1 (s).slope = true; }),
          In::monoTurning,
          {},
          33 },
        { "filter 1 on Voltage LP, turning", onModel (1, 6), In::monoTurning, {}, 33 },
        { "filter 1 on Palisade, silent stretches", onModel (1, 7), In::silentStretches, {}, 33 },
        { "filter 1 on Contour, filters changed between runs", onModel (1, 8), In::monoTurning, changedFilters, 10 },
        { "filter 1 on Cinder, turning", onModel (1, 9), In::turning, {}, 0 },
        { "parallel, filter 2 on Compass", both (routing (0, false), onModel (2, 10)), In::monoTurning, {}, 33 },
        { "filter 2 into filter 1 on Prism", both (routing (2, false), onModel (1, 11)), In::monoEverywhere, {}, 33 },
        { "strict 1 to 2, filter 1 on Voltage LP", both (routing (1, true), onModel (1, 6)), In::monoTurning, {}, 33 },
        { "filter 1 on Palisade, stereo", onModel (1, 7), In::stereo, {}, 0 },
        // A solved circuit or another model that never rests settled, on a
        // stereo signal, beside filter 2 settled apart: the circuit steps
        // each frame inside the run.
        { "filter 1 on State Variable, stereo", onModel (1, 4), In::stereo, {}, 33 },
        { "filter 1 on Voltage LP, stereo turning", onModel (1, 6), In::stereoTurning, {}, 10 },
        { "strict 1 to 2, filter 1 on Prism, stereo into filter 1",
          both (routing (1, true), onModel (1, 11)),
          In::stereoFilter1,
          {},
          33 },
        { "1 to 2, filter 1 on Cinder, stereo turning",
          both (routing (1, false), onModel (1, 9)),
          In::stereoTurning,
          {},
          10 },
        { "filter 2 into filter 1 on Contour, stereo", both (routing (2, false), onModel (1, 8)), In::stereo, {}, 33 },
        { "strict 2 to 1, filter 1 on Palisade, stereo turning",
          both (routing (2, true), onModel (1, 7)),
          In::stereoTurning,
          {},
          10 },
        { "parallel, filter 2 on Compass, stereo", both (routing (0, false), onModel (2, 10)), In::stereo, {}, 33 },
        { "split, filter 1 on State Variable, stereo turning",
          both (routing (3, false), onModel (1, 4)),
          In::stereoTurning,
          {},
          10 },
        { "parallel, filter 1 on Prism, drive, balance and pan moving, stereo",
          both (routing (0, false), onModel (1, 11)),
          In::stereo,
          movingDriveAndBalance,
          10 },
        { "filter 1 on the ladder, stereo turning", [] (Snapshot& s) { filter1 (s).model = 1; }, In::stereoTurning, {}, 10 },
        { "filter 1 on the OTA model, stereo", [] (Snapshot& s) { filter1 (s).model = 2; }, In::stereo, {}, 33 },
        { "filter 1 on State Variable, filters changed between runs, stereo",
          onModel (1, 4),
          In::stereoTurning,
          changedFilters,
          10 },
        { "filter 1 on Voltage LP, routing changes and fades, stereo", onModel (1, 6), In::stereo, changingRouting, 10 },
        // Filter 2 fully wet: its settled channels run in lanes.
        { "both wet, filter 1 on State Variable, stereo", both (bothWet, onModel (1, 4)), In::stereo, {}, 33 },
        { "both wet, filter 1 on Palisade, stereo turning", both (bothWet, onModel (1, 7)), In::stereoTurning, {}, 10 },
        { "1 to 2, both wet, filter 1 on Prism, stereo turning",
          both (both (routing (1, false), bothWet), onModel (1, 11)),
          In::stereoTurning,
          {},
          10 },
        { "strict 2 to 1, both wet, filter 1 on Contour, stereo turning",
          both (both (routing (2, true), bothWet), onModel (1, 8)),
          In::stereoTurning,
          {},
          10 },
        { "filter 1 on State Variable, drive 3, style 3",
          both (onModel (1, 4), driven (3.0f, 3)),
          In::monoTurning,
          {},
          33 },
        { "filter 1 on the steep split",
          both (cleanLowPass, [] (Snapshot& s) { s.synth.filterPair.setups[0].steepSplit = true; }),
          In::monoTurning,
          {},
          33 },
        { "filter 1 on the default stage",
          cleanLowPass,
          In::monoTurning,
          onStage (velmor::FilterStageSwitch::responseBiquad, 2),
          33 },
        { "filter 1 on the tabled stage, silent stretches",
          cleanLowPass,
          In::silentStretches,
          onStage (velmor::FilterStageSwitch::tabledStage, 2),
          33 },
        { "parallel, filter 1 on the cascade, order 3",
          both (routing (0, false), cleanLowPass),
          In::monoEverywhere,
          onStage (velmor::FilterStageSwitch::responseCascade, 3),
          33 },
    };
    return cases;
}

// Outputs are compared as integers because float comparison is wrong for this purpose both ways: a
// NaN differs from itself, and 0 equals -0 although their bits differ.
uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** The first thing that differs between the voices' filter stages, or null. */
const char* firstDifference (const velmor::Voice& a, const velmor::Voice& b)
{
    // The checks go from the channels to the state the whole voice shares, and the first mismatch
    // ends the search. When several things differ, the message names only the earliest in this
    // order.
    for (size_t k = 0; k < a.mainFilters.size(); ++k)
    {
        if (voicetest::channelStateBits (a.mainFilters[k]) != voicetest::channelStateBits (b.mainFilters[k]))
            return "channel states";
        // Two channels can hold equal states and still have been written a different number of
        // times. Comparing the counts catches a run that wrote a channel where the per-frame path
        // did not, or the reverse.
        if (a.mainFilters[k].changeCounts() != b.mainFilters[k].changeCounts())
            return "channel counts";
        // The row is found by the first voice's kernel. It is right for both voices only once the
        // kernels are known to be equal, so that comparison has to stay ahead of the call to
        // twins.
        const auto& kernel = velmor::filterKernelRows[static_cast<size_t> (a.mainFilters[k].kernel)];
        // The kernels' states are compared only when the channel runs one. The || and && stop
        // early, so twins is not called for a channel without a running kernel or for two
        // different kernels.
        if (a.mainFilters[k].kernel != b.mainFilters[k].kernel ||
            (a.mainFilters[k].runsKernel() && !kernel.twins (a.mainFilters[k].kernels, b.mainFilters[k].kernels)))
            return "kernel states";
        // The same pattern as for the kernels: first the path, then its contents, and the contents
        // only when there is a path and the channel is not suspended.
        const auto& unit = a.mainFilters[k];
        if (unit.recordPath() != b.mainFilters[k].recordPath() ||
            (unit.recordPath() != velmor::FilterRecordPath::none && !unit.suspended &&
             !unit.isRecordTwinOf (b.mainFilters[k])))
            return "record states";
    }
    // The counters and the routing last seen are compared as plain values, the two pairs of the
    // fade as bits. A run that left a wrong pair here might still give correct outputs and go
    // wrong only in the next fade.
    const auto& fa = a.routingChangeOver;
    const auto& fb = b.routingChangeOver;
    if (fa.stepsLeft != fb.stepsLeft || fa.lengthFrames != fb.lengthFrames || fa.seen != fb.seen ||
        !voicetest::sameBitsOf (fa.lastPair, fb.lastPair) || !voicetest::sameBitsOf (fa.startPair, fb.startPair))
        return "routing fade";
    // The output stage keeps its own note of the routing, apart from the one inside the fade, and
    // it has to agree as well.
    if (a.outputState.mainRouting != b.outputState.mainRouting)
        return "routing seen";
    // Compared even when capture is off, so pairs left over from an earlier capture must match
    // too.
    if (!voicetest::sameBitsOf (a.outputState.nodes.pairs, b.outputState.nodes.pairs))
        return "captured nodes";
    // Null means that no check failed; callers test for it before they use the text.
    return nullptr;
}

// The parameter is an index into lockstepCases(), so the test reads its row by reference and the
// row itself is not copied into the framework.
class MainFilterRunLockstep : public ::testing::TestWithParam<size_t>
{
};

// For each chunk: apply the edit to both voices, build the frames, run one voice frame by frame
// and the other in a run, then compare outputs and states. Stopping at the first mismatch matters,
// because after it each later chunk would differ as well and hide where it began.
TEST_P (MainFilterRunLockstep, RunsAgreeWithThePerFramePathBitForBit)
{
    const auto& c = lockstepCases()[GetParam()];
    SCOPED_TRACE (c.label);
    // The set-up is the same, and each voice has its own state. From here on what is done to one
    // must be done to the other at the same point.
    FilterRunVoice run (c.setUp);
    FilterRunVoice single (c.setUp);

    // n counts frames over the whole test and is not reset per chunk, so the input passage
    // continues across run boundaries. frames and straightFrames cover only the chunks that are
    // counted step by step.
    int n = 0, frames = 0, straightFrames = 0;
    for (int chunk = 0; chunk < chunkCount; ++chunk)
    {
        // An empty std::function throws when called, so rows without an edit are skipped here. The
        // edit comes before both voices run the chunk; applied between the two it would separate
        // them.
        if (c.between)
        {
            c.between (run, chunk);
            c.between (single, chunk);
        }
        const int length = runLengths[static_cast<size_t> (chunk) % runLengths.size()];
        Frames f1, f2, direct;
        for (int i = 0; i < length; ++i)
        {
            const auto frame = voicetest::filterRunFrameAt (c.inputs, n++);
            f1.push_back (frame.filter1);
            f2.push_back (frame.filter2);
            direct.push_back (frame.direct);
        }
        // Filled with 5 so that a frame the run failed to write shows up as a wrong output and not
        // as a plausible zero.
        Frames ran (static_cast<size_t> (length), { 5.0f, 5.0f });
        Frames expected (static_cast<size_t> (length));
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = single.voice->processMainFilters (f1[i], f2[i], direct[i]);

        // Every other run goes through processMainFiltersRun's steps one by
        // one (the straight loop, else a frame on the per-frame path) to
        // count what the straight loop took; the others call it whole.
        int straight = 0;
        // The loop offers the rest of the chunk, takes what it is given, and steps one frame by
        // hand when it gets nothing. If frame 5 of 16 is refused and the rest is taken, the calls
        // return 5, 0 and 10, i goes 5, 6, 16, and straight ends at 15.
        if (chunk % 2 == 1)
            for (int i = 0; i < length;)
            {
                const auto k = static_cast<size_t> (i);
                const int done =
                    run.voice->runSettledMainFilters (&f1[k], &f2[k], &direct[k], &ran[k], length - i);
                // A return of 0 means that frame i has not been run, so the per-frame path takes
                // exactly that one and fills its output.
                if (done == 0)
                    ran[k] = run.voice->processMainFilters (f1[k], f2[k], direct[k]);
                straight += done;
                // Moves on by at least one frame, or a refused frame would be offered for ever.
                i += done > 0 ? done : 1;
            }
        else
            run.voice->processMainFiltersRun (f1.data(), f2.data(), direct.data(), ran.data(), length);
        // Even chunks run whole and say nothing about how many frames went straight, so they are
        // left out of the total that the percentage is taken of.
        frames += chunk % 2 == 1 ? length : 0;
        straightFrames += straight;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            // The outputs are checked before the states, so a wrong frame is reported with its
            // number; a state mismatch can only name the run.
            ASSERT_EQ (bitsOf (ran[i][0]), bitsOf (expected[i][0])) << "run " << chunk << ", frame " << i;
            ASSERT_EQ (bitsOf (ran[i][1]), bitsOf (expected[i][1])) << "run " << chunk << ", frame " << i;
        }
        const char* difference = firstDifference (*run.voice, *single.voice);
        // The message text is evaluated only when the assertion fails, so a null difference does
        // not reach the stream.
        ASSERT_EQ (difference, nullptr) << difference << " differ after run " << chunk;
    }

    // Both sides are multiplied out, which avoids rounding by integer division. With 1025 counted
    // frames a bound of 33 needs at least 339 straight ones, as 100 * 339 is 33900 against 33825.
    // This is an EXPECT, so a low share is reported and the rendering below is still checked.
    EXPECT_GE (100 * straightFrames, c.straightPercent * frames)
        << "the straight loop took " << straightFrames << " of " << frames;

    // Both voices render on alike from the states the runs left.
    for (int i = 0; i < 512; ++i)
    {
        // Rendering goes through the whole voice, so it can also reveal a difference in state that
        // firstDifference does not look at.
        const auto a = run.renderFrame();
        const auto b = single.renderFrame();
        ASSERT_TRUE (voicetest::sameBitsOf (a, b)) << "rendered frame " << i;
    }
    // The states are compared once more after the rendering, since a last difference need not have
    // reached the output yet.
    ASSERT_EQ (firstDifference (*run.voice, *single.voice), nullptr);
}

// The range excludes its end, so the indices are exactly the rows. The tests are named by number
// because the labels contain spaces and commas, which a test name may not.
INSTANTIATE_TEST_SUITE_P (States,
                          MainFilterRunLockstep,
                          ::testing::Range<size_t> (0, lockstepCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

// Checks the exact number returned by the straight loop on mono input, where the two channels of
// each filter are still twins. Each step relies on the state left by the one before, so the calls
// cannot be reordered.
TEST (MainFilterRunStraightLoop, TakesTheDefaultSoundsWholeRunAndStopsAtAFrameItCannotTake)
{
    FilterRunVoice rig ({});
    Frames f1 (16, { 0.25f, 0.25f }), f2 (16, { 0.0f, 0.0f }), direct (16, { 0.0f, 0.0f }), out (16);
    // The ramp runs from 0.01 to 0.16, equal on both sides and nowhere zero, so no frame gives a
    // reason to stop.
    for (int i = 0; i < 16; ++i)
        f1[static_cast<size_t> (i)] = { 0.01f * static_cast<float> (i + 1), 0.01f * static_cast<float> (i + 1) };
    EXPECT_EQ (rig.voice->runSettledMainFilters (f1.data(), f2.data(), direct.data(), out.data(), 16), 16);

    // Frame 5 is silent: the loop stops before it, the per-frame path takes
    // it (the twins stay twins) and the loop takes the rest.
    f1[5] = { 0.0f, 0.0f };
    // The return value is the number of frames before the refused one, which is also its index.
    EXPECT_EQ (rig.voice->runSettledMainFilters (f1.data(), f2.data(), direct.data(), out.data(), 16), 5);
    // Offered as the first frame of a run, the silent one gives 0. Only f1 is advanced; f2 and
    // direct hold the same value in each frame, so their offset makes no difference.
    EXPECT_EQ (rig.voice->runSettledMainFilters (f1.data() + 5, f2.data(), direct.data(), out.data(), 11), 0);
    rig.voice->processMainFilters (f1[5], f2[5], direct[5]);
    EXPECT_EQ (rig.voice->runSettledMainFilters (f1.data() + 6, f2.data(), direct.data(), out.data(), 10), 10);

    // A routing change starts a fade: no straight run until it has ended.
    rig.voice->params.synth.filterPair.routing = 0;
    // The frames are the ones taken before, so it is the routing change alone that makes the
    // answer 0.
    EXPECT_EQ (rig.voice->runSettledMainFilters (f1.data(), f2.data(), direct.data(), out.data(), 4), 0);
    // The bound is read again on each pass, so a fade length set by the first of these frames
    // counts. One frame more than the length is run, after which no step may be left.
    for (int i = 0; i < rig.voice->routingChangeOver.lengthFrames + 1; ++i)
        rig.voice->processMainFilters (f1[0], f2[0], direct[0]);
    EXPECT_EQ (rig.voice->routingChangeOver.stepsLeft, 0);
    // f1 now feeds both filters. Under the parallel routing filter 2 depends on its own input, and
    // f2 is silent; the first four frames of f1 are not.
    EXPECT_EQ (rig.voice->runSettledMainFilters (f1.data(), f1.data(), direct.data(), out.data(), 4), 4);

    // A stereo frame: the loop stops before it; after it the channels are apart for good.
    f1[2][1] = 0.5f;
    // Frames 0 and 1 are still mono and are taken. Frame 2 now holds 0.03 on the left and 0.5 on
    // the right.
    EXPECT_EQ (rig.voice->runSettledMainFilters (f1.data(), f1.data(), direct.data(), out.data(), 4), 2);
    rig.voice->processMainFilters (f1[2], f1[2], direct[2]);
    // Frame 3 is mono again, but the answer is 0 because the channels' states differ after the
    // stereo frame.
    EXPECT_EQ (rig.voice->runSettledMainFilters (f1.data() + 3, f1.data() + 3, direct.data(), out.data(), 4), 0);
}

// The counterpart for channels that are apart: here a stereo frame is the ordinary one and a mono
// frame ends the run.
TEST (MainFilterRunStraightLoop, TakesStereoRunsOnceTheChannelsAreApartAndStopsAtAMonoFrame)
{
    FilterRunVoice rig ({});
    Frames f1 (16), f2 (16, { 0.0f, 0.0f }), direct (16, { 0.0f, 0.0f }), out (16);
    for (int i = 0; i < 16; ++i)
    {
        // The right side is half the left, so the two differ and neither is zero in any of the 16
        // frames.
        const float x = 0.01f * static_cast<float> (i + 1);
        f1[static_cast<size_t> (i)] = { x, 0.5f * x };
    }

    // The twins' loop does not take the first stereo frame; the per-frame
    // path runs it, and from then on the channels are apart.
    EXPECT_EQ (rig.voice->runSettledMainFilters (f1.data(), f2.data(), direct.data(), out.data(), 16), 0);
    // Without this step the calls below would return 0 as well, since only the per-frame path
    // takes the voice from twins to channels apart.
    rig.voice->processMainFilters (f1[0], f2[0], direct[0]);
    EXPECT_EQ (rig.voice->runSettledMainFilters (f1.data() + 1, f2.data(), direct.data(), out.data(), 15), 15);

    // A mono frame, and one silent on the right: the loop stops before each.
    f1[4] = { 0.3f, 0.3f };
    f1[9] = { 0.3f, 0.0f };
    // The same 16 frames are offered again to a voice that has moved on. Only the count is tested
    // here, so it does not matter that the signal jumps back to its start.
    EXPECT_EQ (rig.voice->runSettledMainFilters (f1.data(), f2.data(), direct.data(), out.data(), 16), 4);
    rig.voice->processMainFilters (f1[4], f2[4], direct[4]);
    // Frames 5 to 8 are taken and frame 9 is refused, with a silent right side being enough
    // although the left is 0.3. Stepping over frame 9 leaves 10 to 15, the six frames of the last
    // call.
    EXPECT_EQ (rig.voice->runSettledMainFilters (f1.data() + 5, f2.data(), direct.data(), out.data(), 11), 4);
    rig.voice->processMainFilters (f1[9], f2[9], direct[9]);
    EXPECT_EQ (rig.voice->runSettledMainFilters (f1.data() + 10, f2.data(), direct.data(), out.data(), 6), 6);

    // A drive away from unity: no straight run.
    rig.voice->ramps.drives[0].setCurrentAndTargetValue (2.0f);
    EXPECT_EQ (rig.voice->runSettledMainFilters (f1.data(), f2.data(), direct.data(), out.data(), 4), 0);
}

/** A frame the apart pairs' run refuses, put into frame k of the inputs:
    into the first filter's own input for the head pair, into the other
    filter's (summed after the head pair) for the tail pair outside the
    strict plan. */
struct RefusedStereoFrame
{
    const char* label;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    // The caller decides which of the two inputs is passed as own, so one refusal serves plans
    // with either filter at the head.
    void (*put) (Frames& own, Frames& other, size_t k);
};

/** Over a run of length frames, for each refusal put into frame k (each of
    positions), on each serial plan: the apart run stops at frame k with the
    outputs and states the per-frame path leaves there, and the per-frame
    path goes on alike from it. */
void expectApartRunsStopAtRefusedFrames (int length, const std::vector<int>& positions)
{
    // Being constexpr, this can be read inside the lambdas without a capture, which would stop
    // them from converting to function pointers.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // The first three change one side of the head's own input, the last two one side of the other
    // input. The value 1.0e-40 is below the smallest normal float, about 1.18e-38, and so is
    // subnormal but not zero.
    const std::array<RefusedStereoFrame, 5> refusals{ {
        { "mono into the head", [] (Frames& own, Frames&, size_t k) { own[k][1] = own[k][0]; } },
        { "the head silent on the right", [] (Frames& own, Frames&, size_t k) { own[k][1] = 0.0f; } },
        { "the head subnormal on the left", [] (Frames& own, Frames&, size_t k) { own[k][0] = 1.0e-40f; } },
        { "NaN into the other on the right", [] (Frames&, Frames& other, size_t k) { other[k][1] = nan; } },
        { "infinity into the other on the left",
          [] (Frames&, Frames& other, size_t k) { other[k][0] = std::numeric_limits<float>::infinity(); } },
    } };
    struct Plan
    {
        const char* label;
        FilterRunEdit setUp;
        // Decides which input carries the signal and which is passed as own: true where filter 2
        // runs first and feeds filter 1.
        bool headIsFilter2;
    };
    const std::array<Plan, 5> plans{ {
        { "default sound", {}, false },
        { "strict 1 to 2", routing (1, true), false },
        { "1 into 2", routing (1, false), false },
        { "2 into 1", routing (2, false), true },
        { "strict 2 to 1", routing (2, true), true },
    } };
    // Five plans times five refusals gives 25 combinations for each position. Each one builds two
    // new voices, so nothing carries over from one refusal to the next.
    for (const auto& plan : plans)
        for (const auto& refusal : refusals)
            for (const int k : positions)
            {
                SCOPED_TRACE (std::string (plan.label) + ", " + refusal.label + " at frame " + std::to_string (k));
                FilterRunVoice run (plan.setUp);
                FilterRunVoice single (plan.setUp);
                const auto frames = static_cast<size_t> (length);
                Frames f1 (frames), f2 (frames, { 0.0f, 0.0f }), direct (frames), ran (frames, { 5.0f, 5.0f });
                for (int i = 0; i < length; ++i)
                {
                    // Repeats after 29 frames, from 0.03 to 0.87, and is not zero. With -0.6 times
                    // it on the right, each frame is truly stereo, so the only frame to be refused
                    // is the one changed below.
                    const float x = 0.03f * static_cast<float> (i % 29 + 1);
                    (plan.headIsFilter2 ? f2 : f1)[static_cast<size_t> (i)] = { x, -0.6f * x };
                    (plan.headIsFilter2 ? f1 : f2)[static_cast<size_t> (i)] = { 0.0f, 0.0f };
                    direct[static_cast<size_t> (i)] = { 0.01f * x, -0.02f };
                }
                // One stereo frame on the per-frame path sets both pairs apart.
                run.voice->processMainFilters (f1[0], f2[0], direct[0]);
                // This happens before the refusal is put in, so the pairs are apart even when k is
                // 0. Frame 0 is then run a second time as part of the run, by both voices alike.
                single.voice->processMainFilters (f1[0], f2[0], direct[0]);
                refusal.put (plan.headIsFilter2 ? f2 : f1, plan.headIsFilter2 ? f1 : f2, static_cast<size_t> (k));

                // The strict plans sum the other input into the head's, so the
                // head pair refuses a NaN or infinity there; the other plans
                // sum it after the head pair, and the tail pair refuses it.
                const int done =
                    run.voice->runSettledMainFilters (f1.data(), f2.data(), direct.data(), ran.data(), length);
                // The stop must be exactly at k: earlier would mean that an ordinary frame was
                // refused, later that the refused one was taken.
                EXPECT_EQ (done, k);
                // The run voice has already done the first frames, so here the single voice
                // catches up with it; from frame done on both step together.
                for (int i = 0; i < length; ++i)
                {
                    const auto k2 = static_cast<size_t> (i);
                    const auto expected = single.voice->processMainFilters (f1[k2], f2[k2], direct[k2]);
                    if (i >= done)
                        ran[k2] = run.voice->processMainFilters (f1[k2], f2[k2], direct[k2]);
                    ASSERT_TRUE (voicetest::sameBitsOf (ran[k2], expected)) << "frame " << i;
                    // Until the single voice has caught up, the run voice's state is ahead and
                    // cannot be compared. With length 9 and a stop at 4, the states are compared
                    // after frame 3 and after frames 4 to 7, while the outputs are compared at
                    // each frame.
                    if (i + 1 == done || (i >= done && i + 1 < length))
                        ASSERT_EQ (firstDifference (*run.voice, *single.voice), nullptr) << "after frame " << i;
                }
            }
}

TEST (MainFilterRunStraightLoop, StereoLanesStopAtTheFirstRefusedFrameWhereverItFalls)
{
    // Short enough to try each position from 0 to 8. The odd length also leaves a single frame
    // over when frames are taken two at a time.
    constexpr int length = 9;
    std::vector<int> everyFrame (length);
    for (int k = 0; k < length; ++k)
        everyFrame[static_cast<size_t> (k)] = k;
    expectApartRunsStopAtRefusedFrames (length, everyFrame);
}

TEST (MainFilterRunStraightLoop, StereoLanesStopAtARefusedFrameDeepInALongRun)
{
    // Frames in the middle of the steady stretch, either of two frames taken
    // together, on both sides of the stretch's block edges, and the last
    // frames of a run whose last block has an odd count.
    expectApartRunsStopAtRefusedFrames (81, { 10, 11, 33, 34, 35, 64, 65, 66, 67, 79, 80 });
}

TEST (MainFilterRunStraightLoop, StereoLanesFlushTinyStatesAsThePerFramePathDoes)
{
    // Inputs just above the smallest normal float: every input is taken, while
    // the post filters' states pass through zero and subnormal values that
    // the per-frame path flushes.
    const std::array<std::pair<const char*, FilterRunEdit>, 6> setUps{ {
        { "default sound", {} },
        { "both held in bypass", bothInBypass },
        { "1 into 2, filter 1 mix 0.4",
          both (routing (1, false), [] (Snapshot& s) { filter1 (s).mix = 0.4f; }) },
        { "both wet", bothWet },
        // The settled pair takes the tiny inputs beside a stepped circuit.
        { "strict 2 to 1, filter 1 on State Variable", both (routing (2, true), onModel (1, 4)) },
        { "strict 2 to 1, both wet, filter 1 on Voltage LP", both (both (routing (2, true), bothWet), onModel (1, 6)) },
    } };
    constexpr int length = 600;
    for (const auto& [label, setUp] : setUps)
    {
        SCOPED_TRACE (label);
        FilterRunVoice run (setUp);
        FilterRunVoice single (setUp);
        Frames f1 (length), f2 (length, { 0.0f, 0.0f }), direct (length, { 0.0f, 0.0f }), ran (length);
        for (int i = 0; i < length; ++i)
        {
            // Inputs of 64 times the smallest normal float and up stay normal after the factors
            // below, so none is refused for being subnormal.
            const float smallest = 64.0f * std::numeric_limits<float>::min();
            const float wave = i % 7 < 3 ? 1.0f : -1.0f;
            // The left side runs from 64 to 128 times the smallest normal, the right from 96 to
            // 112 times, with opposite signs. The sides therefore differ even where their
            // magnitudes are equal, and no frame counts as mono.
            f1[static_cast<size_t> (i)] = { wave * smallest * (1.0f + 0.25f * static_cast<float> (i % 5)),
                                            -wave * smallest * (1.5f + 0.125f * static_cast<float> (i % 3)) };
        }
        int straight = 0;
        for (int i = 0; i < length;)
        {
            const auto k = static_cast<size_t> (i);
            const int done = run.voice->runSettledMainFilters (&f1[k], &f2[k], &direct[k], &ran[k], length - i);
            if (done == 0)
                ran[k] = run.voice->processMainFilters (f1[k], f2[k], direct[k]);
            straight += done;
            i += done > 0 ? done : 1;
        }
        // The per-frame voice runs only after the whole passage is done. The voices share no
        // state, so this gives the same result as stepping them in turn.
        for (int i = 0; i < length; ++i)
        {
            const auto k = static_cast<size_t> (i);
            ASSERT_TRUE (voicetest::sameBitsOf (ran[k], single.voice->processMainFilters (f1[k], f2[k], direct[k])))
                << "frame " << i;
        }
        EXPECT_EQ (firstDifference (*run.voice, *single.voice), nullptr);
        // Equal bits alone would prove little if most frames had gone through the per-frame path
        // on both sides, so more than 300 of the 600 have to be straight.
        EXPECT_GT (straight, length / 2) << "the apart run should take these frames";
    }
}

TEST (MainFilterRunStraightLoop, StereoLanesGiveTheSameBitsInEveryEncoding)
{
    // The apart run in the encodings this processor takes against the plain
    // SSE2 ones, on stereo passages whose turned frames end runs and make
    // the lanes' watched blocks run again frame by frame.
    const std::array<std::pair<const char*, FilterRunEdit>, 8> setUps{ {
        { "default sound", {} },
        { "both held in bypass", bothInBypass },
        { "both wet", bothWet },
        { "filter 1 held, filter 2 wet",
          [] (Snapshot& s)
          {
              // bothWet sets mode 0 on both filters, so the bypass for filter 1 has to be written
              // after it.
              bothWet (s);
              filter1 (s).mode = 3;
          } },
        { "strict 1 to 2, both wet", both (routing (1, true), bothWet) },
        { "1 into 2, filter 1 mix 0.4", both (routing (1, false), [] (Snapshot& s) { filter1 (s).mix = 0.4f; }) },
        { "2 into 1, both wet", both (routing (2, false), bothWet) },
        { "strict 2 to 1", routing (2, true) },
    } };
    constexpr int length = 2400;
    for (const auto& [label, setUp] : setUps)
        for (const auto inputs : { FilterRunInputs::stereo, FilterRunInputs::stereoTurning })
        {
            SCOPED_TRACE (std::string (label) + (inputs == FilterRunInputs::stereo ? ", stereo" : ", turning"));
            FilterRunVoice chosen (setUp);
            FilterRunVoice portable (setUp);
            Frames f1 (length), f2 (length), direct (length), outChosen (length), outPortable (length);
            for (int i = 0; i < length; ++i)
            {
                const auto frame = voicetest::filterRunFrameAt (inputs, i);
                f1[static_cast<size_t> (i)] = frame.filter1;
                f2[static_cast<size_t> (i)] = frame.filter2;
                direct[static_cast<size_t> (i)] = frame.direct;
            }
            // lanes counts the frames taken by the apart run; chunk counts passes of the loop and
            // picks the next run length, also after a pass that took a single frame.
            int lanes = 0, chunk = 0;
            for (int i = 0; i < length;)
            {
                const auto k = static_cast<size_t> (i);
                const int count = std::min (length - i,
                                            voicetest::filterRunChunkLengths[static_cast<size_t> (chunk++) %
                                                                             voicetest::filterRunChunkLengths.size()]);
                int done = 0;
                // Only the chosen voice is asked. The states of both are asserted equal at the end
                // of each pass, so the answer holds for the other voice too.
                if (velmor::filterApartRun::pairsSettledApart (chosen.voice->mainFilters))
                {
                    // These calls go round runSettledMainFilters, so the route and plan are handed
                    // over as the voice has them cached. Nothing in this loop changes parameters
                    // or ramps between frames; a test that did would first have to bring the cache
                    // up to date.
                    const auto& cache = chosen.voice->outputState.filterCache;
                    done = velmor::filterApartRun::runApartMainFilters (chosen.voice->mainFilters,
                                                                        cache.route,
                                                                        cache.routePlan,
                                                                        &f1[k],
                                                                        &f2[k],
                                                                        &direct[k],
                                                                        &outChosen[k],
                                                                        count);
                    // Each voice is run with its own cached route, so a difference between the
                    // caches would show in the results.
                    const auto& plain = portable.voice->outputState.filterCache;
                    const velmor::filterApartRun::RunFrames frames{
                        &f1[k], &f2[k], &direct[k], &outPortable[k], count
                    };
                    // Both have to stop at the same frame. With different counts the voices would
                    // be at different points of the passage and the comparisons below would mean
                    // nothing.
                    ASSERT_EQ (velmor::filterApartRun::runApartMainFiltersPortable (
                                   portable.voice->mainFilters, plain.route, plain.routePlan, frames),
                               done)
                        << "from frame " << i;
                }
                // Reached when the pairs are not settled apart or when the first frame offered was
                // refused. Both voices take that frame on the per-frame path, and it is not
                // counted in lanes.
                if (done == 0)
                {
                    outChosen[k] = chosen.voice->processMainFilters (f1[k], f2[k], direct[k]);
                    outPortable[k] = portable.voice->processMainFilters (f1[k], f2[k], direct[k]);
                    done = 1;
                }
                else
                    lanes += done;
                for (int n = i; n < i + done; ++n)
                    ASSERT_TRUE (voicetest::sameBitsOf (outChosen[static_cast<size_t> (n)],
                                                        outPortable[static_cast<size_t> (n)]))
                        << "frame " << n;
                ASSERT_EQ (firstDifference (*chosen.voice, *portable.voice), nullptr) << "after frame " << i + done - 1;
                // Moves on by what was taken, not by what was offered. If 5 of 16 frames were
                // taken, the next pass starts at the sixth with a new run length.
                i += done;
            }
            EXPECT_GT (lanes, length / 2) << "the apart run should take most frames";
        }
}

// The list's elements must share one type, hence the explicit FilterRunEdit around each set-up.
TEST (MainFilterRunStraightLoop, StereoRunsAllocateNothing)
{
    // The apart pairs' lanes (serial) and their scalar loop (parallel, a pair beside twins).
    // A solved circuit beside a settled pair: serial and parallel.
    for (const auto& setUp : { FilterRunEdit{},
                               FilterRunEdit (routing (0, false)),
                               FilterRunEdit (onModel (1, 4)),
                               FilterRunEdit (both (routing (0, false), onModel (2, 7))) })
    {
        FilterRunVoice rig (setUp);
        Frames f1 (128), f2 (128), direct (128), out (128);
        for (int i = 0; i < 128; ++i)
        {
            const auto frame = voicetest::filterRunFrameAt (FilterRunInputs::stereoFilter1, i);
            f1[static_cast<size_t> (i)] = frame.filter1;
            f2[static_cast<size_t> (i)] = frame.filter2;
            direct[static_cast<size_t> (i)] = frame.direct;
        }
        // This first run is outside the counter. It takes the channels from twins to apart, so the
        // counted runs start from the state that is to be measured.
        rig.voice->processMainFiltersRun (f1.data(), f2.data(), direct.data(), out.data(), 128);
        // Counts from here to the end of the loop body. The voice and the frame vectors are
        // created above it, so their own allocations are not included.
        velmor::test::ScopedAllocationCounter counter;
        for (int run = 0; run < 8; ++run)
            rig.voice->processMainFiltersRun (f1.data(), f2.data(), direct.data(), out.data(), 128);
        // Read before the call below, so the figure stands for the eight runs of 128 frames alone.
        EXPECT_EQ (counter.allocations(), 0u);
        // Shows that the state the counted runs left is one the straight loop accepts. Frames 1 to
        // 100 are offered, which stays inside the 128 that exist.
        EXPECT_GT (rig.voice->runSettledMainFilters (f1.data() + 1, f2.data() + 1, direct.data() + 1, out.data(), 100), 0)
            << "the apart run should take these frames";
    }
}

} // namespace
