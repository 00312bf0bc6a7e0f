#include "FloatBitsChecksum.h"
#include "UnitSpectrum.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

using velmor::OscillatorUnit;
using velmor::SourceModelSettings;
using velmor::test::decibels;
using velmor::test::UnitSpectrum;

constexpr int reed = 7;
constexpr int ember = 8;
constexpr int crosswind = 9;
constexpr int foundry = 10;
constexpr int prism = 11;
constexpr int lumen = 12;

constexpr int sawWave = 0;
constexpr int pulseWave = 1;
constexpr int sineWave = 3;

struct EngineSetup
{
    int engine = reed;
    int wave = sawWave;
    float character = 0.35f;
    float p1 = 0.0f;
    float p2 = 0.0f;
    float p3 = 0.0f;
};

/** A tune control 0..1 for semitones -24..+24. */
constexpr float tune (float semitones)
{
    return (semitones + 24.0f) / 48.0f;
}

std::unique_ptr<OscillatorUnit> playingUnit (
    const EngineSetup& setup, double rate, double hz, const velmor::WavetableBank* bank, double startPhase = 0.0)
{
    auto s = SourceModelSettings::defaults();
    s.head.engineId = setup.engine;
    s.head.baseWave = setup.wave;
    s.head.characterSetting = setup.character;
    s.head.modelControlA = setup.p1;
    s.head.modelControlB = setup.p2;
    s.head.modelControlC = setup.p3;

    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (rate, bank, 0.0);
    unit->applyModelSettings (s, {});
    unit->setSeed (7);
    unit->setFrequency (hz);
    unit->resetAtPhase (startPhase);
    unit->startNote (true);
    applyUnitModOffsets (*unit);
    return unit;
}

std::unique_ptr<OscillatorUnit> playingUnit (const EngineSetup& setup, double rate, double hz)
{
    return playingUnit (setup, rate, hz, velmor::getFactoryCoreTables());
}

float renderOne (OscillatorUnit& unit, float shape = 0.3f)
{
    return unit.renderSample (shape, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
}

std::vector<float> renderMany (OscillatorUnit& unit, int count, float shape = 0.3f)
{
    std::vector<float> out (static_cast<size_t> (count));
    for (auto& x : out)
        x = renderOne (unit, shape);
    return out;
}

UnitSpectrum spectrumOf (OscillatorUnit& unit, double rate, float shape = 0.3f)
{
    return UnitSpectrum ([&] { return renderOne (unit, shape); }, rate);
}

bool sameSamples (OscillatorUnit& a, OscillatorUnit& b, int count, float shape = 0.3f)
{
    for (int i = 0; i < count; ++i)
        if (std::bit_cast<uint32_t> (renderOne (a, shape)) != std::bit_cast<uint32_t> (renderOne (b, shape)))
            return false;
    return true;
}

double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float v : x)
        sum += static_cast<double> (v) * v;
    return std::sqrt (sum / static_cast<double> (std::max<size_t> (x.size(), 1)));
}

//==============================================================================
// Every engine sounds, bounded, at low and high pitches

struct SoundCase
{
    const char* label;
    EngineSetup setup;
    double hz;
};

const SoundCase soundCases[]{
    { "Reed with subs and pulse", { .engine = reed, .character = 0.7f, .p1 = 1.0f, .p2 = 0.7f, .p3 = 0.6f }, 110.0 },
    { "Reed high", { .engine = reed, .wave = 2, .p1 = 0.5f, .p2 = 1.0f, .p3 = 1.0f }, 6000.0 },
    { "Ember accented", { .engine = ember, .character = 0.9f, .p1 = 0.5f, .p2 = 1.0f, .p3 = 0.3f }, 220.0 },
    { "Ember high", { .engine = ember, .wave = pulseWave, .p2 = 1.0f }, 9000.0 },
    { "Crosswind synced with ring",
      { .engine = crosswind, .character = 0.5f, .p1 = 0.9f, .p2 = 1.0f, .p3 = 1.0f },
      110.0 },
    { "Crosswind high", { .engine = crosswind, .wave = sineWave, .p1 = 1.0f, .p3 = 0.5f }, 8000.0 },
    { "Foundry driven", { .engine = foundry, .character = 1.0f, .p1 = 0.1f, .p2 = 0.9f, .p3 = 0.3f }, 110.0 },
    { "Foundry high", { .engine = foundry, .wave = 2, .p1 = 0.8f, .p2 = 0.2f }, 7000.0 },
    { "Prism bright on the bank", { .engine = prism, .character = 1.0f, .p1 = 1.0f, .p2 = 1.0f, .p3 = 0.5f }, 110.0 },
    { "Prism dark, high", { .engine = prism, .character = 0.0f, .p1 = 0.5f, .p2 = 0.5f, .p3 = 1.0f }, 7000.0 },
    { "Lumen in motion",
      { .engine = lumen, .wave = pulseWave, .character = 1.0f, .p1 = 1.0f, .p2 = 1.0f, .p3 = 1.0f },
      110.0 },
    { "Lumen high", { .engine = lumen, .p1 = 0.5f, .p2 = 0.5f }, 9000.0 },
};

class ArchitectureSound : public testing::TestWithParam<SoundCase>
{
};

TEST_P (ArchitectureSound, IsAudibleFiniteAndBounded)
{
    const auto& c = GetParam();
    auto unit = playingUnit (c.setup, 48000.0, c.hz);
    const auto out = renderMany (*unit, 48000, 0.6f);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE (std::isfinite (out[i]) && std::abs (out[i]) < 4.0f) << c.label << " sample " << i;
    EXPECT_GT (rms (out), 0.02) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Engines, ArchitectureSound, testing::ValuesIn (soundCases));

//==============================================================================
// Reed's sub ranges

struct SubRangeCase
{
    const char* label;
    float range;    ///< P2
    double present; ///< a line of the chosen sub, as a fraction of the pitch
    double absent;  ///< a line only the other subs have
};

const SubRangeCase subRangeCases[]{
    { "-1 OCT SQUARE: the octave below, no two-octave line", 0.0f, 0.5, 0.25 },
    { "-2 OCT SQUARE alone: two octaves below, no octave line", 0.5f, 0.25, 0.5 },
    { "-2 OCT PULSE alone: two octaves below with its even lines", 1.0f, 0.5, 0.0 },
};

class ReedSubRange : public testing::TestWithParam<SubRangeCase>
{
};

TEST_P (ReedSubRange, PlaysTheChosenSubAlone)
{
    const auto& c = GetParam();
    constexpr double rate = 96000.0;
    constexpr double hz = 440.0;
    // A sine main wave and an undriven saturator keep the other lines out.
    auto unit =
        playingUnit ({ .engine = reed, .wave = sineWave, .character = 0.0f, .p1 = 1.0f, .p2 = c.range }, rate, hz);
    const auto spectrum = spectrumOf (*unit, rate, 0.0f);
    const double main = spectrum.at (hz);
    EXPECT_GT (decibels (spectrum.at (c.present * hz) / main), -12.0) << c.label;
    if (c.absent > 0.0)
        EXPECT_LT (decibels (spectrum.at (c.absent * hz) / main), -40.0) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Ranges, ReedSubRange, testing::ValuesIn (subRangeCases));

TEST (ReedSubRange, TheNarrowPulseDiffersFromTheTwoOctaveSquare)
{
    // The square two octaves down has no even lines; the narrow pulse has.
    constexpr double rate = 96000.0;
    constexpr double hz = 440.0;
    auto square =
        playingUnit ({ .engine = reed, .wave = sineWave, .character = 0.0f, .p1 = 1.0f, .p2 = 0.5f }, rate, hz);
    auto narrow =
        playingUnit ({ .engine = reed, .wave = sineWave, .character = 0.0f, .p1 = 1.0f, .p2 = 1.0f }, rate, hz);
    const auto a = spectrumOf (*square, rate, 0.0f);
    const auto b = spectrumOf (*narrow, rate, 0.0f);
    EXPECT_GT (decibels (b.at (0.5 * hz) / b.at (0.25 * hz)) - decibels (a.at (0.5 * hz) / a.at (0.25 * hz)), 30.0);
}

//==============================================================================
// Ember's slide and accent

/** The phase step of the next sample, wrapped into [0, 1). */
double nextStep (OscillatorUnit& unit)
{
    const double before = unit.phase;
    renderOne (unit);
    const double step = unit.phase - before;
    return step < 0.0 ? step + 1.0 : step;
}

/** A playing Ember at 220 Hz moved to 440 Hz by a legato start (or a plain one). */
std::unique_ptr<OscillatorUnit> emberMovedTo440 (float slide, bool legato)
{
    auto unit = playingUnit ({ .engine = ember, .p3 = slide }, 48000.0, 220.0);
    renderMany (*unit, 4800);
    unit->setNoteAndVelocity (1.0f, legato, 69);
    unit->setFrequency (440.0);
    unit->startNote (false);
    applyUnitModOffsets (*unit);
    return unit;
}

struct SlideCase
{
    const char* label;
    float slide;
    bool legato;
    bool glides;
};

const SlideCase slideCases[]{
    { "SLIDE 0 jumps on a legato note", 0.0f, true, false },
    { "a clear slide flag jumps with SLIDE on", 0.5f, false, false },
    { "a legato note with SLIDE on glides", 0.5f, true, true },
};

class EmberSlide : public testing::TestWithParam<SlideCase>
{
};

TEST_P (EmberSlide, JumpsOrGlidesToTheNewPitch)
{
    const auto& c = GetParam();
    auto unit = emberMovedTo440 (c.slide, c.legato);
    const double target = 440.0 / 48000.0;
    const double first = nextStep (*unit);
    if (!c.glides)
    {
        EXPECT_NEAR (first, target, 1e-12) << c.label;
        return;
    }

    EXPECT_GT (first, 220.0 / 48000.0) << c.label;
    EXPECT_LT (first, 0.95 * target) << c.label;
    // SLIDE 0.5 is 150 ms, a time constant of 30 ms: ten of them later the pitch has arrived.
    renderMany (*unit, 14400);
    EXPECT_NEAR (nextStep (*unit), target, 1e-4 * target) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Cases, EmberSlide, testing::ValuesIn (slideCases));

TEST (EmberAccent, TheVelocityAccentDecaysAway)
{
    // ACCENT DECAY 0 is 25 ms: after half a second the accent of a loud
    // note has gone and it plays as a soft one does.
    const auto play = [] (float velocity)
    {
        auto unit = std::make_unique<OscillatorUnit>();
        auto s = SourceModelSettings::defaults();
        s.head.engineId = ember;
        s.head.modelControlA = 0.0f;
        s.head.modelControlB = 1.0f;
        unit->prepare (48000.0, velmor::getFactoryCoreTables(), 0.0);
        unit->applyModelSettings (s, {});
        unit->setFrequency (220.0);
        unit->resetAtPhase (0.0);
        unit->setNoteAndVelocity (velocity, false, 57);
        unit->startNote (true);
        applyUnitModOffsets (*unit);
        return renderMany (*unit, 48000);
    };
    const auto loud = play (1.0f);
    const auto soft = play (0.0f);

    const std::vector<float> loudHead (loud.begin(), loud.begin() + 480);
    const std::vector<float> softHead (soft.begin(), soft.begin() + 480);
    EXPECT_GT (rms (loudHead), 1.3 * rms (softHead)) << "the accent lifts the first 10 ms";

    double tail = 0.0;
    for (size_t i = 24000; i < loud.size(); ++i)
        tail = std::max (tail, static_cast<double> (std::abs (loud[i] - soft[i])));
    EXPECT_LT (tail, 1e-4);
}

//==============================================================================
// Crosswind's second oscillator, sync and ring

TEST (CrosswindSync, SyncZeroPlaysTheFreeSecondOscillatorAndSyncOneTheSlaveAlone)
{
    constexpr double rate = 96000.0;
    constexpr double hz = 220.0;
    const double second = hz * std::exp2 (7.0 / 12.0);
    auto free = playingUnit ({ .engine = crosswind, .character = 1.0f, .p1 = tune (7.0f), .p3 = 0.0f }, rate, hz);
    auto synced = playingUnit ({ .engine = crosswind, .character = 1.0f, .p1 = tune (7.0f), .p3 = 1.0f }, rate, hz);
    const auto a = spectrumOf (*free, rate);
    const auto b = spectrumOf (*synced, rate);

    EXPECT_GT (decibels (a.at (second) / a.strongest (20000.0)), -3.0) << "the free oscillator at +7 st";
    EXPECT_LT (decibels (a.at (hz) / a.strongest (20000.0)), -40.0) << "no master line at OSC BALANCE 1";
    // The synced slave repeats with the master: its lines sit on multiples of 220 Hz.
    EXPECT_LT (decibels (b.at (second) / b.strongest (20000.0)), -40.0);
    EXPECT_GT (decibels (b.at (hz) / b.strongest (20000.0)), -20.0);
}

TEST (CrosswindSync, AMasterWrapInsideASampleMovesTheOutputSmoothly)
{
    // Moving the start phase in steps of 1/50 of a sample moves every
    // master wrap across sample boundaries. With the step spread over two
    // samples the output changes little for each move; a sync that jumped
    // within one sample would change by the whole step (up to 2).
    constexpr double rate = 48000.0;
    constexpr double hz = 220.0;
    const EngineSetup setup{ .engine = crosswind, .wave = sineWave, .character = 1.0f, .p1 = tune (19.0f), .p3 = 1.0f };
    const double sampleStep = hz / rate;

    std::vector<float> previous;
    double largest = 0.0;
    for (int k = 0; k <= 120; ++k)
    {
        auto unit = playingUnit (setup, rate, hz, velmor::getFactoryCoreTables(), k * sampleStep / 50.0);
        const auto out = renderMany (*unit, 2000, 0.0f);
        if (!previous.empty())
            for (size_t i = 0; i < out.size(); ++i)
                largest = std::max (largest, static_cast<double> (std::abs (out[i] - previous[i])));
        previous = out;
    }
    EXPECT_LT (largest, 0.2);
}

TEST (CrosswindSync, RingAddsTheSumAndDifferenceLines)
{
    constexpr double rate = 96000.0;
    constexpr double hz = 220.0;
    const double second = hz * std::exp2 (7.0 / 12.0);
    auto plain =
        playingUnit ({ .engine = crosswind, .wave = sineWave, .character = 0.5f, .p1 = tune (7.0f) }, rate, hz);
    auto ringing = playingUnit (
        { .engine = crosswind, .wave = sineWave, .character = 0.5f, .p1 = tune (7.0f), .p2 = 1.0f }, rate, hz);
    const auto a = spectrumOf (*plain, rate, 0.0f);
    const auto b = spectrumOf (*ringing, rate, 0.0f);
    EXPECT_GT (decibels (b.at (second - hz) / b.at (hz)) - decibels (a.at (second - hz) / a.at (hz)), 20.0);
    EXPECT_GT (decibels (b.at (second + hz) / b.at (hz)) - decibels (a.at (second + hz) / a.at (hz)), 20.0);
}

/** Two units whose upper oscillators differ in tune but both step past 0.49 render the same samples. */
TEST (UpperOscillators, MuteOnceTheirStepPasses049)
{
    constexpr double rate = 48000.0;
    const double hz = 0.13 * rate; // +23.5 and +24 semitones lie past 0.49
    for (const int engine : { crosswind, foundry })
    {
        const EngineSetup a{ .engine = engine, .character = 0.5f, .p1 = 1.0f, .p2 = 1.0f, .p3 = 0.5f };
        // Crosswind's P2 is its RING, Foundry's the third oscillator's tune.
        const float p2 = engine == crosswind ? 1.0f : tune (23.5f);
        const EngineSetup b{ .engine = engine, .character = 0.5f, .p1 = tune (23.5f), .p2 = p2, .p3 = 0.5f };
        auto x = playingUnit (a, rate, hz);
        auto y = playingUnit (b, rate, hz);
        EXPECT_TRUE (sameSamples (*x, *y, 4000)) << engine;

        // Below 0.43 the same tune change is heard.
        auto low = playingUnit (a, rate, 0.05 * rate);
        auto lowOther = playingUnit (b, rate, 0.05 * rate);
        EXPECT_FALSE (sameSamples (*low, *lowOther, 4000)) << engine;
    }
}

//==============================================================================
// Prism's table layer

TEST (PrismTable, TableBlendOneIgnoresTheWave)
{
    auto saw = playingUnit ({ .engine = prism, .wave = sawWave, .p1 = 0.5f, .p2 = 0.5f, .p3 = 1.0f }, 48000.0, 220.0);
    auto sine = playingUnit ({ .engine = prism, .wave = sineWave, .p1 = 0.5f, .p2 = 0.5f, .p3 = 1.0f }, 48000.0, 220.0);
    const auto out = renderMany (*saw, 100, 0.4f);
    EXPECT_GT (rms (out), 0.05) << "the table sounds";
    auto saw2 = playingUnit ({ .engine = prism, .wave = sawWave, .p1 = 0.5f, .p2 = 0.5f, .p3 = 1.0f }, 48000.0, 220.0);
    EXPECT_TRUE (sameSamples (*saw2, *sine, 4000, 0.4f));
}

TEST (PrismTable, WithoutABankTheClassicLayerKeepsItsWeight)
{
    // Prism is linear in its voices, so without a bank TABLE BLEND 0.5
    // plays the classic layer at half its level, and 1 plays nothing.
    constexpr double rate = 48000.0;
    auto full = playingUnit ({ .engine = prism, .character = 0.2f, .p1 = 0.4f, .p3 = 0.0f }, rate, 220.0, nullptr);
    auto half = playingUnit ({ .engine = prism, .character = 0.2f, .p1 = 0.4f, .p3 = 0.5f }, rate, 220.0, nullptr);
    auto none = playingUnit ({ .engine = prism, .character = 0.2f, .p1 = 0.4f, .p3 = 1.0f }, rate, 220.0, nullptr);
    const auto a = renderMany (*full, 4000);
    const auto b = renderMany (*half, 4000);
    const auto c = renderMany (*none, 4000);
    EXPECT_GT (rms (a), 0.1);
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_NEAR (b[i], 0.5f * a[i], 1e-5f) << i;
        ASSERT_EQ (c[i], 0.0f) << i;
    }
}

TEST (PrismTable, TheTableLayerFollowsTheBankFrames)
{
    // The core bank's frames are sine, triangle, saw and square: Shape 0
    // (the sine) at TABLE BLEND 1 and no spread is a sine at the pitch.
    constexpr double rate = 96000.0;
    constexpr double hz = 440.0;
    auto unit = playingUnit ({ .engine = prism, .p3 = 1.0f }, rate, hz);
    const auto spectrum = spectrumOf (*unit, rate, 0.0f);
    EXPECT_LT (decibels (spectrum.at (2.0 * hz) / spectrum.at (hz)), -60.0);
    EXPECT_LT (decibels (spectrum.at (3.0 * hz) / spectrum.at (hz)), -60.0);
}

//==============================================================================
// Lumen's motion

/** The largest difference between the samples one period of the sub apart, after a second. */
double periodDeviation (const EngineSetup& setup)
{
    constexpr double rate = 48000.0;
    constexpr double hz = 187.5; // a period of 256 samples, the sub's 512
    constexpr size_t period = 512;
    auto unit = playingUnit (setup, rate, hz);
    renderMany (*unit, 48000, 0.4f);
    const auto out = renderMany (*unit, 48000, 0.4f);
    double largest = 0.0;
    for (size_t i = period; i < out.size(); ++i)
        largest = std::max (largest, static_cast<double> (std::abs (out[i] - out[i - period])));
    return largest;
}

TEST (LumenMotion, MotionZeroRepeatsEveryPeriodAndMotionOneMoves)
{
    const EngineSetup still{
        .engine = lumen, .wave = pulseWave, .character = 0.6f, .p1 = 0.5f, .p2 = 1.0f, .p3 = 0.0f
    };
    auto moving = still;
    moving.p3 = 1.0f;
    EXPECT_LT (periodDeviation (still), 1e-3);
    EXPECT_GT (periodDeviation (moving), 1e-2);
}

//==============================================================================
// Recorded samples: every engine in every wave renders the same bits

/** Each engine with its controls away from their ends, in each of its four waves. */
const EngineSetup bitsEngines[]{
    { .engine = reed, .character = 0.6f, .p1 = 0.8f, .p2 = 0.3f, .p3 = 0.5f },
    { .engine = ember, .character = 0.7f, .p1 = 0.4f, .p2 = 0.8f, .p3 = 0.3f },
    { .engine = crosswind, .character = 0.5f, .p1 = 0.65f, .p2 = 0.6f, .p3 = 0.7f },
    { .engine = foundry, .character = 0.8f, .p1 = 0.7f, .p2 = 0.4f, .p3 = 0.6f },
    { .engine = prism, .character = 0.2f, .p1 = 0.8f, .p2 = 0.6f, .p3 = 0.4f },
    { .engine = lumen, .character = 0.9f, .p1 = 0.6f, .p2 = 0.7f, .p3 = 0.8f },
};

/** The passage: blocks of odd sizes, the pitch stepping from 30 Hz past
    8 kHz at 48 kHz (through every harmonic gate, band level and upper
    oscillator fade), the Shape moving, each block followed by 32 samples
    through the one-sample road, drifting (past 3, all four drift sines)
    where asked: FNV-1a over the float bits. */
uint64_t passageChecksum (const EngineSetup& setup, bool drifting)
{
    constexpr double rate = 48000.0;
    auto unit = playingUnit (setup, rate, 30.0);
    if (drifting)
    {
        auto s = unit->settings;
        s.head.driftSetting = 5.0f;
        unit->applyModelSettings (s, {});
    }
    std::vector<float> block (256);
    velmor::test::FloatBitsChecksum checksum;
    const auto add = [&checksum] (float x) { checksum.add (x); };
    constexpr int sizes[]{ 256, 1, 77, 256, 13, 200 };
    for (int b = 0; b < 96; ++b)
    {
        unit->setFrequency (30.0 * std::pow (1.075, b));
        const float shape = 0.5f + 0.45f * std::sin (0.37f * static_cast<float> (b));
        const int n = sizes[b % 6];
        unit->renderBlock (block.data(), n, shape, 0.0, 0, 0.0f, 0, 0.0f);
        for (int i = 0; i < n; ++i)
            add (block[static_cast<size_t> (i)]);
        for (int i = 0; i < 32; ++i)
            add (renderOne (*unit, shape));
    }
    return checksum.value;
}

TEST (ArchitectureBits, EveryEngineAndWaveRendersItsRecordedSamples)
{
    // By engine (as bitsEngines), then wave: saw, pulse (drifting), triangle, sine (drifting).
    static constexpr uint64_t recorded[6][4]{
        { 0xf64acea9e2678911ull, 0xc990b3afcc65fc89ull, 0x31280f33ae70d47eull, 0x28b5163f8b581cadull }, // Reed
        { 0xa09f3a72a0e66e64ull, 0x7a25de750de4c1d7ull, 0x63ebc04226db8402ull, 0xc9921e60bce7fb35ull }, // Ember
        { 0xf4d45dc7f048f73eull, 0xebc26bde8ecacd24ull, 0x25367be124a75bceull, 0x89ad09d08b5fd4ebull }, // Crosswind
        { 0xb1a963325986f48aull, 0x9a1d53fcad4c9315ull, 0x3a92ede499ed2c4aull, 0xe82df4ab22ba8ca6ull }, // Foundry
        { 0x305ccf2f6301897cull, 0x9aeb1a5f155a183full, 0x9c8ef106b6fa255aull, 0x56cbf8bb0c8b1bfeull }, // Prism
        { 0x424c2f7c33f7a020ull, 0x5abecc68557eeaa4ull, 0x52a579a545801529ull, 0x0cb4e43f6765bbc5ull }, // Lumen
    };
    const bool print = std::getenv ("VELMORA_PRINT_ARCHITECTURE_BITS") != nullptr;
    for (size_t e = 0; e < std::size (bitsEngines); ++e)
    {
        for (int wave = 0; wave < 4; ++wave)
        {
            auto setup = bitsEngines[e];
            setup.wave = wave;
            const uint64_t checksum = passageChecksum (setup, wave % 2 == 1);
            if (print)
                std::printf ("0x%016llxull,%s", static_cast<unsigned long long> (checksum), wave == 3 ? "\n" : " ");
            EXPECT_EQ (checksum, recorded[e][static_cast<size_t> (wave)])
                << "engine " << setup.engine << ", wave " << wave;
        }
    }
}

//==============================================================================
// Rendering allocates nothing

TEST (ArchitectureEngines, RenderingAndChangingEngineAllocateNothing)
{
    auto unit = playingUnit ({ .engine = reed, .p1 = 0.5f, .p2 = 0.5f, .p3 = 0.5f }, 96000.0, 330.0);
    std::vector<float> block (256);
    renderMany (*unit, 16);

    velmor::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 36; ++b)
    {
        auto s = unit->settings;
        s.head.engineId = reed + b % 6;
        unit->applyModelSettings (s, {});
        unit->renderBlock (block.data(), 256, 0.5f, 0.0, 0, 0.0f, 0, 0.0f);
        for (int i = 0; i < 64; ++i)
            block[static_cast<size_t> (i)] = renderOne (*unit, 0.5f);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
