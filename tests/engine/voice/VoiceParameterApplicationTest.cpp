/*
 * Checks how a voice takes over a parameter snapshot: which sources depend on each other and in
 * what order they run, how out-of-range values are brought back into range, and which state is
 * restarted, kept or cleared. A test edits the snapshot, calls apply(), then reads the voice's
 * members directly, so no audio is rendered. Some tests first write into the voice itself, to
 * stand in for state that playing would have left there. The snapshot keeps its edits between
 * calls, so a second apply() in the same test shows the effect of only what changed since the
 * first.
 */
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::ExcitationStage;
using velmor::Voice;

class VoiceParameterApplication : public testing::Test
{
protected:
    // Preparation comes before every apply(), so each test starts from a prepared voice to which
    // no snapshot has been applied.
    void SetUp() override { voice->prepare (48000.0, {}); }

    void apply() { voice->applyParameters (*snapshot); }

    /** Source s on the "Vector" core with the live phase tap, its first warp slot of type 1 reading tap. */
    void livePhaseSlot (int s, int tap)
    {
        auto& synth = snapshot->synth;
        const auto i = static_cast<size_t> (s);
        synth.sourceSwitches.sourceEnabled[i] = true;
        synth.voiceExtras.synthesisCore[i] = 1;
        synth.sources[i].vectorLivePhaseTap = true;
        synth.voiceExtras.warpSlotTypes[i][0] = 1;
        // Taps count sources from 1: tap 2 reads the source at index 1, as the mask 0b10 in the
        // one-way test shows.
        synth.voiceExtras.warpSlotTaps[i][0] = tap;
    }

    // GoogleTest builds a new fixture for each test, so neither object carries state from one test
    // to the next. Fields a test doesn't set keep their defaults.
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
};

TEST_F (VoiceParameterApplication, SourcesModulatingEachOtherLoseBothDependencies)
{
    // Source 0 reads source 1 and source 1 reads source 0. No order can satisfy both, so both
    // masks end up empty and the sources run in index order, while cross modulation stays active.
    livePhaseSlot (0, 2);
    livePhaseSlot (1, 1);
    apply();

    EXPECT_TRUE (voice->crossModulationActive);
    EXPECT_EQ (voice->sourceDependencyMasks, (std::array<uint32_t, 4>{ 0, 0, 0, 0 }));
    EXPECT_EQ (voice->sourceOrder, (std::array<int32_t, 4>{ 0, 1, 2, 3 }));
}

TEST_F (VoiceParameterApplication, ASourceModulatedByAnotherRunsAfterIt)
{
    livePhaseSlot (0, 2);
    // livePhaseSlot enables only the reading source, so the source being read is switched on here.
    snapshot->synth.sourceSwitches.sourceEnabled[1] = true;
    apply();

    // Bit n of a mask stands for source n. 0b10 is bit 1, so source 1 moves ahead of source 0, and
    // sources 2 and 3 keep their places.
    EXPECT_EQ (voice->sourceDependencyMasks[0], 0b10u);
    EXPECT_EQ (voice->sourceOrder, (std::array<int32_t, 4>{ 1, 0, 2, 3 }));
}

TEST_F (VoiceParameterApplication, ASavedCoreSlotActivatesCrossModulationWithoutADependency)
{
    livePhaseSlot (0, 2);
    snapshot->synth.sourceSwitches.sourceEnabled[1] = true;
    // Undoes the core chosen by livePhaseSlot but leaves the warp slot's type and tap stored. The
    // activity flag follows the stored slot, whereas the dependency needs the core as well.
    snapshot->synth.voiceExtras.synthesisCore[0] = 0;
    apply();

    EXPECT_TRUE (voice->crossModulationActive);
    EXPECT_EQ (voice->sourceDependencyMasks[0], 0u);
    EXPECT_EQ (voice->sourceOrder, (std::array<int32_t, 4>{ 0, 1, 2, 3 }));
}

TEST_F (VoiceParameterApplication, CrossWarpSourcesAloneSetOnlyTheSlotsFlag)
{
    // No warp slot is set here, which shows that the two activity flags are worked out separately.
    snapshot->synth.voiceExtras.crossWarp2Source[3] = 2;
    apply();

    EXPECT_TRUE (voice->crossModulationSlotsActive);
    EXPECT_FALSE (voice->crossModulationActive);
    EXPECT_EQ (voice->sourceOrder, (std::array<int32_t, 4>{ 0, 1, 2, 3 }));
}

TEST_F (VoiceParameterApplication, ExcitationLevelPanAndNaNTone)
{
    auto& settings = snapshot->synth.voiceExtras.excitation;
    settings[0].enabled = true;
    settings[1].enabled = true;
    settings[0].controls[ExcitationStage::level] = 1.0f;
    settings[0].controls[ExcitationStage::tone] = std::numeric_limits<float>::quiet_NaN();
    settings[1].controls[ExcitationStage::level] = 0.0f;
    settings[1].controls[ExcitationStage::trim] = 40.0f; // above its maximum of 12
    apply();

    const auto& first = voice->excitationStages[0];
    EXPECT_NEAR (first.levelGain, 1.0f, 1.0e-6f);
    // 0.7071 is the square root of one half: with pan left at its default, the squares of both
    // gains add up to 1.
    EXPECT_FLOAT_EQ (first.panLeft, 0.70710677f);
    EXPECT_FLOAT_EQ (first.panRight, 0.70710677f);
    EXPECT_FLOAT_EQ (first.controls[ExcitationStage::tone], 20000.0f);

    const auto& second = voice->excitationStages[1];
    // Compared exactly, because level 0 has to give true silence and not just a very small gain.
    EXPECT_EQ (second.levelGain, 0.0f);
    EXPECT_FLOAT_EQ (second.controls[ExcitationStage::trim], 12.0f);
}

TEST_F (VoiceParameterApplication, TransferShapesReachTheRouteSetWithTheirXInOrder)
{
    // Points are stored as 32 x values, then 32 y values, then 32 curves.
    auto& shape = snapshot->synth.transferCurves[4];
    shape.pointCount = 2.0f;
    shape.points = {};
    // The x values fall from 0.5 to 0.3, so the second is raised to the first. Stored x also sits
    // on a grid of 65535 steps: 0.5 * 65535 = 32767.5 rounds to 32768, giving about 0.5000076.
    shape.points[0] = 0.5f;
    shape.points[1] = 0.3f;
    // Index 32 is the first y and index 64 the first curve. NaN turns into 0, and 5000 is limited
    // to 1000.
    shape.points[32] = std::numeric_limits<float>::quiet_NaN();
    shape.points[64] = 5000.0f;
    apply();

    const auto& stored = voice->routes.shapes[4];
    EXPECT_EQ (stored.count, 2);
    EXPECT_FLOAT_EQ (stored.x[0], static_cast<float> (std::round (0.5 * 65535.0) / 65535.0));
    EXPECT_FLOAT_EQ (stored.x[1], stored.x[0]);
    EXPECT_EQ (stored.y[0], 0.0f);
    EXPECT_EQ (stored.curve[0], 1000.0f);
    EXPECT_EQ (voice->params.synth.transferCurves[4].points[1], 0.3f) << "params keep the shape as it is";
}

TEST_F (VoiceParameterApplication, AnIdleVoiceNeverRestartsItsFmUnits)
{
    snapshot->synth.voiceExtras.ownFmBank[0] = true;
    snapshot->synth.sourceSwitches.sourceFmBanks[0].index = 0.9f;
    apply();

    EXPECT_FALSE (voice->fmRestartPending[0]);
}

TEST_F (VoiceParameterApplication, ASoundingVoiceRestartsTheUnitsOfAChangedOwnFmBank)
{
    // Putting one envelope in its sustain stage is enough for the voice to count as sounding,
    // without starting a note.
    voice->envelopes[0].stage = velmor::Envelope::sustain;
    snapshot->synth.voiceExtras.ownFmBank[2] = true;
    snapshot->synth.sourceSwitches.sourceFmBanks[2].feedback = 0.4f;
    apply();

    EXPECT_TRUE (voice->fmRestartPending[2]);
    EXPECT_FALSE (voice->fmRestartPending[1]);
}

TEST_F (VoiceParameterApplication, OnlyANoiseTypeChangeRestartsTheNoiseGenerator)
{
    // A recognisable position, so that a restart, which sets -1, can't be mistaken for an
    // untouched value.
    voice->noteState.noiseReadPosition = 50.0;
    snapshot->synth.subNoise.noiseGain = 0.8f;
    apply();
    EXPECT_EQ (voice->noteState.noiseReadPosition, 50.0);

    snapshot->synth.subNoise.noiseType = 4;
    apply();
    EXPECT_EQ (voice->noteState.noiseReadPosition, -1.0);
    // The restart derives the seed from voiceSeed again, so the noise generator begins from the
    // same state for the same voice.
    EXPECT_EQ (voice->randomSeedMixed, voice->voiceSeed ^ 0x6D2B79F5u);
}

TEST_F (VoiceParameterApplication, SubRouteTwoUnderSplitRoutingFeedsOnlyFilterOne)
{
    snapshot->synth.filterRouting.subFilterRoute = 2;
    snapshot->synth.filterRouting.noiseFilterRoute = 3;
    snapshot->synth.filterPair.routing = 3;
    apply();

    // The ramps already hold their target values after the first application, with no glide from
    // an earlier route.
    EXPECT_FLOAT_EQ (voice->routeRamps[0].current, 1.0f);
    EXPECT_FLOAT_EQ (voice->routeRamps[1].current, 0.0f);
    EXPECT_FLOAT_EQ (voice->routeRamps[2].current, 0.0f);
    EXPECT_FLOAT_EQ (voice->routeRamps[5].current, 1.0f);
    EXPECT_TRUE (voice->routeRampsActive);
}

TEST_F (VoiceParameterApplication, CoarseTuningNeverAccumulatesOverApplications)
{
    snapshot->synth.sourceCore.coarseSemitones[0] = 60;
    snapshot->synth.pitchReference.referenceTranspose[0] = 100;
    apply();
    apply();

    // The plain sum 60 + 100 = 160 isn't what is stored: the result is held at 144. The transpose
    // goes into the voice's own params, and the snapshot keeps 60 as the starting point for the
    // next application.
    EXPECT_EQ (voice->params.synth.sourceCore.coarseSemitones[0], 144);
    EXPECT_EQ (snapshot->synth.sourceCore.coarseSemitones[0], 60);
}

TEST_F (VoiceParameterApplication, AFilterNoLongerFedIsResetAndTheUseFlagsFollowTheRoutes)
{
    snapshot->synth.voiceExtras.filters34InUse = true;
    snapshot->synth.filterRouting.sourceFilter34Routes[0] = 3;
    apply();
    EXPECT_EQ (voice->filter34InUse, (std::array<bool, 2>{ true, true }));

    // The source still has route 3, but this routing value alone takes the second filter out of
    // use.
    snapshot->synth.filterRouting.filter34Routing = 3;
    apply();
    EXPECT_EQ (voice->filter34InUse, (std::array<bool, 2>{ true, false }));
}

} // namespace

namespace
{

TEST_F (VoiceParameterApplication, ARatePositionRouteBecomesARateRouteOfAPerVoiceLfoOnly)
{
    Voice::RouteList routes{};
    routes[0].enabled = true;
    routes[0].destination = 1805; // LFO 3 Rate Position
    // This route isn't enabled, yet its destination is cleared too.
    routes[1].destination = 1803; // LFO 1 Rate Position

    // filterRoutes reads the scope from the voice's params, and apply() isn't called here, so the
    // scopes are written there and not in the snapshot.
    voice->params.synth.lfoBlock.lfos[2].scope = 1;
    voice->params.synth.lfoBlock.lfos[0].scope = 0;
    const auto& filtered = voice->filterRoutes (routes);

    EXPECT_EQ (filtered[0].destination, 0);
    EXPECT_EQ (filtered[0].rateTarget, 3);
    EXPECT_EQ (filtered[1].destination, 0);
    EXPECT_EQ (filtered[1].rateTarget, 0) << "LFO 1 runs globally";
}

/** The voice's route set compiles the block's routes as filterRoutes leaves
    them, whether or not the filter has anything to rewrite. */
struct RouteSetCase
{
    const char* label;
    int destination;
    // Counts LFOs from 1, with 0 for no target, so 2 means the LFO whose scope is given below.
    int rateTarget;
    int lfoScope; ///< of LFO 2
};

TEST_F (VoiceParameterApplication, TheRouteSetCompilesTheFilteredRoutes)
{
    constexpr int lfo2RatePosition = 1804;
    constexpr int cutoffDestination = 36;
    const RouteSetCase cases[] = {
        { "nothing_to_rewrite", cutoffDestination, 0, 0 },
        { "rate_position_of_a_per_voice_lfo", lfo2RatePosition, 0, 1 },
        { "rate_position_of_a_global_lfo", lfo2RatePosition, 0, 0 },
        { "rate_target_on_a_global_lfo", cutoffDestination, 2, 0 },
        { "rate_target_on_a_per_voice_lfo", cutoffDestination, 2, 1 },
        { "rate_target_past_the_lfos", cutoffDestination, 9, 0 },
    };

    for (const auto& c : cases)
    {
        auto& synth = snapshot->synth;
        // The snapshot is shared by all cases, so routes left by the previous one are cleared
        // first.
        synth.routes = {};
        synth.lfoBlock.lfos[1].scope = c.lfoScope;
        // The case's route sits between two that need no rewriting.
        for (size_t k = 3; k < 6; ++k)
        {
            auto& route = synth.routes[k];
            route.enabled = true;
            route.source = 5; // velocity
            // Gives 0.75, 1.0 and 1.25, so a route that ends up in the wrong place shows in the
            // comparison.
            route.amount = 0.25f * static_cast<float> (k);
            route.destination = cutoffDestination;
        }
        synth.routes[4].destination = c.destination;
        synth.routes[4].rateTarget = c.rateTarget;
        apply();

        // A copy, because filterRoutes rewrites the list it is given and the voice's params should
        // stay as applied.
        Voice::RouteList expected = voice->params.synth.routes;
        voice->filterRoutes (expected);
        // Compares the bytes of the whole list, so the entries that aren't enabled have to match
        // as well.
        EXPECT_EQ (std::memcmp (voice->routes.routes.data(), expected.data(), sizeof (expected)), 0) << c.label;
    }
}

TEST_F (VoiceParameterApplication, AnFmBankWithoutDepthDoesNotMarkItsLfoAsUsed)
{
    auto& shared = snapshot->synth.sourceSwitches.sharedFmBank;
    // Modulation sources count from 1 here: 2 marks lfoInUse[1], and 4 further down marks
    // lfoInUse[3].
    shared.modulationSource = 2;

    for (float depth : { 0.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        shared.modulationDepth = depth;
        apply();
        EXPECT_FALSE (voice->lfoInUse[1]) << depth;
    }

    shared.modulationDepth = 0.3f;
    apply();
    EXPECT_TRUE (voice->lfoInUse[1]);

    // A source's own bank counts only while the source plays it.
    shared.modulationDepth = 0.0f;
    snapshot->synth.sourceSwitches.sourceFmBanks[1].modulationSource = 4;
    // A negative depth counts as depth; only zero and NaN leave the LFO unmarked.
    snapshot->synth.sourceSwitches.sourceFmBanks[1].modulationDepth = -0.5f;
    apply();
    EXPECT_FALSE (voice->lfoInUse[3]);
    snapshot->synth.voiceExtras.ownFmBank[1] = true;
    apply();
    EXPECT_TRUE (voice->lfoInUse[3]);
}

TEST_F (VoiceParameterApplication, WithoutAnActiveGraphNodeTheGraphOutputAndDeclickAreCleared)
{
    // Leftovers from an earlier graph. Enabling the graph without an active node doesn't make it
    // run, so these values have to be cleared or they would remain in the output.
    voice->audioGraphOutput.fill (0.4f);
    voice->audioGraphDeclick.values.fill (0.2f);
    voice->audioGraphDeclick.active = true;
    snapshot->synth.audioGraph.audioGraphEnabled = true;
    apply();

    EXPECT_FALSE (voice->audioGraphActive);
    EXPECT_FALSE (voice->audioGraphDeclick.active);
    for (size_t k = 0; k < voice->audioGraphOutput.size(); ++k)
    {
        EXPECT_EQ (voice->audioGraphOutput[k], 0.0f);
        EXPECT_EQ (voice->audioGraphDeclick.values[k], 0.0f);
    }
}

TEST_F (VoiceParameterApplication, SwitchingTheFilter34InputOnASoundingVoiceArmsTheFadeFromTheLastOutput)
{
    voice->envelopes[0].stage = velmor::Envelope::sustain;
    // Nothing is rendered here, so the state that rendering would leave behind is written by hand.
    // The switch then copies lengthFrames (96) to stepsLeft and lastPair to startPair, so the fade
    // begins at the last output.
    voice->routingChangeOver.seen = true;
    voice->routingChangeOver.lengthFrames = 96;
    voice->routingChangeOver.lastPair = { 0.25f, -0.5f };

    snapshot->synth.filterRouting.filter34Input = true;
    apply();

    EXPECT_EQ (voice->routingChangeOver.stepsLeft, 96);
    EXPECT_EQ (voice->routingChangeOver.startPair, (std::array<float, 2>{ 0.25f, -0.5f }));
    // The input switch puts both filters in use, although the test sets no source route to them.
    EXPECT_EQ (voice->filter34InUse, (std::array<bool, 2>{ true, true }));
}

} // namespace
