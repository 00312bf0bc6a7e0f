// The sample transport's runs against its calls: a run steps its play head
// four frames at a time and reads them in lanes wherever no wrap, end or
// turn can fall, and must give the same mid and side samples and the same
// lasting state (position, direction, finish, side, generator) as one call
// per sample: every loop mode, loop regions, crossfades of every width,
// random starts, read offsets, mono rows and refused pitch, with wraps,
// ends and crossfades falling inside blocks and across the run's chunks.

#include "RunAgainstCalls.h"
#include "SampleClockFixture.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/SampleTransport.h"
#include "engine/sources/SourceModelSettings.h"
#include "engine/sources/WavetableBank.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using sampletest::bitsOf;
using velmor::SamplePlaybackData;
using velmor::SampleSourceSettings;
using velmor::SampleTransport;
using velmor::SampleTransportState;

// Plays one sample through two transport states that start equal, one advanced by renderRun in
// blocks and the other by render one sample at a time, and demands bit-equal mid and side output.
// A table of cases edits the sample and its settings; each case is picked by index and handed to
// playRunAgainstCalls as a set of callbacks. Single tests then cover a loop mode changed in
// mid-play, allocation, and the same comparison through two oscillator units. Both sides of a
// comparison must have the same settings at the same point of play. Loudness checks keep two
// silent renderings from counting as agreement.
constexpr double rate = 48000.0;

/** Two rows that differ, never 0 inside, so that both mid and side sound. */
std::shared_ptr<SamplePlaybackData> transportSample (int length = 3000)
{
    auto data = sampletest::stereoGrainSample (length);
    data->settings.sampleMode = 1;
    return data;
}

// One row of the table: edit changes the sample and the settings before play, and hz, start and
// phaseOffset become arguments of the render calls. Trailing members that a row leaves out keep
// these defaults, so phaseOffset can be given only with hz and start before it.
struct TransportRunCase
{
    const char* label;
    std::function<void (SamplePlaybackData&, SampleSourceSettings&)> edit;
    double hz = 440.0 * 1.37;
    float start = 0.0f;
    double phaseOffset = 0.0;
    bool sounds = true;
};

SampleSourceSettings transport (int loopMode)
{
    SampleSourceSettings s;
    s.transportOn = true;
    s.loopMode = loopMode;
    return s;
}

const std::vector<TransportRunCase>& transportCases()
{
    // Built on the first call and kept until exit, so the test registration can ask for its size
    // whatever the order of static initialisation, and a test can hold a reference to an entry.
    static const std::vector<TransportRunCase> cases{
        { "One Shot from the start runs to the end and stops", [] (auto&, auto&) {}, 440.0 * 2.3 },
        { "One Shot from the middle", [] (auto&, auto&) {}, 440.0 * 0.81, 0.5f },
        { "a forward loop over the whole sample with a 20 % crossfade",
          [] (auto&, SampleSourceSettings& s)
          {
              s.loopMode = SampleTransport::forward;
              s.loopCrossfade = 0.2f;
          },
          440.0 * 3.1 },
        { "a forward loop region with a full crossfade, the head starting before the region",
          [] (auto&, SampleSourceSettings& s)
          {
              // As shares of 3,000 samples the region runs from about 900 to 1,350 and the head
              // starts at 300, so it first plays some 600 samples outside the loop.
              s.loopMode = SampleTransport::forward;
              s.loopStart = 0.3f;
              s.loopEnd = 0.45f;
              s.loopCrossfade = 1.0f;
          },
          440.0 * 1.9,
          0.1f },
        { "a forward loop without crossfade on mono rows",
          [] (SamplePlaybackData& d, SampleSourceSettings& s)
          {
              d.channels[1] = d.channels[0];
              d.identicalChannels = true;
              s.loopMode = SampleTransport::forward;
              s.loopStart = 0.2f;
              s.loopEnd = 0.7f;
          },
          440.0 * 2.7 },
        { "a crossfaded loop on mono rows, the head starting inside the crossfade",
          [] (SamplePlaybackData& d, SampleSourceSettings& s)
          {
              d.channels[1] = d.channels[0];
              d.identicalChannels = true;
              s.loopMode = SampleTransport::forward;
              s.loopCrossfade = 0.6f;
          },
          440.0 * 1.1,
          0.9f },
        { "a short loop of a few samples wraps every few frames",
          [] (auto&, SampleSourceSettings& s)
          {
              // About 1,500 to 1,509 in a sample of 3,000: with a region of nine samples, a single
              // chunk of the run meets several wraps.
              s.loopMode = SampleTransport::forward;
              s.loopStart = 0.5f;
              s.loopEnd = 0.503f;
              s.loopCrossfade = 0.5f;
          },
          440.0 * 0.77,
          0.49f },
        { "a Ping Pong region turns at both ends",
          [] (auto&, SampleSourceSettings& s)
          {
              s.loopMode = SampleTransport::pingPong;
              s.loopStart = 0.25f;
              s.loopEnd = 0.4f;
              s.loopCrossfade = 0.5f; // Forward only: no blend here
          },
          440.0 * 2.2,
          0.3f },
        { "a loop start above the loop end plays once",
          [] (auto&, SampleSourceSettings& s)
          {
              s.loopMode = SampleTransport::forward;
              s.loopStart = 0.8f;
              s.loopEnd = 0.2f;
              s.loopCrossfade = 0.3f;
          },
          440.0 * 4.0,
          0.6f },
        { "a random start inside a crossfaded loop",
          [] (auto&, SampleSourceSettings& s)
          {
              s.loopMode = SampleTransport::forward;
              // The start is drawn from the generator in the state, so both transports need the
              // same seed and must leave the generator alike, which firstDifference checks.
              s.randomStart = 0.7f;
              s.loopCrossfade = 0.4f;
          } },
        { "a read offset moves every read and wraps it in the loop",
          [] (auto&, SampleSourceSettings& s)
          {
              s.loopMode = SampleTransport::forward;
              s.loopStart = 0.1f;
              s.loopEnd = 0.6f;
              s.loopCrossfade = 0.3f;
          },
          440.0 * 1.6,
          0.2f,
          0.37 },
        { "a pitch far above the root steps past a crossfade in one frame",
          [] (auto&, SampleSourceSettings& s)
          {
              s.loopMode = SampleTransport::forward;
              s.loopStart = 0.2f;
              s.loopEnd = 0.5f;
              s.loopCrossfade = 0.05f;
          },
          440.0 * 60.0 },
        { "pitch 0 holds the head",
          [] (auto&, SampleSourceSettings& s) { s.loopMode = SampleTransport::forward; },
          0.0,
          0.4f },
        { "non-finite loop controls take their defaults",
          [] (auto&, SampleSourceSettings& s)
          {
              // Both transports get the same bad values, so this row shows that they agree and
              // still sound, not which defaults are taken.
              s.loopMode = SampleTransport::forward;
              s.loopStart = std::numeric_limits<float>::quiet_NaN();
              s.loopEnd = std::numeric_limits<float>::infinity();
              s.loopCrossfade = std::numeric_limits<float>::quiet_NaN();
          },
          440.0 * 3.3 },
        { "rows holding NaN and infinity give 0 at those frames",
          [] (SamplePlaybackData& d, SampleSourceSettings& s)
          {
              // The bad entries fall at 40, 137, 234 and so on in the left row and one later in
              // the right, so a frame can meet a bad value in one row alone. i + 1 must stay
              // inside the row: with 3,000 entries the last i is 2,950.
              for (size_t i = 40; i < d.channels[0].size(); i += 97)
              {
                  d.channels[0][i] = std::numeric_limits<float>::quiet_NaN();
                  d.channels[1][i + 1] = -std::numeric_limits<float>::infinity();
              }
              s.loopMode = SampleTransport::forward;
              s.loopCrossfade = 0.5f;
          },
          440.0 * 1.3 },
        { "a pitch that is not a number is silent",
          [] (auto&, SampleSourceSettings& s) { s.loopMode = SampleTransport::forward; },
          std::numeric_limits<double>::quiet_NaN(),
          0.0f,
          0.0,
          false },
    };
    return cases;
}

/** The first lasting field where the two transports differ, or empty. */
std::string firstDifference (const SampleTransportState& a, const SampleTransportState& b)
{
    // Comparing the bytes tells 0 from -0 and lets equal NaN patterns match, neither of which ==
    // would do.
    if (std::memcmp (&a.position, &b.position, sizeof (a.position)) != 0)
        return "the position";
    if (a.direction != b.direction || a.finished != b.finished)
        return "the direction or the finish";
    if (a.randomState != b.randomState)
        return "the generator";
    if (bitsOf (a.sideOutput) != bitsOf (b.sideOutput))
        return "the side output";
    return {};
}

class SampleTransportRun : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SampleTransportRun, TheRunPlaysWhatItsCallsPlay)
{
    const auto& c = transportCases()[GetParam()];
    SCOPED_TRACE (c.label);
    auto data = transportSample();
    SampleSourceSettings s = transport (SampleTransport::oneShot);
    c.edit (*data, s);
    SampleTransportState byRun;
    SampleTransportState byCall;
    byRun.randomState = byCall.randomState = 0x9e3779b9u;

    // The callbacks are a run into two buffers, a single call that returns mid, the side which
    // that call left in its state, and the state comparison. They capture data, s and c by
    // reference, so both transports read the same sample and settings.
    const sampletest::RunAgainstCalls<SampleTransportState> twins{
        [&] (SampleTransportState& st, float* mid, float* side, int frames)
        { SampleTransport::renderRun (st, *data, s, c.hz, rate, c.start, c.phaseOffset, mid, side, frames); },
        [&] (SampleTransportState& st)
        { return SampleTransport::render (st, *data, s, c.hz, rate, c.start, c.phaseOffset); },
        [] (const SampleTransportState& st) { return st.sideOutput; },
        firstDifference,
        {}
    };

    // Blocks across the run's chunks of 64 frames and the sample's length,
    // with a stretch of calls on both transports after some of them.
    float peak = 0.0f, sidePeak = 0.0f;
    // The sizes fall on both sides of the 64-frame chunk: 65 is one chunk and a frame, 129 two and
    // a frame, 511 seven and 63 frames. Together they make 8,668 frames, well past the sample's
    // 3,000.
    sampletest::playRunAgainstCalls (
        byRun, byCall, twins, { 1, 3, 64, 65, 2, 129, 33, 256, 5, 300, 3, 128, 511, 1024, 2048, 4096 }, peak, sidePeak);
    // A fatal assertion inside a helper returns only from the helper; without this check the peaks
    // of a broken-off passage would be judged too.
    if (HasFatalFailure())
        return;
    if (c.sounds)
    {
        EXPECT_GT (peak, 1.0e-3f) << "the passage should sound";
        if (data->identicalChannels)
            EXPECT_EQ (sidePeak, 0.0f) << "equal rows have no side";
        else
            EXPECT_GT (sidePeak, 1.0e-3f) << "the rows differ, so the side should sound";
    }
    else
        EXPECT_EQ (peak, 0.0f) << "the passage should be silent";
}

// Range leaves out its end, so the indices are 0 to size - 1 and a new row in the table is tested
// without a change here.
INSTANTIATE_TEST_SUITE_P (Cases, SampleTransportRun, ::testing::Range<size_t> (0, transportCases().size()));

TEST (SampleTransportRun, ATurnedHeadResumesTheLanesWhenItPlaysForwardAgain)
{
    // A head left playing backward (a Ping Pong turn) and then handed a
    // forward loop plays backward to the loop's start by calls, then takes
    // the lanes again; a finished head stays silent in a run.
    auto data = transportSample();
    SampleSourceSettings s = transport (SampleTransport::pingPong);
    s.loopStart = 0.2f;
    s.loopEnd = 0.3f;
    // The states live across all three passes, so each pass begins with the position and direction
    // the last one left; the 0.25 start lies inside the region of 0.2 to 0.3.
    SampleTransportState byRun, byCall;
    constexpr int frames = 1200;
    std::vector<float> mid (frames), side (frames);
    const double hz = 440.0 * 2.5;
    for (int pass = 0; pass < 3; ++pass)
    {
        SampleTransport::renderRun (byRun, *data, s, hz, rate, 0.25f, 0.0, mid.data(), side.data(), frames);
        for (int k = 0; k < frames; ++k)
        {
            ASSERT_EQ (bitsOf (mid[static_cast<size_t> (k)]),
                       bitsOf (SampleTransport::render (byCall, *data, s, hz, rate, 0.25f, 0.0)))
                << "pass " << pass << ", sample " << k;
            ASSERT_EQ (bitsOf (side[static_cast<size_t> (k)]), bitsOf (byCall.sideOutput));
        }
        ASSERT_EQ (firstDifference (byRun, byCall), "") << "pass " << pass;
        // Pass 0 plays Ping Pong, pass 1 the forward loop and pass 2 One Shot. The mode may change
        // only after both transports have played the same frames, or their outputs would part.
        s.loopMode = pass == 0 ? SampleTransport::forward : SampleTransport::oneShot;
    }
    // Holds only while 1,200 frames at this hz are enough to carry the head from the loop region
    // to the sample's end; a lower pitch or fewer frames could leave it inside.
    EXPECT_TRUE (byCall.finished) << "One Shot from inside the sample should have run out";
}

TEST (SampleTransportRun, RunsAllocateNothing)
{
    auto data = transportSample();
    SampleSourceSettings s = transport (SampleTransport::forward);
    s.loopCrossfade = 0.5f;
    SampleTransportState st;
    std::vector<float> mid (256), side (256);
    // Counting starts after the sample and the buffers are built, so their own allocations stay
    // out of the total.
    velmor::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 40; ++b)
        SampleTransport::renderRun (st, *data, s, 440.0 * 1.7, rate, 0.0f, 0.0, mid.data(), side.data(), 256);
    EXPECT_EQ (counter.allocations(), 0u);
}

// The oscillator unit ----------------------------------------------------------------

TEST (SampleTransportRun, TheUnitsBlocksWithTheirSidePlayWhatItsSamplesPlay)
{
    auto bank = std::make_shared<velmor::WavetableBank>();
    bank->frames.resize (1);
    bank->sampleData = std::make_unique<velmor::SampleSourceData> (*transportSample());
    const auto unitOn = [&]
    {
        auto unit = std::make_unique<velmor::OscillatorUnit>();
        // The unit is handed a bare pointer, so the bank, declared before both units, has to
        // outlive them.
        unit->prepare (rate, bank.get(), 0.0);
        auto settings = velmor::SourceModelSettings::defaults();
        auto& s = settings.tail.sampleSourceSettings;
        // s refers into settings, and this assignment replaces the whole struct, so the loop
        // fields must be set after it and before applyModelSettings.
        s = transport (SampleTransport::forward);
        s.loopStart = 0.1f;
        s.loopEnd = 0.8f;
        s.loopCrossfade = 0.35f;
        unit->applyModelSettings (settings, {});
        unit->setFrequency (440.0 * 1.45);
        unit->startNote (true);
        return unit;
    };
    const auto byBlock = unitOn();
    const auto bySample = unitOn();
    ASSERT_TRUE (byBlock->rendersBlocksWithSide());
    std::vector<float> mid, side;
    float peak = 0.0f, sidePeak = 0.0f;
    int sample = 0;
    for (const int frames : { 5, 64, 200, 1, 256, 129, 256, 300, 1024, 17, 2048 })
    {
        // 99 marks frames the block did not write; without the refill, samples of an earlier block
        // would stand there instead.
        mid.assign (static_cast<size_t> (frames), 99.0f);
        side.assign (static_cast<size_t> (frames), 99.0f);
        byBlock->renderBlockWithSide (mid.data(), side.data(), frames, 0.2f, 0.0, 0, 0.0f, 0, 0.0f);
        for (int k = 0; k < frames; ++k, ++sample)
        {
            const auto i = static_cast<size_t> (k);
            const float y = bySample->renderSample (0.2f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
            const float d = bySample->sideSample();
            ASSERT_EQ (bitsOf (mid[i]), bitsOf (y)) << "sample " << sample;
            ASSERT_EQ (bitsOf (side[i]), bitsOf (d)) << "side " << sample;
            peak = std::max (peak, std::abs (y));
            sidePeak = std::max (sidePeak, std::abs (d));
        }
        // A block must leave these members as its last single sample would, so that whoever reads
        // the unit between blocks sees no difference.
        ASSERT_EQ (byBlock->cycleWrapped, bySample->cycleWrapped);
        ASSERT_EQ (bitsOf (byBlock->sideSample()), bitsOf (bySample->sideSample()));
        ASSERT_EQ (bitsOf (byBlock->lastOutput), bitsOf (bySample->lastOutput));
    }
    EXPECT_GT (peak, 1.0e-3f);
    EXPECT_GT (sidePeak, 1.0e-3f) << "the rows differ, so the side should sound";
}

} // namespace
