#include "engine/voice/Voice.h"

#include "OutputHash.h"
#include "SteadyRunPassage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using voicetest::expectDistinctHashes;
using voicetest::expectRecordedHash;
using voicetest::SteadyPassage;
using voicetest::SteadyRender;
using voicetest::steadyChange;
using voicetest::steadyNote;
using voicetest::steadyRelease;
using voicetest::SteadySnapshot;

/** Pins the exact output of the whole-block frame loop over held notes, the
    passages its steady runs cover: long sustains whose runs cross control
    updates and the ends of the unread modulator runs, notes released or
    restarted inside a block, parameter changes between blocks (output gain,
    cutoff, motion, detune, quality), publishing blocks, a legato glide, the
    source graph and a stereo one-source sound with the sub. */

const std::vector<int> wholeBlocks{ 256 };
const std::vector<int> oddBlocks{ 1, 7, 33, 129, 256, 3, 255, 64, 511, 65 };

void quality (SteadySnapshot& s, int mode)
{
    s.synth.filterRouting.qualityMode = mode;
}

void stereoSub (SteadySnapshot& s)
{
    s.synth.sourceSwitches.subEnabled = true;
    s.synth.subNoise.subGain = 0.5f;
    s.synth.sourceCore.pan[0] = -0.6f;
    s.synth.sourceCore.unisonVoices[0] = 3;
    s.synth.sourceCore.detuneCents[0] = 18.0f;
}

const std::vector<SteadyPassage>& steadyPassages()
{
    static const std::vector<SteadyPassage> passages{
        { "default sound held over whole blocks", true, {}, 48000, wholeBlocks, 4, { { 0, steadyNote (48, 1) } }, 0xbb617cc284679384ull },
        { "default sound held over odd blocks", true, {}, 40000, oddBlocks, 3, { { 0, steadyNote (50, 1) } }, 0x4dfb722dc2449a44ull },
        { "default sound released inside a block",
          true,
          {},
          40000,
          wholeBlocks,
          0,
          { { 0, steadyNote (52, 1) }, { 20100, steadyRelease() } },
          0xcdbffbb9b6930b7bull },
        { "default sound with a short release ending inside runs, then a new note",
          true,
          [] (SteadySnapshot& s) { s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.004f; },
          30000,
          oddBlocks,
          5,
          { { 0, steadyNote (45, 1) }, { 9000, steadyRelease() }, { 15000, steadyNote (60, 2) }, { 25011, steadyRelease() } },
          0x0d390b5fe4e78961ull },
        { "default sound with parameter changes between blocks",
          true,
          {},
          40960,
          wholeBlocks,
          4,
          { { 0, steadyNote (48, 1) },
            { 5120, steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.ampOutputDb = 6.0f; }) },
            { 10240, steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.filter1.cutoffHz = 900.0f; }) },
            { 15360, steadyChange ([] (SteadySnapshot& s) { s.synth.scene.soundDnaMotion = 0.6f; }) },
            { 25600, steadyChange ([] (SteadySnapshot& s) { s.synth.scene.soundDnaMotion = 0.0f; }) },
            { 30720, steadyChange ([] (SteadySnapshot& s) { s.synth.sourceCore.detuneCents[0] = 25.0f; }) } },
          0x4e2d7eb7ba637e29ull },
        { "default sound retriggered inside a block and at a block start",
          true,
          {},
          32000,
          wholeBlocks,
          2,
          { { 0, steadyNote (48, 1) }, { 10000, steadyNote (55, 2) }, { 20480, steadyNote (43, 3) } },
          0xa38953426775ed2bull },
        { "default sound gliding to a new note",
          true,
          {},
          30000,
          oddBlocks,
          0,
          { { 0, steadyNote (48, 1) }, { 12000, steadyNote (60, 2, 48.0, 0.1f) } },
          0xc2a75b0b49bc8ed3ull },
        { "default sound at quality 0",
          true,
          [] (SteadySnapshot& s) { quality (s, 0); },
          30000,
          oddBlocks,
          3,
          { { 0, steadyNote (48, 1) }, { 22000, steadyRelease() } },
          0x24dec970bb8a26beull },
        { "default sound at quality 2",
          true,
          [] (SteadySnapshot& s) { quality (s, 2); },
          30000,
          oddBlocks,
          3,
          { { 0, steadyNote (48, 1) }, { 22000, steadyRelease() } },
          0xe301bdc5676f844eull },
        { "default sound through qualities 2 and 0 between blocks",
          true,
          {},
          30720,
          wholeBlocks,
          3,
          { { 0, steadyNote (57, 1) },
            { 10240, steadyChange ([] (SteadySnapshot& s) { quality (s, 2); }) },
            { 20480, steadyChange ([] (SteadySnapshot& s) { quality (s, 0); }) } },
          0x27194afca20be7caull },
        { "default sound publishing every block", true, {}, 20000, oddBlocks, 1, { { 0, steadyNote (62, 1) } }, 0xb18e63a3f3cdfb24ull },
        { "default sound with the source graph, switched off between blocks",
          true,
          [] (SteadySnapshot& s)
          {
              s.synth.audioGraph.audioGraphEnabled = true;
              s.synth.audioGraph.voiceSend = 0.6f;
          },
          30720,
          wholeBlocks,
          4,
          { { 0, steadyNote (48, 1) },
            { 12800, steadyChange ([] (SteadySnapshot& s) { s.synth.audioGraph.audioGraphEnabled = false; }) } },
          0x291a0f2b285b77aaull },
        { "stereo one-source sound with the sub",
          false,
          stereoSub,
          30000,
          oddBlocks,
          4,
          { { 0, steadyNote (40, 1) },
            { 11000, steadyChange ([] (SteadySnapshot& s) { s.synth.sourceCore.pan[0] = 0.4f; }) },
            { 21000, steadyRelease() } },
          0xd360497815b78795ull },
        { "stereo one-source sound with the sub at quality 2",
          false,
          [] (SteadySnapshot& s)
          {
              stereoSub (s);
              quality (s, 2);
          },
          30000,
          wholeBlocks,
          3,
          { { 0, steadyNote (64, 1) }, { 17000, steadyNote (52, 2) } },
          0x740da56ebeb61359ull },
    };
    return passages;
}

class SteadyRunRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SteadyRunRegression, WholeBlockPassagesRenderTheRecordedOutputExactly)
{
    const auto& p = steadyPassages()[GetParam()];
    SteadyRender render (p, {});
    render.play (p, 0, p.samples);
    expectRecordedHash ("steady run", p.label, render.hash, p.expectedHash);
    EXPECT_GT (render.voicePeak, 1.0e-4f) << p.label << ": the passage should not be silent";
}

TEST (SteadyRunRegressionCases, DifferentPassagesRenderDifferentOutput)
{
    expectDistinctHashes (steadyPassages());
}

INSTANTIATE_TEST_SUITE_P (Passages, SteadyRunRegression, ::testing::Range<size_t> (0, steadyPassages().size()));

} // namespace
