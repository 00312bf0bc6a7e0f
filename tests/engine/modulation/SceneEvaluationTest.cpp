/*
 * Evaluates scenes from hand-picked settings and compares the result with worked values or with a
 * second evaluation done another way. The fixture turns a default snapshot into an input state,
 * the tests edit that input, and evaluate writes into a copy of it. Corner values are listed in
 * the order A, B, C, D, which sit at pad positions (0, 1), (1, 1), (0, 0) and (1, 0). Bank 1 is
 * tone, bank 2 effects and bank 3 the custom entries; layered mode runs banks one after another,
 * each on the result of the one before. The cache tests cover its five float keys, which do not
 * include the scene settings.
 */
#include "engine/modulation/SceneEvaluation.h"
#include "engine/EngineParameterSnapshot.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{

using velmor::CustomSceneEntry;
using velmor::EngineParameterSnapshot;
using velmor::SceneEvaluationCache;
using velmor::SceneState;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

/** A scene state from a default snapshot, with helpers to pick a bank and a position. */
class SceneEvaluation : public ::testing::Test
{
protected:
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    // Members are initialised in order of declaration, so this has to stay below snapshot, which
    // it reads.
    SceneState input = SceneState::fromSnapshot (*snapshot);

    void select (int bank, float depth, float x, float y)
    {
        input.setup.bank = bank;
        input.setup.selectedDepth = depth;
        input.vectorX = x;
        input.vectorY = y;
    }

    SceneState evaluate (float ox = 0.0f, float oy = 0.0f) const
    {
        // Starting from a copy means that fields the evaluation leaves alone keep their input
        // values, which is what the tests for unchanged fields compare. The input itself is not
        // modified, so evaluate can be called repeatedly.
        SceneState out = input;
        velmor::evaluateScene (out, input, ox, oy);
        return out;
    }

    void entry (int index, int target, std::array<float, 4> corners, int curve = 0)
    {
        // Replaces the whole entry at this index; the index is not checked here.
        input.setup.customEntries[static_cast<size_t> (index)] = CustomSceneEntry{ target, corners, curve, 0 };
    }
};

/** Field-by-field equality of the values the evaluation writes. */
void expectSameValues (const SceneState& a, const SceneState& b)
{
    // The comparison is exact and covers the fields listed here. ringAmount is not among them, so
    // the depth zero test checks it separately.
    EXPECT_EQ (a.oscLevel, b.oscLevel);
    EXPECT_EQ (a.oscCoarseSemitones, b.oscCoarseSemitones);
    EXPECT_EQ (a.oscFineCents, b.oscFineCents);
    EXPECT_EQ (a.osc1WavetablePosition, b.osc1WavetablePosition);
    EXPECT_EQ (a.osc4WavetablePosition, b.osc4WavetablePosition);
    EXPECT_EQ (a.filter1Cutoff, b.filter1Cutoff);
    EXPECT_EQ (a.filter1Drive, b.filter1Drive);
    EXPECT_EQ (a.sculptAmount, b.sculptAmount);
    EXPECT_EQ (a.sculptMode, b.sculptMode);
    EXPECT_EQ (a.subLevel, b.subLevel);
    EXPECT_EQ (a.fmAmount, b.fmAmount);
    EXPECT_EQ (a.fxDelayMix, b.fxDelayMix);
    EXPECT_EQ (a.fxDrive, b.fxDrive);
    EXPECT_EQ (a.ampAttack, b.ampAttack);
    EXPECT_EQ (a.vectorAmount, b.vectorAmount);
}

TEST_F (SceneEvaluation, DepthZeroChangesOnlyTheSoundCharacter)
{
    for (int bank = 1; bank <= 3; ++bank)
    {
        select (bank, 0.0f, 0.0f, 0.0f);
        input.vectorAmount = 0.6f;
        input.setup.soundDnaMass = 0.5f;
        input.setup.soundDnaGrain = 0.25f;
        // This entry and the tone pitches below are strong enough to show up if a depth of 0 let
        // any part of a bank through.
        entry (0, 10, { 1.0f, 1.0f, 1.0f, 1.0f });
        input.setup.tonePitch = { 12.0f, 12.0f, 12.0f, 12.0f };

        auto expected = input;
        // Mass 0.5 and grain 0.25 together add 0.1 sub level, 0.2 FM and 0.08 ring, each held to
        // at most 1, and scale the oscillator levels by 0.94. These apply whatever the depth.
        expected.subLevel = std::min (input.subLevel + 0.1f, 1.0f);
        for (auto& level : expected.oscLevel)
            level *= 1.0f - 0.06f;
        expected.fmAmount = std::min (input.fmAmount + 0.2f, 1.0f);
        expected.ringAmount = std::min (input.ringAmount + 0.08f, 1.0f);
        // The 0.6 set above must not survive: with one of banks 1 to 3 selected, the evaluated
        // state carries a vector amount of 0.
        expected.vectorAmount = 0.0f;

        const auto out = evaluate();
        expectSameValues (out, expected);
        EXPECT_FLOAT_EQ (out.ringAmount, expected.ringAmount);
    }
}

TEST_F (SceneEvaluation, ToneBankAtCornerA)
{
    select (1, 1.0f, 0.0f, 1.0f);
    input.filter1Cutoff = 3000.0f;
    auto out = evaluate();
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (out.wavetablePosition (i), 0.15f) << i;
    // At full depth the corner's cutoff replaces the input's 3000 Hz completely.
    EXPECT_NEAR (out.filter1Cutoff, 18000.0f, 0.5f);
    // filter1Drive is a linear gain, so 0 dB reads as 1.
    EXPECT_NEAR (out.filter1Drive, 1.0f, 1.0e-5f) << "corner A's drive is 0 dB";

    // Relative tone exactly at A leaves everything but the sculpt switch.
    input.setup.relativeTone = true;
    // Relative tone adds nothing at A, so even A's own pitch of 5 semitones must leave the
    // oscillators where they are.
    input.setup.tonePitch = { 5.0f, 7.0f, 7.0f, 7.0f };
    input.osc2WavetablePosition = 0.8f;
    out = evaluate();
    EXPECT_FLOAT_EQ (out.osc2WavetablePosition, 0.8f);
    EXPECT_NEAR (out.filter1Cutoff, 3000.0f, 0.05f);
    EXPECT_EQ (out.oscCoarseSemitones, input.oscCoarseSemitones);
    // The mode is switched even though the amount stays 0, so it cannot be used to tell whether
    // the scene moved anything.
    EXPECT_EQ (out.sculptMode, 2);
    EXPECT_EQ (out.sculptAmount, 0.0f);
}

TEST_F (SceneEvaluation, ToneCutoffFollowsOnlyItsSwitchAndFilterTwoStays)
{
    select (1, 1.0f, 0.0f, 0.0f); // corner C, 2000 Hz
    input.filter1Cutoff = 9000.0f;
    input.filter2Cutoff = 9000.0f;
    input.filter1SceneCutoff = true;
    EXPECT_NEAR (evaluate().filter1Cutoff, 2000.0f, 0.1f);
    EXPECT_EQ (evaluate().filter2Cutoff, 9000.0f);

    input.filter1SceneCutoff = false;
    EXPECT_EQ (evaluate().filter1Cutoff, 9000.0f);

    // Half depth meets halfway in octaves: sqrt (9000 x 2000).
    input.filter1SceneCutoff = true;
    input.setup.selectedDepth = 0.5f;
    // About 4243 Hz; a blend that was linear in Hz would give 5500.
    EXPECT_NEAR (evaluate().filter1Cutoff, std::sqrt (9000.0f * 2000.0f), 0.5f);
}

TEST_F (SceneEvaluation, TonePitchKeepsTheHighestOscillatorWithinFortyEight)
{
    select (1, 1.0f, 0.5f, 0.5f);
    // With equal corners the blended pitch is 24 wherever the pad stands, so the limit is the one
    // thing that can change it.
    input.setup.tonePitch = { 24.0f, 24.0f, 24.0f, 24.0f };
    input.oscCoarseSemitones = { 30, -10, 0, 0 };
    input.oscFineCents = {};
    const auto out = evaluate();
    // 30 + 24 would be 54, so the shift is cut to 48 - 30 = 18. The same shift goes to all four
    // oscillators, which keeps their intervals: -10 becomes 8.
    EXPECT_FLOAT_EQ (out.scenePitchShift, 18.0f);
    EXPECT_EQ (out.oscCoarseSemitones, (std::array<int32_t, 4>{ 48, 8, 18, 18 }));
    EXPECT_NEAR (out.oscFineCents[0], 0.0f, 1.0e-3f);
}

TEST_F (SceneEvaluation, NonFinitePitchesCountAsZero)
{
    select (1, 1.0f, 0.5f, 0.5f);
    input.setup.tonePitch = { nan, 12.0f, 12.0f, std::numeric_limits<float>::infinity() };
    input.oscFineCents[1] = nan;
    const auto out = evaluate();
    // At the centre each corner weighs a quarter: (0 + 12 + 12 + 0) / 4 = 6.
    EXPECT_FLOAT_EQ (out.scenePitchShift, 6.0f) << "two of four corners at 12, the others 0";
    EXPECT_EQ (out.oscCoarseSemitones[1], 6);
    EXPECT_NEAR (out.oscFineCents[1], 0.0f, 1.0e-4f);
}

TEST_F (SceneEvaluation, FxBankMovesMatchingSlotTypes)
{
    select (2, 1.0f, 1.0f, 0.0f); // corner D: drive 2, delay 0.35, reverb 0.48, chorus 0.55
    // The slot values are type, mix and drive in dB. They start away from the corner's values, so
    // a slot that follows the bank is seen to move and type 3 is seen to stay.
    input.fxSlots[3] = { 15, 0.9f, 0.0f };
    input.fxSlots[4] = { 3, 0.9f, 0.0f };
    input.fxSlots[5] = { 1, 0.9f, 30.0f };
    input.fxSlots[6] = { 23, 0.1f, 0.0f };
    const auto out = evaluate();
    EXPECT_NEAR (out.fxSlots[3].mix, 0.35f, 1.0e-6f) << "type 15 follows DELAY";
    EXPECT_EQ (out.fxSlots[4].mix, 0.9f) << "type 3 stays";
    EXPECT_NEAR (out.fxSlots[5].driveDb, 2.0f, 1.0e-5f);
    EXPECT_NEAR (out.fxSlots[6].mix, 0.55f, 1.0e-6f);
    EXPECT_NEAR (out.fxDrive, 2.0f, 1.0e-5f);
    EXPECT_NEAR (out.fxReverbMix, 0.48f, 1.0e-6f);
    EXPECT_EQ (out.vectorAmount, 0.0f);
}

TEST_F (SceneEvaluation, CustomAttackMeetsGeometrically)
{
    select (3, 1.0f, 0.5f, 1.0f); // halfway between A and B
    entry (0, 21, { 0.0f, 1.0f, 0.0f, 0.0f });
    // Corner values 0 and 1 stand for 1 ms and 5000 ms, and halfway between them is the geometric
    // mean, about 70.7 ms. ampAttack is in seconds, hence the factor of 1000.
    EXPECT_NEAR (evaluate().ampAttack * 1000.0f, std::sqrt (5000.0f), 0.01f);
}

TEST_F (SceneEvaluation, LaterEntryOnOneFieldWins)
{
    select (3, 1.0f, 0.0f, 1.0f);
    // Both entries reach oscillator 1, and at full depth each one replaces the level it finds, so
    // the order of the entries decides the result. A level fraction f stands for -60 + 66 f dB.
    entry (0, 30, { 1.0f, 1.0f, 1.0f, 1.0f }); // OSC 1 Level to +6 dB
    entry (1, 5, { 0.5f, 0.5f, 0.5f, 0.5f });  // All OSC Level to -27 dB
    const auto out = evaluate();
    const float expected = std::pow (10.0f, -27.0f / 20.0f);
    EXPECT_NEAR (out.oscLevel[0], expected, 1.0e-5f);
    // Target 30 does not touch oscillator 4, so this one follows the shared level entry alone.
    EXPECT_NEAR (out.oscLevel[3], expected, 1.0e-5f);

    entry (0, 5, { 0.5f, 0.5f, 0.5f, 0.5f });
    entry (1, 30, { 1.0f, 1.0f, 1.0f, 1.0f });
    EXPECT_NEAR (evaluate().oscLevel[0], std::pow (10.0f, 6.0f / 20.0f), 1.0e-4f);
}

TEST_F (SceneEvaluation, LevelsAtSixtyDecibelsDownAreSilent)
{
    select (3, 1.0f, 0.0f, 1.0f);
    entry (0, 8, { 0.0f, 0.0f, 0.0f, 0.0f });
    input.subLevel = 0.5f;
    // Fraction 0 is -60 dB, which as a plain gain would be 0.001. The exact comparison demands
    // true silence instead.
    EXPECT_EQ (evaluate().subLevel, 0.0f);
}

TEST_F (SceneEvaluation, BadEntriesAreSkippedOrClamped)
{
    select (3, 1.0f, 0.3f, 0.7f);
    entry (0, 99, { 1.0f, 1.0f, 1.0f, 1.0f });
    entry (1, -3, { 1.0f, 1.0f, 1.0f, 1.0f });
    auto before = input;
    // Targets 99 and -3 name no row, so both entries must be passed over. The expected state is
    // the input with its vector amount cleared, as the evaluation does for a single bank.
    expectSameValues (evaluate(),
                      [&]
                      {
                          before.vectorAmount = 0.0f;
                          return before;
                      }());

    entry (2, 11, { 1.7f, 1.7f, 1.7f, 1.7f });
    EXPECT_FLOAT_EQ (evaluate().filter1Resonance, 1.0f) << "a corner value of 1.7 counts as 1";

    // The global sculpt reads the same clamped corners: B at 1.7 is B at 1.
    input.setup.globalSculpt = true;
    select (3, 0.2f, 1.0f, 1.0f);
    entry (3, 18, { 0.0f, 1.7f, 0.0f, 0.0f });
    // The offset is 3 x depth x the blended corner value, here 0.6; an unclamped 1.7 would give
    // 1.02.
    EXPECT_NEAR (evaluate().sculptSceneOffset, 3.0f * 0.2f * 1.0f, 1.0e-6f);
    entry (3, 18, { nan, 0.1f, 0.0f, 0.0f });
    EXPECT_NEAR (evaluate().sculptSceneOffset, 3.0f * 0.2f * 0.1f, 1.0e-6f) << "a NaN corner A counts as 0";
}

TEST_F (SceneEvaluation, CustomPitchAndRelativeControls)
{
    select (3, 0.5f, 1.0f, 1.0f);             // corner B
    // Pitch fractions run from -24 to +24 semitones, so 0.5 means no shift.
    entry (0, 1, { 0.5f, 1.0f, 0.5f, 0.5f }); // B is +24 st
    input.oscCoarseSemitones = { 2, 0, 0, 0 };
    auto out = evaluate();
    // Half depth halves B's +24 to 12, which is added to the oscillator's own 2; the others start
    // from 0.
    EXPECT_EQ (out.oscCoarseSemitones[0], 14);
    EXPECT_EQ (out.oscCoarseSemitones[1], 12);

    // Relative controls at exactly corner A skip every target but pitch.
    select (3, 1.0f, 0.0f, 1.0f);
    input.setup.customRelativeControls = true;
    // At full depth without the relative switch, this entry would pull the resonance to corner A's
    // value. Pitch entries are exempt from the skip.
    entry (1, 11, { 0.0f, 1.0f, 1.0f, 1.0f });
    input.filter1Resonance = 0.4f;
    out = evaluate();
    EXPECT_EQ (out.filter1Resonance, 0.4f);
}

TEST_F (SceneEvaluation, LayersRunToneThenCustomAndSkipEmptyScenes)
{
    input.setup.layered = true;
    // Depths and positions are indexed by bank number, so index 2 is the effects bank, and its
    // depth of 0 must leave it out.
    input.setup.sceneDepth = { 0.3f, 0.5f, 0.0f, 0.8f };
    input.setup.scenePosition = { velmor::ScenePoint{ 0.1f, 0.2f }, { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 0.0f, 1.0f } };
    entry (0, 2, { 0.9f, 0.9f, 0.9f, 0.9f }); // custom: all WT positions to 0.9
    input.fxDelayMix = 0.7f;
    const auto layered = evaluate();

    // The same two sub-scenes by hand, tone first.
    SceneState manual = input;
    for (int bank : { 1, 3 })
    {
        // Copies the running result, so the custom bank starts from what the tone bank left.
        // Reversing the banks would change the wavetable position, which both of them move.
        SceneState sub = manual;
        sub.setup.layered = false;
        sub.setup.bank = bank;
        sub.setup.selectedDepth = input.setup.sceneDepth[static_cast<size_t> (bank)];
        sub.vectorX = input.setup.scenePosition[static_cast<size_t> (bank)].x;
        sub.vectorY = input.setup.scenePosition[static_cast<size_t> (bank)].y;
        // The output and the input are separate objects here, as in the fixture, with sub holding
        // the state before this bank.
        velmor::evaluateScene (manual, sub, 0.0f, 0.0f);
    }
    EXPECT_FLOAT_EQ (layered.osc1WavetablePosition, manual.osc1WavetablePosition);
    EXPECT_FLOAT_EQ (layered.filter1Cutoff, manual.filter1Cutoff);
    // Tone at C moves position 0 to 0.225, custom then takes it 80 % of the way to 0.9.
    EXPECT_NEAR (layered.osc1WavetablePosition, 0.225f + 0.8f * (0.9f - 0.225f), 1.0e-5f);
    EXPECT_EQ (layered.fxDelayMix, 0.7f) << "scene 2 has no depth";
    // In layered mode the vector amount and position that remain are those of index 0, not of the
    // banks that ran.
    EXPECT_FLOAT_EQ (layered.vectorAmount, 0.3f);
    EXPECT_FLOAT_EQ (layered.vectorX, 0.1f);
    EXPECT_FLOAT_EQ (layered.vectorY, 0.2f);
}

TEST_F (SceneEvaluation, CrossedOrBrokenAnchorsNeverGiveNan)
{
    select (1, 1.0f, 0.3f, 0.4f);
    // The points are x, y pairs in corner order. C and D have changed places compared with the
    // usual square, so the outline crosses itself.
    input.setup.activeAnchors.points = { 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f };
    auto out = evaluate();
    EXPECT_TRUE (std::isfinite (out.osc1WavetablePosition));
    EXPECT_TRUE (std::isfinite (out.filter1Cutoff));

    // This is the y of corner B. Together with the NaN pad position and an added offset, the
    // result need only be finite; no particular value is promised.
    input.setup.activeAnchors.points[3] = nan;
    input.vectorX = nan;
    input.motionEnabled = true;
    out = evaluate (0.2f, 0.0f);
    EXPECT_TRUE (std::isfinite (out.osc1WavetablePosition));
    EXPECT_TRUE (std::isfinite (out.sculptAmount));
}

TEST_F (SceneEvaluation, IntoSnapshotRunsTheSameSteps)
{
    select (1, 0.7f, 0.2f, 0.3f);
    input.setup.tonePitch = { 3.0f, -5.0f, 7.0f, 1.0f };
    // Gives the snapshot the same starting values as the input, so fields the evaluation leaves
    // alone also match.
    snapshot->setSceneState (input);
    velmor::evaluateSceneIntoSnapshot (*snapshot, input, 0.0f, 0.0f);
    expectSameValues (SceneState::fromSnapshot (*snapshot), evaluate());
}

TEST_F (SceneEvaluation, CacheRecomputesOnlyWhenAKeyChanges)
{
    select (1, 0.5f, 0.5f, 0.5f);
    SceneEvaluationCache cache;
    const float first = cache.evaluate (input, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f).osc1WavetablePosition;

    // The keys do not cover the input: an unchanged key set returns the cached result.
    SceneState moved = input;
    // Changes corner D, which has weight at this inner pad position, so a recomputed result is
    // bound to differ from the stored one. Since the keys do not see such an edit, a caller that
    // changes the scene has to call invalidate().
    moved.setup.toneCorners[3][0] = 0.0f;
    {
        velmor::test::ScopedAllocationCounter counter;
        EXPECT_EQ (cache.evaluate (moved, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f).osc1WavetablePosition, first);
        EXPECT_EQ (counter.allocations(), 0u);
    }

    // Any one key changed by any amount recomputes from the input at hand.
    for (int key = 0; key < SceneEvaluationCache::keyCount; ++key)
    {
        std::array<float, 5> k{ 0.1f, 0.0f, 0.0f, 0.0f, 0.0f };
        // Brings the cache back to the unmoved input, since the previous pass left it holding a
        // result for moved under other keys.
        EXPECT_EQ (cache.evaluate (input, k[0], k[1], k[2], k[3], k[4]).osc1WavetablePosition, first);
        // A step this small must count as a change, so the keys need exact comparison without a
        // tolerance.
        k[static_cast<size_t> (key)] += 1.0e-6f;
        EXPECT_NE (cache.evaluate (moved, k[0], k[1], k[2], k[3], k[4]).osc1WavetablePosition, first) << "key " << key;
        EXPECT_EQ (cache.keys, k);
    }

    // The offsets move the pad before it is evaluated: +0.1 in X.
    SceneState expectedInput = input;
    expectedInput.vectorX = 0.6f;
    expectedInput.vectorAmount = 0.5f;
    SceneState expected = expectedInput;
    velmor::evaluateScene (expected, expectedInput, 0.0f, 0.0f);
    // Forces the next call to compute, so the comparison does not rest on the keys the loop left
    // behind.
    cache.invalidate();
    EXPECT_FLOAT_EQ (cache.evaluate (input, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f).osc1WavetablePosition,
                     expected.osc1WavetablePosition);

    // A NaN key never matches, so it always recomputes.
    const float withNan = cache.evaluate (input, nan, 0.0f, 0.0f, 0.0f, 0.0f).osc1WavetablePosition;
    EXPECT_TRUE (std::isfinite (withNan));
    // The keys are the same as in the call before, yet the result comes from moved: NaN is unequal
    // even to itself.
    EXPECT_NE (cache.evaluate (moved, nan, 0.0f, 0.0f, 0.0f, 0.0f).osc1WavetablePosition, withNan);
}

TEST_F (SceneEvaluation, LayeredCustomEvaluationAllocatesNothing)
{
    input.setup.layered = true;
    input.setup.sceneDepth = { 0.5f, 0.6f, 0.7f, 0.8f };
    // Spreads the eight entries over targets 2, 7, 12 and so on up to 37 and over curves 0 to 4.
    // With the four depths above 0, none of the layers is left out.
    for (int e = 0; e < 8; ++e)
        entry (e, 2 + 5 * e, { 0.1f, 0.9f, 0.4f, 0.6f }, e % 5);
    // Copied before the counter starts, so only the evaluation itself is counted.
    SceneState out = input;
    velmor::test::ScopedAllocationCounter counter;
    velmor::evaluateScene (out, input, 0.1f, 0.2f);
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
