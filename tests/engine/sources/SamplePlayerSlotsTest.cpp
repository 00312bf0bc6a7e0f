// The sample player's state of a voice unit, held on demand in a slot: an
// empty slot plays silence and asks for its state; a state filled after the
// unit took its settings and seed renders the bits a unit holding its own
// state renders, through engine switches and new notes.

#include "engine/sources/SamplePlayerSlots.h"
#include "UnitLockstep.h"
#include "engine/sources/OscillatorUnit.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

namespace
{

using velmor::OscillatorUnit;
using velmor::SamplePlayerSlots;
using velmor::SourceModelSettings;

constexpr double rate = 48000.0;
constexpr int slotIndex = SamplePlayerSlots::slotIndex (1, 9, 2);
constexpr int onceMode = 1;
constexpr int grainClockMode = 2;
constexpr int loopMode = 3;
constexpr int lumenKind = 2;

/** What a road plays: the sample's mode and rows, and the unit's settings. */
struct Road
{
    const char* label;
    int sampleMode;
    bool stereo;
    bool lumenSample; ///< the Lumen sample source, with its grain controls
    bool resonator;   ///< the resonator bank's six-band model at 60 %
};

constexpr Road roads[]{
    { "once, mono, resonator", onceMode, false, false, true },
    { "loop, stereo", loopMode, true, false, false },
    { "grain clock, random pans and lengths", grainClockMode, true, false, false },
    { "Lumen sample, grain controls and resonator", grainClockMode, true, true, true },
};

/** 0.2 s of two partials at 48 kHz (the right row a quarter cycle later when stereo). */
velmor::WavetableBankPtr sampleBank (const Road& road)
{
    auto bank = std::make_shared<velmor::WavetableBank>();
    bank->frames.resize (1);
    auto data = std::make_unique<velmor::SampleSourceData>();
    data->settings.sampleMode = road.sampleMode;
    data->settings.grainLengthMs = 30.0f;
    data->settings.grainsPerSecond = 40.0f;
    data->settings.grainLengthRandom = 0.5f;
    data->settings.grainPanRandom = 0.8f;
    data->sampleRate = rate;
    data->rootFrequency = 330.0;
    for (int row = 0; row < 2; ++row)
    {
        auto& samples = data->channels[static_cast<size_t> (row)];
        samples.resize (9600);
        const double shift = road.stereo && row == 1 ? 0.25 : 0.0;
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const double t = static_cast<double> (i) / rate;
            samples[i] = static_cast<float> (0.4 * std::sin (2.0 * std::numbers::pi * (330.0 * t + shift)) +
                                             0.2 * std::sin (2.0 * std::numbers::pi * 990.0 * t));
        }
    }
    data->identicalChannels = !road.stereo;
    bank->sampleData = std::move (data);
    return bank;
}

SourceModelSettings settingsFor (const Road& road)
{
    auto s = SourceModelSettings::defaults();
    if (road.lumenSample)
    {
        s.head.sourceKind = lumenKind;
        s.head.lumenSample = true;
        s.head.lumenActive = true;
        // Clock rate, level A, level B, grain length, decay shape, pitch random, start width, aux level, jitter.
        constexpr float percents[]{ 45.0f, 60.0f, 55.0f, 40.0f, 30.0f, 35.0f, 20.0f, 0.0f, 25.0f };
        std::copy (std::begin (percents), std::end (percents), s.head.lumenSampleControls.begin());
    }
    if (road.resonator)
    {
        s.head.resonatorModel = true;
        s.head.resonatorMix = 60.0f;
        s.head.resonatorResonance = 70.0f;
        s.head.resonatorCoarse = 5.0f;
    }
    return s;
}

/** A modelled engine without a sample player (the first architecture engine). */
SourceModelSettings otherEngine()
{
    auto s = SourceModelSettings::defaults();
    s.head.engineId = 7;
    return s;
}

/** The unit prepared with the bank (a private unit makes its state there,
    so every later write reaches it, as in a state inside the unit), then
    its settings and seed. */
void startPlaying (OscillatorUnit& unit, const velmor::WavetableBank* bank, const SourceModelSettings& settings)
{
    unit.prepare (rate, bank, 0.0);
    unit.applyModelSettings (settings, {});
    unit.setSeed (0x5eed);
    unit.setFrequency (220.0);
    unit.setNoteAndVelocity (0.9f, false, 57);
    unit.resetAtPhase (0.0);
    unit.startNote (true);
    velmor::applyUnitModOffsets (unit);
}

/** A voice unit of the table's slot. */
void bind (OscillatorUnit& unit, SamplePlayerSlots& table)
{
    unit.samplePlayerSlot = &table.slot (slotIndex);
    unit.samplePlayerRequest = { &table.want (slotIndex), &table.anyWant() };
}

/** One block of a unit, as the voice renders it: with its side signal when
    it renders blocks so, else mid alone (side then 0). */
void renderBlock (OscillatorUnit& unit, float* out, float* side, int frames)
{
    if (unit.rendersBlocksWithSide())
        unit.renderBlockWithSide (out, side, frames, 0.3f, 0.0, 0, 0.0f, 0, 0.0f);
    else
    {
        unit.renderBlock (out, frames, 0.3f, 0.0, 0, 0.0f, 0, 0.0f);
        std::fill (side, side + frames, 0.0f);
    }
}

using velmor::test::UnitComparison;

/** frames samples of both units, one by one or in blocks of 64 with their side signal. */
void renderBoth (OscillatorUnit& own, OscillatorUnit& served, int frames, bool blocks, UnitComparison& c)
{
    if (blocks)
        velmor::test::renderBlocksOfBoth (own, served, frames, c, renderBlock);
    else
        velmor::test::renderSamplesOfBoth (own, served, frames, c);
}

TEST (SamplePlayerSlots, AStateFilledAfterTheSettingsRendersTheBitsOfAUnitsOwnStateThroughEngineSwitches)
{
    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.label);
        const auto bank = sampleBank (road);
        auto table = std::make_unique<SamplePlayerSlots>();
        auto own = std::make_unique<OscillatorUnit>();
        auto served = std::make_unique<OscillatorUnit>();
        bind (*served, *table);
        for (auto* unit : { own.get(), served.get() })
            startPlaying (*unit, bank.get(), settingsFor (road));
        EXPECT_EQ (served->heldSamplePlayer(), nullptr) << "nothing is held before the fill";
        ASSERT_NE (own->heldSamplePlayer(), nullptr) << "a private unit makes its own when given sample data";

        // Filled as the processor fills a source it installs a sample on:
        // after the unit took its settings and seed, before its first sample.
        ASSERT_EQ (table->fill (1, 3), 64 * 3);

        // The road, another engine while the note holds, the road again (the
        // state kept from before), a new note, and the road in blocks.
        UnitComparison c;
        renderBoth (*own, *served, 4096, false, c);
        for (auto* unit : { own.get(), served.get() })
            unit->applyModelSettings (otherEngine(), {});
        renderBoth (*own, *served, 512, false, c);
        for (auto* unit : { own.get(), served.get() })
            unit->applyModelSettings (settingsFor (road), {});
        renderBoth (*own, *served, 2048, false, c);
        for (auto* unit : { own.get(), served.get() })
        {
            unit->setSeed (0xbeef);
            unit->resetAtPhase (0.25);
            unit->startNote (true);
        }
        renderBoth (*own, *served, 4096, true, c);
        EXPECT_EQ (c.differing, 0);
        EXPECT_GT (c.peak, 1.0e-3f);
        EXPECT_EQ (served->heldSamplePlayer(), table->slot (slotIndex).load());
        EXPECT_FALSE (table->hasWants());
    }
}

TEST (SamplePlayerSlots, AnEmptySlotPlaysSilenceAsksForItsStateAndSoundsOnceServed)
{
    for (const bool blocks : { false, true })
        for (const auto& road : roads)
        {
            SCOPED_TRACE (road.label);
            SCOPED_TRACE (blocks ? "blocks" : "samples");
            const auto bank = sampleBank (road);
            auto table = std::make_unique<SamplePlayerSlots>();
            auto unit = std::make_unique<OscillatorUnit>();
            bind (*unit, *table);
            startPlaying (*unit, bank.get(), settingsFor (road));

            // Waiting: silence (+0) on the audio thread, nothing allocated, the want raised.
            int sounding = 0;
            {
                velmor::test::ScopedAllocationCounter counter;
                constexpr int block = 64;
                float out[block], side[block];
                for (int n = 0; n < 8; ++n)
                {
                    if (blocks)
                        renderBlock (*unit, out, side, block);
                    else
                        for (int i = 0; i < block; ++i)
                        {
                            out[i] = unit->renderSample (0.3f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
                            side[i] = unit->sideSample();
                        }
                    for (int i = 0; i < block; ++i)
                        sounding += (std::bit_cast<uint32_t> (out[i]) | std::bit_cast<uint32_t> (side[i])) != 0 ? 1 : 0;
                }
                EXPECT_EQ (counter.allocations(), 0u);
            }
            EXPECT_EQ (sounding, 0);
            EXPECT_EQ (table->want (slotIndex).load(), 1);
            EXPECT_TRUE (table->hasWants());
            EXPECT_EQ (table->filledCount(), 0);

            // Served: the next samples sound.
            EXPECT_EQ (table->fillWanted(), 1);
            EXPECT_FALSE (table->hasWants());
            float peak = 0.0f;
            for (int i = 0; i < 4096; ++i)
                peak = std::max (peak, std::abs (unit->renderSample (0.3f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false)));
            EXPECT_GT (peak, 1.0e-3f);
        }
}

TEST (SamplePlayerSlots, WritersOutsideARenderSkipAUnitWithoutAStateAndAllocateNothing)
{
    const auto bank = sampleBank (roads[0]);
    auto table = std::make_unique<SamplePlayerSlots>();
    auto unit = std::make_unique<OscillatorUnit>();
    bind (*unit, *table);
    {
        // The process's shared tables are built by the first prepare of any
        // unit; a unit of its own takes that cost before the count starts.
        auto warm = std::make_unique<OscillatorUnit>();
        startPlaying (*warm, bank.get(), settingsFor (roads[0]));
    }
    {
        velmor::test::ScopedAllocationCounter counter;
        startPlaying (*unit, bank.get(), settingsFor (roads[0]));
        unit->setNoteAndVelocity (0.5f, true, 61);
        unit->resetPlaybackStates();
        EXPECT_EQ (counter.allocations(), 0u);
    }
    EXPECT_EQ (unit->heldSamplePlayer(), nullptr);
    EXPECT_EQ (unit->sideSampleOfAnyEngine(), 0.0f);
    EXPECT_FALSE (table->hasWants()) << "only a render asks for the state";
}

} // namespace
