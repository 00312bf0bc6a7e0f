#pragma once

#include "engine/EngineParameterSnapshot.h"

/** Source graph set-ups of the voice's lockstep tests: the graph switched
    on in a snapshot, node by node. Shared by the frame-output run's and the
    steady run's lockstep tests. */
namespace voicetest
{

/** Node destinations as the snapshot stores them. */
constexpr int graphMain = 0;
constexpr int graphFilters = 1;
constexpr int graphDirect = 2;
constexpr int graphBus1 = 3;
constexpr int graphBus2 = 4;

/** Node records: 0..2 OSC A..C, 3 noise, 4 sub, 5 filter 1, 6 filter 2, 7 OSC D. */
constexpr size_t graphNoiseNode = 3;
constexpr size_t graphFilter1Node = 5;
constexpr size_t graphFilter2Node = 6;
constexpr size_t graphOscDNode = 7;

/** The graph on, every node reaching its destination on Main with no sends. */
inline void sourceGraphOn (velmor::EngineParameterSnapshot& s)
{
    s.synth.audioGraph.audioGraphEnabled = true;
    for (auto& node : s.synth.voiceExtras.audioGraphNodes)
        node = { true, {}, graphMain, { 0.0f, 0.0f } };
}

/** The graph as the bench row plays it: OSC A and filter 1 on "Filters"
    (filter 1 half into filter 2 at series-to-parallel 0.5), OSC A's first
    send at a base of 0.5 (the stored gain is its cube) and the voice send at 0.6. */
inline void sourceGraphThroughFilters (velmor::EngineParameterSnapshot& s)
{
    sourceGraphOn (s);
    auto& nodes = s.synth.voiceExtras.audioGraphNodes;
    nodes[0].destination = graphFilters;
    nodes[graphFilter1Node].destination = graphFilters;
    nodes[0].sends = { 0.125f, 0.0f };
    s.synth.audioGraph.seriesToParallel = 0.5f;
    s.synth.audioGraph.voiceSend = 0.6f;
}

/** Every kind of node route at once: all sources on, OSC A on "Filters"
    with a balance to filter 2 under the curved law, OSC B direct, OSC C on
    Bus 1 with its second send, the noise's node on Bus 2, OSC D in the graph
    on "Filters", filter 1 on Bus 1 with a send, filter 2 on Main at an
    output position with a level contour, the branch pan spread, a voice send. */
inline void sourceGraphEveryRoute (velmor::EngineParameterSnapshot& s)
{
    sourceGraphOn (s);
    for (auto& enabled : s.synth.sourceSwitches.sourceEnabled)
        enabled = true;
    s.synth.sourceCore.gain = { 0.8f, 0.6f, 0.5f, 0.4f };
    auto& nodes = s.synth.voiceExtras.audioGraphNodes;
    auto& graph = s.synth.audioGraph;
    nodes[0].destination = graphFilters;
    graph.nodeValues[0] = 0.4f;
    nodes[1].destination = graphDirect;
    nodes[2] = { true, {}, graphBus1, { 0.0f, 0.3f } };
    nodes[graphNoiseNode].destination = graphBus2;
    nodes[graphOscDNode].destination = graphFilters;
    graph.nodeValues[graphOscDNode] = -0.6f;
    graph.audioGraphDEnabled = true;
    graph.audioGraphBalanceLaw = true;
    nodes[graphFilter1Node] = { true, {}, graphBus1, { 0.2f, 0.0f } };
    nodes[graphFilter2Node].sends = { 0.05f, 0.4f };
    s.synth.filterPair.vectorOutput = { -1.0f, 0.7f };
    s.synth.filterPair.filter2.levelContour = 0.4f;
    s.synth.filterPair.stereoSpread = 0.5f;
    graph.voiceSend = 0.3f;
}

} // namespace voicetest
