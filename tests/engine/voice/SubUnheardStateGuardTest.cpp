/*
 * Plays a table of scripted passages, one voice per passage, and turns what the voice leaves
 * behind into a single number to compare with the recorded one. A passage advances in steps of 256
 * samples; after each step the sub's running state goes into a hash, and the hash of the rendered
 * output is folded in last. Events either change the snapshot, as a parameter change would, or
 * write straight into the sub unit to place it on a numerical edge. A tally of the frames the sub
 * had run ahead shows that the passage exercised those runs at all.
 */
#include "engine/voice/Voice.h"

#include "OutputHash.h"
#include "SteadyRunPassage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

// Pins the output of held notes whose sub is unheard, and the sub's whole
// running state (its phase, wrap flag, drift phases and the run it took
// ahead) at the end of every block: the passages the unheard sub's runs cover,
// with runs cut by parameter changes inside a block, retriggers, releases,
// qualities 0, 1 and 2, unison, the sub heard for a while, and sub phases and
// steps written next to the edges of the run's stepping (a phase landing on
// 1 or 0 exactly, a phase just below 1, steps of 0, NaN and infinity). The
// hashes were recorded from the frame-by-frame advance; a deliberate change of
// sound re-records them (set printHashes to true and copy the printed lines).

namespace
{

using voicetest::SteadyEdit;
using voicetest::SteadyPassage;
using voicetest::SteadyRender;
using voicetest::SteadySnapshot;

constexpr bool printHashes = false;
// How often the sub state is hashed, apart from the block sizes the passage renders with. The
// passage lengths are whole multiples of it: 30720 is 120 steps and 20480 is 80. Changing it
// changes the words hashed, and so the recorded values.
constexpr int stateBlock = 256;

SteadyEdit writeSub (double phase, double increment)
{
    return [=] (velmor::Voice& voice, SteadySnapshot&)
    {
        voice.subUnit.phase = phase;
        voice.subUnit.phaseIncrement = increment;
    };
}

// Gives the same phase and step to all drift lanes, so they meet the edge on the same frame: from
// 0.5 in steps of 0.125 the fourth step lands on exactly 1.
SteadyEdit writeSubDrift (double phase, double increment)
{
    return [=] (velmor::Voice& voice, SteadySnapshot&)
    {
        voice.subUnit.driftPhases.fill (phase);
        voice.subUnit.driftIncrements.fill (increment);
    };
}

/** Writes each sub drift phase a few frames (lane i: 5, 60, 130, 700) below its wrap. */
SteadyEdit subDriftBelowWrap()
{
    return [] (velmor::Voice& voice, SteadySnapshot&)
    {
        // The half step taken off below keeps the wrap away from rounding. Lane 0 starts 4.5 steps
        // below 1, so four steps leave it half a step short and the fifth carries it half a step
        // past. The steps are read when the edit runs, so the distance holds for the drift rates
        // of that moment. There must be an entry here for each drift lane.
        constexpr std::array<double, 4> framesBelow{ 5.0, 60.0, 130.0, 700.0 };
        auto& unit = voice.subUnit;
        for (size_t i = 0; i < unit.driftPhases.size(); ++i)
            unit.driftPhases[i] = 1.0 - (framesBelow[i] - 0.5) * unit.driftIncrements[i];
    };
}

void subOn (SteadySnapshot& s)
{
    s.synth.sourceSwitches.subEnabled = true;
    s.synth.subNoise.subGain = 0.6f;
}

// Only the switch goes back; the gain stays as subOn left it.
void subOff (SteadySnapshot& s)
{
    s.synth.sourceSwitches.subEnabled = false;
}

const std::vector<int> wholeBlocks{ 256 };
// Very short blocks beside long ones, and neighbours such as 255 and 256 or 64 and 65, keep block
// ends off a regular grid, so runs are cut at many different lengths.
const std::vector<int> oddBlocks{ 1, 7, 33, 129, 256, 3, 255, 64, 511, 65 };
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

const std::vector<SteadyPassage>& subPassages()
{
    using voicetest::steadyChange;
    using voicetest::steadyNote;
    using voicetest::steadyRelease;
    // Event times written as a sum mark places meant to fall off a block start: 8000 + 37 is
    // sample 101 of its 256-sample block, while 17920 is exactly 70 blocks. Among the written
    // phases, 0.99999999999999989 is the largest double below 1, and a step of 0x1p-52 still moves
    // a phase of 0.7, by two units in its last place. A step of 2.5 passes more than one whole
    // cycle in a frame.
    static const std::vector<SteadyPassage> passages{
        { "held over whole blocks",
          true,
          {},
          30720,
          wholeBlocks,
          0,
          { { 0, steadyNote (48, 1) } },
          0xed6c7eb134cb4b1cull },
        { "held over odd blocks", true, {}, 30720, oddBlocks, 0, { { 0, steadyNote (36, 1) } }, 0xabf06607a358e827ull },
        { "runs cut by parameter changes inside blocks",
          true,
          {},
          30720,
          wholeBlocks,
          0,
          { { 0, steadyNote (50, 1) },
            { 8000 + 37, steadyChange ([] (SteadySnapshot& s) { s.synth.subNoise.subOctave = -2; }) },
            { 16000 + 101, steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.ampOutputDb = 3.0f; }) },
            { 24000 + 3, steadyChange ([] (SteadySnapshot& s) { s.synth.subNoise.subOctave = 0; }) } },
          0xcb8e4ca86b6c097dull },
        { "retriggered inside a block and at a block start, then released",
          true,
          {},
          30720,
          oddBlocks,
          0,
          { { 0, steadyNote (48, 1) },
            { 9000 + 77, steadyNote (55, 2) },
            { 17920, steadyNote (43, 3) },
            { 26000 + 5, steadyRelease() } },
          0xa026474093848916ull },
        { "at quality 0",
          true,
          [] (SteadySnapshot& s) { voicetest::steadyQuality (s, 0); },
          20480,
          oddBlocks,
          0,
          { { 0, steadyNote (47, 1) } },
          0xa00e3a87e83d159bull },
        { "at quality 2, then 1 inside a block",
          true,
          [] (SteadySnapshot& s) { voicetest::steadyQuality (s, 2); },
          20480,
          wholeBlocks,
          0,
          { { 0, steadyNote (47, 1) },
            { 10000 + 11, steadyChange ([] (SteadySnapshot& s) { voicetest::steadyQuality (s, 1); }) } },
          0xb2cfaa5f2cf52b15ull },
        { "unison of three, panned",
          true,
          [] (SteadySnapshot& s)
          {
              s.synth.sourceCore.unisonVoices[0] = 3;
              s.synth.sourceCore.detuneCents[0] = 18.0f;
              s.synth.sourceCore.pan[0] = -0.6f;
          },
          20480,
          oddBlocks,
          0,
          { { 0, steadyNote (52, 1) } },
          0x9da92d39eb12616bull },
        { "the sub heard for a while inside the note",
          true,
          {},
          30720,
          wholeBlocks,
          0,
          { { 0, steadyNote (45, 1) }, { 6000 + 19, steadyChange (subOn) }, { 14000 + 200, steadyChange (subOff) } },
          0x24af5fe000dd2abfull },
        { "sub phases landing on 1 and on 0 exactly",
          true,
          {},
          20480,
          oddBlocks,
          0,
          { { 0, steadyNote (48, 1) },
            { 4096, writeSub (0.5, 0.25) },
            { 9000 + 13, writeSub (-0.75, 0.25) },
            { 14000, writeSub (0.0, 0.125) } },
          0xa7846b5a72127311ull },
        { "a sub phase just below 1, a step of 0, a tiny step",
          true,
          {},
          20480,
          oddBlocks,
          0,
          { { 0, steadyNote (48, 1) },
            { 4096, writeSub (0.99999999999999989, 0.001) },
            { 8000 + 1, writeSub (0.3, 0.0) },
            { 12000, writeSub (0.0, 0.0) },
            { 15000, writeSub (0.7, 0x1p-52) } },
          0xd3c5b12c645540f3ull },
        { "NaN and infinite sub steps, then a large one",
          true,
          {},
          20480,
          oddBlocks,
          0,
          { { 0, steadyNote (48, 1) },
            { 4096, writeSub (0.4, nan) },
            { 8000 + 1, writeSub (0.4, infinity) },
            { 12000, writeSub (0.4, 0.61) },
            { 16000, writeSub (0.4, 2.5) } },
          0x7ec458b0e06ca966ull },
        { "sub drift phases just below their wraps",
          true,
          {},
          20480,
          oddBlocks,
          0,
          { { 0, steadyNote (48, 1) }, { 4096, subDriftBelowWrap() }, { 12000 + 9, subDriftBelowWrap() } },
          0xf2e4f4d0740b7418ull },
        { "sub drift steps landing on 1 exactly, of 0, NaN and infinite",
          true,
          {},
          20480,
          oddBlocks,
          0,
          { { 0, steadyNote (48, 1) },
            { 4096, writeSubDrift (0.5, 0.125) },
            { 8000 + 3, writeSubDrift (0.2, 0.0) },
            { 12000, writeSubDrift (0.2, nan) },
            { 16000, writeSubDrift (0.2, infinity) } },
          0xfb703c1980196f80ull },
    };
    return passages;
}

// Numbers the sub state as 64-bit words: four single values, then the drift phases from word 4 on,
// so word 7 is driftPhases[3]. Phases go in as raw bits, which tells -0 from 0 and lets a NaN
// phase be recorded like any other value. The order of the words is part of the recorded hashes.
uint64_t subStateWord (const velmor::Voice& voice, size_t i)
{
    const auto& unit = voice.subUnit;
    const auto& run = voice.outputState.subRun;
    switch (i)
    {
        case 0:
            return std::bit_cast<uint64_t> (unit.phase);
        case 1:
            return unit.cycleWrapped ? 1u : 0u;
        case 2:
            // Going through uint32_t keeps a negative count from filling the upper half with sign
            // bits: -1 becomes 0x00000000ffffffff.
            return static_cast<uint64_t> (static_cast<uint32_t> (run.aheadFrames));
        case 3:
            return static_cast<uint64_t> (static_cast<uint32_t> (run.usedFrames));
        default:
            return std::bit_cast<uint64_t> (unit.driftPhases[i - 4]);
    }
}

// The parameter is an index into subPassages(), so failures name the passage through its label.
class SubUnheardStateGuard : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SubUnheardStateGuard, PassagesLeaveTheRecordedOutputAndSubState)
{
    const auto& p = subPassages()[GetParam()];
    // One voice lives through the whole passage; the loop must ask for adjoining ranges in rising
    // order.
    SteadyRender render (p, {});
    voicetest::OutputHash state;
    int64_t framesTakenAhead = 0;
    for (int from = 0; from < p.samples; from += stateBlock)
    {
        render.play (p, from, std::min (from + stateBlock, p.samples));
        // Reads the run's counters at step ends only, so the sum is a sign that runs happened and
        // not a count of the frames they covered.
        framesTakenAhead += render.voice->outputState.subRun.aheadFrames + render.voice->outputState.subRun.usedFrames;
        // Eight words are the four single values and four drift lanes. Each is added low half
        // first, then high half, and swapping them would change the recorded hashes.
        for (size_t i = 0; i < 8; ++i)
            state.addWord (static_cast<uint32_t> (subStateWord (*render.voice, i))),
                state.addWord (static_cast<uint32_t> (subStateWord (*render.voice, i) >> 32));
    }
    // With the output hash folded in, one recorded number covers sound and sub state; a mismatch
    // alone does not tell which of them moved.
    state.addWord (static_cast<uint32_t> (render.hash.value));
    state.addWord (static_cast<uint32_t> (render.hash.value >> 32));

    // Printed ahead of the checks, so the new value appears even when the comparison below fails.
    // The text has the form of the end of a table entry.
    if (printHashes)
        std::printf ("          0x%016llxull }, // %s\n", static_cast<unsigned long long> (state.value), p.label);
    // Matters most for the passages that write NaN or infinite steps: the unheard sub must not
    // carry them into the output.
    EXPECT_TRUE (render.hash.finite) << p.label;
    EXPECT_GT (render.voicePeak, 1.0e-4f) << p.label << ": the passage should not be silent";
    EXPECT_EQ (state.value, p.expectedHash) << p.label;
    // Guards the guard: the passage holds runs of the unheard sub.
    EXPECT_GT (framesTakenAhead, 0) << p.label;
}

// Equal hashes would point to an entry recorded twice or to an edit without effect.
TEST (SubUnheardStateGuardCases, EveryPassageRecordsAHashOfItsOwn)
{
    voicetest::expectDistinctHashes (subPassages());
}

// The range follows the table's size, so an added passage becomes a test by itself.
INSTANTIATE_TEST_SUITE_P (Passages, SubUnheardStateGuard, ::testing::Range<size_t> (0, subPassages().size()));

} // namespace
