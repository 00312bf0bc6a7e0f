// The grain cloud of an oscillator unit plays from an on-demand state: a
// unit without a slot, or whose slot is still empty, plays 0 and asks for
// its state; a state that arrives later takes the unit's seed, so the
// cloud sounds as it would have with the state there from the start.

#include "engine/sources/OscillatorUnit.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using velmor::GrainCloudState;
using velmor::OscillatorUnit;

constexpr double rate = 48000.0;

/** A 0.1 s, 440 Hz sine at its root, in the grain clock mode. */
velmor::WavetableBankPtr grainBank()
{
    auto bank = std::make_shared<velmor::WavetableBank>();
    bank->frames.resize (1);
    auto data = std::make_unique<velmor::SampleSourceData>();
    data->settings.sampleMode = velmor::grainClockSampleMode;
    data->sampleRate = rate;
    data->rootFrequency = 440.0;
    for (auto& row : data->channels)
    {
        row.resize (4800);
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<float> (0.5 * std::sin (2.0 * 3.141592653589793 * 440.0 * (double) i / rate));
    }
    bank->sampleData = std::move (data);
    return bank;
}

/** A unit on the grain cloud with random grain pitch, so the seed shows in the output. */
struct GrainUnit
{
    explicit GrainUnit (const velmor::WavetableBank* bank, uint32_t seed)
    {
        unit->prepare (rate, bank, 0.0);
        auto settings = velmor::SourceModelSettings::defaults();
        auto& g = settings.tail.grainSettings;
        g.independentGrains = true;
        g.grainLength = 0.02f;
        g.density = 4.0f;
        g.prime = true;
        g.pitchRandom = 12.0f;
        unit->applyModelSettings (settings, {});
        unit->grainSlot = &slot;
        unit->grainRequest = { &want, &anyWant };
        unit->setSeed (seed);
        unit->setFrequency (440.0);
        unit->startNote (true);
    }

    std::vector<float> render (int n)
    {
        std::vector<float> out (static_cast<size_t> (n));
        renderInto (out);
        return out;
    }

    void renderInto (std::vector<float>& out)
    {
        for (auto& x : out)
            x = unit->renderSample (0.2f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
    }

    void place (GrainCloudState& state) { slot.store (&state); }

    std::unique_ptr<OscillatorUnit> unit = std::make_unique<OscillatorUnit>();
    OscillatorUnit::GrainSlot slot{ nullptr };
    std::atomic<uint8_t> want{ 0 };
    std::atomic<bool> anyWant{ false };
};

bool allZero (const std::vector<float>& x)
{
    for (float v : x)
        if (v != 0.0f)
            return false;
    return true;
}

TEST (OscillatorUnitGrainSlot, AnEmptySlotPlaysSilenceAndRaisesItsWantOnce)
{
    const auto bank = grainBank();
    GrainUnit g (bank.get(), 7u);
    EXPECT_TRUE (allZero (g.render (512)));
    EXPECT_EQ (g.want.load(), 1);
    EXPECT_TRUE (g.anyWant.load());
    EXPECT_EQ (g.unit->sideSampleOfAnyEngine(), 0.0f);

    GrainCloudState state;
    g.place (state);
    EXPECT_FALSE (allZero (g.render (512))) << "the filled slot sounds";
}

TEST (OscillatorUnitGrainSlot, APrivateUnitWithoutASlotPlaysSilence)
{
    const auto bank = grainBank();
    GrainUnit g (bank.get(), 7u);
    g.unit->grainSlot = nullptr;
    g.unit->grainRequest = {};
    EXPECT_TRUE (allZero (g.render (512)));
}

TEST (OscillatorUnitGrainSlot, AStateThatArrivesLateTakesTheUnitsSeed)
{
    const auto bank = grainBank();
    struct Case
    {
        uint32_t seed;
        bool same;
    };
    for (const auto& c : { Case{ 7u, true }, Case{ 8u, false } })
    {
        // Both units render 16 samples before the note, one with its state, one without.
        GrainCloudState early;
        GrainUnit fromStart (bank.get(), 0u);
        fromStart.place (early);
        (void) fromStart.render (16);
        fromStart.unit->setSeed (7u);
        fromStart.unit->startNote (true);

        GrainCloudState late;
        GrainUnit waited (bank.get(), c.seed);
        (void) waited.render (16);
        waited.place (late);
        waited.unit->startNote (true);

        const auto a = fromStart.render (2048);
        const auto b = waited.render (2048);
        ASSERT_FALSE (allZero (a));
        EXPECT_EQ (a == b, c.same) << "seed " << c.seed;
        EXPECT_EQ (fromStart.unit->seededGrain, &early);
        EXPECT_EQ (waited.unit->seededGrain, &late);
    }
}

TEST (OscillatorUnitGrainSlot, RenderingFromTheSlotAllocatesNothing)
{
    const auto bank = grainBank();
    GrainUnit g (bank.get(), 3u);
    GrainCloudState state;
    std::vector<float> out (4096);
    {
        velmor::test::ScopedAllocationCounter counter;
        g.renderInto (out);
        g.place (state);
        g.renderInto (out);
        EXPECT_EQ (counter.allocations(), 0u);
    }
    EXPECT_FALSE (allZero (out));
}

} // namespace
