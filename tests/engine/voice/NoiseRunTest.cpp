#include "engine/modulation/ModOffsetBlock.h"
#include "engine/sources/NoiseGenerator.h"
#include "engine/sources/NoiseGeneratorSteps.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceNoiseRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::NoiseGeneratorState;
using velmor::Voice;
using Pair = std::array<float, 2>;

constexpr float leak = 0.9973854f;
constexpr float inputScale = 0.0723f;

uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

void expectSameGenerator (const NoiseGeneratorState& a, const NoiseGeneratorState& b, const std::string& where)
{
    EXPECT_EQ (a.generatorState, b.generatorState) << where;
    EXPECT_EQ (a.rowCounter, b.rowCounter) << where;
    EXPECT_EQ (bitsOf (a.rowSum), bitsOf (b.rowSum)) << where;
    EXPECT_EQ (bitsOf (a.brown), bitsOf (b.brown)) << where;
    EXPECT_EQ (a.rowsFilled, b.rowsFilled) << where;
    for (size_t r = 0; r < a.rows.size(); ++r)
        EXPECT_EQ (bitsOf (a.rows[r]), bitsOf (b.rows[r])) << where << ", row " << r;
}

// The generator's sound: 5,000 values from one seed, hashed (FNV-1a over the
// float bits) as the single-value generator gave them before it had runs.
TEST (NoiseGeneratorRun, SingleValuesKeepTheirRecordedSound)
{
    struct Case
    {
        int type;
        uint64_t hash;
    };
    for (const auto& c : { Case{ 0, 0x0d68ecdf4ceaf255ull },
                           Case{ 1, 0x48cd186ccd59ef6dull },
                           Case{ 2, 0xeea0ea2922eae29eull },
                           Case{ 7, 0x48cd186ccd59ef6dull } }) // any other type is pink
    {
        NoiseGeneratorState s;
        s.generatorState = 0x12345678u;
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < 5000; ++i)
            h = (h ^ bitsOf (velmor::renderNoiseSample (s, c.type, leak, inputScale))) * 1099511628211ull;
        EXPECT_EQ (h, c.hash) << "type " << c.type;
    }
}

// Runs of many lengths, from a fresh generator (the pink rows filled by the
// first draw) and from one part way on, give the values and the state of
// single draws.
TEST (NoiseGeneratorRun, RunsGiveTheValuesAndStateOfSingleDraws)
{
    const std::vector<int> lengths{ 1, 2, 3, 15, 16, 17, 64, 100, 1, 257 };
    for (const int type : { 0, 1, 2, 9, -1 })
    {
        for (const int warmUp : { 0, 37 })
        {
            NoiseGeneratorState single;
            single.generatorState = 0xC0FFEEu + static_cast<uint32_t> (type);
            for (int i = 0; i < warmUp; ++i)
                velmor::renderNoiseSample (single, type, leak, inputScale);
            NoiseGeneratorState run = single;

            for (const int n : lengths)
            {
                std::vector<float> fromRun (static_cast<size_t> (n));
                velmor::noiseSteps::LocalGenerator g{ run };
                g.run (type, leak, inputScale, fromRun.data(), n);
                g.writeBack();
                const std::string where =
                    "type " + std::to_string (type) + ", warm-up " + std::to_string (warmUp) + ", run of " + std::to_string (n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (bitsOf (fromRun[static_cast<size_t> (i)]),
                               bitsOf (velmor::renderNoiseSample (single, type, leak, inputScale)))
                        << where << ", frame " << i;
                expectSameGenerator (run, single, where);
            }
        }
    }
}

// Pink runs from rows already filled, with the row counter anywhere: odd and
// even, at and short of a whole 16 (where the runs hold rows 0 to 3 on
// locals), short of row 15 (bit 15 of the counter, bit 16 above it) and of
// the counter's wrap, whose zero takes row 15 too. Runs of whole 16s and not, each from the
// state the last left, against single draws. The row sum may hold values no
// draws give: an infinity and a NaN pass through the clamp as single draws
// pass them, and the huge sum's rounding must match step for step.
TEST (NoiseGeneratorRun, PinkRunsFromAnyRowCounterAndRowSumGiveTheValuesAndStateOfSingleDrawsInBothForms)
{
    struct Start
    {
        uint32_t counter;
        float rowSum;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::array<Start, 12> starts{ {
        { 0u, 0.3f },
        { 1u, -1.7f },
        { 13u, 2.5f },
        { 0x7fd0u, 0.0f },
        { 0x7ff2u, -0.0f },
        { 0xffd0u, 1.0e7f },
        { 0xffffffc0u, -0.4f },
        { 0xffffffe3u, 3.0f },
        { 0xffffffffu, 0.25f },
        { 0x1230u, inf },
        { 0x1240u, -inf },
        { 0x1250u, std::numeric_limits<float>::quiet_NaN() },
    } };
    // The first run, from a whole 16, crosses bit 15, bit 16 or the wrap in whole 16s.
    const std::array<int, 11> lengths{ 64, 1, 2, 15, 16, 17, 31, 48, 65, 3, 300 };
    for (const bool portable : { false, true })
        for (const auto& start : starts)
        {
            NoiseGeneratorState single;
            single.generatorState = 0x9E3779B9u ^ start.counter;
            for (size_t r = 0; r < single.rows.size(); ++r)
                single.rows[r] = 0.9f - 0.11f * static_cast<float> (r);
            single.rowSum = start.rowSum;
            single.rowCounter = start.counter;
            single.rowsFilled = true;
            NoiseGeneratorState run = single;
            for (const int n : lengths)
            {
                std::vector<float> fromRun (static_cast<size_t> (n));
                velmor::noiseSteps::LocalGenerator g{ run };
                if (portable)
                    g.pinkRunPortable (fromRun.data(), n);
                else
                    g.run (1, leak, inputScale, fromRun.data(), n);
                g.writeBack();
                const std::string where = std::string (portable ? "baseline form" : "default form") + ", counter " +
                                          std::to_string (start.counter) + ", sum " + std::to_string (start.rowSum) +
                                          ", run of " + std::to_string (n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (bitsOf (fromRun[static_cast<size_t> (i)]),
                               bitsOf (velmor::renderNoiseSample (single, 1, leak, inputScale)))
                        << where << ", frame " << i;
                expectSameGenerator (run, single, where);
            }
        }
}

/** Two voices set up alike: one renders the noise in runs, the other frame by frame. */
class NoisePairRun : public testing::Test
{
protected:
    void SetUp() override
    {
        for (auto* v : { runVoice.get(), frameVoice.get() })
        {
            v->params.synth.filterRouting.qualityMode = 0;
            v->prepare (48000.0, {});
        }
        snapshot->synth.filterRouting.qualityMode = 0;
    }

    void configure (const std::function<void (Voice&)>& extra)
    {
        for (auto* v : { runVoice.get(), frameVoice.get() })
        {
            v->applyParameters (*snapshot);
            v->ramps.noiseLevel.setCurrentAndTargetValue (0.6f);
            v->frame.offsets[static_cast<size_t> (velmor::modDestinationSlot (35).slot)] = 0.1f; // "Noise Level"
            v->crossModulationActive = true; // so the tap is written and compared
            v->noteSeeds.stereoNoiseSeed = 0x2468ACE1u;
            if (extra)
                extra (*v);
        }
    }

    void expectSameState (const std::string& where)
    {
        const Voice& a = *runVoice;
        const Voice& b = *frameVoice;
        EXPECT_EQ (a.voiceSeed, b.voiceSeed) << where;
        EXPECT_EQ (a.noteSeeds.stereoNoiseSeed, b.noteSeeds.stereoNoiseSeed) << where;
        expectSameGenerator (a.noiseState.generator, b.noiseState.generator, where + ", main");
        expectSameGenerator (a.noiseState.stereo, b.noiseState.stereo, where + ", stereo");
        EXPECT_EQ (bitsOf (a.noiseState.held), bitsOf (b.noiseState.held)) << where;
        EXPECT_EQ (a.noiseState.holdFramesLeft, b.noiseState.holdFramesLeft) << where;
        EXPECT_EQ (a.renderCoefficients.holdGenerator, b.renderCoefficients.holdGenerator) << where;
        EXPECT_EQ (bitsOf (a.sourceRender.tapSignals[1]), bitsOf (b.sourceRender.tapSignals[1])) << where << ", tap";
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t k = 0; k < 2; ++k)
                EXPECT_EQ (bitsOf (a.noiseToneFilter.states[ch][k]), bitsOf (b.noiseToneFilter.states[ch][k]))
                    << where << ", tone filter " << ch << "." << k;
    }

    std::unique_ptr<Voice> runVoice = std::make_unique<Voice>();
    std::unique_ptr<Voice> frameVoice = std::make_unique<Voice>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
};

struct PairCase
{
    std::string label;
    int type;
    std::function<void (EngineParameterSnapshot&)> settings;
    std::function<void (Voice&)> voiceSetup;
};

void PrintTo (const PairCase& c, std::ostream* os)
{
    *os << c.label;
}

class NoisePairRuns : public NoisePairRun, public testing::WithParamInterface<PairCase>
{
};

// Runs across the run's working length (64) and a run of one between them;
// the state after each run, and 64 single frames after them all (which
// bring out any state the record checks miss, such as a texture's), agree.
TEST_P (NoisePairRuns, RunsGiveThePairsAndStateOfSingleFrames)
{
    const auto& c = GetParam();
    snapshot->synth.subNoise.noiseType = c.type;
    if (c.settings)
        c.settings (*snapshot);
    configure (c.voiceSetup);

    for (const int n : { 1, 5, 63, 64, 65, 1, 128, 200 })
    {
        std::vector<Pair> fromRun (static_cast<size_t> (n));
        velmor::renderNoisePairs (*runVoice, fromRun.data(), n);
        const std::string where = c.label + ", run of " + std::to_string (n);
        for (int i = 0; i < n; ++i)
        {
            Pair single;
            velmor::renderNoisePairs (*frameVoice, &single, 1);
            const auto& p = fromRun[static_cast<size_t> (i)];
            ASSERT_EQ (bitsOf (p[0]), bitsOf (single[0])) << where << ", frame " << i << " left";
            ASSERT_EQ (bitsOf (p[1]), bitsOf (single[1])) << where << ", frame " << i << " right";
        }
        expectSameState (where);
    }
    for (int i = 0; i < 64; ++i)
    {
        Pair a, b;
        velmor::renderNoisePairs (*runVoice, &a, 1);
        velmor::renderNoisePairs (*frameVoice, &b, 1);
        ASSERT_EQ (bitsOf (a[0]), bitsOf (b[0])) << c.label << ", after the runs, frame " << i;
        ASSERT_EQ (bitsOf (a[1]), bitsOf (b[1])) << c.label << ", after the runs, frame " << i;
    }
}

void toneFilterOn (Voice& v)
{
    v.params.synth.voiceExtras.noiseToneMode = 1;
    v.noiseToneFilter.coefficients = { 0.2f, 0.4f, 0.2f, -0.6f, 0.25f };
}

// The noise known finite before it is drawn: at the edges of the bounds (a
// row sum, rows and a level of 1e30, the largest scale, both generators
// stereo) every pair of a long run is finite; past them, or for what the
// check does not follow (textures, the tone filter, the density gain), it
// is not known, and for a NaN or overflowing state or level the pairs are
// indeed not all finite.
TEST_F (NoisePairRun, NoiseKnownFiniteOnlyWhereEveryPairOfTheRunIsFinite)
{
    constexpr float edge = 1.0e30f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto atEdges = [] (NoiseGeneratorState& g)
    {
        g.rowsFilled = true;
        g.rowSum = -edge;
        for (size_t r = 0; r < g.rows.size(); ++r)
            g.rows[r] = (r % 2 == 0) ? edge : -edge;
        g.brown = edge;
    };
    struct Case
    {
        const char* label;
        int type;
        std::function<void (Voice&)> change;
        bool known;
        bool finite; ///< every pair of the run (checked where known, or where the state makes it false)
    };
    const std::vector<Case> cases{
        { "white", 0, nullptr, true, true },
        { "pink at the edges, stereo, the largest scale", 1,
          [&] (Voice& v)
          {
              atEdges (v.noiseState.generator);
              atEdges (v.noiseState.stereo);
              v.params.synth.subNoise.stereoWidth = 1.0f;
              v.ramps.noiseLevel.setCurrentAndTargetValue (edge);
              v.frame.offsets[static_cast<size_t> (velmor::modDestinationSlot (35).slot)] = 5.0f;
          },
          true, true },
        { "brown at the edges", 2,
          [&] (Voice& v)
          {
              atEdges (v.noiseState.generator);
              v.ramps.noiseLevel.setCurrentAndTargetValue (-edge);
          },
          true, true },
        { "pink with a NaN row sum", 1, [&] (Voice& v) { v.noiseState.generator.rowSum = nan; }, false, false },
        { "pink with rows of opposite infinities", 1,
          [&] (Voice& v)
          {
              v.noiseState.generator.rowsFilled = true;
              v.noiseState.generator.rows[1] = inf;
              v.noiseState.generator.rows[2] = -inf;
          },
          false, false },
        { "pink with a stereo row sum past the bound", 1,
          [&] (Voice& v)
          {
              v.params.synth.subNoise.stereoWidth = 0.5f;
              v.noiseState.stereo.rowsFilled = true;
              v.noiseState.stereo.rowSum = 3.0e38f;
          },
          false, true },
        { "brown with a NaN state", 2, [&] (Voice& v) { v.noiseState.generator.brown = nan; }, false, false },
        { "white at the largest level", 0,
          [&] (Voice& v) { v.ramps.noiseLevel.setCurrentAndTargetValue (std::numeric_limits<float>::max()); }, false,
          false },
        { "white at a NaN level", 0, [&] (Voice& v) { v.ramps.noiseLevel.setCurrentAndTargetValue (nan); }, false,
          false },
        { "a texture", 6, nullptr, false, true },
        { "white through the tone filter", 0, toneFilterOn, false, true },
        { "white with the density gain", 0,
          [] (Voice& v)
          {
              v.params.synth.subNoise.rateDensity = true;
              v.renderCoefficients.densityGain = 1.7f;
          },
          false, true },
    };
    for (const auto& c : cases)
    {
        // Each case from a fresh voice: the last one's states stay in it.
        runVoice = std::make_unique<Voice>();
        runVoice->params.synth.filterRouting.qualityMode = 0;
        runVoice->prepare (48000.0, {});
        snapshot->synth.subNoise.noiseType = c.type;
        configure (c.change);
        Voice& v = *runVoice;
        EXPECT_EQ (velmor::noisePairsFinite (v), c.known) << c.label;
        std::vector<Pair> pairs (300);
        velmor::renderNoisePairs (v, pairs.data(), static_cast<int> (pairs.size()));
        const bool allFinite = std::all_of (pairs.begin(),
                                            pairs.end(),
                                            [] (const Pair& p) { return std::isfinite (p[0]) && std::isfinite (p[1]); });
        EXPECT_EQ (allFinite, c.finite) << c.label;
    }
}

std::vector<PairCase> pairCases()
{
    std::vector<PairCase> cases{
        { "white", 0, nullptr, nullptr },
        { "pink", 1, nullptr, nullptr },
        { "brown", 2, nullptr, nullptr },
        { "pink_stereo", 1, [] (auto& s) { s.synth.subNoise.stereoWidth = 0.6f; }, nullptr },
        { "brown_stereo_wider_than_full", 2, [] (auto& s) { s.synth.subNoise.stereoWidth = 1.5f; }, nullptr },
        { "texture_stereo_has_no_term", 6, [] (auto& s) { s.synth.subNoise.stereoWidth = 0.6f; }, nullptr },
        { "white_stereo_tone_filtered", 0, [] (auto& s) { s.synth.subNoise.stereoWidth = 0.4f; }, toneFilterOn },
        { "white_dense", 0, [] (auto& s) { s.synth.subNoise.rateDensity = true; },
          [] (Voice& v) { v.renderCoefficients.densityGain = 1.7f; } },
        { "white_held_tap", 0, [] (auto& s) { s.synth.subNoise.vectorWhiteTap = true; },
          [] (Voice& v) { v.renderCoefficients.holdLengthFrames = 7; } },
        { "white_held_tap_every_frame", 0, [] (auto& s) { s.synth.subNoise.vectorWhiteTap = true; },
          [] (Voice& v) { v.renderCoefficients.holdLengthFrames = 0; } },
        { "tap_silenced_while_the_source_is_off", 1,
          [] (auto& s)
          {
              s.synth.subNoise.vectorModulation = true;
              s.synth.sourceSwitches.noiseEnabled = false;
          },
          nullptr },
        { "pink_square_root_law", 1, [] (auto& s) { s.synth.pitchReference.sourceLevelLaw = true; }, nullptr },
    };
    for (int type = 3; type <= 14; ++type)
        cases.push_back ({ "texture_" + std::to_string (type), type, nullptr, nullptr });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Table,
                          NoisePairRuns,
                          testing::ValuesIn (pairCases()),
                          [] (const auto& info) { return info.param.label; });

} // namespace
