/*
 * Checks the voice's source graph by rendering single output frames and reading where a known
 * signal ends up. graphVoice prepares a voice whose gains are all unity or zero, a case changes a
 * few routes, and renderGraph plays one frame and collects main, the sends and both filter
 * outputs. As the filters are dry, the expected numbers are pure routing gains. The graph caches
 * its gains behind a dirty flag, so settings have to be in place, and the flag set, before the
 * frame that is to use them.
 */
#include "engine/voice/Voice.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace
{

using velmor::Envelope;
using velmor::Voice;

// Destinations as the nodes store them. In the results direct is read from the first send pair,
// and buses 1 and 2 appear as aux 1 and aux 2.
constexpr int main = 0, filters = 1, direct = 2, bus1 = 3, bus2 = 4;
constexpr int oscA = 0, filter1Node = 5, filter2Node = 6, oscDNode = 7;
// Parameter 1577 is therefore kept in a live entry as 1577 - 93 = 1484.
constexpr int firstParameterDestination = 93; ///< live rows count from here

/** A sounding voice with the source graph on, filters 1 and 2 dry (mix 0),
    every node reaching its destination Main with no sends, and source A
    holding (1, 1). */
std::unique_ptr<Voice> graphVoice()
{
    auto voice = std::make_unique<Voice>();
    voice->params.synth.filterRouting.qualityMode = 0;
    voice->prepare (48000.0, {});
    voice->note = 60;
    auto& amp = voice->envelopes[0];
    // Held at full level, the amp envelope scales nothing, so a source at 1 arrives at an output
    // as 1.
    amp.stage = Envelope::sustain;
    amp.level = 1.0f;

    // The ramps are set to value and target at once; otherwise the first frame would catch them on
    // their way and the results would depend on the smoothing.
    auto& r = voice->ramps;
    r.outputGain.setCurrentAndTargetValue (1.0f);
    r.subLevel.setCurrentAndTargetValue (0.0f);
    // A mix of 0 passes the input through unfiltered, which makes a filter's output equal to the
    // gain that reached it.
    for (auto& mix : r.mixes)
        mix.setCurrentAndTargetValue (0.0f);
    for (auto& drive : r.drives)
        drive.setCurrentAndTargetValue (1.0f);
    r.branchPan.setCurrentAndTargetValue (0.0f);

    auto& synth = voice->params.synth;
    synth.audioGraph.audioGraphEnabled = true;
    synth.contours.followers[0].enabled = true; // captures the filter outputs
    for (auto& node : synth.voiceExtras.audioGraphNodes)
        node = { true, {}, main, { 0.0f, 0.0f } };
    // Asks for the gains to be worked out from the nodes just written. The flag stays set until
    // the first render, so changes a case makes before that need no mark of their own.
    voice->sourceGraph.dirty = true;
    voice->frame.ampEnvelopeAmount = 1.0f;
    // The source pairs are written straight into the frame, because the tests call the output
    // stage without rendering any source.
    voice->frame.sourcePairs[0] = { 1.0f, 1.0f };
    return voice;
}

// Adds one modulation offset as a route would deliver it and marks the graph dirty, as the cached
// gains would otherwise go on without it. Repeated calls append further entries.
void liveOffset (Voice& voice, int destination, float offset)
{
    auto& live = voice.control.routeOutput;
    live.entries[static_cast<size_t> (live.count++)] = { destination - firstParameterDestination, offset };
    voice.sourceGraph.dirty = true;
}

// The order of the fields matters: the cases give their expected results as six bare numbers in
// this order.
struct GraphResult
{
    float main, direct, aux1, aux2, filter1, filter2;
};

GraphResult renderGraph (Voice& voice)
{
    // Cleared first, so that what is read below comes from this frame and not from an earlier one.
    voice.frame.sends.fill (0.0f);
    float left = 0.0f, right = 0.0f;
    voice.renderFrameOutput (left, right);
    const auto& sends = voice.frame.sends;
    const auto& nodes = voice.outputState.nodes.pairs;
    // The sends are stored as left and right in turn, so 0, 2 and 4 are the left sides of direct,
    // aux 1 and aux 2. The filter outputs sit at 6 and 7 in this array, not at their graph node
    // numbers 5 and 6.
    return { left, sends[0], sends[2], sends[4], nodes[6][0], nodes[7][0] };
}

// setUp receives a fresh voice from graphVoice and changes just what its case is about; everything
// else keeps the neutral state.
struct GraphCase
{
    const char* label;
    std::function<void (Voice&)> setUp;
    GraphResult expected;
};

class SourceGraphTable : public testing::TestWithParam<GraphCase>
{
};

TEST_P (SourceGraphTable, RoutesGainsAndFiltersAsSet)
{
    const auto& c = GetParam();
    auto voice = graphVoice();
    c.setUp (*voice);
    const auto result = renderGraph (*voice);
    // Leaves room for float rounding in the cubes, powers and curve, yet is far smaller than the
    // gap between 0.216 and 0.225 that one case relies on.
    constexpr float tolerance = 1.0e-4f;
    EXPECT_NEAR (result.main, c.expected.main, tolerance) << "main";
    EXPECT_NEAR (result.direct, c.expected.direct, tolerance) << "direct";
    EXPECT_NEAR (result.aux1, c.expected.aux1, tolerance) << "aux 1";
    EXPECT_NEAR (result.aux2, c.expected.aux2, tolerance) << "aux 2";
    EXPECT_NEAR (result.filter1, c.expected.filter1, tolerance) << "filter 1 output";
    EXPECT_NEAR (result.filter2, c.expected.filter2, tolerance) << "filter 2 output";
}

auto& nodes (Voice& v)
{
    return v.params.synth.voiceExtras.audioGraphNodes;
}

/** Source A into the filters, all of it to filter 1 (balance -1). */
void aIntoFilter1 (Voice& v)
{
    nodes (v)[oscA].destination = filters;
    // Balance -1 sends everything to filter 1, and the default centre gives each filter half under
    // the linear law.
    v.params.synth.audioGraph.nodeValues[oscA] = -1.0f;
}

// The linear law gives 0.5 at the centre, which is -6 dB; the curve lifts that by 0.38244683 / 4,
// about 0.0956.
constexpr float curvedCentre = 0.5f + 0.38244683f * 0.25f; // 0.5956, -4.5 dB
// About 3.98.
const float plus12Db = std::pow (10.0f, 12.0f / 20.0f);

INSTANTIATE_TEST_SUITE_P (
    Table,
    SourceGraphTable,
    testing::Values (GraphCase{ "all_main_sum_of_sources",
                                [] (Voice& v)
                                {
                                    // With A at 1 the main output sums to 1 + 0.5 + 0.25 = 1.75.
                                    v.frame.sourcePairs[1] = { 0.5f, 0.5f };
                                    v.frame.sourcePairs[2] = { 0.25f, 0.25f };
                                },
                                { 1.75f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
                     GraphCase{ "balance_centre_linear",
                                [] (Voice& v)
                                {
                                    nodes (v)[oscA].destination = filters;
                                    // The filters go to different outputs so that the share of
                                    // each can be read on its own.
                                    nodes (v)[filter1Node].destination = direct;
                                    nodes (v)[filter2Node].destination = bus1;
                                },
                                { 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f } },
                     GraphCase{ "balance_centre_curved",
                                [] (Voice& v)
                                {
                                    v.params.synth.audioGraph.audioGraphBalanceLaw = true;
                                    nodes (v)[oscA].destination = filters;
                                    nodes (v)[filter1Node].destination = direct;
                                    nodes (v)[filter2Node].destination = bus1;
                                },
                                { 0.0f, curvedCentre, curvedCentre, 0.0f, curvedCentre, curvedCentre } },
                     GraphCase{ "send_base_half_plus_offset",
                                [] (Voice& v)
                                {
                                    // The offset acts on the base and not on the stored gain: (0.5
                                    // + 0.1) cubed is 0.216, whereas adding it to the stored value
                                    // would give 0.225.
                                    nodes (v)[oscA].sends = { 0.125f, 0.0f }; // base 0.5, stored cubed
                                    liveOffset (v, 1577, 0.1f);               // "OSC A Auxiliary 1 Send"
                                },
                                { 1.0f, 0.0f, 0.216f, 0.0f, 0.0f, 0.0f } },
                     GraphCase{ "send_only_node",
                                [] (Voice& v)
                                {
                                    // Cutting the way to the destination silences main but leaves
                                    // both sends working at their stored gains.
                                    nodes (v)[oscA].reachesDestination = false;
                                    nodes (v)[oscA].sends = { 0.125f, 0.5f };
                                },
                                { 0.0f, 0.0f, 0.125f, 0.5f, 0.0f, 0.0f } },
                     GraphCase{ "voice_send_full",
                                [] (Voice& v) { v.params.synth.audioGraph.voiceSend = 1.0f; },
                                { 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f } },
                     GraphCase{ "series_all_into_filter_2",
                                [] (Voice& v)
                                {
                                    aIntoFilter1 (v);
                                    // Filter 1 on "filters" feeds filter 2 while
                                    // series-to-parallel stays at its default, so the whole signal
                                    // passes both and leaves by filter 2's direct route.
                                    nodes (v)[filter1Node].destination = filters;
                                    nodes (v)[filter2Node].destination = direct;
                                },
                                { 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f } },
                     GraphCase{ "parallel_all_to_main",
                                [] (Voice& v)
                                {
                                    aIntoFilter1 (v);
                                    // At 1 nothing passes from filter 1 to filter 2: filter 1 goes
                                    // to main, and filter 2 with its direct route stays at 0.
                                    v.params.synth.audioGraph.seriesToParallel = 1.0f;
                                    nodes (v)[filter1Node].destination = filters;
                                    nodes (v)[filter2Node].destination = direct;
                                },
                                { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f } },
                     GraphCase{ "output_position_centre_is_unity",
                                [] (Voice& v)
                                {
                                    aIntoFilter1 (v);
                                    // The centre position leaves the level at 1 and does not halve
                                    // it.
                                    v.params.synth.filterPair.vectorOutput[0] = 0.5f;
                                },
                                { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f } },
                     GraphCase{ "output_position_zero_mutes",
                                [] (Voice& v)
                                {
                                    aIntoFilter1 (v);
                                    // The captured filter output is 0 as well, so the capture is
                                    // taken after the output position's gain.
                                    v.params.synth.filterPair.vectorOutput[0] = 0.0f;
                                },
                                { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
                     GraphCase{ "contour_up_is_plus_12_dB",
                                [] (Voice& v)
                                {
                                    aIntoFilter1 (v);
                                    // A full contour multiplies by about 3.98, both in main and in
                                    // the captured output.
                                    v.params.synth.filterPair.filter1.levelContour = 1.0f;
                                },
                                { plus12Db, 0.0f, 0.0f, 0.0f, plus12Db, 0.0f } },
                     GraphCase{ "contour_down_mutes",
                                [] (Voice& v)
                                {
                                    aIntoFilter1 (v);
                                    // The range is not symmetrical: -1 mutes altogether and does
                                    // not merely lower the level by 12 dB.
                                    v.params.synth.filterPair.filter1.levelContour = -1.0f;
                                },
                                { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
                     GraphCase{ "osc_d_outside_on_both",
                                [] (Voice& v)
                                {
                                    // Source A is cleared so that everything measured comes from
                                    // D.
                                    v.frame.sourcePairs[0] = {};
                                    v.frame.sourcePairs[3] = { 1.0f, 1.0f };
                                    // Outside the graph D follows its filter route and not node 7;
                                    // route 2 feeds both filters, half each.
                                    v.params.synth.filterRouting.sourceFilterRoute[3] = 2;
                                    nodes (v)[filter1Node].destination = direct;
                                    nodes (v)[filter2Node].destination = bus1;
                                },
                                { 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f } },
                     GraphCase{ "osc_d_outside_on_both_in_split",
                                [] (Voice& v)
                                {
                                    v.frame.sourcePairs[0] = {};
                                    v.frame.sourcePairs[3] = { 1.0f, 1.0f };
                                    v.params.synth.filterRouting.sourceFilterRoute[3] = 2;
                                    // In this routing the same route gives D to filter 1 in full
                                    // and leaves filter 2 empty.
                                    v.params.synth.filterPair.routing = 3;
                                    nodes (v)[filter1Node].destination = direct;
                                    nodes (v)[filter2Node].destination = bus1;
                                },
                                { 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f } },
                     GraphCase{ "osc_d_in_graph_to_bus_2",
                                [] (Voice& v)
                                {
                                    v.frame.sourcePairs[0] = {};
                                    v.frame.sourcePairs[3] = { 1.0f, 1.0f };
                                    // Once D is in the graph its node decides, so it reaches bus 2
                                    // without touching the filters.
                                    v.params.synth.audioGraph.audioGraphDEnabled = true;
                                    nodes (v)[oscDNode].destination = bus2;
                                },
                                { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f } },
                     GraphCase{ "destination_above_range_is_bus_2",
                                [] (Voice& v) { nodes (v)[oscA].destination = 7; },
                                { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f } },
                     GraphCase{ "destination_below_range_is_main",
                                [] (Voice& v) { nodes (v)[oscA].destination = -1; },
                                { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (SourceGraph, ExcitationStagesKeepTheirOwnRoutes)
{
    auto voice = graphVoice();
    // With A silent, the excitation stage is the one signal left in the voice.
    voice->frame.sourcePairs[0] = {};
    // The two filters leave by separate outputs, so a stage arriving at the wrong filter shows up
    // in direct.
    nodes (*voice)[filter1Node].destination = direct;
    nodes (*voice)[filter2Node].destination = bus1;
    auto& stage = voice->excitationStages[0];
    stage.enabled = true;
    stage.controls[velmor::ExcitationStage::route] = 1.0f; // filter 2
    stage.controls[velmor::ExcitationStage::mode] = 2.0f;
    stage.restart (1u);
    // Compared with exactly 0 over 32 frames, without a tolerance, since even a faint leak into
    // filter 1 or main would be a wrong route.
    for (int i = 0; i < 32; ++i)
    {
        const auto result = renderGraph (*voice);
        ASSERT_EQ (result.direct, 0.0f) << "nothing reaches filter 1";
        ASSERT_EQ (result.main, 0.0f);
    }
    EXPECT_NE (renderGraph (*voice).aux1, 0.0f) << "filter 2 passes the stage to bus 1";
}

TEST (SourceGraph, GainsFollowTheModulationOnlyWhenMarkedDirty)
{
    auto voice = graphVoice();
    nodes (*voice)[oscA].sends = { 0.125f, 0.0f };
    // The first render works out the gains and clears the flag, so the cache is in place before
    // the modulation changes.
    renderGraph (*voice);
    EXPECT_FALSE (voice->sourceGraph.dirty);

    auto& live = voice->control.routeOutput;
    // Written by hand and not through liveOffset, because that helper would set the flag and hide
    // what is tested here.
    live.entries[0] = { 1577 - firstParameterDestination, 0.1f };
    live.count = 1; // not marked dirty: the cached gains hold
    EXPECT_NEAR (renderGraph (*voice).aux1, 0.125f, 1.0e-6f);
    // Nothing changes but the flag, so the step from 0.125 to 0.216 shows that the flag alone
    // brings the offset in.
    voice->sourceGraph.dirty = true;
    EXPECT_NEAR (renderGraph (*voice).aux1, 0.216f, 1.0e-5f);
}

TEST (SourceGraph, GraphPassAllocatesNothing)
{
    auto voice = graphVoice();
    aIntoFilter1 (*voice);
    // Together with the balance and the level contour, this makes the counted frames take the
    // series path through both filters.
    nodes (*voice)[filter1Node].destination = filters;
    voice->params.synth.filterPair.filter1.levelContour = 0.5f;
    // Starts after the voice is built and set up, so their allocations are not counted.
    velmor::test::ScopedAllocationCounter counter;
    // The first frame still finds the flag set and works out the gains; the remaining 1023 use the
    // cache. Both paths are thus covered by the count.
    for (int i = 0; i < 1024; ++i)
        renderGraph (*voice);
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
