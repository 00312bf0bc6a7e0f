#pragma once

#include "ui/shell/visuals/ParameterReader.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <vector>

/** What the voice signal-flow picture shows, as pure rules of the routing
    parameters: where each of the seven sources goes, how the filters link on
    to the amplifier, the mode texts and which layout an area takes. Both
    layouts of the picture draw from these rules alone. */
namespace velmor::ui::signalflow
{
enum class Node
{
    filter1,
    filter2,
    filter3,
    filter4,
    amp,
};

/** Sources in drawing order: OSC A..D, SUB, NOISE, RING. */
static constexpr int numSources = 7;
static constexpr int ringSource = 6;

struct FilterPair
{
    bool split = false;
    bool serial = false;
    bool reversed = false; ///< serial order second > first (2 > 1, 4 > 3)
    bool strict = false;
};

struct SourceRoute
{
    int bank = 0;  ///< 0 pair 1/2, 1 FILTER 3, 2 FILTER 4, 3 both of FILTER 3 and 4
    int route = 2; ///< within pair 1/2: 0 FILTER 1, 1 FILTER 2, 2 both, 3 straight to the amplifier
};

struct FlowSettings
{
    FilterPair pair12, pair34;
    std::array<SourceRoute, numSources> sources{};
};

struct Link
{
    Node from, to;
    bool operator== (const Link& other) const noexcept { return from == other.from && to == other.to; }
};

using ValueReader = ParameterReader;

/** The settings as the parameters select them (the ring source always bank 0, route 2). */
FlowSettings readFlowSettings (const ValueReader& value);

/** The curves from one source, in drawing order. */
std::vector<Node> sourceTargets (const FlowSettings& settings, int source);

/** The serial link inside each pair and every filter's link to the amplifier. */
std::vector<Link> filterLinks (const FlowSettings& settings);

/** The first filter of a serial pair (pair 0: 1/2, pair 1: 3/4). */
Node firstFilterOf (const FlowSettings& settings, int pair);
Node secondFilterOf (const FlowSettings& settings, int pair);

/** "Split", "Serial 2 > 1", "Serial 1 > 2" or "Parallel" (pair 1/2), the same for 3/4. */
juce::String modeText (const FlowSettings& settings, int pair);
/** Pair 1/2 as the compact row writes it: "SPLIT", "SERIAL  2 > 1", "SERIAL  1 > 2", "PARALLEL / BALANCE". */
juce::String compactModeText (const FlowSettings& settings);

/** Areas higher than this take the full layout. */
static constexpr float compactMaximumHeight = 350.0f;
/** The share of a full layout's height that the FX chain takes at the bottom. */
static constexpr float fxChainShare = 0.33f;
/** The width the compact row is drawn for at scale 1. */
static constexpr float compactDesignWidth = 1520.0f;

bool usesFullLayout (float height) noexcept;
float compactScale (float width) noexcept;
} // namespace velmor::ui::signalflow
