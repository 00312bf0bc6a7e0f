// The voice signal-flow picture's route rules: settings to curves and links.

#include "VisualTestReader.h"

#include "ui/shell/visuals/SignalFlowRules.h"

#include <gtest/gtest.h>

namespace
{
namespace sf = velmor::ui::signalflow;
using sf::Node;

// One row of the route table. The settings are overrides on top of the baseline from settingsOf,
// so a case names just what it changes. Sources count from 0: 0 to 3 are the oscillators, 4 the
// sub, 5 the noise and 6 the ring source.
struct RouteCase
{
    // Becomes part of the generated test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    int source;
    std::vector<Node> targets;
    std::vector<sf::Link> links;
    const char* modeText;
};

// The reader points into the local table, so the settings must be read out before this function
// returns.
sf::FlowSettings settingsOf (const RouteCase& c)
{
    velmor::test::ValueTable table;
    // Route 2 sends a source to both filters. It has to be set explicitly because the table
    // answers 0 for ids it does not hold, and 0 is a different route.
    for (int s = 1; s <= 4; ++s)
        table.set ("osc" + juce::String (s) + "FilterRoute", 2.0f);
    table.set ("subFilterRoute", 2.0f).set ("noiseFilterRoute", 2.0f);
    // The case's values go in last so that they win. In the other order, strictSkipsDirect would
    // lose its route 3 to the baseline's 2.
    for (const auto& [id, value] : c.settings)
        table.set (id, value);
    return sf::readFlowSettings (table.reader());
}

// Expected when neither filter pair is in strict serial: each filter feeds the amp directly. The
// vectors are compared element by element, so the order of the links counts too.
const std::vector<sf::Link> parallelLinks{ { Node::filter1, Node::amp }, { Node::filter2, Node::amp },
                                           { Node::filter3, Node::amp }, { Node::filter4, Node::amp } };

class RouteRules : public ::testing::TestWithParam<RouteCase>
{
};

// The three rules are checked on the same settings. Text index 0 describes filters 1 and 2, which
// is why strict34Reversed still expects "Parallel" although filters 3 and 4 are in series.
TEST_P (RouteRules, GiveTheCurvesAndLinksOfTheSettings)
{
    const auto& c = GetParam();
    const auto settings = settingsOf (c);
    EXPECT_EQ (sf::sourceTargets (settings, c.source), c.targets);
    EXPECT_EQ (sf::filterLinks (settings), c.links);
    EXPECT_EQ (sf::modeText (settings, 0), juce::String (c.modeText));
}

// In strictSerial12, source 2 has route 2 (both filters), but strict serial narrows it to filter
// 1, whose output then runs through filter 2 to the amp. A direct route escapes this:
// strictSkipsDirect goes straight to the amp. Split outranks routing, so splitOnBoth keeps
// parallel links despite routing 1, and its source enters filter 1 alone. A source filter setting
// moves a source to the other pair, as in bank2, where route 2 is overruled and filter 4 is the
// sole target. Route 99 is treated as the highest route, 3, and reaches the amp.
INSTANTIATE_TEST_SUITE_P (
    Settings,
    RouteRules,
    ::testing::Values (
        RouteCase{ "parallelBoth", {}, 0, { Node::filter1, Node::filter2 }, parallelLinks, "Parallel" },
        RouteCase{ "strictSerial12",
                   { { "filterRouting", 1.0f }, { "filterStrictSerial", 1.0f } },
                   2,
                   { Node::filter1 },
                   { { Node::filter1, Node::filter2 }, { Node::filter2, Node::amp }, { Node::filter3, Node::amp }, { Node::filter4, Node::amp } },
                   "Serial 1 > 2" },
        RouteCase{ "strictSerial21",
                   { { "filterRouting", 2.0f }, { "filterStrictSerial", 1.0f } },
                   1,
                   { Node::filter2 },
                   { { Node::filter2, Node::filter1 }, { Node::filter1, Node::amp }, { Node::filter3, Node::amp }, { Node::filter4, Node::amp } },
                   "Serial 2 > 1" },
        RouteCase{ "strictSkipsDirect",
                   { { "filterRouting", 1.0f }, { "filterStrictSerial", 1.0f }, { "osc1FilterRoute", 3.0f } },
                   0,
                   { Node::amp },
                   { { Node::filter1, Node::filter2 }, { Node::filter2, Node::amp }, { Node::filter3, Node::amp }, { Node::filter4, Node::amp } },
                   "Serial 1 > 2" },
        RouteCase{ "splitOnBoth", { { "filterSplitMode", 1.0f }, { "filterRouting", 1.0f } }, 0, { Node::filter1 }, parallelLinks, "Split" },
        RouteCase{ "route1", { { "osc2FilterRoute", 1.0f } }, 1, { Node::filter2 }, parallelLinks, "Parallel" },
        RouteCase{ "both34", { { "osc3BothFilters34", 1.0f } }, 2, { Node::filter3, Node::filter4 }, parallelLinks, "Parallel" },
        RouteCase{ "both34Split", { { "osc3BothFilters34", 1.0f }, { "filter34SplitMode", 1.0f } }, 2, { Node::filter3 }, parallelLinks, "Parallel" },
        RouteCase{ "bank2", { { "subSourceFilter", 2.0f } }, 4, { Node::filter4 }, parallelLinks, "Parallel" },
        RouteCase{ "strict34Reversed",
                   { { "noiseSourceFilter", 1.0f }, { "filter34Routing", 2.0f }, { "filter34StrictSerial", 1.0f } },
                   5,
                   { Node::filter4 },
                   { { Node::filter1, Node::amp }, { Node::filter2, Node::amp }, { Node::filter4, Node::filter3 }, { Node::filter3, Node::amp } },
                   "Parallel" },
        RouteCase{ "ringAlwaysBoth", { { "osc1FilterRoute", 0.0f } }, 6, { Node::filter1, Node::filter2 }, parallelLinks, "Parallel" },
        RouteCase{ "outOfRangeRouteClamped", { { "osc1FilterRoute", 99.0f } }, 0, { Node::amp }, parallelLinks, "Parallel" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SignalFlowRules, ModeTextsOfBothPairsAndTheCompactRow)
{
    velmor::test::ValueTable table;
    table.set ("filter34Routing", 2.0f).set ("filterRouting", 2.0f);
    // The settings are a copy of the table's values, so they are read again after each change
    // below.
    auto settings = sf::readFlowSettings (table.reader());
    EXPECT_EQ (sf::modeText (settings, 1), "Serial 4 > 3");
    // The compact row speaks for filters 1 and 2: here both pairs are reversed, yet the text names
    // 2 > 1 and leaves out 4 > 3.
    EXPECT_EQ (sf::compactModeText (settings), "SERIAL  2 > 1");
    table.set ("filterRouting", 1.0f).set ("filter34Routing", 1.0f);
    settings = sf::readFlowSettings (table.reader());
    EXPECT_EQ (sf::modeText (settings, 1), "Serial 3 > 4");
    EXPECT_EQ (sf::compactModeText (settings), "SERIAL  1 > 2");
    // The serial routings of 1 stay in the table, so this shows that split wins over them in both
    // texts.
    table.set ("filterSplitMode", 1.0f).set ("filter34SplitMode", 1.0f);
    settings = sf::readFlowSettings (table.reader());
    EXPECT_EQ (sf::modeText (settings, 1), "Split");
    EXPECT_EQ (sf::compactModeText (settings), "SPLIT");
    // The temporary table lives until the end of the full expression, long enough for its reader
    // to be used.
    EXPECT_EQ (sf::compactModeText (sf::readFlowSettings (velmor::test::ValueTable{}.reader())), "PARALLEL / BALANCE");
}

// The limit is exclusive: a height of exactly 350 is still compact. The scale is width / 1520
// capped at 1, so 760 gives 0.5 and 3000 gives no enlargement.
TEST (SignalFlowRules, LayoutByHeightAndCompactScaleByWidth)
{
    EXPECT_FALSE (sf::usesFullLayout (350.0f));
    EXPECT_TRUE (sf::usesFullLayout (351.0f));
    EXPECT_FLOAT_EQ (sf::compactScale (1520.0f), 1.0f);
    EXPECT_FLOAT_EQ (sf::compactScale (3000.0f), 1.0f);
    EXPECT_FLOAT_EQ (sf::compactScale (760.0f), 0.5f);
}
} // namespace
