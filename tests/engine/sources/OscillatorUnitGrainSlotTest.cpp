// The grain cloud of an oscillator unit plays from an on-demand state: a
// unit without a slot, or whose slot is still empty, plays 0 and asks for
// its state; a state that arrives later takes the unit's seed, so the
// cloud sounds as it would have with the state there from the start.

#include "engine/sources/OscillatorUnit.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

using velmor::GrainCloudState;
using velmor::OscillatorUnit;

// Used for the units and for the sample data alike; with 440 Hz as both root and note, only the
// random pitch moves a grain away from the original speed.
constexpr double rate = 48000.0;

/** A 0.1 s, 440 Hz sine at its root, in the grain clock mode, with the given pan spread. */
velmor::WavetableBankPtr grainBank (float panRandom = 0.0f)
{
    auto bank = std::make_shared<velmor::WavetableBank>();
    bank->frames.resize (1);
    auto data = std::make_unique<velmor::SampleSourceData>();
    data->settings.sampleMode = velmor::grainClockSampleMode;
    data->sampleRate = rate;
    data->rootFrequency = 440.0;
    data->settings.grainPanRandom = panRandom;
    // Both channels get the same sine, so any difference between the sides has to come from
    // panning the grains.
    for (auto& row : data->channels)
    {
        // 4800 frames are 0.1 s at this rate and hold exactly 44 cycles of 440 Hz.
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
    // Takes the bank as a raw pointer, so the caller has to keep the bank alive as long as this
    // object. The unit in turn is given the addresses of slot, want and anyWant, which ties it to
    // this object's place in memory; the atomic members rule out copying and moving.
    explicit GrainUnit (const velmor::WavetableBank* bank, uint32_t seed)
    {
        unit->prepare (rate, bank, 0.0);
        auto settings = velmor::SourceModelSettings::defaults();
        auto& g = settings.tail.grainSettings;
        g.independentGrains = true;
        g.grainLength = 0.02f;
        g.density = 4.0f;
        g.prime = true;
        // Without this spread, different seeds could give the same output and the seed test would
        // lose its contrast.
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

    // Writes into storage that the caller already has, which lets the allocation test measure the
    // rendering alone.
    void renderInto (std::vector<float>& out)
    {
        for (auto& x : out)
            x = unit->renderSample (0.2f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
    }

    // Stores just the address. The state belongs to the caller and has to outlive all rendering
    // that follows.
    void place (GrainCloudState& state) { slot.store (&state); }

    std::unique_ptr<OscillatorUnit> unit = std::make_unique<OscillatorUnit>();
    OscillatorUnit::GrainSlot slot{ nullptr };
    std::atomic<uint8_t> want{ 0 };
    std::atomic<bool> anyWant{ false };
};

// Negative zero passes as silence, while a NaN does not, since it compares unequal to 0.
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
    // After 512 silent samples the request still reads 1, so it acts as a flag and not as a count.
    EXPECT_EQ (g.want.load(), 1);
    EXPECT_TRUE (g.anyWant.load());
    EXPECT_EQ (g.unit->sideSampleOfAnyEngine(), 0.0f);

    GrainCloudState state;
    // The note is not started again here: the running note has to pick up the state by itself.
    g.place (state);
    EXPECT_FALSE (allZero (g.render (512))) << "the filled slot sounds";
}

TEST (OscillatorUnitGrainSlot, APrivateUnitWithoutASlotPlaysSilence)
{
    const auto bank = grainBank();
    GrainUnit g (bank.get(), 7u);
    // Removes both the slot and the request after the note has started, so rendering has to cope
    // with null pointers in place of either.
    g.unit->grainSlot = nullptr;
    g.unit->grainRequest = {};
    EXPECT_TRUE (allZero (g.render (512)));
}

// Compares a unit that had its state all along with one that gets it after 16 samples. With seed 7
// on both sides the outputs must be equal; seed 8 shows that the seed really matters, so that
// equality means something.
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
        // This unit started with seed 0 and has already played 16 samples from its state. Setting
        // the seed and starting the note again must leave no trace of them.
        fromStart.unit->setSeed (7u);
        fromStart.unit->startNote (true);

        GrainCloudState late;
        GrainUnit waited (bank.get(), c.seed);
        (void) waited.render (16);
        // The seed was set long before this state existed, so the state has to take it from the
        // unit.
        waited.place (late);
        waited.unit->startNote (true);

        const auto a = fromStart.render (2048);
        const auto b = waited.render (2048);
        ASSERT_FALSE (allZero (a));
        EXPECT_EQ (a == b, c.same) << "seed " << c.seed;
        // Each unit has to remember its own state as the one it seeded, which is checked by
        // address.
        EXPECT_EQ (fromStart.unit->seededGrain, &early);
        EXPECT_EQ (waited.unit->seededGrain, &late);
    }
}

TEST (OscillatorUnitGrainSlot, BlocksWithTheirSidePlayWhatTheSamplesPlay)
{
    // Panned grains, so that the side sounds; blocks across the cloud's
    // run chunks, the slot filled after the first few.
    const auto bank = grainBank (0.8f);
    GrainUnit byBlock (bank.get(), 11u);
    GrainUnit bySample (bank.get(), 11u);
    ASSERT_TRUE (byBlock.unit->rendersBlocksWithSide());
    GrainCloudState blockState;
    GrainCloudState sampleState;
    std::vector<float> mid;
    std::vector<float> side;
    float sidePeak = 0.0f;
    int sample = 0;
    int block = 0;
    // The sizes run from 1 to 300 frames, 1211 in total. The slot is filled before the third
    // block, at sample 5 + 64 = 69, so the first two blocks cover the empty slot.
    for (const int frames : { 5, 64, 200, 1, 256, 129, 256, 300 })
    {
        if (block++ == 2)
        {
            byBlock.place (blockState);
            bySample.place (sampleState);
        }
        // The filler 99 would fail the comparison wherever a block left a frame unwritten,
        // including the silent blocks at the start.
        mid.assign (static_cast<size_t> (frames), 99.0f);
        side.assign (static_cast<size_t> (frames), 99.0f);
        byBlock.unit->renderBlockWithSide (mid.data(), side.data(), frames, 0.2f, 0.01, 0, 0.0f, 0, 0.0f);
        for (int k = 0; k < frames; ++k, ++sample)
        {
            const auto i = static_cast<size_t> (k);
            const float y = bySample.unit->renderSample (0.2f, 0.01, 0, 0.0f, 0.0f, 0, 0.0f, false);
            // Belongs to the renderSample call just before it, so it has to be read before the
            // next sample.
            const float d = bySample.unit->sideSample();
            ASSERT_EQ (std::bit_cast<uint32_t> (mid[i]), std::bit_cast<uint32_t> (y)) << "sample " << sample;
            ASSERT_EQ (std::bit_cast<uint32_t> (side[i]), std::bit_cast<uint32_t> (d)) << "side " << sample;
            sidePeak = std::max (sidePeak, std::abs (d));
        }
        ASSERT_EQ (byBlock.unit->cycleWrapped, bySample.unit->cycleWrapped);
        ASSERT_EQ (byBlock.want.load(), bySample.want.load());
    }
    EXPECT_GT (sidePeak, 1.0e-3f) << "panned grains should part the sides";
    // Compares bytes, so that a difference in the last bit or in the sign of zero counts.
    const auto same = [] (const auto& x, const auto& y) { return std::memcmp (&x, &y, sizeof (x)) == 0; };
    for (size_t i = 0; i < blockState.grains.size(); ++i)
    {
        // The grains are compared field by field, because a memcmp of whole structs would also
        // read padding bytes of no defined value.
        const auto& x = blockState.grains[i];
        const auto& y = sampleState.grains[i];
        EXPECT_TRUE (same (x.position, y.position) && same (x.ratio, y.ratio) && x.remaining == y.remaining &&
                     x.length == y.length && same (x.pan, y.pan))
            << "grain " << i;
    }
    EXPECT_TRUE (same (blockState.countdown, sampleState.countdown) &&
                 same (blockState.scanPosition, sampleState.scanPosition));
    EXPECT_EQ (blockState.randomState, sampleState.randomState);
    EXPECT_EQ (blockState.liveLimit, sampleState.liveLimit);
}

TEST (OscillatorUnitGrainSlot, RenderingFromTheSlotAllocatesNothing)
{
    const auto bank = grainBank();
    GrainUnit g (bank.get(), 3u);
    GrainCloudState state;
    // Allocated before the counter starts, so it is not counted.
    std::vector<float> out (4096);
    {
        velmor::test::ScopedAllocationCounter counter;
        g.renderInto (out);
        // The counted stretch covers the empty slot, the arrival of the state and the first
        // samples played from it.
        g.place (state);
        g.renderInto (out);
        EXPECT_EQ (counter.allocations(), 0u);
    }
    // The second render overwrote the first, so this shows that the counted run really played
    // grains.
    EXPECT_FALSE (allZero (out));
}

} // namespace
