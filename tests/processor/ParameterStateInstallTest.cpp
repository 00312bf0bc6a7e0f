#include "processor/ParameterStateInstall.h"
#include "parameters/ParameterLayout.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace
{

using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

std::unique_ptr<juce::RangedAudioParameter>
floatParameter (const juce::String& id, juce::NormalisableRange<float> range, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id, 1 }, id, range, defaultValue);
}

/** Plain, stepped and skewed floats, a choice, a toggle and a whole number. */
ParameterList oneOfEachKind()
{
    ParameterList list;
    list.push_back (floatParameter ("gain", { -60.0f, 6.0f }, -6.0f));
    list.push_back (floatParameter ("stepped", { 0.0f, 10.0f, 0.25f }, 2.5f));
    list.push_back (floatParameter ("cutoff", { 20.0f, 20000.0f, 0.0f, 0.3f }, 1000.0f));
    list.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{ "mode", 1 }, "mode", juce::StringArray{ "a", "b", "c", "d" }, 1));
    list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ "enabled", 1 }, "enabled", true));
    list.push_back (std::make_unique<juce::AudioParameterInt> (juce::ParameterID{ "voices", 1 }, "voices", 1, 64, 16));
    list.push_back (floatParameter ("negativeZero", { -1.0f, 1.0f }, -0.0f));
    return list;
}

/** Defaults whose plain value comes back from the normalised one a rounding
    away from its step, as some of the catalogue's do: the tree snaps and
    moves those parameters as it attaches. Beside them, defaults on a step. */
ParameterList defaultsOffTheirSteps()
{
    ParameterList list;
    list.push_back (floatParameter ("cutoffHz", { 20.0f, 20000.0f, 0.01f, 0.229905f }, 18000.0f));
    list.push_back (floatParameter ("crossFeedback", { 0.0f, 90.0f, 0.01f }, 12.0f));
    list.push_back (floatParameter ("rateHz", { 0.01f, 20.0f, 0.001f, 0.186904f }, 0.2f));
    list.push_back (floatParameter ("point", { -100.0f, 100.0f, 0.01f }, 20.0f));
    list.push_back (floatParameter ("onAStep", { 0.0f, 10.0f, 0.25f }, 2.5f));
    return list;
}

/** How many of a list's defaults the tree moves as it attaches. */
int defaultsMovedByTheAttach (const ParameterList& list)
{
    int moved = 0;
    for (const auto& parameter : list)
    {
        const float normalised = parameter->getDefaultValue();
        moved +=
            parameter->convertFrom0to1 (normalised) != parameter->getNormalisableRange().convertFrom0to1 (normalised);
    }
    return moved;
}

/** Ids that agree in their first eight or sixteen bytes or more, ids that
    begin others, and ids past ASCII, whose order is their code points'. */
ParameterList idsThatShareTheirBeginnings()
{
    ParameterList list;
    for (const auto* id : { "abcdefghijklmnopq",
                            "abcdefghijklmnop",
                            "abcdefghijklmnopp",
                            "abcdefgh",
                            "abcdefghi",
                            "abcdefg",
                            "a",
                            "Abcdefghijklmnopq",
                            "filter2CombFeedbackV2",
                            "filter2CombFeedbackV10",
                            "filter2Comb",
                            "\xc3\xa9t\xc3\xa9",
                            "\xe2\x82\xac"
                            "1",
                            "z",
                            "\xc3\xbc"
                            "ber",
                            "\xf0\x9f\x8e\xb9"
                            "keys" })
        list.push_back (floatParameter (juce::String::fromUTF8 (id), { 0.0f, 1.0f }, 0.5f));
    return list;
}

/** The instrument's own parameters. */
ParameterList theWholeCatalogue()
{
    return velmor::buildParameterList();
}

struct InstallCase
{
    const char* name;
    std::function<ParameterList()> make;
};

std::ostream& operator<< (std::ostream& stream, const InstallCase& installCase)
{
    return stream << installCase.name;
}

/** The tree the layout constructor makes from a list. */
std::unique_ptr<LayoutHarness> madeByTheLayoutConstructor (ParameterList list)
{
    return std::make_unique<LayoutHarness> (
        juce::AudioProcessorValueTreeState::ParameterLayout (list.begin(), list.end()));
}

/** The same list given to a tree made without parameters. */
std::unique_ptr<LayoutHarness> installed (ParameterList list, int expectedTaken)
{
    auto harness = std::make_unique<LayoutHarness> (LayoutHarness::WithoutParameters{});
    EXPECT_EQ (velmor::installParameterState (harness->parameters, "VelmoraState", std::move (list)), expectedTaken);
    return harness;
}

uint64_t bitsOf (const juce::var& value)
{
    return std::bit_cast<uint64_t> (static_cast<double> (value));
}

/** Child by child, property by property, values bit for bit. */
void expectTheSameTree (const juce::ValueTree& actual, const juce::ValueTree& expected)
{
    ASSERT_EQ (actual.getType(), expected.getType());
    ASSERT_EQ (actual.getNumChildren(), expected.getNumChildren());

    for (int index = 0; index < expected.getNumChildren(); ++index)
    {
        const auto child = actual.getChild (index);
        const auto wanted = expected.getChild (index);
        const auto id = wanted.getProperty ("id").toString();
        EXPECT_EQ (child.getType(), wanted.getType()) << id;
        ASSERT_EQ (child.getNumProperties(), wanted.getNumProperties()) << id;

        for (int property = 0; property < wanted.getNumProperties(); ++property)
        {
            const auto name = wanted.getPropertyName (property);
            ASSERT_EQ (child.getPropertyName (property), name) << id;
            const auto& value = child.getProperty (name);
            const auto& wantedValue = wanted.getProperty (name);
            EXPECT_EQ (value.toString(), wantedValue.toString()) << id << " " << name.toString();
            EXPECT_EQ (value.isDouble(), wantedValue.isDouble()) << id << " " << name.toString();
            if (wantedValue.isDouble())
                EXPECT_EQ (bitsOf (value), bitsOf (wantedValue)) << id << " " << name.toString();
        }
    }
}

/** The processors' parameters: the same order and indices, and the same
    normalised and plain values bit for bit. */
void expectTheSameParameters (const LayoutHarness& actual, const LayoutHarness& expected)
{
    const auto& parameters = actual.getParameters();
    const auto& wanted = expected.getParameters();
    ASSERT_EQ (parameters.size(), wanted.size());

    for (int position = 0; position < wanted.size(); ++position)
    {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (parameters[position]);
        const auto* wantedParameter = dynamic_cast<const juce::RangedAudioParameter*> (wanted[position]);
        ASSERT_NE (parameter, nullptr);
        ASSERT_NE (wantedParameter, nullptr);
        const auto id = wantedParameter->getParameterID();
        ASSERT_EQ (parameter->getParameterID(), id) << position;
        EXPECT_EQ (parameter->getParameterIndex(), position) << id;
        EXPECT_EQ (std::bit_cast<uint32_t> (parameter->getValue()),
                   std::bit_cast<uint32_t> (wantedParameter->getValue()))
            << id;

        const auto* raw = actual.parameters.getRawParameterValue (id);
        const auto* wantedRaw = expected.parameters.getRawParameterValue (id);
        ASSERT_NE (raw, nullptr) << id;
        ASSERT_NE (wantedRaw, nullptr) << id;
        EXPECT_EQ (std::bit_cast<uint32_t> (raw->load()), std::bit_cast<uint32_t> (wantedRaw->load())) << id;
    }
}

class InstalledLikeTheLayoutConstructor : public testing::TestWithParam<InstallCase>
{
};

// The prepared tree stands in for the tree the layout constructor attaches
// and flushes: the same children in the same order with the same values, the
// same parameters, nothing in the undo history, and nothing for a later
// flush to write. Installed twice, the second time through the order kept
// from the first.
TEST_P (InstalledLikeTheLayoutConstructor, GivesTheSameTreeParametersAndUndoHistory)
{
    const auto reference = madeByTheLayoutConstructor (GetParam().make());
    const int count = reference->getParameters().size();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "first install" : "second install");
        const auto harness = installed (GetParam().make(), count);
        expectTheSameTree (harness->parameters.state, reference->parameters.state);
        expectTheSameParameters (*harness, *reference);
        EXPECT_EQ (harness->undoManager.canUndo(), reference->undoManager.canUndo());

        const auto flushedReference = reference->parameters.copyState();
        const auto flushed = harness->parameters.copyState();
        expectTheSameTree (flushed, flushedReference);
        EXPECT_EQ (harness->undoManager.canUndo(), reference->undoManager.canUndo());
    }
}

INSTANTIATE_TEST_SUITE_P (ParameterStateInstall,
                          InstalledLikeTheLayoutConstructor,
                          testing::Values (InstallCase{ "one of each kind", oneOfEachKind },
                                           InstallCase{ "defaults off their steps", defaultsOffTheirSteps },
                                           InstallCase{ "ids that share their beginnings",
                                                        idsThatShareTheirBeginnings },
                                           InstallCase{ "the whole catalogue", theWholeCatalogue }));

// The case of defaults off their steps has what it is named for.
TEST (ParameterStateInstall, TheCaseOfDefaultsOffTheirStepsHasSuchDefaults)
{
    EXPECT_EQ (defaultsMovedByTheAttach (defaultsOffTheirSteps()), 4);
    EXPECT_EQ (defaultsMovedByTheAttach (oneOfEachKind()), 0);
}

// The order kept from one install serves a later list only where it still
// orders that list: a list of as many parameters with other ids is ordered
// afresh, and the first list again after it.
TEST (ParameterStateInstall, AKeptOrderServesOnlyAListItStillOrders)
{
    const auto named = [] (std::vector<const char*> ids)
    {
        return [ids]
        {
            ParameterList list;
            for (const auto* id : ids)
                list.push_back (floatParameter (id, { 0.0f, 1.0f }, 0.25f));
            return list;
        };
    };

    const auto first = named ({ "delta", "alpha", "charlie", "bravo", "echo" });
    const auto reversed = named ({ "bravo", "echo", "charlie", "delta", "alpha" });
    const auto renamed = named ({ "delta", "alpha", "charlie", "bravo", "aardvark" });

    for (const auto& make : { first, reversed, first, renamed, first })
    {
        const auto reference = madeByTheLayoutConstructor (make());
        const auto harness = installed (make(), 5);
        expectTheSameTree (harness->parameters.state, reference->parameters.state);
    }
}

// A repeated id is refused by the tree: the first parameter of that id is
// the one taken, with one child.
TEST (ParameterStateInstall, ARepeatedIdKeepsTheFirstParameterOnly)
{
    ParameterList list;
    list.push_back (floatParameter ("twice", { 0.0f, 1.0f }, 0.25f));
    list.push_back (floatParameter ("once", { 0.0f, 1.0f }, 0.5f));
    list.push_back (floatParameter ("twice", { 0.0f, 1.0f }, 0.75f));

    const auto harness = installed (std::move (list), 2);
    EXPECT_EQ (harness->getParameters().size(), 2);
    EXPECT_EQ (harness->parameters.state.getNumChildren(), 2);
    EXPECT_FLOAT_EQ (
        static_cast<float> (harness->parameters.state.getChildWithProperty ("id", "twice").getProperty ("value")),
        0.25f);
    EXPECT_FLOAT_EQ (harness->parameters.getRawParameterValue ("twice")->load(), 0.25f);
}

} // namespace
