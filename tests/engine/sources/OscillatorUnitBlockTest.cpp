/*
 * Runs two equally prepared units side by side, one rendering whole blocks and one rendering
 * single samples. A case supplies the settings, startedUnit builds both units from it, and the
 * outputs and states are compared after each block. The units run on without a restart, so a
 * difference in a state that is not compared directly can still surface in a later block. A second
 * test changes the modulation between blocks to cover the move between resting and active
 * smoothers.
 */
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// renderBlock must give exactly what the same number of renderSample calls
// gives: every sample bit for bit and every state the next sample reads.

namespace
{

using velmor::OscillatorUnit;

// The defaults describe a plain unit, and a case names just the fields in which it differs.
// Designated initialisers must follow the order of declaration, so moving a field here can break
// the table below.
struct BlockCase
{
    const char* label;
    int blockSize = 64;
    float position = 0.5f;
    double phaseOffset = 0.0;
    int warpMode = 0;
    float warpAmount = 0.0f;
    float character = OscillatorUnit::neutralCharacter;
    float drift = 0.0f;
    int engineId = 0;
    bool withBank = true;
    double hz = 330.0;
    int sourceKind = 0;
};

void PrintTo (const BlockCase& c, std::ostream* os)
{
    *os << c.label;
}

// Builds a unit ready to render. Seed, start phase and note are fixed, so two calls with the same
// case give two units that start out equal.
std::unique_ptr<OscillatorUnit> startedUnit (const BlockCase& c)
{
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (96000.0, c.withBank ? velmor::getFactoryCoreTables() : nullptr, 48000.0);
    unit->setSeed (0x12345u);
    unit->setFrequency (c.hz);
    auto s = velmor::SourceModelSettings::defaults();
    s.head.characterSetting = c.character;
    s.head.driftSetting = c.drift;
    s.head.engineId = c.engineId;
    s.head.sourceKind = c.sourceKind;
    unit->applyModelSettings (s, {});
    unit->setNoteAndVelocity (1.0f, false, 60);
    unit->resetAtPhase (0.3);
    unit->startNote (true);
    return unit;
}

// Comparing bits instead of values tells -0 from +0 and lets a NaN equal an identical NaN, which
// the not-a-number case may need. The memcpy avoids reading a float through a pointer of another
// type.
uint32_t bitsOf (float x)
{
    uint32_t u = 0;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

// Checks the states that carry over into the next sample; the double values are compared byte by
// byte for the same reason as in bitsOf.
void expectSameState (const OscillatorUnit& a, const OscillatorUnit& b, const char* label)
{
    EXPECT_EQ (std::memcmp (&a.phase, &b.phase, sizeof a.phase), 0) << label;
    EXPECT_EQ (std::memcmp (a.driftPhases.data(), b.driftPhases.data(), sizeof a.driftPhases), 0) << label;
    EXPECT_EQ (a.cycleWrapped, b.cycleWrapped) << label;
    EXPECT_EQ (bitsOf (a.lastOutput), bitsOf (b.lastOutput)) << label;
    EXPECT_EQ (bitsOf (a.character), bitsOf (b.character)) << label;
    EXPECT_EQ (bitsOf (a.drift), bitsOf (b.drift)) << label;
    EXPECT_EQ (bitsOf (a.finish.z), bitsOf (b.finish.z)) << label;
}

// Each case aims at a road or a shortcut of the block renderer. At 96 kHz, 330 Hz takes about 291
// samples a cycle, so many 64-frame blocks hold no wrap, while 9000 Hz takes about 10.7 and wraps
// several times in each. With empty blocks no sample is compared, and the check is that the state
// stays equal.
const BlockCase blockCases[]{
    { .label = "default unit, resting from its second sample" },
    { .label = "one frame a block", .blockSize = 1 },
    { .label = "odd block size", .blockSize = 7 },
    { .label = "empty blocks", .blockSize = 0 },
    { .label = "position on a frame", .position = 0.0f },
    { .label = "negative phase offset", .phaseOffset = -1.37 },
    { .label = "not-a-number phase offset", .phaseOffset = std::numeric_limits<double>::quiet_NaN() },
    { .label = "high pitch wraps often", .hz = 9000.0 },
    { .label = "bright character never rests", .character = 0.8f },
    { .label = "drift never rests", .drift = 4.0f },
    { .label = "warp takes the warped road", .warpMode = 5, .warpAmount = 0.5f },
    { .label = "silent engine", .engineId = 4 },
    { .label = "no bank", .withBank = false },
    { .label = "the Lumen wavetable source", .sourceKind = 2 },
    { .label = "the Lumen wavetable source, odd blocks, high pitch", .blockSize = 7, .hz = 9000.0, .sourceKind = 2 },
    { .label = "the vector table", .sourceKind = 1 },
};

class OscillatorUnitBlock : public testing::TestWithParam<BlockCase>
{
};

TEST_P (OscillatorUnitBlock, GivesWhatSingleSamplesGive)
{
    const auto& c = GetParam();
    auto single = startedUnit (c);
    auto block = startedUnit (c);
    // At least one element, so that data() points to real storage for empty blocks as well.
    std::vector<float> out (static_cast<size_t> (std::max (c.blockSize, 1)));

    constexpr int blocks = 40;
    for (int b = 0; b < blocks; ++b)
    {
        // The block unit renders all its frames first; the single unit then catches up frame by
        // frame before the states are compared.
        block->renderBlock (
            out.data(), c.blockSize, c.position, c.phaseOffset, c.warpMode, c.warpAmount, 0, 0.0f);
        for (int k = 0; k < c.blockSize; ++k)
        {
            const float y =
                single->renderSample (c.position, c.phaseOffset, c.warpMode, c.warpAmount, 0.0f, 0, 0.0f, false);
            ASSERT_EQ (bitsOf (y), bitsOf (out[static_cast<size_t> (k)])) << c.label << ", block " << b << ", frame " << k;
        }
        expectSameState (*single, *block, c.label);
    }
}

// Test names may not contain the spaces and commas of the labels, so the index is used.
INSTANTIATE_TEST_SUITE_P (Cases,
                          OscillatorUnitBlock,
                          testing::ValuesIn (blockCases),
                          [] (const testing::TestParamInfo<BlockCase>& info)
                          { return "case" + std::to_string (info.index); });

TEST (OscillatorUnitBlockChanges, FollowsAChangeBetweenBlocks)
{
    // Rest, a Character offset that wakes the smoothers, rest again once they settle.
    BlockCase c{ .label = "changes" };
    auto single = startedUnit (c);
    auto block = startedUnit (c);
    std::array<float, 32> out{};

    for (int b = 0; b < 60; ++b)
    {
        for (auto* u : { single.get(), block.get() })
        {
            // The offset is 0 for ten blocks and 0.25 for the next ten, in turn. With 32 frames a
            // block, each stretch lasts 320 samples. Both units get the change before either of
            // them renders.
            u->characterModulation = (b / 10) % 2 == 0 ? 0.0f : 0.25f;
            velmor::applyUnitModOffsets (*u);
        }
        // The frame count comes from the array, so the loop below asks the single unit for exactly
        // as many samples.
        block->renderBlock (out.data(), static_cast<int> (out.size()), 0.25f, 0.1, 0, 0.0f, 0, 0.0f);
        for (const float expected : out)
            ASSERT_EQ (bitsOf (single->renderSample (0.25f, 0.1, 0, 0.0f, 0.0f, 0, 0.0f, false)), bitsOf (expected))
                << "block " << b;
        expectSameState (*single, *block, "changes");
    }
}

} // namespace
