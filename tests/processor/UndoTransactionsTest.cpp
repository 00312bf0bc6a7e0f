/*
 * Checks which parameter and tree writes end up in one undo step, using a small layout of three
 * parameters and a real undo manager. A parameter write first waits outside the state tree;
 * copyState() flushes it there, and only then can the undo manager record it. The tests therefore
 * write, flush and undo in a set order, and read the values back to see where one step ended and
 * the next began.
 */
#include "processor/UndoTransactions.h"
#include "parameters/ParameterLayoutBuilder.h"
#include "processor/ParameterWritePath.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

namespace
{

using namespace velmor::undo;

juce::AudioProcessorValueTreeState::ParameterLayout transactionLayout()
{
    velmor::AdderContext context;
    velmor::appendFloatParameter (context, "cutoff", "Cutoff", velmor::linearRange (0.0f, 100.0f, 0.0f), 50.0f);
    velmor::appendFloatParameter (context, "resonance", "Resonance", velmor::linearRange (0.0f, 100.0f, 0.0f), 0.0f);
    velmor::appendFloatParameter (context, "drive", "Drive", velmor::linearRange (0.0f, 100.0f, 0.0f), 0.0f);
    return context.takeLayout();
}

class UndoTransactions : public testing::Test
{
protected:
    void SetUp() override
    {
        // Flushes the start values first, so that clearing the history afterwards drops them as
        // well.
        harness.parameters.copyState();
        harness.undoManager.clearUndoHistory();
    }

    void write (const char* id, float value)
    {
        velmor::writeParameterIfChanged (*harness.parameters.getParameter (id), value);
    }

    float plain (const char* id)
    {
        auto* p = harness.parameters.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    /** Undoes one step; the parameter values follow their tree children. */
    void undo()
    {
        // Flushes pending writes before undoing, or the newest edit would not be in the history
        // yet and an older step would be undone.
        harness.parameters.copyState();
        harness.undoManager.undo();
    }

    juce::UndoManager& manager() { return harness.undoManager; }

    LayoutHarness harness{ transactionLayout() };
};

TEST_F (UndoTransactions, ClosedNamedStepHoldsOnlyItsOwnWrites)
{
    write ("drive", 10.0f); // pending, not yet flushed

    {
        // Drive's waiting write must be flushed before this step opens. The history then reads
        // drive 10, cutoff 80 with resonance 40, cutoff 20, and two undos take off the last two,
        // leaving drive at 10.
        const ClosedNamedStep step (harness.parameters, manager(), stepName::selectFilterCircuit);
        write ("cutoff", 80.0f);
        write ("resonance", 40.0f);
    }

    write ("cutoff", 20.0f); // a plain control edit afterwards
    harness.parameters.copyState();

    EXPECT_EQ (manager().getUndoDescription(), "") << "the control edit is a step of its own";
    undo();
    EXPECT_FLOAT_EQ (plain ("cutoff"), 80.0f);

    EXPECT_EQ (manager().getUndoDescription(), "Select filter circuit");
    undo();
    EXPECT_FLOAT_EQ (plain ("cutoff"), 50.0f);
    EXPECT_FLOAT_EQ (plain ("resonance"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("drive"), 10.0f) << "the earlier pending edit was not part of the step";
}

TEST_F (UndoTransactions, NamedStepCollectsUntilTheNextTransaction)
{
    {
        // This step is given only the manager, not the parameters to flush, so cutoff is still
        // waiting when the scope ends and reaches the tree together with resonance.
        const NamedStep step (manager(), stepName::changeFxType);
        write ("cutoff", 70.0f);
    }

    write ("resonance", 30.0f);
    harness.parameters.copyState();

    EXPECT_EQ (manager().getUndoDescription(), "Change FX type");
    undo();
    EXPECT_FLOAT_EQ (plain ("cutoff"), 50.0f);
    EXPECT_FLOAT_EQ (plain ("resonance"), 0.0f) << "the later write joined the open step";
}

TEST_F (UndoTransactions, NamedStepWithoutFlushClosesForTreeWrites)
{
    auto& state = harness.parameters.state;

    {
        const NamedStepWithoutFlush step (manager(), stepName::rotateSequencerLeft);
        state.setProperty ("patternStep1", 1, &manager());
        state.setProperty ("patternStep2", 0, &manager());
    }

    state.setProperty ("macroName1", "Air", &manager());

    // One action means that macroName1 stands alone. Tree writes made with the manager are
    // recorded at once, so no copyState() is needed here.
    EXPECT_EQ (manager().getNumActionsInCurrentTransaction(), 1);
    manager().undo();
    EXPECT_FALSE (state.hasProperty ("macroName1"));
    EXPECT_EQ (manager().getUndoDescription(), "Rotate sequencer left");
    manager().undo();
    EXPECT_FALSE (state.hasProperty ("patternStep1"));
    EXPECT_FALSE (state.hasProperty ("patternStep2"));
}

TEST_F (UndoTransactions, AStepWithNothingChangedAddsNoHistory)
{
    {
        const ClosedNamedStep step (harness.parameters, manager(), stepName::resetFxSlot);
        write ("cutoff", 50.0f);
        // 50.00001 is a different float from 50, yet close enough to count as unchanged.
        write ("cutoff", 50.00001f);
    }

    EXPECT_FALSE (manager().canUndo());
}

TEST (UndoStepNames, ComposedNamesCarryTheirNumber)
{
    EXPECT_EQ (stepName::switchSourceFmBank (3), "Switch OSC 3 FM bank");
    EXPECT_EQ (stepName::storeSequencerBank (8), "Store sequencer bank 8");
    EXPECT_EQ (stepName::selectFxMode ("Vocoder"), "Select Vocoder");
}

} // namespace
