// Spectral playback's runs against its calls: a run makes its checks once
// and synthesises frames as the read reaches them, and must give the same
// mid and side samples and leave the same state (rings, phases, weights,
// scan, cursors, the pending frame) as one call per sample: scans forward,
// backward and frozen, loops, a one-shot end, pitches from the lowest to the
// highest ratio, settings moving between blocks, refused input, and the
// oscillator unit's block with its side against its samples.

#include "RunAgainstCalls.h"
#include "SpectralFixtures.h"
#include "engine/sources/OscillatorSpectralState.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/SamplePlaybackBankBuilder.h"
#include "engine/sources/SpectralPlayback.h"
#include "engine/sources/SpectralTransformTables.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using sampletest::bitsOf;
using velmor::OscillatorSpectralState;
using velmor::SamplePlaybackData;
using velmor::SampleSourceSettings;
using velmor::SpectralPlayback;

using spectraltest::analysed;
using spectraltest::firstDifference;
using spectraltest::rate;
using spectraltest::rootHz;
using spectraltest::sine;

/** Two states as the processor builds them, sharing one synthesis buffer (as an engine's states do). */
struct Twins
{
    velmor::SpectralSynthesisBuffer buffer;
    std::unique_ptr<OscillatorSpectralState> byRun = std::make_unique<OscillatorSpectralState>();
    std::unique_ptr<OscillatorSpectralState> byCall = std::make_unique<OscillatorSpectralState>();

    Twins()
    {
        for (auto* st : { byRun.get(), byCall.get() })
        {
            st->tables = &velmor::getSpectralTransformTables();
            st->synthesis = &buffer;
            st->randomState = 0x2545f491u;
        }
    }
};

SampleSourceSettings spectral (float scanRate, int loopMode)
{
    SampleSourceSettings s;
    s.transportOn = true;
    s.spectralPlayback = true;
    s.scanRate = scanRate;
    s.loopMode = loopMode;
    return s;
}

struct RunCase
{
    const char* label;
    bool stereo;
    int samples; ///< of the analysed sample
    std::function<void (SampleSourceSettings&)> edit;
    double hz = rootHz;
    float position = 0.0f;
    bool moveMask = false; ///< shift the mask before every third block (new weights, a pending frame's own settings)
    bool sounds = true;
    /** How far ahead of the read a queued frame is made (the default flushes it as it is queued). */
    uint32_t synthesisLead = velmor::PendingSpectralFrame::defaultSynthesisLead;
};

const std::vector<RunCase>& runCases()
{
    static const std::vector<RunCase> cases{
        { "mono, forward loop at the recorded speed", false, 24000, [] (auto& s) { s = spectral (1.0f, 1); } },
        { "stereo, Ping Pong loop region, pitch up, the mask moving between blocks",
          true,
          24000,
          [] (SampleSourceSettings& s)
          {
              s = spectral (-1.5f, 2);
              s.loopStart = 0.2f;
              s.loopEnd = 0.7f;
              s.maskOn = true;
              s.maskPoints[3] = 0.1f;
              s.maskPoints[9] = 0.9f;
          },
          rootHz * 1.7,
          0.5f,
          true },
        { "stereo, One Shot past the end: the scan stops making frames and the rings play out",
          true,
          6000,
          [] (SampleSourceSettings& s) { s = spectral (4.0f, 0); },
          rootHz * 0.8 },
        { "a backward One Shot from the middle runs out at the start",
          false,
          12000,
          [] (SampleSourceSettings& s) { s = spectral (-3.0f, 0); },
          rootHz,
          0.5f },
        { "freeze at the position with a random start, low pitch",
          true,
          12000,
          [] (SampleSourceSettings& s)
          {
              s = spectral (1.0f, 1);
              s.freeze = true;
              s.randomStart = 0.4f;
          },
          rootHz * 0.3,
          0.25f },
        { "scan rate 0 holds one frame; the band edges drop bins",
          true,
          12000,
          [] (SampleSourceSettings& s)
          {
              s = spectral (0.0f, 0);
              s.lowEdge = 400.0f;
              s.highEdge = 3000.0f;
          },
          rootHz,
          0.3f },
        { "the highest ratio reads many ring samples a sample and makes frames often",
          true,
          24000,
          [] (SampleSourceSettings& s) { s = spectral (0.5f, 1); },
          rootHz * 1000.0 },
        { "the lowest ratio barely moves the read", false, 12000, [] (auto& s) { s = spectral (1.0f, 1); }, 1.0e-6 },
        { "a pitch that is not a number is silent",
          true,
          12000,
          [] (auto& s) { s = spectral (1.0f, 1); },
          std::numeric_limits<double>::quiet_NaN(),
          0.0f,
          false,
          false },
        { "no synthesis lead: a queued frame waits in long blocks until the read reaches its cursor",
          true,
          12000,
          [] (auto& s) { s = spectral (1.3f, 1); },
          rootHz * 1.3,
          0.1f,
          true,
          true,
          0u },
        { "a pitch just above the recorded one: eight samples' entries span eight or nine ring entries",
          false,
          12000,
          [] (auto& s) { s = spectral (1.0f, 1); },
          rootHz * 1.03 },
        { "stereo, a pitch just below the recorded one",
          true,
          12000,
          [] (auto& s) { s = spectral (1.0f, 1); },
          rootHz * 0.99 },
        { "a synthesis lead shorter than a hop, pitch down",
          false,
          12000,
          [] (auto& s) { s = spectral (0.7f, 1); },
          rootHz * 0.45,
          0.0f,
          false,
          true,
          400u },
    };
    return cases;
}

class SpectralPlaybackRun : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SpectralPlaybackRun, TheRunPlaysWhatItsCallsPlay)
{
    const auto& c = runCases()[GetParam()];
    SCOPED_TRACE (c.label);
    const auto left = sine (c.samples, 500.0);
    const auto data = c.stereo ? analysed (left, sine (c.samples, 1250.0)) : analysed (left, left);
    SampleSourceSettings s;
    c.edit (s);
    Twins twins;
    twins.byRun->pendingFrame.synthesisLead = twins.byCall->pendingFrame.synthesisLead = c.synthesisLead;
    int moves = 0;

    const sampletest::RunAgainstCalls<OscillatorSpectralState> p{
        [&] (OscillatorSpectralState& st, float* mid, float* side, int frames)
        { SpectralPlayback::renderRun (st, *data, s, c.hz, rate, c.position, mid, side, frames); },
        [&] (OscillatorSpectralState& st) { return SpectralPlayback::render (st, *data, s, c.hz, rate, c.position); },
        [] (const OscillatorSpectralState& st) { return st.sideOutput; },
        firstDifference,
        [&] (OscillatorSpectralState&)
        {
            // Called for both twins in turn: move the mask once per pair.
            if (c.moveMask && moves++ % 2 == 0)
                s.maskShift += 13.0f;
        }
    };

    // Blocks across frame hops (512 ring samples) and the ring's length,
    // with a stretch of calls on both states after some of them.
    float peak = 0.0f, sidePeak = 0.0f;
    sampletest::playRunAgainstCalls (*twins.byRun,
                                     *twins.byCall,
                                     p,
                                     { 1, 7, 256, 511, 512, 513, 2, 1024, 33, 4096, 256, 3, 5000, 256, 256, 6000 },
                                     peak,
                                     sidePeak);
    if (HasFatalFailure())
        return;
    if (c.sounds)
    {
        EXPECT_GT (peak, 1.0e-3f) << "the passage should sound";
        if (c.stereo)
            EXPECT_GT (sidePeak, 1.0e-3f) << "the rows differ, so the side should sound";
        else
            EXPECT_EQ (sidePeak, 0.0f) << "mono data has no side";
    }
    else
        EXPECT_EQ (peak, 0.0f) << "the passage should be silent";
}

INSTANTIATE_TEST_SUITE_P (Cases, SpectralPlaybackRun, ::testing::Range<size_t> (0, runCases().size()));

TEST (SpectralPlaybackRun, DataSwitchedBetweenStereoAndMonoPlaysWhatItsCallsPlay)
{
    // The run reads one ring for both channels where the rings are equal:
    // after frames of two channels it must wait until their entries are
    // gone, a lap of the ring later (a first render's frames write behind
    // the read, so some of them are only cleared then). The data changes
    // every third block, the first time soon after the first render's
    // stereo frames, at pitches up and down; the rings' equal mark is
    // compared with the rest.
    const auto left = sine (24000, 500.0);
    const auto stereo = analysed (left, sine (24000, 1250.0));
    const auto mono = analysed (left, left);
    struct Switching
    {
        const char* label;
        double hz;
        int loopMode;
        float scanRate;
    };
    for (const auto& c : { Switching{ "a forward loop at the root", rootHz, 1, 1.0f },
                           Switching{ "a forward loop, pitch up", rootHz * 2.3, 1, 1.0f },
                           Switching{ "One Shot playing out, pitch down", rootHz * 0.6, 0, 4.0f } })
    {
        SCOPED_TRACE (c.label);
        const auto s = spectral (c.scanRate, c.loopMode);
        const SamplePlaybackData* data = stereo.get();
        int pairs = 0;
        Twins twins;
        const sampletest::RunAgainstCalls<OscillatorSpectralState> p{
            [&] (OscillatorSpectralState& st, float* mid, float* side, int frames)
            { SpectralPlayback::renderRun (st, *data, s, c.hz, rate, 0.0f, mid, side, frames); },
            [&] (OscillatorSpectralState& st) { return SpectralPlayback::render (st, *data, s, c.hz, rate, 0.0f); },
            [] (const OscillatorSpectralState& st) { return st.sideOutput; },
            [] (const OscillatorSpectralState& a, const OscillatorSpectralState& b)
            {
                const auto difference = firstDifference (a, b);
                if (difference.empty() && a.ringsEqualFrom != b.ringsEqualFrom)
                    return std::string ("the rings' equal mark");
                return difference;
            },
            [&] (OscillatorSpectralState&)
            {
                // Called for both twins in turn: switch once per pair.
                if (pairs++ % 2 == 0)
                    data = data == stereo.get() ? mono.get() : stereo.get();
            }
        };
        float peak = 0.0f, sidePeak = 0.0f;
        sampletest::playRunAgainstCalls (
            *twins.byRun,
            *twins.byCall,
            p,
            { 200, 300, 9000, 4096, 700, 8000, 2500, 6000, 12000, 300, 5000, 7000, 4000, 9000, 1500, 6000, 8000, 3000 },
            peak,
            sidePeak);
        if (HasFatalFailure())
            return;
        EXPECT_GT (peak, 1.0e-3f) << "the passage should sound";
        EXPECT_GT (sidePeak, 1.0e-3f) << "the stereo frames give a side";
    }
}

/** A passage of mono and stereo data played by runs or by calls. */
struct MirrorCase
{
    const char* label;
    double hz;
    bool byCalls;
};

void PrintTo (const MirrorCase& c, std::ostream* os)
{
    *os << c.label;
}

class SpectralRightRingMirror : public ::testing::TestWithParam<MirrorCase>
{
};

TEST_P (SpectralRightRingMirror, PlaysWhatKeepingBothRingsPlays)
{
    // Mono frames add the same values to both rings, so once the rings are
    // equal the right one is not kept and reads as the left; a stereo frame
    // copies the left one back first. The twin's equal mark is set past any
    // cursor, so it never finds the rings equal and keeps both throughout:
    // every sample, and the rings as read, must match it bit for bit across
    // the mirroring starting and ending.
    const auto& c = GetParam();
    const auto left = sine (24000, 500.0);
    const auto stereo = analysed (left, sine (24000, 1250.0));
    const auto mono = analysed (left, left);
    const auto s = spectral (1.0f, 1);
    Twins twins;
    auto& mirroring = *twins.byRun;
    auto& keeping = *twins.byCall;
    keeping.ringsEqualFrom = uint64_t{ 1 } << 62;

    struct Stretch
    {
        const SamplePlaybackData* data;
        int samples;
    };
    const Stretch passage[] = { { mono.get(), 12000 }, { stereo.get(), 6000 }, { mono.get(), 30000 },
                                { stereo.get(), 700 }, { mono.get(), 2500 },   { stereo.get(), 3000 },
                                { mono.get(), 20000 } };
    int starts = 0, ends = 0, sample = 0;
    std::vector<float> mids[2], sides[2];
    float sidePeak = 0.0f;
    for (const auto& stretch : passage)
        for (int done = 0; done < stretch.samples;)
        {
            const int block = std::min (c.byCalls ? 1 : 333, stretch.samples - done);
            const bool wasMirrored = mirroring.rightMirrorsLeft;
            OscillatorSpectralState* states[2] = { &mirroring, &keeping };
            for (int k = 0; k < 2; ++k)
            {
                auto& st = *states[k];
                mids[k].resize (static_cast<size_t> (block));
                sides[k].resize (static_cast<size_t> (block));
                if (c.byCalls)
                {
                    mids[k][0] = SpectralPlayback::render (st, *stretch.data, s, c.hz, rate, 0.0f);
                    sides[k][0] = st.sideOutput;
                }
                else
                    SpectralPlayback::renderRun (
                        st, *stretch.data, s, c.hz, rate, 0.0f, mids[k].data(), sides[k].data(), block);
            }
            for (int n = 0; n < block; ++n)
            {
                const auto at = static_cast<size_t> (n);
                ASSERT_EQ (bitsOf (mids[0][at]), bitsOf (mids[1][at])) << "mid, sample " << sample + n;
                ASSERT_EQ (bitsOf (sides[0][at]), bitsOf (sides[1][at])) << "side, sample " << sample + n;
                sidePeak = std::max (sidePeak, std::abs (sides[0][at]));
            }
            ASSERT_FALSE (keeping.rightMirrorsLeft);
            starts += !wasMirrored && mirroring.rightMirrorsLeft ? 1 : 0;
            ends += wasMirrored && !mirroring.rightMirrorsLeft ? 1 : 0;
            done += block;
            sample += block;
        }

    EXPECT_EQ (std::memcmp (mirroring.ringLeft.data(), keeping.ringLeft.data(), sizeof (keeping.ringLeft)), 0);
    const auto& rightAsRead = mirroring.rightMirrorsLeft ? mirroring.ringLeft : mirroring.ringRight;
    EXPECT_EQ (std::memcmp (rightAsRead.data(), keeping.ringRight.data(), sizeof (keeping.ringRight)), 0);
    EXPECT_GE (starts, 2) << "the mono stretches should start the mirroring";
    EXPECT_GE (ends, 2) << "the stereo stretches should end it";
    EXPECT_GT (sidePeak, 1.0e-3f) << "the stereo frames give a side";
}

const MirrorCase mirrorCases[] = {
    { "RunsAtTheRoot", rootHz, false },       { "RunsPitchUp", rootHz * 2.3, false },
    { "RunsPitchDown", rootHz * 0.6, false }, { "CallsAtTheRoot", rootHz, true },
    { "CallsPitchUp", rootHz * 1.7, true },
};

INSTANTIATE_TEST_SUITE_P (Passages,
                          SpectralRightRingMirror,
                          ::testing::ValuesIn (mirrorCases),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (SpectralPlaybackRun, RunsOfOneSampleLeaveWhatEachCallLeaves)
{
    // Every sample a block boundary: a frame flushed a sample early or late
    // shows in the pending frame, a missed clear in the rings. With no lead a
    // queued frame waits until the read reaches its cursor.
    const auto data = analysed (sine (12000, 500.0), sine (12000, 700.0));
    const auto s = spectral (1.3f, 1);
    for (const uint32_t lead : { velmor::PendingSpectralFrame::defaultSynthesisLead, 0u })
    {
        SCOPED_TRACE ("synthesis lead " + std::to_string (lead));
        Twins twins;
        twins.byRun->pendingFrame.synthesisLead = twins.byCall->pendingFrame.synthesisLead = lead;
        for (int k = 0; k < 2600; ++k)
        {
            float mid = 99.0f, side = 99.0f;
            SpectralPlayback::renderRun (*twins.byRun, *data, s, rootHz * 1.3, rate, 0.1f, &mid, &side, 1);
            const float y = SpectralPlayback::render (*twins.byCall, *data, s, rootHz * 1.3, rate, 0.1f);
            ASSERT_EQ (bitsOf (mid), bitsOf (y)) << "sample " << k;
            ASSERT_EQ (bitsOf (side), bitsOf (twins.byCall->sideOutput)) << "side " << k;
            const auto difference = firstDifference (*twins.byRun, *twins.byCall);
            ASSERT_TRUE (difference.empty()) << difference << " after sample " << k;
        }
    }
}

TEST (SpectralPlaybackRun, RefusedDataFillsTheRunWithSilenceAndLeavesTheStateAsItWas)
{
    // A hop below one sample: the run refuses as each call does.
    const auto left = sine (12000, 500.0);
    auto data = analysed (left, sine (12000, 900.0));
    auto frames = std::make_shared<velmor::SpectralFrameData> (*data->spectralData);
    Twins twins;
    std::vector<float> mid (300), side (300);
    SpectralPlayback::renderRun (
        *twins.byRun, *data, spectral (1.0f, 1), rootHz, rate, 0.0f, mid.data(), side.data(), 300);
    frames->hopSize = 0;
    data->spectralData = frames;
    const auto before = std::make_unique<OscillatorSpectralState> (*twins.byRun);
    mid.assign (300, 99.0f);
    side.assign (300, 99.0f);
    SpectralPlayback::renderRun (
        *twins.byRun, *data, spectral (1.0f, 1), rootHz, rate, 0.0f, mid.data(), side.data(), 300);
    for (size_t k = 0; k < mid.size(); ++k)
    {
        ASSERT_EQ (bitsOf (mid[k]), 0u) << "sample " << k;
        ASSERT_EQ (bitsOf (side[k]), 0u) << "side " << k;
    }
    before->sideOutput = 0.0f;
    EXPECT_EQ (firstDifference (*twins.byRun, *before), "");
}

TEST (SpectralPlaybackRun, RunsAllocateNothing)
{
    const auto data = analysed (sine (24000, 500.0), sine (24000, 1000.0));
    auto s = spectral (-1.5f, 2);
    s.loopStart = 0.2f;
    s.loopEnd = 0.8f;
    s.maskOn = true;
    Twins twins;
    std::vector<float> mid (256), side (256);
    velmor::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 80; ++b)
    {
        s.maskShift = static_cast<float> (b % 50); // new weights every block
        SpectralPlayback::renderRun (*twins.byRun, *data, s, rootHz * 1.7, rate, 0.5f, mid.data(), side.data(), 256);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

// The oscillator unit ----------------------------------------------------------------

/** A unit playing a stereo sample in spectral playback from its slot, on
    the oscillator source kind or on the vector kind in sample mode. */
struct SpectralUnit
{
    explicit SpectralUnit (const velmor::WavetableBank* bank, int sourceKind = 0)
    {
        unit->prepare (rate, bank, 0.0);
        auto settings = velmor::SourceModelSettings::defaults();
        settings.head.sourceKind = sourceKind;
        settings.tail.vectorSampleMode = sourceKind == 1;
        auto& s = settings.tail.sampleSourceSettings;
        s = spectral (0.7f, 1);
        s.loopStart = 0.1f;
        s.loopEnd = 0.9f;
        unit->applyModelSettings (settings, {});
        unit->spectralSlot = &slot;
        unit->spectralRequest = { &want, &anyWant };
        unit->setFrequency (rootHz * 1.25);
        unit->startNote (true);
        state->tables = &velmor::getSpectralTransformTables();
    }

    std::unique_ptr<velmor::OscillatorUnit> unit = std::make_unique<velmor::OscillatorUnit>();
    std::unique_ptr<OscillatorSpectralState> state = std::make_unique<OscillatorSpectralState>();
    velmor::OscillatorUnit::SpectralSlot slot{ nullptr };
    std::atomic<uint8_t> want{ 0 };
    std::atomic<bool> anyWant{ false };
};

velmor::WavetableBankPtr spectralBank()
{
    const auto data = analysed (sine (24000, 500.0), sine (24000, 1250.0));
    auto bank = std::make_shared<velmor::WavetableBank>();
    bank->frames.resize (1);
    bank->sampleData = std::make_unique<velmor::SampleSourceData> (*data);
    return bank;
}

TEST (SpectralPlaybackRun, TheUnitsBlocksWithTheirSidePlayWhatItsSamplesPlay)
{
    // The slot stays empty for the first blocks (silence and a want raised
    // on both), then takes its state. The vector kind also keeps its last
    // sample as each of its samples does.
    const auto bank = spectralBank();
    for (const int sourceKind : { 0, 1 })
    {
        SCOPED_TRACE ("source kind " + std::to_string (sourceKind));
        SpectralUnit byBlock (bank.get(), sourceKind);
        SpectralUnit bySample (bank.get(), sourceKind);
        velmor::SpectralSynthesisBuffer buffer;
        byBlock.state->synthesis = bySample.state->synthesis = &buffer;
        std::vector<float> mid, side;
        float peak = 0.0f, sidePeak = 0.0f;
        int sample = 0;
        int block = 0;
        for (const int frames : { 5, 64, 200, 1, 256, 129, 256, 300, 1024, 17 })
        {
            if (block++ == 2)
            {
                ASSERT_EQ (byBlock.want.load(), 1);
                ASSERT_EQ (bySample.want.load(), 1);
                byBlock.slot.store (byBlock.state.get());
                bySample.slot.store (bySample.state.get());
            }
            mid.assign (static_cast<size_t> (frames), 99.0f);
            side.assign (static_cast<size_t> (frames), 99.0f);
            byBlock.unit->renderBlockWithSide (mid.data(), side.data(), frames, 0.3f, 0.01, 0, 0.0f, 0, 0.0f);
            for (int k = 0; k < frames; ++k, ++sample)
            {
                const auto i = static_cast<size_t> (k);
                const float y = bySample.unit->renderSample (0.3f, 0.01, 0, 0.0f, 0.0f, 0, 0.0f, false);
                const float d = bySample.unit->sideSample();
                ASSERT_EQ (bitsOf (mid[i]), bitsOf (y)) << "sample " << sample;
                ASSERT_EQ (bitsOf (side[i]), bitsOf (d)) << "side " << sample;
                peak = std::max (peak, std::abs (y));
                sidePeak = std::max (sidePeak, std::abs (d));
            }
            ASSERT_EQ (byBlock.unit->cycleWrapped, bySample.unit->cycleWrapped);
            ASSERT_EQ (bitsOf (byBlock.unit->sideSample()), bitsOf (bySample.unit->sideSample()));
            ASSERT_EQ (bitsOf (byBlock.unit->lastOutput), bitsOf (bySample.unit->lastOutput)) << "block " << block;
            ASSERT_EQ (bitsOf (byBlock.unit->lastOutputCopy), bitsOf (bySample.unit->lastOutputCopy));
        }
        EXPECT_GT (peak, 1.0e-3f);
        EXPECT_GT (sidePeak, 1.0e-3f) << "the rows differ, so the side should sound";
        EXPECT_EQ (firstDifference (*byBlock.state, *bySample.state), "");
    }
}

TEST (SpectralPlaybackRun, TheUnitsBlocksAllocateNothing)
{
    const auto bank = spectralBank();
    SpectralUnit u (bank.get());
    velmor::SpectralSynthesisBuffer buffer;
    u.state->synthesis = &buffer;
    std::vector<float> mid (256), side (256);
    velmor::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 40; ++b)
    {
        if (b == 3)
            u.slot.store (u.state.get());
        u.unit->renderBlockWithSide (mid.data(), side.data(), 256, 0.3f, 0.0, 0, 0.0f, 0, 0.0f);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
