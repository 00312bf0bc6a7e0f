/*
 * Turns routing parameters into the nodes, links and mode texts of a signal-flow graph, without
 * drawing anything. readFlowSettings takes one snapshot of the parameters, and sourceTargets,
 * filterLinks and the texts work from the snapshot they are given, so they agree as long as they
 * share it. readPair settles which mode a pair is in, so the later functions need not weigh split
 * against serial again.
 */
#include "ui/shell/visuals/SignalFlowRules.h"

#include <cmath>

namespace velmor::ui::signalflow
{
namespace
{
constexpr int straightToAmp = 3;
constexpr int bothFilters = 2;

bool on (float value) noexcept
{
    return value > 0.5f;
}

int truncated (float value) noexcept
{
    // Converting NaN or infinity to int is undefined, so both become 0; an ordinary value loses
    // its fraction, 2.9 giving 2.
    return std::isfinite (value) ? (int) value : 0;
}

FilterPair readPair (const ValueReader& value, const char* split, const char* routing, const char* strict)
{
    FilterPair pair;
    pair.split = on (value (split));
    const float routingValue = value (routing);
    // Split outranks the routing value: 1 selects serial and 2 serial reversed, but with split on
    // serial stays false. strict needs serial in turn, so a strict pair is also a serial one.
    pair.serial = !pair.split && routingValue > 0.5f;
    pair.reversed = routingValue > 1.5f;
    pair.strict = pair.serial && on (value (strict));
    return pair;
}

constexpr std::array<const char*, 6> sourcePrefixes{ "osc1", "osc2", "osc3", "osc4", "sub", "noise" };
} // namespace

FlowSettings readFlowSettings (const ValueReader& value)
{
    FlowSettings settings;
    settings.pair12 = readPair (value, "filterSplitMode", "filterRouting", "filterStrictSerial");
    settings.pair34 = readPair (value, "filter34SplitMode", "filter34Routing", "filter34StrictSerial");
    for (size_t s = 0; s < sourcePrefixes.size(); ++s)
    {
        const juce::String prefix (sourcePrefixes[s]);
        auto& source = settings.sources[s];
        // The both-filters switch overrides the single choice and forces bank 3.
        source.bank = value (prefix + "BothFilters34") >= 0.5f ? 3 : juce::jlimit (0, 3, truncated (value (prefix + "SourceFilter")));
        source.route = juce::jlimit (0, 3, truncated (value (prefix + "FilterRoute")));
    }
    // The prefixes fill slots 0 to 5; the ring slot has no prefix and gets fixed values.
    settings.sources[(size_t) ringSource] = SourceRoute{ 0, bothFilters };
    return settings;
}

Node firstFilterOf (const FlowSettings& settings, int pair)
{
    if (pair == 0)
        return settings.pair12.reversed ? Node::filter2 : Node::filter1;
    return settings.pair34.reversed ? Node::filter4 : Node::filter3;
}

Node secondFilterOf (const FlowSettings& settings, int pair)
{
    if (pair == 0)
        return settings.pair12.reversed ? Node::filter1 : Node::filter2;
    return settings.pair34.reversed ? Node::filter3 : Node::filter4;
}

std::vector<Node> sourceTargets (const FlowSettings& settings, int source)
{
    const auto& s = settings.sources[(size_t) juce::jlimit (0, numSources - 1, source)];
    if (s.bank == 0)
    {
        // Tested before strict, so a straight route bypasses even a strict serial pair.
        if (s.route == straightToAmp)
            return { Node::amp };
        // A strict pair is entered at its head alone: with 2 > 1 selected, route 0 still yields
        // filter2.
        if (settings.pair12.strict)
            return { firstFilterOf (settings, 0) };
        if (settings.pair12.split && s.route == bothFilters)
            return { Node::filter1 };
        if (s.route == 0)
            return { Node::filter1 };
        if (s.route == 1)
            return { Node::filter2 };
        return { Node::filter1, Node::filter2 };
    }
    // Banks 1 to 3 ignore route, so they have no straight path to the amplifier.
    if (settings.pair34.strict)
        return { firstFilterOf (settings, 1) };
    if (s.bank == 1)
        return { Node::filter3 };
    if (s.bank == 2)
        return { Node::filter4 };
    if (settings.pair34.split)
        return { Node::filter3 };
    return { Node::filter3, Node::filter4 };
}

std::vector<Link> filterLinks (const FlowSettings& settings)
{
    std::vector<Link> links;
    // Both branches add two links, so the result holds four. A reversed pair12 gives filter2 to
    // filter1, then filter1 to amp.
    const auto addPair = [&] (const FilterPair& pair, int index, Node a, Node b)
    {
        if (pair.serial)
        {
            links.push_back ({ firstFilterOf (settings, index), secondFilterOf (settings, index) });
            links.push_back ({ secondFilterOf (settings, index), Node::amp });
        }
        else
        {
            links.push_back ({ a, Node::amp });
            links.push_back ({ b, Node::amp });
        }
    };
    addPair (settings.pair12, 0, Node::filter1, Node::filter2);
    addPair (settings.pair34, 1, Node::filter3, Node::filter4);
    return links;
}

juce::String modeText (const FlowSettings& settings, int pair)
{
    const auto& p = pair == 0 ? settings.pair12 : settings.pair34;
    if (p.split)
        return "Split";
    if (p.serial)
        return pair == 0 ? (p.reversed ? "Serial 2 > 1" : "Serial 1 > 2") : (p.reversed ? "Serial 4 > 3" : "Serial 3 > 4");
    return "Parallel";
}

juce::String compactModeText (const FlowSettings& settings)
{
    const auto& p = settings.pair12;
    if (p.split)
        return "SPLIT";
    if (p.serial)
        return p.reversed ? "SERIAL  2 > 1" : "SERIAL  1 > 2";
    return "PARALLEL / BALANCE";
}

bool usesFullLayout (float height) noexcept
{
    // A height of exactly 350 still takes the compact row.
    return height > compactMaximumHeight;
}

float compactScale (float width) noexcept
{
    // A width of 760 gives 0.5; areas wider than the design width stay at 1 instead of enlarging
    // the row.
    return juce::jmin (width / compactDesignWidth, 1.0f);
}
} // namespace velmor::ui::signalflow
