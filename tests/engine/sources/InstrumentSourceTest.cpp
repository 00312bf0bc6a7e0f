// Engine 0 playing a zone instrument through the unit's dispatcher: the
// offset handed to the zone player, warp code 13, drift, the sample player's
// gains, the side signal and the allocation guard over a note's life.

#include "ZoneInstrumentFixture.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/SamplePlayer.h"
#include "engine/sources/ZoneInstrumentPlayer.h"
#include "engine/sources/ZoneSequenceState.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace zonetest;
using velmor::OscillatorUnit;

// Builds small in-memory banks whose values are known functions of the frame index, plays them
// through oscillator units and compares the output with values worked out by hand. zoneBank turns
// a value function into a bank; UnitOnNote starts a note on it and renders single samples, so each
// call of next moves the playback on. Where two settings are compared, each gets its own unit,
// because rendering changes the state. The allocation test assembles its own zones, since it needs
// choke and sequence groups.
constexpr int rowLength = 4000;

/** A bank built by the bank builder: one zone over the whole row, root A4 at 48 kHz. */
velmor::WavetableBankPtr zoneBank (const std::function<float (int)>& value,
                                   const std::function<float (int)>& right = nullptr,
                                   bool looped = false)
{
    velmor::SampleSourceData data;
    data.settings.sampleMode = velmor::zoneInstrumentSampleMode;
    data.sampleRate = zoneRate;
    // Without a right function both rows get the same values and the bank is mono. With one, the
    // second row can differ and a side signal appears.
    for (int c = 0; c < 2; ++c)
    {
        auto& row = data.channels[static_cast<size_t> (c)];
        row.resize (rowLength);
        for (int i = 0; i < rowLength; ++i)
            row[static_cast<size_t> (i)] = (c == 1 && right) ? right (i) : value (i);
    }
    auto z = plainZone (0, rowLength);
    if (looped)
    {
        // The loop covers 2000 of the 4000 frames, so a looped note can be rendered for longer
        // than the row lasts.
        z.loopStart = 1000;
        z.loopEnd = 3000;
    }
    data.zones = { z };
    auto bank = velmor::buildSamplePlaybackBank (std::move (data), "zones");
    // A fatal assertion needs a function that returns void, so a failed build is only recorded
    // here and the null bank still goes to the caller.
    EXPECT_NE (bank, nullptr);
    return bank;
}

// Rises by 0.0001 a frame from 0.5, so an output value tells the read position: 0.55 means frame
// 500.
float rampValue (int i)
{
    return 0.5f + static_cast<float> (i) * 1.0e-4f;
}

// Keeps the bank beside the unit because prepare receives only a raw pointer; declared first, the
// bank is destroyed after the unit. Frequency and key are set before the note starts. At the
// default frequency, the zone's root, one rendered sample moves the read by one frame.
struct UnitOnNote
{
    velmor::WavetableBankPtr bank;
    OscillatorUnit unit;

    explicit UnitOnNote (velmor::WavetableBankPtr b, double hz = rootHz)
        : bank (std::move (b))
    {
        unit.prepare (renderRate, bank.get(), 0.0);
        unit.setFrequency (hz);
        unit.setNoteAndVelocity (1.0f, false, 69);
        unit.startNote (true);
    }

    float next (double offset = 0.0, int warp = 0, float amount = 0.0f)
    {
        return unit.renderSample (0.0f, offset, warp, amount, 0.0f, 0, 0.0f, false);
    }
};

// The offset the zone player receives: the unit's offset plus its zone phase
// offset, reduced to half a cycle only when larger.
struct OffsetCase
{
    double phaseOffset;
    double zonePhaseOffset;
    // For 0.4 + 0.3 = 0.7, which is over half a cycle, the read moves by 0.7 - 1 = -0.3. The sum
    // 0.3 + 0.2 = 0.5 is not over the limit and stays.
    double expectedCycles;
};

class InstrumentOffset : public ::testing::TestWithParam<OffsetCase>
{
};

TEST_P (InstrumentOffset, WithNoWarpAndNoBendTheOffsetReachesTheZonePlayer)
{
    const auto& c = GetParam();
    UnitOnNote u (zoneBank (rampValue));
    u.unit.zonePhaseOffset = c.zonePhaseOffset;
    // The run-up keeps negative offsets inside the row: -0.4 cycle reaches about 44 frames back,
    // to frame 456.
    for (int i = 0; i < 500; ++i)
        u.next (c.phaseOffset);

    // One cycle at the root is 48000 / 440, about 109 frames. An offset of 0.25 therefore reads
    // near frame 527.3, where the ramp gives about 0.5527.
    const double read = 500.0 + c.expectedCycles * zoneRate / rootHz;
    EXPECT_NEAR (u.next (c.phaseOffset), rampValue (0) + read * 1.0e-4, 2.0e-6)
        << c.phaseOffset << " + " << c.zonePhaseOffset;
}

INSTANTIATE_TEST_SUITE_P (InstrumentSource,
                          InstrumentOffset,
                          ::testing::Values (OffsetCase{ 0.0, 0.0, 0.0 },
                                             OffsetCase{ 0.25, 0.0, 0.25 },
                                             OffsetCase{ -0.4, 0.0, -0.4 },
                                             OffsetCase{ 0.3, 0.2, 0.5 },
                                             OffsetCase{ 0.75, 0.0, -0.25 },
                                             OffsetCase{ 0.4, 0.3, -0.3 },
                                             OffsetCase{ -1.2, 0.0, -0.2 }));

TEST (InstrumentSource, TheDispatcherPlaysAZoneInstrumentWithItsSideSignal)
{
    // Mid is half the sum of the rows and side half their difference: (0.6 + 0.2) / 2 = 0.4 and
    // (0.6 - 0.2) / 2 = 0.2.
    UnitOnNote u (zoneBank ([] (int) { return 0.6f; }, [] (int) { return 0.2f; }));
    const float mid = u.next();
    EXPECT_NEAR (mid, 0.4f, 1.0e-6f);
    EXPECT_NEAR (u.unit.sideSample(), 0.2f, 1.0e-6f);
    EXPECT_NEAR (u.unit.zoneSideOutput, 0.2f, 1.0e-6f);
}

TEST (InstrumentSource, WarpThirteenWithoutFeedbackLeavesTheFirstSampleUnwarped)
{
    UnitOnNote plain (zoneBank (rampValue));
    UnitOnNote warped (zoneBank (rampValue));
    EXPECT_FLOAT_EQ (warped.next (0.0, 13, 0.5f), plain.next()) << "the previous output starts at 0";
    // From the second sample the previous output (about 0.5) moves the read
    // by 8 x 0.5^4 x 0.5 = a quarter cycle.
    const float a = warped.next (0.0, 13, 0.5f);
    const float b = plain.next();
    // A quarter cycle is about 27 frames, or 0.0027 on the ramp. The tolerance equals one frame.
    EXPECT_NEAR (a - b, 0.25 * zoneRate / rootHz * 1.0e-4, 1.0e-4);
}

TEST (InstrumentSource, AWarpMovesThePlaybackNotThePhase)
{
    UnitOnNote plain (zoneBank (rampValue));
    UnitOnNote warped (zoneBank (rampValue));
    for (int i = 0; i < 300; ++i)
    {
        plain.next();
        warped.next (0.0, 1, 0.7f);
    }
    // The warped unit must not feed its moved read position back into the phase, or the two would
    // drift apart over the 300 samples.
    EXPECT_DOUBLE_EQ (warped.unit.phase, plain.unit.phase);
    EXPECT_NE (warped.next (0.0, 1, 0.7f), plain.next());
}

TEST (InstrumentSource, WithDriftTheIncrementMayPassTheTableLimit)
{
    // 36 kHz at 48 kHz: an increment of 0.75, which the table renderers hold at 0.49.
    UnitOnNote u (zoneBank (rampValue), 36000.0);
    u.unit.drift = u.unit.driftTarget = 6.0f;
    u.next();
    // The bounds leave room for the detuning by the drift, while a step held at 0.49 would fall
    // short of the lower one.
    EXPECT_GT (u.unit.phase, 0.7);
    EXPECT_LT (u.unit.phase, 0.8);
}

TEST (InstrumentSource, TheSamplePlayerAddsItsGainsAndAMixOfZeroPassesTheZones)
{
    const auto bank = zoneBank ([] (int) { return 0.25f; }, [] (int) { return 0.05f; });
    const auto& data = *bank->sampleData;

    velmor::SamplePlayerState direct;
    direct.reset();
    const float zoneMid =
        velmor::renderZoneInstrument (direct, data, rootHz, renderRate, 0.0f, 1.0f, 69, 0.0, true, false);

    for (const bool sampleGain : { false, true })
    {
        // A new state for each pass makes this the first sample of a note, the same frame that the
        // direct render above has read.
        velmor::SamplePlayerState player;
        player.reset();
        player.controls.applySampleGain = sampleGain;
        player.resonator.mix = 0.0f;
        const float mid =
            velmor::renderSamplePlayer (player, data, rootHz, renderRate, 0.0f, 1.0f, 69, {}, 0.0, true, false);
        // With the gain on, mid and side are both multiplied by 4, the inverse of the 0.25 peak,
        // so their ratio stays the same.
        const float g = sampleGain ? data.gain : 1.0f;
        EXPECT_NEAR (mid, zoneMid * g, 1.0e-6f);
        EXPECT_NEAR (player.sideOutput, direct.sideOutput * g, 1.0e-6f);
    }
    EXPECT_NEAR (data.gain, 4.0f, 1.0e-5f) << "the sample gain normalises the 0.25 peak";
}

TEST (InstrumentSource, ANoteLegatoOrChangeReselectsWhileMatchingZonesContinue)
{
    UnitOnNote u (zoneBank (rampValue));
    for (int i = 0; i < 100; ++i)
        u.next();
    u.unit.setNoteAndVelocity (0.5f, true, 70);
    EXPECT_TRUE (u.unit.samplePlayerForRender()->zone.zonesChanged);
    u.unit.startNote (false);
    // Frames 0 to 99 have been read, so 0.51 at frame 100 is due. A restarted zone would give 0.5
    // again.
    EXPECT_NEAR (u.next(), rampValue (100), 1.0e-6f) << "the one zone keeps playing";
}

TEST (InstrumentSource, NoteStartsChokesAndReleasesAllocateNothing)
{
    // Both victims name group 2 in offBy, the choker's group, and share a two-step sequence. The
    // choker covers key 20 alone, so the other notes fall to the victims.
    auto victim = plainZone (0, rowLength);
    victim.loopStart = 100;
    victim.loopEnd = 3000;
    victim.offBy = 2;
    victim.sequenceGroup = 4;
    victim.sequenceLength = 2;
    victim.releaseSeconds = 0.05f;
    auto second = victim;
    second.sequencePosition = 2;
    auto choker = plainZone (0, rowLength);
    choker.lowKey = choker.highKey = 20;
    choker.chokeGroup = 2;

    velmor::SampleSourceData data;
    data.settings.sampleMode = velmor::zoneInstrumentSampleMode;
    data.sampleRate = zoneRate;
    for (auto& row : data.channels)
        row.assign (rowLength, 0.3f);
    data.zones = { victim, second, choker };
    const auto bank = velmor::buildSamplePlaybackBank (std::move (data), "guarded");
    ASSERT_NE (bank, nullptr);

    auto units = std::make_unique<std::array<OscillatorUnit, 2>>();
    auto sequences = std::make_unique<velmor::ZoneSequenceState>();
    for (auto& unit : *units)
        unit.prepare (renderRate, bank.get(), 0.0);

    // Counting starts once the bank, the units and the sequence state exist, so their own
    // allocations stay out of the total.
    velmor::test::ScopedAllocationCounter counter;
    double sum = 0.0;
    for (int note = 0; note < 6; ++note)
    {
        auto& unit = (*units)[static_cast<size_t> (note % 2)];
        const double hz = note % 3 == 2 ? 25.96 : rootHz; // every third note is the choking key
        unit.setFrequency (hz);
        // No key number is given, so the key has to come from the frequency: 25.96 Hz is key 20.
        unit.setNoteAndVelocity (0.8f, false, -1);
        unit.startNote (true);
        sequences->selectForNote (unit.samplePlayerForRender()->zone.selection, *bank->sampleData, -1, 0.8f, hz);
        // The flag is raised after the selection has been written, so that the next rendered
        // sample takes up the new zones.
        unit.samplePlayerForRender()->zone.zonesChanged = true;
        for (int i = 0; i < 1500; ++i)
            for (auto& u : *units)
                sum += u.renderSample (0.2f, 0.1, 1, 0.3f, 0.0f, 13, 0.2f, i % 5 == 0);
        // The release lasts 0.05 s, or 2400 samples at 48 kHz, but a pass renders 1500. This unit
        // is thus still releasing while the other one plays the next note.
        unit.samplePlayerForRender()->zone.releaseClock = 0.0;
        unit.noteHeld = false;
    }
    EXPECT_EQ (counter.allocations(), 0u);
    // The sum shows that the counted passage produced finite, audible output and did not avoid
    // allocating by staying silent.
    EXPECT_TRUE (std::isfinite (sum));
    EXPECT_GT (std::abs (sum), 1.0);
}

} // namespace

namespace
{

/** A zone instrument whose rows are the same renders its blocks exactly as
    its samples (the voice's run path takes it); different rows keep the
    side signal and the per-sample path. */
TEST (InstrumentSource, AMonoZoneInstrumentRendersBlocksLikeSamples)
{
    UnitOnNote stereo (zoneBank (rampValue, [] (int i) { return 0.1f + static_cast<float> (i) * 1.0e-4f; }));
    EXPECT_FALSE (stereo.unit.rendersBlocksWithoutSide());

    UnitOnNote bySample (zoneBank (rampValue, nullptr, true));
    UnitOnNote byBlock (zoneBank (rampValue, nullptr, true));
    ASSERT_TRUE (byBlock.unit.rendersBlocksWithoutSide());

    std::vector<float> block (600);
    // Eight runs of 600 make 4800 samples, more than the 4000 frames of the row, so the blocks
    // also cross the loop end at frame 3000. The offset changes only between blocks, since
    // renderBlock takes one value for the whole block.
    for (int run = 0; run < 8; ++run)
    {
        const double offset = 0.05 * run;
        byBlock.unit.renderBlock (block.data(), static_cast<int> (block.size()), 0.3f, offset, 2, 0.4f, 0, 0.0f);
        for (size_t k = 0; k < block.size(); ++k)
        {
            const float y = bySample.unit.renderSample (0.3f, offset, 2, 0.4f, 0.0f, 0, 0.0f, false);
            ASSERT_EQ (std::bit_cast<uint32_t> (y), std::bit_cast<uint32_t> (block[k])) << run << ", " << k;
            ASSERT_EQ (bySample.unit.sideSample(), 0.0f);
        }
    }
    EXPECT_EQ (byBlock.unit.phase, bySample.unit.phase);
}

} // namespace
