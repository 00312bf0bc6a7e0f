// The grain clock's runs against its calls: a run finds the clock's births
// ahead and then renders each grain over the frames it sounds in, and must
// give the same mid and side samples and the same lasting state (every grain
// slot, the clock, the scan, the phase lock, the aux oscillator, the random
// state, the resonator) as one call per sample: windows, clocks, dropouts,
// scan, slots with regions, reversed and second heads, phase lock, gains and
// the aux oscillator, with births, ends and run chunks falling inside blocks.

#include "RunAgainstCalls.h"
#include "SampleClockFixture.h"
#include "engine/sources/LumenGrainClock.h"
#include "engine/sources/SamplePlayer.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::SamplePlaybackData;
using velmor::SamplePlayerState;

// At this rate 1 ms is 48 samples, so 1000 grains a second means a birth every 48 samples. The
// slot handover test below relies on both figures.
constexpr double rate = 48000.0;

using sampletest::bitsOf;
using sampletest::stereoGrainSample;

using DataEdit = std::function<void (SamplePlaybackData&)>;
using PlayerEdit = std::function<void (SamplePlayerState&)>;

// Cases fill this by position, so a {} stands for an edit left empty and keeps the later fields in
// place. A new field belongs at the end, with a default, or the existing rows shift.
struct GrainCase
{
    const char* label;
    DataEdit data;
    PlayerEdit setup; ///< may be empty
    double hz = 440.0;
    float start = 0.3f;
    PlayerEdit between; ///< before every third block; may be empty
    // When false, the test asks for a mid peak of exactly 0 instead of a small threshold, so even
    // a faint leak fails.
    bool sounds = true;
};

/** Many short grains of the free clock, panned apart: births and ends in every run chunk. */
void denseFreeClock (SamplePlaybackData& d)
{
    // At 48 kHz this is a birth every 16 samples, about four in each run chunk of 64 frames. A 4
    // ms grain lasts 192 samples, so around twelve overlap before the random lengths thin or
    // thicken the cloud.
    d.settings.grainsPerSecond = 3000.0f;
    d.settings.grainLengthMs = 4.0f;
    d.settings.grainPanRandom = 0.8f;
    d.settings.grainLengthRandom = 0.5f;
}

/** Both rows the left one, flagged as a mono source. */
void makeMono (SamplePlaybackData& d)
{
    // The copy makes the flag true: a player that trusts it may read one row for both, which would
    // give a wrong side if the rows differed.
    d.channels[1] = d.channels[0];
    d.identicalChannels = true;
}

const std::vector<GrainCase>& grainCases()
{
    // Built on the first call and kept, so the suite's range and each test's index refer to the
    // same list in the same order.
    static const std::vector<GrainCase> cases{
        { "dense free clock, Hann, panned", denseFreeClock },
        { "a full cloud: offset and pitch random, second heads",
          [] (SamplePlaybackData& d)
          {
              // Births fall 48000 / 900 = 53.33 samples apart, not a whole number, so the
              // countdown carries a fraction. Grains of 1440 samples then stack about 27 deep.
              d.settings.grainsPerSecond = 900.0f;
              d.settings.grainLengthMs = 30.0f;
              d.settings.grainOffsetRandom = 0.5f;
              d.settings.grainPitchRandom = 0.3f;
              d.settings.lumenStartWidth = 0.8f;
              d.settings.grainPanRandom = 0.5f;
          } },
        { "triangle window, reversed grains, offset forward",
          [] (SamplePlaybackData& d)
          {
              // The shared edit goes first because the lines after it add to its settings. In a
              // case that overrides one of them, calling it later would undo the override.
              denseFreeClock (d);
              d.settings.lumenWindow = 1;
              d.settings.grainReverseChance = 0.5f;
              d.settings.grainOffsetRandom = 0.3f;
              d.settings.grainOffsetDirection = 1;
          } },
        { "Tukey window, folded scan with key track",
          [] (SamplePlaybackData& d)
          {
              denseFreeClock (d);
              d.settings.lumenWindow = 2;
              d.settings.lumenTukeyShape = 0.3f;
              d.settings.grainScanMode = 2;
              d.settings.grainScanRate = 0.6f;
              d.settings.grainScanStart = 0.2f;
              d.settings.grainScanEnd = 0.7f;
              d.settings.grainScanKeyTrack = true;
          },
          {},
          523.25 },
        { "decay window on the synced Lumen clock with dropouts",
          [] (SamplePlaybackData& d)
          {
              d.settings.lumenWindow = 3;
              d.settings.lumenClockMode = 2;
              d.settings.lumenSyncSteps = 12;
              d.settings.grainLengthMs = 20.0f;
              d.settings.lumenDecayShape = 0.6f;
          },
          [] (SamplePlayerState& p)
          {
              p.controls.lumenClockPercent = 90.0f;
              p.controls.tempoBpm = 150.0f;
              // The case's last edit flips this between 0.6 and 0.2 from the value it finds: 0.6
              // is above 0.5 and becomes 0.2, which then becomes 0.6 again. Because it depends
              // only on the state it is given, two players that start alike stay alike.
              p.controls.jitter = 0.6f;
          },
          440.0,
          0.3f,
          [] (SamplePlayerState& p) { p.controls.jitter = p.controls.jitter > 0.5f ? 0.2f : 0.6f; } },
        { "Hann's exponential decay on the free Lumen clock, Lumen levels",
          [] (SamplePlaybackData& d)
          {
              // lumenWindow is left as the fixture has it. The decay here comes from decayShape in
              // the player's controls, while the case above picks window 3 and shapes it in the
              // sample's settings.
              d.settings.lumenSlotGain = 0.8f;
              d.settings.lumenClockJitter = 0.4f;
          },
          [] (SamplePlayerState& p)
          {
              p.controls.lumenClockPercent = 30.0f;
              p.controls.lumenFreeRate = 700.0;
              p.controls.decayShape = 0.4f;
              p.controls.lumenLengthRatio = 3.0;
              p.controls.lumenActive = true;
              p.controls.lumenPercent[1] = 60.0f;
              p.controls.levelGain = 0.7;
          } },
        { "grain slots with regions, one of them empty",
          [] (SamplePlaybackData& d)
          {
              denseFreeClock (d);
              // The empty slot sits between two that sound, so run and calls must also agree on
              // what a failed birth does to the slot counter and the random state, both of which
              // firstDifference compares.
              d.settings.grainSlotCount = 3;
              d.settings.grainSlots[0] = { 100, 700, 1.5f, 0.8f, -0.4f };
              d.settings.grainSlots[1] = { 900, 900, 1.0f, 1.0f, 0.0f }; // no range: that birth fails
              d.settings.grainSlots[2] = { 1200, 2300, 0.75f, 1.2f, 0.6f };
              d.settings.grainReverseChance = 0.3f;
          } },
        { "grains longer than the sample wrap at both of its ends, forward and reversed",
          [] (SamplePlaybackData& d)
          {
              // A 30 ms grain lasts 1440 frames, so against 400 samples even a read at half speed
              // covers 720 and has to wrap.
              for (auto& row : d.channels)
                  row.resize (400);
              d.settings.grainsPerSecond = 900.0f;
              d.settings.grainLengthMs = 30.0f;
              d.settings.grainReverseChance = 0.5f;
              d.settings.grainPitchRandom = 0.3f;
              d.settings.grainPanRandom = 0.6f;
          },
          {},
          440.0,
          0.9f },
        { "rows of unequal length: each read bounded by its own row",
          [] (SamplePlaybackData& d)
          {
              // Only the second row is cut, so a bound taken from the first row would not fit it.
              d.channels[1].resize (1500);
              d.settings.grainsPerSecond = 900.0f;
              d.settings.grainLengthMs = 20.0f;
              d.settings.grainOffsetRandom = 0.6f;
              d.settings.grainReverseChance = 0.3f;
          },
          {},
          440.0,
          0.5f },
        { "a mono sample: one read serves both rows, the pans still part them",
          [] (SamplePlaybackData& d)
          {
              // With equal rows the side signal comes from the pans, so this case needs its random
              // pan to pass the check that the side sounds.
              makeMono (d);
              d.settings.grainsPerSecond = 900.0f;
              d.settings.grainLengthMs = 30.0f;
              d.settings.grainOffsetRandom = 0.5f;
              d.settings.grainPitchRandom = 0.3f;
              d.settings.grainPanRandom = 0.7f;
          } },
        { "a short mono sample: grains wrap at both ends and read its last sample",
          [] (SamplePlaybackData& d)
          {
              // At 20 ms a grain runs for 960 frames, nearly ten passes over 97 samples at a step
              // of one, so the wrap is met again and again within single grains.
              for (auto& row : d.channels)
                  row.resize (97);
              makeMono (d);
              d.settings.grainsPerSecond = 900.0f;
              d.settings.grainLengthMs = 20.0f;
              d.settings.grainReverseChance = 0.5f;
              d.settings.grainPitchRandom = 0.4f;
              d.settings.grainPanRandom = 0.6f;
          },
          {},
          261.63,
          0.95f },
        { "mono rows under the triangle window with the decay clock's steps",
          [] (SamplePlaybackData& d)
          {
              // The two helpers touch different fields, so their order is free. The side sounds
              // through the random pan that denseFreeClock sets.
              makeMono (d);
              denseFreeClock (d);
              d.settings.lumenWindow = 1;
              d.settings.grainOffsetRandom = 0.4f;
          } },
        { "phase lock",
          [] (SamplePlaybackData& d)
          {
              // Births come about 68.6 samples apart and grains last 480, so roughly seven overlap
              // while the lock's phase, compared as periodPhase, moves on.
              d.settings.grainsPerSecond = 700.0f;
              d.settings.grainLengthMs = 10.0f;
              d.settings.grainPhaseLock = true;
          },
          {},
          330.0 },
        { "the aux saw and the sample gain, six-band resonator",
          [] (SamplePlaybackData& d)
          {
              denseFreeClock (d);
              d.settings.lumenAuxRatio = 0.5f;
              d.settings.lumenAuxWave = 2;
              d.gain = 0.5f;
          },
          [] (SamplePlayerState& p)
          {
              p.controls.auxLevel = 0.3;
              p.controls.applySampleGain = true;
              // True picks the six-band model and false, in the next case, the eight-band one.
              // firstDifference compares the modal and the band states whichever is chosen, so a
              // bank left idle must match too.
              p.resonator.setModel (true);
              p.resonator.mix = 0.6f;
              p.resonator.resonance = 0.7f;
              p.resonator.coarse = 3.0f;
          } },
        { "quantised pitch through the eight-band resonator",
          [] (SamplePlaybackData& d)
          {
              denseFreeClock (d);
              d.settings.grainPitchRandom = 5.0f;
          },
          [] (SamplePlayerState& p)
          {
              p.controls.quantizePitch = true;
              p.resonator.setModel (false);
              p.resonator.mix = 0.4f;
              p.resonator.resonance = 0.5f;
              p.resonator.coarse = 3.0f;
          } },
        { "a clock rate of 0 bears nothing",
          [] (SamplePlaybackData& d) { d.settings.grainsPerSecond = 0.0f; },
          {},
          440.0,
          0.3f,
          {},
          false },
        { "a pitch that is not a number is silent",
          denseFreeClock,
          {},
          std::numeric_limits<double>::quiet_NaN(),
          0.3f,
          {},
          false },
    };
    return cases;
}

/** The first lasting field where the two players' grain clocks differ, or empty. */
std::string firstDifference (const SamplePlayerState& a, const SamplePlayerState& b)
{
    // Comparing bytes tells +0 from -0 and lets a NaN equal the same NaN, neither of which ==
    // does. It is applied field by field because padding inside a whole struct could differ
    // without meaning.
    const auto same = [] (const auto& x, const auto& y) { return std::memcmp (&x, &y, sizeof (x)) == 0; };
    // Slots whose grains have ended are compared as well, so a run must leave the same remains in
    // them as the calls do.
    for (size_t i = 0; i < a.grainSlots.size(); ++i)
    {
        const auto& x = a.grainSlots[i];
        const auto& y = b.grainSlots[i];
        if (!same (x.position, y.position) || !same (x.secondPosition, y.secondPosition) || !same (x.step, y.step) ||
            x.length != y.length || x.remaining != y.remaining || x.regionStart != y.regionStart ||
            x.regionEnd != y.regionEnd || !same (x.gain, y.gain) || !same (x.pan, y.pan) || !same (x.pitch, y.pitch) ||
            !same (x.envelope, y.envelope) || !same (x.envelopeFactor, y.envelopeFactor) || !same (x.shape, y.shape) ||
            !same (x.envelopeFloor, y.envelopeFloor) || !same (x.envelopeNorm, y.envelopeNorm) ||
            x.expDecay != y.expDecay || x.secondHead != y.secondHead)
            return "grain slot " + std::to_string (i);
    }
    // A countdown that is off by one bit is inaudible now but can move a later birth by a sample.
    if (!same (a.grainCountdown, b.grainCountdown))
        return "the countdown";
    if (!same (a.scanOffset, b.scanOffset) || !same (a.periodPhase, b.periodPhase) || !same (a.auxPhase, b.auxPhase))
        return "the scan, phase lock or aux phase";
    // Equal random states show that the run drew its numbers in step with the calls, although it
    // finds births ahead of rendering them.
    if (a.slotCounter != b.slotCounter || a.clockStarted != b.clockStarted || a.randomState != b.randomState ||
        !same (a.cachedClockRate, b.cachedClockRate) || a.grainSlotsUsed != b.grainSlotsUsed)
        return "the clock's counters";
    // A run fills a side buffer, yet it must also leave its last side sample here, because a
    // single call may follow it.
    if (bitsOf (a.sideOutput) != bitsOf (b.sideOutput))
        return "the side output";
    for (size_t c = 0; c < 2; ++c)
    {
        for (size_t k = 0; k < a.resonator.modalResonators[c].size(); ++k)
            if (!same (a.resonator.modalResonators[c][k].ic1, b.resonator.modalResonators[c][k].ic1) ||
                !same (a.resonator.modalResonators[c][k].ic2, b.resonator.modalResonators[c][k].ic2))
                return "modal state " + std::to_string (k) + " of channel " + std::to_string (c);
        for (size_t k = 0; k < a.resonator.bandFilters[c].size(); ++k)
            if (!same (a.resonator.bandFilters[c][k].ic1eq, b.resonator.bandFilters[c][k].ic1eq) ||
                !same (a.resonator.bandFilters[c][k].ic2eq, b.resonator.bandFilters[c][k].ic2eq))
                return "band state " + std::to_string (k) + " of channel " + std::to_string (c);
    }
    return {};
}

// The parameter is an index rather than the case itself, since a case holds std::function members
// that gtest can neither compare nor print usefully. The label reaches a failure message through
// SCOPED_TRACE.
class GrainClockRun : public ::testing::TestWithParam<size_t>
{
};

TEST_P (GrainClockRun, TheRunPlaysWhatItsCallsPlay)
{
    const auto& c = grainCases()[GetParam()];
    SCOPED_TRACE (c.label);
    auto data = stereoGrainSample();
    c.data (*data);
    // Two separate players from the same fixture get the same setup, so they start equal and any
    // later difference comes from how they were rendered.
    auto byRun = sampletest::player();
    auto byCall = sampletest::player();
    if (c.setup)
    {
        c.setup (byRun);
        c.setup (byCall);
    }
    // These values repeat the arguments of the single call below in the same order. Change one and
    // the other must follow, or the twins play different notes.
    const velmor::SamplePlayerRunInputs inputs{ c.hz, rate, c.start, 0.8f, 64, {}, 0.0, false };
    // The lambdas hold references to the locals above, so this must not outlive the test body. The
    // run writes mid and side buffers, whereas a call returns mid and leaves side in the state,
    // hence the separate accessor.
    const sampletest::RunAgainstCalls<SamplePlayerState> twins{
        [&] (SamplePlayerState& p, float* mid, float* side, int frames)
        { velmor::renderSamplePlayerRun (p, *data, inputs, mid, side, frames); },
        [&] (SamplePlayerState& p)
        { return velmor::renderSamplePlayer (p, *data, c.hz, rate, c.start, 0.8f, 64, {}, 0.0, false, false); },
        [] (const SamplePlayerState& p) { return p.sideOutput; },
        firstDifference,
        c.between
    };

    // Blocks across the run's chunks of 64 frames, with a stretch of calls
    // between them on both players.
    float peak = 0.0f, sidePeak = 0.0f;
    // Sizes of 65 and 129 leave a chunk of one frame after the full ones, and 511 leaves 63. The
    // blocks add up to 1504 frames, enough for a 1440-frame grain born at the start to end as
    // well.
    sampletest::playRunAgainstCalls (
        byRun, byCall, twins, { 1, 7, 64, 65, 2, 129, 33, 256, 5, 300, 3, 128, 511 }, peak, sidePeak);
    // A fatal assertion inside the helper returns only from the helper. Without this check the
    // test would go on to judge peaks from a passage that was cut short.
    if (HasFatalFailure())
        return;
    // Two silent players would match perfectly, so the peaks prove that the comparison had
    // something to compare.
    if (c.sounds)
    {
        EXPECT_GT (peak, 1.0e-3f) << "the passage should sound";
        EXPECT_GT (sidePeak, 1.0e-3f) << "the rows and pans differ, so the side should sound";
    }
    else
        EXPECT_EQ (peak, 0.0f) << "the passage should be silent";
}

// The range excludes its upper end, so the indices run to the last case and a new row in the list
// is picked up by itself.
INSTANTIATE_TEST_SUITE_P (Cases, GrainClockRun, ::testing::Range<size_t> (0, grainCases().size()));

TEST (GrainClockRun, AGrainEndingAsAnotherIsBornHandsItsSlotOnInTheSameFrame)
{
    // One slot's worth of cloud: grains of 48 samples born every 48 samples
    // reuse the first slot in the frame the last one ends; with a birth every
    // 47 samples two slots take turns.
    for (const float perSecond : { 1000.0f, 48000.0f / 47.0f })
    {
        // Fresh data and players for each rate, since slots used in the first pass would spoil the
        // count in the second.
        auto data = stereoGrainSample();
        data->settings.grainsPerSecond = perSecond;
        data->settings.grainLengthMs = 1.0f;
        auto byRun = sampletest::player();
        auto byCall = sampletest::player();
        std::vector<float> mid (500), side (500);
        velmor::renderSamplePlayerRun (
            byRun, *data, { 440.0, rate, 0.3f, 1.0f, -1, {}, 0.0, false }, mid.data(), side.data(), 500);
        // Counted on the calls' player; the comparison of states below carries the result over to
        // the run's.
        int slotsUsed = 0;
        for (int k = 0; k < 500; ++k)
        {
            const float y = sampletest::play (byCall, *data, 0.3f);
            ASSERT_EQ (bitsOf (mid[static_cast<size_t> (k)]), bitsOf (y)) << perSecond << ", sample " << k;
        }
        // A slot counts by its length, not by what remains, so ended grains count too. With births
        // every 47 samples, two grains of 48 overlap for one sample only, and at frame 500 just
        // one is likely to be live, yet two slots must be found.
        for (const auto& slot : byCall.grainSlots)
            slotsUsed += slot.length > 0 ? 1 : 0;
        EXPECT_EQ (firstDifference (byRun, byCall), "") << perSecond;
        // The exact comparison is sound because 1000 is a float without rounding and comes
        // straight from the loop's list.
        EXPECT_EQ (slotsUsed, perSecond == 1000.0f ? 1 : 2) << perSecond;
    }
}

TEST (GrainClockRun, RunsAllocateNothing)
{
    // Everything that allocates, from the sample and player to the buffers, is set up before the
    // counter starts, so only the rendering is counted.
    auto data = stereoGrainSample();
    denseFreeClock (*data);
    data->settings.grainOffsetRandom = 0.4f;
    auto p = sampletest::player();
    p.resonator.setModel (true);
    p.resonator.mix = 0.5f;
    std::vector<float> mid (256), side (256);
    velmor::test::ScopedAllocationCounter counter;
    // Eight blocks make 2048 frames, about 128 births at one every 16 samples, so births, ends and
    // reused slots all fall under the counter along with the resonator.
    for (int b = 0; b < 8; ++b)
        velmor::renderSamplePlayerRun (
            p, *data, { 440.0, rate, 0.3f, 0.8f, 64, {}, 0.0, false }, mid.data(), side.data(), 256);
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
