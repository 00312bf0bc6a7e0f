/*
 * Holds writeLiveValuesIntoTree to the behaviour of copyState, the value tree state's own flush.
 * Twin fixtures take the same parameter writes, then one is flushed by copyState and the other by
 * the walk, and their trees and undo steps are compared. Further tests give the walk reordered
 * children, a missing value, children it must not touch and an unbound parameter. The last one
 * examines the tree of a newly built processor.
 */
#include "processor/ParameterTreeFlush.h"
#include "processor/ParameterIndexMap.h"
#include "processor/VelmoraAudioProcessor.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace
{

/** One of each kind of parameter the layout makes: plain, stepped and skewed
    floats, a choice, a toggle and a whole number. */
juce::AudioProcessorValueTreeState::ParameterLayout mixedLayout()
{
    // The order here fixes the positions that the cases write to: 0 is gain, 1 stepped, 2 cutoff,
    // 3 mode, 4 enabled and 5 voices. Moving an entry changes what those cases test.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (
        std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ "gain", 1 }, "gain", -60.0f, 6.0f, -6.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{ "stepped", 1 }, "stepped", juce::NormalisableRange<float> (0.0f, 10.0f, 0.25f), 2.5f));
    layout.add (
        std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ "cutoff", 1 },
                                                     "cutoff",
                                                     juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.3f),
                                                     1000.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{ "mode", 1 }, "mode", juce::StringArray{ "a", "b", "c", "d" }, 1));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ "enabled", 1 }, "enabled", false));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID{ "voices", 1 }, "voices", 1, 64, 16));
    return layout;
}

/** Written as a value: the parameter's own default instead. */
constexpr float backToDefault = -1.0f;

/** A parameter tree and the index map that the processor builds over it. */
struct FlushFixture
{
    // Declared before the map, and so destroyed after it, because the map keeps pointers to the
    // harness's parameters and raw values.
    LayoutHarness harness{ mixedLayout() };
    ParameterIndexMap map;

    FlushFixture()
    {
        // The binding finds a raw value for each parameter already in the map, so the build comes
        // first. Clearing the history last lets each test start with nothing to undo.
        map.build (harness.getParameters());
        map.bindRawValues (harness.parameters);
        harness.undoManager.clearUndoHistory();
    }

    // Changes the parameters only; the tree keeps its old values until a flush or a walk. The
    // transaction opened here is the one that their tree changes then join. Normalised values lie
    // in 0 to 1, so the -1 of backToDefault cannot be mistaken for one.
    void write (const std::vector<std::pair<int, float>>& writes)
    {
        harness.undoManager.beginNewTransaction ("writes");
        for (const auto& [position, normalised] : writes)
        {
            auto* parameter = map.parameters[position];
            parameter->setValueNotifyingHost (normalised == backToDefault ? parameter->getDefaultValue() : normalised);
        }
    }

    // Reads the live state directly. Going through copyState would flush first and hide whatever a
    // walk had left unwritten.
    juce::String stateText() const { return harness.parameters.state.toXmlString(); }
};

struct FlushCase
{
    const char* name;
    /** Layout position and normalised value (or backToDefault), written in this order. */
    std::vector<std::pair<int, float>> writes;
    // Counts children whose value ends up different, not writes: two writes to one parameter count
    // once, and a return to the starting value counts as 0.
    int changedChildren;
};

std::ostream& operator<< (std::ostream& stream, const FlushCase& flushCase)
{
    return stream << flushCase.name;
}

class WrittenLikeTheTreesFlush : public testing::TestWithParam<FlushCase>
{
};

// The stepped float shows both outcomes of snapping to 0.25: 0.333 becomes 3.33 and snaps to 3.25,
// a change, while 0.251 becomes 2.51 and snaps back to the default 2.5, so no child changes. In
// "moved twice" the choice goes from index 1 to 0 and then to 2, yet one child changes.
INSTANTIATE_TEST_SUITE_P (
    ParameterTreeFlush,
    WrittenLikeTheTreesFlush,
    testing::Values (FlushCase{ "nothing written", {}, 0 },
                     FlushCase{ "one plain float", { { 0, 0.8f } }, 1 },
                     FlushCase{ "a stepped float between its steps", { { 1, 0.333f } }, 1 },
                     FlushCase{ "a skewed float", { { 2, 0.1f } }, 1 },
                     FlushCase{ "a choice, a toggle and a whole number", { { 3, 1.0f }, { 4, 1.0f }, { 5, 0.5f } }, 3 },
                     FlushCase{ "moved and moved back", { { 0, 0.2f }, { 0, backToDefault } }, 0 },
                     FlushCase{ "moved twice", { { 3, 0.0f }, { 3, 2.0f / 3.0f } }, 1 },
                     FlushCase{ "a value its step takes as it was", { { 1, 0.251f } }, 0 },
                     FlushCase{ "every parameter",
                                { { 0, 0.0f }, { 1, 1.0f }, { 2, 0.9f }, { 3, 0.0f }, { 4, 1.0f }, { 5, 1.0f } },
                                6 }));

// The constructor's walk stands in for copyState's flush: the same tree, the
// same undo step (undone to the same tree) and nothing left for a later flush.
TEST_P (WrittenLikeTheTreesFlush, TheTreeAndItsUndoStepAreThoseOfCopyState)
{
    FlushFixture flushed, walked;
    flushed.write (GetParam().writes);
    walked.write (GetParam().writes);

    flushed.harness.parameters.copyState();
    // The walk is given the harness's undo manager, so its changes land in the transaction that
    // write() opened, as those of copyState do.
    EXPECT_EQ (
        velmor::writeLiveValuesIntoTree (walked.harness.parameters.state, walked.map, &walked.harness.undoManager),
        GetParam().changedChildren);

    EXPECT_EQ (walked.stateText(), flushed.stateText());
    EXPECT_EQ (walked.harness.undoManager.canUndo(), flushed.harness.undoManager.canUndo());
    // canUndo only tells whether there is a step; the action count also shows that the step holds
    // as many changes.
    EXPECT_EQ (walked.harness.undoManager.getNumActionsInCurrentTransaction(),
               flushed.harness.undoManager.getNumActionsInCurrentTransaction());

    // copyState writes only values that differ from the tree's, so an unchanged text and action
    // count mean the walk left nothing pending.
    const auto beforeLaterFlush = walked.stateText();
    walked.harness.parameters.copyState();
    EXPECT_EQ (walked.stateText(), beforeLaterFlush);
    EXPECT_EQ (walked.harness.undoManager.getNumActionsInCurrentTransaction(),
               flushed.harness.undoManager.getNumActionsInCurrentTransaction());

    // Where a case changed nothing there is no step to undo, and both trees simply stay as they
    // were.
    flushed.harness.undoManager.undo();
    walked.harness.undoManager.undo();
    EXPECT_EQ (walked.stateText(), flushed.stateText());
}

// A walk guesses each child's position from the tree walked before it; a
// tree in another order, or with ids that are copies of the parameters' own
// strings (as a restored tree has), still gets each value at its child.
TEST (ParameterTreeFlush, ChildrenInAnotherOrderOrWithCopiedIdsGetTheirOwnValues)
{
    const std::vector<std::pair<int, float>> writes{ { 0, 0.3f }, { 3, 0.0f }, { 5, 1.0f } };
    const auto reorderAndCopyIds = [] (FlushFixture& fixture)
    {
        auto& state = fixture.harness.parameters.state;
        // With six children numbered 0 to 5, the first move gives 1, 2, 3, 4, 5, 0 and the second
        // 1, 3, 2, 4, 5, 0. Passing no undo manager keeps the moves out of the history.
        state.moveChild (0, state.getNumChildren() - 1, nullptr);
        state.moveChild (1, 2, nullptr);
        for (auto child : state)
            child.setProperty ("id", juce::String (child.getProperty ("id").toString().toRawUTF8()), nullptr);
    };

    FlushFixture first;
    // Walks a tree in its usual order first, so that positions remembered from it are wrong for
    // the rearranged tree below.
    velmor::writeLiveValuesIntoTree (first.harness.parameters.state, first.map, nullptr);

    FlushFixture flushed, walked;
    for (auto* fixture : { &flushed, &walked })
    {
        // Both fixtures are rearranged alike, as the texts compared at the end depend on the order
        // of the children.
        reorderAndCopyIds (*fixture);
        fixture->write (writes);
    }

    flushed.harness.parameters.copyState();
    EXPECT_EQ (
        velmor::writeLiveValuesIntoTree (walked.harness.parameters.state, walked.map, &walked.harness.undoManager), 3);
    EXPECT_EQ (walked.stateText(), flushed.stateText());
}

TEST (ParameterTreeFlush, AChildWithoutAValueGetsOneOutsideTheUndoHistory)
{
    FlushFixture fixture;
    // A ValueTree is a handle to shared data, so this child later shows what the walk wrote into
    // the state.
    auto child = fixture.harness.parameters.state.getChildWithProperty ("id", "gain");
    ASSERT_TRUE (child.isValid());
    child.removeProperty ("value", nullptr);

    EXPECT_EQ (
        velmor::writeLiveValuesIntoTree (fixture.harness.parameters.state, fixture.map, &fixture.harness.undoManager),
        1);
    // Nothing was written to gain, so its live value is still the default, -6. Filling in the
    // missing value counts as one changed child.
    EXPECT_EQ (static_cast<float> (child.getProperty ("value")), -6.0f);
    // An undoable fill would let an undo take the value away again and leave the child without
    // one.
    EXPECT_FALSE (fixture.harness.undoManager.canUndo());
}

TEST (ParameterTreeFlush, ChildrenOfNoLayoutParameterAndUnboundValuesAreLeftAlone)
{
    FlushFixture fixture;
    auto& state = fixture.harness.parameters.state;
    // One added child has the parameter type but an unknown id; the other has a known id but
    // another type.
    juce::ValueTree stranger ("PARAM");
    stranger.setProperty ("id", "notInTheLayout", nullptr);
    stranger.setProperty ("value", 3.0, nullptr);
    state.appendChild (stranger, nullptr);
    juce::ValueTree other ("Other");
    other.setProperty ("id", "gain", nullptr);
    state.appendChild (other, nullptr);

    // Gives gain a pending change, so the 0 expected below comes from the missing raw value and
    // not from a lack of anything to write.
    fixture.write ({ { 0, 0.8f } });
    fixture.map.rawValues[0] = nullptr;
    const auto before = fixture.stateText();

    EXPECT_EQ (velmor::writeLiveValuesIntoTree (state, fixture.map, &fixture.harness.undoManager), 0);
    EXPECT_EQ (fixture.stateText(), before);
}

// The processor's constructor ends with that walk: every child then holds its
// parameter's live value, so a flush afterwards finds nothing to write.
TEST (ParameterTreeFlush, ANewProcessorsTreeHoldsEveryLiveValue)
{
    VelmoraAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    int checked = 0;

    for (const auto& child : tree.state)
    {
        if (!child.hasType ("PARAM"))
            continue;
        const auto id = child.getProperty ("id").toString();
        const auto* live = tree.getRawParameterValue (id);
        ASSERT_NE (live, nullptr) << id;
        // Needed beside the comparison below: a missing value would read as 0 and match a
        // parameter whose live value is 0.
        ASSERT_TRUE (child.hasProperty ("value")) << id;
        EXPECT_EQ (static_cast<float> (child.getProperty ("value")), live->load()) << id;
        ++checked;
    }

    // Without this count the loop would also pass on a tree with no parameter children, or with
    // some of them missing.
    EXPECT_EQ (checked, processor.getParameters().size());
    const auto copy = tree.copyState();
    EXPECT_TRUE (copy.isEquivalentTo (tree.state));
    // Asked after copyState, so that a value the flush still had to change would show up as an
    // undoable step.
    EXPECT_FALSE (processor.getUndoManager().canUndo());
}

} // namespace
