/*
 * Compares the packed id table of ParameterIndexMap with the map it is made from: both must give
 * the same position for an id, and -1 for an absent one. PackedLayout builds the pair from bare
 * ids, which allows repeats and multi-byte names without a processor, and the last test repeats
 * the comparison on a real processor's parameters. makeIdTable has to follow build, and a later
 * build drops the table.
 */
#include "processor/LayoutIdTable.h"
#include "processor/ParameterIndexMap.h"
#include "processor/VelmoraAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

/** Bare parameters with the given ids, their layout map and its packed table. */
struct PackedLayout
{
    explicit PackedLayout (const std::vector<juce::String>& ids)
    {
        juce::Array<juce::AudioProcessorParameter*> list;
        for (const auto& id : ids)
        {
            owned.push_back (
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id, 1 }, id, 0.0f, 1.0f, 0.0f));
            list.add (owned.back().get());
        }
        map.build (list);
        map.makeIdTable();
    }

    // idTable may be null on a map without a table; the constructor has made one, so this
    // dereference holds.
    const velmor::LayoutIdTable& table() const { return *map.idTable; }

    // The map keeps raw pointers to these parameters, so they are declared first and outlive it.
    std::vector<std::unique_ptr<juce::AudioParameterFloat>> owned;
    ParameterIndexMap map;
};

struct LookupCase
{
    const char* label;
    juce::String id;
    int position;
};

// "oscA" stands at positions 3 and 8, and the later one must win.
TEST (LayoutIdTable, FindsWhatTheLayoutMapFinds)
{
    // Ids as the layout's are: long shared prefixes, a few digits apart.
    const PackedLayout layout ({ "fxSlot1Mix",
                                 "fxSlot10Mix",
                                 "fxSlot1MixV2",
                                 "oscA",
                                 "osc",
                                 "fxSlot1Mix2",
                                 juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f")),
                                 "oscB",
                                 "oscA" });

    const LookupCase cases[] = {
        { "the first id", "fxSlot1Mix", 0 },
        { "one digit more", "fxSlot10Mix", 1 },
        { "a longer id sharing the whole of another", "fxSlot1MixV2", 2 },
        { "a shorter id that begins another", "osc", 4 },
        { "a repeated id, at its last position", "oscA", 8 },
        { "an id between repeats", "oscB", 7 },
        { "an id of several bytes a character", juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f")), 6 },
        { "an id cut short", "fxSlot1Mi", -1 },
        { "an id one byte longer", "oscBB", -1 },
        { "an id one letter apart", "oscC", -1 },
        { "another letter case", "OSCA", -1 },
        { "an empty id", "", -1 },
    };

    for (const auto& c : cases)
    {
        // Checked against a written position as well as the map, so an error shared by map and
        // table still shows.
        EXPECT_EQ (layout.table().find (c.id), c.position) << c.label;
        EXPECT_EQ (layout.table().find (c.id), layout.map.find (c.id)) << c.label;
    }

    EXPECT_FALSE (layout.table().idsAreUnique());
    // Both entries of the repeated id count, so the size is that of the list and not the number of
    // different ids.
    EXPECT_EQ (layout.table().size(), 9);
    EXPECT_EQ (layout.table().idAt (4), "osc");
}

TEST (LayoutIdTable, FindsEveryIdOfALargeLayoutAndNothingElse)
{
    // Enough ids that many share slots' neighbourhoods and probe past each other.
    std::vector<juce::String> ids;
    constexpr int kIds = 40000;
    for (int i = 0; i < kIds; ++i)
        ids.push_back ("param" + juce::String (i));

    const PackedLayout layout (ids);
    EXPECT_TRUE (layout.table().idsAreUnique());

    int misplaced = 0;
    // Mismatches are counted and checked once, so a broken table gives one failure instead of
    // thousands.
    for (int i = 0; i < kIds; ++i)
        misplaced += layout.table().find (ids[(size_t) i]) != i ? 1 : 0;
    EXPECT_EQ (misplaced, 0);

    int foundAbsent = 0;
    // The absent ids run from "param40000" to "param79999": the same prefix and length as many
    // present ones, so only a full comparison tells them apart.
    for (int i = kIds; i < 2 * kIds; ++i)
        foundAbsent += layout.table().find ("param" + juce::String (i)) >= 0 ? 1 : 0;
    EXPECT_EQ (foundAbsent, 0);
}

TEST (LayoutIdTable, GivesTheProcessorsLayoutMapPositions)
{
    VelmoraAudioProcessor processor;
    ParameterIndexMap map;
    map.build (processor.getParameters());
    map.makeIdTable();
    const auto& table = *map.idTable;

    ASSERT_EQ (table.size(), map.parameters.size());
    // indexById has one entry for each different id, so it is smaller than the parameter list
    // exactly when an id repeats.
    EXPECT_EQ (table.idsAreUnique(), map.indexById->size() == (size_t) map.parameters.size());

    int differing = 0;
    for (int i = 0; i < map.parameters.size(); ++i)
    {
        const auto id = map.parameters[i]->getParameterID();
        // The conditional binds last, so a parameter counts once whether its position, its stored
        // id or both differ.
        differing += table.find (id) != map.find (id) || table.idAt (i) != id.toStdString() ? 1 : 0;
    }
    EXPECT_EQ (differing, 0);

    // A new build drops the table of the old layout.
    map.build ({});
    EXPECT_EQ (map.idTable, nullptr);
}

} // namespace
