/*
 * Pins down the grain cloud, from the single grain up to whole passages. The first tests predict
 * grains and frames by formula, helped by banks of constant frames, a linear layer reader and a
 * copy of the random generator. A hash test then guards the exact bits over thousands of frames,
 * and the run tests compare renderWavetableCloudRun with single-frame calls under both lane forms,
 * a setting outside the cloud that is put back after each case. The last tests count allocations.
 * Grains and generator state persist between calls, so the order of render calls within a test
 * matters.
 */
#include "engine/voice/NebulaCloud.h"
#include "engine/voice/NebulaCloudRun.h"
#include "engine/voice/Voice.h"
#include "support/AllocationGuard.h"

#include "OutputHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::NebulaCloudState;
using velmor::NebulaGrain;
using velmor::WavetableBank;

// The rate preparedCloud sets; a test that needs another overwrites sampleRate before the first
// render.
constexpr double rate = 48000.0;

/** A bank whose frame f holds the constant f + 1 at every band level, so a read tells the frames it mixed. */
std::unique_ptr<WavetableBank> constantBank (int frames)
{
    auto bank = std::make_unique<WavetableBank>();
    bank->frames.resize (static_cast<size_t> (frames));
    // Counting from 1 keeps frame 0 distinct from silence. With all levels alike, the band chosen
    // for a grain's pitch has no effect on the value read.
    for (int f = 0; f < frames; ++f)
        for (auto& level : bank->frames[static_cast<size_t> (f)].levels)
            level.fill (static_cast<float> (f + 1));
    return bank;
}

// Leaves the generator at its initial state, so clouds prepared alike draw the same values. The
// grain count must be above 0, as the gain divides by its root.
NebulaCloudState preparedCloud (int grains, float spread, float travel)
{
    NebulaCloudState cloud;
    cloud.sampleRate = rate;
    cloud.grainCount = grains;
    // 0.40635 is 256 / 630, the mean square of the window 16 (a (1 - a))^2 over a whole grain, so
    // the gain offsets the summed power of independent grains. Eight grains give 1 / sqrt (3.2508)
    // = 0.5546.
    cloud.gain = 1.0f / std::sqrt (0.40635f * static_cast<float> (grains));
    cloud.spread = spread;
    cloud.travel = travel;
    return cloud;
}

/** The cloud's generator as the grains draw it. */
struct Draws
{
    // Started from a known generator state and stepped alongside, this shows by comparison with
    // generatorState how many values the cloud has drawn.
    uint32_t s;
    float next()
    {
        // Must match the cloud's own step and scaling exactly, or the spawn expectations fail. The
        // result lies in [-1, 1).
        s = s * 1664525u + 1013904223u;
        return static_cast<float> (s >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
};

TEST (NebulaCloud, GrainCountsFollowTheOversamplingWithTheirGains)
{
    struct Case
    {
        int qualityMode, grains;
        // 0 leaves the gain unchecked, as in the six-grain case.
        float gain;
    };
    for (const auto& c : { Case{ 0, 4, 0.7844f }, Case{ 1, 6, 0.0f }, Case{ 2, 8, 0.5546f } })
    {
        auto voice = std::make_unique<velmor::Voice>();
        // Set before prepare, since the grain count and gain are read from the cloud as prepare
        // leaves it.
        voice->params.synth.filterRouting.qualityMode = c.qualityMode;
        voice->prepare (rate, {});
        const auto& cloud = voice->nebulaStates[0];
        EXPECT_EQ (cloud.grainCount, c.grains) << "quality " << c.qualityMode;
        if (c.gain > 0.0f)
            EXPECT_NEAR (cloud.gain, c.gain, 1.0e-4f) << "quality " << c.qualityMode;
    }
}

// Each expectation takes the next draw, so the order of the lines is the order of the draws:
// phase, length, pitch, pan, position offset, position sweep. The closing state check fails if the
// cloud draws more or fewer than six.
TEST (NebulaCloud, SpawnDrawsSixValuesInOrder)
{
    auto cloud = preparedCloud (4, 0.5f, 0.4f);
    cloud.grainLengthMs = 100.0f;
    cloud.generatorState = 777u;
    Draws draws{ 777u };
    NebulaGrain grain;
    // A stale age, to show that spawning sets it back to 0.
    grain.age = 0.7;
    cloud.spawnGrain (grain);

    // Moves the draw from [-1, 1) to a phase in [0, 1).
    EXPECT_DOUBLE_EQ (grain.phase, (static_cast<double> (draws.next()) + 1.0) * 0.5);
    // 100 ms at 48 kHz is 4800 frames, and the draw varies that by up to 18 percent: a grain lasts
    // between 3936 and 5664 frames.
    EXPECT_DOUBLE_EQ (grain.ageStep, 1000.0 / (100.0 * rate * (1.0 + 0.18 * draws.next())));
    // A spread of 0.5 detunes by at most 0.5 * 0.7 = 0.35 semitones either way; dividing by 12
    // turns semitones into octaves for exp2.
    EXPECT_DOUBLE_EQ (grain.ratio, std::exp2 (draws.next() * 0.5f * 0.7 / 12.0));
    EXPECT_FLOAT_EQ (grain.panOffset, draws.next() * 0.5f * 0.85f);
    // With a travel of 0.4 the offset reaches 0.14 and the sweep below 0.26, so together they move
    // a grain no further than the travel itself.
    EXPECT_FLOAT_EQ (grain.positionOffset, draws.next() * 0.4f * 0.35f);
    EXPECT_FLOAT_EQ (grain.positionSweep, draws.next() * 0.4f * 0.65f);
    EXPECT_EQ (grain.age, 0.0);
    EXPECT_EQ (cloud.generatorState, draws.s);
}

TEST (NebulaCloud, NoSpreadOrTravelGivesPlainGrains)
{
    auto cloud = preparedCloud (8, 0.0f, 0.0f);
    // Repeated because the result must hold for whatever is drawn, not for one lucky grain. Exact
    // comparison is right here: the draws are multiplied by 0, and exp2 (0) is 1.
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
    // One cloud goes through all three positions, so only the first call seeds the grains and each
    // later one finds them a frame older.
    for (float position : { 0.0f, 0.5f, 1.0f })
    {
        float l = 0.0f, r = 0.0f;
        cloud.renderWavetable (*bank, 220.0, position, 0.0f, l, r);
        // Every grain reads 1: the sum is the windows' sum times the pan law.
        double expected = 0.0;
        for (int i = 0; i < cloud.grainCount; ++i)
        {
            const auto& g = cloud.grains[static_cast<size_t> (i)];
            // Rendering moves the age on after using it, so one step is taken back to find the age
            // that shaped this frame.
            const double age = g.age - g.ageStep;
            // The window is 0 at both ends of a grain and 1 at its middle; at age 0.25 it is 16 *
            // 0.1875^2 = 0.5625.
            const double w = 16.0 * std::pow (age * (1.0 - age), 2.0);
            // The left half of the pan law: a centred grain gets 0.7071 on each side, and an
            // offset of 1 leaves nothing on the left.
            expected += w * (1.0 - std::clamp (static_cast<double> (g.panOffset), -1.0, 1.0)) * 0.70710677;
        }
        EXPECT_NEAR (l, expected * cloud.gain, 1.0e-4) << "position " << position;
    }
}

TEST (NebulaCloud, PositionPicksTheFramesWithoutTravel)
{
    const auto bank = constantBank (5); // frames hold 1..5
    // A lone grain without spread or travel leaves the position as the only thing that picks the
    // frame: 0.5 * (5 - 1) = 2, the frame that holds 3.
    auto cloud = preparedCloud (1, 0.0f, 0.0f);
    float l = 0.0f, r = 0.0f;
    cloud.renderWavetable (*bank, 220.0, 0.5f, 0.0f, l, r); // the first grain starts at age 0: window 0
    // At window 0 any frame would read as silence, so the grain is first carried well into its
    // window.
    for (int i = 0; i < 2000; ++i)
        cloud.renderWavetable (*bank, 220.0, 0.5f, 0.0f, l, r);
    const auto& g = cloud.grains[0];
    const double age = g.age - g.ageStep;
    const double w = 16.0 * std::pow (age * (1.0 - age), 2.0);
    EXPECT_NEAR (l, 3.0 * w * 0.70710677 * cloud.gain, 1.0e-4); // the middle frame, 3
    EXPECT_FLOAT_EQ (l, r);
}

// The limit is 0.45 * 48000 = 21600 Hz, so 40000 Hz must be cached as 21600. With no spread each
// ratio is 1, and equal base frequencies must then give equal increments.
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

// A layer reader whose value is proportional to the position, so that the output reveals the
// position read. The right side is negated, which would expose swapped channels. The context
// points to the float scale, which must outlive the view.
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
    // Gives the empty set seeded grains to disturb, and leaves sound in l and r that the silence
    // must overwrite.
    cloud.renderWavetable (*bank, 220.0, 0.0f, 0.0f, l, r);
    const auto grains = cloud.grains;
    const auto state = cloud.generatorState;

    // An empty set must not count as a change of renderer: with layerMode still false and the
    // grains untouched, the wavetable cloud can go on where it stood.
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
    // This call seeds the grains; the next one is checked against them.
    cloud.renderLayers (layers, 0.0f, l, r);
    ASSERT_TRUE (cloud.layerMode);

    // The expected frame from the grains as they stood before it.
    const auto before = cloud.grains;
    cloud.renderLayers (layers, 0.0f, l, r);
    double el = 0.0, er = 0.0, windows = 0.0;
    for (const auto& g : before)
    {
        // A grain this old is replaced during the frame, so the copy taken before it would no
        // longer describe what was heard.
        if (g.age >= 1.0)
            GTEST_SKIP() << "a grain respawned";
        // The position is a straight line in the grain's age, so no running position has to be
        // tracked here.
        const double position = g.rateTerm * g.age + g.startTerm;
        const double w = 16.0 * std::pow (g.age * (1.0 - g.age), 2.0);
        const double p = std::clamp (static_cast<double> (g.panOffset), -1.0, 1.0);
        el += position * scale * w * (1.0 - p) * 0.70710677;
        er += -position * scale * w * (1.0 + p) * 0.70710677;
        windows += w;
    }
    // The layer cloud divides by the sum of the windows, where the wavetable cloud uses a fixed
    // gain. Four grains near ages 0, 0.25, 0.5 and 0.75 sum to about 2.125. The floor of 1 keeps a
    // small sum from boosting the output.
    EXPECT_NEAR (l, el / std::max (windows, 1.0), 1.0e-5);
    EXPECT_NEAR (r, er / std::max (windows, 1.0), 1.0e-5);
    // The rate term makes the position (ratio - 1) per frame.
    EXPECT_NEAR (before[1].rateTerm * before[1].ageStep, before[1].ratio - 1.0, 1.0e-12);
}

// The generator state serves as a counter: at six draws a grain, seeding four grains moves it on
// by exactly 24, and a frame without respawns leaves it alone.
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
    // Starts from the state the wavetable cloud left, because a change of renderer seeds new
    // grains without restarting the generator.
    Draws draws{ afterFirst };
    for (int i = 0; i < 4 * 6; ++i)
        draws.next();
    EXPECT_EQ (cloud.generatorState, draws.s) << "the layer cloud spawned all four grains";
    EXPECT_NEAR (cloud.grains[2].age - cloud.grains[2].ageStep, 0.5, 1.0e-12) << "staggered by i / N";

    // Here layerMode is still set from the call above, which makes this frame seed again. The
    // draws run on from the 24 already taken.
    cloud.renderWavetable (*bank, 220.0, 0.0f, 0.0f, l, r);
    for (int i = 0; i < 4 * 6; ++i)
        draws.next();
    EXPECT_EQ (cloud.generatorState, draws.s) << "back to the wavetable cloud, spawned again";
    EXPECT_FALSE (cloud.layerMode);
}

// NaN and infinity fall back to fixed values, 80 ms and 0.65, while a finite setting out of range
// is clamped: a travel of 3 becomes 1.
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
    // The seed and the loop order are part of the recorded hashes: changing either alters the
    // bank, and with it the expected value of the cases that have frames.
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
        // Replaces the 48 kHz from preparedCloud. It has to precede the first render, which seeds
        // the grains with lengths that depend on it.
        cloud.sampleRate = c.rate;
        cloud.grainLengthMs = c.lengthMs;
        // Fixed for each case, so that the same grains are spawned on each run of the test and the
        // hash can be repeated.
        cloud.generatorState = 0x4E454255u + static_cast<uint32_t> (c.frames * 977 + c.grains);
        voicetest::OutputHash hash;
        for (int k = 0; k < passage; ++k)
        {
            // For -30000 the glide starts at 30001 Hz and has reached 6 Hz on the last frame. It
            // stays above the band limit of 21600 Hz for about the first 1680 frames, so both the
            // clamped and the free range are covered.
            const double hz = c.hz >= 0.0 ? c.hz : -c.hz * (1.0 - static_cast<double> (k) / passage) + 1.0;
            // The position and pan move through the first half, then stand.
            const float moving = k < passage / 2 ? static_cast<float> (k) / passage : 0.5f;
            // Capped at 1: a base of 0.7 gets there at frame 1800 and stays at the end of the
            // bank.
            const float position = std::isnan (c.position) ? c.position : std::min (c.position + moving, 1.0f);
            float l = 0.0f, r = 0.0f;
            cloud.renderWavetable (*bank, hz, position, c.pan, l, r);
            hash.add (l);
            hash.add (r);
        }
        // Takes in the whole grain array, including slots beyond grainCount, so a stray write to
        // an idle grain's hashed fields changes the hash too.
        for (const auto& grain : cloud.grains)
        {
            for (double value : { grain.phase, grain.age, grain.increment })
            {
                // Doubles go in as their raw bits, low word first. This order, like that of the
                // fields, is baked into the recorded values.
                const auto bits = std::bit_cast<uint64_t> (value);
                hash.addWord (static_cast<uint32_t> (bits));
                hash.addWord (static_cast<uint32_t> (bits >> 32));
            }
            hash.addWord (static_cast<uint32_t> (grain.bandLevel));
        }
        hash.addWord (cloud.generatorState);
        EXPECT_TRUE (hash.finite) << c.label;
        // Prints the hash obtained in hexadecimal, the form used in the case table.
        EXPECT_EQ (hash.value, c.expected) << c.label << ": got 0x" << std::hex << hash.value;
    }
}

template <typename T>
bool sameBits (const T& a, const T& b)
{
    // Compares whole objects byte for byte, so for the grain array each field of each slot counts,
    // without a list of fields to keep up to date.
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** The run's cloud left in the same state as the reference's, bit for bit. */
void expectSameCloudState (const NebulaCloudState& cloud, const NebulaCloudState& reference, const char* label)
{
    // Expectations rather than assertions, so that one failing field does not hide the others.
    EXPECT_TRUE (sameBits (cloud.grains, reference.grains)) << label << ": the grains";
    EXPECT_EQ (cloud.generatorState, reference.generatorState) << label;
    EXPECT_TRUE (sameBits (cloud.cachedBaseHz, reference.cachedBaseHz)) << label;
    EXPECT_EQ (cloud.initialised, reference.initialised) << label;
    EXPECT_EQ (cloud.layerMode, reference.layerMode) << label;
}

/** The cloud lanes' AVX form (where the processor has it) or SSE2 form, for a scope. */
struct CloudLaneForm
{
    // Switches the form and keeps the one in force before. The setting belongs to no cloud, so it
    // affects each run rendered while this object lives.
    explicit CloudLaneForm (bool vex)
        : before (velmor::takeCloudLanesVexForm (vex))
    {
    }
    // Also runs when a failed assertion returns from the test early, so the chosen form does not
    // leak into later tests.
    ~CloudLaneForm() { velmor::takeCloudLanesVexForm (before); }
    // Not copyable: a second owner would put the earlier form back while the first is still in
    // use.
    CloudLaneForm (const CloudLaneForm&) = delete;
    CloudLaneForm& operator= (const CloudLaneForm&) = delete;
    bool before;
};

/** Both lane forms, each in turn. */
constexpr std::array<bool, 2> laneForms{ true, false };

const char* laneFormName (bool vex)
{
    return vex ? "AVX lanes" : "SSE2 lanes";
}

/** Where the cloud stands before the passage. */
enum class Start
{
    fresh,     ///< never rendered: the first frame seeds the grains
    rendered,  ///< a few frames rendered already
    layerMode, ///< set up by the layer renderer last: the first frame re-seeds
};

struct RunCase
{
    // Names the case in failure messages; the lane form is added by a trace, since the same label
    // comes up once for each form.
    const char* label;
    int bankFrames, grains;
    float spread, travel, lengthMs;
    double rate;
    std::vector<double> hz; ///< one per run, in turn
    float position, pan;
    Start start;
};

/** The run form against one renderWavetable call a frame: twin clouds
    render the same passage, runs of odd lengths (the frequency, position
    and pan standing in each, moving between them), and must give the same
    bits at every frame and leave the same state. Short grains respawn
    inside the runs, several at one frame where the grains start together. */
TEST (NebulaCloudRun, RunsRenderAsOneCallAFrame)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<RunCase> cases{
        { "four grains, 15 ms", 4, 4, 0.65f, 0.35f, 15.0f, 48000.0, { 220.0 }, 0.3f, 0.0f, Start::fresh },
        { "six grains at 2x, moving pitch",
          5,
          6,
          1.0f,
          1.0f,
          20.0f,
          96000.0,
          { 440.0, 441.5, 300.0 },
          0.6f,
          -0.4f,
          Start::rendered },
        { "eight grains at 4x, hard right",
          3,
          8,
          1.0f,
          1.0f,
          15.0f,
          192000.0,
          { 3000.0 },
          1.0f,
          1.0f,
          Start::rendered },
        { "a one-frame bank, hard left", 1, 8, 0.3f, 1.0f, 15.0f, 48000.0, { 55.0 }, 0.0f, -1.0f, Start::fresh },
        { "an empty bank", 0, 4, 0.65f, 0.35f, 15.0f, 48000.0, { 220.0 }, 0.3f, 0.0f, Start::rendered },
        { "a NaN position", 3, 4, 0.65f, 0.35f, 15.0f, 48000.0, { 330.0 }, nan, 0.2f, Start::rendered },
        { "no spread or travel, long grains",
          4,
          8,
          0.0f,
          0.0f,
          250.0f,
          48000.0,
          { 110.0 },
          0.25f,
          0.0f,
          Start::rendered },
        { "above the band limit, then NaN and infinite",
          2,
          4,
          0.65f,
          0.35f,
          15.0f,
          48000.0,
          { 30000.0, std::nan (""), inf, 500.0 },
          0.5f,
          0.0f,
          Start::rendered },
        { "after the layer renderer", 4, 6, 0.65f, 0.35f, 15.0f, 96000.0, { 220.0 }, 0.4f, 0.3f, Start::layerMode },
        { "no grains", 4, 0, 0.65f, 0.35f, 15.0f, 48000.0, { 220.0 }, 0.4f, 0.3f, Start::rendered },
    };
    // Lengths of 1, 2 and 7 give very short blocks, the odd ones leave remainders for any even
    // lane width, and 1000 outlasts a 15 ms grain, which is 720 frames at 48 kHz before its random
    // variation.
    const std::array<size_t, 8> runLengths{ 1, 7, 129, 33, 512, 2, 255, 1000 };
    constexpr int runs = 24;

    for (const bool vex : laneForms)
        for (const auto& c : cases)
        {
            // Lives for one case only, so each case sets its form afresh and restores it at the
            // end.
            const CloudLaneForm form (vex);
            SCOPED_TRACE (laneFormName (vex));
            const auto bank = patternBank (c.bankFrames);
            NebulaCloudState cloud;
            cloud.sampleRate = c.rate;
            cloud.grainCount = c.grains;
            cloud.gain = c.grains > 0 ? 1.0f / std::sqrt (0.40635f * static_cast<float> (c.grains)) : 1.0f;
            cloud.spread = c.spread;
            cloud.travel = c.travel;
            cloud.grainLengthMs = c.lengthMs;
            cloud.generatorState = 0x4E454255u + static_cast<uint32_t> (c.bankFrames * 131 + c.grains);
            if (c.start == Start::rendered)
                for (int k = 0; k < 37; ++k)
                {
                    float l = 0.0f, r = 0.0f;
                    cloud.renderWavetable (*bank, c.hz[0], 0.5f, 0.0f, l, r);
                }
            if (c.start == Start::layerMode)
            {
                cloud.initialised = true;
                cloud.layerMode = true;
            }
            // From here on the clouds must stay in step: they get the same bank, frequency,
            // position and pan, and differ only in how the frames are asked for.
            NebulaCloudState reference = cloud;

            std::vector<float> left (1000), right (1000);
            size_t frame = 0;
            for (int run = 0; run < runs; ++run)
            {
                const size_t n = runLengths[static_cast<size_t> (run) % runLengths.size()];
                const double hz = c.hz[static_cast<size_t> (run) % c.hz.size()];
                const float position = std::isnan (c.position) ? c.position : std::fmod (c.position + 0.1f * run, 1.0f);
                // The sign flips on every third run, so a pan of -0.4 gives -0.4, -0.4, 0.4 and
                // the run form has to pick up a jump at a block boundary.
                const float pan = run % 3 == 2 ? -c.pan : c.pan;
                velmor::renderWavetableCloudRun (cloud, *bank, hz, position, pan, left.data(), right.data(), n);
                for (size_t k = 0; k < n; ++k, ++frame)
                {
                    float l = 0.0f, r = 0.0f;
                    reference.renderWavetable (*bank, hz, position, pan, l, r);
                    // Stops at the first differing frame and reports its place both in the passage
                    // and in its run, which tells a block-edge error from one in the middle.
                    ASSERT_TRUE (sameBits (left[k], l) && sameBits (right[k], r))
                        << c.label << ": frame " << frame << " (run " << run << ", frame " << k << " of " << n
                        << "): " << left[k] << ", " << right[k] << " against " << l << ", " << r;
                }
            }
            expectSameCloudState (cloud, reference, c.label);
        }
}

/** A grain placed by hand: its age and age step. */
struct PlacedGrain
{
    double age, ageStep;
};

/** The run form against one renderWavetable call a frame, with the grains'
    ages and steps placed so that respawns fall on a run's first or last
    frame, just past its end, on whole quotients (1 - age) / step where the
    stepped sums land on 1 exactly, short of it or past it, and several times
    within one run (grains respawned at a low rate are short). */
TEST (NebulaCloudRun, RespawnsAtRunEdgesRenderAsOneCallAFrame)
{
    struct EdgeCase
    {
        const char* label;
        double rate; ///< sets the length of the grains once they respawn
        // The number of entries becomes the grain count, so it must fit the cloud's grain array.
        std::vector<PlacedGrain> grains;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Frames count from 0 and the first run covers 0 to 63. Starting 63 steps of 2^-8 short of 1,
    // a grain is due at frame 63; 64 steps short, at frame 64, the next run's first. Powers of two
    // add without rounding, so these are exact. Steps of 0.1 do not: ten of them come to just
    // under 1, and the grain lasts one frame longer than the quotient says. The four grains due
    // together all need 128 steps, for instance 0.5 / 2^-8 and 0.125 / 2^-10.
    const std::vector<EdgeCase> cases{
        { "due at the first frame", 48000.0, { { 1.0, 0x1p-10 }, { 0.5, 0x1p-10 }, { 1.5, 0.01 } } },
        { "due at the last frame of the first run", 48000.0, { { 0.25, 0x1p-9 }, { 1.0 - 63.0 * 0x1p-8, 0x1p-8 } } },
        { "due just past the first run", 48000.0, { { 1.0 - 64.0 * 0x1p-8, 0x1p-8 }, { 0.1, 0x1p-9 } } },
        { "sums landing on 1 at a whole quotient", 48000.0, { { 0.0, 1.0 / 5.0 }, { 0.0, 1.0 / 40.0 } } },
        { "sums short of 1 at a whole quotient", 48000.0, { { 0.0, 1.0 / 6.0 }, { 0.0, 0.1 } } },
        { "sums two frames past the quotient", 48000.0, { { 0.0, 1.0 / 99.0 }, { 0.0, 1.0 / 93.0 } } },
        { "grains at different ages due together",
          48000.0,
          { { 0.5, 0x1p-8 }, { 0.75, 0x1p-9 }, { 0.875, 0x1p-10 }, { 0.0, 0x1p-7 } } },
        { "respawning several times a run", 8000.0, { { 0.9, 0.01 }, { 0.3, 0.02 }, { 0.6, 0.005 }, { 0.99, 0.5 } } },
        { "a step of a whole grain", 48000.0, { { 0.0, 1.0 }, { 0.2, 0x1p-6 } } },
        { "a step too short to bound", 48000.0, { { 1.0 - 5.0e-12, 1.0e-12 }, { 0.4, 0x1p-9 } } },
        { "a NaN age", 48000.0, { { nan, 0x1p-9 }, { 0.4, 0x1p-9 } } },
    };
    // The third run is the single frame 128, where the four grains due together respawn. At 8 kHz
    // a 15 ms grain is about 120 frames, at most 142, so each 512-frame run holds several respawns
    // of one grain.
    const std::array<size_t, 9> runLengths{ 64, 64, 1, 3, 512, 5, 512, 4, 64 };

    const auto bank = patternBank (4);
    for (const bool vex : laneForms)
        for (const auto& c : cases)
        {
            const CloudLaneForm form (vex);
            SCOPED_TRACE (laneFormName (vex));
            NebulaCloudState cloud;
            cloud.sampleRate = c.rate;
            cloud.grainCount = static_cast<int> (c.grains.size());
            cloud.grainLengthMs = 15.0f;
            float l = 0.0f, r = 0.0f;
            // Must come before the ages are placed: on a cloud that has never rendered, the first
            // frame of the run would seed the grains and overwrite them.
            cloud.renderWavetable (*bank, 220.0, 0.4f, 0.1f, l, r); // seeds the grains and their bands
            for (size_t i = 0; i < c.grains.size(); ++i)
            {
                // Age and step are replaced while phase, increment, pan and position stay as
                // seeded. Once a grain respawns, its step comes from the rate and the 15 ms length
                // again.
                cloud.grains[i].age = c.grains[i].age;
                cloud.grains[i].ageStep = c.grains[i].ageStep;
            }
            // Taken after the placing, so that both clouds start from the same ages.
            NebulaCloudState reference = cloud;

            // Sized for the longest run, 512 frames.
            std::array<float, 512> left{}, right{};
            size_t frame = 0;
            for (size_t run = 0; run < runLengths.size(); ++run)
            {
                const size_t n = runLengths[run];
                velmor::renderWavetableCloudRun (cloud, *bank, 220.0, 0.4f, 0.1f, left.data(), right.data(), n);
                for (size_t k = 0; k < n; ++k, ++frame)
                {
                    reference.renderWavetable (*bank, 220.0, 0.4f, 0.1f, l, r);
                    ASSERT_TRUE (sameBits (left[k], l) && sameBits (right[k], r))
                        << c.label << ": frame " << frame << " (run " << run << ", frame " << k << " of " << n
                        << "): " << left[k] << ", " << right[k] << " against " << l << ", " << r;
                }
            }
            expectSameCloudState (cloud, reference, c.label);
        }
}

TEST (NebulaCloudRun, RunAllocatesNothing)
{
    const auto bank = patternBank (4);
    NebulaCloudState cloud;
    cloud.sampleRate = 48000.0;
    cloud.grainCount = 8;
    cloud.grainLengthMs = 15.0f;
    std::array<float, 700> left{}, right{};
    // Counting starts once all storage exists. The 700 frames take in the first seeding and, as
    // grains last about 720 frames and start at staggered ages, respawns as well.
    velmor::test::ScopedAllocationCounter counter;
    velmor::renderWavetableCloudRun (cloud, *bank, 330.0, 0.4f, 0.1f, left.data(), right.data(), left.size());
    EXPECT_EQ (counter.allocations(), 0u);
}

// Covers the single-frame renderers over 20000 frames, with the first seeding inside the count.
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
        // One layer frame in the middle forces two changes of renderer: the grains are seeded for
        // the layers, then again by the wavetable call that follows in the same pass.
        if (i == 10000)
            cloud.renderLayers (layers, 0.3f, l, r);
        cloud.renderWavetable (*bank, 330.0, 0.4f, -0.2f, l, r);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
