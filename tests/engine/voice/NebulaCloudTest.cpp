#include "engine/voice/NebulaCloud.h"
#include "engine/voice/Voice.h"
#include "support/AllocationGuard.h"

#include "OutputHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace
{

using velmor::NebulaCloudState;
using velmor::NebulaGrain;
using velmor::WavetableBank;

constexpr double rate = 48000.0;

/** A bank whose frame f holds the constant f + 1 at every band level, so a read tells the frames it mixed. */
std::unique_ptr<WavetableBank> constantBank (int frames)
{
    auto bank = std::make_unique<WavetableBank>();
    bank->frames.resize (static_cast<size_t> (frames));
    for (int f = 0; f < frames; ++f)
        for (auto& level : bank->frames[static_cast<size_t> (f)].levels)
            level.fill (static_cast<float> (f + 1));
    return bank;
}

NebulaCloudState preparedCloud (int grains, float spread, float travel)
{
    NebulaCloudState cloud;
    cloud.sampleRate = rate;
    cloud.grainCount = grains;
    cloud.gain = 1.0f / std::sqrt (0.40635f * static_cast<float> (grains));
    cloud.spread = spread;
    cloud.travel = travel;
    return cloud;
}

/** The cloud's generator as the grains draw it. */
struct Draws
{
    uint32_t s;
    float next()
    {
        s = s * 1664525u + 1013904223u;
        return static_cast<float> (s >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
};

TEST (NebulaCloud, GrainCountsFollowTheOversamplingWithTheirGains)
{
    struct Case
    {
        int qualityMode, grains;
        float gain;
    };
    for (const auto& c : { Case{ 0, 4, 0.7844f }, Case{ 1, 6, 0.0f }, Case{ 2, 8, 0.5546f } })
    {
        auto voice = std::make_unique<velmor::Voice>();
        voice->params.synth.filterRouting.qualityMode = c.qualityMode;
        voice->prepare (rate, {});
        const auto& cloud = voice->nebulaStates[0];
        EXPECT_EQ (cloud.grainCount, c.grains) << "quality " << c.qualityMode;
        if (c.gain > 0.0f)
            EXPECT_NEAR (cloud.gain, c.gain, 1.0e-4f) << "quality " << c.qualityMode;
    }
}

TEST (NebulaCloud, SpawnDrawsSixValuesInOrder)
{
    auto cloud = preparedCloud (4, 0.5f, 0.4f);
    cloud.grainLengthMs = 100.0f;
    cloud.generatorState = 777u;
    Draws draws{ 777u };
    NebulaGrain grain;
    grain.age = 0.7;
    cloud.spawnGrain (grain);

    EXPECT_DOUBLE_EQ (grain.phase, (static_cast<double> (draws.next()) + 1.0) * 0.5);
    EXPECT_DOUBLE_EQ (grain.ageStep, 1000.0 / (100.0 * rate * (1.0 + 0.18 * draws.next())));
    EXPECT_DOUBLE_EQ (grain.ratio, std::exp2 (draws.next() * 0.5f * 0.7 / 12.0));
    EXPECT_FLOAT_EQ (grain.panOffset, draws.next() * 0.5f * 0.85f);
    EXPECT_FLOAT_EQ (grain.positionOffset, draws.next() * 0.4f * 0.35f);
    EXPECT_FLOAT_EQ (grain.positionSweep, draws.next() * 0.4f * 0.65f);
    EXPECT_EQ (grain.age, 0.0);
    EXPECT_EQ (cloud.generatorState, draws.s);
}

TEST (NebulaCloud, NoSpreadOrTravelGivesPlainGrains)
{
    auto cloud = preparedCloud (8, 0.0f, 0.0f);
    for (int i = 0; i < 200; ++i)
    {
        NebulaGrain grain;
        cloud.spawnGrain (grain);
        ASSERT_EQ (grain.ratio, 1.0);
        ASSERT_EQ (grain.panOffset, 0.0f);
        ASSERT_EQ (grain.positionOffset, 0.0f);
        ASSERT_EQ (grain.positionSweep, 0.0f);
    }
}

TEST (NebulaCloud, SingleFrameBankReadsFrameZeroWhateverThePosition)
{
    const auto bank = constantBank (1);
    auto cloud = preparedCloud (4, 1.0f, 1.0f);
    for (float position : { 0.0f, 0.5f, 1.0f })
    {
        float l = 0.0f, r = 0.0f;
        cloud.renderWavetable (*bank, 220.0, position, 0.0f, l, r);
        // Every grain reads 1: the sum is the windows' sum times the pan law.
        double expected = 0.0;
        for (int i = 0; i < cloud.grainCount; ++i)
        {
            const auto& g = cloud.grains[static_cast<size_t> (i)];
            const double age = g.age - g.ageStep;
            const double w = 16.0 * std::pow (age * (1.0 - age), 2.0);
            expected += w * (1.0 - std::clamp (static_cast<double> (g.panOffset), -1.0, 1.0)) * 0.70710677;
        }
        EXPECT_NEAR (l, expected * cloud.gain, 1.0e-4) << "position " << position;
    }
}

TEST (NebulaCloud, PositionPicksTheFramesWithoutTravel)
{
    const auto bank = constantBank (5); // frames hold 1..5
    auto cloud = preparedCloud (1, 0.0f, 0.0f);
    float l = 0.0f, r = 0.0f;
    cloud.renderWavetable (*bank, 220.0, 0.5f, 0.0f, l, r); // the first grain starts at age 0: window 0
    for (int i = 0; i < 2000; ++i)
        cloud.renderWavetable (*bank, 220.0, 0.5f, 0.0f, l, r);
    const auto& g = cloud.grains[0];
    const double age = g.age - g.ageStep;
    const double w = 16.0 * std::pow (age * (1.0 - age), 2.0);
    EXPECT_NEAR (l, 3.0 * w * 0.70710677 * cloud.gain, 1.0e-4); // the middle frame, 3
    EXPECT_FLOAT_EQ (l, r);
}

TEST (NebulaCloud, FrequencyAboveTheBandLimitCountsAsTheLimit)
{
    const auto bank = constantBank (1);
    auto a = preparedCloud (4, 0.0f, 0.0f);
    auto b = preparedCloud (4, 0.0f, 0.0f);
    float la = 0.0f, ra = 0.0f, lb = 0.0f, rb = 0.0f;
    a.renderWavetable (*bank, 0.45 * rate, 0.0f, 0.0f, la, ra);
    b.renderWavetable (*bank, 40000.0, 0.0f, 0.0f, lb, rb);
    EXPECT_EQ (a.cachedBaseHz, b.cachedBaseHz);
    EXPECT_EQ (a.cachedBaseHz, 0.45 * rate);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (a.grains[i].increment, b.grains[i].increment);
}

std::array<float, 2> rampReader (const void* context, double position) noexcept
{
    const auto scale = *static_cast<const float*> (context);
    return { static_cast<float> (position) * scale, -static_cast<float> (position) * scale };
}

TEST (NebulaCloud, EmptyLayeredSetIsSilentAndLeavesTheGrains)
{
    const auto bank = constantBank (1);
    auto cloud = preparedCloud (4, 0.5f, 0.5f);
    float l = 0.0f, r = 0.0f;
    cloud.renderWavetable (*bank, 220.0, 0.0f, 0.0f, l, r);
    const auto grains = cloud.grains;
    const auto state = cloud.generatorState;

    cloud.renderLayers (velmor::LayeredSetView{}, 0.0f, l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
    EXPECT_EQ (cloud.generatorState, state);
    EXPECT_FALSE (cloud.layerMode);
    for (size_t i = 0; i < grains.size(); ++i)
        EXPECT_EQ (cloud.grains[i].age, grains[i].age);
}

TEST (NebulaCloud, LayerCloudReadsTheSetAlongEachGrainsRate)
{
    const float scale = 0.01f;
    const velmor::LayeredSetView layers{ &scale, rampReader, 2 };
    auto cloud = preparedCloud (4, 1.0f, 1.0f);
    float l = 0.0f, r = 0.0f;
    cloud.renderLayers (layers, 0.0f, l, r);
    ASSERT_TRUE (cloud.layerMode);

    // The expected frame from the grains as they stood before it.
    const auto before = cloud.grains;
    cloud.renderLayers (layers, 0.0f, l, r);
    double el = 0.0, er = 0.0, windows = 0.0;
    for (const auto& g : before)
    {
        if (g.age >= 1.0)
            GTEST_SKIP() << "a grain respawned";
        const double position = g.rateTerm * g.age + g.startTerm;
        const double w = 16.0 * std::pow (g.age * (1.0 - g.age), 2.0);
        const double p = std::clamp (static_cast<double> (g.panOffset), -1.0, 1.0);
        el += position * scale * w * (1.0 - p) * 0.70710677;
        er += -position * scale * w * (1.0 + p) * 0.70710677;
        windows += w;
    }
    EXPECT_NEAR (l, el / std::max (windows, 1.0), 1.0e-5);
    EXPECT_NEAR (r, er / std::max (windows, 1.0), 1.0e-5);
    // The rate term makes the position (ratio - 1) per frame.
    EXPECT_NEAR (before[1].rateTerm * before[1].ageStep, before[1].ratio - 1.0, 1.0e-12);
}

TEST (NebulaCloud, SwitchingRenderersReseedsTheGrains)
{
    const auto bank = constantBank (1);
    const float scale = 1.0f;
    const velmor::LayeredSetView layers{ &scale, rampReader, 1 };
    auto cloud = preparedCloud (4, 0.5f, 0.5f);
    float l = 0.0f, r = 0.0f;

    cloud.renderWavetable (*bank, 220.0, 0.0f, 0.0f, l, r);
    const uint32_t afterFirst = cloud.generatorState;
    cloud.renderWavetable (*bank, 220.0, 0.0f, 0.0f, l, r);
    EXPECT_EQ (cloud.generatorState, afterFirst) << "no grain respawned in one frame";

    cloud.renderLayers (layers, 0.0f, l, r);
    Draws draws{ afterFirst };
    for (int i = 0; i < 4 * 6; ++i)
        draws.next();
    EXPECT_EQ (cloud.generatorState, draws.s) << "the layer cloud spawned all four grains";
    EXPECT_NEAR (cloud.grains[2].age - cloud.grains[2].ageStep, 0.5, 1.0e-12) << "staggered by i / N";

    cloud.renderWavetable (*bank, 220.0, 0.0f, 0.0f, l, r);
    for (int i = 0; i < 4 * 6; ++i)
        draws.next();
    EXPECT_EQ (cloud.generatorState, draws.s) << "back to the wavetable cloud, spawned again";
    EXPECT_FALSE (cloud.layerMode);
}

TEST (NebulaCloud, NonFiniteSettingsTakeTheirDefaults)
{
    NebulaCloudState cloud;
    velmor::NebulaSettings settings;
    settings.sizeMs = std::numeric_limits<float>::quiet_NaN();
    settings.spread = std::numeric_limits<float>::infinity();
    settings.travel = 3.0f;
    cloud.copySettings (settings);
    EXPECT_EQ (cloud.grainLengthMs, 80.0f);
    EXPECT_EQ (cloud.spread, 0.65f);
    EXPECT_EQ (cloud.travel, 1.0f);
}

/** A bank whose rows differ at every step, frame and level (a fixed pseudo-random pattern). */
std::unique_ptr<WavetableBank> patternBank (int frames)
{
    auto bank = std::make_unique<WavetableBank>();
    bank->frames.resize (static_cast<size_t> (frames));
    uint32_t state = 12345u;
    for (auto& frame : bank->frames)
        for (auto& level : frame.levels)
            for (auto& value : level)
            {
                state = state * 1664525u + 1013904223u;
                value = static_cast<float> (state >> 8) * (1.0f / 8388608.0f) - 1.0f;
            }
    return bank;
}

/** The wavetable cloud over a few thousand frames, through respawns, with
    the position, pan and frequency moving or standing at their edges: the
    outputs and the state left must keep the bits recorded from the plain
    per-grain form (locateBankFrames, readBankFrame), whatever the form. */
TEST (NebulaCloud, WavetableCloudKeepsTheRecordedOutputAndState)
{
    struct Case
    {
        const char* label;
        int frames, grains;
        float spread, travel, lengthMs;
        double rate;
        double hz; ///< below 0: a glide from 1 - hz Hz down to 1 Hz over the passage
        float position, pan;
        uint64_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[]{
        { "one frame, four grains", 1, 4, 0.65f, 0.35f, 15.0f, 48000.0, 220.0, 0.3f, 0.0f, 0x396d37a864b07222ull },
        { "2 frames, full travel", 2, 8, 1.0f, 1.0f, 15.0f, 192000.0, 440.0, 0.5f, -0.4f, 0xbd8f71571446dac9ull },
        { "5 frames at 1, right", 5, 6, 1.0f, 1.0f, 20.0f, 96000.0, 3000.0, 1.0f, 1.0f, 0xee1cd3ac8df38661ull },
        { "5 frames at 0, left", 5, 8, 0.3f, 1.0f, 15.0f, 48000.0, 55.0, 0.0f, -1.0f, 0xf5fdb6aed072a21eull },
        { "a NaN position", 3, 4, 0.65f, 0.35f, 15.0f, 48000.0, 330.0, nan, 0.2f, 0x7a65e049f571df17ull },
        { "a falling glide", 4, 8, 0.8f, 0.6f, 15.0f, 48000.0, -30000.0, 0.7f, 0.1f, 0x1169c3f8b94e6a81ull },
        { "no spread or travel", 4, 8, 0.0f, 0.0f, 250.0f, 48000.0, 110.0, 0.25f, 0.0f, 0x5ad82cb4b33d194eull },
        { "an empty bank", 0, 4, 0.65f, 0.35f, 15.0f, 48000.0, 220.0, 0.3f, 0.0f, 0xa2852dc07a0ed2dull },
    };
    constexpr int passage = 6000;
    for (const auto& c : cases)
    {
        const auto bank = patternBank (c.frames);
        auto cloud = preparedCloud (c.grains, c.spread, c.travel);
        cloud.sampleRate = c.rate;
        cloud.grainLengthMs = c.lengthMs;
        cloud.generatorState = 0x4E454255u + static_cast<uint32_t> (c.frames * 977 + c.grains);
        voicetest::OutputHash hash;
        for (int k = 0; k < passage; ++k)
        {
            const double hz = c.hz >= 0.0 ? c.hz : -c.hz * (1.0 - static_cast<double> (k) / passage) + 1.0;
            // The position and pan move through the first half, then stand.
            const float moving = k < passage / 2 ? static_cast<float> (k) / passage : 0.5f;
            const float position = std::isnan (c.position) ? c.position : std::min (c.position + moving, 1.0f);
            float l = 0.0f, r = 0.0f;
            cloud.renderWavetable (*bank, hz, position, c.pan, l, r);
            hash.add (l);
            hash.add (r);
        }
        for (const auto& grain : cloud.grains)
        {
            for (double value : { grain.phase, grain.age, grain.increment })
            {
                const auto bits = std::bit_cast<uint64_t> (value);
                hash.addWord (static_cast<uint32_t> (bits));
                hash.addWord (static_cast<uint32_t> (bits >> 32));
            }
            hash.addWord (static_cast<uint32_t> (grain.bandLevel));
        }
        hash.addWord (cloud.generatorState);
        EXPECT_TRUE (hash.finite) << c.label;
        EXPECT_EQ (hash.value, c.expected) << c.label << ": got 0x" << std::hex << hash.value;
    }
}

TEST (NebulaCloud, RenderingAllocatesNothing)
{
    const auto bank = constantBank (8);
    const float scale = 1.0f;
    const velmor::LayeredSetView layers{ &scale, rampReader, 1 };
    auto cloud = preparedCloud (8, 1.0f, 1.0f);
    float l = 0.0f, r = 0.0f;
    velmor::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 20000; ++i)
    {
        if (i == 10000)
            cloud.renderLayers (layers, 0.3f, l, r);
        cloud.renderWavetable (*bank, 330.0, 0.4f, -0.2f, l, r);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
