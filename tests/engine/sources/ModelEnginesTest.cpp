/*
 * Checks the model engines behind OscillatorUnit by playing units through different settings or
 * render paths and comparing what comes out. An EngineSetup becomes settings, then a unit with a
 * fixed seed, phase and note, so two units built alike can be compared to the bit. Rendering moves
 * the state inside a unit (phase, smoothing, filter and declick memories), so units under
 * comparison need the same calls in the same order. The frame tests look at phase steps, fades,
 * finishing and engine changes; the block tests hold whole blocks against single samples; the
 * spectral tests measure harmonics of a settled unit.
 */
#include "UnitSpectrum.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/ModelEngineFrame.h"
#include "engine/sources/ModelEnginePolyCircuit.h"
#include "engine/sources/OscillatorUnit.h"
#include "support/AllocationGuard.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

using velmor::OscillatorUnit;
using velmor::SourceModelSettings;

// These are the ids written to head.engineId. The tests write 0 and 7 to 13 as plain numbers.
constexpr int vintage = 1;
constexpr int hardDigital = 2;
constexpr int electric = 3;
constexpr int fmOperators = 4;
constexpr int voltage = 5;
constexpr int polyCircuit = 6;

// The fields a test varies, with defaults for the rest. Designated initialisers must follow the
// declaration order, so .drift has to be written before .p3 although it stands between the
// controls.
struct EngineSetup
{
    int engine = vintage;
    int wave = 0;
    float character = 0.35f;
    float p1 = 0.0f;
    float p2 = 0.0f;
    // Zero by default, because the exact phase steps of the first test hold only without drift.
    float drift = 0.0f;
    float p3 = 0.0f;
};

// Starts from the defaults, so a settings field that EngineSetup doesn't carry has the same value
// in both units of a comparison.
SourceModelSettings settingsOf (const EngineSetup& setup)
{
    auto s = SourceModelSettings::defaults();
    s.head.engineId = setup.engine;
    s.head.baseWave = setup.wave;
    s.head.characterSetting = setup.character;
    s.head.modelControlA = setup.p1;
    s.head.modelControlB = setup.p2;
    s.head.driftSetting = setup.drift;
    s.head.modelControlC = setup.p3;
    return s;
}

// Builds a unit with its note already started; rate and hz are both in Hz. The caller owns the
// unit.
std::unique_ptr<OscillatorUnit> playingUnit (const EngineSetup& setup, double rate, double hz)
{
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (rate, velmor::getFactoryCoreTables(), 0.0);
    unit->applyModelSettings (settingsOf (setup), {});
    // The same seed for every unit, and the same start phase below: two calls with equal arguments
    // must give units that render alike, or the bit comparisons would fail for reasons other than
    // the one tested.
    unit->setSeed (7);
    unit->setFrequency (hz);
    unit->resetAtPhase (0.0);
    unit->startNote (true);
    // Comes after the note start. The passages that start a new note or write characterModulation
    // on a playing unit call it again.
    applyUnitModOffsets (*unit);
    return unit;
}

// Renders one sample with the phase offset at 0. It advances the unit, so a call made only for its
// side effect still counts as a sample.
float renderOne (OscillatorUnit& unit, float shape = 0.0f, int warp = 0, float warpAmount = 0.0f)
{
    return unit.renderSample (shape, 0.0, warp, warpAmount, 0.0f, 0, 0.0f, false);
}

// Renders count samples at a constant Shape. Several callers drop the result and use the call to
// settle the unit or move it on in time. A count of 0 gives an empty vector; a negative one would
// become a huge size in the cast.
std::vector<float> renderMany (OscillatorUnit& unit, int count, float shape = 0.0f)
{
    std::vector<float> out (static_cast<size_t> (count));
    for (auto& x : out)
        x = renderOne (unit, shape);
    return out;
}

//==============================================================================
// The frame

TEST (ModelFrame, WithoutDriftThePhaseStepsByTheExactIncrement)
{
    constexpr double rate = 48000.0;
    constexpr double hz = 187.5; // an increment of 1/256: every step is exact
    for (const int engine : { vintage, hardDigital, electric, polyCircuit })
    {
        auto unit = playingUnit ({ .engine = engine }, rate, hz);
        for (int i = 0; i < 1000; ++i)
        {
            // Read before the render, which moves the phase.
            const double before = unit->phase;
            renderOne (*unit, 0.4f);
            // The phase is kept in cycles and wraps into 0 up to but not including 1. From 255/256
            // the step gives exactly 1.0, floor takes 1 away and the expected phase is 0.
            // Multiples of 1/256 have no rounding in a double, which is why the check can ask for
            // equality.
            double expected = before + unit->phaseIncrement;
            expected -= std::floor (expected);
            ASSERT_EQ (unit->phase, expected) << "engine " << engine << " sample " << i;
        }

        // With drift the steps move around the increment.
        auto drifting = playingUnit ({ .engine = engine, .drift = 6.0f }, rate, hz);
        renderMany (*drifting, 1000, 0.4f);
        // The undrifted unit ends at a known place: 1000 steps of 1/256 are three whole cycles and
        // 232 steps, a phase of 0.90625.
        EXPECT_NE (drifting->phase, unit->phase) << "engine " << engine;
    }
}

/** Two units of one engine that differ in one setup field render the same samples. */
bool renderAlike (
    const EngineSetup& a, const EngineSetup& b, double increment, float shapeA = 0.3f, float shapeB = 0.3f)
{
    // The increment is the part of a cycle stepped per sample, so the pitch is increment times
    // rate: 0.01 plays 480 Hz and 0.0375 plays 1800 Hz.
    constexpr double rate = 48000.0;
    // The loop below compares bit patterns, not values, so 0.0 and -0.0 count as different. It
    // stops at the first sample that differs.
    auto x = playingUnit (a, rate, increment * rate);
    auto y = playingUnit (b, rate, increment * rate);
    for (int i = 0; i < 2000; ++i)
        if (std::bit_cast<uint32_t> (renderOne (*x, shapeA)) != std::bit_cast<uint32_t> (renderOne (*y, shapeB)))
            return false;
    return true;
}

// Works in pairs. At the faded step a change of the control must leave the samples identical; at
// the low step the same change must be heard. Without the second half, a control that did nothing
// anywhere would pass the first.
TEST (ModelFrame, TheClassicHarmonicTermsVanishFromAStepOf045Over7)
{
    // About 0.0643 of a cycle a sample, or 3086 Hz at 48 kHz. There the seventh harmonic steps
    // 0.45 of a cycle, just under the limit of 0.5.
    constexpr double faded = 0.45 / 7.0;
    constexpr double low = 0.01;

    // Electric's ring colour (P2) acts only through the harmonic fade A.
    EXPECT_TRUE (renderAlike ({ .engine = electric }, { .engine = electric, .p2 = 1.0f }, faded));
    EXPECT_FALSE (renderAlike ({ .engine = electric }, { .engine = electric, .p2 = 1.0f }, low));

    // Vintage's triangle base adds the Shape's harmonic through A alone.
    EXPECT_TRUE (renderAlike ({ .engine = vintage, .wave = 2 }, { .engine = vintage, .wave = 2 }, faded, 0.0f, 1.0f));
    // Both setups are the same here; the difference is the Shape, 0 against 1, passed after the
    // increment.
    EXPECT_FALSE (renderAlike ({ .engine = vintage, .wave = 2 }, { .engine = vintage, .wave = 2 }, low, 0.0f, 1.0f));
}

TEST (ModelFrame, HardDigitalStopsBendingFromAStepOf00375)
{
    // P2 (PHASE BEND) reaches the sound only through the bend.
    EXPECT_TRUE (renderAlike ({ .engine = hardDigital }, { .engine = hardDigital, .p2 = 1.0f }, 0.0375));
    // 0.03 is 1440 Hz at 48 kHz, a little below the 1800 Hz of the line above, so the two checks
    // close in on the point where the bend ends.
    EXPECT_FALSE (renderAlike ({ .engine = hardDigital }, { .engine = hardDigital, .p2 = 1.0f }, 0.03));
}

// Pins the regeneration curve: exactly 0 up to and including 0.12, rising from there, and exactly
// 1 at 1. The finishing test and its return weight build on this function.
TEST (ModelFrame, PolyCircuitRegeneratesOnlyAboveP2Of012)
{
    for (const double p2 : { 0.0, 0.06, 0.12 })
        EXPECT_EQ (velmor::polyCircuitRegeneration (p2), 0.0) << p2;
    EXPECT_GT (velmor::polyCircuitRegeneration (0.2), 0.0);
    EXPECT_EQ (velmor::polyCircuitRegeneration (1.0), 1.0);
    // Compares neighbours 0.05 apart. The first pair, 0.12 and 0.17, demands a rise right after
    // the onset; the last is 0.97 against 1.02, so the argument goes slightly past 1.
    for (double p2 = 0.12; p2 < 1.0; p2 += 0.05)
        EXPECT_LT (velmor::polyCircuitRegeneration (p2), velmor::polyCircuitRegeneration (p2 + 0.05)) << p2;

    // Below the onset the return still feeds back, by 0.25 P2: a louder P2 changes the sound.
    EXPECT_FALSE (renderAlike ({ .engine = polyCircuit, .p2 = 0.0f }, { .engine = polyCircuit, .p2 = 0.12f }, 0.005));
}

// Poly Circuit's finishing (the saturated return into the filter, the output
// scale and the DC blocker), worked out in doubles from its formulas with the
// filter coefficients the unit designs: the unit's stage, which gathers the
// terms differently and works in floats, stays within rounding of it.
TEST (ModelFrame, PolyCircuitFinishingFollowsItsFeedbackFormula)
{
    // One setting of the two controls that enter the finishing's formulas.
    struct Case
    {
        float character;
        float p2;
    };
    // The first case sits at the onset, so it tests the plain return without regeneration. The
    // others regenerate, and between them take Character to both ends, 0 and 1, and P2 to 1.
    for (const Case c : { Case{ 0.35f, 0.12f }, Case{ 1.0f, 0.8f }, Case{ 0.0f, 0.5f }, Case{ 0.7f, 1.0f } })
    {
        constexpr double rate = 48000.0;
        constexpr double hz = 220.0;
        auto unit = playingUnit ({ .engine = polyCircuit, .character = c.character, .p2 = c.p2 }, rate, hz);
        renderMany (*unit, 4800); // the smoothed controls settle
        // Clears the filter, saturator and DC memories so that they start where the local
        // reference below starts, at zero. It must follow the settling run, which would fill them
        // again.
        unit->finish.clear();
        // The finish step is called directly, past the engine's oscillators, so the test chooses
        // the input itself and can feed the same one to the reference.
        const auto& steps = velmor::modelEngineSteps (polyCircuit);

        const double character = unit->character;
        // The smoothed value, not the setting, since that is what the settled unit holds. The
        // formulas below treat it as constant over the run.
        const double p2 = unit->smoothedControlB;
        const double g = velmor::polyCircuitRegeneration (p2);
        // Runs from 0.35 at Character 0 to 0.80 at Character 1.
        const double amount = 0.45 * character + 0.35;
        // The share of the last low-pass output that returns to the input. At P2 0.12 it is 0.25 *
        // 0.12 = 0.03, the regeneration being 0; at P2 1 it is 0.25 + 0.15 = 0.40.
        const double returnWeight = 0.25 * p2 + 0.15 * g;
        // Lowers the level as the regeneration rises: 0.88 without it, 0.88 / 1.24 = 0.71 at full.
        const double scale = 0.88 / (1.0 + 0.24 * g);
        velmor::modelwave::SaturatorMemory memory;
        // The reference's own state: c1 and c2 belong to the filter, z follows the DC level, and
        // ret is the scaled low-pass output carried from one sample to the next. worst and energy
        // gather the largest deviation and the level for the checks at the end.
        double c1 = 0.0, c2 = 0.0, z = 0.0, ret = 0.0, worst = 0.0, energy = 0.0;
        constexpr int count = 4800;
        for (int n = 0; n < count; ++n)
        {
            // Time counted in cycles of the tone, so its fractional part drives the saw below.
            const double t = hz * n / rate;
            // A sine plus a quieter saw, giving the saturator a wide spectrum with a peak of at
            // most 1.1. The sum is rounded to float before use, so the unit and the reference read
            // exactly the same input.
            const auto x = static_cast<float> (0.8 * std::sin (2.0 * std::numbers::pi * t) +
                                               0.3 * (2.0 * (t - std::floor (t)) - 1.0));
            const float out = steps.finish (*unit, x, hz / rate);

            const velmor::SourceFinishState& f = unit->finish; // the design this sample used
            // ret still holds the previous sample's value here, which makes the loop's delay one
            // sample. It is taken before the DC blocker, so the return carries any offset the 0.1
            // bias brings.
            const double driven = velmor::modelwave::saturate (memory, x + ret * returnWeight, amount, 0.1);
            const double d = driven - c2;
            // A state variable filter in its trapezoidal form. Both outputs are worked out from
            // the old states; only then do the states move to twice the output less the old state.
            // Updating c1 before low is computed would change the filter.
            const double band = f.a1 * c1 + f.a2 * d;
            const double low = c2 + f.a2 * c1 + f.a3 * d;
            c1 = 2.0 * band - c1;
            c2 = 2.0 * low - c2;
            ret = low * scale;
            // z follows ret as a one-pole low-pass, and taking it off leaves ret without its slow
            // part. The updated z is the one subtracted, so the order of these two lines matters.
            z += (ret - z) * f.dcCoefficient;
            const double expected = ret - z;
            worst = std::max (worst, std::abs (out - expected));
            energy += expected * expected;
        }
        EXPECT_LT (worst, 2e-5) << c.character << ", " << c.p2;
        // An RMS floor: two silent signals would agree perfectly and pass the check above.
        EXPECT_GT (std::sqrt (energy / count), 0.05) << c.character << ", " << c.p2;
    }
}

// A settled run steps the refresh countdown past designs that would find the
// filter made; the countdown must come out as the samples' own steps leave it.
TEST (ModelFrame, SkippedDesignsLeaveTheCountdownAsEachSampleSteps)
{
    // The starts take in a countdown already below 0. The run lengths take in 0, which must leave
    // the countdown alone, both sides of 32 and 64, and 256, the longest block used in the
    // passages.
    for (const int start : { -3, 0, 1, 2, 17, 30, 31 })
        for (const int samples : { 0, 1, 2, 30, 31, 32, 33, 63, 64, 65, 200, 255, 256 })
        {
            velmor::SourceFinishState skipped, stepped;
            skipped.countdown = stepped.countdown = start;
            // One jump over the whole run, against finishDesignDue called once per sample on the
            // other state. Only the countdowns matter, so its result is dropped.
            velmor::modelframe::skipMadeDesigns (skipped, samples);
            for (int i = 0; i < samples; ++i)
                velmor::finishDesignDue (stepped);
            EXPECT_EQ (skipped.countdown, stepped.countdown) << "from " << start << " over " << samples;
        }
}

// A NaN that entered the Shape's smoothing would stay there, since arithmetic on a NaN gives a
// NaN. Running 500 samples against a unit fed with 0 shows that nothing of the bad input is kept.
TEST (ModelFrame, NonFiniteShapeCountsAsZero)
{
    for (const int engine : { vintage, hardDigital, electric, polyCircuit })
    {
        auto a = playingUnit ({ .engine = engine }, 48000.0, 220.0);
        auto b = playingUnit ({ .engine = engine }, 48000.0, 220.0);
        for (int i = 0; i < 500; ++i)
        {
            // Even samples get a NaN and odd ones an infinity, so the two kinds also follow each
            // other directly.
            const float shape =
                i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
            ASSERT_EQ (std::bit_cast<uint32_t> (renderOne (*a, shape)), std::bit_cast<uint32_t> (renderOne (*b, 0.0f)))
                << "engine " << engine << " sample " << i;
        }
    }
}

TEST (ModelFrame, AnEngineChangeStartsFromThePreviousOutputAndFadesIn15Ms)
{
    constexpr double rate = 48000.0;
    // The pairs include 0, which lies outside the model engines' 1 to 13, once as the start and
    // once as the goal: entering and leaving the model engines must declick too.
    const std::pair<int, int> changes[]{
        { vintage, hardDigital }, { electric, polyCircuit }, { 0, vintage }, { polyCircuit, 0 }
    };
    for (const auto& [from, to] : changes)
    {
        auto unit = playingUnit ({ .engine = from, .p1 = 0.3f, .p2 = 0.4f }, rate, 330.0);
        renderMany (*unit, 3001, 0.5f);
        // Taken before the change, as the next render replaces it.
        const float previous = unit->lastOutput;

        unit->applyModelSettings (settingsOf ({ .engine = to, .p1 = 0.3f, .p2 = 0.4f }), {});
        // Exact equality: whatever the new engine would have started with, the difference goes
        // into declickOffset and the first sample repeats the old output.
        EXPECT_EQ (renderOne (*unit, 0.5f), previous) << from << " to " << to;

        // The offset left after the first sample decays by the 15 ms one-pole.
        const float offset = unit->declickOffset;
        // Also guards the division below. An offset of 0 would mean that the two engines met by
        // chance and the decay could not be measured.
        ASSERT_NE (offset, 0.0f) << from << " to " << to;
        renderMany (*unit, 720, 0.5f); // 15 ms at 48 kHz
        // One time constant leaves e^-1, about 0.368 of the offset. Dividing by the starting
        // offset makes the check independent of its size and sign.
        EXPECT_NEAR (unit->declickOffset / offset, std::exp (-1.0), 0.01) << from << " to " << to;
        // A further second is about 67 time constants. Decay alone would leave some 1e-29 of the
        // offset, which a float can still hold, so the exact 0 below needs the snap.
        renderMany (*unit, 48000, 0.5f);
        EXPECT_EQ (unit->declickOffset, 0.0f) << "snapped to 0: " << from << " to " << to;
    }
}

TEST (ModelFrame, EveryModelEngineHasItsStepsSoundsAndAdvances)
{
    // No engine of 1..13 is still to come: each row renders, and the frame
    // moves the unit's phase.
    for (int engine = velmor::firstModelEngine; engine <= velmor::lastModelEngine; ++engine)
    {
        // An assertion, so a missing step ends the test before the render below relies on it.
        ASSERT_NE (velmor::modelEngineSteps (engine).renderSample, nullptr) << engine;
        auto unit = playingUnit ({ .engine = engine }, 48000.0, 220.0);
        const double phase = unit->phase;
        float loudest = 0.0f;
        for (const float y : renderMany (*unit, 480, 0.5f))
            loudest = std::max (loudest, std::abs (y));
        EXPECT_GT (loudest, 1.0e-3f) << engine;
        // 480 samples at 220 Hz and 48 kHz are 2.2 cycles. A run of whole cycles would bring the
        // phase back to its start and fail this check though the engine moved.
        EXPECT_NE (unit->phase, phase) << engine;
    }
}

//==============================================================================
// Blocks are the samples one by one

struct BlockCase
{
    // Printed with a failing comparison, to tell which passage broke.
    const char* label;
    EngineSetup setup;
    // Called before each block of the passage, once for each unit under test. It may depend only
    // on the unit and the block number: a callback with memory of its own would treat the units
    // differently. Empty means that nothing is changed between blocks.
    std::function<void (OscillatorUnit&, int block)> between;
    // The Shape input while settling, and through the passage too unless shapeOfBlock is set.
    float shape;
    int warp;
    /** Run once on each unit before it settles. */
    std::function<void (OscillatorUnit&)> before = {};
    /** Where set, the Shape input of each block of the passage (it settles at shape). */
    std::function<float (int block)> shapeOfBlock = {};
    /** The phase offset every sample reads the engine phase at. */
    double phaseOffset = 0.0;
};

/** An FM bank with an algorithm, index and feedback, its operators at their defaults. */
velmor::FmOperatorBankSettings fmBankOf (int algorithm, float index, float feedback)
{
    // The fields not set below keep the bank's own defaults, among them the operators' ratios and
    // decays.
    velmor::FmOperatorBankSettings bank;
    bank.algorithm = algorithm;
    bank.index = index;
    bank.feedback = feedback;
    return bank;
}

/** Switches the unit to engine at the given block of the passage. */
void changeEngineAt (OscillatorUnit& u, int block, int at, int engine)
{
    // Does nothing except at the one block, so the change happens once and its declick has the
    // rest of the passage to fade.
    if (block != at)
        return;
    // Works on a copy with only the engine id replaced, so Wave, Character and the controls carry
    // over into the new engine.
    auto s = u.settings;
    s.head.engineId = engine;
    u.applyModelSettings (s, {});
}

// The rows are positional: label, setup, between, Shape, warp, then optionally before,
// shapeOfBlock and the phase offset, with {} for a callback that isn't wanted. A between first
// runs at block 0, after the settling; what has to hold during the settling goes into before. To
// add a passage, add a row.
const BlockCase blockCases[]{
    { "Vintage held", { .engine = vintage, .p1 = 0.5f, .p2 = 0.3f }, {}, 0.4f, 0 },
    { "Vintage bright triangle with its full sub",
      { .engine = vintage, .wave = 2, .character = 0.9f, .p1 = 1.0f },
      {},
      0.1f,
      0 },
    { "Hard Digital held, stack and bend", { .engine = hardDigital, .wave = 1, .p1 = 0.6f, .p2 = 0.5f }, {}, 0.7f, 0 },
    // Each Wave held, bending and not, and the gates of the upper harmonics
    // closed: a held run takes its bend, reference and fade once.
    { "Hard Digital saw held, bending", { .engine = hardDigital, .p1 = 0.5f, .p2 = 0.4f }, {}, 0.3f, 0 },
    { "Hard Digital triangle held, bending",
      { .engine = hardDigital, .wave = 2, .character = 0.8f, .p1 = 0.7f },
      {},
      0.6f,
      0 },
    { "Hard Digital sine held, bending",
      { .engine = hardDigital, .wave = 3, .character = 0.2f, .p2 = 0.9f },
      {},
      1.0f,
      0 },
    { "Hard Digital sine held past the bend's reach",
      { .engine = hardDigital, .wave = 3, .character = 0.6f, .p1 = 0.4f, .p2 = 0.3f },
      {},
      0.5f,
      0,
      [] (OscillatorUnit& u) { u.setFrequency (3800.0); } },
    { "Hard Digital triangle held at 16 kHz, its third harmonics gated",
      { .engine = hardDigital, .wave = 2, .character = 0.9f, .p1 = 0.8f, .p2 = 0.6f },
      {},
      0.2f,
      0,
      [] (OscillatorUnit& u) { u.setFrequency (16000.0); } },
    { "Hard Digital pulse, pitch moving in and out of the bend's reach every block",
      { .engine = hardDigital, .wave = 1, .character = 0.5f, .p1 = 0.3f, .p2 = 0.7f },
      [] (OscillatorUnit& u, int block) { u.setFrequency (500.0 * std::pow (1.5, block % 8)); },
      0.4f,
      0 },
    { "Electric with its formant", { .engine = electric, .wave = 3, .p1 = 0.6f, .p2 = 0.4f }, {}, 0.2f, 0 },
    // The finishing's edges: Vintage's saturator at its least drive with no
    // darkening (Character 0) and at its most; Electric's band weight at 0
    // (the formant off) and at its widest.
    { "Vintage without Character, pulse and sub layers full",
      { .engine = vintage, .wave = 1, .character = 0.0f, .p1 = 1.0f, .p2 = 1.0f },
      {},
      0.6f,
      0 },
    { "Vintage at full Character, sine, pitch moving every block",
      { .engine = vintage, .wave = 3, .character = 1.0f, .p2 = 0.5f },
      [] (OscillatorUnit& u, int block) { u.setFrequency (61.0 * std::pow (1.41, block % 10)); },
      0.9f,
      0 },
    { "Electric with the formant off", { .engine = electric, .p1 = 0.0f, .p2 = 0.9f }, {}, 0.5f, 0 },
    { "Electric at its widest formant, pulse",
      { .engine = electric, .wave = 1, .character = 0.9f, .p1 = 1.0f },
      {},
      0.3f,
      0 },
    { "Poly Circuit regenerating", { .engine = polyCircuit, .wave = 2, .p1 = 0.3f, .p2 = 0.8f }, {}, 0.5f, 0 },
    { "Poly Circuit with the plain return alone, bright saw",
      { .engine = polyCircuit, .character = 1.0f, .p1 = 0.7f, .p2 = 0.1f },
      {},
      0.3f,
      0 },
    { "Voltage held", { .engine = voltage, .character = 0.5f }, {}, 0.4f, 0 },
    { "Voltage driven with its contour", { .engine = voltage, .wave = 1, .p1 = 0.6f, .p2 = 0.7f }, {}, 0.8f, 0 },
    { "Voltage sine", { .engine = voltage, .wave = 3, .character = 0.2f }, {}, 0.9f, 0 },
    { "Voltage, second profile alone in the top register, last pulse position",
      { .engine = voltage, .wave = 1, .character = 1.0f },
      [] (OscillatorUnit& u, int) { u.setFrequency (700.0); },
      1.0f,
      0 },
    { "Voltage, first profile alone below the lowest register",
      { .engine = voltage, .wave = 2, .character = 0.0f },
      [] (OscillatorUnit& u, int) { u.setFrequency (50.0); },
      0.55f,
      0 },
    { "Voltage, pitch moving across registers and bands every block",
      { .engine = voltage, .character = 0.7f, .p2 = 0.3f },
      [] (OscillatorUnit& u, int block) { u.setFrequency (40.0 * std::pow (1.37, block % 13)); },
      0.25f,
      0 },
    { "FM operators", { .engine = fmOperators, .character = 0.6f }, {}, 0.3f, 0 },
    { "FM operators, four carriers, pure sines",
      { .engine = fmOperators },
      [] (OscillatorUnit& u, int) { u.applyModelSettings (u.settings, fmBankOf (5, 0.35f, 0.0f)); },
      0.0f,
      0 },
    { "FM operators, a chain whose index moves every third block",
      { .engine = fmOperators, .character = 0.1f },
      [] (OscillatorUnit& u, int block)
      { u.applyModelSettings (u.settings, fmBankOf (0, 0.2f + 0.1f * static_cast<float> (block / 3 % 4), 0.0f)); },
      0.6f,
      0 },
    { "FM operators, a ratio change every fifth block, warp input ignored",
      { .engine = fmOperators, .character = 0.8f },
      [] (OscillatorUnit& u, int block)
      {
          auto bank = fmBankOf (3, 0.6f, 0.0f);
          // Blocks 0 to 4 use 2.0, 5 to 9 use 3.5, and so on, so the ratio jumps at each fifth
          // block and holds in between.
          bank.operators[1].ratio = block % 10 < 5 ? 2.0f : 3.5f;
          u.applyModelSettings (u.settings, bank);
      },
      0.2f,
      3 },
    { "FM operators inside a long decay, through its end into the sustain, then released",
      { .engine = fmOperators, .character = 0.2f },
      [] (OscillatorUnit& u, int block)
      {
          // In the comparison with single samples, 24 blocks are three rounds of 1,053 samples, so
          // the release comes 35,927 samples after the settling began. By then the decays of the
          // first two operators (33,600 and 34,848 samples) have ended, while the other two
          // (36,096 and 37,344) are still running.
          if (block == 24)
              u.releaseNote();
      },
      0.3f,
      0,
      [] (OscillatorUnit& u)
      {
          // Set before the settling, so that the decays run through it and end in the passage.
          auto bank = fmBankOf (1, 0.5f, 0.0f);
          // 0.35 s to 0.39 s of decay: 33,600 to 37,440 samples at 96 kHz, ending
          // inside the passage after the 32,768 settling samples.
          for (size_t i = 0; i < bank.operators.size(); ++i)
              bank.operators[i].decay = 0.35f + 0.013f * static_cast<float> (i);
          u.applyModelSettings (u.settings, bank);
      } },
    { "FM operators settled, then operator 4's feedback coming on",
      { .engine = fmOperators, .character = 0.3f },
      [] (OscillatorUnit& u, int block)
      {
          // Settled blocks run without feedback; from block 20 the feedback's
          // smoothing reads the last outputs the settled runs left.
          u.applyModelSettings (u.settings, fmBankOf (0, 0.5f, block < 20 ? 0.0f : 0.6f));
      },
      0.3f,
      0 },
    { "FM operators with feedback, sample by sample",
      { .engine = fmOperators },
      [] (OscillatorUnit& u, int) { u.applyModelSettings (u.settings, fmBankOf (4, 0.5f, 0.4f)); },
      0.4f,
      0 },
    { "Reed with subs and pulse", { .engine = 7, .p1 = 0.6f, .p2 = 0.7f, .p3 = 0.4f }, {}, 0.4f, 0 },
    { "Ember sliding, accented", { .engine = 8, .p1 = 0.3f, .p2 = 0.8f, .p3 = 0.5f }, {}, 0.5f, 0 },
    { "Crosswind synced with ring", { .engine = 9, .wave = 1, .p1 = 0.8f, .p2 = 0.5f, .p3 = 0.7f }, {}, 0.3f, 0 },
    { "Foundry three oscillators", { .engine = 10, .wave = 2, .p1 = 0.3f, .p2 = 0.6f, .p3 = 0.5f }, {}, 0.6f, 0 },
    { "Prism on its bank", { .engine = 11, .character = 0.8f, .p1 = 0.5f, .p2 = 0.5f, .p3 = 0.5f }, {}, 0.4f, 0 },
    { "Lumen in motion, warped", { .engine = 12, .wave = 1, .p1 = 0.5f, .p2 = 0.5f, .p3 = 1.0f }, {}, 0.5f, 3 },
    // The engines that step state of their own take every sample through the
    // frame; these passages keep it from settling: drift (past 3, where the
    // curve adds its second pair of sines), a moving Shape and pitch, a
    // gliding slide, a declick after an engine change, a phase offset.
    { "Reed triangle drifting under a moving Shape, the two-octave subs",
      { .engine = 7, .wave = 2, .character = 0.7f, .p1 = 0.8f, .p2 = 0.6f, .drift = 7.0f, .p3 = 0.3f },
      {},
      0.3f,
      0,
      {},
      [] (int block) { return block % 6 < 3 ? 0.9f : 0.2f; } },
    { "Ember gliding between legato notes, drifting",
      { .engine = 8, .wave = 3, .p1 = 0.6f, .p2 = 0.9f, .drift = 2.0f, .p3 = 0.4f },
      [] (OscillatorUnit& u, int block)
      {
          // Acts at blocks 2, 7, 12 and so on, leaving the blocks between to glide.
          if (block % 5 != 2)
              return;
          u.setNoteAndVelocity (0.8f, true, 60 + block % 7);
          // The two periods, 5 and 7, differ, so successive notes get new pitches: block 2 asks
          // for 180 * 1.19^2 = 255 Hz, block 7 for 180 Hz, block 12 for 430 Hz.
          u.setFrequency (180.0 * std::pow (1.19, block % 7));
          // Started with false, where the restarting notes pass true: this is the legato start.
          u.startNote (false);
          applyUnitModOffsets (u);
      },
      0.6f,
      0 },
    { "Crosswind sine after an engine change, its declick fading, read at a phase offset",
      { .engine = vintage, .wave = 3, .p1 = 0.7f, .p2 = 0.4f, .drift = 4.0f, .p3 = 1.0f },
      [] (OscillatorUnit& u, int block) { changeEngineAt (u, block, 1, 9); },
      0.5f,
      0,
      {},
      {},
      0.3 },
    { "Foundry pulse, pitch moving past its upper oscillators' fade every block",
      { .engine = 10, .wave = 1, .character = 0.9f, .p1 = 1.0f, .p2 = 0.9f, .p3 = 0.2f },
      [] (OscillatorUnit& u, int block) { u.setFrequency (900.0 * std::pow (1.41, block % 9)); },
      0.4f,
      0 },
    { "Prism dark on its bank, drifting, warped, read at a phase offset below 0",
      { .engine = 11, .wave = 2, .character = 0.1f, .p1 = 0.9f, .p2 = 0.7f, .drift = 9.0f, .p3 = 0.7f },
      {},
      0.7f,
      3,
      {},
      [] (int block) { return 0.2f + 0.03f * static_cast<float> (block); },
      -0.4 },
    { "Lumen saw in motion, drifting",
      { .engine = 12, .character = 0.8f, .p1 = 1.0f, .p2 = 0.3f, .drift = 5.0f, .p3 = 0.6f },
      {},
      0.2f,
      0 },
    // Reed and Lumen render a block's samples four at a time from staged
    // values: these passages move what the four read lane by lane (a sub
    // range crossing 1, a layer's weight reaching 0, the Wave and the pitch
    // past every harmonic gate between blocks).
    { "Reed pulse, its sub blending into the narrow two-octave pulse, drifting",
      { .engine = 7, .wave = 1, .character = 0.6f, .p1 = 0.9f, .p2 = 0.8f, .drift = 5.0f, .p3 = 0.5f },
      {},
      0.6f,
      0 },
    { "Reed, sub range, sub level and pulse blend moving between blocks",
      { .engine = 7, .character = 0.4f, .p1 = 0.5f, .p2 = 0.25f, .p3 = 0.5f },
      [] (OscillatorUnit& u, int block)
      {
          auto s = u.settings;
          // The three controls change with periods of 5, 6 and 4 blocks. Their common multiple is
          // 60, more than the 40 blocks of the comparison, so the three counters never meet in the
          // same combination twice. Each control also reaches 0, where its layer drops out.
          s.head.modelControlA = block % 5 == 3 ? 0.0f : 0.6f;
          s.head.modelControlB = std::array{ 0.0f, 0.25f, 0.75f, 0.5f, 1.0f, 0.6f }[static_cast<size_t> (block % 6)];
          s.head.modelControlC = block % 4 == 1 ? 0.0f : 0.45f;
          u.applyModelSettings (s, {});
      },
      0.4f,
      0 },
    { "Reed and Lumen, Wave and pitch changing between blocks, past every harmonic gate",
      { .engine = 7, .character = 0.9f, .p1 = 0.7f, .p2 = 0.9f, .drift = 1.0f, .p3 = 0.6f },
      [] (OscillatorUnit& u, int block)
      {
          auto s = u.settings;
          s.head.baseWave = block % 4;
          // Four blocks of engine 7, then four of 12, while the Wave runs through all four values,
          // so both engines play each Wave.
          s.head.engineId = block % 8 < 4 ? 7 : 12;
          u.applyModelSettings (s, {});
          // Climbs from 1500 Hz to about 29 kHz at block 8, still below half of the 96 kHz rate,
          // then drops back.
          u.setFrequency (1500.0 * std::pow (1.45, block % 9));
      },
      0.5f,
      0 },
    { "Lumen pulse, motion, sub and pulse blend moving between blocks",
      { .engine = 12, .wave = 1, .character = 0.7f, .p1 = 0.5f, .p2 = 0.5f, .p3 = 0.5f },
      [] (OscillatorUnit& u, int block)
      {
          auto s = u.settings;
          // Periods of 3, 5 and 4 blocks, with a zero in each, so the layers switch off one by one
          // and at times together. Block 8, for example, has both the first and the third control
          // at 0.
          s.head.modelControlA = block % 3 == 2 ? 0.0f : 0.8f;
          s.head.modelControlB = block % 5 == 1 ? 0.0f : 0.4f;
          s.head.modelControlC = block % 4 == 0 ? 0.0f : 0.9f;
          u.applyModelSettings (s, {});
      },
      0.3f,
      0,
      {},
      [] (int block) { return block % 6 < 3 ? 0.8f : 0.1f; } },
    { "Crosswind synced, ring and sync moving between blocks, read at a phase offset",
      { .engine = 9, .wave = 1, .character = 0.6f, .p1 = 0.85f, .p2 = 0.5f, .p3 = 0.8f },
      [] (OscillatorUnit& u, int block)
      {
          auto s = u.settings;
          // The ring is off at each third block, while the next control changes after every two,
          // so the ring comes and goes at both of its values.
          s.head.modelControlB = block % 3 == 0 ? 0.0f : 0.7f;
          s.head.modelControlC = block % 4 < 2 ? 1.0f : 0.3f;
          u.applyModelSettings (s, {});
      },
      0.4f,
      0,
      {},
      {},
      0.45 },
    { "Crosswind sine, pitch climbing past the second oscillator's fade, drifting",
      { .engine = 9, .wave = 3, .character = 0.5f, .p1 = 1.0f, .p2 = 0.8f, .drift = 4.0f, .p3 = 1.0f },
      [] (OscillatorUnit& u, int block) { u.setFrequency (1200.0 * std::pow (1.37, block % 8)); },
      0.7f,
      0 },
    { "Foundry, tunes and layer balance moving between blocks, drifting",
      { .engine = 10, .wave = 3, .character = 0.7f, .p1 = 0.4f, .p2 = 0.8f, .drift = 3.5f, .p3 = 0.5f },
      [] (OscillatorUnit& u, int block)
      {
          auto s = u.settings;
          // Climbs in tenths from 0 to 0.9 and falls back to 0, giving nine small steps and one
          // large one.
          s.head.modelControlA = 0.1f * static_cast<float> (block % 10);
          s.head.modelControlC = block % 3 == 0 ? 1.0f : 0.2f;
          u.applyModelSettings (s, {});
      },
      0.9f,
      0 },
    { "Ember pulse, notes restarting, each accent decaying away through the runs",
      { .engine = 8, .wave = 1, .character = 0.8f, .p1 = 0.05f, .p2 = 1.0f, .p3 = 0.6f },
      [] (OscillatorUnit& u, int block)
      {
          // Acts at blocks 3, 10, 17 and so on; the runs between carry the accent's decay.
          if (block % 7 != 3)
              return;
          // The velocity moves between 0.5 and 0.78, so the accents start from different heights:
          // 0.71 at block 3, 0.5 at block 10.
          u.setNoteAndVelocity (0.5f + 0.07f * static_cast<float> (block % 5), false, 48 + block % 12);
          u.startNote (true);
          applyUnitModOffsets (u);
      },
      0.3f,
      0 },
    // Without drift or a moving Shape the frame would hold, but the slide
    // moves the increment every sample.
    { "Ember gliding between legato notes, held still otherwise",
      { .engine = 8, .wave = 2, .character = 0.5f, .p1 = 0.7f, .p2 = 0.6f, .p3 = 0.7f },
      [] (OscillatorUnit& u, int block)
      {
          // Acts at blocks 1, 7, 13 and so on. The target pitch follows a period of 5, so one note
          // and the next never ask for the same frequency.
          if (block % 6 != 1)
              return;
          u.setNoteAndVelocity (0.9f, true, 50 + block % 5);
          u.setFrequency (150.0 * std::pow (1.23, block % 5));
          u.startNote (false);
          applyUnitModOffsets (u);
      },
      0.4f,
      0 },
    { "Ember saw, pitch climbing past its edge's gate and its bend's step limit",
      { .engine = 8, .character = 1.0f, .p1 = 0.5f, .p2 = 0.8f, .p3 = 0.2f },
      [] (OscillatorUnit& u, int block) { u.setFrequency (2500.0 * std::pow (1.5, block % 8)); },
      0.5f,
      0 },
    { "Prism, table blend and cross mod moving between blocks under a moving Shape",
      { .engine = 11, .wave = 1, .character = 0.6f, .p1 = 0.7f, .p2 = 0.6f, .p3 = 0.4f },
      [] (OscillatorUnit& u, int block)
      {
          auto s = u.settings;
          // One control switches off at each fourth block while the other cycles through 0, 0.4
          // and 1, so both meet at 0 as well as apart.
          s.head.modelControlB = block % 4 == 2 ? 0.0f : 0.8f;
          s.head.modelControlC = std::array{ 0.0f, 0.4f, 1.0f }[static_cast<size_t> (block % 3)];
          u.applyModelSettings (s, {});
      },
      0.5f,
      0,
      {},
      [] (int block) { return 0.5f + 0.45f * std::sin (0.6f * static_cast<float> (block)); } },
    { "Prism bright, pitch climbing past its bend's reach and every band level",
      { .engine = 11, .wave = 3, .character = 0.9f, .p1 = 1.0f, .p2 = 0.9f, .drift = 2.0f, .p3 = 0.7f },
      [] (OscillatorUnit& u, int block) { u.setFrequency (200.0 * std::pow (1.6, block % 10)); },
      0.3f,
      0 },
    { "Lumen triangle after an engine change, its declick fading",
      { .engine = vintage, .wave = 2, .character = 0.5f, .p1 = 0.6f, .p2 = 0.6f, .p3 = 0.7f },
      [] (OscillatorUnit& u, int block) { changeEngineAt (u, block, 1, 12); },
      0.5f,
      0 },
    { "Overtone live bank, ringing, even harmonics damped",
      { .engine = 13, .wave = 1, .p1 = 0.3f, .p2 = 0.2f, .p3 = 0.3f },
      {},
      0.5f,
      0 },
    { "Overtone live bank, windowed and warped", { .engine = 13, .wave = 2, .p2 = 0.5f }, {}, 0.3f, 3 },
    // Its partials' runs with a step a sample and an offset (and a tail past the last four).
    { "Overtone live bank drifting, read at a phase offset",
      { .engine = 13, .p1 = 0.4f, .p2 = 0.1f, .drift = 6.0f },
      {},
      0.2f,
      0,
      {},
      {},
      0.3 },
    // The Shape input steps after the settling, so its smoothing moves
    // through the passage (thousands of samples after each step) while the
    // rest of the frame holds.
    { "Vintage saw, the Shape rising and falling",
      { .engine = vintage, .p1 = 0.5f, .p2 = 0.3f },
      {},
      0.4f,
      0,
      {},
      [] (int block) { return block < 20 ? 0.95f : 0.05f; } },
    { "Vintage pulse under a moving Shape, the width a sample each",
      { .engine = vintage, .wave = 1, .character = 0.6f, .p1 = 0.2f },
      {},
      0.1f,
      0,
      {},
      [] (int block) { return 0.1f + 0.02f * static_cast<float> (block); } },
    { "Electric triangle under a moving Shape",
      { .engine = electric, .wave = 2, .p1 = 0.6f, .p2 = 0.4f },
      {},
      0.8f,
      0,
      {},
      [] (int) { return 0.0f; } },
    { "Electric sine under a moving Shape, warped",
      { .engine = electric, .wave = 3, .p2 = 0.7f },
      {},
      0.2f,
      3,
      {},
      [] (int) { return 1.0f; } },
    { "Poly Circuit pulse pair under a moving Shape",
      { .engine = polyCircuit, .wave = 1, .p1 = 0.5f, .p2 = 0.6f },
      {},
      0.3f,
      0,
      {},
      [] (int block) { return block % 10 < 5 ? 0.9f : 0.6f; } },
    { "Hard Digital bending under a moving Shape",
      { .engine = hardDigital, .p1 = 0.4f, .p2 = 0.5f },
      {},
      0.2f,
      0,
      {},
      [] (int) { return 0.85f; } },
    // High enough that each sample's bend moves its reference and its fade
    // (2.6 kHz at 96 kHz), and past the bend's reach (3.8 kHz).
    { "Hard Digital pulse bending high under a moving Shape, a fade a sample",
      { .engine = hardDigital, .wave = 1, .character = 0.7f, .p1 = 0.6f, .p2 = 0.5f },
      {},
      0.1f,
      0,
      [] (OscillatorUnit& u) { u.setFrequency (2600.0); },
      [] (int block) { return block % 6 < 3 ? 1.0f : 0.3f; } },
    { "Hard Digital triangle bending high under a moving Shape",
      { .engine = hardDigital, .wave = 2, .p1 = 0.3f, .p2 = 0.9f },
      {},
      0.9f,
      0,
      [] (OscillatorUnit& u) { u.setFrequency (2600.0); },
      [] (int block) { return 0.5f + 0.45f * std::sin (0.7f * static_cast<float> (block)); } },
    { "Hard Digital saw past the bend's reach under a moving Shape",
      { .engine = hardDigital, .character = 0.5f, .p1 = 0.5f },
      {},
      0.0f,
      0,
      [] (OscillatorUnit& u) { u.setFrequency (3800.0); },
      [] (int) { return 1.0f; } },
    { "Vintage under a moving Shape, engine changes declick",
      { .engine = vintage, .p1 = 0.5f },
      [] (OscillatorUnit& u, int block)
      {
          // Swaps the two engines at blocks 4, 12, 20 and so on. Eight blocks of the comparison
          // are 1,053 samples, about 11 ms at 96 kHz: less than the declick's 15 ms, so a swap
          // arrives while the last offset is still fading.
          if (block % 8 != 4)
              return;
          auto s = u.settings;
          s.head.engineId = s.head.engineId == vintage ? polyCircuit : vintage;
          u.applyModelSettings (s, {});
      },
      0.5f,
      0,
      {},
      [] (int block) { return 0.5f + 0.4f * std::sin (0.3f * static_cast<float> (block)); } },
    // An engine change at block 1 starts a declick whose offset fades
    // through the rest of the passage (about 0.2 s) while the frame holds.
    { "Hard Digital after an engine change, its declick fading",
      { .engine = electric, .wave = 1, .p1 = 0.4f, .p2 = 0.5f },
      [] (OscillatorUnit& u, int block) { changeEngineAt (u, block, 1, hardDigital); },
      0.6f,
      0 },
    { "Voltage after an engine change, its declick fading",
      { .engine = vintage, .character = 0.6f, .p1 = 0.3f },
      [] (OscillatorUnit& u, int block) { changeEngineAt (u, block, 1, voltage); },
      0.4f,
      0 },
    { "FM operators after an engine change, their declick fading",
      { .engine = electric, .character = 0.6f },
      [] (OscillatorUnit& u, int block) { changeEngineAt (u, block, 1, fmOperators); },
      0.3f,
      0 },
    { "Poly Circuit after an engine change, its declick fading under a moving Shape",
      { .engine = vintage, .p1 = 0.5f, .p2 = 0.6f },
      [] (OscillatorUnit& u, int block) { changeEngineAt (u, block, 1, polyCircuit); },
      0.2f,
      0,
      {},
      [] (int) { return 0.7f; } },
    { "drifting", { .engine = vintage, .drift = 7.0f }, {}, 0.3f, 0 },
    // A new pitch leaves the frame settled but asks a new finishing filter
    // of the first design due in the block, wherever in the block it falls.
    { "Vintage, pitch moving every block",
      { .engine = vintage, .character = 0.8f, .p1 = 0.4f },
      [] (OscillatorUnit& u, int block) { u.setFrequency (110.0 * std::pow (1.23, block % 9)); },
      0.5f,
      0 },
    { "Poly Circuit regenerating, pitch moving every block",
      { .engine = polyCircuit, .wave = 1, .p1 = 0.6f, .p2 = 0.7f },
      [] (OscillatorUnit& u, int block) { u.setFrequency (90.0 * std::pow (1.31, block % 7)); },
      0.4f,
      0 },
    { "Electric, pitch moving every block",
      { .engine = electric, .p1 = 0.7f },
      [] (OscillatorUnit& u, int block) { u.setFrequency (300.0 / std::pow (1.17, block % 11)); },
      0.6f,
      0 },
    // A phase offset moves every phase the samples read off the engine
    // phase, and an offset below 0 or past 1 wraps back into the cycle.
    { "Electric read at a phase offset", { .engine = electric, .wave = 1, .p1 = 0.4f }, {}, 0.3f, 0, {}, {}, 0.3 },
    { "Vintage read at a phase offset below 0", { .engine = vintage, .p1 = 0.5f }, {}, 0.6f, 0, {}, {}, -0.7 },
    { "Hard Digital read at a phase offset past 1, Shape moving",
      { .engine = hardDigital, .wave = 2, .p2 = 0.5f },
      {},
      0.4f,
      0,
      {},
      [] (int block) { return block % 4 < 2 ? 0.9f : 0.2f; },
      1.25 },
    { "warped", { .engine = electric }, {}, 0.3f, 3 },
    { "controls move between blocks",
      { .engine = polyCircuit, .p1 = 0.3f },
      [] (OscillatorUnit& u, int block)
      {
          auto s = u.settings;
          s.head.modelControlA = 0.1f * static_cast<float> (block % 7);
          s.head.characterSetting = 0.2f + 0.05f * static_cast<float> (block % 5);
          u.applyModelSettings (s, {});
          // Written straight into the unit, beside the settings, and followed by
          // applyUnitModOffsets as after a note start.
          u.characterModulation = 0.01f * static_cast<float> (block % 3);
          applyUnitModOffsets (u);
      },
      0.6f,
      0 },
    { "engine and Wave change between blocks",
      { .engine = vintage },
      [] (OscillatorUnit& u, int block)
      {
          auto s = u.settings;
          // Five engines against four Waves: as 5 and 4 share no factor, 20 blocks go through all
          // 20 pairs, and the 40 blocks of the comparison do so twice.
          s.head.engineId =
              std::array{ vintage, hardDigital, electric, polyCircuit, voltage }[static_cast<size_t> (block % 5)];
          s.head.baseWave = block % 4;
          u.applyModelSettings (s, {});
      },
      0.5f,
      0 },
};

// Carries a row of blockCases to the tests written with TEST_P. The plain TESTs further down share
// the name only; they take no parameter and don't use this class.
class ModelBlocks : public testing::TestWithParam<BlockCase>
{
};

// Plays one passage on three units: through renderBlock, through renderModelBlockBaseline and
// sample by sample. The last is the reference. After each block the state is compared as well as
// the sound, since a wrong state may not be heard until a later block.
TEST_P (ModelBlocks, RenderWhatTheSamplesRenderOneByOne)
{
    const auto& c = GetParam();
    auto blockUnit = playingUnit (c.setup, 96000.0, 233.0);
    auto baselineUnit = playingUnit (c.setup, 96000.0, 233.0);
    auto sampleUnit = playingUnit (c.setup, 96000.0, 233.0);
    // Both hold the largest entry of sizes below; a longer block needs longer buffers.
    std::vector<float> block (256), baseline (256);

    // Long enough for the Shape and controls to settle to the bit, so that
    // the passage below runs the settled block path (about 12,000 samples
    // from 0 to a Shape of 0.4 at this rate).
    constexpr int settlingSamples = 32768;
    if (c.before)
        for (auto* unit : { blockUnit.get(), baselineUnit.get(), sampleUnit.get() })
            c.before (*unit);
    // All three units settle by single samples, so they enter the passage in the same state and a
    // difference can only come from the block paths.
    for (int i = 0; i < settlingSamples; ++i)
        for (auto* unit : { blockUnit.get(), baselineUnit.get(), sampleUnit.get() })
            unit->renderSample (c.shape, c.phaseOffset, c.warp, 0.4f, 0.0f, 0, 0.0f, false);

    // Mixes a single sample, lengths that are no multiple of four, and long runs. One round is
    // 1,053 samples, so the 40 blocks below are five rounds, 5,265 samples or about 55 ms.
    constexpr std::array sizes{ 256, 1, 3, 64, 200, 17, 256, 256 };
    for (int b = 0; b < 40; ++b)
    {
        // Changes all three units before any of them renders the block.
        if (c.between)
            for (auto* unit : { blockUnit.get(), baselineUnit.get(), sampleUnit.get() })
                c.between (*unit, b);
        const int n = sizes[static_cast<size_t> (b) % sizes.size()];
        // An unset std::function tests false, so the passage then keeps the Shape it settled at.
        const float shape = c.shapeOfBlock ? c.shapeOfBlock (b) : c.shape;
        blockUnit->renderBlock (block.data(), n, shape, c.phaseOffset, c.warp, 0.4f, 0, 0.0f);
        baselineUnit->renderModelBlockBaseline (baseline.data(), n, shape, c.phaseOffset, c.warp, 0.4f);
        for (int i = 0; i < n; ++i)
        {
            // The reference advances inside this loop, one call for each sample of the block, so
            // it must stay here even if the comparison changes. An assertion leaves the test at
            // the first mismatch, before the units can drift further apart.
            const auto sample = std::bit_cast<uint32_t> (
                sampleUnit->renderSample (shape, c.phaseOffset, c.warp, 0.4f, 0.0f, 0, 0.0f, false));
            ASSERT_EQ (std::bit_cast<uint32_t> (block[static_cast<size_t> (i)]), sample)
                << c.label << ": block " << b << " sample " << i;
            ASSERT_EQ (std::bit_cast<uint32_t> (baseline[static_cast<size_t> (i)]), sample)
                << c.label << ": baseline form, block " << b << " sample " << i;
        }
        // Compared as values, unlike the samples: the phases must agree exactly, with no
        // tolerance, or later blocks would slowly part.
        ASSERT_EQ (baselineUnit->phase, sampleUnit->phase) << c.label;
        ASSERT_EQ (blockUnit->phase, sampleUnit->phase) << c.label;
        ASSERT_EQ (blockUnit->driftPhases, sampleUnit->driftPhases) << c.label;
        ASSERT_EQ (blockUnit->lastOutput, sampleUnit->lastOutput) << c.label;
        ASSERT_EQ (blockUnit->finish.countdown, sampleUnit->finish.countdown) << c.label;
        ASSERT_EQ (blockUnit->cycleWrapped, sampleUnit->cycleWrapped) << c.label;
        for (const auto* unit : { blockUnit.get(), baselineUnit.get() })
        {
            // The architecture engines' own phases and the saturator's memory.
            ASSERT_EQ (unit->subPhase, sampleUnit->subPhase) << c.label << ": block " << b;
            ASSERT_EQ (unit->offsetPhase, sampleUnit->offsetPhase) << c.label << ": block " << b;
            ASSERT_EQ (unit->offsetPhase2, sampleUnit->offsetPhase2) << c.label << ": block " << b;
            const auto& memory = unit->finish.saturator;
            const auto& expected = sampleUnit->finish.saturator;
            // Bit patterns tell 0.0 from -0.0 and show the last digit of a difference. The integer
            // type must have the size of the field, or bit_cast will not compile.
            ASSERT_EQ (std::bit_cast<uint64_t> (memory.drive), std::bit_cast<uint64_t> (expected.drive))
                << c.label << ": block " << b;
            ASSERT_EQ (std::bit_cast<uint64_t> (memory.root), std::bit_cast<uint64_t> (expected.root))
                << c.label << ": block " << b;
            ASSERT_EQ (memory.primed, expected.primed) << c.label << ": block " << b;
            // Their refresh countdown, accent and slide.
            ASSERT_EQ (unit->architecture.countdown, sampleUnit->architecture.countdown) << c.label << ": block " << b;
            ASSERT_EQ (std::bit_cast<uint32_t> (unit->velocitySquared),
                       std::bit_cast<uint32_t> (sampleUnit->velocitySquared))
                << c.label << ": block " << b;
            ASSERT_EQ (unit->slideFrequency, sampleUnit->slideFrequency) << c.label << ": block " << b;
            ASSERT_EQ (std::bit_cast<uint64_t> (unit->architecture.lowpass),
                       std::bit_cast<uint64_t> (sampleUnit->architecture.lowpass))
                << c.label << ": block " << b;
            // The finishing filter's states (Foundry's mixer low-pass ticks them).
            ASSERT_EQ (std::bit_cast<uint32_t> (unit->finish.c1), std::bit_cast<uint32_t> (sampleUnit->finish.c1))
                << c.label << ": block " << b;
            ASSERT_EQ (std::bit_cast<uint32_t> (unit->finish.c2), std::bit_cast<uint32_t> (sampleUnit->finish.c2))
                << c.label << ": block " << b;
        }
        for (const auto* unit : { blockUnit.get(), baselineUnit.get() })
        {
            // The FM operators' state: the outputs operator 4's feedback reads, phases, DC memory.
            using Bits = std::array<uint32_t, 4>;
            ASSERT_EQ (std::bit_cast<Bits> (unit->fmBank.outputs), std::bit_cast<Bits> (sampleUnit->fmBank.outputs))
                << c.label << ": block " << b;
            ASSERT_EQ (unit->fmBank.phases, sampleUnit->fmBank.phases) << c.label << ": block " << b;
            ASSERT_EQ (std::bit_cast<uint64_t> (unit->fmBank.dcState),
                       std::bit_cast<uint64_t> (sampleUnit->fmBank.dcState))
                << c.label << ": block " << b;
        }
        // The smoothed Shape decides when a run counts as settled, so an error in its last bit
        // could send the units down different paths later on.
        ASSERT_EQ (std::bit_cast<uint32_t> (blockUnit->smoothedShape),
                   std::bit_cast<uint32_t> (sampleUnit->smoothedShape))
            << c.label;
        ASSERT_EQ (std::bit_cast<uint32_t> (baselineUnit->smoothedShape),
                   std::bit_cast<uint32_t> (sampleUnit->smoothedShape))
            << c.label;
    }
}

// Covers both block forms on one unit. Allocations while building and settling are allowed; the
// counter starts after them.
TEST_P (ModelBlocks, AllocateNothingOnceSettled)
{
    const auto& c = GetParam();
    auto unit = playingUnit (c.setup, 96000.0, 233.0);
    if (c.before)
        c.before (*unit);
    // Allocated before the counter exists, so it isn't counted.
    std::vector<float> block (256);
    for (int b = 0; b < 128; ++b) // 32,768 samples: as settled as the passage above
        unit->renderBlock (block.data(), 256, c.shape, 0.0, c.warp, 0.4f, 0, 0.0f);

    velmor::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 16; ++b)
    {
        // Runs under the counter too: changing settings, pitch or notes between blocks must not
        // allocate either.
        if (c.between)
            c.between (*unit, b);
        const float shape = c.shapeOfBlock ? c.shapeOfBlock (b) : c.shape;
        unit->renderBlock (block.data(), 256, shape, 0.0, c.warp, 0.4f, 0, 0.0f);
        // Goes on from where renderBlock left the same unit and overwrites its buffer. Only the
        // allocations matter here, not the samples.
        unit->renderModelBlockBaseline (block.data(), 200, shape, 0.0, c.warp, 0.4f);
    }
    EXPECT_EQ (counter.allocations(), 0u) << c.label;
}

// Runs both parameterised tests once for each row of blockCases.
INSTANTIATE_TEST_SUITE_P (Passages, ModelBlocks, testing::ValuesIn (blockCases));

// A settled run finishes its first sample in the loop only while the
// saturator's memory is primed; an unprimed memory (cleared here between
// blocks, the filter and its countdown left as they are) must be primed by
// that sample as the one-by-one finishing primes it.
TEST (ModelBlocks, ARunWithAnUnprimedSaturatorPrimesItAsTheSamplesDo)
{
    for (const int engine : { vintage, polyCircuit, 7, 8, 9, 10, 12 })
    {
        // The third control is used from engine 7 up and left at 0 for the others.
        const EngineSetup setup{ .engine = engine, .p1 = 0.3f, .p2 = 0.5f, .p3 = engine >= 7 ? 0.4f : 0.0f };
        auto blockUnit = playingUnit (setup, 96000.0, 233.0);
        auto sampleUnit = playingUnit (setup, 96000.0, 233.0);
        constexpr float shape = 0.4f;
        for (int i = 0; i < 32768; ++i)
            for (auto* unit : { blockUnit.get(), sampleUnit.get() })
                unit->renderSample (shape, 0.0, 0, 0.4f, 0.0f, 0, 0.0f, false);

        std::vector<float> block (256);
        for (int b = 0; b < 12; ++b)
        {
            // Cleared on both units before each block, so the block path meets an unprimed memory
            // at the first sample of each run and not just once.
            for (auto* unit : { blockUnit.get(), sampleUnit.get() })
                unit->finish.saturator.primed = false;
            // Lengths from 37 to 246 in steps of 19, within the buffer's 256.
            const int n = 37 + 19 * b;
            blockUnit->renderBlock (block.data(), n, shape, 0.0, 0, 0.4f, 0, 0.0f);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (
                    std::bit_cast<uint32_t> (block[static_cast<size_t> (i)]),
                    std::bit_cast<uint32_t> (sampleUnit->renderSample (shape, 0.0, 0, 0.4f, 0.0f, 0, 0.0f, false)))
                    << "engine " << engine << ", block " << b << " sample " << i;
        }
    }
}

TEST (ModelBlocks, RenderingAndEngineChangesAllocateNothing)
{
    auto unit = playingUnit ({ .engine = vintage, .p1 = 0.4f }, 96000.0, 440.0);
    std::vector<float> block (256);
    // Renders a little before counting starts, so that work done on the first samples is left out.
    renderMany (*unit, 16);

    velmor::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 32; ++b)
    {
        auto s = unit->settings;
        // Six model engines and 0. The 32 blocks go round the seven ids more than four times, so
        // each one is entered repeatedly, also from 0.
        s.head.engineId = std::array{
            vintage, hardDigital, electric, polyCircuit, voltage, fmOperators, 0
        }[static_cast<size_t> (b % 7)];
        unit->applyModelSettings (s, {});
        unit->renderBlock (block.data(), 256, 0.5f, 0.0, 0, 0.0f, 0, 0.0f);
        // Single samples directly after the block, so both render paths run soon after a change.
        // At 320 samples an engine, 3.3 ms, the declick is still fading when the next change
        // comes.
        for (int i = 0; i < 64; ++i)
            block[static_cast<size_t> (i)] = renderOne (*unit, 0.5f);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

//==============================================================================
// Spectra

/** The spectrum of 2^16 samples of a unit after it settled. */
struct Spectrum : velmor::test::UnitSpectrum
{
    // Renders through renderOne, so the spectra show the single-sample path without warp. The
    // callback holds a reference to the unit, which must outlive the rendering, and the unit has
    // moved on afterwards.
    Spectrum (OscillatorUnit& unit, double sampleRate, float shape)
        : UnitSpectrum ([&unit, shape] { return renderOne (unit, shape); }, sampleRate)
    {
    }
};

// Amplitude ratio to decibels: 10 gives 20 and 0.001 gives -60. The floor turns a ratio of 0 into
// -600 dB, where the logarithm would give minus infinity.
double db (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-30));
}

struct SpectrumCase
{
    const char* label;
    EngineSetup setup;
    double hz;
};

const SpectrumCase spectrumCases[]{
    { "Vintage saw, 110 Hz", { .engine = vintage, .p2 = 0.15f }, 110.0 },
    { "Vintage pulse, 880 Hz", { .engine = vintage, .wave = 1, .p2 = 0.15f }, 880.0 },
    { "Hard Digital stacked, 110 Hz", { .engine = hardDigital, .p1 = 0.6f, .p2 = 0.5f }, 110.0 },
    { "Hard Digital triangle, 880 Hz", { .engine = hardDigital, .wave = 2, .p2 = 0.5f }, 880.0 },
    { "Electric bright, 110 Hz", { .engine = electric, .character = 0.8f, .p1 = 0.5f, .p2 = 0.5f }, 110.0 },
    { "Electric sine, 880 Hz", { .engine = electric, .wave = 3, .p2 = 0.3f }, 880.0 },
    { "Poly Circuit, 110 Hz", { .engine = polyCircuit, .p1 = 0.5f, .p2 = 0.12f }, 110.0 },
    { "Poly Circuit regenerating, 880 Hz", { .engine = polyCircuit, .wave = 1, .p1 = 0.5f, .p2 = 0.7f }, 880.0 },
};

// Carries a row of spectrumCases, by the same scheme as ModelBlocks.
class ModelSpectra : public testing::TestWithParam<SpectrumCase>
{
};

// A periodic sound has energy only at multiples of its pitch, so what lies between them is
// aliasing or noise. At 110 Hz, harmonics folded at 96 kHz land 30 Hz from a multiple the first
// time round.
TEST_P (ModelSpectra, AreLinesAtMultiplesOfThePitchAlone)
{
    const auto& c = GetParam();
    constexpr double rate = 96000.0; // the voice's rate at 2x
    // Lines above 20 kHz are left out of both the reference level and the search.
    constexpr double topHz = 20000.0;
    auto unit = playingUnit (c.setup, rate, c.hz);
    const Spectrum spectrum (*unit, rate, 0.3f);

    const double strongest = spectrum.strongest (topHz);
    // The level that the ratios below are divided by, so it has to be clearly above 0.
    EXPECT_GT (strongest, 1.0) << c.label;
    EXPECT_GT (db (spectrum.at (c.hz) / strongest), -30.0) << c.label << ": the fundamental sounds";

    // Poly Circuit's second oscillator runs 2.7 cents sharp: its lines sit
    // up to 0.16 % of their frequency above each multiple.
    const double guard = 8.0 * spectrum.binHz() + (c.setup.engine == polyCircuit ? 0.0016 * topHz : 0.0);
    EXPECT_LT (db (spectrum.between (c.hz, topHz, guard) / strongest), -60.0) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Engines, ModelSpectra, testing::ValuesIn (spectrumCases));

TEST (ModelSpectra, VintageSubLevelAddsTheOctaveBelow)
{
    constexpr double rate = 96000.0;
    for (const double hz : { 110.0, 440.0 })
    {
        // The two units differ in P1 alone, so the octave below can only come from that control.
        auto without = playingUnit ({ .engine = vintage, .p1 = 0.0f }, rate, hz);
        auto with = playingUnit ({ .engine = vintage, .p1 = 1.0f }, rate, hz);
        const Spectrum dry (*without, rate, 0.3f);
        const Spectrum sub (*with, rate, 0.3f);
        EXPECT_LT (db (dry.at (hz / 2.0) / dry.at (hz)), -60.0) << hz;
        EXPECT_GT (db (sub.at (hz / 2.0) / sub.at (hz)), -12.0) << hz;
        // The sub's own third harmonic lies at 1.5 times the pitch: for 110 Hz the sub is at 55 Hz
        // and this line at 165 Hz, where the main tone has none.
        EXPECT_GT (db (sub.at (1.5 * hz) / sub.at (hz)), -30.0) << hz << ": the square's third harmonic";
    }
}

TEST (ModelSpectra, ElectricCharacterRaisesTheSeventhHarmonic)
{
    constexpr double rate = 96000.0;
    for (const double hz : { 110.0, 440.0 })
    {
        auto dull = playingUnit ({ .engine = electric, .wave = 3, .character = 0.0f }, rate, hz);
        auto bright = playingUnit ({ .engine = electric, .wave = 3, .character = 1.0f }, rate, hz);
        const Spectrum a (*dull, rate, 0.0f);
        const Spectrum b (*bright, rate, 0.0f);
        // Each seventh harmonic is measured against its own fundamental first, so a plain change
        // of loudness cancels out. 20 dB asks for a tenfold rise. At 440 Hz the step is 0.0046 of
        // a cycle, far below the 0.0643 where the harmonic terms fade.
        EXPECT_GT (db (b.at (7.0 * hz) / b.at (hz)) - db (a.at (7.0 * hz) / a.at (hz)), 20.0) << hz;
    }
}

TEST (ModelSpectra, HardDigitalStackAddsTheOctaveAndFifth)
{
    constexpr double rate = 96000.0;
    for (const double hz : { 110.0, 440.0 })
    {
        // Wave 3 at Character 0 and a Shape of 0, to keep the unstacked tone low in harmonics of
        // its own; what the stack adds then stands out.
        auto plain = playingUnit ({ .engine = hardDigital, .wave = 3, .character = 0.0f }, rate, hz);
        auto stacked = playingUnit ({ .engine = hardDigital, .wave = 3, .character = 0.0f, .p1 = 1.0f }, rate, hz);
        const Spectrum a (*plain, rate, 0.0f);
        const Spectrum b (*stacked, rate, 0.0f);
        // The octave lies at twice the pitch and the fifth above it at three times. As above, each
        // is taken relative to its fundamental, and 6 dB asks for about twice the amplitude.
        EXPECT_GT (db (b.at (2.0 * hz) / b.at (hz)) - db (a.at (2.0 * hz) / a.at (hz)), 6.0) << hz;
        EXPECT_GT (db (b.at (3.0 * hz) / b.at (hz)) - db (a.at (3.0 * hz) / a.at (hz)), 6.0) << hz;
    }
}

} // namespace
