/*
 * Renders a single voice frame by frame through renderFrameOutput and checks the path from the
 * source pairs to the stereo sum. A helper builds a voice with its amplitude envelope held at full
 * level, its filters dry and source A alone sounding at 1, so the expected output is a product of
 * a few known factors. Tests then change one part of that state and compare: gain, declick steps,
 * filter routes, sends, followers or noise. Some depend on state kept between frames, such as the
 * last output, the declick offset and the noise hold counter, and therefore render several frames
 * in a row.
 */
#include "engine/modulation/ModOffsetBlock.h"
#include "engine/voice/Voice.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using velmor::Envelope;
using velmor::Voice;

constexpr double hostRate = 48000.0;
constexpr double renderRate = 96000.0; // quality mode 1: 2x
const std::array<const velmor::WavetableBank*, 4> nullBanks{};

// These codes belong to the main filter routes. The routes to filters 3 and 4 use other numbers: 0
// is none, 1 filter 3, 2 filter 4 and 3 both.
constexpr int routeFilter1 = 0;
constexpr int routeFilter2 = 1;
constexpr int routeBoth = 2;
constexpr int routeDirect = 3;
// The level factor that applies while the sources at index 2 and 3 are silent. With the helper
// voice it is the complete output, so most expectations below are multiples of it.
constexpr float headroomSilent = 0.16f;
const int ampLevelSlot = velmor::modDestinationSlot (33).slot; // "Amp Level"

/** A sounding voice whose filters pass their inputs dry, source A direct to the outputState. */
std::unique_ptr<Voice> soundingVoice()
{
    auto voice = std::make_unique<Voice>();
    voice->params.synth.filterRouting.qualityMode = 1;
    voice->prepare (hostRate, nullBanks);
    // Any valid note will do; the test for the idle envelope expects it to be replaced by -1.
    voice->note = 60;

    // Envelope 0 is the amplitude envelope. Placing it directly in sustain at level 1 skips the
    // attack and makes its gain exactly 1.
    auto& amp = voice->envelopes[0];
    amp.stage = Envelope::sustain;
    amp.level = 1.0f;

    auto& r = voice->ramps;
    r.outputGain.setCurrentAndTargetValue (1.0f);
    // The sub is muted, so that source A is the only thing heard.
    r.subLevel.setCurrentAndTargetValue (0.0f);
    for (auto& mix : r.mixes)
        mix.setCurrentAndTargetValue (0.0f);
    for (auto& drive : r.drives)
        drive.setCurrentAndTargetValue (1.0f);
    // In parallel routing the centre position keeps both filters at full weight.
    r.balance.setCurrentAndTargetValue (0.5f);
    r.branchPan.setCurrentAndTargetValue (0.0f);

    voice->params.synth.filterRouting.sourceFilterRoute = { routeDirect, routeDirect, routeDirect, routeDirect };
    voice->frame.ampEnvelopeAmount = 1.0f;
    voice->frame.sourcePairs[0] = { 1.0f, 1.0f };
    return voice;
}

/** Filters 3 and 4 passing their inputs dry at unity gain. */
void makeExtraFiltersDry (Voice& voice)
{
    // This only prepares the filters. A test must still send signal to them, either with
    // filters34InUse and a source route or with filter34Input.
    voice.filter34InUse = { true, true };
    voice.filterStageGains = { 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f };
    voice.outputState.extraBalance = 0.5f;
    voice.outputState.extraPan = 0.0f;
}

std::array<float, 2> renderOne (Voice& voice)
{
    // renderFrameOutput adds to its arguments, so both must start at 0 to read one frame on its
    // own.
    float left = 0.0f, right = 0.0f;
    voice.renderFrameOutput (left, right);
    return { left, right };
}

//==============================================================================
struct LevelCase
{
    const char* label;
    float levelC, levelD, vectorAmount, factor;
};

// The factor falls from 0.16 through 0.135 to 0.12 as the count of sounding extra sources goes
// from 0 to 1 to 2, with straight lines between. Two at half level count as one, and 1.5 gives
// (0.135 + 0.12) / 2 = 0.1275. The vector amount Z then blends back towards 0.16: with both
// sounding, Z = 0.5 gives (0.12 + 0.16) / 2 = 0.14.
TEST (VoiceFrameOutput, LevelFactorFollowsTheSoundingExtraSources)
{
    const LevelCase cases[]{
        { "C and D silent", 0.0f, 0.0f, 0.0f, 0.16f },
        { "one at full level", 1.0f, 0.0f, 0.0f, 0.135f },
        { "the other at full level", 0.0f, 0.02f, 0.0f, 0.135f },
        { "both at full level", 1.0f, 1.0f, 0.0f, 0.12f },
        { "0.0055 counts as half", 0.0055f, 0.0f, 0.0f, 0.1475f },
        { "two halves count as one", 0.0055f, 0.0055f, 0.0f, 0.135f },
        { "one and a half", 1.0f, 0.0055f, 0.0f, 0.1275f },
        { "below 0.001 counts nothing", 0.0009f, 0.0f, 0.0f, 0.16f },
        { "Z = 1 gives 0.16 with both sounding", 1.0f, 1.0f, 1.0f, 0.16f },
        { "Z = 1 gives 0.16 with one sounding", 1.0f, 0.0f, 1.0f, 0.16f },
        { "Z = 0.5 is halfway", 1.0f, 1.0f, 0.5f, 0.14f },
    };

    for (const auto& c : cases)
    {
        auto voice = soundingVoice();
        // Sources 2 and 3 are the C and D of the table. Only their levels are set and their pairs
        // carry no signal, so the output shows the factor alone.
        voice->frame.sources[2].level = c.levelC;
        voice->frame.sources[3].level = c.levelD;
        voice->frame.vectorAmount = c.vectorAmount;
        const auto out = renderOne (*voice);
        EXPECT_NEAR (out[0], c.factor, 1.0e-6f) << c.label;
        EXPECT_NEAR (out[1], c.factor, 1.0e-6f) << c.label;
    }
}

// Both levels are full, which would give 0.12, but the source with engine 5 is left out of the
// count, so the factor for one source, 0.135, applies.
TEST (VoiceFrameOutput, ASourceOnEngineFiveDoesNotCountAsSounding)
{
    auto voice = soundingVoice();
    voice->frame.sources[2].level = 1.0f;
    voice->frame.sources[3].level = 1.0f;
    voice->sourceUnits (3)[0].settings.head.engineId = 5;
    EXPECT_NEAR (renderOne (*voice)[0], 0.135f, 1.0e-6f);
}

struct GainCase
{
    const char* label;
    // A voiceAmp of -1 leaves the gain unchanged, so the other cases use it as their neutral
    // value.
    float envelopeLevel, envelopeAmount, ampOffset, voiceAmp, outputGain, expected;
};

// Every factor multiplies the base of 0.16. The amp level offset is added to 1 and the sum is
// limited to 0..2: an offset of 0.5 gives 0.16 * 1.5 = 0.24, one of 3 gives 0.16 * 2 = 0.32 and
// one of -3 gives silence. The voice amplifier at position 0.25 halves the output.
TEST (VoiceFrameOutput, VoiceGainMultipliesEnvelopeAmountOffsetAndOutputGain)
{
    const GainCase cases[]{
        { "envelope level", 0.5f, 1.0f, 0.0f, -1.0f, 1.0f, 0.08f },
        { "ENV 1 amount", 1.0f, 0.25f, 0.0f, -1.0f, 1.0f, 0.04f },
        { "amp level offset", 1.0f, 1.0f, 0.5f, -1.0f, 1.0f, 0.24f },
        { "amp level offset clamps at 2", 1.0f, 1.0f, 3.0f, -1.0f, 1.0f, 0.32f },
        { "amp level offset clamps at 0", 1.0f, 1.0f, -3.0f, -1.0f, 1.0f, 0.0f },
        { "voice amplifier position", 1.0f, 1.0f, 0.0f, 0.25f, 1.0f, 0.08f },
        { "output gain", 1.0f, 1.0f, 0.0f, -1.0f, 2.0f, 0.32f },
    };

    for (const auto& c : cases)
    {
        auto voice = soundingVoice();
        voice->envelopes[0].level = c.envelopeLevel;
        voice->frame.ampEnvelopeAmount = c.envelopeAmount;
        voice->frame.offsets[ampLevelSlot] = c.ampOffset;
        voice->params.synth.filterPair.vectorVoiceAmp = c.voiceAmp;
        voice->ramps.outputGain.setCurrentAndTargetValue (c.outputGain);
        EXPECT_NEAR (renderOne (*voice)[0], c.expected, 1.0e-6f) << c.label;
    }
}

// When a note starts on a voice that still sounds, the difference between the last output and the
// new one is added as an offset that dies away. The output therefore has no jump on the first
// frame and approaches the new signal exponentially.
TEST (VoiceFrameOutput, ARetriggeredVoiceStartsFromItsLastOutputAndFadesInOneMillisecond)
{
    auto voice = soundingVoice();
    for (int i = 0; i < 4; ++i)
        renderOne (*voice);
    // The fade starts from this stored value, so it has to be known before the retrigger.
    ASSERT_NEAR (voice->noteStartState.lastOutput[0], headroomSilent, 1.0e-6f);

    // The new note starts silent: the step to it decays with a 1 ms time constant.
    voice->noteStartState.startedWhileActive = true;
    voice->frame.sourcePairs[0] = { 0.0f, 0.0f };
    // Factor per frame for a 1 ms time constant: exp(-1 / 96) at 96 kHz, about 0.9896.
    const double decay = std::exp (-1.0 / (0.001 * renderRate));
    // Counting starts at 0 because the first frame carries the full step; decay sets in with the
    // second. At frame 200, about 12 % of the step is left.
    for (int n = 0; n <= 200; ++n)
    {
        const auto out = renderOne (*voice);
        ASSERT_NEAR (out[0], headroomSilent * std::pow (decay, n), 1.0e-6) << n;
        ASSERT_NEAR (out[1], out[0], 1.0e-9f);
    }
    // The flag is used up by the first frame. If it stayed set, each frame would start a new step
    // from the last output.
    EXPECT_FALSE (voice->noteStartState.startedWhileActive);

    // After 96 frames (1 ms at 96 kHz) the step has fallen to 1/e.
    auto again = soundingVoice();
    renderOne (*again);
    again->noteStartState.startedWhileActive = true;
    // The new signal is half as loud, so the step is 0.16 - 0.08 = 0.08. After 96 frames the
    // output is 0.08 + 0.08 / e, about 0.109.
    again->frame.sourcePairs[0] = { 0.5f, 0.5f };
    std::vector<float> outputs;
    for (int n = 0; n <= 96; ++n)
        outputs.push_back (renderOne (*again)[0]);
    EXPECT_NEAR (outputs.front(), headroomSilent, 1.0e-6f);
    EXPECT_NEAR (outputs.back(), 0.08f + 0.08f / std::exp (1.0f), 1.0e-4f);
}

struct NonFiniteCase
{
    const char* label;
    float value;
};

const std::array<NonFiniteCase, 3> nonFiniteCases{ { { "NaN", std::numeric_limits<float>::quiet_NaN() },
                                                     { "infinity", std::numeric_limits<float>::infinity() },
                                                     { "minus infinity", -std::numeric_limits<float>::infinity() } } };

// The step is computed from the last output, so a NaN or infinity there would enter the offset and
// from there the following frames. The expected result is no step at all: the new signal appears
// directly at 0.16.
TEST (VoiceFrameOutput, ANonFiniteLastOutputGivesNoDeclickStep)
{
    for (const auto& c : nonFiniteCases)
    {
        auto voice = soundingVoice();
        voice->noteStartState.lastOutput = { c.value, c.value };
        voice->noteStartState.startedWhileActive = true;

        const auto out = renderOne (*voice);
        EXPECT_NEAR (out[0], headroomSilent, 1.0e-6f) << c.label;
        EXPECT_NEAR (out[1], headroomSilent, 1.0e-6f) << c.label;
        EXPECT_EQ (voice->noteStartState.declickOffset[0], 0.0f) << c.label;
        EXPECT_EQ (voice->noteStartState.declickOffset[1], 0.0f) << c.label;
    }
}

// The two sides are handled separately. The left offset is bad and becomes 0, while the right one
// still adds its full 0.25 on the first frame, giving 0.41. The last output is checked too, since
// a bad value stored there would return at the next retrigger.
TEST (VoiceFrameOutput, ANonFiniteDeclickOffsetIsResetAndTheOutputStaysClean)
{
    for (const auto& c : nonFiniteCases)
    {
        auto voice = soundingVoice();
        voice->noteStartState.declickOffset = { c.value, 0.25f };

        const auto out = renderOne (*voice);
        EXPECT_NEAR (out[0], headroomSilent, 1.0e-6f) << c.label;
        EXPECT_NEAR (out[1], headroomSilent + 0.25f, 1.0e-6f) << c.label;
        EXPECT_EQ (voice->noteStartState.declickOffset[0], 0.0f) << c.label;
        EXPECT_TRUE (std::isfinite (voice->noteStartState.lastOutput[0])) << c.label;
        EXPECT_NEAR (voice->noteStartState.lastOutput[1], headroomSilent + 0.25f, 1.0e-6f) << c.label;
    }
}

// The sends have a declick of their own with one value per send, and the same rule applies: a bad
// value becomes 0 and its neighbours keep fading.
TEST (VoiceFrameOutput, NonFiniteSendDeclickValuesAndStoredSendsBecomeZero)
{
    for (const auto& c : nonFiniteCases)
    {
        auto voice = soundingVoice();
        auto& declick = voice->audioGraphDeclick;
        // Set by hand, because no retrigger has started this fade.
        declick.active = true;
        declick.values.fill (0.0f);
        declick.values[0] = c.value;
        declick.values[1] = 0.5f;

        renderOne (*voice);
        EXPECT_EQ (declick.values[0], 0.0f) << c.label;
        EXPECT_GT (declick.values[1], 0.0f) << c.label;
        for (const float stored : voice->audioGraphOutput)
            EXPECT_TRUE (std::isfinite (stored)) << c.label;

        // A retrigger against a non-finite stored send starts no send step.
        voice->audioGraphOutput.fill (c.value);
        voice->noteStartState.startedWhileActive = true;
        renderOne (*voice);
        for (size_t i = 0; i < declick.values.size(); ++i)
            EXPECT_EQ (declick.values[i], 0.0f) << c.label << " " << i;
        for (const float stored : voice->audioGraphOutput)
            EXPECT_TRUE (std::isfinite (stored)) << c.label;
    }
}

// An idle amplitude envelope ends the voice: the frame leaves the sum alone, the note becomes -1,
// and the sends are set to 0 so that their old 0.7 is not read again.
TEST (VoiceFrameOutput, AnIdleAmplitudeEnvelopeAddsNothingAndClearsTheNote)
{
    auto voice = soundingVoice();
    voice->envelopes[0].stage = Envelope::idle;
    voice->envelopes[0].level = 0.0f;
    voice->frame.sends.fill (0.7f);

    // Starting values other than 0 distinguish "adds nothing" from "writes 0".
    float left = 0.25f, right = -0.25f;
    voice->renderFrameOutput (left, right);
    EXPECT_EQ (left, 0.25f);
    EXPECT_EQ (right, -0.25f);
    EXPECT_EQ (voice->note, -1);
    for (const float send : voice->frame.sends)
        EXPECT_EQ (send, 0.0f);
}

struct RouteCase
{
    const char* label;
    int filterRouting;
    int sourceRoute;
    float balance;
    // The part of the source that is heard, as a factor on 0.16.
    float expectedShare;
};

// The balance works as a probe here: at 0 the output shows what reached filter 1, at 1 what
// reached filter 2. "Both" gives each filter half in Parallel, so 0.16 * 0.5 = 0.08, but sends
// everything to filter 1 in Split. Direct skips the filters and their balance.
TEST (VoiceFrameOutput, MainRoutesFeedTheFiltersByTheirShare)
{
    // Balance 0 hears filter 1 only, balance 1 filter 2 only.
    const RouteCase cases[]{
        { "Both in Parallel: half reaches filter 1", 0, routeBoth, 0.0f, 0.5f },
        { "Both in Parallel: half reaches filter 2", 0, routeBoth, 1.0f, 0.5f },
        { "Both in Split: all of it reaches filter 1", 3, routeBoth, 0.0f, 1.0f },
        { "Both in Split: nothing reaches filter 2", 3, routeBoth, 1.0f, 0.0f },
        { "Filter 1", 0, routeFilter1, 0.0f, 1.0f },
        { "Filter 1 is not in filter 2", 0, routeFilter1, 1.0f, 0.0f },
        { "Filter 2", 0, routeFilter2, 1.0f, 1.0f },
        { "Direct bypasses the balance", 0, routeDirect, 0.0f, 1.0f },
        { "an unknown route drops the signal", 0, 7, 0.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto voice = soundingVoice();
        voice->params.synth.filterPair.routing = c.filterRouting;
        voice->params.synth.filterRouting.sourceFilterRoute[0] = c.sourceRoute;
        voice->ramps.balance.setCurrentAndTargetValue (c.balance);
        EXPECT_NEAR (renderOne (*voice)[0], headroomSilent * c.expectedShare, 1.0e-6f) << c.label;
    }
}

// The ring pair has no route setting in this test and behaves like a source set to Both. Source A
// is cleared, so that the ring pair is the only signal.
TEST (VoiceFrameOutput, TheRingPairGoesHalfToEachFilterOrAllToFilter1InSplit)
{
    for (const int routing : { 0, 3 })
    {
        auto voice = soundingVoice();
        voice->frame.sourcePairs[0] = {};
        voice->frame.ringPair = { 1.0f, 1.0f };
        voice->params.synth.filterPair.routing = routing;
        voice->ramps.balance.setCurrentAndTargetValue (0.0f);
        EXPECT_NEAR (renderOne (*voice)[0], headroomSilent * (routing == 3 ? 1.0f : 0.5f), 1.0e-6f) << routing;
    }
}

// The centre leaves both sides at 1, and a full pan raises the remaining side to about 1.656, so
// the output there is 0.16 * 1.656 = 0.265. That is more than the 1.414 of an equal-power law, so
// the two must not be exchanged.
TEST (VoiceFrameOutput, PostUnisonPanMovesTheSourceWithTheEqualLoudnessLaw)
{
    struct PanCase
    {
        const char* label;
        bool ownUnison;
        float pan;
        float left, right;
    };
    const PanCase cases[]{
        { "centre", true, 0.0f, 1.0f, 1.0f },
        { "full right", true, 1.0f, 0.0f, 1.6557034f },
        { "full left", true, -1.0f, 1.6557034f, 0.0f },
        { "half right", true, 0.5f, 0.54303f, 1.370888f },
        { "not in the unison mask", false, 1.0f, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto voice = soundingVoice();
        // The pan needs both this switch and the source's own postUnisonPan flag. The last case
        // turns off just this one and expects the pan of 1 to have no effect.
        voice->params.synth.audioGraph.independentUnison = c.ownUnison;
        voice->params.synth.pitchReference.postUnisonPan[0] = true;
        voice->ramps.sourcePans[0].setCurrentAndTargetValue (c.pan);
        const auto out = renderOne (*voice);
        EXPECT_NEAR (out[0], headroomSilent * c.left, 1.0e-5f) << c.label;
        EXPECT_NEAR (out[1], headroomSilent * c.right, 1.0e-5f) << c.label;
    }
}

struct ExtraCase
{
    const char* label;
    int extraRouting;
    int route;
    float extraBalance;
    float expectedShare;
};

// A route to filters 3 or 4 replaces the source's main route. The Direct route stays set in all
// cases, so a source that was sent both ways would give 2 and not 1 in the first one. With route 0
// the Direct path is used again, and the extra balance has no influence.
TEST (VoiceFrameOutput, SourcesRoutedToFilters3And4LeaveTheMainPath)
{
    // Balance 0 hears filter 3 only, 1 filter 4 only; the source also has a Direct main route.
    const ExtraCase cases[]{
        { "both filters at half each", 0, 3, 0.5f, 1.0f },
        { "both: filter 3 hears half", 0, 3, 0.0f, 0.5f },
        { "both in Split: filter 3 hears all", 3, 3, 0.0f, 1.0f },
        { "both in Split: filter 4 hears nothing", 3, 3, 1.0f, 0.0f },
        { "filter 4 only", 0, 2, 1.0f, 1.0f },
        { "filter 3 only, not in filter 4", 0, 1, 1.0f, 0.0f },
        { "no filter-3/4 route keeps the main path", 0, 0, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto voice = soundingVoice();
        voice->params.synth.voiceExtras.filters34InUse = true;
        voice->params.synth.filterRouting.filter34Routing = c.extraRouting;
        voice->params.synth.filterRouting.sourceFilter34Routes[0] = c.route;
        makeExtraFiltersDry (*voice);
        // Overrides the centre balance that makeExtraFiltersDry has just set, so it has to come
        // after that call.
        voice->outputState.extraBalance = c.extraBalance;
        EXPECT_NEAR (renderOne (*voice)[0], headroomSilent * c.expectedShare, 1.0e-6f) << c.label;
    }
}

// With filter34Input set, filters 3 and 4 are fed from the main output and not from single
// sources. Split then loses its special meaning: filter 3 gets half, where a directly routed
// source in Split would reach it in full. In series the balance of 0 takes nothing away.
TEST (VoiceFrameOutput, CascadedExtraFiltersTakeTheMainOutput)
{
    struct CascadeCase
    {
        const char* label;
        int extraRouting;
        float extraBalance;
        float expectedShare;
    };
    const CascadeCase cases[]{
        { "Split behaves as Parallel: filter 3 gets half", 3, 0.0f, 0.5f },
        { "Parallel: half to each", 0, 0.5f, 1.0f },
        { "serial 3 to 4 takes it all", 1, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto voice = soundingVoice();
        voice->params.synth.filterRouting.filter34Input = true;
        voice->params.synth.filterRouting.filter34Routing = c.extraRouting;
        makeExtraFiltersDry (*voice);
        voice->outputState.extraBalance = c.extraBalance;
        EXPECT_NEAR (renderOne (*voice)[0], headroomSilent * c.expectedShare, 1.0e-6f) << c.label;
    }
}

// The gain is chosen to be 0.5 * 2 = 1, so the sends must come back unchanged. If the level factor
// of 0.16 were applied as well, the first send would be 0.16 and not 1.
TEST (VoiceFrameOutput, TheSourceGraphScalesTheSendsByTheVoiceGain)
{
    auto voice = soundingVoice();
    voice->params.synth.audioGraph.audioGraphEnabled = true;
    voice->envelopes[0].level = 0.5f;
    voice->ramps.outputGain.setCurrentAndTargetValue (2.0f);
    voice->frame.sends = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f };
    const auto out = renderOne (*voice);
    // The level factor is 1 with the source graph: k = 0.5, times the output gain 2.
    for (size_t i = 0; i < voice->frame.sends.size(); ++i)
        EXPECT_FLOAT_EQ (voice->frame.sends[i], static_cast<float> (i + 1)) << i;
    // The graph runs filters 1 and 2 itself, in place of the fixed routing.
    for (const auto& channel : voice->mainFilters)
        EXPECT_TRUE (channel.hasOutput);
    // Source A's node reaches no destination (the record's default), so the main pair is silent.
    EXPECT_EQ (out[0], 0.0f);
}

// Route ramps are needed only while a fade is under way or while the route differs from Both. They
// are switched off once the route is Both and no ramp is moving; each of the other two cases
// breaks one of these conditions.
TEST (VoiceFrameOutput, SubAndNoiseRouteFadeEndsWhenTheRampsArriveAtBoth)
{
    struct FadeCase
    {
        const char* label;
        int subRoute;
        bool rampMoving;
        bool activeAfter;
    };
    const FadeCase cases[]{
        { "arrived at Both: the fade ends", routeBoth, false, false },
        { "still moving: the fade runs on", routeBoth, true, true },
        { "another route keeps the ramps in use", routeDirect, false, true },
    };

    for (const auto& c : cases)
    {
        auto voice = soundingVoice();
        voice->params.synth.filterRouting.subFilterRoute = c.subRoute;
        // The fade is started by hand, with all ramps resting at 0.5, the share that Both gives to
        // each filter.
        voice->routeRampsActive = true;
        for (auto& ramp : voice->routeRamps)
            ramp.setCurrentAndTargetValue (0.5f);
        if (c.rampMoving)
            voice->routeRamps[0].setTargetValue (1.0f);
        renderOne (*voice);
        EXPECT_EQ (voice->routeRampsActive, c.activeAfter) << c.label;
    }
}

// The follower compares its input with the floor of 0.5: an amplitude of 0.4 never moves it from
// 0, and one of 2 drives it up to, but not beyond, 1. An input number out of range, such as 42,
// falls back to the sum node.
TEST (VoiceFrameOutput, FollowersGateBelowTheThresholdAndRiseTowardsOne)
{
    struct FollowerCase
    {
        const char* label;
        float amplitude;
        int input;
        float finalAtLeast, finalAtMost;
    };
    const FollowerCase cases[]{
        { "0.4 under a 0.5 threshold stays 0", 0.4f, 0, 0.0f, 0.0f },
        { "2 x gain rises to 1", 2.0f, 0, 0.99f, 1.0f },
        { "an input beyond 8 reads the sum node", 2.0f, 42, 0.99f, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto voice = soundingVoice();
        voice->params.synth.contours.followers[0].enabled = true;
        voice->params.synth.contours.followers[0].input = c.input;
        auto& follower = voice->envelopeFollowers[0];
        // The follower's values are written directly, so the test does not depend on how they are
        // derived from the parameters.
        follower.floor = 0.5f;
        follower.outputGain = 1.0f;
        follower.attackCoefficient = 0.8f;
        follower.releaseCoefficient = 0.99f;
        follower.running = 0.0f;
        voice->frame.sourcePairs[0] = { c.amplitude, 0.0f };

        float previous = 0.0f;
        for (int n = 0; n < 60; ++n)
        {
            renderOne (*voice);
            // Equal values are allowed, because the gated case stays at 0 for all 60 frames.
            ASSERT_GE (follower.running, previous) << c.label << " rises monotonically";
            previous = follower.running;
        }
        EXPECT_GE (follower.running, c.finalAtLeast) << c.label;
        EXPECT_LE (follower.running, c.finalAtMost) << c.label;
        // The node holds the source before any voice gain, so it equals the amplitude itself and
        // not 0.16 times it.
        EXPECT_EQ (voice->outputState.nodes.pairs[0][0], c.amplitude) << c.label << ": node captured";
    }
}

// Capturing is switched on by an enabled follower. Without one the node stays 0, although source A
// is sounding at 1.
TEST (VoiceFrameOutput, NodesAreNotCapturedWithoutAFollower)
{
    auto voice = soundingVoice();
    renderOne (*voice);
    EXPECT_FALSE (voice->outputState.nodes.capture);
    EXPECT_EQ (voice->outputState.nodes.pairs[0][0], 0.0f);
}

// The tap must keep each random value for the hold length of 4 frames, and the values must follow
// a triangular distribution. 8000 frames give 2000 draws, enough for the three statistics below.
TEST (VoiceFrameOutput, HoldNoiseChangesEveryHoldLengthWithATriangularSpread)
{
    auto voice = soundingVoice();
    voice->crossModulationActive = true;
    voice->params.synth.subNoise.vectorWhiteTap = true;
    voice->params.synth.subNoise.noiseType = 0;
    voice->renderCoefficients.holdLengthFrames = 4;
    // With no hold time left, frame 0 draws a new value, so draws fall on the multiples of 4.
    voice->noiseState.holdFramesLeft = 0;

    std::vector<float> held;
    // Lies outside the -1..1 range of the noise, so it cannot be mistaken for a held value.
    float previous = 2.0f;
    for (int n = 0; n < 8000; ++n)
    {
        renderOne (*voice);
        const float tap = voice->sourceRender.tapSignals[1];
        if (n % 4 != 0)
            ASSERT_EQ (tap, previous) << n << ": holds between draws";
        else
            held.push_back (tap);
        previous = tap;
    }

    int inner = 0;
    double sum = 0.0, squares = 0.0;
    for (const float h : held)
    {
        ASSERT_GE (h, -1.0f);
        ASSERT_LE (h, 1.0f);
        inner += std::abs (h) < 0.5f ? 1 : 0;
        sum += h;
        squares += static_cast<double> (h) * h;
    }
    const auto count = static_cast<double> (held.size());
    // A triangular value on -1..1 lies within +-0.5 three times in four, with variance 1/6.
    EXPECT_NEAR (inner / count, 0.75, 0.04);
    // The limits leave room for chance: with 2000 draws the standard error of the mean is about
    // 0.009. A uniform distribution would still fail, as it has half its values within +-0.5 and a
    // variance of 1/3.
    EXPECT_NEAR (sum / count, 0.0, 0.05);
    EXPECT_NEAR (squares / count, 1.0 / 6.0, 0.02);
}

// The tap is preset to 0.5, so the 0 must be written by the frame. Otherwise sources modulated by
// the tap would go on using the last noise value after noise is switched off.
TEST (VoiceFrameOutput, TheNoiseTapIsSilentAsAModulatorWhileNoiseIsOff)
{
    auto voice = soundingVoice();
    voice->crossModulationActive = true;
    voice->params.synth.subNoise.vectorWhiteTap = true;
    voice->params.synth.subNoise.vectorModulation = true;
    voice->params.synth.sourceSwitches.noiseEnabled = false;
    voice->sourceRender.tapSignals[1] = 0.5f;
    renderOne (*voice);
    EXPECT_EQ (voice->sourceRender.tapSignals[1], 0.0f);
}

// Runs the rendering and the filter updates through their routings with extra filters, a follower
// and the noise tap enabled, because audio code must not wait for the memory allocator.
TEST (VoiceFrameOutput, FramesAndFilterUpdatesAllocateNothing)
{
    auto voice = soundingVoice();
    auto& synth = voice->params.synth;
    synth.filterRouting.filter34Input = true;
    synth.contours.followers[0].enabled = true;
    voice->crossModulationActive = true;
    synth.subNoise.vectorWhiteTap = true;
    makeExtraFiltersDry (*voice);

    // Counting starts after the setup, which itself allocates the voice.
    velmor::test::ScopedAllocationCounter counter;
    for (int n = 0; n < 256; ++n)
    {
        // Over 256 frames each main routing is used for 64 frames, and the extra routing changes
        // every 32, so both change-overs fall inside the counted range.
        synth.filterPair.routing = (n / 64) % 4;
        synth.filterRouting.filter34Routing = (n / 32) % 4;
        // The argument is false on every eighth frame and true on the others, so both kinds of
        // update are covered.
        voice->updateFilters (n % 8 != 0);
        renderOne (*voice);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
