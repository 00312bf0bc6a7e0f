/*
 * Checks what a single voice puts into its source values, envelope amounts, route offsets and FM
 * lanes when evaluateModulationSources runs. The tests skip the engine and write the voice's
 * inputs directly, evaluate once or many times and read the control and frame records. Settings
 * that the voice keeps in a prepared form need an extra step first: routes must be compiled and
 * MSEG blocks taken over by configureModulators. Other inputs, such as velocity, expression values
 * and scopes, are picked up at the next evaluation.
 */
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{

using velmor::Voice;

constexpr int modWheelSource = 6;
constexpr int osc1PanDestination = 7; // slot 10 of the offset record

// The quality mode is set before prepare, which uses it to settle the rate the voice renders at.
// With mode 0 that is the plain 48000 Hz given here.
std::unique_ptr<Voice> preparedVoice()
{
    auto voice = std::make_unique<Voice>();
    voice->params.synth.filterRouting.qualityMode = 0;
    voice->prepare (48000.0, {});
    return voice;
}

TEST (VoiceModulationSources, EnvelopeAmountsWithVelocityAndBipolarBounds)
{
    // The expected amount is amount + sensitivity x velocity, held within its bounds: 0.25 + 0.5 x
    // 0.5 = 0.5 in the fourth row. ENV 1 also multiplies its amount by the amp velocity first,
    // giving 0.25 + 0.2 = 0.45.
    struct Case
    {
        const char* label;
        size_t envelope;
        float amount;
        float sensitivity;
        float velocity;
        float bipolarLevel; ///< 2: not set
        float expected;
    };
    const Case cases[] = {
        { "clamped at 1", 1, 0.5f, 0.5f, 1.0f, 2.0f, 1.0f },
        { "bipolar keeps its sign", 1, -0.8f, 0.5f, 0.0f, -0.8f, -0.8f },
        { "unipolar stops at 0", 2, -0.8f, 0.0f, 0.0f, 2.0f, 0.0f },
        { "sum below 1", 3, 0.25f, 0.5f, 0.5f, 2.0f, 0.5f },
        { "ENV 1 scales by the amp velocity", 0, 0.5f, 0.25f, 0.8f, 2.0f, 0.5f * 0.5f + 0.8f * 0.25f },
    };

    for (const auto& c : cases)
    {
        // A new voice per row keeps the ramps and levels of one case out of the next.
        auto voice = preparedVoice();
        voice->velocity = c.velocity;
        voice->amplitudeVelocity = 0.5f;
        voice->envelopeVelocityAmounts[c.envelope] = c.sensitivity;
        // Setting current and target together leaves the ramp nothing to do, so the first
        // evaluation already sees the full amount.
        voice->ramps.envelopeAmounts[c.envelope].setCurrentAndTargetValue (c.amount);
        // A stored level in the bipolar range lowers the bound below 0. With the value 2 the bound
        // stays at 0, which is why -0.8 survives in the second row but becomes 0 in the third.
        voice->params.synth.lfoBlock.envelopeLevels[c.envelope] = c.bipolarLevel;

        voice->evaluateModulationSources();
        EXPECT_NEAR (voice->control.envelopeAmounts[c.envelope], c.expected, 1.0e-6f) << c.label;
        EXPECT_NEAR (voice->frame.envelopeAmounts[c.envelope], c.expected, 1.0e-6f) << c.label;
    }
}

TEST (VoiceModulationSources, AmpEnvelopeAmountIsHandedToTheOutputStage)
{
    auto voice = preparedVoice();
    voice->velocity = 0.6f;
    voice->envelopeVelocityAmounts[0] = 1.0f;
    voice->startNote (60, 0.6f, 1, 1);
    // Written after startNote so that the start of the note cannot replace it. The source expected
    // below is 0.5 x 0.6 = 0.3, so the evaluation has to use this level before moving the envelope
    // on.
    voice->envelopes[0].level = 0.5f;

    voice->evaluateModulationSources();
    EXPECT_FLOAT_EQ (voice->frame.ampEnvelopeAmount, 0.6f);
    EXPECT_FLOAT_EQ (voice->control.sources.env1, 0.3f);
}

TEST (VoiceModulationSources, NegativeAmountsMarkTheSourceAsInverted)
{
    auto voice = preparedVoice();
    voice->ramps.envelopeAmounts[1].setCurrentAndTargetValue (-0.5f);
    // The ramp alone would not do: without a bipolar level stored here the negative amount would
    // be held at 0 and nothing would be inverted.
    voice->params.synth.lfoBlock.envelopeLevels[1] = -0.5f;

    voice->evaluateModulationSources();
    // The 1 must be 64 bits wide because source ids go beyond 31, and shifting a 32-bit value that
    // far is undefined.
    EXPECT_NE (voice->control.sources.invertedSourceMask & (uint64_t{ 1 } << velmor::modSourceEnv2), 0u);
    EXPECT_EQ (voice->control.sources.invertedSourceMask & (uint64_t{ 1 } << velmor::modSourceEnv3), 0u);
}

TEST (VoiceModulationSources, NoteValues)
{
    auto voice = preparedVoice();
    voice->note = 90;
    voice->noteStamp = 7;
    voice->velocity = 0.5f;
    voice->keyHeld = true;
    voice->noteState.randomValues = { 0.75f, -0.25f, 0.125f, 0.0f };
    voice->expressionInputs = { 0.1f, 0.3f, 0.6f, 0.2f, 0.9f };
    voice->params.synth.pitchReference.vectorPitchOffset = 10.0f;

    voice->evaluateModulationSources();
    // A reference to the live record, so the checks after the second evaluation read the new
    // values through it.
    const auto& s = voice->control.sources;
    // Fits (90 - 60) / 60. The pitch offset of 10 is left out here but counts in the key position,
    // (90 + 10) / 127.
    EXPECT_FLOAT_EQ (s.keyTrack, 0.5f);
    EXPECT_FLOAT_EQ (s.keyPosition, 100.0f / 127.0f);
    EXPECT_FLOAT_EQ (s.noteRandom, 1.0f); // 2 x 0.75, clamped
    EXPECT_FLOAT_EQ (s.noteRandom2, 0.125f);
    EXPECT_FLOAT_EQ (s.noteAlternate1, 1.0f);
    EXPECT_FLOAT_EQ (s.noteAlternate2, 0.0f);
    EXPECT_FLOAT_EQ (s.velocity, 0.5f);
    EXPECT_FLOAT_EQ (s.aftertouch, 0.6f);
    EXPECT_FLOAT_EQ (s.modWheel, 0.1f);
    EXPECT_FLOAT_EQ (s.gate, 1.0f);

    // With this on, the note random value is the second entry as it stands, -0.25, instead of
    // twice the first.
    voice->params.synth.randomStreams.vectorNoteRandom = true;
    voice->params.synth.pitchReference.velocityFloor = 0.2f;
    voice->params.synth.pitchReference.velocityCurve = 4.0f;
    voice->note = 0;
    voice->keyHeld = false;
    voice->evaluateModulationSources();
    EXPECT_FLOAT_EQ (s.keyTrack, -1.0f);
    EXPECT_FLOAT_EQ (s.noteRandom, -0.25f);
    // The curve bends the velocity first and the floor then squeezes it into 0.2 to 1: 6.389 /
    // 53.598 x 0.8 + 0.2 is about 0.295 for a velocity of 0.5.
    EXPECT_FLOAT_EQ (s.velocity, std::expm1 (2.0f) / std::expm1 (4.0f) * 0.8f + 0.2f);
    EXPECT_FLOAT_EQ (s.gate, 0.0f);
}

TEST (VoiceModulationSources, OffsetsAreZeroWithoutRoutesAndFollowTheRoutesOtherwise)
{
    auto voice = preparedVoice();
    // Stale values in the whole record show that an evaluation without routes clears it rather
    // than leaving it alone.
    voice->frame.offsets.fill (0.5f);
    voice->evaluateModulationSources();
    for (float value : voice->frame.offsets)
        ASSERT_EQ (value, 0.0f);

    auto& route = voice->params.synth.routes[0];
    route.enabled = true;
    route.source = modWheelSource;
    route.destination = osc1PanDestination;
    route.amount = 0.5f;
    // The evaluation works from the compiled routes, so an edit of the parameters has no effect
    // until this call.
    voice->routes.compile (voice->params.synth.routes);
    voice->expressionInputs[0] = 1.0f;

    voice->evaluateModulationSources();
    EXPECT_NE (voice->frame.offsets[10], 0.0f);
    // The neighbouring slot shows that the route writes to its own destination alone.
    EXPECT_EQ (voice->frame.offsets[11], 0.0f);
}

TEST (VoiceModulationSources, UnreadPerVoiceLfosKeepTheirTimingWithoutOutput)
{
    auto voice = preparedVoice();
    // The test depends on LFO 1 starting out unread; a prepared voice that used it would take the
    // ordinary path.
    ASSERT_FALSE (voice->lfoInUse[0]);
    const double startPhase = voice->lfos[0].phase;

    for (int i = 0; i < 100; ++i)
        voice->evaluateModulationSources();
    EXPECT_EQ (voice->control.sources.lfo1, 0.0f);

    // The phase may lag while nobody reads the LFO, so it is compared after one evaluation that
    // does read it. That makes 100 + 1 steps, and subtracting the floor wraps the expected phase
    // into 0 to 1.
    voice->lfoInUse[0] = true;
    voice->evaluateModulationSources();
    const double expected = startPhase + 101.0 * voice->lfos[0].phaseIncrement;
    EXPECT_NEAR (voice->lfos[0].phase, expected - std::floor (expected), 1.0e-9);
}

TEST (VoiceModulationSources, GlobalScopeLfosReadTheEngineValues)
{
    auto voice = preparedVoice();
    voice->params.synth.lfoBlock.lfos[2].scope = 0;
    voice->params.synth.lfoBlock.lfos[5].scope = 0;
    voice->modulationContext.lfo1to4[2] = 0.4f;
    // The engine values come in two arrays of four, so lfos[5], which is LFO 6, reads index 5 - 4
    // = 1 of the second.
    voice->modulationContext.lfo5to8[1] = -0.3f;

    voice->evaluateModulationSources();
    EXPECT_FLOAT_EQ (voice->control.sources.lfo3, 0.4f);
    EXPECT_FLOAT_EQ (voice->control.sources.lfo5to8[1], -0.3f);
}

TEST (VoiceModulationSources, FmLanesSlewTowardsTheirSelectedSource)
{
    auto voice = preparedVoice();
    auto& switches = voice->params.synth.sourceSwitches;
    switches.sharedFmBank.modulationSource = 16; // velocity
    switches.sharedFmBank.modulationDepth = 0.5f;
    switches.sourceFmBanks[1].modulationSource = 8; // macro 1
    switches.sourceFmBanks[1].modulationDepth = 1.0f;
    voice->params.synth.voiceExtras.ownFmBank[1] = true;
    voice->velocity = 1.0f;
    voice->noteState.macros[0] = -0.5f;

    // From zero, one step covers the fraction k of the way to source x depth: the shared lane
    // heads for 1 x 0.5 and lane 1 for -0.5 x 1. Lane 0 has no bank of its own and must equal the
    // shared lane exactly.
    const float k = voice->fmSmoothingCoefficient;
    voice->evaluateModulationSources();
    EXPECT_FLOAT_EQ (voice->fmSmoothedShared, 0.5f * k);
    EXPECT_FLOAT_EQ (voice->fmSmoothedPerSource[0], voice->fmSmoothedShared);
    EXPECT_FLOAT_EQ (voice->fmSmoothedPerSource[1], -0.5f * k);

    for (int i = 0; i < 48000; ++i)
        voice->evaluateModulationSources();
    EXPECT_NEAR (voice->fmSmoothedShared, 0.5f, 1.0e-4f);
    EXPECT_NEAR (voice->fmSmoothedPerSource[1], -0.5f, 1.0e-4f);
}

TEST (VoiceModulationSources, WithoutRoutesEveryOffsetIsClearedIncludingNegativeZero)
{
    auto voice = preparedVoice();
    ASSERT_FALSE (voice->routes.holdsAnyRoute());

    // Negative zero compares equal to zero, so code that skips slots already equal to 0 would
    // leave it there. The signbit check below catches that, and NaN catches clearing by
    // multiplication.
    for (const float stale : { 0.3f, -0.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        voice->frame.offsets[5] = stale;
        voice->frame.offsets[99] = stale;
        voice->evaluateModulationSources();
        for (size_t k = 0; k < voice->frame.offsets.size(); ++k)
        {
            EXPECT_EQ (voice->frame.offsets[k], 0.0f) << stale << " " << k;
            EXPECT_FALSE (std::signbit (voice->frame.offsets[k])) << stale << " " << k;
        }
    }
}

TEST (VoiceModulationSources, PerVoiceMsegsAreReadOnlyWhenRouted)
{
    auto voice = preparedVoice();
    auto& settings = voice->params.synth.msegs[0];
    settings.pointCount = 2;
    // Equal levels at both points make the curve flat, so the expected 0.4 does not depend on how
    // far the MSEG has run.
    settings.pointLevels[0] = 0.4f;
    settings.pointLevels[1] = 0.4f;
    voice->configureModulators(); // the MSEG takes its block

    voice->evaluateModulationSources();
    EXPECT_EQ (voice->control.sources.mseg1, 0.0f);

    auto& route = voice->params.synth.routes[0];
    route.enabled = true;
    route.source = velmor::modSourceMseg1;
    route.destination = osc1PanDestination;
    route.amount = 1.0f;
    voice->routes.compile (voice->params.synth.routes);
    voice->evaluateModulationSources();
    EXPECT_FLOAT_EQ (voice->control.sources.mseg1, 0.4f);

    // A global MSEG reads the engine's value.
    settings.scope = 0;
    // No configureModulators call is needed after the scope change, because the evaluation reads
    // the scope from the parameters each time.
    voice->modulationContext.mseg1and2[0] = -0.7f;
    voice->evaluateModulationSources();
    EXPECT_FLOAT_EQ (voice->control.sources.mseg1, -0.7f);
}

} // namespace
