#include "processor/ParameterIndexMap.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace
{

/** A tree of `count` float parameters "p0", "p1", ... in that order. */
juce::AudioProcessorValueTreeState::ParameterLayout layoutOf (int count)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < count; ++i)
    {
        const auto id = "p" + juce::String (i);
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id, 1 }, id, 0.0f, 1.0f, 0.5f));
    }
    return layout;
}

class BoundRawValues : public testing::TestWithParam<int>
{
};

// Sizes on both sides of the count that splits the lookups into four runs on
// their own threads, odd, even and not a multiple of four, so that every run
// and every seam is checked.
INSTANTIATE_TEST_SUITE_P (ParameterIndexMap, BoundRawValues, testing::Values (1, 7, 511, 512, 513, 4001, 4002));

TEST_P (BoundRawValues, EveryPositionHoldsTheTreesOwnValueOfItsParameter)
{
    LayoutHarness harness (layoutOf (GetParam()));

    // One parameter the tree does not know, in the middle of the list.
    juce::AudioParameterFloat stranger (juce::ParameterID{ "stranger", 1 }, "stranger", 0.0f, 1.0f, 0.0f);
    auto list = harness.getParameters();
    const int strangerAt = list.size() / 2;
    list.insert (strangerAt, &stranger);

    ParameterIndexMap map;
    map.build (list);
    for (int round = 0; round < 2; ++round) // a second binding replaces the first
    {
        map.bindRawValues (harness.parameters);
        ASSERT_EQ (map.rawValues.size(), static_cast<size_t> (list.size()));

        for (int i = 0; i < list.size(); ++i)
        {
            const auto& id = map.parameters[i]->getParameterID();
            SCOPED_TRACE (id);
            if (i == strangerAt)
                EXPECT_EQ (map.rawValues[static_cast<size_t> (i)], nullptr);
            else
            {
                ASSERT_NE (map.rawValues[static_cast<size_t> (i)], nullptr);
                EXPECT_EQ (map.rawValues[static_cast<size_t> (i)], harness.parameters.getRawParameterValue (id));
            }
            EXPECT_EQ (map.findRawValue (id), map.rawValues[static_cast<size_t> (i)]);
        }
    }
}

/** A parameter that is not ranged: it has no id the map could take. */
class PlainParameter : public juce::AudioProcessorParameter
{
public:
    float getValue() const override { return 0.0f; }
    void setValue (float) override {}
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int) const override { return "plain"; }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String&) const override { return 0.0f; }
};

/** A list of parameters that owns them. */
struct OwnedList
{
    std::vector<std::unique_ptr<juce::AudioProcessorParameter>> owned;
    juce::Array<juce::AudioProcessorParameter*> list;

    void add (std::unique_ptr<juce::AudioProcessorParameter> parameter)
    {
        list.add (parameter.get());
        owned.push_back (std::move (parameter));
    }

    void addFloat (const juce::String& id)
    {
        add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id, 1 }, id, 0.0f, 1.0f, 0.5f));
    }
};

/** "p0" .. "p(count - 1)", all floats. */
OwnedList floatsNamed (int count)
{
    OwnedList list;
    for (int i = 0; i < count; ++i)
        list.addFloat ("p" + juce::String (i));
    return list;
}

/** What a map built from the list must hold, worked out here one by one. */
void expectMapOf (const ParameterIndexMap& map, const juce::Array<juce::AudioProcessorParameter*>& list)
{
    juce::Array<juce::RangedAudioParameter*> ranged;
    for (auto* parameter : list)
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged.add (r);

    ASSERT_EQ (map.parameters.size(), ranged.size());
    for (int i = 0; i < ranged.size(); ++i)
    {
        EXPECT_EQ (map.parameters[i], ranged[i]) << i;
        // A repeated id keeps its last position.
        int last = -1;
        for (int j = 0; j < ranged.size(); ++j)
            if (ranged[j]->paramID == ranged[i]->paramID)
                last = j;
        EXPECT_EQ (map.find (ranged[i]->paramID), last) << ranged[i]->paramID;
    }
    EXPECT_EQ (map.find ("none of them"), -1);
}

struct ListCase
{
    const char* label;
    bool takesTheKeptMap;
    std::function<void (OwnedList&)> change; ///< applied to a second list of the layout
};

void PrintTo (const ListCase& listCase, std::ostream* os)
{
    *os << listCase.label;
}

class KeptIdIndex : public testing::TestWithParam<ListCase>
{
};

INSTANTIATE_TEST_SUITE_P (
    ParameterIndexMap,
    KeptIdIndex,
    testing::Values (
        ListCase{ "the same ids again", true, [] (OwnedList&) {} },
        ListCase{ "two ids exchanged",
                  false,
                  [] (OwnedList& l) { std::swap (l.list.getReference (3), l.list.getReference (40)); } },
        ListCase{ "one id changed",
                  false,
                  [] (OwnedList& l)
                  {
                      l.owned[7] = std::make_unique<juce::AudioParameterFloat> (
                          juce::ParameterID{ "p7b", 1 }, "p7b", 0.0f, 1.0f, 0.5f);
                      l.list.set (7, l.owned[7].get());
                  } },
        ListCase{
            "one parameter of another class",
            false,
            [] (OwnedList& l)
            {
                l.owned[9] = std::make_unique<juce::AudioParameterInt> (juce::ParameterID{ "p9", 1 }, "p9", 0, 4, 1);
                l.list.set (9, l.owned[9].get());
            } },
        ListCase{ "a parameter that is not ranged in a ranged one's place",
                  false,
                  [] (OwnedList& l)
                  {
                      l.owned[12] = std::make_unique<PlainParameter>();
                      l.list.set (12, l.owned[12].get());
                  } },
        ListCase{ "one more parameter", false, [] (OwnedList& l) { l.addFloat ("extra"); } },
        ListCase{ "one parameter fewer", false, [] (OwnedList& l) { l.list.removeLast(); } },
        ListCase{ "an id repeated", false, [] (OwnedList& l) { l.list.set (20, l.list[21]); } }),
    [] (const testing::TestParamInfo<ListCase>& info) { return "case" + std::to_string (info.index); });

TEST_P (KeptIdIndex, AListLikeTheLastTakesItsMapAndAnyOtherIsBuiltAsIfAlone)
{
    SCOPED_TRACE (GetParam().label);
    auto first = floatsNamed (64);
    first.add (std::make_unique<PlainParameter>()); // a position the map skips
    first.addFloat ("last");

    ParameterIndexMap seen;
    seen.build (first.list);
    expectMapOf (seen, first.list);

    auto second = floatsNamed (64);
    second.add (std::make_unique<PlainParameter>());
    second.addFloat ("last");
    GetParam().change (second);

    ParameterIndexMap map;
    map.build (second.list);
    expectMapOf (map, second.list);
    EXPECT_EQ (map.indexById == seen.indexById, GetParam().takesTheKeptMap);

    // The list built last is the one kept: built again, it takes its own map.
    ParameterIndexMap again;
    again.build (second.list);
    expectMapOf (again, second.list);
    EXPECT_EQ (again.indexById, map.indexById);
}

} // namespace
