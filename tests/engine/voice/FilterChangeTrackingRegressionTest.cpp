#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"

#include "MidNoteChangePassage.h"
#include "OutputHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using voicetest::OutputHash;
using voicetest::expectRecordedHash;

/** The voice's filter channels reuse their rest and twin verdicts until a
    channel is written. These passages change, in the middle of a note, a
    setting that splits a twin pair or reaches a resting filter, and pin the
    output recorded before the verdicts were reused: a stale verdict would be
    heard. */
using ChangeTrackingCase = voicetest::MidNoteChangeCase;

OutputHash renderCase (const ChangeTrackingCase& c)
{
    return voicetest::renderMidNoteChange (c);
}

velmor::FilterSettings& filter2 (velmor::EngineParameterSnapshot& s)
{
    return s.synth.filterPair.filter2;
}

const std::vector<ChangeTrackingCase>& changeTrackingCases()
{
    using Snapshot = velmor::EngineParameterSnapshot;
    static const std::vector<ChangeTrackingCase> cases{
        { "twin ladders split by a cutoff spread",
          [] (Snapshot& s) { s.synth.filterPair.filter1.resonance = 0.6f; },
          [] (Snapshot& s)
          {
              s.synth.filterPair.stereoSpread = 0.6f;
              s.synth.filterPair.cutoffSpreads = { 7.0f, -5.0f };
          },
          0x3817b3366c776a91ull },
        { "resting filter 2 set up and fed through the serial routing",
          [] (Snapshot&) {},
          [] (Snapshot& s)
          {
              s.synth.filterPair.routing = 1;
              filter2 (s).model = 1;
              filter2 (s).cutoffHz = 700.0f;
              filter2 (s).resonance = 0.7f;
          },
          0xac5b620457713593ull },
        { "resting filter 2 retuned, then fed by the source",
          [] (Snapshot& s)
          {
              filter2 (s).cutoffHz = 5000.0f;
              filter2 (s).resonance = 0.2f;
          },
          [] (Snapshot& s)
          {
              s.synth.filterRouting.sourceFilterRoute[0] = 2;
              filter2 (s).cutoffHz = 500.0f;
              filter2 (s).resonance = 0.8f;
          },
          0xb8871e83cfbe6843ull },
    };
    return cases;
}

class FilterChangeTrackingRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FilterChangeTrackingRegression, RendersTheRecordedOutputExactly)
{
    const auto& c = changeTrackingCases()[GetParam()];
    const auto hash = renderCase (c);
    expectRecordedHash ("filter changes", c.label, hash, c.expectedHash, 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Patches,
                          FilterChangeTrackingRegression,
                          ::testing::Range<size_t> (0, changeTrackingCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

} // namespace
