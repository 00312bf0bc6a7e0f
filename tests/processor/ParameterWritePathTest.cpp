/*
 * Checks that a parameter write happens only when the value really changes, and that each write is
 * wrapped in one begun and one ended gesture. Every test builds a fresh harness around a small
 * layout of three parameters, so gesture counts and undo history start anew. The harness counts
 * the gestures and holds the undo manager that shows whether a write left a step behind.
 */
#include "processor/ParameterWritePath.h"
#include "parameters/ParameterLayoutBuilder.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

namespace
{

juce::AudioProcessorValueTreeState::ParameterLayout writePathLayout()
{
    velmor::AdderContext context;
    velmor::addFloatParameter (context, "level", "Level", velmor::linearRange (0.0f, 100.0f, 0.0f), 50.0f);
    // The wide range makes neighbouring codes nearly equal once normalised: one code is 1 /
    // 4,000,000 = 0.00000025 of the range. The "belowTolerance" case on "level" differs by about
    // 0.00001 / 100 = 0.0000001, so the tolerance has to lie between the two.
    velmor::addFloatParameter (context, "targetCode", "Target Code", velmor::linearRange (0.0f, 4.0e6f, 1.0f), 1000.0f);
    velmor::addChoiceParameter (context, "mode", "Mode", { "A", "B", "C" }, 0);
    return context.takeLayout();
}

struct WriteCase
{
    const char* label;
    const char* id;
    float value;
    // The expected return value, which also decides whether one gesture or none is expected.
    bool writes;

    friend std::ostream& operator<< (std::ostream& out, const WriteCase& c) { return out << c.label; }
};

class WritePath : public testing::TestWithParam<WriteCase>
{
};

TEST_P (WritePath, WritesOnlyRealChangesInsideAGesture)
{
    LayoutHarness harness (writePathLayout());
    auto* parameter = harness.parameters.getParameter (GetParam().id);
    ASSERT_NE (parameter, nullptr);

    const float before = parameter->getValue();
    EXPECT_EQ (velmor::writeParameterIfChanged (*parameter, GetParam().value), GetParam().writes);
    EXPECT_EQ (harness.gesturesBegun, GetParam().writes ? 1 : 0);
    EXPECT_EQ (harness.gesturesEnded, harness.gesturesBegun);

    // A refused write must leave the normalised value exactly as it was. An accepted one is
    // compared with float tolerance, because the plain value has gone through normalising and
    // back.
    if (!GetParam().writes)
        EXPECT_EQ (parameter->getValue(), before);
    else
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValue()), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          WritePath,
                          testing::Values (WriteCase{ "sameValue", "level", 50.0f, false },
                                           WriteCase{ "belowTolerance", "level", 50.00001f, false },
                                           WriteCase{ "realChange", "level", 51.0f, true },
                                           WriteCase{ "integerCodeOneStep", "targetCode", 1001.0f, true },
                                           WriteCase{ "integerCodeSame", "targetCode", 1000.0f, false },
                                           WriteCase{ "choiceChange", "mode", 2.0f, true },
                                           WriteCase{ "choiceSame", "mode", 0.0f, false }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (WritePath, SettingTheCurrentValueAddsNoUndoStep)
{
    LayoutHarness harness (writePathLayout());
    // copyState moves pending parameter values into the state tree, where the undo manager sees
    // them. Doing this before clearing the history keeps start-up values from counting as an undo
    // step later.
    harness.parameters.copyState();
    harness.undoManager.clearUndoHistory();

    velmor::writeParameterIfChanged (*harness.parameters.getParameter ("level"), 50.0f);
    harness.parameters.copyState();
    EXPECT_FALSE (harness.undoManager.canUndo());

    velmor::writeParameterIfChanged (*harness.parameters.getParameter ("level"), 75.0f);
    harness.parameters.copyState();
    EXPECT_TRUE (harness.undoManager.canUndo());
}

TEST (WritePath, PlainRuleIgnoresDifferencesUpToOneThousandth)
{
    LayoutHarness harness (writePathLayout());
    auto& level = *harness.parameters.getParameter ("level");

    // The level starts at 50 and this rule compares plain units: a difference of 0.0009 is
    // ignored, one of 0.01 is written. The refused call opens no gesture, hence the total of 1.
    EXPECT_FALSE (velmor::writeParameterPlainIfChanged (level, 50.0009f));
    EXPECT_TRUE (velmor::writeParameterPlainIfChanged (level, 50.01f));
    EXPECT_EQ (harness.gesturesBegun, 1);
}

} // namespace
