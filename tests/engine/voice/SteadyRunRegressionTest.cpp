#include "engine/voice/Voice.h"

#include "OutputHash.h"
#include "SteadyRunPassage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using voicetest::expectDistinctHashes;
using voicetest::expectRecordedHash;
using voicetest::steadyPassages;
using voicetest::SteadyRender;

/** Pins the exact output of the whole-block frame loop over held notes, the
    passages its steady runs cover: long sustains whose runs cross control
    updates and the ends of the unread modulator runs, notes released or
    restarted inside a block, parameter changes between blocks (output gain,
    cutoff, motion, detune, quality), publishing blocks, a legato glide, the
    source graph and a stereo one-source sound with the sub. */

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
