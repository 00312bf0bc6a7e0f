/*
 * Runs a voice's control update and checks how modulation routes, frame offsets and plain
 * parameters become the ramps, live offsets, LFO and envelope settings kept in the voice. The
 * first tests cover only the classification of a destination row into a mask of class bits, which
 * decides what the update has to refresh. The fixture tests write inputs straight into a prepared
 * voice, compile its routes, call runControlUpdate and read the results. The class mask, the flag
 * for earlier routes and the held unison count live on in the voice between calls, so the order of
 * updates within a test matters. Modulated values stay in the derived state, while the parameter
 * block ends up with its own values again.
 */
#include "engine/modulation/ModulationApplication.h"
#include "engine/modulation/ParameterModTargets.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceControlLaws.h"
#include "engine/voice/VoiceModClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace
{

using velmor::hasVoiceModClass;
using velmor::ParameterModTarget;
using velmor::Voice;
using velmor::VoiceModClass;
using velmor::voiceModClassBit;

// Source number that makes a route follow control.sources.modWheel, the field the tests set to
// steer their routes.
constexpr int modWheelSource = 6;
// Offset between a table row and its route destination: row r is destination 93 + r, so
// phaseDegrees in row 1 is destination 94.
constexpr int firstParameterDestination = 93;

/** The row of a parameter id in the destination table, or -1. */
int rowOf (std::string_view id)
{
    const auto& table = velmor::parameterModTargets();
    // The first match wins. Callers that use the result as an index need an id that exists,
    // because -1 turned into size_t is a huge index.
    for (size_t row = 0; row < table.size(); ++row)
        if (table[row].parameterId() == id)
            return static_cast<int> (row);
    return -1;
}

// Builds a row from just the three fields the classification cases vary, so a rule can be tried
// with ids that need not be in the real table. The id must fit into parameterIdText, since the
// copy has no limit of its own.
ParameterModTarget syntheticTarget (std::string_view id, int32_t scope, int32_t engine)
{
    ParameterModTarget target;
    std::copy (id.begin(), id.end(), target.parameterIdText.begin());
    target.scope = scope;
    target.requiredEngine = engine;
    return target;
}

//==============================================================================
struct ClassCase
{
    const char* id;
    int32_t scope;
    // -1 where the case asks for no particular engine.
    int32_t engine;
    // The complete mask, with the bits of several classes joined by OR; 0 means that the target
    // belongs to no class.
    uint32_t expected;
};

constexpr uint32_t bit (VoiceModClass c)
{
    return voiceModClassBit (c);
}

class VoiceModClassRules : public ::testing::TestWithParam<ClassCase>
{
};

TEST_P (VoiceModClassRules, ClassifiesByIdGroupAndEngine)
{
    const auto& c = GetParam();
    // Compares the whole mask, so a surplus class fails a case just as a missing one does. The id
    // is printed because the parametrised test name does not contain it.
    EXPECT_EQ (velmor::classifyModTarget (syntheticTarget (c.id, c.scope, c.engine)), c.expected) << c.id;
}

// One row may carry more than one class: envFollowerX with scope 4 expects both the envelope and
// the modulator bit. The rows with 0u matter as much as the others, since they pin down ids that
// must not trigger a refresh by accident.
INSTANTIATE_TEST_SUITE_P (
    Table,
    VoiceModClassRules,
    ::testing::Values (
        ClassCase{ "soundDnaMass", 0, -1, bit (VoiceModClass::dnaLevels) },
        ClassCase{ "soundDnaGrain", 0, -1, bit (VoiceModClass::dnaLevels) },
        ClassCase{ "soundDnaMotion", 0, -1, bit (VoiceModClass::dnaMotion) },
        ClassCase{ "nebulaTravel", 0, -1, bit (VoiceModClass::nebulaCloud) },
        ClassCase{ "env3AttackMs", 0, -1, bit (VoiceModClass::ampEnvelope) },
        ClassCase{ "ampEnvHoldMs", 0, -1, bit (VoiceModClass::ampEnvelope) },
        ClassCase{ "velocityAmount", 0, -1, bit (VoiceModClass::ampEnvelope) },
        ClassCase{ "sustainPercent", 0, -1, bit (VoiceModClass::ampEnvelope) },
        ClassCase{ "lfo2Skew", 3, -1, bit (VoiceModClass::voiceModulators) },
        ClassCase{ "mseg4Rate", 9, -1, bit (VoiceModClass::voiceModulators) },
        ClassCase{ "engineThing", 1, -1, 0u },
        ClassCase{ "fm4Index", 0, -1, bit (VoiceModClass::sourceModel) },
        ClassCase{ "osc2Fm4Ratio", 0, -1, bit (VoiceModClass::sourceModel) },
        ClassCase{ "anyModelControl", 0, 3, bit (VoiceModClass::sourceModel) },
        ClassCase{ "osc3WaveCircuitP15V19", 0, -1, bit (VoiceModClass::sourceModel) },
        ClassCase{ "osc1VectorScanRate", 0, -1, bit (VoiceModClass::sourceModel) },
        ClassCase{ "osc4SomethingV212", 0, -1, bit (VoiceModClass::sourceModel) },
        ClassCase{ "xPartialStructure", 0, -1, 0u }, // "Partial" counts only on "osc" ids
        ClassCase{ "osc2PhaseDegrees", 0, -1, bit (VoiceModClass::phaseOffsets) },
        ClassCase{ "phaseDegrees", 0, -1, bit (VoiceModClass::phaseOffsets) },
        ClassCase{ "randomPhase", 0, -1, bit (VoiceModClass::phaseOffsets) },
        ClassCase{ "unisonPhaseSpread", 0, -1, bit (VoiceModClass::phaseOffsets) },
        ClassCase{ "ampOutputDb", 0, -1, bit (VoiceModClass::outputGain) },
        ClassCase{ "excitation2P7V23", 0, -1, bit (VoiceModClass::excitationStages) },
        ClassCase{ "envFollowerX", 4, -1, bit (VoiceModClass::ampEnvelope) | bit (VoiceModClass::voiceModulators) },
        ClassCase{ "fineCents", 0, -1, 0u }));

// Applies the classification to rows of the real table, then to a route output made of several
// rows.
TEST (VoiceModClass, NamedRowsOfTheDestinationTable)
{
    const auto& table = velmor::parameterModTargets();

    const int partial = rowOf ("osc1PartialStructureP28V19");
    ASSERT_GE (partial, 0);
    // With no required engine on this row, the source model class expected next has to come from
    // something other than the engine number.
    EXPECT_EQ (table[static_cast<size_t> (partial)].requiredEngine, -1);
    EXPECT_EQ (velmor::classifyModTarget (table[static_cast<size_t> (partial)]), bit (VoiceModClass::sourceModel));

    const int fine = rowOf ("fineCents");
    // Stops the test here if the id is missing, because the row is used as an index right after.
    ASSERT_GE (fine, 0);
    EXPECT_EQ (velmor::classifyModTarget (table[static_cast<size_t> (fine)]), 0u);

    // Only the first count entries are filled. The result is the OR over those rows: fineCents
    // adds nothing, so the motion bit and the output gain bit remain.
    velmor::ParameterModOffsets output;
    output.entries[0] = { rowOf ("soundDnaMotion"), 0.5f };
    output.entries[1] = { fine, 0.5f };
    output.entries[2] = { rowOf ("ampOutputDb"), -0.5f };
    output.count = 3;
    EXPECT_EQ (velmor::classifyRouteOutput (output), bit (VoiceModClass::dnaMotion) | bit (VoiceModClass::outputGain));
}

//==============================================================================
class VoiceControlUpdate : public ::testing::Test
{
protected:
    // The quality mode is written before prepare, so that it is already in the block when the
    // voice is set up. No wavetable banks are handed over.
    void SetUp() override
    {
        voice = std::make_unique<Voice>();
        voice->params.synth.filterRouting.qualityMode = 0;
        voice->prepare (48000.0, {});
    }

    /** Routes the mod wheel to a parameter id with the given amount in route slot k. */
    void routeWheel (size_t k, std::string_view id, float amount)
    {
        const int row = rowOf (id);
        // A failed ASSERT leaves only this helper, not the test that called it; the slot then
        // stays as it was and the id is printed.
        ASSERT_GE (row, 0) << id;
        auto& route = voice->params.synth.routes[k];
        route.enabled = true;
        route.source = modWheelSource;
        // For randomPhase, which is row 8, this gives destination 101.
        route.destination = row + firstParameterDestination;
        route.amount = amount;
    }

    // Slot edits reach the update by way of the compiled routes. The tests therefore call this
    // after changing a slot, switching one off included, and before the next update.
    void compile() { voice->routes.compile (voice->params.synth.routes); }

    // Reads the offset the latest update produced for a parameter. A missing entry gives NaN
    // rather than 0, since 0 is a valid offset. NaN also compares unequal to 0, which is why some
    // tests assert isfinite before asserting that the offset is not zero.
    float routeOffsetOf (std::string_view id) const
    {
        const auto& output = voice->control.routeOutput;
        for (int i = 0; i < output.count; ++i)
            if (output.entries[static_cast<size_t> (i)].row == rowOf (id))
                return output.entries[static_cast<size_t> (i)].offset;
        return std::numeric_limits<float>::quiet_NaN();
    }

    std::unique_ptr<Voice> voice;
};

TEST_F (VoiceControlUpdate, WithoutRoutesNoClassRefreshesButTheLiveBlockFollowsTheFrame)
{
    auto& v = *voice;
    // Pretends that an earlier update left the motion bit set but had no routes. With no routes
    // then and none now, the mask stays as it is and the ramp keeps 0.1 although the parameter
    // says 0.7.
    v.control.classMask = bit (VoiceModClass::dnaMotion);
    v.control.hadRoutes = false;
    v.params.synth.scene.soundDnaMotion = 0.7f;
    v.dnaMotionRamp.setCurrentAndTargetValue (0.1f);
    v.frame.offsets[3] = 0.25f;
    v.params.synth.pitchReference.masterTuningSemitones = -3.0f;

    v.runControlUpdate();

    EXPECT_EQ (v.control.classMask, bit (VoiceModClass::dnaMotion));
    EXPECT_FLOAT_EQ (v.dnaMotionRamp.target, 0.1f);
    EXPECT_FALSE (v.control.hadRoutes);
    EXPECT_FLOAT_EQ (v.control.liveOffsets[3], 0.25f);
    // Entry 100 carries the master tuning by itself, and entry 30 carries it added to the frame's
    // offset, here 0 + -3.
    EXPECT_FLOAT_EQ (v.control.liveOffsets[100], -3.0f);
    EXPECT_FLOAT_EQ (v.control.liveOffsets[30], -3.0f);
    // The update also starts the countdown to the next one afresh, at a full control block.
    EXPECT_EQ (v.controlCountdown, v.controlBlock);
}

TEST_F (VoiceControlUpdate, RemovingTheLastMotionRouteRefreshesTheMotionOnceMore)
{
    auto& v = *voice;
    v.params.synth.scene.soundDnaMotion = 0.2f;
    routeWheel (0, "soundDnaMotion", 0.5f);
    compile();
    v.control.sources.modWheel = 1.0f;

    v.runControlUpdate();
    const float offset = routeOffsetOf ("soundDnaMotion");
    ASSERT_TRUE (std::isfinite (offset));
    ASSERT_NE (offset, 0.0f);
    const auto& row = velmor::parameterModTargets()[static_cast<size_t> (rowOf ("soundDnaMotion"))];
    // The ramp aims at the parameter's own value of 0.2 moved by the route offset within the row's
    // mapping, not at the bare offset.
    EXPECT_FLOAT_EQ (v.dnaMotionRamp.target, velmor::mapModulatedValue (0.2f, offset, row));
    EXPECT_TRUE (hasVoiceModClass (v.control.classMask, VoiceModClass::dnaMotion));
    EXPECT_TRUE (v.control.hadRoutes);
    EXPECT_FLOAT_EQ (v.params.synth.scene.soundDnaMotion, 0.2f); // restored

    // hadRoutes is still true from the update before. That is what makes the next update refresh
    // the motion once more, now from the plain 0.2, and leave the mask and the flag cleared.
    // Without this extra pass the ramp would stay at the last modulated value.
    v.params.synth.routes[0].enabled = false;
    compile();
    v.runControlUpdate();
    EXPECT_FLOAT_EQ (v.dnaMotionRamp.target, 0.2f);
    EXPECT_EQ (v.control.classMask, 0u);
    EXPECT_FALSE (v.control.hadRoutes);

    // Now the class is gone: a further update leaves the motion ramp alone.
    v.dnaMotionRamp.setCurrentAndTargetValue (0.9f);
    v.runControlUpdate();
    EXPECT_FLOAT_EQ (v.dnaMotionRamp.target, 0.9f);
}

TEST_F (VoiceControlUpdate, ChangedValuesRefreshWithoutReclassifying)
{
    auto& v = *voice;
    routeWheel (0, "ampOutputDb", 0.5f);
    compile();
    v.control.sources.modWheel = 1.0f;
    v.runControlUpdate();
    ASSERT_TRUE (hasVoiceModClass (v.control.classMask, VoiceModClass::outputGain));
    const float loud = v.ramps.outputGain.target;
    // The output level is 0 dB, a gain of 1, so a positive route offset must lift the target above
    // 1.
    EXPECT_GT (loud, 1.0f);

    // Same destination, smaller value: the output gain follows.
    v.control.sources.modWheel = 0.5f;
    v.runControlUpdate();
    EXPECT_LT (v.ramps.outputGain.target, loud);
    EXPECT_GT (v.ramps.outputGain.target, 1.0f);

    // Nothing changed: output gain is not one of the always-moving classes.
    v.ramps.outputGain.setCurrentAndTargetValue (0.25f);
    v.runControlUpdate();
    EXPECT_FLOAT_EQ (v.ramps.outputGain.target, 0.25f);
    EXPECT_FLOAT_EQ (v.params.synth.filterPair.ampOutputDb, 0.0f);
}

// A routed unison count is sampled when a note starts and then held, so that moving the wheel
// during a note does not change the number of units.
TEST_F (VoiceControlUpdate, UnisonCountFollowsItsRouteOnlyAtNoteStart)
{
    auto& v = *voice;
    v.params.synth.sourceCore.unisonVoices[0] = 1;
    routeWheel (0, "unisonVoices", 1.0f);
    compile();
    const auto& row = velmor::parameterModTargets()[static_cast<size_t> (rowOf ("unisonVoices"))];
    // Base count 1 with wheel 1 times amount 1, mapped through the row and rounded to a whole
    // number. The check below makes sure that it differs from the unrouted count of 1, as the
    // later comparisons would prove nothing otherwise.
    const auto expectedHeld = static_cast<int32_t> (std::lround (velmor::mapModulatedValue (1.0f, 1.0f, row)));
    ASSERT_GT (expectedHeld, 1);

    // No note start yet: the count does not move.
    v.control.sources.modWheel = 1.0f;
    v.runControlUpdate();
    EXPECT_FALSE (v.control.heldUnisonValid);
    // The route still has its entry in the output, but with offset 0 while no count is held.
    EXPECT_FLOAT_EQ (routeOffsetOf ("unisonVoices"), 0.0f);

    // The first update of a note samples the count and keeps it.
    v.control.noteStartPending = true;
    v.runControlUpdate();
    EXPECT_TRUE (v.control.heldUnisonValid);
    EXPECT_EQ (v.control.heldUnisonCount, expectedHeld);
    EXPECT_FALSE (v.control.noteStartPending);
    // The offset is worked out again from the held whole number, not taken from the wheel. A held
    // count of 5, for example, would give 4 / 7, about 0.571.
    EXPECT_FLOAT_EQ (routeOffsetOf ("unisonVoices"), static_cast<float> (expectedHeld - 1) / 7.0f);

    // The wheel drops to 0 in the middle of the note. The held count survives, and the parameter
    // itself still reads 1.
    v.control.sources.modWheel = 0.0f;
    v.runControlUpdate();
    EXPECT_EQ (v.control.heldUnisonCount, expectedHeld);
    EXPECT_EQ (v.params.synth.sourceCore.unisonVoices[0], 1);

    // The next note start takes the new wheel position.
    v.control.noteStartPending = true;
    v.runControlUpdate();
    EXPECT_EQ (v.control.heldUnisonCount, 1);
}

// During an update the routed values stand in for the block's own, and the override record is used
// to put the originals back. This test routes nine parameters at once, whole numbers and floats,
// and checks the block after three updates in a row.
TEST_F (VoiceControlUpdate, TheOverrideRecordRestoresTheParameterBlockExactly)
{
    auto& v = *voice;
    for (size_t k = 0; k < Voice::sourceCount; ++k)
        v.params.synth.sourceCore.fineCents[k] = 3.0f;
    v.params.synth.scene.soundDnaMotion = 0.3f;
    v.params.synth.filterPair.ampOutputDb = -2.0f;

    const char* ids[] = {
        "fineCents",      "soundDnaMotion", "ampOutputDb", "unisonVoices",  "osc1PartialStructureP28V19",
        "velocityAmount", "nebulaSize",     "randomPhase", "sustainPercent"
    };
    for (size_t k = 0; k < std::size (ids); ++k)
        routeWheel (k, ids[k], k % 2 == 0 ? 0.8f : -0.6f);
    compile();
    v.control.sources.modWheel = 1.0f;
    // Lets the routed unison count be sampled in the first update, so that it too is overridden
    // and restored.
    v.control.noteStartPending = true;

    velmor::SynthParameterBlock before;
    // Taken only after the routes and base values are in place, because the routes are part of the
    // same block and would otherwise show up as a difference.
    velmor::SynthParameterBlock::copyBytes (before, v.params.synth);

    // The first pass handles the note start, and the later ones meet an unchanged route output.
    // Both counts must be back at 0 after each pass, or old entries would still be waiting in the
    // record for the next one.
    for (int update = 0; update < 3; ++update)
    {
        v.runControlUpdate();
        EXPECT_TRUE (velmor::SynthParameterBlock::sameBytes (before, v.params.synth)) << update;
        EXPECT_EQ (v.control.overrides.floatCount, 0);
        EXPECT_EQ (v.control.overrides.intCount, 0);
    }

    // The derived state kept the modulated values.
    EXPECT_NE (v.dnaMotionRamp.target, 0.3f);
    // -2 dB without modulation is a gain of 10^(-0.1), about 0.794; the target must be something
    // else, since ampOutputDb is routed.
    EXPECT_NE (v.ramps.outputGain.target, std::pow (10.0f, 0.05f * -2.0f));
    // One output entry for each routed id, nine in all.
    EXPECT_EQ (v.control.routeOutput.count, static_cast<int> (std::size (ids)));
}

TEST_F (VoiceControlUpdate, RoutedVelocityAmountReachesTheEnvelopeAmounts)
{
    auto& v = *voice;
    v.params.synth.noteHandling.ampEnvelope.velocityAmount = 0.5f;
    routeWheel (0, "velocityAmount", -1.0f);
    compile();
    v.control.sources.modWheel = 1.0f;

    v.runControlUpdate();
    const auto& row = velmor::parameterModTargets()[static_cast<size_t> (rowOf ("velocityAmount"))];
    // The envelope amount is compared with the mapping of the base 0.5 by the offset actually
    // produced, so the test does not depend on the range of the row. The amount of -1 only has to
    // make it smaller.
    EXPECT_FLOAT_EQ (v.envelopeVelocityAmounts[0],
                     velmor::mapModulatedValue (0.5f, routeOffsetOf ("velocityAmount"), row));
    EXPECT_LT (v.envelopeVelocityAmounts[0], 0.5f);
    EXPECT_FLOAT_EQ (v.params.synth.noteHandling.ampEnvelope.velocityAmount, 0.5f);

    // Without the route the amount returns to the unmodulated value once more.
    v.params.synth.routes[0].enabled = false;
    compile();
    v.runControlUpdate();
    EXPECT_FLOAT_EQ (v.envelopeVelocityAmounts[0], 0.5f);
}

// Only nebulaAmount is routed, yet the class refresh takes over the whole group of cloud settings.
// The base values are chosen outside their ranges to show the limits: 400 ms becomes 250, spread
// 1.5 becomes 1 and travel -0.5 becomes 0.
TEST_F (VoiceControlUpdate, ANebulaRouteCopiesTheCloudSettingsClamped)
{
    auto& v = *voice;
    auto& nebula = v.params.synth.voiceExtras.nebula;
    nebula.amount = 0.4f;
    nebula.sizeMs = 400.0f;
    nebula.spread = 1.5f;
    nebula.travel = -0.5f;
    routeWheel (0, "nebulaAmount", 0.5f);
    compile();
    v.control.sources.modWheel = 1.0f;

    v.runControlUpdate();

    ASSERT_TRUE (hasVoiceModClass (v.control.classMask, VoiceModClass::nebulaCloud));
    for (const auto& cloud : v.nebulaStates)
    {
        EXPECT_FLOAT_EQ (cloud.grainLengthMs, 250.0f);
        EXPECT_FLOAT_EQ (cloud.spread, 1.0f);
        EXPECT_FLOAT_EQ (cloud.travel, 0.0f);
    }
    EXPECT_GE (v.nebulaAmountRamp.target, 0.0f);
    EXPECT_LE (v.nebulaAmountRamp.target, 1.0f);
}

TEST_F (VoiceControlUpdate, PhaseOffsetsRefreshEvenWhenTheRoutesAreUnchanged)
{
    auto& v = *voice;
    routeWheel (0, "randomPhase", 1.0f);
    compile();
    v.control.sources.modWheel = 1.0f;
    v.unisonRandoms[0][0] = 0.5f;
    v.runControlUpdate();
    const float r = routeOffsetOf ("randomPhase");
    ASSERT_NE (r, 0.0f);
    // The first index is the source and the second the unit. The random part is half the offset
    // times the unit's random value, so 0.5 gives a quarter of r.
    EXPECT_FLOAT_EQ (v.sourceRender.phaseOffsetTargets[0][0], r * 0.5f * 0.5f);

    // Same route output: the phase offsets still follow the unit's random value.
    v.unisonRandoms[0][0] = -1.0f;
    v.runControlUpdate();
    // Source 4 follows the same random value as source 1 above, so the units of different sources
    // share their random numbers. With -1 the target is -r / 2.
    EXPECT_FLOAT_EQ (v.sourceRender.phaseOffsetTargets[3][0], r * -0.5f);
}

TEST_F (VoiceControlUpdate, MasterTuningIsClampedAndAddedToTheGlobalPitch)
{
    struct Case
    {
        float tuning;
        float expected;
    };
    // Finite tunings are limited to 128 semitones either way. NaN and infinity count as no tuning
    // at all, so infinity gives 0 and not 128.
    const Case cases[] = { { 300.0f, 128.0f },
                           { -300.0f, -128.0f },
                           { 7.5f, 7.5f },
                           { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                           { std::numeric_limits<float>::infinity(), 0.0f } };

    for (const auto& c : cases)
    {
        voice->frame.offsets[30] = 1.0f;
        voice->params.synth.pitchReference.masterTuningSemitones = c.tuning;
        voice->runControlUpdate();
        EXPECT_FLOAT_EQ (voice->control.liveOffsets[100], c.expected) << c.tuning;
        // The frame's own offset of 1 stays in the sum: a tuning of 300 gives 1 + 128 = 129.
        EXPECT_FLOAT_EQ (voice->control.liveOffsets[30], 1.0f + c.expected) << c.tuning;
    }
}

TEST_F (VoiceControlUpdate, OctaveContourMovesEachSourcePitch)
{
    auto& contours = voice->params.synth.contours;
    // Sources 1 to 4 end up in live entries 6 to 9. For source 1, a contour of 0.25 is two
    // octaves, so base 2 moves to 4 and the pitch rises by 24 semitones.
    contours.discreteOctaveBase = { 2, 0, -4, 4 };
    contours.octaveContour = { 0.25f, 0.0f, -0.125f, 0.125f };
    voice->frame.offsets[7] = 0.5f;

    voice->runControlUpdate();

    EXPECT_FLOAT_EQ (voice->control.liveOffsets[6], 24.0f);
    EXPECT_FLOAT_EQ (voice->control.liveOffsets[7], 0.5f); // contour 0 adds nothing
    EXPECT_FLOAT_EQ (voice->control.liveOffsets[8], 0.0f); // already at the lowest octave
    EXPECT_FLOAT_EQ (voice->control.liveOffsets[9], 0.0f); // already at the highest octave
}

TEST (VoiceControlLaws, OctaveContourTable)
{
    struct Case
    {
        int base;
        float contour;
        float semitones;
    };
    // A contour step of 0.125 is one octave, and base plus contour stays within -4 to 4 octaves.
    // From base 0, a contour of 1 therefore stops at 4 octaves, or 48 semitones. A base of 9
    // counts as 4 and has no room left above it, and a contour that is not a number adds nothing.
    const Case cases[] = {
        { 2, 0.25f, 24.0f }, { 0, 0.125f, 12.0f }, { 0, -0.125f, -12.0f },
        { 0, 0.0f, 0.0f },   { 0, 1.0f, 48.0f },   { 0, -1.0f, -48.0f },
        { 9, 0.125f, 0.0f }, { -9, -0.5f, 0.0f },  { 1, std::numeric_limits<float>::quiet_NaN(), 0.0f }
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (velmor::octaveContourSemitones (c.base, c.contour), c.semitones) << c.base << " " << c.contour;
}

TEST (VoiceControlLaws, NoiseSampleClockRatio)
{
    // The position sets a power of two with 1 in the middle: 0 reaches 16 octaves down, 0.25
    // reaches 8 down, and 1 only 4 up, a ratio of 16. Positions above 1 are treated as 1, and NaN
    // falls back to the neutral ratio.
    EXPECT_FLOAT_EQ (velmor::noiseSampleClockRatio (0.0f), std::exp2 (-16.0f));
    EXPECT_FLOAT_EQ (velmor::noiseSampleClockRatio (0.5f), 1.0f);
    EXPECT_FLOAT_EQ (velmor::noiseSampleClockRatio (1.0f), 16.0f);
    EXPECT_FLOAT_EQ (velmor::noiseSampleClockRatio (0.25f), std::exp2 (-8.0f));
    EXPECT_FLOAT_EQ (velmor::noiseSampleClockRatio (std::numeric_limits<float>::quiet_NaN()), 1.0f);
    EXPECT_FLOAT_EQ (velmor::noiseSampleClockRatio (7.0f), 16.0f);
}

TEST_F (VoiceControlUpdate, DirectSampleClockSetsTheNoiseClockRatio)
{
    // Position 0 would give 2^-16, far from 1, so the first check can tell an unused position from
    // one that was applied.
    voice->params.synth.subNoise.samplePitchPosition = 0.0f;
    voice->runControlUpdate();
    EXPECT_FLOAT_EQ (voice->control.noiseSampleClockRatio, 1.0f); // switch off: untouched

    voice->params.synth.subNoise.directSampleClock = true;
    voice->runControlUpdate();
    EXPECT_FLOAT_EQ (voice->control.noiseSampleClockRatio, std::exp2 (-16.0f));
}

TEST_F (VoiceControlUpdate, LfoOffsetsFromTheLiveBlock)
{
    auto& v = *voice;
    v.frame.offsets[60] = 9.0f;  // LFO 1 rate: clamped to 4 octaves
    v.frame.offsets[65] = 0.25f; // LFO 2 phase
    v.frame.offsets[70] = -2.0f; // LFO 3 depth: clamped to -1
    // An offset that is not a number must come out as 0 on LFO 2's rate, without disturbing the
    // phase offset of the same LFO.
    v.frame.offsets[61] = std::numeric_limits<float>::quiet_NaN();

    v.runControlUpdate();

    EXPECT_FLOAT_EQ (v.lfos[0].rateModulationOctaves, 4.0f);
    EXPECT_FLOAT_EQ (v.lfos[1].rateModulationOctaves, 0.0f);
    EXPECT_FLOAT_EQ (v.lfos[1].phaseModulation, 0.25f);
    EXPECT_FLOAT_EQ (v.lfos[2].amountModulation, -1.0f);
}

TEST_F (VoiceControlUpdate, RoutedRatePositionOfAnLfoIsClampedToOne)
{
    auto& v = *voice;
    v.params.synth.lfoBlock.ratePosition[4] = 0.8f;
    v.frame.offsets[76] = 0.5f; // LFO 5 rate position

    // Copied before the update, so it starts from the same state as the voice's own LFO. Position
    // 0.8 plus offset 0.5 is 1.3, which must act like position 1, and setRate turns that into the
    // expected increment and rate.
    velmor::Lfo reference = v.lfos[4];
    reference.setRate (1.0f, v.params.synth.lfoBlock.rateLaw[4], v.params.synth.lfoBlock.syncGrid[4]);

    v.runControlUpdate();
    EXPECT_DOUBLE_EQ (v.lfos[4].phaseIncrement, reference.phaseIncrement);
    EXPECT_FLOAT_EQ (v.lfos[4].rateHz, reference.rateHz);
}

TEST_F (VoiceControlUpdate, EnvelopeTimingOffsetsSetTheEnvelopesUpAgain)
{
    auto& v = *voice;
    // Read before any offset is applied, as the reference for both checks.
    const float attack = v.envelopes[0].attackSeconds;
    v.frame.offsets[84] = 1.0f; // ENV 1 attack, one octave longer

    v.runControlUpdate();
    EXPECT_FLOAT_EQ (v.envelopes[0].attackSeconds, 2.0f * attack);

    // Going back to 0 must restore the first attack time exactly. That holds only if the time is
    // derived from the parameter and not from the already doubled value.
    v.frame.offsets[84] = 0.0f;
    v.runControlUpdate();
    EXPECT_FLOAT_EQ (v.envelopes[0].attackSeconds, attack);
}

TEST_F (VoiceControlUpdate, DriftIsSampledFromThePhaseAtTheMotionDepth)
{
    auto& v = *voice;
    // The ramp's current value is set along with its target, so the depth is 1 at once. At a phase
    // of 0.25 the drift is then 0.28, and with depth 0 it must be exactly 0.
    v.dnaMotionRamp.setCurrentAndTargetValue (1.0f);
    v.control.driftPhase = 0.25;
    v.runControlUpdate();
    EXPECT_NEAR (v.control.driftValue, 0.28f, 1.0e-6f);

    v.dnaMotionRamp.setCurrentAndTargetValue (0.0f);
    v.runControlUpdate();
    EXPECT_EQ (v.control.driftValue, 0.0f);
}

TEST_F (VoiceControlUpdate, PhaseOffsetTargetsFromTheRoutedPhases)
{
    // The rows the phase offsets read.
    EXPECT_EQ (rowOf ("phaseDegrees"), 94 - firstParameterDestination);
    EXPECT_EQ (rowOf ("osc2PhaseDegrees"), 96 - firstParameterDestination);
    // With 93 taken off, the four rows are 1, 3, 7 and 8. A row added to the table ahead of them
    // moves them and makes these checks fail.
    EXPECT_EQ (rowOf ("osc4PhaseDegrees"), 100 - firstParameterDestination);
    EXPECT_EQ (rowOf ("randomPhase"), 101 - firstParameterDestination);

    auto& v = *voice;
    v.params.synth.sourceCore.unisonVoices[0] = 3;
    routeWheel (0, "unisonPhaseSpread", 1.0f);
    compile();
    v.control.sources.modWheel = 1.0f;
    v.runControlUpdate();

    const float w = routeOffsetOf ("unisonPhaseSpread");
    ASSERT_TRUE (std::isfinite (w));
    ASSERT_NE (w, 0.0f);
    // Three units lie evenly across the spread w: unit 0 at -w / 2, unit 1 at 0 and unit 2 at w /
    // 2, also in the other sources.
    EXPECT_FLOAT_EQ (v.sourceRender.phaseOffsetTargets[0][0], -0.5f * w);
    EXPECT_FLOAT_EQ (v.sourceRender.phaseOffsetTargets[2][1], 0.0f);
    EXPECT_FLOAT_EQ (v.sourceRender.phaseOffsetTargets[3][2], 0.5f * w);
    EXPECT_TRUE (v.control.phaseOffsetsMoving);

    // A routed source phase shifts every unit of its source.
    routeWheel (1, "osc3PhaseDegrees", 1.0f);
    compile();
    v.runControlUpdate();
    const float p3 = routeOffsetOf ("osc3PhaseDegrees");
    ASSERT_NE (p3, 0.0f);
    // Unit 1 is the middle one and gets nothing from the spread, so the routed phase of source 3
    // shows up alone. Source 2 keeps 0, as the route must not leak into its neighbour.
    EXPECT_FLOAT_EQ (v.sourceRender.phaseOffsetTargets[2][1], p3);
    EXPECT_FLOAT_EQ (v.sourceRender.phaseOffsetTargets[1][1], 0.0f);
}

} // namespace
